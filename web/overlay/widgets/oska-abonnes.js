// Nouveaux abonnés en 3D : chaque nouvel abonné arrive dans un film (fusée,
// ballon, parachute…) avec sa photo posée sur le disque doré du film, puis
// son nom sur une plaque. Les films sont des vidéos transparentes et leur
// piste image par image (anims/abonnes/<theme>.webm et .json).
import { police } from '../lib/clas-outils.js';
import { FileOska, sonCode } from '../lib/oska-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

export const THEMES_FILMS = Object.freeze([
  ['fusee', '🚀 La fusée'],
  ['ballon', '🎈 Le ballon qui éclate'],
  ['parachute', '🪂 Le parachute'],
  ['canon', '💥 L’homme-canon'],
  ['grillepain', '🍞 Le grille-pain'],
  ['soucoupe', '🛸 La soucoupe volante'],
  ['boite', '🎁 La boîte à surprise'],
  ['ascenseur', '🛗 L’ascenseur'],
]);
const IDS = THEMES_FILMS.map(([id]) => id);

// Les sons d'un film, à leur image.
export const SONS_FILMS = Object.freeze({
  fusee: [[0, 'fusee']],
  ballon: [[0, 'swoosh'], [87, 'pop'], [88, 'confettis']],
  parachute: [[0, 'swoosh'], [58, 'plof']],
  canon: [[14, 'boum'], [37, 'tampon']],
  grillepain: [[2, 'swoosh'], [38, 'grillepain'], [39, 'boing']],
  soucoupe: [[0, 'ovni']],
  boite: [[2, 'swoosh'], [40, 'boing'], [41, 'confettis']],
  ascenseur: [[0, 'whir'], [46, 'ding']],
});

// L'image courante : le temps de la vidéo × fps, arrondi, dans 0..images − 1.
export function imageFilm(temps, piste) {
  const n = Math.round((Number(temps) || 0) * (Number(piste?.fps) || 30));
  return Math.max(0, Math.min(Math.max(0, (Number(piste?.images) || 1) - 1), n));
}

// La vidéo contenue et centrée dans le cadre L × H ; la photo de l'image n
// en pixels du cadre : centre, diamètre max(2, r × 2 × 0,985 × hauteur
// dessinée), rotation et visibilité.
export function placePhoto(piste, n, L, H) {
  const vl = Number(piste?.largeur) || 1280;
  const vh = Number(piste?.hauteur) || 720;
  const k = Math.min(L / vl, H / vh);
  const dl = vl * k;
  const dh = vh * k;
  const ox = (L - dl) / 2;
  const oy = (H - dh) / 2;
  const e = Array.isArray(piste?.piste) ? piste.piste[n] : null;
  if (!Array.isArray(e)) return { x: 0, y: 0, d: 2, a: 0, v: false, plaque: oy + (Number(piste?.plaque) || 0.86) * dh };
  const [x, y, r, a, v] = e.map(Number);
  return { x: ox + x * dl, y: oy + y * dh, d: Math.max(2, r * 2 * 0.985 * dh), a: a || 0, v: v === 1, plaque: oy + (Number(piste.plaque) || 0.86) * dh };
}

// La plaque se voit de `arrivee` à `depart`, et jamais dans les 10 dernières images.
export function plaqueVisible(piste, n) {
  return n >= Number(piste?.arrivee) && n < Number(piste?.depart) && n < (Number(piste?.images) || 0) - 10;
}

// Les sons dont l'image tombe dans ]de, a] (de = −1 au départ).
export function sonsEntre(theme, de, a) {
  return (SONS_FILMS[theme] || []).filter(([i]) => i > de && i <= a).map(([, nom]) => nom);
}

// Clé d'un abonné : sorte et spectateur (id, sinon identifiant, sinon pseudo).
export function cleAbonne(evt) {
  const u = evt?.user || {};
  const qui = String(u.id || u.unique || u.nick || '').trim();
  return qui ? `${evt.type}:${qui}` : '';
}

