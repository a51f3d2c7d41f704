#!/usr/bin/env node
// Fabrique les contenus dessinés des overlays, commités ensuite (la
// construction n'en a pas besoin) : les huit films des nouveaux abonnés
// (web/overlay/anims/abonnes/<theme>.webm, VP9 transparent 1280 × 720 à
// 30 images/s, et leur piste <theme>.json) et le son de l'entrée des VIP
// (web/overlay/anims/entree-vip/son.mp3). Les images sont dessinées par le
// Chromium du PATH (playwright-core de tests/web), encodées par ffmpeg.
// Usage : node scripts/fabriquer-anims.mjs [films|son]…
// ffmpeg : scripts/installer-dependances.sh --anims.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const DEPOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const ANIMS = path.join(DEPOT, 'web/overlay/anims');
const L = 1280;
const H = 720;
const FPS = 30;

// Chaque thème : nombre d'images, image d'arrivée et de départ de la plaque.
export const THEMES = {
  fusee: { images: 105, arrivee: 40, depart: 95 },
  ballon: { images: 110, arrivee: 90, depart: 100 },
  parachute: { images: 105, arrivee: 60, depart: 95 },
  canon: { images: 105, arrivee: 40, depart: 95 },
  grillepain: { images: 105, arrivee: 42, depart: 95 },
  soucoupe: { images: 105, arrivee: 55, depart: 95 },
  boite: { images: 105, arrivee: 44, depart: 95 },
  ascenseur: { images: 105, arrivee: 50, depart: 95 },
};

