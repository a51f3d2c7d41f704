// Nexus contre Nexus : les bleus contre les rouges, à la League of Legends.
// Chaque cadeau lié à un champion l'envoie frapper le nexus d'en face ; le
// camp qui détruit l'autre nexus marque, le premier à `objectif` points gagne
// le match. Le serveur compte ; la page montre son état et les attaques.
import { confettis, fabrique, minuteries, police, remplir } from '../lib/clas-outils.js';
import { SPECTATEURS } from '../lib/demo.js';
import { memeCadeau } from '../lib/int-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';
import { champion, OPTIONS_CHAMPIONS, portrait } from '../lol/champions.js';

// --- Décisions (sans document) ----------------------------------------------

// Le camp d'un texte, comme le serveur : « rouge », tout le reste bleu.
export const camp = (equipe) => (equipe === 'rouge' ? 'rouge' : 'bleu');
const objet = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
const nombre = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);

// Ce que montre la page : la vie de chaque nexus (les dégâts de l'autre camp),
// les scores, la manche (`manche` + 1, `manche` une fois le match gagné).
export function vueNexus(valeurs, config) {
  const v = objet(valeurs);
  const c = objet(config);
  const pv = Math.max(1, nombreSur(c.pv, 1000, 1));
  const objectif = Math.max(0, Math.trunc(nombre(c.objectif)));
  const fini = nombre(v.fini) > 0;
  const manche = Math.max(0, Math.trunc(nombre(v.manche)));
  const vie = (d) => Math.min(pv, Math.max(0, pv - Math.max(0, nombre(d))));
  const mancheVue = fini ? manche : manche + 1;
  return {
    pv,
    objectif,
    fini,
    manche: mancheVue,
    vieBleu: vie(v.degatsRouge),
    vieRouge: vie(v.degatsBleu),
    scoreBleu: Math.max(0, Math.trunc(nombre(v.scoreBleu))),
    scoreRouge: Math.max(0, Math.trunc(nombre(v.scoreRouge))),
    texteManche: remplir(objectif > 0 ? c.texteManche : c.texteMancheLibre, { manche: mancheVue, objectif }),
  };
}

// Le champion qu'envoie un cadeau : le premier de la liste dont le cadeau
// correspond ; dégâts = les siens, sinon le prix (1 au moins), fois le nombre.
export function attaqueCadeau(config, gift) {
  const g = objet(gift);
  for (const ch of Array.isArray(objet(config).champions) ? config.champions : []) {
    const e = objet(ch);
    if (!e.cadeau || !memeCadeau(e.cadeau, g)) continue;
    const unite = nombre(e.degats) > 0 ? nombre(e.degats) : nombre(g.coins) > 0 ? nombre(g.coins) : 1;
    return { camp: camp(e.equipe), champion: typeof e.champion === 'string' ? e.champion : '', degats: unite * (nombre(g.count) > 0 ? nombre(g.count) : 1) };
  }
  return null;
}

// Le meilleur frappeur d'un camp (le tableau est trié par le serveur).
export function mvpDe(frappeurs, c) {
  for (const f of Array.isArray(frappeurs) ? frappeurs : []) if (f && typeof f === 'object' && camp(f.equipe) === c) return f;
  return null;
}

// Points marqués vus : le premier état ne fait que poser le compte ; une
// hausse donne le camp qui a marqué (le dernier palier) et si le match est fini.
export class PointsVus {
  constructor() {
    this.vus = null;
  }
  lire(etat) {
    const e = objet(etat);
    const v = objet(e.valeurs);
    const total = Math.max(0, Math.trunc(nombre(v.scoreBleu))) + Math.max(0, Math.trunc(nombre(v.scoreRouge)));
    const avant = this.vus;
    this.vus = total;
    if (avant === null || total <= avant) return null;
    const paliers = Array.isArray(e.paliers) ? e.paliers : [];
    const dernier = objet(paliers[paliers.length - 1]);
    return { camp: camp(dernier.nom), fini: nombre(v.fini) > 0, palier: dernier };
  }
}

// --- Le widget ----------------------------------------------------------------

