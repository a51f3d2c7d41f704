// Carrousel de cadeaux : les cadeaux choisis (ou ceux du panneau des cadeaux)
// défilent sans fin avec leur nom et leur valeur ; un cadeau reçu allume sa carte.
import { alpha, police } from '../lib/clas-outils.js';
import { memeCadeau } from '../lib/int-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const MODES = ['bande', 'etiquettes', 'colonne', 'manege', 'vitrine'];

// Les cartes : la liste choisie (`source` « choisis »), sinon le panneau des
// cadeaux de l'instantané (`source` « panneau », ou liste choisie vide).
export function cartesCarrousel(config, donnees) {
  const cf = config && typeof config === 'object' ? config : {};
  const choisis = Array.isArray(cf.cadeaux) ? cf.cadeaux.filter((g) => g && typeof g === 'object') : [];
  if (cf.source !== 'panneau' && choisis.length) return choisis.map((g) => ({ gift: g, sous: '' }));
  const panneau = Array.isArray(donnees?.panneau) ? donnees.panneau : [];
  return panneau.filter((p) => p?.gift && typeof p.gift === 'object').map((p) => ({ gift: p.gift, sous: typeof p.nom === 'string' ? p.nom : '' }));
}

// Les index des cartes qu'allume un cadeau reçu.
export function cartesAllumees(cartes, gift) {
  if (!gift) return [];
  return cartes.flatMap((c, i) => (memeCadeau(c.gift, gift) ? [i] : []));
}

const CSS = `
.cr { position: absolute; inset: 0; overflow: hidden; font-family: var(--cr-police); color: var(--cr-texte); display: flex; align-items: center; }
.cr-piste { display: flex; gap: calc(var(--u) * 3); padding: 0 calc(var(--u) * 1.5); flex: none; will-change: transform;
  animation: cr-defile var(--cr-duree) linear infinite; }
@keyframes cr-defile { from { transform: translateX(0); } to { transform: translateX(-50%); } }
.cr[data-mode="colonne"] { flex-direction: column; align-items: center; }
.cr[data-mode="colonne"] .cr-piste { flex-direction: column; padding: calc(var(--u) * 1.5) 0; animation-name: cr-monte; }
@keyframes cr-monte { from { transform: translateY(0); } to { transform: translateY(-50%); } }
.cr-carte { flex: none; position: relative; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: calc(var(--u) * 1.2);
  width: calc(var(--u) * 30); padding: calc(var(--u) * 3) calc(var(--u) * 2); box-sizing: border-box; border-radius: calc(var(--u) * 5);
  background: var(--cr-fond); box-shadow: inset 0 0 0 2px var(--cr-bord); text-align: center; transition: transform 0.25s; }
.cr[data-mode="etiquettes"] .cr-carte { flex-direction: row; width: auto; padding: calc(var(--u) * 1.6) calc(var(--u) * 4); border-radius: 999px; }
.cr[data-mode="etiquettes"] .cr-image { width: calc(var(--u) * 12); height: calc(var(--u) * 12); }
.cr-image { width: calc(var(--u) * 18); height: calc(var(--u) * 18); object-fit: contain; }
.cr-nom { font-weight: 800; font-size: calc(var(--u) * 5); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
.cr-sous { font-size: calc(var(--u) * 3.6); opacity: 0.8; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
.cr-sous:empty { display: none; }
.cr-valeur { font-weight: 900; font-size: calc(var(--u) * 4.4); color: var(--cr-accent); white-space: nowrap; }
.cr-carte[data-allume] { transform: scale(1.12); box-shadow: inset 0 0 0 3px var(--cr-accent), 0 0 calc(var(--u) * 6) var(--cr-accent); }
.cr[data-mode="manege"] { justify-content: center; perspective: calc(var(--u) * 400); }
.cr[data-mode="manege"] .cr-piste { position: relative; width: calc(var(--u) * 30); height: calc(var(--u) * 50); animation: cr-tourne var(--cr-duree) linear infinite;
  transform-style: preserve-3d; padding: 0; }
.cr[data-mode="manege"] .cr-carte { position: absolute; inset: 0; margin: auto; height: fit-content; }
@keyframes cr-tourne { from { transform: rotateY(0deg); } to { transform: rotateY(-360deg); } }
.cr[data-mode="vitrine"] { justify-content: center; }
.cr[data-mode="vitrine"] .cr-piste { flex-wrap: wrap; justify-content: center; animation: none; max-width: 100%; }
.cr[data-mode="vitrine"] .cr-carte[data-double] { display: none; }
.cr-textes { width: 100%; min-width: 0; display: flex; flex-direction: column; align-items: center; }
.cr[data-mode="etiquettes"] .cr-textes { width: auto; align-items: flex-start; }
.cr-vide { margin: auto; opacity: 0.7; font-size: calc(var(--u) * 5); }
`;

