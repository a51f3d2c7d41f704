// Moteur des pages d'overlay : charge le module du widget, fusionne ses
// réglages, le monte, puis lui passe les messages du serveur (WebSocket,
// SSE en secours). Sert aussi l'éditeur et la galerie, qui l'importent : la
// page en direct ne démarre que sous body[data-overlay].

import * as anim from './lib/anim.js';
import * as demo from './lib/demo.js';
import * as fmt from './lib/fmt.js';
import {
  apresFermeture,
  configDe,
  delaiInfos,
  dureeTest,
  estObjet,
  fusion,
  imageSure,
  imagesSansFlou,
  libellePoints,
  lireAdresse,
  reveilPar,
} from './lib/regles.js';
import { urlMediaSure } from './lib/sur.js';
import { dessinerDecor } from './lib/themes-jeux.js';

export { configDe, dureeTest, estObjet, fusion, imageSure, libellePoints };

const TYPE = /^[a-z0-9-]+$/;
const widgets = new Map();

// Charge ./widgets/<type>.js une fois et garde sa description.
export function chargerWidget(type) {
  if (typeof type !== 'string' || !TYPE.test(type)) return Promise.reject(new Error('widget inconnu'));
  let p = widgets.get(type);
  if (!p) {
    p = import(`./widgets/${type}.js`).then((m) => {
      const w = m?.default;
      if (!estObjet(w) || typeof w.creer !== 'function') throw new Error('widget inconnu');
      return w;
    });
    // Un échec de chargement (réseau) pourra être retenté.
    p.catch(() => widgets.delete(type));
    widgets.set(type, p);
  }
  return p;
}

// Vrai quand les images se prennent telles quelles (fichier, démo sans serveur).
let sansServeur = typeof location !== 'undefined' && location.protocol === 'file:';

const etatVide = () => ({ valeurs: {}, minuteurs: {} });
function etatDe(e) {
  if (!estObjet(e)) return etatVide();
  return { ...e, valeurs: estObjet(e.valeurs) ? e.valeurs : {}, minuteurs: estObjet(e.minuteurs) ? e.minuteurs : {} };
}

const BOITE_CADEAU =
  'data:image/svg+xml;charset=utf-8,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">' +
      '<rect x="8" y="26" width="48" height="32" rx="4" fill="#ff5bd6"/>' +
      '<rect x="4" y="16" width="56" height="12" rx="3" fill="#ff8ae2"/>' +
      '<rect x="28" y="16" width="8" height="42" fill="#ffe45c"/>' +
      '<path d="M32 16c-6-10-18-8-14-1 2 3 8 2 14 1zm0 0c6-10 18-8 14-1-2 3-8 2-14 1z" fill="#ffe45c"/>' +
      '</svg>',
  );

function journaliser(quoi, e) {
  console.error(`[overlay] ${quoi}`, e);
}

