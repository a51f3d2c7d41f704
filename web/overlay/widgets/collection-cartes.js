// Collection de cartes : le même enchaînement d'objectifs, chaque objectif
// étant une carte à collectionner. La carte en cours porte un cadenas doré ;
// atteinte, le cadenas tremble, s'ouvre et tombe en éclats, la carte monte et
// brille, ses donateurs s'y posent, puis elle se retourne sur tous ceux qui la
// possèdent. Le serveur compte et donne les cartes.
import { champsFlammes, confettis, degrade, fabrique, flammes, minuteries, police, remplir } from '../lib/clas-outils.js';
import { avancerDemo, equipeDe, etapesDe, FetesVues, likesDe, palierDe, sujetEtape, totalPoints, vueEnchainement } from '../lib/ench-commun.js';
import { creerCadenas, CSS_CADENAS, ouvrirCadenas } from '../lib/ench-cadenas.js';
import { CSS_DOS, dessinerDos } from '../lib/ench-dos.js';
import { creerJaugeLikes, CSS_LIKES, jaugeLikes } from '../lib/ench-likes.js';
import { CHOIX_RARETE, rareteDe, rareteDeEtape } from '../lib/raretes.js';
import { couleurSure, nombreSur, urlMediaSure } from '../lib/sur.js';
import { actionsEnchainement, champsEtape, ETAPES_DEFAUT, fauxContributeurs } from './enchainement-objectifs.js';

// La ligne sous l'image : cadeau et likes demandés, le cadeau seul, ou rien.
export function infoCarte(etape, mode, fmt = String) {
  if (mode === 'aucun' || !etape) return '';
  const sujet = sujetEtape(etape);
  const objectif = Math.max(1, Number(etape.objectif) || 0);
  const base = `${fmt(objectif)} ${sujet.nom}`;
  if (mode === 'cadeau') return base;
  const likes = likesDe(etape);
  return likes > 0 ? `${base} · ${fmt(likes)} likes` : base;
}

