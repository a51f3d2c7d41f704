// Carte de membre : la carte à collectionner d'un spectateur (rang, points,
// likes, lives…), montrée quand il écrit le mot-clé dans le chat.
import { alpha, police } from '../lib/clas-outils.js';
import { rangDe } from '../lib/clas-carte.js';
import { SPECTATEURS } from '../lib/demo.js';
import { DEFAUT_ALERTE, FileAlertes, fusionMemeSpectateur, HABITS_ALERTE, PorteMembre, SECTION_APPARENCE_ALERTE } from '../lib/eng-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const CSS = `
.mb [hidden] { display: none !important; }
.mb { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center; padding: 4%; box-sizing: border-box;
  font-family: var(--mb-police); color: var(--mb-texte); }
.mb-carte { position: relative; width: min(100%, calc(var(--uh) * 62)); aspect-ratio: 5 / 7; max-height: 100%; box-sizing: border-box;
  display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 2.4); padding: calc(var(--u) * 5) calc(var(--u) * 4);
  border-radius: calc(var(--u) * 5); background: var(--mb-fond); box-shadow: inset 0 0 0 3px var(--mb-bord), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.45);
  overflow: hidden; text-align: center; }
.mb[data-decor="kyvite"] .mb-carte::before { content: ''; position: absolute; inset: 0; pointer-events: none;
  background: linear-gradient(115deg, transparent 30%, rgba(255,255,255,0.22) 45%, transparent 60%); background-size: 250% 100%;
  animation: mb-reflet 3.2s ease-in-out infinite; }
@keyframes mb-reflet { from { background-position: 120% 0; } to { background-position: -120% 0; } }
.mb[data-decor="tele"] .mb-carte { border-radius: 0; }
.mb-tete { display: flex; justify-content: space-between; align-items: center; width: 100%; font-weight: 900; font-size: calc(var(--u) * 4.2);
  letter-spacing: 0.08em; color: var(--mb-accent); }