// Monte un widget dans `element` ; rend {instance, widget, ctx, envoyer,
// majConfig, detruire}.
export async function monter(element, type, options = {}) {
  const widget = await chargerWidget(type);
  const o = options || {};
  if (o.demo) await demo.chargerCatalogue();
  let skin = typeof o.skin === 'string' && o.skin ? o.skin : widget.skins?.[0]?.id || '';
  let perso = estObjet(o.config) ? o.config : {};
  const base = typeof o.base === 'string' ? o.base.replace(/\/$/, '') : '';
  const direct = sansServeur || o.direct === true;
  const avecBase = (a) => (a && a.startsWith('/') && !a.startsWith('//') ? base + a : a);
  const finsDeVie = [];
  let arreterDemo = null;
  let detruit = false;

  const image = (a) => avecBase(imageSure(a, { direct }));
  const ctx = {
    config: configDe(widget, skin, perso),
    demo: Boolean(o.demo),
    apercu: Boolean(o.apercu),
    // Page muette (aperçu de l'éditeur) : les widgets qui jouent une vidéo la coupent.
    muet: Boolean(o.muet),
    largeur: 0,
    hauteur: 0,
    points: libellePoints(o.points),
    fmt,
    anim,
    etat: etatDe(o.etat),
    donnees: estObjet(o.donnees) ? o.donnees : o.demo ? demo.fausseDonnees() : {},
    image,
    photo: (user) => image(user?.pic) || fmt.pastilleLettre(fmt.pseudo(user)),
    cadeau: (gift) => image(gift?.img) || image(demo.imageCadeau(gift?.name)) || BOITE_CADEAU,
    son: (adresse, volume = 1) => {
      if (o.muet || detruit) return null;
      const a = urlMediaSure(adresse);
      if (!a || typeof Audio === 'undefined') return null;
      const audio = new Audio(avecBase(a));
      audio.volume = anim.borner(volume ?? 1, 0, 1);
      audio.play()?.catch?.(() => {});
      return audio;
    },
    surFin: (f) => {
      if (typeof f === 'function') finsDeVie.push(f);
    },
  };

  const doc = element.ownerDocument;
  const cadre = doc.createElement('div');
  cadre.className = 'kyv-cadre kyv-widget';
  const decor = doc.createElement('div');
  decor.className = 'kyv-decor';
  element.replaceChildren(cadre, decor);
  dessinerDecor(decor, ctx.config.decorJeu);

  // Le cadre remplit toujours la cible ; unités CSS et taille tenues à jour.
  const mesurer = () => {
    const l = Math.round(element.clientWidth || 0);
    const h = Math.round(element.clientHeight || 0);
    ctx.largeur = l;
    ctx.hauteur = h;
    for (const n of [cadre, decor]) {
      n.style.width = `${l}px`;
      n.style.height = `${h}px`;
    }
    cadre.style.setProperty('--u', `${Math.min(l, h) / 100}px`);
    cadre.style.setProperty('--uw', `${l / 100}px`);
    cadre.style.setProperty('--uh', `${h / 100}px`);
  };
  mesurer();
  const observateur = typeof ResizeObserver === 'function' ? new ResizeObserver(mesurer) : null;
  observateur?.observe(element);

  let instance = {};
  try {
    instance = (await widget.creer(cadre, ctx)) || {};
  } catch (e) {
    journaliser(`création de « ${type} »`, e);
    instance = {};
  }
  const appel = (crochet, ...args) => {
    if (detruit || typeof instance[crochet] !== 'function') return;
    try {
      instance[crochet](...args);
    } catch (e) {
      journaliser(`${type}.${crochet}`, e);
    }
  };

  if (o.demo) {
    const rythme = Number(o.rythme) > 0 ? Number(o.rythme) : o.apercu ? 0.6 : 1;
    arreterDemo = demo.demarrer((e) => appel('evenement', e), rythme);
  }

  const majConfig = (nouveauPerso, nouvelHabit) => {
    if (detruit) return;
    if (typeof nouvelHabit === 'string' && nouvelHabit) skin = nouvelHabit;
    perso = estObjet(nouveauPerso) ? nouveauPerso : {};
    ctx.config = configDe(widget, skin, perso);
    dessinerDecor(decor, ctx.config.decorJeu);
    appel('config', ctx.config);
  };

  const envoyer = (m) => {
    if (detruit || !estObjet(m)) return;
    switch (m.t) {
      case 'evt':
        appel('evenement', m.d);
        break;
      case 'commande':
        appel('commande', m.d);
        break;
      case 'config':
        majConfig(m.d, m.skin);
        break;
      case 'etat':
        ctx.etat = etatDe(m.d);
        appel('etat', ctx.etat);
        break;
      case 'donnees':
        ctx.donnees = estObjet(m.d) ? m.d : {};
        appel('donnees', ctx.donnees);
        break;
      default:
        break;
    }
  };

  const detruire = () => {
    if (detruit) return;
    arreterDemo?.();
    appel('detruire');
    detruit = true;
    for (const f of finsDeVie.splice(0)) {
      try {
        f();
      } catch (e) {
        journaliser('nettoyage', e);
      }
    }
    observateur?.disconnect();
    element.replaceChildren();
  };

  return {
    instance,
    widget,
    ctx,
    cadre,
    envoyer,
    majConfig,
    detruire,
    get skin() {
      return skin;
    },
    get perso() {
      return perso;
    },
  };
}

// Boucles utiles, qui ne s'endorment jamais.
const BOUCLES_UTILES = new Set([
  'cr-defile', 'cr-tourne', 'cr-face', 'cr-prof', 'pa-defile', 'mt-fin', 'mt-clignote', 'at-cli', 'js-bruit',
]);

function decorative(a) {
  if (typeof a.animationName !== 'string' || BOUCLES_UTILES.has(a.animationName)) return false;
  return a.playState === 'running' && a.effect?.getTiming?.().iterations === Infinity;
}