// Dessin d'une image d'un thème dans la page (une fonction par thème, qui
// rend [x, y, r, a, v] du disque doré en fractions du film).
const DESSIN = String.raw`
const L = 1280, H = 720;
const lerp = (a, b, t) => a + (b - a) * t;
const cl = (t) => Math.max(0, Math.min(1, t));
const sortie = (t) => 1 - (1 - cl(t)) ** 3;
const rebond = (t) => { t = cl(t); const n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t; if (t < 2 / d) return n * (t -= 1.5 / d) * t + 0.75;
  if (t < 2.5 / d) return n * (t -= 2.25 / d) * t + 0.9375; return n * (t -= 2.625 / d) * t + 0.984375; };
function alea(g) { let s = g >>> 0; return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32); }
function disque(c, x, y, r, a) {
  c.save(); c.translate(x, y); c.rotate(a * Math.PI / 180);
  const g = c.createLinearGradient(-r, -r, r, r);
  g.addColorStop(0, '#fff3b0'); g.addColorStop(0.45, '#f5c451'); g.addColorStop(1, '#a86b12');
  c.fillStyle = g; c.beginPath(); c.arc(0, 0, r * 1.12, 0, 7); c.fill();
  c.fillStyle = '#3a2a10'; c.beginPath(); c.arc(0, 0, r, 0, 7); c.fill();
  c.strokeStyle = 'rgba(255,255,255,0.7)'; c.lineWidth = r * 0.05; c.beginPath(); c.arc(0, 0, r * 1.06, -2.4, -1.2); c.stroke();
  c.restore();
}
function confettis(c, t, graine, cx, cy) {
  const r = alea(graine); const cols = ['#ff5bd6', '#3ee6ff', '#ffe45c', '#38ef7d', '#ff8a3d'];
  for (let k = 0; k < 70; k++) {
    const ang = r() * 6.28, v = 200 + r() * 500, col = cols[k % 5];
    const x = cx + Math.cos(ang) * v * t, y = cy + Math.sin(ang) * v * t + 500 * t * t;
    c.save(); c.globalAlpha = cl(1.4 - t); c.translate(x, y); c.rotate(t * 8 + k); c.fillStyle = col; c.fillRect(-7, -4, 14, 8); c.restore();
  }
}
function ombre(c, x, y, w) { c.fillStyle = 'rgba(0,0,0,0.25)'; c.beginPath(); c.ellipse(x, y, w, w * 0.18, 0, 0, 7); c.fill(); }
const S = {
  fusee(c, i, N) {
    const t = i / N;
    const x = t < 0.75 ? lerp(-150, L / 2, sortie(t / 0.55)) : lerp(L / 2, L + 260, ((t - 0.75) / 0.25) ** 2);
    const y = t < 0.75 ? lerp(H + 150, H * 0.45, sortie(t / 0.55)) + Math.sin(i / 4) * 8 : lerp(H * 0.45, -240, ((t - 0.75) / 0.25) ** 2);
    const a = t < 0.75 ? lerp(40, 0, sortie(t / 0.55)) : 35 * ((t - 0.75) / 0.25);
    c.save(); c.translate(x, y); c.rotate(a * Math.PI / 180);
    for (let k = 0; k < 3; k++) { c.fillStyle = ['#ffe45c', '#ff8a3d', '#ff3b3b'][k]; c.beginPath(); c.moveTo(-40 + k * 12, 150); c.quadraticCurveTo(0, 260 + Math.sin(i + k) * 30 - k * 25, 40 - k * 12, 150); c.fill(); }
    c.fillStyle = '#e8ecf5'; c.beginPath(); c.moveTo(0, -190); c.bezierCurveTo(95, -110, 90, 90, 70, 160); c.lineTo(-70, 160); c.bezierCurveTo(-90, 90, -95, -110, 0, -190); c.fill();
    c.fillStyle = '#ff3b5c'; c.beginPath(); c.moveTo(0, -190); c.bezierCurveTo(40, -160, 60, -120, 66, -95); c.lineTo(-66, -95); c.bezierCurveTo(-60, -120, -40, -160, 0, -190); c.fill();
    c.fillStyle = '#ff3b5c'; for (const s of [-1, 1]) { c.beginPath(); c.moveTo(s * 70, 70); c.lineTo(s * 125, 175); c.lineTo(s * 60, 160); c.fill(); }
    c.restore();
    const rr = 58, dx = x + Math.sin(a * Math.PI / 180) * 10, dy = y - Math.cos(a * Math.PI / 180) * 10;
    disque(c, dx, dy, rr, a);
    return [dx / L, dy / H, rr / H, a, 1];
  },
  ballon(c, i, N) {
    const pop = 87;
    const t = Math.min(i, pop) / pop;
    const bx = L / 2 + Math.sin(i / 9) * 30, by = lerp(H + 260, H * 0.3, sortie(t));
    const dy = i < pop ? by + 230 : lerp(by + 230, H * 0.5, sortie((i - pop) / 12));
    if (i < pop) {
      c.strokeStyle = '#ddd'; c.lineWidth = 3; c.beginPath(); c.moveTo(bx, by + 120); c.quadraticCurveTo(bx + 20, by + 180, L / 2, dy - 70); c.stroke();
      const g = c.createRadialGradient(bx - 40, by - 50, 10, bx, by, 150); g.addColorStop(0, '#ff9ad5'); g.addColorStop(1, '#d6197a');
      c.fillStyle = g; c.beginPath(); c.ellipse(bx, by, 115, 135, 0, 0, 7); c.fill();
      c.fillStyle = '#d6197a'; c.beginPath(); c.moveTo(bx - 14, by + 140); c.lineTo(bx + 14, by + 140); c.lineTo(bx, by + 128); c.fill();
    } else confettis(c, (i - pop) / 22, 3, bx, by);
    const dx = i < pop ? L / 2 + Math.sin(i / 9) * 12 : L / 2;
    disque(c, dx, dy, 62, Math.sin(i / 7) * 8);
    return [dx / L, dy / H, 62 / H, Math.sin(i / 7) * 8, 1];
  },
  parachute(c, i, N) {
    const sol = 58;
    const t = Math.min(i, sol) / sol;
    const x = L / 2 + Math.sin(i / 8) * (i < sol ? 60 : 0) * (1 - t);
    const y = i < sol ? lerp(-200, H * 0.58, t) : H * 0.58 - Math.abs(Math.sin((i - sol) / 5)) * 30 * Math.max(0, 1 - (i - sol) / 20);
    const a = i < sol ? Math.sin(i / 8) * 12 : 0;
    if (i < sol + 8) {
      c.save(); c.globalAlpha = i < sol ? 1 : 1 - (i - sol) / 8; c.translate(x, y - 230 + (i < sol ? 0 : (i - sol) * 10)); c.rotate(a * Math.PI / 180);
      const cols = ['#ff5bd6', '#ffe45c', '#3ee6ff', '#38ef7d', '#ff8a3d'];
      for (let k = 0; k < 5; k++) { c.fillStyle = cols[k]; c.beginPath(); c.moveTo(0, 0); c.arc(0, 0, 190, Math.PI + k * Math.PI / 5, Math.PI + (k + 1) * Math.PI / 5); c.fill(); }
      c.strokeStyle = '#eee'; c.lineWidth = 2; for (const s of [-190, -90, 90, 190]) { c.beginPath(); c.moveTo(s, 0); c.lineTo(0, 170); c.stroke(); }
      c.restore();
    }
    if (i >= sol - 4) ombre(c, L / 2, H * 0.58 + 75, 90);
    disque(c, x, y, 64, a);
    return [x / L, y / H, 64 / H, a, 1];
  },
  canon(c, i, N) {
    const tir = 14, impact = 37;
    c.save(); c.translate(170, H * 0.78); c.rotate(-0.55 - (i < tir ? 0 : 0.08 * Math.max(0, 1 - (i - tir) / 6)));
    c.fillStyle = '#2c2f3a'; c.fillRect(-20, -55, 260, 110); c.fillStyle = '#ffcf3d'; c.fillRect(215, -62, 30, 124); c.restore();
    c.fillStyle = '#6b3b1e'; c.beginPath(); c.arc(150, H * 0.82, 60, 0, 7); c.fill(); c.fillStyle = '#3d2110'; c.beginPath(); c.arc(150, H * 0.82, 18, 0, 7); c.fill();
    if (i >= tir && i < tir + 8) { const k = (i - tir) / 8; c.fillStyle = 'rgba(255,200,80,' + (1 - k) + ')'; c.beginPath(); c.arc(370, H * 0.52, 60 + k * 120, 0, 7); c.fill(); }
    let x = 330, y = H * 0.55, a = 0, v = 0;
    if (i >= tir) {
      v = 1;
      const t = cl((i - tir) / (impact - tir));
      x = lerp(330, L * 0.62, t); y = lerp(H * 0.55, H * 0.45, t) - Math.sin(t * Math.PI) * 260; a = t * 720;
      if (i >= impact) { const k = (i - impact) / 10; x = L * 0.62; y = H * 0.45; a = 0;
        c.save(); c.translate(x, y); c.scale(1 + 0.3 * Math.max(0, 1 - k), 1 - 0.25 * Math.max(0, 1 - k)); c.restore(); }
    }
    if (v) disque(c, x, y, 66, a);
    return [x / L, y / H, 66 / H, a % 360, v];
  },
  grillepain(c, i, N) {
    const saut = 38;
    const cx = L / 2, base = H * 0.7;
    let y = base - 40, v = i < saut - 6 ? 0 : 1;
    if (i >= saut - 6) { const t = (i - (saut - 6)) / 26; y = base - 40 - (t < 0.5 ? sortie(t * 2) * 300 : 300 - (1 - rebond((t - 0.5) * 2)) * 0 - 300 * 0 ) ; if (t >= 0.5) y = base - 340 + rebond(cl((t - 0.5) * 2)) * 90; }
    if (v) disque(c, cx, y, 62, 0);
    c.fillStyle = '#c7ccd6'; c.beginPath(); c.roundRect(cx - 190, base - 60, 380, 220, 50); c.fill();
    c.fillStyle = '#9aa1ae'; c.fillRect(cx - 120, base - 60, 240, 14);
    c.fillStyle = '#2c2f3a'; c.fillRect(cx + 190, base + 20, 30, 20); c.fillStyle = '#ff5b5b'; c.beginPath(); c.arc(cx - 120, base + 90, 16, 0, 7); c.fill();
    ombre(c, cx, base + 165, 200);
    return [cx / L, y / H, 62 / H, 0, v];
  },
  soucoupe(c, i, N) {
    const t = cl(i / 40);
    const sx = lerp(L + 220, L / 2, sortie(t)), sy = H * 0.2 + Math.sin(i / 6) * 10;
    const desc = cl((i - 35) / 25);
    if (i > 30) { c.fillStyle = 'rgba(140,255,200,' + (0.35 * cl((i - 30) / 8)) + ')'; c.beginPath(); c.moveTo(sx - 60, sy + 30); c.lineTo(sx + 60, sy + 30); c.lineTo(sx + 190, H * 0.85); c.lineTo(sx - 190, H * 0.85); c.fill(); }
    c.fillStyle = '#8fe3ff'; c.beginPath(); c.ellipse(sx, sy - 25, 80, 60, 0, Math.PI, 0); c.fill();
    const g = c.createLinearGradient(0, sy - 30, 0, sy + 40); g.addColorStop(0, '#d9dee8'); g.addColorStop(1, '#707888');
    c.fillStyle = g; c.beginPath(); c.ellipse(sx, sy, 220, 55, 0, 0, 7); c.fill();
    for (let k = 0; k < 6; k++) { c.fillStyle = (i + k) % 3 ? '#ffe45c' : '#ff5bd6'; c.beginPath(); c.arc(sx - 150 + k * 60, sy + 12, 9, 0, 7); c.fill(); }
    const x = sx, y = lerp(sy + 40, H * 0.55, sortie(desc)), v = i > 33 ? 1 : 0;
    if (v) disque(c, x, y, 62 * lerp(0.4, 1, desc), i * 3);
    return [x / L, y / H, (62 * lerp(0.4, 1, desc)) / H, (i * 3) % 360, v];
  },
  boite(c, i, N) {
    const ouvre = 40;
    const cx = L / 2, base = H * 0.72;
    const sec = i < ouvre ? Math.sin(i * 1.7) * (i / ouvre) * 6 : 0;
    let v = i >= ouvre ? 1 : 0, y = base - 80;
    if (v) { const t = cl((i - ouvre) / 20); y = base - 80 - rebond(t) * 250; 
      c.strokeStyle = '#bbb'; c.lineWidth = 8; c.beginPath(); for (let k = 0; k <= 12; k++) { const yy = lerp(base - 70, y + 60, k / 12); c.lineTo(cx + (k % 2 ? 30 : -30), yy); } c.stroke(); }
    if (v) disque(c, cx, y, 64, 0);
    c.save(); c.translate(cx + sec, base); c.fillStyle = '#ff5bd6'; c.fillRect(-150, -70, 300, 230); c.fillStyle = '#ffe45c'; c.fillRect(-22, -70, 44, 230);
    c.save(); c.translate(-165, -70); c.rotate(i >= ouvre ? -Math.min(1.9, (i - ouvre) / 4) : 0); c.fillStyle = '#ff8ae2'; c.fillRect(0, -40, 330, 40); c.fillStyle = '#ffe45c'; c.fillRect(143, -40, 44, 40); c.restore();
    c.restore();
    if (i >= ouvre + 1) confettis(c, (i - ouvre - 1) / 30, 9, cx, base - 120);
    ombre(c, cx, base + 170, 180);
    return [cx / L, y / H, 64 / H, 0, v];
  },
  ascenseur(c, i, N) {
    const ding = 46;
    const cx = L / 2, cy = H * 0.5;
    c.fillStyle = '#2c2f3a'; c.fillRect(cx - 210, cy - 250, 420, 500);
    c.fillStyle = '#ffe45c'; c.beginPath(); c.arc(cx, cy - 280, 18, 0, 7); c.fill();
    for (let k = 0; k < 5; k++) { c.fillStyle = Math.floor(i / 9) % 5 === k || (i >= ding && k === 4) ? '#ffcf3d' : '#555'; c.beginPath(); c.arc(cx - 80 + k * 40, cy - 220, 10, 0, 7); c.fill(); }
    const o = i < ding ? 0 : sortie((i - ding) / 14);
    const v = i >= ding ? 1 : 0;
    if (v) disque(c, cx, cy + 30, 70, 0);
    c.fillStyle = '#b9c0cc'; c.fillRect(cx - 190, cy - 190, 190 * (1 - o), 420); c.fillRect(cx + 190 * o, cy - 190, 190 * (1 - o), 420);
    c.fillStyle = '#8a92a0'; c.fillRect(cx - 2, cy - 190, 4, 420 * (1 - o));
    return [cx / L, (cy + 30) / H, 70 / H, 0, v];
  },
};
window.dessiner = (theme, N) => {
  const toile = document.createElement('canvas'); toile.width = L; toile.height = H;
  const c = toile.getContext('2d');
  const images = [], piste = [];
  for (let i = 0; i < N; i++) {
    c.clearRect(0, 0, L, H);
    const p = S[theme](c, i, N);
    piste.push(p.map((v, k) => (k === 4 ? v : Math.round(v * 10000) / 10000)));
    images.push(toile.toDataURL('image/png').split(',')[1]);
  }
  return { images, piste };
};
`;

