// Bocal à cadeaux : un bocal de verre qui se remplit des images des cadeaux
// reçus, avec un total de points.
import { alpha, champsFlammes, flammes, police, remplir } from '../lib/clas-outils.js';
import { pointsCadeau } from '../lib/int-commun.js';
import { capsBocal, FORMES, Monde, piecesPour } from '../lib/int-physique.js';
import { couleurSure } from '../lib/sur.js';

const SVG = 'http://www.w3.org/2000/svg';

// Dessins des bocaux dans une boîte de 100 × 120 : [verre, bord, couvercle].
const DESSINS = {
  bocal: ['M14 18h72a8 8 0 0 1 8 8v74a14 14 0 0 1-14 14H20a14 14 0 0 1-14-14V26a8 8 0 0 1 8-8z', 'M20 8h60v10H20z', 'M16 2h68v8H16z'],
  rond: ['M30 26h40v4a44 44 0 1 1-40 0z', 'M26 22h48v7H26z', ''],
  cube: ['M6 14h88v97a4 4 0 0 1-4 4H10a4 4 0 0 1-4-4z', 'M4 10h92v6H4z', 'M10 3h80v8H10z'],
  tube: ['M27 8h46v86a23 23 0 0 1-46 0z', 'M24 4h52v6H24z', 'M27 0h46v5H27z'],
  urne: ['M32 10h36v6c0 6 20 14 20 40v34a22 22 0 0 1-22 22H34a22 22 0 0 1-22-22V56c0-26 20-34 20-40z', 'M28 4h44v8H28z', ''],
};

const CSS = `
.bc { position: absolute; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: flex-end;
  padding: 3%; box-sizing: border-box; font-family: var(--bc-police); color: var(--bc-texte); gap: calc(var(--u) * 2); }
.bc-titre, .bc-zone, .bc-total { position: relative; z-index: 1; }
.bc-titre { font-weight: 800; font-size: calc(var(--uw) * 6.5); text-align: center; white-space: nowrap; }
.bc-titre:empty { display: none; }
.bc-zone { position: relative; flex: 1; min-height: 0; aspect-ratio: 100 / 120; max-width: 100%; }
.bc-zone svg { position: absolute; inset: 0; width: 100%; height: 100%; overflow: visible; }
.bc-verre { fill: var(--bc-verre); stroke: var(--bc-bord); stroke-width: 2.2; }
.bc-col { fill: var(--bc-verre); stroke: var(--bc-bord); stroke-width: 2; }
.bc-couvercle { fill: var(--bc-accent); }
.bc-reflet { fill: none; stroke: rgba(255,255,255,0.55); stroke-width: 3; stroke-linecap: round; }
.bc-pieces { position: absolute; inset: 0; }
.bc-piece { position: absolute; left: 0; top: 0; will-change: transform; object-fit: contain;
  filter: drop-shadow(0 1px 2px rgba(0,0,0,0.35)); }
.bc-total { font-weight: 900; font-size: calc(var(--uw) * 8); padding: 0.15em 0.7em; border-radius: 999px;
  background: var(--bc-fond); box-shadow: inset 0 0 0 2px var(--bc-lueur); white-space: nowrap; }
.bc[data-decor="kyvite"] .bc-zone::before { content: ''; position: absolute; inset: 10% -6% -4%; border-radius: 50%;
  background: radial-gradient(circle, var(--bc-lueur), transparent 65%); animation: bc-lueur 3s ease-in-out infinite; }
@keyframes bc-lueur { 50% { opacity: 0.4; transform: scale(0.94); } }
.bc[data-decor="tele"] .bc-total { border-radius: 0; }
.bc[data-decor="clair"] .bc-total { color: #1a1726; }
.bc .kyv-flammes { z-index: 0; }
`;

function trace(doc, d, classe) {
  const p = doc.createElementNS(SVG, 'path');
  p.setAttribute('d', d);
  p.setAttribute('class', classe);
  return p;
}