// Endort les animations décoratives en boucle quand rien ne se passe.
export function veilleRepos(mode, secondes) {
  let gardes = 0;
  let derniere = Date.now();
  let minuteur = 0;
  const endormies = new Set();
  const dort = mode !== 'toujours';
  const delai = mode === 'jamais' ? 0 : Math.max(3, Number(secondes) || 8) * 1000;

  const endormir = () => {
    if (typeof document === 'undefined' || !document.getAnimations) return;
    for (const a of document.getAnimations()) {
      if (!decorative(a)) continue;
      a.pause();
      endormies.add(a);
    }
  };
  const veille = {
    mode: dort ? mode : 'toujours',
    get endormi() {
      return endormies.size > 0;
    },
    reveiller() {
      derniere = Date.now();
      if (mode === 'jamais') return;
      for (const a of endormies) if (a.playState === 'paused') a.play();
      endormies.clear();
    },
    garder(oui) {
      if (oui) {
        gardes++;
        veille.reveiller();
      } else {
        gardes = Math.max(0, gardes - 1);
        derniere = Date.now();
      }
    },
    arreter() {
      clearInterval(minuteur);
      minuteur = 0;
    },
  };
  if (dort) {
    minuteur = setInterval(() => {
      if (gardes === 0 && Date.now() - derniere >= delai) endormir();
    }, 1200);
  }
  if (typeof window !== 'undefined') window.__kyvRepos = veille;
  return veille;
}

// Les flous et ombres animés coûtent cher au processeur : l'animation
// d'élément les perd, le reste du mouvement est gardé.
function installerFluide() {
  if (typeof Element === 'undefined' || typeof Element.prototype.animate !== 'function') return;
  if (Element.prototype.animate.__kyvFluide) return;
  const original = Element.prototype.animate;
  const fluide = function animate(images, options) {
    return original.call(this, imagesSansFlou(images), options);
  };
  fluide.__kyvFluide = true;
  Element.prototype.animate = fluide;
}
installerFluide();

// --- Page en direct -------------------------------------------------------

const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
const recharger = (apres) => setTimeout(() => location.reload(), apres);

async function lireVersion() {
  try {
    const r = await fetch('/api/ping', { cache: 'no-store' });
    if (!r.ok) return null;
    const j = await r.json();
    return `${j.version}|${j.code}`;
  } catch {
    return null;
  }
}

// Messages de l'éditeur : de la fenêtre parente seulement, même origine.
function ecouterApercu(page) {
  window.addEventListener('message', (ev) => {
    if (window.parent === window || ev.source !== window.parent) return;
    if (ev.origin !== location.origin) return;
    const m = ev.data;
    if (!estObjet(m) || m.kyv !== 1 || !page.monte) return;
    if (m.t === 'config') {
      if (typeof m.skin === 'string' && m.skin) page.skin = m.skin;
      page.perso = estObjet(m.d) ? m.d : {};
      page.monte.majConfig(m.d, m.skin);
    } else {
      page.monte.envoyer(m);
    }
  });
}

