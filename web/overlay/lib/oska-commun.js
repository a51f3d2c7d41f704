// Outils des widgets de l'administrateur : sons faits par le code (Web
// Audio, aucun fichier), secousse d'un élément, et une file qui joue un
// élément à la fois, fusionne un nouvel élément dans une attente de même clé
// et laisse tomber la plus ancienne attente au-delà de son maximum. La file
// est pure (horloge donnée) ; le reste touche la page à l'appel.

const HORLOGE = {
  maintenant: () => Date.now(),
  planifier: (f, ms) => setTimeout(f, ms),
  annuler: (id) => clearTimeout(id),
};

export class FileOska {
  // jouer(item) rend une promesse (ou rien) : l'élément suivant attend sa
  // fin, puis `pause` ms. fusion(attente, nouveau) rend vrai quand absorbé.
  constructor({ max = 30, pause = 0, jouer = () => {}, fusion = null, horloge = HORLOGE } = {}) {
    this.max = max;
    this.pause = pause;
    this.jouer = jouer;
    this.fusion = fusion;
    this.horloge = horloge;
    this.attente = [];
    this.courant = null;
    this.occupe = false;
    this.tour = 0;
  }

  // Rend « fusion », « attente » ou « joue ».
  ajouter(item) {
    if (this.fusion) for (const a of this.attente) if (this.fusion(a, item)) return 'fusion';
    this.attente.push(item);
    while (this.attente.length > this.max) this.attente.shift();
    if (!this.occupe) {
      this.#suivant();
      return 'joue';
    }
    return 'attente';
  }

  vider() {
    this.attente.length = 0;
  }

  get taille() {
    return this.attente.length;
  }

  #suivant() {
    const item = this.attente.shift();
    if (!item) {
      this.occupe = false;
      return;
    }
    this.occupe = true;
    this.courant = item;
    const tour = ++this.tour;
    const fini = () => {
      if (tour !== this.tour) return;
      this.courant = null;
      this.horloge.planifier(() => this.#suivant(), Math.max(0, Number(this.pause) || 0));
    };
    let r;
    try {
      r = this.jouer(item);
    } catch (e) {
      console.error(e);
    }
    if (r && typeof r.then === 'function') r.then(fini, fini);
    else fini();
  }
}

// --- Sons faits par le code ----------------------------------------------

let audio = null;
function contexteAudio() {
  if (audio) return audio;
  const AC = typeof window !== 'undefined' ? window.AudioContext || window.webkitAudioContext : null;
  if (!AC) return null;
  try {
    audio = new AC();
  } catch {
    audio = null;
  }
  return audio;
}

// Les sons connus : une enveloppe et des oscillateurs ou du bruit filtré.
const RECETTES = {
  swoosh: { bruit: [400, 3200], duree: 0.45, volume: 0.5 },
  fusee: { bruit: [150, 900], duree: 1.6, volume: 0.6, ton: [90, 40, 'sawtooth'] },
  pop: { ton: [900, 120, 'square'], duree: 0.09, volume: 0.7 },
  confettis: { bruit: [3000, 9000], duree: 0.5, volume: 0.35, grele: true },
  plof: { ton: [220, 60, 'sine'], duree: 0.25, volume: 0.8, bruit: [200, 800] },
  boum: { ton: [120, 30, 'sine'], duree: 0.8, volume: 1, bruit: [60, 1200] },
  tampon: { ton: [300, 140, 'triangle'], duree: 0.18, volume: 0.7 },
  grillepain: { ton: [1400, 1300, 'square'], duree: 0.08, volume: 0.4 },
  boing: { ton: [180, 520, 'sine'], duree: 0.4, volume: 0.7, vibrato: 18 },
  ovni: { ton: [500, 900, 'sine'], duree: 1.8, volume: 0.35, vibrato: 7 },
  whir: { ton: [80, 160, 'sawtooth'], duree: 1.4, volume: 0.25 },
  ding: { ton: [1320, 1320, 'sine'], duree: 1.2, volume: 0.5, harmonique: 2.76 },
  splash: { bruit: [300, 2500], duree: 0.35, volume: 0.8, ton: [160, 50, 'sine'] },
  lancer: { bruit: [800, 4000], duree: 0.25, volume: 0.35 },
};
export const SONS = Object.freeze(Object.keys(RECETTES));

