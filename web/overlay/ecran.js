// Page d'écran (/e/<id>) : plusieurs pages d'overlay sur une toile mise à
// l'échelle de la fenêtre. Un cadre ne se recharge que si son overlay ou le
// drapeau d'aperçu change.

import { cadres, echelle, empreinteEcran, tailleToile } from './lib/placement.js';

const morceaux = location.pathname.split('/').filter(Boolean);
let id = '';
try {
  id = decodeURIComponent(morceaux[1] || '');
} catch {
  id = '';
}
const apercu = new URLSearchParams(location.search).has('apercu');
const toile = document.getElementById('toile');
const places = new Map();
let applique = null;
let taille = { l: 1080, h: 1920 };

function mettreAEchelle() {
  const { s, x, y } = echelle(window.innerWidth, window.innerHeight, taille.l, taille.h);
  toile.style.transform = `translate(${x}px, ${y}px) scale(${s})`;
}

function retirer(cle) {
  const p = places.get(cle);
  if (!p) return;
  p.iframe.src = 'about:blank';
  p.cadre.remove();
  places.delete(cle);
}

function vider() {
  for (const cle of [...places.keys()]) retirer(cle);
  applique = null;
}

function appliquer(ecran) {
  taille = tailleToile(ecran);
  toile.style.width = `${taille.l}px`;
  toile.style.height = `${taille.h}px`;
  toile.style.background = typeof ecran.fond === 'string' && ecran.fond ? ecran.fond : 'transparent';
  mettreAEchelle();
  const vus = new Set();
  for (const c of cadres(ecran, apercu)) {
    vus.add(c.cle);
    let p = places.get(c.cle);
    if (!p) {
      const cadre = document.createElement('div');
      cadre.className = 'el';
      const iframe = document.createElement('iframe');
      iframe.setAttribute('allow', 'autoplay');
      iframe.setAttribute('scrolling', 'no');
      iframe.setAttribute('frameborder', '0');
      iframe.setAttribute('allowtransparency', 'true');
      cadre.appendChild(iframe);
      toile.appendChild(cadre);
      p = { cadre, iframe, adresse: '' };
      places.set(c.cle, p);
    }
    p.cadre.dataset.cle = c.cle;
    p.iframe.title = c.titre;
    if (p.adresse !== c.adresse) {
      p.adresse = c.adresse;
      p.iframe.src = c.adresse;
    }
    Object.assign(p.cadre.style, {
      left: `${c.x}px`,
      top: `${c.y}px`,
      width: `${c.l}px`,
      height: `${c.h}px`,
      zIndex: String(c.z),
      opacity: String(c.visible ? c.opacite : 0),
      visibility: c.visible ? 'visible' : 'hidden',
    });
  }
  for (const cle of [...places.keys()]) if (!vus.has(cle)) retirer(cle);
  applique = empreinteEcran(ecran);
}

function appliquerSiChange(ecran) {
  if (!ecran || typeof ecran !== 'object' || Array.isArray(ecran)) return;
  if (empreinteEcran(ecran) === applique) return;
  appliquer(ecran);
}

// Une lecture ratée est ignorée : la suivante vient 4 s plus tard au plus.
async function lire() {
  try {
    const r = await fetch(`/e/${encodeURIComponent(id)}/infos`, { cache: 'no-store' });
    if (r.status === 404) {
      vider();
      return;
    }
    if (r.ok) appliquerSiChange(await r.json());
  } catch {
    /* relu au prochain tour */
  }
}

if (toile && id) {
  window.addEventListener('resize', mettreAEchelle);
  mettreAEchelle();
  lire();
  setInterval(lire, 4000);
  const flux = new EventSource(`/o/${encodeURIComponent('ecran:' + id)}/flux`);
  flux.onopen = () => lire();
  flux.onmessage = (ev) => {
    let m;
    try {
      m = JSON.parse(ev.data);
    } catch {
      return;
    }
    if (m && m.t === 'ecran' && m.d) appliquerSiChange(m.d);
  };
}