async function pageEnDirect(page, racine) {
  const { id, apercu } = page;
  const infosURL = `/o/${encodeURIComponent(id)}/infos`;
  let infos = null;
  for (let tentative = 1; !infos; tentative++) {
    try {
      const r = await fetch(infosURL, { cache: 'no-store' });
      // Overlay supprimé avant le chargement : la page reste vide.
      if (r.status === 404) return;
      if (r.ok) infos = await r.json();
    } catch {
      infos = null;
    }
    if (!estObjet(infos)) {
      infos = null;
      await attendre(delaiInfos(tentative));
    }
  }

  const ov = estObjet(infos.overlay) ? infos.overlay : {};
  page.type = ov.type;
  page.skin = ov.skin || '';
  page.perso = estObjet(ov.config) ? ov.config : {};
  page.points = infos.points;
  try {
    page.monte = await monter(racine, ov.type, {
      skin: page.skin,
      config: page.perso,
      etat: ov.etat,
      donnees: infos.donnees,
      points: infos.points,
      muet: apercu,
    });
  } catch (e) {
    journaliser(`montage de « ${ov.type} »`, e);
  }
  const repos = veilleRepos(infos.repos?.mode, infos.repos?.secondes);
  let version = await lireVersion();

  let test = null;
  const finirTest = () => {
    if (!test) return;
    const t = test;
    test = null;
    clearTimeout(t.minuteur);
    t.copie?.detruire();
    t.couche.remove();
    repos.garder(false);
    racine.style.visibility = '';
  };
  const lancerTest = (secondes) => {
    const duree = dureeTest(secondes);
    if (test) {
      clearTimeout(test.minuteur);
      test.minuteur = setTimeout(finirTest, duree);
      return;
    }
    if (!page.monte) return;
    const couche = document.createElement('div');
    couche.className = 'kyv-test';
    document.body.appendChild(couche);
    repos.garder(true);
    racine.style.visibility = 'hidden';
    const t = { couche, copie: null, minuteur: setTimeout(finirTest, duree) };
    test = t;
    monter(couche, page.type, {
      skin: page.skin,
      config: page.perso,
      demo: true,
      muet: apercu,
      rythme: 2,
      points: page.points,
    }).then(
      (copie) => (test === t ? (t.copie = copie) : copie.detruire()),
      (e) => journaliser('copie de test', e),
    );
  };

  const traiter = (m) => {
    switch (m.t) {
      case 'config':
        if (m.type && m.type !== page.type) {
          location.reload();
          return;
        }
        if (typeof m.skin === 'string' && m.skin) page.skin = m.skin;
        page.perso = estObjet(m.d) ? m.d : {};
        page.monte?.majConfig(page.perso, page.skin);
        test?.copie?.majConfig(page.perso, page.skin);
        return;
      case 'test':
        lancerTest(m.d?.secondes);
        return;
      case 'recharger':
        recharger(300 + Math.random() * 1200);
        return;
      case 'supprime':
        finirTest();
        page.monte?.detruire();
        page.monte = null;
        return;
      default:
        if (reveilPar(m)) repos.reveiller();
        page.monte?.envoyer(m);
    }
  };

  // Flux : WebSocket d'abord, SSE pour de bon après quatre fermetures muettes
  // alors que le serveur répond.
  let echecs = 0;
  let sse = false;
  let interrompu = false;
  let courant = null;
  let reprise = 0;
  let tailleSignalee = '';
  const taille = () => `${window.innerWidth}x${window.innerHeight}`;

  const recevoir = (texte) => {
    let m;
    try {
      m = JSON.parse(texte);
    } catch {
      return;
    }
    if (!estObjet(m)) return;
    if (interrompu) {
      interrompu = false;
      lireVersion().then((v) => {
        if (!v) return;
        if (!version) version = v;
        else if (v !== version) recharger(300 + Math.random() * 1500);
      });
    }
    traiter(m);
  };

  const ouvrir = () => {
    clearTimeout(reprise);
    tailleSignalee = taille();
    const q = `t=${tailleSignalee}${apercu ? '&a=1' : ''}`;
    const chemin = `/o/${encodeURIComponent(id)}`;
    if (sse) {
      const es = new EventSource(`${chemin}/flux?${q}`);
      courant = es;
      es.onmessage = (ev) => recevoir(ev.data);
      es.onerror = () => {
        interrompu = true;
      };
      return;
    }
    const ws = new WebSocket(`${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}${chemin}/ws?${q}`);
    courant = ws;
    let recu = false;
    ws.onmessage = (ev) => {
      recu = true;
      echecs = 0;
      recevoir(typeof ev.data === 'string' ? ev.data : '');
    };
    ws.onclose = async () => {
      if (courant !== ws) return;
      courant = null;
      interrompu = true;
      let repond = false;
      if (!recu) {
        try {
          await fetch(infosURL, { cache: 'no-store' });
          repond = true;
        } catch {
          repond = false;
        }
      }
      if (courant) return;
      const suite = apresFermeture(echecs, recu, repond);
      echecs = suite.echecs;
      sse = suite.sse;
      reprise = setTimeout(ouvrir, suite.delai);
    };
  };

  // Taille changée : le flux est rouvert pour que le serveur la connaisse.
  let attenteTaille = 0;
  window.addEventListener('resize', () => {
    clearTimeout(attenteTaille);
    attenteTaille = setTimeout(() => {
      if (!courant || taille() === tailleSignalee) return;
      const ancien = courant;
      courant = null;
      ancien.close();
      ouvrir();
    }, 2500);
  });

  // Le flux s'ouvre une fois la page chargée (6 s au plus tard), pour que le
  // logiciel de live ne montre pas la source comme en chargement.
  let ouvert = false;
  const bientot = () => {
    if (ouvert) return;
    ouvert = true;
    setTimeout(ouvrir, 30);
  };
  if (document.readyState === 'complete') bientot();
  else {
    window.addEventListener('load', bientot, { once: true });
    setTimeout(bientot, Math.max(0, 6000 - performance.now()));
  }
}

function demarrerPage() {
  const racine = document.getElementById('racine');
  const adresse = lireAdresse(location.pathname, location.hash);
  const page = { monte: null };
  ecouterApercu(page);
  if (!racine || !adresse) return;
  if (adresse.demo) {
    if (adresse.sansServeur) sansServeur = true;
    monter(racine, adresse.type, { skin: adresse.skin, demo: true, apercu: adresse.vignette }).then(
      (m) => (page.monte = m),
      (e) => journaliser(`démo de « ${adresse.type} »`, e),
    );
    return;
  }
  Object.assign(page, adresse);
  pageEnDirect(page, racine);
}

if (typeof document !== 'undefined' && document.body?.dataset.overlay === '1' && !window.__kyvPage) {
  window.__kyvPage = true;
  demarrerPage();
}
