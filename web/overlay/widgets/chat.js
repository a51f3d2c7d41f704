// Chat en direct : les messages du live en bulles, avec photo, nom coloré,
// badges et filtres.
import { alpha, champsFlammes, flammes, police } from '../lib/clas-outils.js';
import { DejaVus, filtrerMessage } from '../lib/int-fil.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const CSS = `
.ch [hidden] { display: none !important; }
.ch { position: absolute; inset: 0; display: flex; flex-direction: column; justify-content: flex-end; gap: calc(var(--uw) * 1.6);
  padding: 3%; box-sizing: border-box; font-family: var(--ch-police); color: var(--ch-texte); overflow: hidden; }
.ch[data-sens="haut"] { flex-direction: column-reverse; justify-content: flex-end; }
.ch-bulle { display: flex; align-items: flex-start; gap: calc(var(--uw) * 2.2); padding: calc(var(--uw) * 1.8) calc(var(--uw) * 2.8);
  border-radius: calc(var(--uw) * 3.5); background: var(--ch-fond); font-size: calc(var(--uw) * 4.2 * var(--ch-k));
  box-shadow: inset 0 0 0 1px var(--ch-bord); flex: none; will-change: transform; contain: layout paint style; }
.ch[data-decor="tele"] .ch-bulle { border-radius: 0; box-shadow: inset 0.25em 0 0 var(--ch-accent); }
.ch-photo { flex: none; width: 2em; height: 2em; border-radius: 50%; object-fit: cover; }
.ch-corps { min-width: 0; display: flex; flex-direction: column; gap: 0.15em; }
.ch-tete { display: flex; align-items: center; gap: 0.35em; min-width: 0; }
.ch-nom { font-weight: 800; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.ch-badge { flex: none; font-size: 0.68em; font-weight: 800; padding: 0.05em 0.45em; border-radius: 999px; background: var(--ch-accent); color: #0b0a14; }
.ch-texte { font-weight: 500; overflow-wrap: anywhere; line-height: 1.25; }
.ch-texte.ch-gros { font-size: 2em; line-height: 1.1; }
.ch-emote { height: 1.8em; }
`;

const nouvelleBulle = (doc, ctx, evt, filtre) => {
  const c = ctx.config;
  const b = doc.createElement('div');
  b.className = 'ch-bulle';
  if (c.photos) {
    const p = doc.createElement('img');
    p.className = 'ch-photo';
    p.alt = '';
    p.src = ctx.photo(evt.user);
    b.appendChild(p);
  }
  const corps = doc.createElement('div');
  corps.className = 'ch-corps';
  const tete = doc.createElement('div');
  tete.className = 'ch-tete';
  const nom = doc.createElement('span');
  nom.className = 'ch-nom';
  nom.textContent = ctx.fmt.pseudo(evt.user, nombreSur(c.pseudoMax, 16, 4, 40));
  if (c.nomsColores) nom.style.color = ctx.fmt.couleurDe(nom.textContent)[0];
  tete.appendChild(nom);
  if (c.badges) {
    const u = evt.user || {};
    for (const [oui, texte] of [[u.mod, 'MOD'], [u.sub, 'ABO'], [Number(u.fan) > 0, `FAN ${Number(u.fan)}`]]) {
      if (!oui) continue;
      const s = doc.createElement('span');
      s.className = 'ch-badge';
      s.textContent = texte;
      tete.appendChild(s);
    }
  }
  const texte = doc.createElement('div');
  texte.className = filtre?.gros ? 'ch-texte ch-gros' : 'ch-texte';
  if (filtre) texte.textContent = filtre.texte;
  else {
    const img = doc.createElement('img');
    img.className = 'ch-emote';
    img.alt = '';
    img.src = ctx.image(evt.emote?.img);
    texte.appendChild(img);
  }
  corps.append(tete, texte);
  b.appendChild(corps);
  return b;
};

export default {
  type: 'chat',
  nom: 'Chat en direct',
  categorie: 'utilitaires',
  description: 'Les messages du live en bulles, avec photo, nom coloré, badges et filtres.',
  taille: { l: 420, h: 620 },
  defaut: {
    max: 9,
    sens: 'bas',
    vie: 0,
    emotes: true,
    photos: true,
    badges: true,
    nomsColores: true,
    pseudoMax: 16,
    filtres: { masquerCommandes: true, liens: 'remplacer', motsInterdits: '', longueurMax: 160, grosEmojis: true, ignorer: '' },
    taille: 100,
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurAccent: '#3ee6ff',
    couleurFond: 'rgba(14, 11, 28, 0.78)',
    flammes: false,
    intensiteFlammes: 40,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: [
    { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
    { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurFond: 'rgba(6, 10, 28, 0.86)', flammes: true, intensiteFlammes: 40, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
    { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.9)' } },
    { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurAccent: '#7a5cff', couleurFond: 'rgba(255, 255, 255, 0.94)' } },
    { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurAccent: '#ffc145', couleurFond: 'rgba(10, 10, 14, 0.92)' } },
  ],
  reglages: [
    {
      section: 'Messages',
      champs: [
        { cle: 'max', type: 'nombre', label: 'Messages montrés', min: 1, max: 30 },
        { cle: 'sens', type: 'choix', label: 'Les plus récents', options: [['bas', 'En bas'], ['haut', 'En haut']] },
        { cle: 'vie', type: 'nombre', label: 'Disparaissent après (0 : jamais)', min: 0, max: 600, unite: 's' },
        { cle: 'emotes', type: 'interrupteur', label: 'Émotes' },
        { cle: 'photos', type: 'interrupteur', label: 'Photos' },
        { cle: 'badges', type: 'interrupteur', label: 'Badges' },
        { cle: 'nomsColores', type: 'interrupteur', label: 'Noms en couleur' },
        { cle: 'pseudoMax', type: 'nombre', label: 'Longueur des pseudos', min: 4, max: 40 },
      ],
    },
    {
      section: 'Filtres',
      champs: [
        { cle: 'filtres.masquerCommandes', type: 'interrupteur', label: 'Cacher les commandes (! et /)' },
        { cle: 'filtres.liens', type: 'choix', label: 'Liens', options: [['non', 'Garder'], ['remplacer', 'Remplacer par 🔗'], ['cacher', 'Cacher le message']] },
        { cle: 'filtres.motsInterdits', type: 'texte', label: 'Mots interdits', multiligne: true, aide: 'Séparés par des virgules, des points-virgules ou des retours à la ligne.' },
        { cle: 'filtres.longueurMax', type: 'nombre', label: 'Longueur au plus (0 : sans limite)', min: 0, max: 500 },
        { cle: 'filtres.grosEmojis', type: 'interrupteur', label: 'Grands émojis seuls' },
        { cle: 'filtres.ignorer', type: 'texte', label: 'Spectateurs ignorés', multiligne: true, aide: 'Identifiants ou pseudos, avec ou sans @.' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'taille', type: 'nombre', label: 'Taille', min: 50, max: 200, unite: '%' },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond des bulles', alpha: true },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [{ id: 'vider', nom: 'Vider le chat', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'ch';
    el.append(style, racine);
    const vus = new DejaVus(500);
    const bulles = [];
    const c = () => ctx.config;
    let feu = null;
    let dernier = 0;

    const appliquer = () => {
      const cf = c();
      const accent = couleurSure(cf.couleurAccent, '#3ee6ff');
      const s = racine.style;
      s.setProperty('--ch-police', police(cf.police));
      s.setProperty('--ch-texte', couleurSure(cf.couleurTexte, '#ffffff'));
      s.setProperty('--ch-accent', accent);
      s.setProperty('--ch-fond', couleurSure(cf.couleurFond, 'rgba(14, 11, 28, 0.78)'));
      s.setProperty('--ch-bord', alpha(accent, 0.25));
      s.setProperty('--ch-k', String(nombreSur(cf.taille, 100, 50, 200) / 100));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(cf.decor) ? cf.decor : 'kyvite';
      racine.dataset.sens = cf.sens === 'haut' ? 'haut' : 'bas';
      // Les flammes au pied du cadre, derrière les bulles.
      if (cf.flammes && !feu) feu = flammes(el, {});
      if (!cf.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      if (feu) {
        el.insertBefore(feu.toile, racine);
        feu.fixer({ intensite: cf.intensiteFlammes, couleur1: cf.couleurFlamme1, couleur2: cf.couleurFlamme2, hauteur: 0.12 });
      }
      tailler();
    };

    const tailler = () => {
      const max = Math.round(nombreSur(c().max, 9, 1, 30));
      while (bulles.length > max) bulles.shift().el.remove();
      racine.dataset.messages = String(bulles.length);
    };

    const ajouter = (evt, anime = true) => {
      if (!evt || (evt.type !== 'chat' && evt.type !== 'emote')) return;
      if (!vus.nouveau(evt.id)) return;
      let filtre = null;
      if (evt.type === 'chat') {
        filtre = filtrerMessage(evt.comment, c().filtres, evt.user);
        if (!filtre) return;
      } else if (!c().emotes || !ctx.image(evt.emote?.img)) return;
      const b = nouvelleBulle(doc, ctx, evt, filtre);
      racine.appendChild(b);
      const item = { el: b, tic: 0 };
      bulles.push(item);
      // Entrée animée, sauf quand les messages se suivent à moins de 250 ms :
      // chaque animation demande des images au fil principal.
      const t = Date.now();
      if (anime && t - dernier >= 250) b.animate?.([{ transform: 'translateY(30%)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 300, easing: 'ease-out' });
      dernier = t;
      const vie = nombreSur(c().vie, 0, 0, 3600);
      if (vie > 0)
        item.tic = setTimeout(() => {
          const i = bulles.indexOf(item);
          if (i >= 0) bulles.splice(i, 1);
          b.remove();
          racine.dataset.messages = String(bulles.length);
        }, vie * 1000);
      tailler();
    };

    appliquer();
    // Au départ, les derniers messages de l'instantané.
    const depart = ctx.donnees?.derniers?.messages;
    if (Array.isArray(depart)) for (const e of depart.slice(-Math.round(nombreSur(c().max, 9, 1, 30)))) ajouter({ type: 'chat', ...e }, false);
    ctx.surFin(() => {
      bulles.forEach((b) => clearTimeout(b.tic));
      feu?.arreter();
    });
    return {
      evenement: (e) => ajouter(e),
      commande(m) {
        if (m?.action !== 'vider') return;
        for (const b of bulles.splice(0)) {
          clearTimeout(b.tic);
          b.el.remove();
        }
        racine.dataset.messages = '0';
      },
      config: appliquer,
    };
  },
};
