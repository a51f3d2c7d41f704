#!/usr/bin/env node
// Dessine les portraits des champions du nexus (web/overlay/lol/champions/<id>.png)
// à partir de notre liste : un blason rond aux couleurs tirées du nom, et ses
// initiales. Rien n'est téléchargé ; à relancer quand la liste change :
//   node scripts/dessiner-portraits-champions.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { CHAMPIONS } from '../web/overlay/lol/champions.js';

const ICI = path.dirname(fileURLToPath(import.meta.url));
const DOSSIER = path.join(ICI, '../web/overlay/lol/champions');
const T = 96;

// Lettres 5 × 7.
const LETTRES = {
  A: ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
  B: ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
  C: ['01111', '10000', '10000', '10000', '10000', '10000', '01111'],
  D: ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
  E: ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
  F: ['11111', '10000', '10000', '11110', '10000', '10000', '10000'],
  G: ['01111', '10000', '10000', '10011', '10001', '10001', '01111'],
  H: ['10001', '10001', '10001', '11111', '10001', '10001', '10001'],
  I: ['11111', '00100', '00100', '00100', '00100', '00100', '11111'],
  J: ['00111', '00010', '00010', '00010', '10010', '10010', '01100'],
  K: ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
  L: ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
  M: ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
  N: ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
  O: ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
  P: ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
  Q: ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
  R: ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
  S: ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
  T: ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
  U: ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
  V: ['10001', '10001', '10001', '10001', '10001', '01010', '00100'],
  W: ['10001', '10001', '10001', '10101', '10101', '10101', '01010'],
  X: ['10001', '10001', '01010', '00100', '01010', '10001', '10001'],
  Y: ['10001', '10001', '01010', '00100', '00100', '00100', '00100'],
  Z: ['11111', '00001', '00010', '00100', '01000', '10000', '11111'],
};

// Initiales : la première lettre de deux mots, sinon les deux premières.
export function initiales(nom) {
  const mots = nom
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toUpperCase()
    .split(/[^A-Z]+/)
    .filter((m) => m && m !== 'ET');
  if (mots.length >= 2) return mots[0][0] + mots[1][0];
  return (mots[0] || '?').slice(0, 2);
}

function hachage(t) {
  let h = 0x811c9dc5;
  for (const c of t) h = Math.imul(h ^ c.codePointAt(0), 0x01000193) >>> 0;
  return h;
}

function tsl(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

function dessiner(c) {
  const px = Buffer.alloc(T * T * 4);
  const h = hachage(c.id);
  const teinte = h % 360;
  const haut = tsl(teinte, 0.65, 0.55);
  const bas = tsl((teinte + 40) % 360, 0.7, 0.28);
  const or = [230, 190, 90];
  const centre = (T - 1) / 2;
  for (let y = 0; y < T; y++)
    for (let x = 0; x < T; x++) {
      const d = Math.hypot(x - centre, y - centre);
      const i = (y * T + x) * 4;
      if (d > T / 2) continue;
      const t = y / T;
      let rgb = haut.map((v, k) => Math.round(v * (1 - t) + bas[k] * t));
      // Reflet en haut à gauche, anneau doré au bord.
      const reflet = Math.max(0, 1 - Math.hypot(x - T * 0.32, y - T * 0.26) / (T * 0.45)) * 0.35;
      rgb = rgb.map((v) => Math.round(v + (255 - v) * reflet));
      if (d > T / 2 - 5) rgb = or;
      else if (d > T / 2 - 7) rgb = rgb.map((v) => Math.round(v * 0.5));
      const bord = Math.min(1, T / 2 - d);
      px.set([...rgb, Math.round(255 * bord)], i);
    }
  // Initiales, ombre puis lettre.
  const texte = initiales(c.nom);
  const e = texte.length > 1 ? 5 : 7;
  const largeur = texte.length * 5 * e + (texte.length - 1) * e;
  const x0 = Math.round((T - largeur) / 2);
  const y0 = Math.round((T - 7 * e) / 2);
  for (const [dx, dy, rgb] of [[2, 2, [20, 12, 30]], [0, 0, [255, 255, 255]]])
    [...texte].forEach((l, n) => {
      const g = LETTRES[l];
      if (!g) return;
      for (let r = 0; r < 7; r++)
        for (let k = 0; k < 5; k++) {
          if (g[r][k] !== '1') continue;
          for (let yy = 0; yy < e; yy++)
            for (let xx = 0; xx < e; xx++) {
              const x = x0 + n * 6 * e + k * e + xx + dx;
              const y = y0 + r * e + yy + dy;
              if (x >= 0 && y >= 0 && x < T && y < T) px.set([...rgb, 255], (y * T + x) * 4);
            }
        }
    });
  return png(px);
}

const TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc(b) {
  let c = 0xffffffff;
  for (const o of b) c = TABLE[(c ^ o) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function bloc(type, donnees) {
  const l = Buffer.alloc(4);
  l.writeUInt32BE(donnees.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), donnees]);
  const c = Buffer.alloc(4);
  c.writeUInt32BE(crc(td));
  return Buffer.concat([l, td, c]);
}
function png(px) {
  const lignes = Buffer.alloc(T * (T * 4 + 1));
  // Filtre « Up » : le dégradé vertical ne laisse que de petits écarts.
  for (let y = 0; y < T; y++) {
    const o = y * (T * 4 + 1);
    lignes[o] = 2;
    for (let k = 0; k < T * 4; k++) lignes[o + 1 + k] = (px[y * T * 4 + k] - (y ? px[(y - 1) * T * 4 + k] : 0)) & 0xff;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(T, 0);
  ihdr.writeUInt32BE(T, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    bloc('IHDR', ihdr),
    bloc('IDAT', zlib.deflateSync(lignes, { level: 9 })),
    bloc('IEND', Buffer.alloc(0)),
  ]);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  fs.mkdirSync(DOSSIER, { recursive: true });
  const voulus = new Set(CHAMPIONS.map((c) => `${c.id}.png`));
  for (const f of fs.readdirSync(DOSSIER)) if (f.endsWith('.png') && !voulus.has(f)) fs.rmSync(path.join(DOSSIER, f));
  for (const c of CHAMPIONS) fs.writeFileSync(path.join(DOSSIER, `${c.id}.png`), dessiner(c));
  console.log(`${CHAMPIONS.length} portraits dans ${path.relative(process.cwd(), DOSSIER)}`);
}