.mb-rang { font-size: calc(var(--u) * 6); }
.mb-photo { width: 44%; aspect-ratio: 1; border-radius: 50%; object-fit: cover; box-shadow: 0 0 0 4px var(--mb-accent), 0 0 calc(var(--u) * 6) var(--mb-lueur); }
.mb-nom { font-weight: 900; font-size: calc(var(--u) * 7.5); max-width: 100%; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.mb-palier { font-weight: 800; font-size: calc(var(--u) * 3.6); padding: 0.15em 0.8em; border-radius: 999px; background: var(--mb-accent); color: #0b0a14; }
.mb-stats { display: grid; grid-template-columns: 1fr 1fr; gap: calc(var(--u) * 2); width: 100%; margin-top: auto; }
.mb-stat { display: flex; flex-direction: column; padding: calc(var(--u) * 1.6); border-radius: calc(var(--u) * 2.4); background: rgba(255,255,255,0.08); }
.mb-stat b { font-size: calc(var(--u) * 5.6); font-weight: 900; }
.mb-stat span { font-size: calc(var(--u) * 3); opacity: 0.8; }
.mb-pied { font-size: calc(var(--u) * 3.2); opacity: 0.75; }
.mb-pied:empty { display: none; }
`;

// Palier d'une carte selon les points du spectateur.
export function palierMembre(points) {
  const p = Number(points) || 0;
  if (p >= 50000) return 'Diamant';
  if (p >= 10000) return 'Or';
  if (p >= 1000) return 'Argent';
  return 'Bronze';
}

// Ce que montre la carte d'un spectateur : ses `stats`, sinon sa ligne du
// classement de l'instantané.
export function ficheMembre(user, donnees, classement = 'total') {
  const s = user?.stats && typeof user.stats === 'object' ? user.stats : {};
  const r = rangDe(user, classement, donnees);
  const points = r?.points ?? (Number(s.points) || 0);
  return {
    rang: r?.rang ?? 0,
    points,
    likes: Number(s.likes) || 0,
    lives: Number(s.lives) || 0,
    cadeaux: Number(s.cadeaux) || 0,
    premier: Number(s.premier) || 0,
    palier: palierMembre(points),
  };
}

export default {
  type: 'carte-membre',
  nom: 'Carte de membre',
  categorie: 'engagement',
  description: 'La carte à collectionner d’un spectateur quand il tape le mot-clé dans le chat.',
  taille: { l: 420, h: 560 },
  defaut: { ...DEFAUT_ALERTE, couleurAccent: '#ffc145', motCle: '!carte', attente: 60, duree: 9, classement: 'total', titre: 'CARTE DE MEMBRE' },
  skins: HABITS_ALERTE,
  reglages: [
    {
      section: 'Carte',
      champs: [
        { cle: 'motCle', type: 'texte', label: 'Mot-clé du chat', max: 30 },
        { cle: 'attente', type: 'nombre', label: 'Une fois par spectateur toutes les', min: 0, max: 3600, unite: 's' },
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 2, max: 60, unite: 's' },
        { cle: 'classement', type: 'choix', label: 'Rang', options: [['total', 'Depuis toujours'], ['live', 'Dans ce live']] },
        { cle: 'titre', type: 'texte', label: 'Titre', max: 40 },
      ],
    },
    SECTION_APPARENCE_ALERTE,
  ],
  actions: [
    { id: 'afficher', nom: 'Afficher la carte du spectateur', params: [] },
    { id: 'cacher', nom: 'Cacher', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'mb';
    const carte = doc.createElement('div');
    carte.className = 'mb-carte';
    carte.hidden = true;
    racine.appendChild(carte);
    el.append(style, racine);
    const c = () => ctx.config;
    const porte = new PorteMembre({ motCle: c().motCle, attente: nombreSur(c().attente, 60, 0) });

    const dessiner = (evt) => {
      const u = evt.user || {};
      const f = ficheMembre(u, ctx.donnees, c().classement === 'live' ? 'live' : 'total');
      const noeud = (tag, classe, texte) => {
        const n = doc.createElement(tag);
        n.className = classe;
        if (texte !== undefined) n.textContent = texte;
        return n;
      };
      const tete = noeud('div', 'mb-tete');
      tete.append(noeud('span', 'mb-titre', String(c().titre ?? '')), noeud('span', 'mb-rang', f.rang ? `#${f.rang}` : ''));
      const photo = noeud('img', 'mb-photo');
      photo.alt = '';
      photo.src = ctx.photo(u);
      const nom = ctx.fmt.pseudo(u, 18);
      const stats = noeud('div', 'mb-stats');
      for (const [v, l] of [[f.points, ctx.points], [f.likes, 'likes'], [f.lives, 'lives'], [f.cadeaux, 'pièces offertes']]) {
        const s = noeud('div', 'mb-stat');
        s.append(noeud('b', '', ctx.fmt.court(v)), noeud('span', '', l));
        stats.appendChild(s);
      }
      const depuis = f.premier ? new Date(f.premier).toLocaleDateString('fr-FR', { month: 'long', year: 'numeric' }) : '';
      carte.replaceChildren(tete, photo, noeud('div', 'mb-nom', nom), noeud('div', 'mb-palier', f.palier), stats, noeud('div', 'mb-pied', depuis ? `Membre depuis ${depuis}` : ''));
      racine.dataset.texte = [nom, f.rang ? `#${f.rang}` : '', f.palier].filter(Boolean).join(' | ');
    };

    const file = new FileAlertes({
      max: 15,
      fusion: fusionMemeSpectateur(),
      montrer: (item, { maj }) => {
        if (maj) return;
        dessiner(item.evt);
        // Cartes montrées depuis l'ouverture et la dernière (tests, journal de la page).
        racine.dataset.montrees = String(Number(racine.dataset.montrees || 0) + 1);
        racine.dataset.dernier = racine.dataset.texte;
        carte.hidden = false;
        carte.animate?.([{ transform: 'perspective(800px) rotateY(90deg) scale(0.8)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 600, easing: 'cubic-bezier(.2,1.2,.4,1)' });
        if (c().son) ctx.son(c().son, nombreSur(c().volume, 80, 0, 100) / 100);
      },
      cacher: () => {
        const fin = () => {
          carte.hidden = true;
          delete racine.dataset.texte;
        };
        if (carte.animate) carte.animate([{ opacity: 1 }, { opacity: 0, transform: 'scale(0.9)' }], { duration: 200 }).finished.then(fin, fin);
        else fin();
      },
    });
    const ajouter = (evt, duree = nombreSur(c().duree, 9, 1, 120)) => file.ajouter({ evt, duree: duree * 1000 });

    const regler = () => {
      const cf = c();
      const accent = couleurSure(cf.couleurAccent, '#ffc145');
      const s = racine.style;
      s.setProperty('--mb-police', police(cf.police));
      s.setProperty('--mb-texte', couleurSure(cf.couleurTexte, '#ffffff'));
      s.setProperty('--mb-accent', accent);
      s.setProperty('--mb-fond', couleurSure(cf.couleurFond, 'rgba(14, 11, 28, 0.9)'));
      s.setProperty('--mb-bord', alpha(accent, 0.6));
      s.setProperty('--mb-lueur', alpha(accent, 0.5));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(cf.decor) ? cf.decor : 'kyvite';
      porte.motCle = cf.motCle;
      porte.attente = nombreSur(cf.attente, 60, 0);
    };
    regler();

    // Démonstration : des cartes d'exemple à la suite (une seule, immobile, en vignette).
    let tic = 0;
    const exemple = (i = 0) => {
      ajouter({ type: 'chat', comment: '!carte', user: SPECTATEURS[(i * 7) % SPECTATEURS.length] }, ctx.apercu ? 86400 : undefined);
      if (!ctx.apercu) tic = setTimeout(() => exemple(i + 1), (nombreSur(c().duree, 9, 1, 120) + 1) * 1000);
    };
    if (ctx.demo) exemple();
    ctx.surFin(() => {
      clearTimeout(tic);
      file.vider();
    });
    return {
      file,
      porte,
      evenement(e) {
        if (!ctx.demo && porte.proposer(e)) ajouter(e);
      },
      commande(m) {
        if (m?.action === 'afficher' && m.evt?.user) {
          porte.proposer(m.evt, Date.now(), { forcer: true });
          ajouter(m.evt);
        } else if (m?.action === 'cacher') file.vider();
      },
      config: regler,
    };
  },
};
