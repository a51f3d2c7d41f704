// Outils des overlays côté scène : la scène cible que rejoignent les
// nouveaux overlays (gardée pour la session de la fenêtre).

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

// La cible quand elle existe encore, sinon la scène active, sinon la première.
export function sceneChoisie(scenes, active) {
  const l = Array.isArray(scenes) ? scenes : [];
  const c = sceneCible();
  return l.find((s) => s.id === c) || l.find((s) => s.id === active) || l[0] || null;
}
