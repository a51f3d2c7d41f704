// Affichage d'un minuteur en quatre styles : « texte », « anneau », « flip »,
// « barre ». `texteTemps` est pur ; `affichageMinuteur` touche le document à
// l'appel seulement.

import { couleurSure } from './sur.js';

const deux = (n) => String(n).padStart(2, '0');

// Secondes en texte : `format` "auto" (m:ss, h:mm:ss dès une heure), "deux"
// (mm:ss, hh:mm:ss), "secondes" ; `dixiemes` montre « 9,4 » sous 10 s. Les
// secondes sont arrondies au-dessus : 299,2 s restent « 5:00 ».
export function texteTemps(secondes, format = 'auto', dixiemes = false) {
  const brut = Math.max(0, Number(secondes) || 0);
  if (dixiemes && brut > 0 && brut < 10) {
    const d = Math.ceil(brut * 10 - 1e-6) / 10;
    return d.toFixed(1).replace('.', ',');
  }
  const s = Math.ceil(brut - 1e-6);
  if (format === 'secondes') return String(s);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = deux(s % 60);
  if (format === 'deux') return h > 0 ? `${deux(h)}:${deux(m)}:${ss}` : `${deux(m)}:${ss}`;
  return h > 0 ? `${h}:${deux(m)}:${ss}` : `${m}:${ss}`;
}

export const STYLES_MINUTEUR = ['texte', 'anneau', 'flip', 'barre'];

const SVG = 'http://www.w3.org/2000/svg';

export const CSS_MINUTEUR = `
.mt-aff { position: relative; display: flex; flex-direction: column; align-items: center; justify-content: center;
  width: 100%; height: 100%; }
.mt-temps { font-weight: 900; font-variant-numeric: tabular-nums; line-height: 1; white-space: nowrap;
  letter-spacing: 0.02em; color: var(--mt-texte); transition: color 0.3s; }
.mt-aff.mt-alerte .mt-temps { color: var(--mt-alerte); }
.mt-aff.mt-zero.mt-clignote .mt-temps, .mt-aff.mt-zero.mt-clignote .mt-fin { animation: mt-clignote 0.8s steps(2, jump-none) infinite; }
@keyframes mt-clignote { 0% { opacity: 1; } 100% { opacity: 0.25; } }
.mt-fin { margin-top: 0.25em; font-weight: 900; font-size: 0.32em; letter-spacing: 0.06em; color: var(--mt-alerte);
  text-align: center; }
.mt-fin:empty { display: none; }
.mt-anneau { position: relative; height: 88%; aspect-ratio: 1; display: grid; place-items: center; }
.mt-anneau svg { position: absolute; inset: 0; width: 100%; height: 100%; transform: rotate(-90deg); }
.mt-anneau .mt-temps { font-size: 0.42em; position: relative; }
.mt-anneau .mt-piste { fill: none; stroke: rgba(255,255,255,0.14); stroke-width: 8; }
.mt-anneau .mt-arc { fill: none; stroke: var(--mt-accent); stroke-width: 8; stroke-linecap: round;
  transition: stroke-dashoffset 0.5s linear, stroke 0.3s; }
.mt-aff.mt-alerte .mt-arc { stroke: var(--mt-alerte); }
.mt-flip { display: flex; gap: 0.06em; }
.mt-carte { min-width: 0.68em; padding: 0.08em 0.06em; border-radius: 0.1em; text-align: center;
  background: linear-gradient(180deg, #2a2740 0 49%, #1d1a2e 51% 100%); box-shadow: 0 0.04em 0 rgba(0,0,0,0.5);
  position: relative; }
.mt-carte::after { content: ''; position: absolute; left: 0; right: 0; top: 50%; height: 0.02em; background: rgba(0,0,0,0.55); }
.mt-carte.mt-signe { min-width: 0.3em; background: none; box-shadow: none; }
.mt-carte.mt-signe::after { display: none; }
.mt-barre-boite { width: 86%; margin-top: 0.18em; height: 0.16em; border-radius: 999px; overflow: hidden;
  background: rgba(255,255,255,0.14); }
.mt-barre-rempli { height: 100%; width: 100%; border-radius: inherit; background: var(--mt-accent);
  transform-origin: left center; transition: transform 0.5s linear, background 0.3s; }
.mt-aff.mt-alerte .mt-barre-rempli { background: var(--mt-alerte); }
`;

