// Modules des widgets et aperçus vivants des pages d'overlays : chaque module
// se charge une fois pour la vie de la page ; un aperçu n'est monté que près
// de la partie visible (120 px) et démonté quand il s'en éloigne.

import { api } from './api.js';
import { chargerWidget, configDe, monter } from '../overlay/runtime.js';
import { h } from './ui.js';

export { configDe };

let liste = null;

// Les widgets qui se chargent et ont un `creer`, par type.
export function chargerWidgets() {
  if (!liste)
    liste = api
      .get('widgets')
      .then(async (noms) => {
        const m = new Map();
        const l = await Promise.all((Array.isArray(noms) ? noms : []).map((t) => chargerWidget(t).then((w) => [t, w], () => null)));
        for (const x of l) if (x) m.set(x[0], { ...x[1], type: x[0] });
        return m;
      })
      .catch((e) => {
        liste = null;
        throw e;
      });
  return liste;
}

export const tailleWidget = (w) => ({ l: Number(w?.taille?.l) > 0 ? Number(w.taille.l) : 800, h: Number(w?.taille?.h) > 0 ? Number(w.taille.h) : 450 });

let observateur = null;
const suivis = new Map();

function observer() {
  if (!observateur && typeof IntersectionObserver === 'function')
    observateur = new IntersectionObserver(
      (entrees) => {
        for (const e of entrees) {
          const s = suivis.get(e.target);
          if (!s) continue;
          if (e.isIntersecting) s.monter();
          else s.demonter();
        }
      },
      { rootMargin: '120px' },
    );
  return observateur;
}

// Boîte d'aperçu : le widget en démo à sa taille, mis à l'échelle de la boîte.
// Rend {el, detruire}.
export function apercuVivant(widget, { skin = '', config = {}, classe = '' } = {}) {
  const t = tailleWidget(widget);
  const scene = h('div', { class: 'apercu-scene', style: { width: t.l + 'px', height: t.h + 'px' } });
  const el = h('div', { class: 'apercu-vivant ' + classe, dataset: { type: widget.type } }, scene);
  let monte = null;
  let enCours = false;
  const ajuster = () => {
    const l = el.clientWidth || 1;
    const hh = el.clientHeight || 1;
    const s = Math.min(l / t.l, hh / t.h);
    scene.style.transform = `translate(${(l - t.l * s) / 2}px, ${(hh - t.h * s) / 2}px) scale(${s})`;
  };
  const suivi = {
    async monter() {
      if (monte || enCours) return;
      enCours = true;
      ajuster();
      try {
        const m = await monter(scene, widget.type, { demo: true, apercu: true, muet: true, skin, config });
        if (suivis.has(el) && !monte) {
          monte = m;
          el.classList.add('monte');
        } else m.detruire();
      } catch {
        /* aperçu impossible : la carte reste */
      } finally {
        enCours = false;
      }
    },
    demonter() {
      monte?.detruire();
      monte = null;
      el.classList.remove('monte');
    },
  };
  suivis.set(el, suivi);
  const o = observer();
  if (o) o.observe(el);
  else suivi.monter();
  const detruire = () => {
    o?.unobserve(el);
    suivis.delete(el);
    suivi.demonter();
  };
  return { el, detruire };
}

// Nombre d'aperçus montés en ce moment (banc, tests).
export const apercusMontes = () => [...suivis.keys()].filter((e) => e.classList.contains('monte')).length;