// Joue un son du tableau, au volume 0..1 ; rien sur une page muette ou une
// vignette (`ctx.muet`, `ctx.apercu`), ni sans moteur audio.
export function sonCode(ctx, nom, volume = 1) {
  if (!ctx || ctx.muet || ctx.apercu) return false;
  const r = RECETTES[nom];
  const ac = r ? contexteAudio() : null;
  if (!ac) return false;
  if (ac.state === 'suspended') ac.resume?.().catch?.(() => {});
  const t0 = ac.currentTime + 0.01;
  const sortie = ac.createGain();
  const v = Math.max(0, Math.min(1, Number(volume) || 0)) * r.volume;
  sortie.gain.setValueAtTime(0.0001, t0);
  sortie.gain.exponentialRampToValueAtTime(Math.max(0.0002, v), t0 + 0.01);
  sortie.gain.exponentialRampToValueAtTime(0.0001, t0 + r.duree);
  sortie.connect(ac.destination);
  if (r.ton) {
    const [de, a, forme] = r.ton;
    const o = ac.createOscillator();
    o.type = forme;
    o.frequency.setValueAtTime(de, t0);
    o.frequency.exponentialRampToValueAtTime(Math.max(1, a), t0 + r.duree);
    if (r.vibrato) {
      const lfo = ac.createOscillator();
      const p = ac.createGain();
      lfo.frequency.value = r.vibrato;
      p.gain.value = de * 0.08;
      lfo.connect(p).connect(o.frequency);
      lfo.start(t0);
      lfo.stop(t0 + r.duree);
    }
    o.connect(sortie);
    o.start(t0);
    o.stop(t0 + r.duree + 0.05);
    if (r.harmonique) {
      const h = ac.createOscillator();
      h.frequency.value = de * r.harmonique;
      const g = ac.createGain();
      g.gain.value = 0.3;
      h.connect(g).connect(sortie);
      h.start(t0);
      h.stop(t0 + r.duree);
    }
  }
  if (r.bruit) {
    const n = Math.ceil(ac.sampleRate * r.duree);
    const tampon = ac.createBuffer(1, n, ac.sampleRate);
    const d = tampon.getChannelData(0);
    for (let i = 0; i < n; i++) d[i] = (Math.random() * 2 - 1) * (r.grele ? (Math.random() < 0.08 ? 1 : 0.1) : 1);
    const s = ac.createBufferSource();
    s.buffer = tampon;
    const f = ac.createBiquadFilter();
    f.type = 'bandpass';
    f.frequency.setValueAtTime(r.bruit[0], t0);
    f.frequency.exponentialRampToValueAtTime(r.bruit[1], t0 + r.duree);
    s.connect(f).connect(sortie);
    s.start(t0);
  }
  return true;
}

// Secoue un élément (amplitude en pixels, qui s'amortit).
export function secouer(el, force = 12, duree = 420) {
  if (!el?.animate) return null;
  const pas = 9;
  const images = Array.from({ length: pas }, (_, i) => {
    const a = force * (1 - i / pas);
    return { transform: `translate(${(i % 2 ? -1 : 1) * a}px, ${(i % 3 === 0 ? -1 : 1) * a * 0.6}px)` };
  });
  images.push({ transform: 'none' });
  return el.animate(images, { duration: duree, easing: 'linear' });
}

// Un générateur déterministe (congruentiel linéaire) à partir d'une graine.
export function alea(graine) {
  let s = graine >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