// Monte l'affichage dans `parent` ; rend {fixer(secondes, total), regler(o)}.
// o : style, format, dixiemes, alerte (secondes), couleurs texte/accent/alerte,
// aZero ("clignoter" ou "rien"), texteFin.
export function affichageMinuteur(parent, o = {}) {
  const doc = parent.ownerDocument;
  const racine = doc.createElement('div');
  racine.className = 'mt-aff';
  parent.appendChild(racine);
  let reglages = {};
  let texte = null;
  let dernier = { secondes: 0, total: 1 };
  let n = {};

  const construire = () => {
    racine.replaceChildren();
    texte = null;
    n = { temps: doc.createElement('div'), fin: doc.createElement('div') };
    n.temps.className = 'mt-temps';
    n.fin.className = 'mt-fin';
    const style = STYLES_MINUTEUR.includes(reglages.style) ? reglages.style : 'texte';
    racine.dataset.style = style;
    if (style === 'anneau') {
      const boite = doc.createElement('div');
      boite.className = 'mt-anneau';
      const svg = doc.createElementNS(SVG, 'svg');
      svg.setAttribute('viewBox', '0 0 100 100');
      for (const c of ['mt-piste', 'mt-arc']) {
        const cercle = doc.createElementNS(SVG, 'circle');
        cercle.setAttribute('cx', '50');
        cercle.setAttribute('cy', '50');
        cercle.setAttribute('r', '44');
        cercle.setAttribute('class', c);
        svg.appendChild(cercle);
      }
      n.arc = svg.lastChild;
      n.arc.setAttribute('stroke-dasharray', String(2 * Math.PI * 44));
      boite.append(svg, n.temps);
      racine.append(boite, n.fin);
    } else if (style === 'barre') {
      const boite = doc.createElement('div');
      boite.className = 'mt-barre-boite';
      n.barre = doc.createElement('div');
      n.barre.className = 'mt-barre-rempli';
      boite.appendChild(n.barre);
      racine.append(n.temps, boite, n.fin);
    } else {
      if (style === 'flip') n.temps.classList.add('mt-flip');
      racine.append(n.temps, n.fin);
    }
  };

  const ecrireFlip = (t) => {
    const signes = [...t];
    const cartes = [...n.temps.children];
    if (cartes.length !== signes.length) {
      n.temps.replaceChildren(
        ...signes.map((c) => {
          const d = doc.createElement('span');
          d.className = c >= '0' && c <= '9' ? 'mt-carte' : 'mt-carte mt-signe';
          d.textContent = c;
          return d;
        }),
      );
      return;
    }
    signes.forEach((c, i) => {
      const d = cartes[i];
      if (d.textContent === c) return;
      d.textContent = c;
      d.animate?.([{ transform: 'rotateX(80deg)', opacity: 0.4 }, { transform: 'rotateX(0deg)', opacity: 1 }], {
        duration: 260,
        easing: 'ease-out',
      });
    });
  };

  const fixer = (secondes, total) => {
    const s = Math.max(0, Number(secondes) || 0);
    const tot = Math.max(1, Number(total) || 1);
    dernier = { secondes: s, total: tot };
    const t = texteTemps(s, reglages.format, reglages.dixiemes);
    if (t !== texte) {
      texte = t;
      if (racine.dataset.style === 'flip') ecrireFlip(t);
      else n.temps.textContent = t;
      racine.dataset.temps = t;
    }
    const part = Math.max(0, Math.min(1, s / tot));
    if (n.arc) n.arc.setAttribute('stroke-dashoffset', String(2 * Math.PI * 44 * (1 - part)));
    if (n.barre) n.barre.style.transform = `scaleX(${part})`;
    const zero = s <= 0;
    racine.classList.toggle('mt-alerte', !zero && s <= (Number(reglages.alerte) || 0));
    racine.classList.toggle('mt-zero', zero);
    racine.classList.toggle('mt-clignote', reglages.aZero === 'clignoter');
    n.fin.textContent = zero && reglages.finVisible ? String(reglages.texteFin ?? '') : '';
  };

  const regler = (r = {}) => {
    const style = r.style !== reglages.style;
    reglages = { ...r };
    racine.style.setProperty('--mt-texte', couleurSure(r.couleurTexte, '#ffffff'));
    racine.style.setProperty('--mt-accent', couleurSure(r.couleurAccent, '#3ee6ff'));
    racine.style.setProperty('--mt-alerte', couleurSure(r.couleurAlerte, '#ff5470'));
    if (style || !n.temps) construire();
    texte = null;
    fixer(dernier.secondes, dernier.total);
  };

  regler(o);
  return { racine, fixer, regler };
}
