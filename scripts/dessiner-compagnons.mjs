#!/usr/bin/env node
// Dessine les 24 cartes compagnons (web/cartes/compagnons/NN.svg) d'après la
// liste de web/js/album-cartes.js : une petite bête ronde dont la forme, les
// oreilles, les couleurs et les ornements viennent de son numéro et de sa
// rareté. Rien n'est téléchargé ; à relancer quand la liste change :
//   node scripts/dessiner-compagnons.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { COMPAGNONS, fichierCompagnon } from '../web/js/album-cartes.js';

const ICI = path.dirname(fileURLToPath(import.meta.url));
const DOSSIER = path.join(ICI, '../web/cartes/compagnons');

// Teinte, saturation, luminosité → #rrggbb.
function hsl(h, s, l) {
  s /= 100;
  l /= 100;
  const k = (n) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => Math.round(255 * (l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1))));
  return '#' + [f(0), f(8), f(4)].map((x) => x.toString(16).padStart(2, '0')).join('');
}

const OREILLES = [
  // pointues
  (c) => `<path d="M70 92 L84 30 L112 78 Z M186 92 L172 30 L144 78 Z" fill="${c}"/><path d="M80 80 L87 48 L102 74 Z M176 80 L169 48 L154 74 Z" fill="#ffffff" opacity="0.45"/>`,
  // rondes
  (c) => `<circle cx="78" cy="72" r="24" fill="${c}"/><circle cx="178" cy="72" r="24" fill="${c}"/><circle cx="78" cy="72" r="12" fill="#ffffff" opacity="0.4"/><circle cx="178" cy="72" r="12" fill="#ffffff" opacity="0.4"/>`,
  // antennes
  (c) => `<path d="M104 76 Q92 40 76 30 M152 76 Q164 40 180 30" stroke="${c}" stroke-width="6" fill="none" stroke-linecap="round"/><circle cx="76" cy="30" r="9" fill="${c}"/><circle cx="180" cy="30" r="9" fill="${c}"/>`,
  // cornes
  (c) => `<path d="M92 82 Q76 50 92 26 Q100 56 112 74 Z M164 82 Q180 50 164 26 Q156 56 144 74 Z" fill="#fff3d6" stroke="${c}" stroke-width="3"/>`,
  // longues oreilles tombantes
  (c) => `<ellipse cx="62" cy="118" rx="18" ry="40" fill="${c}" transform="rotate(22 62 118)"/><ellipse cx="194" cy="118" rx="18" ry="40" fill="${c}" transform="rotate(-22 194 118)"/>`,
  // houppette
  (c) => `<path d="M118 62 Q112 30 128 22 Q124 42 140 34 Q134 50 140 62 Z" fill="${c}"/>`,
];

const BOUCHES = [
  '<path d="M114 168 Q128 180 142 168" stroke="#2a1533" stroke-width="5" fill="none" stroke-linecap="round"/>',
  '<path d="M112 166 Q120 174 128 166 Q136 174 144 166" stroke="#2a1533" stroke-width="5" fill="none" stroke-linecap="round"/>',
  '<ellipse cx="128" cy="170" rx="10" ry="8" fill="#2a1533"/><ellipse cx="128" cy="174" rx="6" ry="3" fill="#ff7aa8"/>',
  '<path d="M116 166 L140 166 Q128 184 116 166 Z" fill="#2a1533"/><path d="M122 166 L126 172 L130 166 Z" fill="#ffffff"/>',
];

function yeux(n) {
  if (n % 5 === 3) return '<path d="M92 134 Q104 122 116 134 M140 134 Q152 122 164 134" stroke="#2a1533" stroke-width="6" fill="none" stroke-linecap="round"/>';
  const r = 13 + (n % 3) * 2;
  return (
    `<circle cx="102" cy="134" r="${r}" fill="#ffffff"/><circle cx="154" cy="134" r="${r}" fill="#ffffff"/>` +
    `<circle cx="${104 + (n % 2) * 2}" cy="136" r="${r - 5}" fill="#2a1533"/><circle cx="${156 + (n % 2) * 2}" cy="136" r="${r - 5}" fill="#2a1533"/>` +
    `<circle cx="${99 + (n % 2) * 2}" cy="130" r="4" fill="#ffffff"/><circle cx="${151 + (n % 2) * 2}" cy="130" r="4" fill="#ffffff"/>`
  );
}

