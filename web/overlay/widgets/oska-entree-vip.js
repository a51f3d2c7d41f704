// Entrée des VIP : quand un VIP arrive (ou écrit son premier message), un
// film « ATTENTION, UN VIP ARRIVE ! » prend l'écran avec sa photo et son nom,
// une fois par live. Le VIP vient de la carte que le serveur joint aux
// événements (`vip`).
import { DUREE_ENTREE, dessinerEntree, preparerEntree } from '../lib/entree-vip-anim.js';
import { estVideo } from '../lib/int-media.js';
import { FileOska } from '../lib/oska-commun.js';
import { nombreSur, urlMediaSure } from '../lib/sur.js';

const HORLOGE = { maintenant: () => Date.now() };

// Clé d'un VIP : le @ de la carte, sinon `unique`, sinon l'id, en minuscules.
export function cleVIP(evt) {
  const v = evt?.vip && typeof evt.vip === 'object' ? evt.vip : {};
  const u = evt?.user && typeof evt.user === 'object' ? evt.user : {};
  for (const x of [v.pseudo, u.unique, u.id]) {
    const t = typeof x === 'string' || typeof x === 'number' ? String(x).trim() : '';
    if (t) return t.toLowerCase();
  }
  return '';
}

// La porte des entrées : une fois par live et pas deux fois en `attente`
// minutes pour un même VIP ; un live qui commence les laisse tous revenir
// (les minutes comptent encore) ; les tests passent toujours et ne notent
// rien (sinon un essai avant le live retiendrait la vraie arrivée).
export class PorteVIP {
  constructor(horloge = HORLOGE) {
    this.horloge = horloge;
    this.quand = new Map();
    this.ceLive = new Set();
  }

  // Rend la clé quand l'événement lance une entrée, sinon vide.
  decider(evt, cf = {}) {
    if (!evt?.vip || typeof evt.vip !== 'object' || !evt.user) return '';
    const oui = (evt.type === 'join' && cf.arrivee !== false) || (evt.type === 'chat' && cf.premierMessage !== false);
    if (!oui) return '';
    const cle = cleVIP(evt);
    if (!cle) return '';
    if (evt.test) return cle;
    if (evt.vip.entree?.mode === 'rien') return '';
    if (this.ceLive.has(cle)) return '';
    const minutes = nombreSur(cf.attente, 60, 0, 720);
    const avant = this.quand.get(cle);
    const t = this.horloge.maintenant();
    if (avant !== undefined && t - avant < minutes * 60000) return '';
    this.quand.set(cle, t);
    this.ceLive.add(cle);
    return cle;
  }

  evenement(evt) {
    if (evt?.type === 'live' && evt.live?.etat === 'debut') this.ceLive.clear();
  }

  oublier() {
    this.quand.clear();
    this.ceLive.clear();
  }
}

// Le son d'une entrée, dans l'ordre : celui de l'entrée du VIP (son volume
// sur 100, ou celui de l'overlay à 0), celui de l'overlay, le son intégré
// quand `sonAuto` ; rien en vignette ni sur une page muette.
export function sonEntree(carte, cf, { apercu = false, muet = false } = {}) {
  if (apercu || muet) return null;
  const volume = nombreSur(cf.volume, 0.8, 0, 1);
  const e = carte?.entree && typeof carte.entree === 'object' ? carte.entree : {};
  if (typeof e.son === 'string' && e.son.trim()) {
    const v = Number(e.volume) > 0 ? nombreSur(e.volume, 100, 0, 100) / 100 : volume;
    return { adresse: e.son, volume: v, integre: false };
  }
  if (typeof cf.son === 'string' && cf.son.trim()) return { adresse: cf.son, volume, integre: false };
  if (cf.sonAuto) return { adresse: '', volume, integre: true };
  return null;
}

// Volume de la vidéo d'un VIP : (volumeMedia / 100)² quand réglé, sinon
// celui de l'overlay ; 0 coupe la vidéo.
export function volumeVideo(entree, cf) {
  if (entree && entree.volumeMedia !== undefined && entree.volumeMedia !== null) {
    const v = nombreSur(entree.volumeMedia, 100, 0, 100) / 100;
    return v * v;
  }
  return nombreSur(cf.volume, 0.8, 0, 1);
}