export default {
  type: 'carrousel-cadeaux',
  nom: 'Carrousel de cadeaux',
  categorie: 'media',
  description: 'Les cadeaux qui défilent sans fin avec leur nom et leur valeur ; un cadeau reçu allume sa carte.',
  taille: { l: 900, h: 260 },
  defaut: {
    source: 'choisis',
    cadeaux: [],
    mode: 'bande',
    vitesse: 3,
    noms: true,
    valeurs: true,
    miseEnAvant: true,
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurAccent: '#ffd200',
    couleurFond: 'rgba(14, 11, 28, 0.82)',
    vide: 'Choisis des cadeaux dans les réglages',
  },
  skins: [
    { id: 'bande', nom: 'Bande', config: { mode: 'bande' } },
    { id: 'etiquettes', nom: 'Étiquettes', config: { mode: 'etiquettes', couleurAccent: '#3ee6ff' } },
    { id: 'colonne', nom: 'Colonne', config: { mode: 'colonne' } },
    { id: 'manege', nom: 'Manège', config: { mode: 'manege', couleurAccent: '#ff5bd6' } },
    { id: 'vitrine', nom: 'Vitrine', config: { mode: 'vitrine', couleurFond: 'rgba(255, 255, 255, 0.94)', couleurTexte: '#1a1726', couleurAccent: '#7a5cff' } },
  ],
  parStyle: true,
  reglages: [
    {
      section: 'Cadeaux',
      champs: [
        { cle: 'source', type: 'choix', label: 'Cadeaux', options: [['choisis', 'Ceux que je choisis'], ['panneau', 'Ceux du panneau des cadeaux']] },
        { cle: 'cadeaux', type: 'cadeaux', label: 'Cadeaux montrés', si: { cle: 'source', egal: 'choisis' } },
        { cle: 'mode', type: 'choix', label: 'Disposition', options: [['bande', 'Bande'], ['etiquettes', 'Étiquettes'], ['colonne', 'Colonne'], ['manege', 'Manège'], ['vitrine', 'Vitrine']] },
        { cle: 'vitesse', type: 'nombre', label: 'Temps par carte', min: 1, max: 20, pas: 0.5, unite: 's' },
        { cle: 'noms', type: 'interrupteur', label: 'Noms' },
        { cle: 'valeurs', type: 'interrupteur', label: 'Valeurs' },
        { cle: 'miseEnAvant', type: 'interrupteur', label: 'Allumer la carte d’un cadeau reçu' },
        { cle: 'vide', type: 'texte', label: 'Texte sans cadeau' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond des cartes', alpha: true },
      ],
    },
  ],
  actions: [],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'cr';
    el.append(style, racine);
    const c = () => ctx.config;
    let cartes = [];
    let noeuds = [];
    const allumages = new Map();

    const dessiner = () => {
      const cf = c();
      const mode = MODES.includes(cf.mode) ? cf.mode : 'bande';
      racine.dataset.mode = mode;
      const s = racine.style;
      const accent = couleurSure(cf.couleurAccent, '#ffd200');
      s.setProperty('--cr-police', police(cf.police));
      s.setProperty('--cr-texte', couleurSure(cf.couleurTexte, '#ffffff'));
      s.setProperty('--cr-accent', accent);
      s.setProperty('--cr-fond', couleurSure(cf.couleurFond, 'rgba(14, 11, 28, 0.82)'));
      s.setProperty('--cr-bord', alpha(accent, 0.35));
      cartes = cartesCarrousel(cf, ctx.donnees);
      racine.dataset.cartes = String(cartes.length);
      if (!cartes.length) {
        const v = doc.createElement('div');
        v.className = 'cr-vide';
        v.textContent = String(cf.vide ?? '');
        racine.replaceChildren(v);
        noeuds = [];
        return;
      }
      const piste = doc.createElement('div');
      piste.className = 'cr-piste';
      noeuds = [];
      // Deux moitiés égales : la piste glisse d'une moitié et recommence ;
      // chaque moitié répète les cartes assez pour couvrir le cadre (largeur
      // d'une carte estimée d'après --u, sans lecture de mise en page).
      const u = Math.max(1, Math.min(ctx.largeur, ctx.hauteur) / 100);
      const long = mode === 'colonne' ? ctx.hauteur : ctx.largeur;
      const tours = mode === 'bande' || mode === 'etiquettes' || mode === 'colonne' ? Math.min(12, Math.max(1, Math.ceil(long / (cartes.length * (mode === 'colonne' ? 45 : 33) * u)))) : 1;
      s.setProperty('--cr-duree', `${cartes.length * tours * nombreSur(cf.vitesse, 3, 1, 20)}s`);
      // Manège : une roue d'au moins 8 places, rayon d'après la largeur d'une carte.
      const groupes = mode === 'manege' ? Math.ceil(8 / cartes.length) : 2 * tours;
      const places = cartes.length * groupes;
      const rayon = (17 / Math.tan(Math.PI / places)).toFixed(2);
      for (let k = 0; k < groupes; k++) {
        const double = k > 0 && mode !== 'manege';
        cartes.forEach((carte, i) => {
          const n = doc.createElement('div');
          n.className = 'cr-carte';
          if (double) n.dataset.double = '1';
          const img = doc.createElement('img');
          img.className = 'cr-image';
          img.alt = '';
          img.src = ctx.cadeau(carte.gift);
          n.appendChild(img);
          const texte = doc.createElement('div');
          texte.className = 'cr-textes';
          if (cf.noms) {
            const nom = doc.createElement('div');
            nom.className = 'cr-nom';
            nom.textContent = String(carte.gift.nom || carte.gift.name || '');
            texte.appendChild(nom);
          }
          const sous = doc.createElement('div');
          sous.className = 'cr-sous';
          sous.textContent = carte.sous;
          texte.appendChild(sous);
          if (cf.valeurs && Number(carte.gift.coins) > 0) {
            const v = doc.createElement('div');
            v.className = 'cr-valeur';
            v.textContent = `${ctx.fmt.nombre(carte.gift.coins)} ${ctx.points}`;
            texte.appendChild(v);
          }
          n.appendChild(texte);
          if (mode === 'manege') n.style.transform = `rotateY(${((360 / places) * (k * cartes.length + i)).toFixed(2)}deg) translateZ(calc(var(--u) * ${rayon}))`;
          piste.appendChild(n);
          (noeuds[i] ||= []).push(n);
        });
      }
      racine.replaceChildren(piste);
    };

    const allumer = (gift) => {
      if (!c().miseEnAvant) return;
      for (const i of cartesAllumees(cartes, gift)) {
        clearTimeout(allumages.get(i));
        for (const n of noeuds[i] || []) n.dataset.allume = '1';
        allumages.set(
          i,
          setTimeout(() => {
            for (const n of noeuds[i] || []) delete n.dataset.allume;
            allumages.delete(i);
          }, 1800),
        );
      }
    };

    dessiner();
    ctx.surFin(() => allumages.forEach((t) => clearTimeout(t)));
    return {
      evenement(e) {
        if (e?.type === 'gift' && e.gift) allumer(e.gift);
      },
      donnees() {
        // Le panneau ne se redessine que s'il change (la piste recommencerait).
        const avant = JSON.stringify(cartes.map((x) => [x.gift.id, x.gift.name, x.gift.coins, x.sous]));
        const apres = JSON.stringify(cartesCarrousel(c(), ctx.donnees).map((x) => [x.gift.id, x.gift.name, x.gift.coins, x.sous]));
        if (avant !== apres) dessiner();
      },
      config: dessiner,
    };
  },
};