// Ornement de rareté : rien, une étoile sur le front, ou couronne et halo.
function ornement(rarete, teinte) {
  if (rarete === 'rare') return `<path d="M128 84 L133 97 L147 97 L136 105 L140 118 L128 110 L116 118 L120 105 L109 97 L123 97 Z" fill="#7fd0ff" stroke="#1d6fb8" stroke-width="2"/>`;
  if (rarete === 'legendaire')
    return (
      `<path d="M92 52 L104 20 L118 44 L128 14 L138 44 L152 20 L164 52 Z" fill="#ffc83a" stroke="#9a5a00" stroke-width="3" stroke-linejoin="round"/>` +
      `<circle cx="104" cy="22" r="5" fill="${hsl(teinte + 180, 80, 60)}"/><circle cx="128" cy="16" r="6" fill="#ff5bd6"/><circle cx="152" cy="22" r="5" fill="${hsl(teinte + 180, 80, 60)}"/>`
    );
  return '';
}

function dessiner({ n, nom, rarete }) {
  const teinte = (n * 47 + 12) % 360;
  const corps = hsl(teinte, 62, 62);
  const ombre = hsl(teinte, 55, 44);
  const ventre = hsl(teinte, 70, 84);
  const forme = n % 3;
  const silhouette =
    forme === 0
      ? `<ellipse cx="128" cy="150" rx="78" ry="72" fill="${corps}"/>`
      : forme === 1
        ? `<path d="M52 200 Q48 82 128 76 Q208 82 204 200 Q186 188 168 204 Q148 188 128 206 Q108 188 88 204 Q70 188 52 200 Z" fill="${corps}"/>`
        : `<rect x="54" y="80" width="148" height="138" rx="56" fill="${corps}"/>`;
  const halo =
    rarete === 'legendaire'
      ? `<circle cx="128" cy="140" r="118" fill="url(#halo)"/>` +
        Array.from({ length: 12 }, (_, i) => {
          const a = (i * Math.PI) / 6;
          return `<path d="M${(128 + Math.cos(a) * 96).toFixed(1)} ${(140 + Math.sin(a) * 96).toFixed(1)} L${(128 + Math.cos(a) * 122).toFixed(1)} ${(140 + Math.sin(a) * 122).toFixed(1)}" stroke="#ffe08a" stroke-width="5" stroke-linecap="round" opacity="0.8"/>`;
        }).join('')
      : rarete === 'rare'
        ? `<circle cx="128" cy="140" r="112" fill="url(#halo)"/>`
        : '';
  const couleurHalo = rarete === 'legendaire' ? '#ffd24a' : '#6fc4ff';
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">
<title>${nom}</title>
<defs><radialGradient id="halo"><stop offset="0.55" stop-color="${couleurHalo}" stop-opacity="0.55"/><stop offset="1" stop-color="${couleurHalo}" stop-opacity="0"/></radialGradient></defs>
${halo}
<ellipse cx="128" cy="232" rx="70" ry="10" fill="#000000" opacity="0.22"/>
${OREILLES[n % OREILLES.length](ombre)}
${silhouette}
<ellipse cx="128" cy="184" rx="46" ry="34" fill="${ventre}"/>
<ellipse cx="96" cy="222" rx="18" ry="11" fill="${ombre}"/><ellipse cx="160" cy="222" rx="18" ry="11" fill="${ombre}"/>
${yeux(n)}
<ellipse cx="84" cy="158" rx="10" ry="6" fill="#ff7aa8" opacity="0.6"/><ellipse cx="172" cy="158" rx="10" ry="6" fill="#ff7aa8" opacity="0.6"/>
${BOUCHES[n % BOUCHES.length]}
${ornement(rarete, teinte)}
</svg>
`;
}

fs.mkdirSync(DOSSIER, { recursive: true });
for (const c of COMPAGNONS) fs.writeFileSync(path.join(DOSSIER, fichierCompagnon(c.n)), dessiner(c));
console.log(`${COMPAGNONS.length} compagnons dessinés dans ${path.relative(process.cwd(), DOSSIER)}`);