async function films() {
  const { chromium } = await import(path.join(DEPOT, 'tests/web/node_modules/playwright-core/index.mjs'));
  const navigateur = await chromium.launch({ executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(), headless: true });
  const page = await navigateur.newPage();
  await page.setContent('<!DOCTYPE html><body></body>');
  await page.addScriptTag({ content: DESSIN });
  const sortie = path.join(ANIMS, 'abonnes');
  fs.mkdirSync(sortie, { recursive: true });
  for (const [theme, t] of Object.entries(THEMES)) {
    const { images, piste } = await page.evaluate(([th, n]) => window.dessiner(th, n), [theme, t.images]);
    const dossier = fs.mkdtempSync(path.join(os.tmpdir(), `film-${theme}-`));
    images.forEach((b, i) => fs.writeFileSync(path.join(dossier, `i${String(i).padStart(3, '0')}.png`), Buffer.from(b, 'base64')));
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-framerate', String(FPS), '-i', path.join(dossier, 'i%03d.png'),
      '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuva420p', '-b:v', '0', '-crf', '42', '-row-mt', '1', '-deadline', 'good', '-cpu-used', '4',
      '-an', path.join(sortie, `${theme}.webm`)]);
    fs.rmSync(dossier, { recursive: true, force: true });
    const json = { anim: theme, fps: FPS, images: t.images, largeur: L, hauteur: H, plaque: 0.86, arrivee: t.arrivee, depart: t.depart, piste };
    fs.writeFileSync(path.join(sortie, `${theme}.json`), JSON.stringify(json) + '\n');
    console.log(`${theme} : ${t.images} images, ${fs.statSync(path.join(sortie, `${theme}.webm`)).size} octets`);
  }
  await navigateur.close();
}