const SVG_NEXUS = (c1, c2, id) =>
  `<svg viewBox="0 0 100 120" xmlns="http://www.w3.org/2000/svg"><defs><linearGradient id="nx-${id}" x1="0" y1="0" x2="0" y2="1">` +
  `<stop offset="0" stop-color="${c1}"/><stop offset="1" stop-color="${c2}"/></linearGradient></defs>` +
  '<ellipse cx="50" cy="108" rx="42" ry="9" fill="rgba(0,0,0,0.45)"/>' +
  '<path d="M14 104l10-22h52l10 22z" fill="#3a3f4f" stroke="#9aa3b8" stroke-width="1.5"/>' +
  `<path class="nx-cristal" d="M50 6l26 30-8 46H32l-8-46z" fill="url(#nx-${id})" stroke="#fff" stroke-opacity="0.6" stroke-width="1.5"/>` +
  '<path d="M50 6v76M24 36h52M32 82l18-46 18 46" stroke="#fff" stroke-opacity="0.35" fill="none"/></svg>';

const CSS = `
.nx { position: absolute; inset: 0; display: flex; flex-direction: column; padding: 3% 4%; box-sizing: border-box; gap: calc(var(--u) * 3);
  font-family: var(--nx-police); color: var(--nx-texte); }
.nx-fond { position: absolute; inset: 0; border-radius: calc(var(--u) * 5); background: var(--nx-fond); box-shadow: inset 0 0 0 2px rgba(200,170,90,0.55); }
.nx-haut { position: relative; text-align: center; font-weight: 800; font-size: calc(var(--u) * 6); color: #e8c872; letter-spacing: 0.04em; }
.nx-arene { position: relative; flex: 1; display: grid; grid-template-columns: 1fr auto 1fr; align-items: center; gap: calc(var(--u) * 3); }
.nx-camp { display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 2); }
.nx-nom { font-weight: 900; font-size: calc(var(--u) * 7); }
.nx-bleu .nx-nom { color: #5ab8ff; } .nx-rouge .nx-nom { color: #ff5a5a; }
.nx-nexus { width: calc(var(--u) * 36); aspect-ratio: 100 / 120; transition: filter 0.3s; }
.nx-nexus svg { width: 100%; height: 100%; }
.nx-vie { width: 90%; height: calc(var(--u) * 4); border-radius: 999px; background: rgba(0,0,0,0.5); overflow: hidden; box-shadow: inset 0 0 0 1px rgba(255,255,255,0.3); }
.nx-vie div { height: 100%; transition: width 0.4s ease; }
.nx-bleu .nx-vie div { background: linear-gradient(90deg, #1b6dff, #5ab8ff); } .nx-rouge .nx-vie div { background: linear-gradient(90deg, #ff2d2d, #ff8a5a); }
.nx-pv { font-weight: 700; font-size: calc(var(--u) * 4); opacity: 0.85; font-variant-numeric: tabular-nums; }
.nx-score { font-weight: 900; font-size: calc(var(--u) * 16); font-variant-numeric: tabular-nums; white-space: nowrap; text-shadow: 0 2px 8px rgba(0,0,0,0.6); }
.nx-score .nx-sb { color: #5ab8ff; } .nx-score .nx-sr { color: #ff5a5a; }
.nx-mvp { display: flex; align-items: center; gap: calc(var(--u) * 2); font-size: calc(var(--u) * 4.2); min-height: calc(var(--u) * 10); max-width: 100%; }
.nx-mvp img { width: calc(var(--u) * 9); height: calc(var(--u) * 9); border-radius: 50%; object-fit: cover; box-shadow: 0 0 0 2px #e8c872; }
.nx-mvp span { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.nx-touche { animation: nx-touche 0.35s ease-out; }
@keyframes nx-touche { 30% { transform: translateX(3%) scale(0.96); filter: brightness(1.8); } }
.nx-attaque { position: absolute; z-index: 9; width: calc(var(--u) * 14); aspect-ratio: 1; pointer-events: none; }
.nx-attaque img { width: 100%; height: 100%; border-radius: 50%; box-shadow: 0 0 14px #fff; }
.nx-attaque b { position: absolute; left: 50%; top: -40%; transform: translateX(-50%); font-size: calc(var(--u) * 6); color: #ffe45c; text-shadow: 0 2px 3px #000; }
.nx-annonce { position: absolute; left: 50%; top: 50%; z-index: 20; transform: translate(-50%, -50%) scale(0); white-space: nowrap;
  padding: calc(var(--u) * 3) calc(var(--u) * 9); border-radius: calc(var(--u) * 3); font-weight: 900; font-size: calc(var(--u) * 10);
  background: rgba(10,12,24,0.92); box-shadow: 0 0 0 3px #e8c872; transition: transform 0.4s cubic-bezier(.2,.9,.3,1.4); }
.nx-annonce.nx-vue { transform: translate(-50%, -50%) scale(1); }
`;