const EXEMPLES = [
  { user: { id: 'demo-lina', unique: 'lina.mp3', nick: 'Lina' }, vip: { pseudo: 'lina.mp3', nom: 'Lina', photo: '', entree: { mode: 'cinema' } } },
  { user: { id: 'demo-theo', unique: 'theo_gaming', nick: 'Théo' }, vip: { pseudo: 'theo_gaming', nom: 'Théo', photo: '', entree: { mode: 'cinema' } } },
  { user: { id: 'demo-camille', unique: 'camille.dessine', nick: 'Camille ✨' }, vip: { pseudo: 'camille.dessine', nom: 'Camille ✨', photo: '', entree: { mode: 'cinema' } } },
];

const CSS = `
.ev { position: absolute; inset: 0; overflow: hidden; pointer-events: none; }
.ev-toile { position: absolute; inset: 0; width: 100%; height: 100%; }
.ev-media { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: contain; opacity: 0; transition: opacity 0.35s; }
.ev[data-fond="cinema"] .ev-media { object-fit: cover; background: #000; }
.ev-media[data-visible] { opacity: 1; }
`;

const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

// Le volume d'une vidéo sous 1 passe par un gain Web Audio (le logiciel de
// live ignore le volume d'un élément média), si le moteur audio tourne dans
// les 0,4 s ; sinon le volume de l'élément. Rend le contexte à fermer.
async function reglerVolume(video, volume) {
  video.volume = Math.min(1, Math.max(0, volume));
  const AC = globalThis.AudioContext || globalThis.webkitAudioContext;
  if (video.muted || volume >= 1 || !AC) return null;
  try {
    const ac = new AC();
    if (ac.state !== 'running') await Promise.race([ac.resume(), attendre(400)]);
    if (ac.state !== 'running') {
      ac.close().catch(() => {});
      return null;
    }
    const gain = ac.createGain();
    gain.gain.value = volume;
    ac.createMediaElementSource(video).connect(gain).connect(ac.destination);
    video.volume = 1;
    return ac;
  } catch {
    return null;
  }
}

