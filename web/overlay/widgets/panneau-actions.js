// Panneau des actions : quel cadeau déclenche quoi (le panneau des cadeaux de
// la scène active, dans l'instantané) ; la ligne s'allume quand son cadeau
// arrive. Défile quand tout ne tient pas.
import { alpha, champsFlammes, flammes, police } from '../lib/clas-outils.js';
import { memeCadeau } from '../lib/int-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

// --- Calculs (sans document) ------------------------------------------------

// Les lignes du panneau : les entrées objet qui ont un cadeau.
export function lignesPanneau(panneau) {
  return (Array.isArray(panneau) ? panneau : []).filter((e) => e && typeof e === 'object' && e.gift && typeof e.gift === 'object');
}

// Index des lignes qu'allume un cadeau reçu (l'identité de cadeau des pages).
export function lignesAllumees(lignes, gift) {
  return lignes.flatMap((l, i) => (memeCadeau(l.gift, gift) ? [i] : []));
}

// Les lignes de la page `page` (à partir de 0), `parPage` par page.
export function tranchePage(n, parPage, page) {
  const p = Math.max(1, Math.floor(Number(parPage)) || 4);
  const pages = Math.max(1, Math.ceil(n / p));
  const k = ((Math.floor(page) % pages) + pages) % pages;
  return { pages, page: k, debut: k * p, fin: Math.min(n, (k + 1) * p) };
}

// --- Widget -----------------------------------------------------------------

const CSS = `
.pa { position: absolute; inset: 0; padding: 4%; box-sizing: border-box; font-family: var(--pa-police); color: var(--pa-texte);
  display: flex; flex-direction: column; gap: calc(var(--u) * 3); }
.pa-fond { position: absolute; inset: 2%; border-radius: calc(var(--u) * 6); background: var(--pa-fond);
  box-shadow: inset 0 0 0 2px var(--pa-bord), 0 calc(var(--u) * 2) calc(var(--u) * 8) rgba(0,0,0,0.35); overflow: hidden; }
.pa[data-decor="tele"] .pa-fond { border-radius: 0; }
.pa-titre { position: relative; z-index: 1; font-weight: 900; font-size: calc(var(--u) * 7); text-align: center; }
.pa-titre:empty { display: none; }
.pa-vue { position: relative; z-index: 1; flex: 1; min-height: 0; overflow: hidden; }
.pa-liste { display: grid; grid-template-columns: repeat(var(--pa-col), minmax(0, 1fr)); gap: calc(var(--u) * 2.5); }
.pa-liste[data-defile] { animation: pa-defile var(--pa-duree) linear infinite; }
@keyframes pa-defile { to { transform: translateY(calc(-1 * var(--pa-pas))); } }
.pa-ligne { display: flex; align-items: center; gap: 0.6em; padding: 0.45em 0.7em; border-radius: calc(var(--u) * 3);
  background: rgba(255,255,255,0.07); box-shadow: inset 0.3em 0 0 var(--pa-c); font-size: calc(var(--u) * 5); transition: transform 0.25s, background 0.25s; }
.pa[data-decor="clair"] .pa-ligne { background: rgba(0,0,0,0.05); }
.pa-ligne img { width: 2.2em; height: 2.2em; object-fit: contain; flex: none; }
.pa-corps { min-width: 0; display: flex; flex-direction: column; }
.pa-nom { font-weight: 800; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.pa-desc { font-size: 0.78em; opacity: 0.82; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.pa-desc:empty { display: none; }
.pa-prix { margin-left: auto; font-weight: 800; font-size: 0.8em; opacity: 0.85; white-space: nowrap; }
.pa-prix::before { content: ''; display: inline-block; width: 0.8em; height: 0.8em; margin-right: 0.25em; vertical-align: -0.1em;
  border-radius: 50%; background: radial-gradient(circle at 35% 35%, #fff3b0, #e0a400); }
.pa-ligne[data-allume] { transform: scale(1.04); background: var(--pa-c); color: #fff; box-shadow: 0 0 calc(var(--u) * 5) var(--pa-c); }
/* En grille, la place va aux noms. */
.pa[data-grille] .pa-prix { display: none; }
.pa-vide { opacity: 0.75; text-align: center; font-size: calc(var(--u) * 5); }
.pa .kyv-flammes { z-index: 0; }
`;