// Le son de l'entrée des VIP : alarme à deux tons, coup grave et carillon
// montant, 5,2 s, synthétisés ici en WAV puis encodés en MP3.
function son() {
  const taux = 44100;
  const n = Math.round(5.2 * taux);
  const e = new Float32Array(n);
  const ajouter = (debut, duree, f) => {
    const a = Math.round(debut * taux);
    const b = Math.min(n, a + Math.round(duree * taux));
    for (let i = a; i < b; i++) e[i] += f((i - a) / taux, (i - a) / (b - a));
  };
  // Alarme : deux tons qui alternent à 2,4 Hz jusqu'à 1,8 s.
  ajouter(0, 1.8, (t, k) => {
    const f = Math.floor(t * 4.8) % 2 ? 660 : 880;
    return 0.28 * Math.sign(Math.sin(2 * Math.PI * f * t)) * 0.5 * (1 - k * 0.3) + 0.12 * Math.sin(2 * Math.PI * f * 2 * t);
  });
  // Coup grave au flash (1,86 s).
  ajouter(1.86, 1.2, (t) => 0.9 * Math.sin(2 * Math.PI * (55 + 90 * Math.exp(-t * 18)) * t) * Math.exp(-t * 3.2));
  // Souffle.
  let bruit = 0;
  ajouter(1.8, 0.6, (t, k) => ((bruit = 0.9 * bruit + 0.1 * (Math.random() * 2 - 1)), bruit * 1.2 * (1 - k)));
  // Carillon montant sur le nom (2,5 s →).
  [523.25, 659.25, 783.99, 1046.5, 1318.5].forEach((f, j) =>
    ajouter(2.5 + j * 0.12, 2.2, (t) => 0.22 * Math.exp(-t * 2.2) * (Math.sin(2 * Math.PI * f * t) + 0.3 * Math.sin(2 * Math.PI * f * 3 * t))),
  );
  const pcm = Buffer.alloc(44 + n * 2);
  pcm.write('RIFF', 0);
  pcm.writeUInt32LE(36 + n * 2, 4);
  pcm.write('WAVEfmt ', 8);
  pcm.writeUInt32LE(16, 16);
  pcm.writeUInt16LE(1, 20);
  pcm.writeUInt16LE(1, 22);
  pcm.writeUInt32LE(taux, 24);
  pcm.writeUInt32LE(taux * 2, 28);
  pcm.writeUInt16LE(2, 32);
  pcm.writeUInt16LE(16, 34);
  pcm.write('data', 36);
  pcm.writeUInt32LE(n * 2, 40);
  const fondu = Math.round(0.3 * taux);
  for (let i = 0; i < n; i++) {
    const g = i > n - fondu ? (n - i) / fondu : 1;
    pcm.writeInt16LE(Math.round(Math.max(-1, Math.min(1, Math.tanh(e[i]) * g)) * 32000), 44 + i * 2);
  }
  const dossier = path.join(ANIMS, 'entree-vip');
  fs.mkdirSync(dossier, { recursive: true });
  const wav = path.join(os.tmpdir(), `entree-vip-${process.pid}.wav`);
  fs.writeFileSync(wav, pcm);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-i', wav, '-c:a', 'libmp3lame', '-b:a', '64k', '-ac', '1', path.join(dossier, 'son.mp3')]);
  fs.rmSync(wav, { force: true });
  console.log(`son : ${fs.statSync(path.join(dossier, 'son.mp3')).size} octets`);
}

const quoi = process.argv.slice(2);
if (!quoi.length || quoi.includes('films')) await films();
if (!quoi.length || quoi.includes('son')) son();