const CSS = `
.oa { position: absolute; inset: 0; overflow: hidden; pointer-events: none; font-family: var(--oa-police); }
.oa-video { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: contain; }
.oa-photo { position: absolute; left: 0; top: 0; border-radius: 50%; object-fit: cover; will-change: transform; }
.oa-plaque { position: absolute; left: 50%; top: 0; transform: translate(-50%, -50%); display: flex; flex-direction: column; align-items: center;
  padding: calc(var(--u) * 1.6) calc(var(--u) * 5); border-radius: 999px; background: rgba(10, 8, 20, 0.82);
  box-shadow: inset 0 0 0 2px var(--oa-accent), 0 0 calc(var(--u) * 4) var(--oa-accent); color: #fff; text-align: center; max-width: 90%;
  transition: opacity 0.3s, scale 0.3s; opacity: 0; scale: 0.8; }
.oa-plaque[data-visible] { opacity: 1; scale: 1; }
.oa-nom { font-weight: 900; font-size: calc(var(--u) * 6); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
.oa-phrase { font-weight: 700; font-size: calc(var(--u) * 3.6); color: var(--oa-accent); }
`;

export default {
  type: 'oska-abonnes',
  nom: 'Nouveaux abonnés en 3D',
  categorie: 'engagement',
  description: 'Chaque nouvel abonné arrive dans une animation (fusée, ballon, parachute, homme-canon…) avec sa photo, puis son nom.',
  taille: { l: 1280, h: 720 },
  parStyle: true,
  defaut: { theme: 'hasard', partages: false, unique: true, phrase: 'vient de s’abonner !', accent: '#f5c451', pause: 1, police: 'Inter', son: true, volume: 0.8 },
  skins: [['hasard', '🎲 Au hasard'], ...THEMES_FILMS].map(([id, nom]) => ({ id, nom, config: { theme: id } })),
  reglages: [
    {
      section: 'Films',
      champs: [
        { cle: 'theme', type: 'choix', label: 'Film', options: [['hasard', 'Au hasard pour chaque abonné'], ...THEMES_FILMS] },
        { cle: 'partages', type: 'interrupteur', label: 'Aussi pour les partages' },
        { cle: 'unique', type: 'interrupteur', label: 'Une fois par spectateur' },
        { cle: 'phrase', type: 'texte', label: 'Phrase', max: 60 },
        { cle: 'accent', type: 'couleur', label: 'Couleur' },
        { cle: 'pause', type: 'nombre', label: 'Pause entre deux films', min: 0, max: 10, pas: 0.5, unite: 's' },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'son', type: 'interrupteur', label: 'Sons' },
        { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 1, pas: 0.05, si: 'son' },
      ],
    },
  ],
  actions: [
    { id: 'lancer', nom: 'Lancer un film', params: [{ cle: 'theme', type: 'choix', label: 'Film', defaut: '', options: [['', 'Celui du réglage'], ['hasard', 'Au hasard'], ...THEMES_FILMS] }] },
    { id: 'vider', nom: 'Vider la file', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'oa';
    el.append(style, racine);
    const c = () => ctx.config;
    const base = new URL('../anims/abonnes/', import.meta.url);
    const vus = new Set();
    const urls = [];
    let fini = false;

    // Pistes et vidéos prises une fois à l'ouverture (vidéos gardées en
    // mémoire, sauf en aperçu) pour qu'un film parte sans chargement.
    const films = new Map();
    const charger = (theme) => {
      if (!films.has(theme))
        films.set(
          theme,
          (async () => {
            const piste = await (await fetch(new URL(`${theme}.json`, base))).json();
            let video = new URL(`${theme}.webm`, base).pathname;
            if (!ctx.muet && !ctx.apercu) {
              try {
                const r = await fetch(video);
                if (r.ok) {
                  video = URL.createObjectURL(await r.blob());
                  urls.push(video);
                }
              } catch {
                /* la vidéo se chargera par son adresse */
              }
            }
            return { piste, video };
          })().catch((e) => {
            films.delete(theme);
            throw e;
          }),
        );
      return films.get(theme);
    };
    for (const t of IDS) charger(t).catch(() => {});

    const jouer = async (item) => {
      if (fini) return;
      const cf = c();
      const theme = IDS.includes(item.theme) ? item.theme : IDS[Math.floor(Math.random() * IDS.length)];
      const { piste, video: src } = await charger(theme);
      const video = doc.createElement('video');
      video.className = 'oa-video';
      video.muted = true;
      video.playsInline = true;
      video.src = src;
      const photo = doc.createElement('img');
      photo.className = 'oa-photo';
      photo.alt = '';
      photo.src = ctx.photo(item.evt.user);
      photo.style.visibility = 'hidden';
      const plaque = doc.createElement('div');
      plaque.className = 'oa-plaque';
      const nom = doc.createElement('div');
      nom.className = 'oa-nom';
      nom.textContent = ctx.fmt.pseudo(item.evt.user, 22);
      const phrase = doc.createElement('div');
      phrase.className = 'oa-phrase';
      phrase.textContent = [...String(cf.phrase ?? '')].slice(0, 60).join('');
      plaque.append(nom, phrase);
      racine.replaceChildren(video, photo, plaque);
      racine.dataset.film = theme;
      racine.dataset.films = String(Number(racine.dataset.films || 0) + 1);
      racine.dataset.abonne = nom.textContent;
      let derniere = -1;
      await new Promise((fin) => {
        let termine = false;
        const arreter = () => {
          if (termine) return;
          termine = true;
          clearTimeout(garde);
          stop();
          fin();
        };
        // Au plus la durée du film plus 2,5 s.
        const garde = setTimeout(arreter, ((Number(piste.images) || 1) / (Number(piste.fps) || 30)) * 1000 + 2500);
        video.addEventListener('ended', arreter);
        video.addEventListener('error', arreter);
        video.play()?.catch?.(() => {});
        const stop = ctx.anim.chaqueImage(() => {
          if (termine) return false;
          const n = imageFilm(video.currentTime, piste);
          const p = placePhoto(piste, n, ctx.largeur, ctx.hauteur);
          photo.style.width = photo.style.height = `${p.d}px`;
          photo.style.transform = `translate(${p.x - p.d / 2}px, ${p.y - p.d / 2}px) rotate(${p.a}deg)`;
          photo.style.visibility = p.v ? 'visible' : 'hidden';
          plaque.style.top = `${p.plaque}px`;
          if (plaqueVisible(piste, n)) plaque.dataset.visible = '1';
          else delete plaque.dataset.visible;
          racine.dataset.image = String(n);
          if (n > derniere && cf.son) for (const s of sonsEntre(theme, derniere, n)) sonCode(ctx, s, nombreSur(cf.volume, 0.8, 0, 1));
          derniere = Math.max(derniere, n);
          return true;
        });
      });
      racine.replaceChildren();
      delete racine.dataset.film;
      delete racine.dataset.abonne;
    };
    const file = new FileOska({ max: 30, jouer, pause: nombreSur(c().pause, 1, 0, 10) * 1000 });
    const appliquer = () => {
      const cf = c();
      racine.style.setProperty('--oa-police', police(cf.police));
      racine.style.setProperty('--oa-accent', couleurSure(cf.accent, '#f5c451'));
      file.pause = nombreSur(cf.pause, 1, 0, 10) * 1000;
    };
    appliquer();
    let tic = 0;
    if (ctx.demo) tic = setTimeout(() => file.ajouter({ evt: { type: 'follow', user: { nick: 'Lina', unique: 'lina' } }, theme: c().theme }), 300);
    ctx.surFin(() => {
      fini = true;
      clearTimeout(tic);
      file.vider();
      urls.forEach((u) => URL.revokeObjectURL(u));
    });
    return {
      file,
      evenement(e) {
        const cf = c();
        if (!e?.user || !(e.type === 'follow' || (e.type === 'share' && cf.partages))) return;
        const cle = cleAbonne(e);
        if (!cle) return;
        if (cf.unique) {
          if (vus.has(cle)) return;
          vus.add(cle);
        }
        file.ajouter({ evt: e, theme: cf.theme });
      },
      commande(m) {
        if (m?.action === 'vider') file.vider();
        else if (m?.action === 'lancer') {
          const t = typeof m.params?.theme === 'string' && m.params.theme ? m.params.theme : c().theme;
          file.ajouter({ evt: { type: 'follow', user: m.evt?.user || { nick: 'Nouvel abonné' } }, theme: t });
        }
      },
      config: appliquer,
    };
  },
};
