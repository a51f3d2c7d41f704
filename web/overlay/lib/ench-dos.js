// Dos d'une carte gagnée : tous ses possesseurs, les nouveaux (ceux du palier)
// marqués d'un anneau doré et d'une étoile. Le choix est sans document.

import { cleSpectateur } from './clas-outils.js';
import { equipeDe } from './ench-commun.js';

// Possesseurs d'une carte depuis son palier : la liste, leur nombre (au moins
// `nbPossesseurs`) et qui est nouveau.
export function possesseursCarte(palier) {
  const p = palier && typeof palier === 'object' ? palier : {};
  const liste = (Array.isArray(p.possesseurs) ? p.possesseurs : []).filter((u) => u && typeof u === 'object');
  const nouveaux = new Set(equipeDe(p).map(cleSpectateur).filter(Boolean));
  // Une carte donnée sans classeur : ceux du palier la possèdent quand même.
  const gens = liste.length ? liste : equipeDe(p);
  return {
    gens: gens.map((u) => ({ user: u, nouveau: nouveaux.has(cleSpectateur(u)) })),
    nombre: Math.max(gens.length, Math.trunc(Number(p.nbPossesseurs)) || 0),
  };
}

export const CSS_DOS = `
.cc-dos { position: absolute; inset: 0; border-radius: inherit; backface-visibility: hidden; transform: rotateY(180deg);
  background: linear-gradient(160deg, #241a4a, #120c28); display: flex; flex-direction: column; align-items: center;
  padding: 8% 6%; box-sizing: border-box; gap: calc(var(--u) * 3); }
.cc-dos-titre { font-weight: 900; font-size: calc(var(--u) * 6); text-align: center; }
.cc-dos-nb { font-size: calc(var(--u) * 4.5); opacity: 0.8; }
.cc-dos-gens { display: flex; flex-wrap: wrap; justify-content: center; gap: calc(var(--u) * 2); overflow: hidden; }
.cc-dos-gens span { position: relative; }
.cc-dos-gens img { width: calc(var(--u) * 11); height: calc(var(--u) * 11); border-radius: 50%; object-fit: cover; display: block; }
.cc-dos-gens .cc-nouveau img { box-shadow: 0 0 0 3px #ffc83a, 0 0 12px #ffc83a; }
.cc-dos-gens .cc-nouveau::after { content: '★'; position: absolute; right: -10%; top: -14%; color: #ffc83a; font-size: calc(var(--u) * 5); }
`;

export function dessinerDos(el, ctx, palier, { titre = 'Ils la possèdent', max = 24 } = {}) {
  const doc = el.ownerDocument;
  const { gens, nombre } = possesseursCarte(palier);
  const t = doc.createElement('div');
  t.className = 'cc-dos-titre';
  t.textContent = titre;
  const nb = doc.createElement('div');
  nb.className = 'cc-dos-nb';
  nb.textContent = `${ctx.fmt.nombre(nombre)} possesseur${nombre > 1 ? 's' : ''}`;
  const ligne = doc.createElement('div');
  ligne.className = 'cc-dos-gens';
  for (const g of gens.slice(0, max)) {
    const s = doc.createElement('span');
    if (g.nouveau) s.className = 'cc-nouveau';
    const img = doc.createElement('img');
    img.alt = '';
    img.title = ctx.fmt.pseudo(g.user);
    img.src = ctx.photo(g.user);
    s.appendChild(img);
    ligne.appendChild(s);
  }
  el.replaceChildren(t, nb, ligne);
}