export default {
  type: 'oska-entree-vip',
  nom: 'Entrée des VIP',
  categorie: 'engagement',
  description: 'Quand un de tes VIP arrive dans le live, une cinématique « ATTENTION, UN VIP ARRIVE ! » prend l’écran avec sa photo et son nom. Une fois par live.',
  taille: { l: 1080, h: 1920 },
  defaut: {
    arrivee: true,
    premierMessage: true,
    attente: 60,
    ligne1: 'ATTENTION',
    ligne2: 'UN VIP ARRIVE',
    bande: 'ACCÈS VIP',
    afficherPseudo: true,
    police: 'Impact',
    or: '#f5c451',
    alerte: '#ff2a3a',
    bandeCouleur: '#ffd400',
    fond: 'voile',
    voile: 0.65,
    barres: true,
    sonAuto: true,
    son: '',
    volume: 0.8,
  },
  skins: [
    { id: 'or', nom: 'Or', config: {} },
    { id: 'diamant', nom: 'Diamant', config: { or: '#9fe3ff', alerte: '#2a7bff', bandeCouleur: '#c8f0ff' } },
    { id: 'rubis', nom: 'Rubis', config: { or: '#ff8fc8', alerte: '#9b3cff', bandeCouleur: '#ffd1ec' } },
    { id: 'cinema', nom: 'Cinéma', config: { fond: 'cinema' } },
  ],
  reglages: [
    {
      section: 'Quand',
      champs: [
        { cle: 'arrivee', type: 'interrupteur', label: 'Quand un VIP arrive dans le live' },
        { cle: 'premierMessage', type: 'interrupteur', label: 'Ou à son premier message' },
        { cle: 'attente', type: 'nombre', label: 'Pas deux fois pour le même VIP avant', min: 0, max: 720, unite: 'min' },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'ligne1', type: 'texte', label: 'Première ligne', max: 30 },
        { cle: 'ligne2', type: 'texte', label: 'Deuxième ligne', max: 30 },
        { cle: 'bande', type: 'texte', label: 'Bandes', max: 30 },
        { cle: 'afficherPseudo', type: 'interrupteur', label: 'Afficher son @ TikTok' },
        { cle: 'police', type: 'police', label: 'Police' },
      ],
    },
    {
      section: 'Apparence',
      champs: [
        { cle: 'or', type: 'couleur', label: 'Or' },
        { cle: 'alerte', type: 'couleur', label: 'Alerte' },
        { cle: 'bandeCouleur', type: 'couleur', label: 'Bandes' },
        { cle: 'fond', type: 'choix', label: 'Fond', options: [['voile', 'Voile sur la caméra'], ['cinema', 'Plein écran']] },
        { cle: 'voile', type: 'nombre', label: 'Assombrir la caméra', min: 0, max: 1, pas: 0.05, si: { cle: 'fond', egal: 'voile' } },
        { cle: 'barres', type: 'interrupteur', label: 'Barres noires de cinéma', si: { cle: 'fond', egal: 'voile' } },
      ],
    },
    {
      section: 'Son',
      champs: [
        { cle: 'sonAuto', type: 'interrupteur', label: 'Son intégré' },
        { cle: 'son', type: 'son', label: 'Mon son (remplace le son intégré)' },
        { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 1, pas: 0.05 },
      ],
    },
  ],
  actions: [
    { id: 'lancer', nom: 'Lancer', params: [] },
    { id: 'vider', nom: 'Annuler ceux en attente', params: [] },
    { id: 'oublier', nom: 'Remettre à zéro (tous les VIP pourront rentrer à nouveau)', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'ev';
    el.append(style, racine);
    const c = () => ctx.config;
    const porte = new PorteVIP();
    let fini = false;
    racine.dataset.jouees = '0';

    const jouerSon = (carte) => {
      const s = sonEntree(carte, c(), { apercu: ctx.apercu, muet: ctx.muet });
      if (!s) return null;
      if (!s.integre) return ctx.son(s.adresse, s.volume);
      if (typeof Audio === 'undefined') return null;
      const a = new Audio(new URL('../anims/entree-vip/son.mp3', import.meta.url).pathname);
      a.volume = s.volume;
      a.play()?.catch?.(() => {});
      return a;
    };

    const chargerImage = (adresse) =>
      new Promise((ok) => {
        if (!adresse) return ok(null);
        const i = new Image();
        const garde = setTimeout(() => ok(null), 2500);
        i.onload = () => {
          clearTimeout(garde);
          ok(i);
        };
        i.onerror = () => {
          clearTimeout(garde);
          ok(null);
        };
        i.src = adresse;
      });

    const cinematique = async (item) => {
      const { evt, carte } = item;
      const u = evt.user || {};
      const image = await chargerImage(ctx.image(u.pic) || ctx.image(carte.photo));
      const nom = String(carte.nom || u.nick || u.unique || 'VIP');
      const etat = preparerEntree({ pseudo: String(carte.pseudo || u.unique || ''), nom, image });
      const toile = doc.createElement('canvas');
      toile.className = 'ev-toile';
      const dpr = Math.min(2, globalThis.devicePixelRatio || 1);
      const W = Math.max(1, Math.round(ctx.largeur * dpr));
      const H = Math.max(1, Math.round(ctx.hauteur * dpr));
      toile.width = W;
      toile.height = H;
      racine.replaceChildren(toile);
      racine.dataset.vip = nom;
      const c2 = toile.getContext('2d');
      const son = jouerSon(carte);
      const debut = performance.now();
      await new Promise((fin) => {
        ctx.anim.chaqueImage(() => {
          const t = (performance.now() - debut) / 1000;
          if (fini || t >= DUREE_ENTREE) {
            fin();
            return false;
          }
          dessinerEntree(c2, W, H, t, etat, c());
          return true;
        });
      });
      son?.pause?.();
      c2.clearRect(0, 0, W, H);
      racine.replaceChildren();
    };

    const media = async (item) => {
      const { carte } = item;
      const e = carte.entree || {};
      const adresse = urlMediaSure(e.media);
      const propreSon = typeof e.son === 'string' && e.son.trim() ? jouerSon(carte) : null;
      const video = estVideo(adresse);
      const n = doc.createElement(video ? 'video' : 'img');
      n.className = 'ev-media';
      racine.dataset.fond = c().fond === 'cinema' ? 'cinema' : 'voile';
      if (video) {
        n.playsInline = true;
        const vol = volumeVideo(e, c());
        n.muted = Boolean(propreSon) || ctx.muet || ctx.apercu || vol === 0;
        n.volume = Math.min(1, vol);
        n.src = adresse;
      } else n.src = ctx.image(adresse);
      racine.replaceChildren(n);
      racine.dataset.vip = String(carte.nom || 'VIP');
      requestAnimationFrame(() => (n.dataset.visible = '1'));
      let audio = null;
      if (video) {
        audio = await reglerVolume(n, volumeVideo(e, c()));
        await new Promise((fin) => {
          const garde = setTimeout(fin, 30000);
          const finir = () => {
            clearTimeout(garde);
            fin();
          };
          n.addEventListener('ended', finir);
          n.addEventListener('error', finir);
          // Une vidéo qui refuse de jouer est relancée muette.
          n.play()?.catch?.(() => {
            n.muted = true;
            n.play()?.catch?.(finir);
          });
        });
      } else await attendre(5200);
      delete n.dataset.visible;
      await attendre(350);
      audio?.close().catch(() => {});
      propreSon?.pause?.();
      racine.replaceChildren();
    };

    const jouer = async (item) => {
      if (fini) return;
      const mode = item.carte?.entree?.mode;
      if (mode === 'rien') return;
      racine.dataset.jouees = String(Number(racine.dataset.jouees) + 1);
      if (mode === 'media' && urlMediaSure(item.carte.entree.media)) await media(item);
      else await cinematique(item);
      delete racine.dataset.vip;
      await attendre(400);
    };
    const file = new FileOska({
      max: 6,
      jouer,
      // Une entrée qui attend déjà sous la même clé absorbe la nouvelle.
      fusion: (a, b) => {
        if (a.cle !== b.cle) return false;
        a.evt = b.evt;
        a.carte = b.carte;
        return true;
      },
    });
    const ajouter = (evt, cle) => file.ajouter({ cle, evt, carte: evt.vip && typeof evt.vip === 'object' ? evt.vip : {} });

    let tic = 0;
    if (ctx.demo) {
      let i = 0;
      const demo = () => {
        if (!file.occupe) {
          const e = EXEMPLES[i++ % EXEMPLES.length];
          ajouter({ type: 'join', test: true, ...e }, cleVIP(e));
        }
        tic = setTimeout(demo, 7000);
      };
      tic = setTimeout(demo, 300);
    }
    ctx.surFin(() => {
      fini = true;
      clearTimeout(tic);
      file.vider();
    });
    return {
      file,
      porte,
      evenement(e) {
        porte.evenement(e);
        if (ctx.demo) return;
        const cle = porte.decider(e, c());
        if (cle) ajouter(e, cle);
      },
      commande(m) {
        if (m?.action === 'vider') file.vider();
        else if (m?.action === 'oublier') porte.oublier();
        else if (m?.action === 'lancer') {
          const u = m.evt?.user || { unique: 'vip', nick: 'VIP' };
          const vip = m.evt?.vip && typeof m.evt.vip === 'object' ? m.evt.vip : { pseudo: u.unique || '', nom: u.nick || u.unique || 'VIP', photo: u.pic || '' };
          const e = { type: 'join', ...(m.evt || {}), user: u, vip };
          ajouter(e, cleVIP(e) || 'vip');
        }
      },
    };
  },
};
