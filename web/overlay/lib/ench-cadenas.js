// Cadenas doré d'une carte pas encore obtenue : il tremble, s'ouvre et tombe
// en éclats dorés quand la carte est atteinte.

const SVG = 'http://www.w3.org/2000/svg';
const DESSIN =
  '<defs><linearGradient id="or" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff1a8"/>' +
  '<stop offset="0.45" stop-color="#ffc83a"/><stop offset="1" stop-color="#a86400"/></linearGradient></defs>' +
  '<path class="cd-anse" d="M20 30V21a12 12 0 0 1 24 0v9" fill="none" stroke="url(#or)" stroke-width="6" stroke-linecap="round"/>' +
  '<rect x="12" y="29" width="40" height="30" rx="6" fill="url(#or)" stroke="#7a4a00" stroke-width="1.5"/>' +
  '<circle cx="32" cy="41" r="4.5" fill="#6b3f00"/><path d="M30 43h4l1 9h-6z" fill="#6b3f00"/>';

export const CSS_CADENAS = `
.cd { position: absolute; left: 50%; top: 50%; width: 38%; aspect-ratio: 1; transform: translate(-50%, -50%); z-index: 5;
  filter: drop-shadow(0 4px 10px rgba(0,0,0,0.5)); pointer-events: none; }
.cd svg { width: 100%; height: 100%; overflow: visible; }
.cd-eclat { position: absolute; width: 9%; height: 9%; background: linear-gradient(135deg, #fff1a8, #ffb020); clip-path: polygon(50% 0, 100% 60%, 40% 100%, 0 40%); }
`;

export function creerCadenas(doc, parent) {
  const boite = doc.createElement('div');
  boite.className = 'cd';
  const s = doc.createElementNS(SVG, 'svg');
  s.setAttribute('viewBox', '0 0 64 64');
  s.innerHTML = DESSIN;
  boite.appendChild(s);
  parent.appendChild(boite);
  return boite;
}

// Tremble, s'ouvre puis éclate ; se résout quand le cadenas a disparu.
export async function ouvrirCadenas(cadenas) {
  if (!cadenas?.animate) {
    cadenas?.remove();
    return;
  }
  const doc = cadenas.ownerDocument;
  await cadenas.animate(
    [0, -12, 12, -9, 9, -5, 5, 0].map((a) => ({ transform: `translate(-50%, -50%) rotate(${a}deg)` })),
    { duration: 700, easing: 'ease-in-out' },
  ).finished.catch(() => {});
  const anse = cadenas.querySelector('.cd-anse');
  await anse?.animate([{ transform: 'translateY(0)' }, { transform: 'translateY(-9px) rotate(-18deg)' }], {
    duration: 260, easing: 'ease-out', fill: 'forwards',
  }).finished.catch(() => {});
  const parent = cadenas.parentElement;
  for (let i = 0; i < 14 && parent; i++) {
    const e = doc.createElement('div');
    e.className = 'cd-eclat';
    Object.assign(e.style, { left: '46%', top: '46%', position: 'absolute', zIndex: 6 });
    parent.appendChild(e);
    const a = (i / 14) * Math.PI * 2;
    e.animate(
      [{ transform: 'translate(0,0) rotate(0)', opacity: 1 },
        { transform: `translate(${Math.cos(a) * 120}%, ${Math.sin(a) * 120 + 260}%) rotate(${200 + i * 40}deg)`, opacity: 0 }],
      { duration: 900 + i * 20, easing: 'cubic-bezier(.2,.6,.4,1)', fill: 'forwards' },
    ).finished.then(() => e.remove(), () => e.remove());
  }
  await cadenas.animate([{ opacity: 1 }, { opacity: 0, transform: 'translate(-50%, -10%) scale(0.6)' }], {
    duration: 420, fill: 'forwards',
  }).finished.catch(() => {});
  cadenas.remove();
}