export default {
  type: 'bocal-cadeaux',
  nom: 'Bocal à cadeaux',
  categorie: 'interactif',
  description: 'Un bocal de verre qui se remplit des images des cadeaux reçus, avec le total des points.',
  taille: { l: 360, h: 520 },
  defaut: {
    titre: 'Bocal à cadeaux',
    forme: 'bocal',
    maxParCadeau: 12,
    maxObjets: 50,
    tailleSelonValeur: true,
    remplirAuDebut: true,
    total: 'bocal',
    texteTotal: '{total} {points}',
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurAccent: '#ff5bd6',
    couleurVerre: 'rgba(190, 230, 255, 0.12)',
    couleurBord: 'rgba(220, 240, 255, 0.75)',
    couleurFond: 'rgba(14, 11, 28, 0.82)',
    flammes: false,
    intensiteFlammes: 50,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: [
    { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite', forme: 'bocal' } },
    { id: 'varda', nom: 'Varda', config: { decor: 'varda', forme: 'rond', couleurAccent: '#3ee6ff', couleurBord: 'rgba(62, 230, 255, 0.85)', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 50, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
    { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', forme: 'cube', couleurAccent: '#7a5cff', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
    { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', forme: 'urne', couleurAccent: '#ffc145', couleurVerre: 'rgba(255, 255, 255, 0.55)', couleurBord: 'rgba(40, 36, 60, 0.55)', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
    { id: 'tele', nom: 'Télé', config: { decor: 'tele', forme: 'tube', couleurAccent: '#ffc145', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
  ],
  reglages: [
    {
      section: 'Bocal',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Titre', max: 40 },
        { cle: 'forme', type: 'choix', label: 'Forme', options: [['bocal', 'Bocal'], ['rond', 'Rond'], ['cube', 'Cube'], ['tube', 'Tube'], ['urne', 'Urne']] },
        { cle: 'maxParCadeau', type: 'nombre', label: 'Pièces par cadeau au plus', min: 1, max: 12 },
        { cle: 'maxObjets', type: 'nombre', label: 'Pièces dans le bocal au plus', min: 3, max: 150, aide: 'Au-delà, les plus anciennes s’effacent.' },
        { cle: 'tailleSelonValeur', type: 'interrupteur', label: 'Les gros cadeaux sont plus gros' },
        { cle: 'remplirAuDebut', type: 'interrupteur', label: 'Remplir avec les derniers cadeaux à l’ouverture' },
      ],
    },
    {
      section: 'Total',
      champs: [
        { cle: 'total', type: 'choix', label: 'Total', options: [['bocal', 'Cadeaux du bocal'], ['live', 'Points du live']] },
        { cle: 'texteTotal', type: 'texte', label: 'Texte du total', variables: ['total', 'points'] },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Couvercle' },
        { cle: 'couleurVerre', type: 'couleur', label: 'Verre', alpha: true },
        { cle: 'couleurBord', type: 'couleur', label: 'Bord du verre', alpha: true },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond du total', alpha: true },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [{ id: 'vider', nom: 'Vider le bocal', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'bc';
    const titre = doc.createElement('div');
    titre.className = 'bc-titre';
    const zone = doc.createElement('div');
    zone.className = 'bc-zone';
    const dos = doc.createElementNS(SVG, 'svg');
    const face = doc.createElementNS(SVG, 'svg');
    for (const s of [dos, face]) s.setAttribute('viewBox', '0 0 100 120');
    const pieces = doc.createElement('div');
    pieces.className = 'bc-pieces';
    zone.append(dos, pieces, face);
    const total = doc.createElement('div');
    total.className = 'bc-total';
    racine.append(titre, zone, total);
    el.append(style, racine);

    const monde = new Monde();
    const objets = [];
    let points = 0;
    let arret = null;
    let feu = null;
    let premierInstantane = true;
    let forme = '';

    const echelle = () => (zone.clientWidth || 100) / 100;

    const dessinerBocal = () => {
      const c = ctx.config;
      forme = Object.prototype.hasOwnProperty.call(FORMES, c.forme) ? c.forme : 'bocal';
      const [verre, col, couvercle] = DESSINS[forme];
      dos.replaceChildren(trace(doc, verre, 'bc-verre'));
      face.replaceChildren(trace(doc, col, 'bc-col'), trace(doc, 'M18 34v52', 'bc-reflet'));
      if (couvercle) face.appendChild(trace(doc, couvercle, 'bc-couvercle'));
      monde.forme = FORMES[forme];
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      const accent = couleurSure(c.couleurAccent, '#ff5bd6');
      s.setProperty('--bc-police', police(c.police));
      s.setProperty('--bc-texte', couleurSure(c.couleurTexte, '#ffffff'));
      s.setProperty('--bc-accent', accent);
      s.setProperty('--bc-verre', couleurSure(c.couleurVerre, 'rgba(190, 230, 255, 0.12)'));
      s.setProperty('--bc-bord', couleurSure(c.couleurBord, 'rgba(220, 240, 255, 0.75)'));
      s.setProperty('--bc-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
      s.setProperty('--bc-lueur', alpha(accent, 0.4));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      titre.textContent = String(c.titre ?? '');
      dessinerBocal();
      if (c.flammes && !feu) feu = flammes(racine, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      if (feu) {
        racine.prepend(feu.toile);
        feu.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.3 });
      }
      for (const o of objets) o.corps.dort = false;
      lancer();
      dessinerTotal();
    };

    const dessinerTotal = () => {
      const c = ctx.config;
      const t = c.total === 'live' && !ctx.demo ? Number(ctx.donnees?.live?.points) || 0 : points;
      total.textContent = remplir(c.texteTotal, { total: ctx.fmt.nombre(t), points: ctx.points });
      racine.dataset.total = String(t);
      racine.dataset.pieces = String(objets.length);
    };

    const placer = () => {
      for (const o of objets) o.img.style.transform = `translate(${o.corps.x - o.corps.r}px, ${o.corps.y - o.corps.r}px)`;
    };

    const lancer = () => {
      if (arret) return;
      arret = ctx.anim.chaqueImage((dt) => {
        monde.echelle = echelle();
        monde.pas(dt);
        placer();
        if (monde.endormi) {
          arret = null;
          return false;
        }
        return true;
      });
    };

    // Au-delà du plafond, les plus anciennes pièces s'effacent.
    const tailler = () => {
      const { maxObjets } = capsBocal(ctx.config, ctx.apercu);
      while (objets.length > maxObjets) {
        const o = objets.shift();
        monde.retirer(o.corps);
        const fin = () => o.img.remove();
        if (o.img.animate) o.img.animate([{ opacity: 1 }, { opacity: 0, transform: `${o.img.style.transform} scale(0.4)` }], { duration: 400 }).finished.then(fin, fin);
        else fin();
      }
    };

    const lacher = (gift, n, vite = false) => {
      const k = echelle();
      const f = FORMES[forme];
      const milieu = f.type === 'rond' ? f.cx : (f.g + f.d) / 2;
      const largeur = f.type === 'rond' ? f.R * 0.6 : (f.d - f.g) * 0.35;
      const base = (f.type === 'rond' ? f.R * 0.16 : Math.min(9, (f.d - f.g) * 0.13)) * k;
      const coef = ctx.config.tailleSelonValeur ? Math.min(1.7, 0.8 + 0.25 * Math.log10((Number(gift?.coins) || 1) + 1) * 2) : 1;
      const src = ctx.cadeau(gift);
      for (let i = 0; i < n; i++) {
        const r = base * coef;
        const x = (milieu + (Math.random() - 0.5) * largeur) * k;
        const y = (vite ? 20 + Math.random() * 40 : -10 - i * 14) * k;
        const corps = monde.ajouter(r, x, y, (Math.random() - 0.5) * 60, vite ? 200 : 0);
        const img = doc.createElement('img');
        img.className = 'bc-piece';
        img.alt = '';
        img.src = src;
        img.style.width = `${2 * r}px`;
        img.style.height = `${2 * r}px`;
        pieces.appendChild(img);
        objets.push({ img, corps });
      }
      tailler();
      placer();
      lancer();
    };

    const recevoir = (gift, vite = false, plafond = Infinity) => {
      const { maxParCadeau } = capsBocal(ctx.config, ctx.apercu);
      lacher(gift, Math.min(plafond, piecesPour(gift, maxParCadeau)), vite);
      points += pointsCadeau(gift);
      dessinerTotal();
    };

    // Les derniers cadeaux du premier instantané tombent vite (3 pièces au plus chacun).
    const remplirDebut = (d) => {
      if (!premierInstantane) return;
      const liste = d?.derniers?.cadeaux;
      if (!Array.isArray(liste) || !ctx.config.remplirAuDebut) return;
      premierInstantane = false;
      for (const e of liste.slice(0, 20)) if (e?.gift) recevoir(e.gift, true, 3);
    };

    appliquer();
    // La taille du bocal n'est connue qu'une fois la page posée.
    setTimeout(() => remplirDebut(ctx.donnees), 0);
    ctx.surFin(() => {
      arret?.();
      feu?.arreter();
    });
    return {
      evenement(e) {
        if (e?.type === 'gift' && e.gift) recevoir(e.gift);
      },
      donnees(d) {
        remplirDebut(d);
        dessinerTotal();
      },
      commande(m) {
        if (m?.action !== 'vider') return;
        for (const o of objets.splice(0)) o.img.remove();
        monde.vider();
        points = 0;
        dessinerTotal();
      },
      config: appliquer,
    };
  },
};