export default {
  type: 'panneau-actions',
  nom: 'Panneau des actions',
  categorie: 'interactif',
  description: 'Quel cadeau déclenche quoi dans la scène active ; la ligne s’allume quand le cadeau arrive.',
  taille: { l: 520, h: 620 },
  defaut: {
    titre: 'Les cadeaux du live',
    disposition: 'liste',
    colonnes: 2,
    defilement: 'pages',
    vitesse: 30,
    parPage: 4,
    dureePage: 5,
    afficherPrix: true,
    texteVide: 'Aucune action pour l’instant',
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurFond: 'rgba(14, 11, 28, 0.85)',
    flammes: false,
    intensiteFlammes: 55,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: [
    { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
    { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
    { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
    { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
    { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurFond: 'rgba(10, 10, 14, 0.94)', disposition: 'grille' } },
  ],
  reglages: [
    {
      section: 'Affichage',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Titre', max: 60 },
        { cle: 'disposition', type: 'choix', label: 'Disposition', options: [['liste', 'Liste'], ['grille', 'Grille']] },
        { cle: 'colonnes', type: 'nombre', label: 'Colonnes', min: 1, max: 4, si: { cle: 'disposition', egal: 'grille' } },
        { cle: 'defilement', type: 'choix', label: 'Quand tout ne tient pas', options: [['pages', 'Pages'], ['continu', 'Défilement continu'], ['aucun', 'Rien']] },
        { cle: 'vitesse', type: 'nombre', label: 'Vitesse', min: 5, max: 200, unite: 'px/s', si: { cle: 'defilement', egal: 'continu' } },
        { cle: 'parPage', type: 'nombre', label: 'Lignes par page', min: 1, max: 20, si: { cle: 'defilement', egal: 'pages' } },
        { cle: 'dureePage', type: 'nombre', label: 'Durée d’une page', min: 1, max: 60, unite: 's', si: { cle: 'defilement', egal: 'pages' } },
        { cle: 'afficherPrix', type: 'interrupteur', label: 'Prix des cadeaux' },
        { cle: 'texteVide', type: 'texte', label: 'Sans action', max: 60 },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'pa';
    const fond = doc.createElement('div');
    fond.className = 'pa-fond';
    const titre = doc.createElement('div');
    titre.className = 'pa-titre';
    const vue = doc.createElement('div');
    vue.className = 'pa-vue';
    const liste = doc.createElement('div');
    liste.className = 'pa-liste';
    vue.appendChild(liste);
    racine.append(fond, titre, vue);
    el.append(style, racine);

    let feu = null;
    let lignes = [];
    let page = 0;
    let allumees = new Map();
    let minuteurPage = 0;
    let mesure = 0;

    const ligneDe = (l, i) => {
      const d = doc.createElement('div');
      d.className = 'pa-ligne';
      d.dataset.index = String(i);
      d.style.setProperty('--pa-c', couleurSure(l.couleur, '#ff5bd6'));
      if (allumees.has(i)) d.dataset.allume = '1';
      const img = doc.createElement('img');
      img.alt = '';
      img.src = ctx.cadeau(l.gift);
      const corps = doc.createElement('div');
      corps.className = 'pa-corps';
      const nom = doc.createElement('div');
      nom.className = 'pa-nom';
      nom.textContent = String(l.nom || l.gift.nom || l.gift.name || '');
      const desc = doc.createElement('div');
      desc.className = 'pa-desc';
      desc.textContent = String(l.description ?? '');
      corps.append(nom, desc);
      d.append(img, corps);
      if (ctx.config.afficherPrix !== false && Number(l.gift.coins) > 0) {
        const prix = doc.createElement('div');
        prix.className = 'pa-prix';
        prix.textContent = ctx.fmt.nombre(l.gift.coins);
        d.appendChild(prix);
      }
      return d;
    };

    // Redessine, puis regarde si tout tient (une lecture de mise en page).
    const dessiner = () => {
      const c = ctx.config;
      const mode = ['pages', 'continu', 'aucun'].includes(c.defilement) ? c.defilement : 'pages';
      const col = c.disposition === 'grille' ? nombreSur(c.colonnes, 2, 1, 4) : 1;
      liste.style.setProperty('--pa-col', String(col));
      racine.toggleAttribute('data-grille', col > 1);
      delete liste.dataset.defile;
      racine.dataset.lignes = String(lignes.length);
      if (!lignes.length) {
        const v = doc.createElement('div');
        v.className = 'pa-vide';
        v.textContent = String(c.texteVide ?? '');
        liste.replaceChildren(v);
        return;
      }
      liste.replaceChildren(...lignes.map(ligneDe));
      const deborde = liste.scrollHeight > vue.clientHeight + 1;
      racine.dataset.deborde = deborde ? '1' : '0';
      if (!deborde || mode === 'aucun') return;
      if (mode === 'pages') {
        const t = tranchePage(lignes.length, nombreSur(c.parPage, 4, 1, 20) * col, page);
        page = t.page;
        racine.dataset.page = String(t.page);
        liste.replaceChildren(...lignes.slice(t.debut, t.fin).map((l, k) => ligneDe(l, t.debut + k)));
      } else {
        // Deux copies à la suite : la boucle repart sans saut.
        const pas = liste.scrollHeight + parseFloat(getComputedStyle(liste).rowGap || '0');
        liste.append(...lignes.map(ligneDe));
        liste.style.setProperty('--pa-pas', `${pas}px`);
        liste.style.setProperty('--pa-duree', `${pas / nombreSur(c.vitesse, 30, 5, 200)}s`);
        liste.dataset.defile = '1';
      }
    };

    const relancerPages = () => {
      clearInterval(minuteurPage);
      minuteurPage = setInterval(() => {
        if (ctx.config.defilement === 'continu' || racine.dataset.deborde !== '1') return;
        page++;
        dessiner();
      }, nombreSur(ctx.config.dureePage, 5, 1, 60) * 1000);
    };

    const lire = (d) => {
      lignes = lignesPanneau(d?.panneau);
      allumees = new Map();
      dessiner();
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      const texte = couleurSure(c.couleurTexte, '#ffffff');
      s.setProperty('--pa-police', police(c.police));
      s.setProperty('--pa-texte', texte);
      s.setProperty('--pa-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.85)'));
      s.setProperty('--pa-bord', alpha(texte, 0.18));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      titre.textContent = String(c.titre ?? '');
      if (c.flammes && !feu) feu = flammes(fond, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.3 });
      relancerPages();
      dessiner();
    };

    lignes = lignesPanneau(ctx.donnees?.panneau);
    appliquer();
    // La taille du cadre change : ce qui tient aussi.
    const obs = typeof ResizeObserver === 'function' ? new ResizeObserver(() => {
      cancelAnimationFrame(mesure);
      mesure = requestAnimationFrame(dessiner);
    }) : null;
    obs?.observe(vue);
    ctx.surFin(() => {
      obs?.disconnect();
      clearInterval(minuteurPage);
      for (const t of allumees.values()) clearTimeout(t);
      feu?.arreter();
    });
    return {
      donnees: lire,
      evenement(e) {
        if (e?.type !== 'gift' || !e.gift) return;
        // En démonstration, un faux cadeau allume une ligne au hasard.
        const idx = ctx.demo && lignes.length ? [Math.floor(Math.random() * lignes.length)] : lignesAllumees(lignes, e.gift);
        if (!idx.length) return;
        for (const i of idx) {
          clearTimeout(allumees.get(i));
          allumees.set(i, setTimeout(() => {
            allumees.delete(i);
            for (const n of liste.querySelectorAll(`.pa-ligne[data-index="${i}"]`)) delete n.dataset.allume;
          }, 2500));
        }
        // En pages, la page de la première ligne allumée se montre.
        if (racine.dataset.deborde === '1' && ctx.config.defilement !== 'continu') {
          const col = ctx.config.disposition === 'grille' ? nombreSur(ctx.config.colonnes, 2, 1, 4) : 1;
          page = Math.floor(idx[0] / (nombreSur(ctx.config.parPage, 4, 1, 20) * col));
        }
        dessiner();
      },
      config: appliquer,
    };
  },
};