const SKINS = [
  { id: 'faille', nom: 'Faille', config: { couleurFond: 'rgba(8, 14, 28, 0.88)' } },
  { id: 'nuit', nom: 'Nuit', config: { couleurFond: 'rgba(2, 2, 8, 0.94)', couleurTexte: '#e6e9f5' } },
  { id: 'transparent', nom: 'Sans fond', config: { couleurFond: 'transparent' } },
];

const ROSE = { id: 5655, name: 'Rose', nom: 'Rose', coins: 1 };
const GG = { id: 0, name: 'GG', nom: 'GG', coins: 1 };

export default {
  type: 'nexus-lol',
  nom: 'Nexus contre Nexus',
  categorie: 'battle',
  description: 'Bleus contre rouges : chaque cadeau envoie son champion frapper le nexus d’en face.',
  taille: { l: 760, h: 420 },
  epingle: 'nexus',
  defaut: {
    champions: [
      { champion: 'Garen', equipe: 'bleu', cadeau: ROSE, degats: 0 },
      { champion: 'Darius', equipe: 'rouge', cadeau: GG, degats: 0 },
    ],
    pv: 1000,
    objectif: 3,
    pvTourelle: 0,
    nomBleu: 'Bleus',
    nomRouge: 'Rouges',
    texteManche: 'Manche {manche} · en {objectif} points',
    texteMancheLibre: 'Manche {manche}',
    texteDetruit: 'Les {equipe} marquent !',
    texteMatch: 'Les {equipe} gagnent !',
    texteMvp: 'MVP',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurFond: 'rgba(8, 14, 28, 0.88)',
  },
  skins: SKINS,
  reglages: [
    {
      section: 'Champions',
      champs: [
        {
          cle: 'champions',
          type: 'tableau',
          label: 'Champions',
          compact: true,
          champs: [
            { cle: 'champion', type: 'liste', label: 'Champion', options: OPTIONS_CHAMPIONS, recherche: true },
            { cle: 'equipe', type: 'choix', label: 'Camp', options: [['bleu', 'Bleu'], ['rouge', 'Rouge']] },
            { cle: 'cadeau', type: 'cadeau', label: 'Cadeau' },
            { cle: 'degats', type: 'nombre', label: 'Dégâts par cadeau', min: 0, max: 100000, aide: '0 : le prix du cadeau.' },
          ],
          defaut: { champion: 'Ahri', equipe: 'bleu', degats: 0 },
        },
      ],
    },
    {
      section: 'Partie',
      champs: [
        { cle: 'pv', type: 'nombre', label: 'Points de vie d’un nexus', min: 1, max: 1000000 },
        { cle: 'objectif', type: 'nombre', label: 'Points pour gagner', min: 0, max: 99, aide: '0 : sans fin.' },
        { cle: 'nomBleu', type: 'texte', label: 'Nom des bleus', max: 24 },
        { cle: 'nomRouge', type: 'texte', label: 'Nom des rouges', max: 24 },
      ],
    },
    {
      section: 'Textes',
      replie: true,
      champs: [
        { cle: 'texteManche', type: 'texte', label: 'Manche', variables: ['manche', 'objectif'] },
        { cle: 'texteMancheLibre', type: 'texte', label: 'Manche sans fin', variables: ['manche'] },
        { cle: 'texteDetruit', type: 'texte', label: 'Nexus détruit', variables: ['equipe'] },
        { cle: 'texteMatch', type: 'texte', label: 'Match gagné', variables: ['equipe'] },
        { cle: 'texteMvp', type: 'texte', label: 'MVP' },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
      ],
    },
  ],
  actions: [
    { id: 'attaque-bleu', nom: 'Attaque des bleus', op: 'nexus.attaquer', cle: 'bleu', params: [{ cle: 'valeur', type: 'nombre', label: 'Dégâts', defaut: 100 }] },
    { id: 'attaque-rouge', nom: 'Attaque des rouges', op: 'nexus.attaquer', cle: 'rouge', params: [{ cle: 'valeur', type: 'nombre', label: 'Dégâts', defaut: 100 }] },
    { id: 'point-bleu', nom: 'Point aux bleus', op: 'nexus.detruire', cle: 'bleu', params: [] },
    { id: 'point-rouge', nom: 'Point aux rouges', op: 'nexus.detruire', cle: 'rouge', params: [] },
    { id: 'manche', nom: 'Nouvelle manche', op: 'nexus.manche', cle: 'manche', params: [] },
    { id: 'zero', nom: 'Tout remettre à zéro', op: 'nexus.zero', cle: 'manche', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const fait = fabrique(doc);
    const style = fait('style');
    style.textContent = CSS;
    const racine = fait('div', 'nx');
    fait('div', 'nx-fond', racine);
    const haut = fait('div', 'nx-haut', racine);
    const arene = fait('div', 'nx-arene', racine);
    const camps = {};
    const colonne = (c) => {
      const col = fait('div', `nx-camp nx-${c}`);
      const nom = fait('div', 'nx-nom', col);
      const nexus = fait('div', 'nx-nexus', col);
      nexus.innerHTML = c === 'bleu' ? SVG_NEXUS('#8fd8ff', '#1b4dff', 'b') : SVG_NEXUS('#ffb08a', '#c4161c', 'r');
      const vie = fait('div', 'nx-vie', col);
      const barre = fait('div', '', vie);
      const pv = fait('div', 'nx-pv', col);
      const mvp = fait('div', 'nx-mvp', col);
      camps[c] = { col, nom, nexus, barre, pv, mvp };
      return col;
    };
    arene.appendChild(colonne('bleu'));
    const score = fait('div', 'nx-score', arene);
    const sb = fait('span', 'nx-sb', score);
    fait('span', '', score).textContent = ' – ';
    const sr = fait('span', 'nx-sr', score);
    arene.appendChild(colonne('rouge'));
    const annonce = fait('div', 'nx-annonce', racine);
    el.append(style, racine);

    let etat = ctx.demo
      ? { valeurs: { degatsBleu: 420, degatsRouge: 610, scoreBleu: 1, scoreRouge: 1, manche: 2 }, paliers: [], frappeurs: [] }
      : ctx.etat;
    const vus = new PointsVus();
    let finAnnonce = null;
    const minutes = minuteries();
    const { plus } = minutes;

    const nomCamp = (c) => String((c === 'rouge' ? ctx.config.nomRouge : ctx.config.nomBleu) ?? '');

    const dessinerMvp = (c, f) => {
      const m = camps[c].mvp;
      m.replaceChildren();
      if (!f) return;
      const img = fait('img', '', m);
      img.alt = '';
      img.src = (f.champion && champion(f.champion) && ctx.image(portrait(f.champion))) || ctx.photo(f.user);
      const t = fait('span', '', m);
      t.textContent = `${ctx.config.texteMvp ?? 'MVP'} · ${ctx.fmt.pseudo(f.user, 14)} · ${ctx.fmt.nombre(Math.round(nombre(f.coups)))}`;
    };

    const dessiner = () => {
      const v = vueNexus(etat.valeurs, ctx.config);
      haut.textContent = v.texteManche;
      sb.textContent = String(v.scoreBleu);
      sr.textContent = String(v.scoreRouge);
      racine.dataset.score = `${v.scoreBleu}-${v.scoreRouge}`;
      racine.dataset.manche = String(v.manche);
      racine.dataset.fini = v.fini ? '1' : '0';
      for (const c of ['bleu', 'rouge']) {
        const k = camps[c];
        const vie = c === 'bleu' ? v.vieBleu : v.vieRouge;
        k.nom.textContent = nomCamp(c);
        k.barre.style.width = `${(vie / v.pv) * 100}%`;
        k.pv.textContent = `${ctx.fmt.nombre(Math.round(vie))} / ${ctx.fmt.nombre(v.pv)}`;
        k.nexus.style.filter = `saturate(${0.35 + 0.65 * (vie / v.pv)})`;
        dessinerMvp(c, mvpDe(etat.frappeurs, c));
      }
    };

    const annoncer = (texte) => {
      annonce.textContent = texte;
      annonce.classList.add('nx-vue');
      clearTimeout(finAnnonce);
      finAnnonce = plus(() => annonce.classList.remove('nx-vue'), 3500);
    };

    const lireEtat = (e) => {
      etat = e;
      const p = vus.lire(etat);
      if (p) {
        const texte = p.fini ? ctx.config.texteMatch : ctx.config.texteDetruit;
        annoncer(remplir(texte, { equipe: nomCamp(p.camp) }));
        confettis(racine, { nombre: p.fini ? 90 : 40 });
      }
      dessiner();
    };

    // Le champion part de son camp vers le nexus d'en face.
    const montrerAttaque = (a) => {
      const cible = camps[a.camp === 'bleu' ? 'rouge' : 'bleu'];
      const depart = camps[a.camp];
      const boite = fait('div', 'nx-attaque', racine);
      const img = fait('img', '', boite);
      img.alt = '';
      img.src = ctx.image(portrait(a.champion)) || ctx.cadeau({});
      fait('b', '', boite).textContent = `-${ctx.fmt.nombre(a.degats)}`;
      const r = racine.getBoundingClientRect();
      const centre = (e) => {
        const b = e.nexus.getBoundingClientRect();
        return [b.left - r.left + b.width / 2, b.top - r.top + b.height / 2];
      };
      const [x0, y0] = centre(depart);
      const [x1, y1] = centre(cible);
      const an = boite.animate?.(
        [{ transform: `translate(${x0}px, ${y0}px) translate(-50%, -50%) scale(0.6)`, opacity: 0 },
          { transform: `translate(${(x0 + x1) / 2}px, ${Math.min(y0, y1) - 40}px) translate(-50%, -50%) scale(1.1)`, opacity: 1, offset: 0.5 },
          { transform: `translate(${x1}px, ${y1}px) translate(-50%, -50%) scale(0.8)`, opacity: 0.2 }],
        { duration: 800, easing: 'ease-in' },
      );
      const fin = () => {
        boite.remove();
        cible.nexus.classList.remove('nx-touche');
        void cible.nexus.offsetWidth;
        cible.nexus.classList.add('nx-touche');
      };
      if (an) an.finished.then(fin, fin);
      else plus(fin, 800);
    };

    const appliquer = () => {
      const c = ctx.config;
      racine.style.setProperty('--nx-police', police(c.police));
      racine.style.setProperty('--nx-texte', couleurSure(c.couleurTexte, '#ffffff'));
      racine.style.setProperty('--nx-fond', couleurSure(c.couleurFond, 'rgba(8, 14, 28, 0.88)'));
      dessiner();
    };

    lireEtat(etat);
    appliquer();
    ctx.surFin(() => {
      minutes.vider();
    });
    return {
      evenement(e) {
        if (e?.type !== 'gift' || !e.gift) return;
        // La démonstration envoie tour à tour un champion de chaque camp.
        const a = ctx.demo
          ? { camp: Math.random() < 0.5 ? 'bleu' : 'rouge', champion: '', degats: Math.max(1, nombre(e.gift.coins)) * Math.max(1, nombre(e.gift.count)) * 8 }
          : attaqueCadeau(ctx.config, e.gift);
        if (!a) return;
        if (ctx.demo) a.champion = (ctx.config.champions || []).find((c) => camp(c?.equipe) === a.camp)?.champion || '';
        if (!vueNexus(etat.valeurs, ctx.config).fini) montrerAttaque(a);
        if (!ctx.demo) return;
        const v = { ...etat.valeurs };
        const s = a.camp === 'rouge' ? 'Rouge' : 'Bleu';
        v[`degats${s}`] = nombre(v[`degats${s}`]) + a.degats;
        const frappeurs = [{ user: e.user || SPECTATEURS[0], coups: a.degats, equipe: a.camp, champion: a.champion }, ...(etat.frappeurs || [])].slice(0, 6);
        const paliers = [...(etat.paliers || [])];
        if (v[`degats${s}`] >= vueNexus(v, ctx.config).pv) {
          v[`score${s}`] = nombre(v[`score${s}`]) + 1;
          v.manche = nombre(v.manche) + 1;
          v.degatsBleu = 0;
          v.degatsRouge = 0;
          paliers.push({ etape: v.manche, nom: a.camp, quoi: 'nexus' });
          if (v.scoreBleu >= 3 || v.scoreRouge >= 3) Object.assign(v, { scoreBleu: 0, scoreRouge: 0, manche: 0 });
        }
        lireEtat({ ...etat, valeurs: v, frappeurs, paliers });
      },
      etat: ctx.demo ? () => {} : lireEtat,
      config: appliquer,
    };
  },
};
