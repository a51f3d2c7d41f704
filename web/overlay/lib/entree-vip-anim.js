// Le film intégré de l'entrée des VIP : une fonction pure du temps t qui
// redessine toute l'image (fond, bandes, alarme, éclair, rayons, anneau doré
// et photo, couronne, nom lettre à lettre, étincelles et confettis). Les
// particules d'un VIP sont tirées d'une graine (FNV-1a de son @), pour qu'il
// ait toujours les mêmes. N'importe rien du document ; le canevas est donné.

export const DUREE_ENTREE = 5.2;

export const OPTIONS_ENTREE = Object.freeze({
  ligne1: 'ATTENTION',
  ligne2: 'UN VIP ARRIVE',
  bande: 'ACCÈS VIP',
  afficherPseudo: true,
  police: 'Impact',
  or: '#f5c451',
  alerte: '#ff2a3a',
  bandeCouleur: '#ffd400',
  fond: 'cinema',
  voile: 0.65,
  barres: true,
});

// FNV-1a 32 bits des octets UTF-8 du texte.
export function fnv1a(texte) {
  let h = 0x811c9dc5;
  for (const o of new TextEncoder().encode(String(texte ?? ''))) h = Math.imul(h ^ o, 0x01000193) >>> 0;
  return h >>> 0;
}

// Générateur congruentiel linéaire (× 1664525 + 1013904223), valeurs dans [0, 1).
export function generateur(graine) {
  let s = graine >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

// Couleur à six chiffres (« # » facultatif), sinon le défaut.
export function couleurHex(v, defaut) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(v ?? '').trim());
  return m ? `#${m[1].toLowerCase()}` : defaut;
}

const rvb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const rgba = (hex, a) => `rgba(${rvb(hex).join(',')},${Math.max(0, Math.min(1, a))})`;
const cl = (t) => Math.max(0, Math.min(1, t));
const seg = (t, a, b) => cl((t - a) / (b - a));
const sortie = (t) => 1 - (1 - cl(t)) ** 3;
const retour = (t) => {
  const k = 1.70158;
  const x = cl(t) - 1;
  return x * x * ((k + 1) * x + k) + 1;
};

// Les options lues : textes, couleurs à six chiffres, fond, voile.
export function lireOptions(o = {}) {
  const d = OPTIONS_ENTREE;
  const x = o && typeof o === 'object' ? o : {};
  const texte = (v, def) => (typeof v === 'string' ? v : def);
  return {
    ligne1: texte(x.ligne1, d.ligne1),
    ligne2: texte(x.ligne2, d.ligne2),
    bande: texte(x.bande, d.bande),
    afficherPseudo: x.afficherPseudo ?? d.afficherPseudo,
    police: typeof x.police === 'string' && /^[\p{L}\p{N} -]+$/u.test(x.police.trim()) ? x.police.trim() : d.police,
    or: couleurHex(x.or, d.or),
    alerte: couleurHex(x.alerte, d.alerte),
    bandeCouleur: couleurHex(x.bandeCouleur, d.bandeCouleur),
    fond: x.fond === 'voile' ? 'voile' : x.fond === 'cinema' ? 'cinema' : d.fond,
    voile: Number.isFinite(Number(x.voile)) ? cl(Number(x.voile)) : d.voile,
    barres: x.barres ?? d.barres,
  };
}

// Prépare un VIP : nom, @, image (ou null), et ses particules tirées de la graine.
export function preparerEntree({ pseudo = '', nom = '', image = null } = {}) {
  const graine = fnv1a(pseudo || nom || 'vip');
  const r = generateur(graine);
  const etincelles = Array.from({ length: 110 }, () => ({ angle: r() * Math.PI * 2, vitesse: 0.35 + r() * 0.9, taille: 0.4 + r() * 1.2, vie: 0.6 + r() * 1.4 }));
  const confettis = Array.from({ length: 80 }, () => ({ x: r(), depart: 2.05 + r() * 1.6, vitesse: 0.18 + r() * 0.3, tourne: r() * 10, teinte: Math.floor(r() * 3), largeur: 0.8 + r() }));
  const poussieres = Array.from({ length: 60 }, () => ({ x: r(), y: r(), taille: 0.2 + r() * 0.6, vitesse: 0.02 + r() * 0.05 }));
  const glitchs = Array.from({ length: 8 }, () => 0.35 + r() * 1.5).sort((a, b) => a - b);
  return { pseudo, nom: nom || pseudo || 'VIP', image, graine, etincelles, confettis, poussieres, glitchs };
}