const CSS = `
.cc { position: absolute; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: flex-end;
  padding: 3% 4%; box-sizing: border-box; perspective: 1400px; font-family: var(--cc-police); color: var(--cc-texte); }
.cc-place { position: relative; width: 64%; aspect-ratio: 5 / 7; max-height: 70%; transition: transform 0.9s cubic-bezier(.2,.8,.2,1); }
.cc-carte { position: absolute; inset: 0; border-radius: calc(var(--u) * 6); transform-style: preserve-3d; transition: transform 0.9s cubic-bezier(.3,.7,.2,1); }
.cc-carte.cc-retourne { transform: rotateY(180deg); }
.cc-face { position: absolute; inset: 0; border-radius: inherit; backface-visibility: hidden; overflow: hidden;
  background: var(--cc-fond); box-shadow: inset 0 0 0 calc(var(--u) * 1.2) var(--cc-rarete), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.45);
  display: flex; flex-direction: column; align-items: center; padding: 7% 7% 6%; box-sizing: border-box; gap: calc(var(--u) * 2); }
.cc[data-decor="tele"] .cc-face { border-radius: 0; }
.cc-rar { align-self: stretch; display: flex; justify-content: space-between; font-weight: 800; font-size: calc(var(--u) * 4.2); color: var(--cc-rarete); }
.cc-image { position: relative; flex: 1; min-height: 0; width: 100%; display: grid; place-items: center; }
.cc-image img { width: 88%; height: 100%; object-fit: contain; }
.cc-relief img { filter: drop-shadow(0 calc(var(--u) * 1.5) 0 rgba(0,0,0,var(--cc-relief))) drop-shadow(0 0 calc(var(--u) * 3) var(--cc-rarete)); transform: perspective(300px) rotateX(8deg); }
.cc-verrou .cc-image img { filter: grayscale(0.85) brightness(0.55); }
.cc-nom { font-weight: 900; font-size: calc(var(--u) * 7); text-align: center; max-width: 100%; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.cc-info { font-weight: 600; font-size: calc(var(--u) * 4.2); opacity: 0.8; }
.cc-compte { font-weight: 900; font-size: calc(var(--u) * 8); font-variant-numeric: tabular-nums; }
.cc-piste { align-self: stretch; height: calc(var(--u) * 3); border-radius: 999px; background: rgba(255,255,255,0.14); overflow: hidden; }
.cc-rempli { height: 100%; background: linear-gradient(90deg, var(--cc-rarete), #fff); transition: width 0.6s ease; }
.cc-dons { position: absolute; left: 6%; right: 6%; bottom: 5%; z-index: 4; display: none; flex-direction: column; align-items: center; gap: calc(var(--u) * 1.5);
  background: rgba(0,0,0,0.55); border-radius: calc(var(--u) * 3); padding: calc(var(--u) * 2); }
.cc-dons.cc-vue { display: flex; }
.cc-dons-titre { font-weight: 800; font-size: calc(var(--u) * 4); }
.cc-dons-gens { display: flex; gap: calc(var(--u) * 1.5); }
.cc-dons-gens img { width: calc(var(--u) * 8); height: calc(var(--u) * 8); border-radius: 50%; object-fit: cover; box-shadow: 0 0 0 2px #ffc83a; }
.cc-brille::after { content: ''; position: absolute; inset: 0; border-radius: inherit; pointer-events: none; z-index: 3;
  background: linear-gradient(115deg, transparent 35%, var(--cc-eclat) 50%, transparent 65%); background-size: 300% 100%;
  animation: cc-brille 2.2s ease-in-out 3; }
@keyframes cc-brille { from { background-position: 120% 0; } to { background-position: -120% 0; } }
.cc-etincelle { position: absolute; width: 5%; aspect-ratio: 1; z-index: 4; pointer-events: none;
  background: radial-gradient(circle, #fff, transparent 70%); animation: cc-scintille 1.4s ease-in-out infinite; }
@keyframes cc-scintille { 50% { transform: scale(1.8); opacity: 0.3; } }
.cc-fin { font-weight: 900; font-size: calc(var(--u) * 10); text-align: center; margin: auto; }
.cc-ruban { position: absolute; left: 50%; top: 12%; z-index: 25; transform: translate(-50%, -50%) scale(0); white-space: nowrap;
  padding: calc(var(--u) * 2) calc(var(--u) * 7); font-weight: 900; font-size: calc(var(--u) * 7); color: #241400;
  background: linear-gradient(90deg, #ffd86b, #ffb020, #ffd86b); border-radius: calc(var(--u) * 2);
  transition: transform 0.45s cubic-bezier(.2,.9,.3,1.4); }
.cc-ruban.cc-vue { transform: translate(-50%, -50%) scale(1); }
.cc-total { font-weight: 700; font-size: calc(var(--u) * 4.5); opacity: 0.85; margin-top: calc(var(--u) * 2); }
.cc-rang { display: flex; justify-content: center; gap: calc(var(--u) * 2); margin-top: calc(var(--u) * 3); height: 13%; }
.cc-mini { position: relative; height: 100%; aspect-ratio: 5 / 7; border-radius: calc(var(--u) * 1.5); background: var(--cc-fond);
  box-shadow: inset 0 0 0 2px var(--cc-mini, #888); display: grid; place-items: center; overflow: hidden; }
.cc-mini img { width: 76%; height: 76%; object-fit: contain; }
.cc-mini.cc-ferme img { filter: grayscale(0.9) brightness(0.45); }
.cc-mini.cc-ferme::after { content: ''; position: absolute; inset: 0; background: var(--cc-cadenas) center / 55% no-repeat; }
.cc-mini.cc-ici { box-shadow: inset 0 0 0 2px #fff, 0 0 10px var(--cc-mini, #fff); transform: translateY(-8%); }
.cc .kyv-flammes { z-index: 0; }
${CSS_CADENAS}
.cc-face .cd { top: 37%; width: 30%; }
${CSS_DOS}
${CSS_LIKES}
`;

// Petit cadenas des cartes du rang (une image : aucun émoji n'est garanti).
const PETIT_CADENAS =
  'url("data:image/svg+xml,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><path d="M20 30V21a12 12 0 0 1 24 0v9" fill="none" stroke="#ffc83a" stroke-width="6"/>' +
      '<rect x="12" y="29" width="40" height="30" rx="6" fill="#ffc83a" stroke="#7a4a00" stroke-width="2"/><circle cx="32" cy="42" r="5" fill="#6b3f00"/></svg>',
  ) +
  '")';

