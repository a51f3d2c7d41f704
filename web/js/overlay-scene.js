// Outils des overlays côté scène : la scène cible que rejoignent les
// nouveaux overlays (gardée pour la session de la fenêtre) et la
// synchronisation des planches automatiques des scènes.

import { actionPlanche, elementsScene, Planificateur } from './planches-scene.js';

const CLE_CIBLE = 'kyv-scene-cible';

export function sceneCible() {
  try {
    return sessionStorage.getItem(CLE_CIBLE) || '';
  } catch {
    return '';
  }
}

export function poserSceneCible(id) {
  try {
    if (id) sessionStorage.setItem(CLE_CIBLE, id);
    else sessionStorage.removeItem(CLE_CIBLE);
  } catch {
    /* stockage refusé */
  }
}

// La cible quand elle existe encore, sinon la première scène.
export function sceneChoisie(scenes) {
  const l = Array.isArray(scenes) ? scenes : [];
  const c = sceneCible();
  return l.find((s) => s.id === c) || l[0] || null;
}

// --- Planches automatiques des scènes ------------------------------------------------

export const DEPART_SYNCHRO = 2500;
export const ATTENTE_SYNCHRO = 1200;

// Une passe : s'arrête à la première lecture ratée ; une planche n'est
// supprimée que si cette passe a lu la liste des scènes.
export async function synchroniserPlanches({ api, chargerJeux, resumer }) {
  const lus = await api.get('scenes');
  const scenes = Array.isArray(lus) ? lus : lus?.scenes;
  if (!Array.isArray(scenes)) throw new Error('liste des scènes illisible');
  const o = await api.get('overlays');
  if (!Array.isArray(o?.overlays)) throw new Error('liste des overlays illisible');
  const vue = await chargerJeux();
  const planches = o.overlays.filter((x) => x.type === 'planche-cadeaux' && x.scene && x.config?.scene === x.scene);
  for (const s of scenes) {
    const scene = await api.get('scenes/' + encodeURIComponent(s.id));
    const planche = planches.find((p) => p.scene === s.id);
    const a = actionPlanche(scene, planche, elementsScene(scene, { vue, resumer }));
    if (a?.creer) await api.post('overlays', a.creer);
    else if (a?.changer) await api.put('overlays/' + encodeURIComponent(planche.id), a.changer);
  }
  const ids = new Set(scenes.map((s) => s.id));
  for (const p of planches) if (!ids.has(p.scene)) await api.del('overlays/' + encodeURIComponent(p.id));
}

// Au démarrage de la page : 2,5 s après, puis 1,2 s après la dernière
// écriture sur les scènes ou les règles.
export function demarrerSynchroPlanches(liens) {
  const p = new Planificateur(() => synchroniserPlanches(liens));
  p.demander(DEPART_SYNCHRO);
  window.addEventListener('kyv-ecrit', (e) => {
    const d = String(e.detail ?? '');
    if (d.startsWith('scenes') || d.startsWith('regles')) p.demander(ATTENTE_SYNCHRO);
  });
  return p;
}