// Écrit un texte centré, réduit pour tenir dans `largeur` (8 px au moins).
function texteAjuste(c, texte, x, y, taille, largeur, police, poids = '') {
  let t = taille;
  c.font = `${poids} ${t}px "${police}", Impact, "Arial Black", sans-serif`;
  const l = c.measureText(texte).width;
  if (l > largeur && l > 0) {
    t = Math.max(8, (t * largeur) / l);
    c.font = `${poids} ${t}px "${police}", Impact, "Arial Black", sans-serif`;
  }
  c.fillText(texte, x, y);
  return t;
}

// Dessine l'image du temps t (secondes) sur le contexte 2D, de taille W × H.
export function dessinerEntree(c, W, H, t, etat, options = {}) {
  const o = lireOptions(options);
  const k = Math.min(W / 100, H / 177.8);
  const cx = W / 2;
  const cy = H * 0.46;
  const fin = seg(t, DUREE_ENTREE - 0.55, DUREE_ENTREE);
  c.save();
  c.clearRect(0, 0, W, H);
  c.textAlign = 'center';
  c.textBaseline = 'middle';
  const dore = t >= 1.85;
  // Fond.
  if (o.fond === 'cinema') {
    c.fillStyle = '#050307';
    c.fillRect(0, 0, W, H);
    const pulse = 0.5 + 0.5 * Math.sin(t * 2.4 * Math.PI * 2);
    const g = c.createRadialGradient(cx, cy, 0, cx, cy, Math.max(W, H) * 0.7);
    g.addColorStop(0, rgba(dore ? o.or : o.alerte, 0.35 + 0.2 * pulse));
    g.addColorStop(1, 'rgba(0,0,0,0)');
    c.globalAlpha = seg(t, 0, 0.3);
    c.fillStyle = g;
    c.fillRect(0, 0, W, H);
    c.globalAlpha = 1;
  } else {
    c.fillStyle = `rgba(0,0,0,${o.voile * seg(t, 0, 0.3) * (1 - fin)})`;
    c.fillRect(0, 0, W, H);
  }
  // Zoom de sortie.
  const z = 1 + 0.14 * sortie(fin);
  c.translate(cx, cy);
  c.scale(z, z);
  c.translate(-cx, -cy);
  c.globalAlpha = 1 - fin;
  // Poussières.
  for (const p of etat.poussieres) {
    const y = (((p.y - t * p.vitesse) % 1) + 1) % 1;
    c.fillStyle = rgba(dore ? o.or : o.alerte, 0.5);
    c.beginPath();
    c.arc(p.x * W, y * H, p.taille * k, 0, Math.PI * 2);
    c.fill();
  }
  // Couche d'alarme (jusqu'à 1,86 s, zoom et fondu de 1,62 à 1,86 s).
  if (t < 1.95) {
    const sortieAlarme = seg(t, 1.62, 1.86);
    c.save();
    c.globalAlpha *= 1 - sortieAlarme;
    const za = 1 + 0.3 * sortieAlarme;
    c.translate(cx, cy);
    c.scale(za, za);
    c.translate(-cx, -cy);
    // Bandes de danger (0,05 → 0,52 s).
    for (const [i, sens] of [[0, 1], [1, -1]]) {
      const e = sortie(seg(t, 0.05, 0.52));
      const yb = cy + (i ? 34 : -34) * k;
      c.save();
      c.translate(cx + sens * (1 - e) * W, yb);
      c.rotate((sens * -7 * Math.PI) / 180);
      c.fillStyle = o.bandeCouleur;
      c.fillRect(-W, -5 * k, W * 2, 10 * k);
      c.fillStyle = '#000';
      const pas = 8 * k;
      const dec = ((t * 40 * k * sens) % pas) - pas;
      for (let x = -W + dec; x < W; x += pas) {
        c.beginPath();
        c.moveTo(x, -5 * k);
        c.lineTo(x + pas / 2, -5 * k);
        c.lineTo(x + pas / 2 - 3 * k, 5 * k);
        c.lineTo(x - 3 * k, 5 * k);
        c.fill();
      }
      c.fillStyle = '#000';
      c.font = `${4.2 * k}px "${o.police}", Impact, "Arial Black", sans-serif`;
      for (let x = -W; x < W; x += 36 * k) {
        c.fillStyle = o.bandeCouleur;
        c.fillRect(x + dec * 2 - 14 * k, -2.8 * k, 28 * k, 5.6 * k);
        c.fillStyle = '#000';
        c.fillText(o.bande, x + dec * 2, 0);
      }
      c.restore();
    }
    // Faisceaux des gyrophares et vignette rouge.
    for (const yb of [0, H]) {
      c.save();
      c.translate(cx, yb);
      c.rotate(t * 5 * (yb ? -1 : 1));
      const g = c.createLinearGradient(0, 0, W, 0);
      g.addColorStop(0, rgba(o.alerte, 0.55));
      g.addColorStop(1, rgba(o.alerte, 0));
      c.fillStyle = g;
      c.beginPath();
      c.moveTo(0, 0);
      c.lineTo(W, -12 * k);
      c.lineTo(W, 12 * k);
      c.fill();
      c.restore();
    }
    if (t >= 0.3) {
      const v = c.createRadialGradient(cx, cy, Math.min(W, H) * 0.3, cx, cy, Math.max(W, H) * 0.75);
      v.addColorStop(0, 'rgba(0,0,0,0)');
      v.addColorStop(1, rgba(o.alerte, 0.25 + 0.2 * Math.abs(Math.sin(t * 7.5))));
      c.fillStyle = v;
      c.fillRect(0, 0, W, H);
      // ligne1 : clignote (caché un pas de 1/22 s sur trois jusqu'à 0,58 s), pulse, glitch.
      const pasT = Math.floor(t * 22);
      const cache = t < 0.58 && pasT % 3 === 2;
      if (!cache) {
        const glitch = etat.glitchs.some((g) => t >= g && t < g + 0.06);
        const pulse = 1 + 0.04 * Math.sin(t * 14);
        c.save();
        c.translate(cx, cy);
        c.scale(pulse, pulse);
        const d = (glitch ? 2.2 : 0.8) * k;
        c.fillStyle = 'rgba(255,0,60,0.8)';
        texteAjuste(c, o.ligne1, -d, 0, 21 * k, W * 0.86, o.police);
        c.fillStyle = 'rgba(0,240,255,0.8)';
        texteAjuste(c, o.ligne1, d, 0, 21 * k, W * 0.86, o.police);
        c.fillStyle = '#fff';
        texteAjuste(c, o.ligne1, 0, glitch ? k : 0, 21 * k, W * 0.86, o.police);
        c.restore();
      }
    }
    // Triangle clignotant et « ACCÈS RÉSERVÉ ».
    if (t >= 0.45 && Math.floor(t * 4.8) % 2 === 0) {
      c.fillStyle = o.alerte;
      c.beginPath();
      c.moveTo(cx, cy - 30 * k);
      c.lineTo(cx + 8 * k, cy - 16 * k);
      c.lineTo(cx - 8 * k, cy - 16 * k);
      c.fill();
      c.fillStyle = '#fff';
      c.font = `${7 * k}px "${o.police}", Impact, sans-serif`;
      c.fillText('!', cx, cy - 20.5 * k);
    }
    if (t >= 0.75) {
      c.globalAlpha *= seg(t, 0.75, 0.95);
      c.fillStyle = '#fff';
      texteAjuste(c, 'ACCÈS RÉSERVÉ', cx, cy + 16 * k, 5 * k, W * 0.8, o.police);
    }
    c.restore();
  }
  // Éclair blanc (1,74 → 2,3 s).
  const flash = t < 1.74 ? 0 : t < 1.86 ? seg(t, 1.74, 1.86) : 1 - seg(t, 1.86, 2.3);
  // Secousse de l'image (1,88 → 2,5 s).
  const sec = t >= 1.88 && t < 2.5 ? (1 - seg(t, 1.88, 2.5)) * 2.2 * k : 0;
  const px = cx + Math.sin(t * 90) * sec;
  const py = cy + 8 * k + Math.cos(t * 77) * sec;
  const R = 26 * k;
  if (t >= 1.84) {
    // Rayons et halo.
    c.save();
    c.translate(px, py);
    c.rotate(t * 0.25);
    c.globalAlpha *= 0.35 * seg(t, 1.84, 2.2);
    for (let i = 0; i < 16; i++) {
      c.rotate((Math.PI * 2) / 16);
      c.fillStyle = o.or;
      c.beginPath();
      c.moveTo(0, 0);
      c.lineTo(Math.max(W, H), -6 * k);
      c.lineTo(Math.max(W, H), 6 * k);
      c.fill();
    }
    c.restore();
    const halo = c.createRadialGradient(px, py, R * 0.8, px, py, R * 2.4);
    halo.addColorStop(0, rgba(o.or, 0.5));
    halo.addColorStop(1, rgba(o.or, 0));
    c.fillStyle = halo;
    c.fillRect(px - R * 3, py - R * 3, R * 6, R * 6);
    // Ondes de choc et traînée lumineuse.
    for (const [a, b] of [[1.86, 2.55], [1.98, 2.7]]) {
      if (t < a || t > b) continue;
      const e = seg(t, a, b);
      c.strokeStyle = rgba(o.or, 1 - e);
      c.lineWidth = 2 * k * (1 - e);
      c.beginPath();
      c.arc(px, py, R * (1 + e * 3), 0, Math.PI * 2);
      c.stroke();
    }
    if (t >= 1.88 && t < 2.7) {
      const e = seg(t, 1.88, 2.7);
      c.fillStyle = `rgba(255,255,255,${0.7 * (1 - e)})`;
      c.fillRect(0, py - 0.6 * k, W, 1.2 * k);
    }
  }
  // ligne2 (1,86 → 2,08 s, arrive de 2,6 fois sa taille) et étoiles.
  if (t >= 1.86) {
    const e = seg(t, 1.86, 2.08);
    const s = 2.6 - 1.6 * sortie(e) + (e >= 1 ? 0.05 * Math.sin((t - 2.08) * 30) * Math.max(0, 1 - (t - 2.08) * 3) : 0);
    c.save();
    c.translate(cx, py - R - 22 * k);
    c.scale(s, s);
    c.globalAlpha *= e;
    c.fillStyle = o.or;
    texteAjuste(c, o.ligne2, 0, 0, 14 * k, (W * 0.88) / s, o.police);
    c.restore();
    if (t >= 2.2) {
      c.fillStyle = o.or;
      c.globalAlpha = (1 - fin) * seg(t, 2.2, 2.4);
      texteAjuste(c, '★  ★  ★', cx, py - R - 11 * k, 5 * k, W * 0.5, o.police);
      c.globalAlpha = 1 - fin;
    }
  }
  // Étincelles (dès 1,9 s).
  if (t >= 1.9)
    for (const p of etat.etincelles) {
      const d = t - 1.9;
      if (d > p.vie) continue;
      const dist = R + d * p.vitesse * 60 * k;
      c.fillStyle = rgba(o.or, 1 - d / p.vie);
      c.beginPath();
      c.arc(px + Math.cos(p.angle) * dist, py + Math.sin(p.angle) * dist + d * d * 8 * k, p.taille * k, 0, Math.PI * 2);
      c.fill();
    }
  // La photo dans l'anneau doré (2,0 → 2,42 s, léger dépassement).
  if (t >= 2.0) {
    const e = retour(seg(t, 2.0, 2.42));
    c.save();
    c.translate(px, py);
    c.scale(e, e);
    const anneau = c.createLinearGradient(-R, -R, R, R);
    anneau.addColorStop(0, '#fff3b0');
    anneau.addColorStop(0.5, o.or);
    anneau.addColorStop(1, '#8a5a10');
    c.fillStyle = anneau;
    c.beginPath();
    c.arc(0, 0, R * 1.1, 0, Math.PI * 2);
    c.fill();
    c.save();
    c.beginPath();
    c.arc(0, 0, R, 0, Math.PI * 2);
    c.clip();
    if (etat.image) c.drawImage(etat.image, -R, -R, R * 2, R * 2);
    else {
      c.fillStyle = '#2a1f10';
      c.fillRect(-R, -R, R * 2, R * 2);
      c.fillStyle = o.or;
      texteAjuste(c, [...String(etat.nom || 'V')][0].toUpperCase(), 0, R * 0.05, R * 1.1, R * 1.6, o.police);
    }
    // Reflet qui traverse (2,5 → 3,1 s).
    if (t >= 2.5 && t < 3.1) {
      const s = seg(t, 2.5, 3.1);
      c.fillStyle = 'rgba(255,255,255,0.35)';
      c.beginPath();
      c.moveTo(-R * 2 + s * R * 4, -R);
      c.lineTo(-R * 1.6 + s * R * 4, -R);
      c.lineTo(-R * 2.4 + s * R * 4, R);
      c.lineTo(-R * 2.8 + s * R * 4, R);
      c.fill();
    }
    c.restore();
    c.restore();
  }
  // Couronne qui tombe et rebondit (2,38 → 2,72 s).
  if (t >= 2.38) {
    const e = seg(t, 2.38, 2.72);
    const rb = e < 0.7 ? (e / 0.7) ** 2 : 1 - Math.sin(((e - 0.7) / 0.3) * Math.PI) * 0.12;
    const yc = py - R * 1.1 - 4 * k - (1 - rb) * 30 * k;
    c.fillStyle = o.or;
    c.beginPath();
    c.moveTo(px - 12 * k, yc);
    c.lineTo(px - 14 * k, yc - 12 * k);
    c.lineTo(px - 6 * k, yc - 5 * k);
    c.lineTo(px, yc - 15 * k);
    c.lineTo(px + 6 * k, yc - 5 * k);
    c.lineTo(px + 14 * k, yc - 12 * k);
    c.lineTo(px + 12 * k, yc);
    c.fill();
    for (const [dx, col] of [[-7, '#ff2a6a'], [0, '#2ab8ff'], [7, '#3ee67a']]) {
      c.fillStyle = col;
      c.beginPath();
      c.arc(px + dx * k, yc - 2.5 * k, 1.6 * k, 0, Math.PI * 2);
      c.fill();
    }
  }
  // Le nom lettre à lettre (dès 2,5 s, 45 ms d'écart, 0,22 s chacune).
  if (t >= 2.5) {
    const nom = [...String(etat.nom || 'VIP').toLocaleUpperCase('fr')];
    const yn = py + R * 1.1 + 14 * k;
    c.save();
    c.fillStyle = '#fff';
    const taille = texteMesure(c, nom.join(''), 15 * k, W * 0.9, o.police);
    c.font = `${taille}px "${o.police}", Impact, "Arial Black", sans-serif`;
    const total = c.measureText(nom.join('')).width;
    let x = cx - total / 2;
    nom.forEach((l, i) => {
      const w = c.measureText(l).width;
      const e = seg(t, 2.5 + i * 0.045, 2.5 + i * 0.045 + 0.22);
      if (e > 0) {
        c.save();
        c.translate(x + w / 2, yn);
        c.scale(sortie(e), sortie(e));
        c.globalAlpha *= e;
        c.fillText(l, 0, 0);
        c.restore();
      }
      x += w;
    });
    // Reflet qui traverse le nom (3,35 → 3,95 s) : le nom réécrit avec un dégradé.
    if (t >= 3.35 && t < 3.95) {
      const s = seg(t, 3.35, 3.95);
      const x0 = cx - total / 2;
      const g = c.createLinearGradient(x0, 0, x0 + total, 0);
      const p = Math.min(0.98, Math.max(0.02, s));
      g.addColorStop(0, 'rgba(255,255,255,0)');
      g.addColorStop(Math.max(0, p - 0.02), 'rgba(255,255,255,0)');
      g.addColorStop(p, o.or);
      g.addColorStop(Math.min(1, p + 0.02), 'rgba(255,255,255,0)');
      g.addColorStop(1, 'rgba(255,255,255,0)');
      c.fillStyle = g;
      c.textAlign = 'left';
      c.fillText(nom.join(''), x0, yn);
      c.textAlign = 'center';
    }
    c.restore();
    // Sous le nom : « @pseudo », sinon « ★ VIP ★ » (3,0 → 3,35 s).
    if (t >= 3.0) {
      const sous = o.afficherPseudo && etat.pseudo && etat.pseudo.toLowerCase() !== String(etat.nom).toLowerCase() ? `@${etat.pseudo}` : '★ VIP ★';
      c.globalAlpha = (1 - fin) * seg(t, 3.0, 3.35);
      c.fillStyle = o.or;
      texteAjuste(c, sous, cx, yn + 12 * k, 6 * k, W * 0.8, o.police);
      c.globalAlpha = 1 - fin;
    }
  }
  // Confettis (dès 2,05 s), trois tons dorés.
  if (t >= 2.05) {
    const tons = [o.or, '#fff3b0', '#c98a1c'];
    for (const p of etat.confettis) {
      if (t < p.depart) continue;
      const d = t - p.depart;
      const y = -5 * k + d * p.vitesse * H;
      if (y > H) continue;
      c.save();
      c.translate(p.x * W + Math.sin(d * 3 + p.tourne) * 4 * k, y);
      c.rotate(d * p.tourne);
      c.fillStyle = tons[p.teinte];
      c.fillRect(-1.2 * k * p.largeur, -0.6 * k, 2.4 * k * p.largeur, 1.2 * k);
      c.restore();
    }
  }
  c.restore();
  // Éclair par-dessus tout.
  if (flash > 0) {
    c.fillStyle = `rgba(255,255,255,${flash})`;
    c.fillRect(0, 0, W, H);
  }
  // Barres de cinéma (0 → 0,35 s), retirées à la fin en voile, noir final en cinéma.
  if (o.fond === 'cinema' || o.barres) {
    const hb = Math.min(H * 0.075, 12 * k) * sortie(seg(t, 0, 0.35)) * (o.fond === 'voile' ? 1 - seg(t, DUREE_ENTREE - 0.4, DUREE_ENTREE) : 1);
    c.fillStyle = '#000';
    c.fillRect(0, 0, W, hb);
    c.fillRect(0, H - hb, W, hb);
  }
  if (o.fond === 'cinema') {
    const noir = seg(t, DUREE_ENTREE - 0.45, DUREE_ENTREE);
    if (noir > 0) {
      c.fillStyle = `rgba(0,0,0,${noir})`;
      c.fillRect(0, 0, W, H);
    }
  }
}

function texteMesure(c, texte, taille, largeur, police) {
  c.font = `${taille}px "${police}", Impact, "Arial Black", sans-serif`;
  const l = c.measureText(texte).width;
  return l > largeur && l > 0 ? Math.max(8, (taille * largeur) / l) : taille;
}