const SKINS = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurFond: { de: '#0a1838', a: '#050a1c', angle: 160 }, flammes: true, intensiteFlammes: 50, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: { de: '#15131f', a: '#15131f', angle: 160 }, brillance: 'aucune' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurFond: { de: '#ffffff', a: '#ece8fb', angle: 160 } } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurFond: { de: '#0c0c12', a: '#0c0c12', angle: 160 }, brillance: 'or' } },
];

export default {
  type: 'collection-cartes',
  nom: 'Collection de cartes',
  categorie: 'compteurs',
  description: 'L’enchaînement des objectifs en cartes à collectionner : chaque objectif atteint donne sa carte à ceux qui ont aidé.',
  taille: { l: 420, h: 600 },
  bilans: true,
  classeur: true,
  simuler: 'Simuler une carte obtenue',
  defaut: {
    etapes: [],
    fin: 'rester',
    report: false,
    collection: true,
    titre: '{nom} du jour',
    texte: '{compte}/{objectif}',
    afficherEtape: true,
    texteEtape: '{n}/{total}',
    texteFin: 'Cartes obtenues !',
    texteAtteint: 'CARTE OBTENUE !',
    texteLikes: '❤ {compte} / {objectif} likes',
    likesCri: 'LIKES !',
    fete: true,
    sonCarte: '',
    volumeCarte: 0.8,
    pause: 3,
    cadenas: true,
    montee: 60,
    placeHaut: 18,
    brillance: 'rarete',
    eclats: true,
    donsSurCarte: true,
    titreDons: 'Ils l’ont débloquée',
    dosDuree: 5,
    infoCarte: 'complet',
    relief3d: true,
    reliefForce: 50,
    diamants: false,
    texteDiamants: '{recu} / {total} points',
    seuilRare: 30,
    seuilLegendaire: 500,
    seuilBrillante: 5000,
    seuilUltra: 20000,
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurFond: { de: '#2a1d5c', a: '#120c28', angle: 160 },
    flammes: false,
    intensiteFlammes: 50,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: SKINS,
  reglages: [
    {
      section: 'Cartes',
      champs: [
        {
          cle: 'etapes',
          type: 'tableau',
          label: 'Cartes',
          compact: true,
          max: 100,
          champs: [...champsEtape(true), { cle: 'rarete', type: 'liste', label: 'Rareté', options: CHOIX_RARETE }],
          defaut: { quoi: 'cadeau', objectif: 10, likes: 0, titre: '', rarete: 'auto' },
        },
        { cle: 'fin', type: 'choix', label: 'Après la dernière', options: [['rester', 'Rester fini'], ['boucle', 'Recommencer']] },
        { cle: 'report', type: 'interrupteur', label: 'Le surplus compte pour la suivante' },
      ],
    },
    {
      section: 'Raretés',
      replie: true,
      champs: [
        { cle: 'seuilRare', type: 'nombre', label: 'Rare dès', min: 1, max: 100000, unite: 'pièces' },
        { cle: 'seuilLegendaire', type: 'nombre', label: 'Légendaire dès', min: 1, max: 100000, unite: 'pièces' },
        { cle: 'seuilBrillante', type: 'nombre', label: 'Brillante dès', min: 1, max: 100000, unite: 'pièces' },
        { cle: 'seuilUltra', type: 'nombre', label: 'Ultra dès', min: 1, max: 1000000, unite: 'pièces' },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Nom de la carte', variables: ['nom'] },
        { cle: 'texte', type: 'texte', label: 'Compte', variables: ['compte', 'objectif', 'reste'] },
        { cle: 'infoCarte', type: 'choix', label: 'Sous l’image', options: [['complet', 'Cadeau et likes'], ['cadeau', 'Cadeau'], ['aucun', 'Rien']] },
        { cle: 'texteAtteint', type: 'texte', label: 'Carte obtenue' },
        { cle: 'titreDons', type: 'texte', label: 'Donateurs' },
        { cle: 'texteFin', type: 'texte', label: 'Toutes obtenues' },
        { cle: 'diamants', type: 'interrupteur', label: 'Total en points' },
        { cle: 'texteDiamants', type: 'texte', label: 'Total', variables: ['recu', 'total'], si: 'diamants' },
      ],
    },
    {
      section: 'Animation',
      champs: [
        { cle: 'cadenas', type: 'interrupteur', label: 'Cadenas doré' },
        { cle: 'montee', type: 'nombre', label: 'Montée de la carte', min: 0, max: 100, unite: '%' },
        { cle: 'placeHaut', type: 'nombre', label: 'Place libre au-dessus', min: 0, max: 60, unite: '%' },
        { cle: 'brillance', type: 'choix', label: 'Brillance', options: [['rarete', 'Selon la rareté'], ['legendaire', 'Légendaire'], ['or', 'Or'], ['aucune', 'Aucune']] },
        { cle: 'eclats', type: 'interrupteur', label: 'Éclats des cartes brillantes et ultra' },
        { cle: 'donsSurCarte', type: 'interrupteur', label: 'Donateurs sur la carte' },
        { cle: 'dosDuree', type: 'nombre', label: 'Dos des possesseurs', min: 0, max: 30, unite: 's' },
        { cle: 'relief3d', type: 'interrupteur', label: 'Cadeau en relief' },
        { cle: 'reliefForce', type: 'nombre', label: 'Force du relief', min: 0, max: 100, unite: '%', si: 'relief3d' },
        { cle: 'fete', type: 'interrupteur', label: 'Confettis' },
        { cle: 'sonCarte', type: 'son', label: 'Son' },
        { cle: 'volumeCarte', type: 'nombre', label: 'Volume', min: 0, max: 1, pas: 0.05 },
        { cle: 'pause', type: 'nombre', label: 'Pause avant la suivante', min: 0, max: 20, unite: 's' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurFond', type: 'degrade', label: 'Fond de la carte' },
        ...champsFlammes(),
      ],
    },
  ],
  actions: actionsEnchainement(true),
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const fait = fabrique(doc);
    const style = fait('style');
    style.textContent = CSS;
    const racine = fait('div', 'cc');
    const place = fait('div', 'cc-place', racine);
    const carte = fait('div', 'cc-carte', place);
    const face = fait('div', 'cc-face', carte);
    const dos = fait('div', 'cc-dos', carte);
    const rar = fait('div', 'cc-rar', face);
    const rarNom = fait('span', '', rar);
    const num = fait('span', '', rar);
    const image = fait('div', 'cc-image', face);
    const img = fait('img', '', image);
    img.alt = '';
    const nom = fait('div', 'cc-nom', face);
    const info = fait('div', 'cc-info', face);
    const compte = fait('div', 'cc-compte', face);
    const piste = fait('div', 'cc-piste', face);
    const rempli = fait('div', 'cc-rempli', piste);
    const jauge = creerJaugeLikes(doc, face);
    const dons = fait('div', 'cc-dons', face);
    const finTexte = fait('div', 'cc-fin', racine);
    const total = fait('div', 'cc-total', racine);
    const rang = fait('div', 'cc-rang', racine);
    const ruban = fait('div', 'cc-ruban', racine);
    el.append(style, racine);

    const vues = new FetesVues();
    let etat = ctx.etat;
    let tenue = null;
    let cadenas = null;
    let feu = null;
    const minutes = minuteries();
    const attendre = minutes.attendre;
    const vue = (valeurs) => vueEnchainement(ctx.config, valeurs, { parDefaut: ETAPES_DEFAUT, fmt: ctx.fmt.nombre });

    const etincelles = (oui) => {
      for (const e of face.querySelectorAll('.cc-etincelle')) e.remove();
      if (!oui) return;
      for (let i = 0; i < 6; i++) {
        const e = fait('div', 'cc-etincelle', face);
        Object.assign(e.style, { left: `${10 + ((i * 37) % 80)}%`, top: `${12 + ((i * 53) % 70)}%`, animationDelay: `${i * 0.23}s` });
      }
    };

    // Les cartes voisines, en petit : celles déjà obtenues ouvertes, les autres
    // sous cadenas, au plus sept autour de la carte en cours.
    const dessinerRang = (ici) => {
      const etapes = etapesDe(ctx.config, ETAPES_DEFAUT);
      const debut = Math.max(0, Math.min(ici - 3, etapes.length - 7));
      const minis = [];
      for (let i = debut; i < Math.min(etapes.length, debut + 7); i++) {
        const e = etapes[i] && typeof etapes[i] === 'object' ? etapes[i] : {};
        const m = fait('div', 'cc-mini');
        const obtenue = i < ici || (tenue && i === tenue.index) || Boolean(palierDe(etat.paliers, i));
        m.classList.toggle('cc-ferme', !obtenue);
        m.classList.toggle('cc-ici', i === ici);
        m.style.setProperty('--cc-mini', rareteDe(rareteDeEtape(e, ctx.config)).couleur);
        const sujet = sujetEtape(e);
        const im = fait('img', '', m);
        im.alt = '';
        im.src = (typeof e.image === 'string' && ctx.image(e.image)) || (sujet.cadeau ? ctx.cadeau(sujet.cadeau) : sujet.image);
        minis.push(m);
      }
      rang.replaceChildren(...minis);
      rang.style.display = minis.length > 1 ? '' : 'none';
    };

    const dessiner = () => {
      const c = ctx.config;
      const v = tenue ? { ...vue({ etape: tenue.index, compte: 1e15, compteLikes: 1e15 }) } : vue(etat.valeurs);
      racine.dataset.fini = v.fini ? '1' : '0';
      place.style.display = v.fini ? 'none' : '';
      finTexte.style.display = v.fini ? '' : 'none';
      const t = totalPoints(c, etat.valeurs, ETAPES_DEFAUT);
      total.style.display = c.diamants ? '' : 'none';
      total.textContent = remplir(c.texteDiamants, { recu: ctx.fmt.nombre(t.recu), total: ctx.fmt.nombre(t.total) });
      if (v.fini) {
        finTexte.textContent = v.texteFin;
        dessinerRang(v.total);
        cadenas?.remove();
        cadenas = null;
        return;
      }
      racine.dataset.etape = String(v.index);
      const r = rareteDeEtape(v.etape, c);
      const rd = rareteDe(r);
      racine.dataset.rarete = r;
      face.style.setProperty('--cc-rarete', rd.couleur);
      rarNom.textContent = `${rd.nom} ${rd.symbole}`;
      num.textContent = v.texteEtape;
      const sujet = sujetEtape(v.etape);
      const propre = typeof v.etape.image === 'string' ? ctx.image(v.etape.image) : '';
      img.src = propre || (sujet.cadeau ? ctx.cadeau(sujet.cadeau) : sujet.image);
      image.classList.toggle('cc-relief', !propre && Boolean(c.relief3d));
      face.style.setProperty('--cc-relief', String(nombreSur(c.reliefForce, 50, 0, 100) / 100));
      nom.textContent = v.titre;
      info.textContent = infoCarte(v.etape, c.infoCarte, ctx.fmt.nombre);
      compte.textContent = v.texte;
      racine.dataset.compte = String(v.compte);
      rempli.style.width = `${Math.min(100, (v.compte / v.objectif) * 100)}%`;
      jauge.maj(tenue ? null : jaugeLikes(v, c, ctx.fmt.nombre));
      const verrou = !tenue && c.cadenas !== false;
      face.classList.toggle('cc-verrou', verrou);
      if (verrou && !cadenas) cadenas = creerCadenas(doc, face);
      if (!verrou && cadenas && !tenue) {
        cadenas.remove();
        cadenas = null;
      }
      etincelles(Boolean(tenue) && c.eclats !== false && (r === 'brillante' || r === 'ultra'));
      dessinerRang(v.index);
    };

    const brillance = (r) => {
      const b = ctx.config.brillance;
      if (b === 'aucune') return '';
      if (b === 'or') return 'rgba(255, 214, 100, 0.75)';
      if (b === 'legendaire') return 'rgba(255, 176, 32, 0.8)';
      return r === 'commune' ? 'rgba(255,255,255,0.45)' : `${rareteDe(r).couleur}cc`;
    };

    // Une carte à la fois : cadenas, montée et brillance, donateurs, dos, puis la suivante.
    const file = [];
    let enFete = false;
    const feter = async (index, palier) => {
      file.push({ index, palier });
      if (enFete) return;
      enFete = true;
      while (file.length) {
        const f = file.shift();
        const c = ctx.config;
        tenue = { index: f.index };
        dessiner();
        racine.dataset.fete = String(f.index);
        if (cadenas) {
          const k = cadenas;
          cadenas = null;
          await ouvrirCadenas(k);
        }
        face.classList.remove('cc-verrou');
        const libre = nombreSur(c.placeHaut, 18, 0, 60);
        place.style.transform = `translateY(-${(libre * nombreSur(c.montee, 60, 0, 100)) / 100}%)`;
        const eclat = brillance(racine.dataset.rarete);
        face.classList.toggle('cc-brille', Boolean(eclat));
        face.style.setProperty('--cc-eclat', eclat || 'transparent');
        ruban.textContent = String(c.texteAtteint ?? '');
        ruban.classList.add('cc-vue');
        if (c.fete !== false) confettis(racine);
        if (c.sonCarte && urlMediaSure(c.sonCarte)) ctx.son(c.sonCarte, nombreSur(c.volumeCarte, 0.8, 0, 1));
        const gens = equipeDe(f.palier);
        if (c.donsSurCarte !== false && gens.length) {
          const t = fait('div', 'cc-dons-titre');
          t.textContent = String(c.titreDons ?? '');
          const ligne = fait('div', 'cc-dons-gens');
          for (const u of gens.slice(0, 6)) {
            const p = fait('img', '', ligne);
            p.alt = '';
            p.src = ctx.photo(u);
          }
          dons.replaceChildren(t, ligne);
          dons.classList.add('cc-vue');
        }
        await attendre(2600);
        ruban.classList.remove('cc-vue');
        const d = nombreSur(c.dosDuree, 5, 0, 30);
        if (d > 0 && f.palier) {
          dessinerDos(dos, ctx, f.palier);
          carte.classList.add('cc-retourne');
          await attendre(d * 1000);
          carte.classList.remove('cc-retourne');
          await attendre(900);
        }
        await attendre(nombreSur(c.pause, 3, 0, 30) * 1000);
        dons.classList.remove('cc-vue');
        face.classList.remove('cc-brille');
        place.style.transform = '';
        tenue = null;
        delete racine.dataset.fete;
        dessiner();
        place.animate?.([{ transform: 'translateX(40%) rotate(8deg)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 550, easing: 'ease-out' });
      }
      enFete = false;
    };

    const lireEtat = (e) => {
      etat = e;
      const f = vues.lire(etat.valeurs);
      if (f) feter(f.etape, palierDe(etat.paliers, f.etape));
      if (!enFete) dessiner();
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      s.setProperty('--cc-police', police(c.police));
      s.setProperty('--cc-texte', couleurSure(c.couleurTexte, '#ffffff'));
      s.setProperty('--cc-fond', degrade(c.couleurFond, '#2a1d5c'));
      s.setProperty('--cc-cadenas', PETIT_CADENAS);
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      if (c.flammes && !feu) feu = flammes(racine, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.25 });
      if (!enFete) dessiner();
    };

    lireEtat(ctx.etat);
    appliquer();
    ctx.surFin(() => {
      feu?.arreter();
      minutes.vider();
    });
    return {
      evenement(e) {
        if (ctx.demo) lireEtat(avancerDemo(ctx.config, etat, e, ETAPES_DEFAUT));
      },
      etat: lireEtat,
      commande(m) {
        const a = m?.action;
        if (a === 'feter') confettis(racine);
        else if (a === 'simuler') {
          const v = vue(etat.valeurs);
          const gens = fauxContributeurs();
          if (!v.fini) feter(v.index, { etape: v.index, nom: v.titre, equipe: gens, possesseurs: gens, nbPossesseurs: gens.length });
        }
      },
      config: appliquer,
    };
  },
};
