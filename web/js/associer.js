// Lier des cadeaux à une action de jeu : une règle toute faite dans la scène
// du jeu (créée au besoin), depuis les pages des jeux.

import { api } from './api.js';
import { emettreLocal } from './app.js';
import { nomAction, regleAction, sceneDuJeu } from './jeux.js';
import { bulle, choisirCadeaux, essayer } from './ui.js';

// Rend {sceneId, regle}, ou rien quand aucun cadeau n'est choisi ou sans scène.
export async function associerCadeaux({ d, jeu, action, params, sceneId, deja = [] }) {
  const cadeaux = await choisirCadeaux({ multiple: true, deja });
  if (!Array.isArray(cadeaux) || !cadeaux.length) return null;
  const id = sceneId || (await sceneDuJeu(jeu, { creer: true }));
  if (!id) return null;
  const regle = await essayer(() => api.post(`scenes/${encodeURIComponent(id)}/regles`, regleAction(d, jeu, action, cadeaux, params)));
  if (!regle) return null;
  bulle(`${cadeaux.map((c) => c.nom || c.name).join(', ')} → ${nomAction(action)}`);
  emettreLocal('scenes-changees');
  return { sceneId: id, regle };
}
