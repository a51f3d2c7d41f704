// Une page de réglages faite d'un formulaire automatique : seules les
// branches changées partent (PUT /api/reglages), groupées 500 ms après le
// dernier changement, et jamais perdues quand la page est quittée.

import { api } from './api.js';
import { emettreLocal } from './app.js';
import { ecrireCle, essayer, formulaire, lireCle } from './ui.js';

export function formulaireReglages(sections, reglages, ctx, { succes = 'Enregistré' } = {}) {
  const valeurs = JSON.parse(JSON.stringify(reglages || {}));
  let branche = null;
  let minuteur = 0;
  const envoyer = async () => {
    clearTimeout(minuteur);
    minuteur = 0;
    if (!branche) return;
    const b = branche;
    branche = null;
    if ((await essayer(() => api.put('reglages', b), succes)) !== undefined) emettreLocal('reglages');
  };
  ctx.nettoyer(() => envoyer());
  return formulaire(sections, valeurs, (v, cle) => {
    branche = ecrireCle(branche || {}, cle, lireCle(v, cle));
    clearTimeout(minuteur);
    minuteur = setTimeout(envoyer, 500);
  });
}
