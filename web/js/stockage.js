// Le stockage local du navigateur, qui peut être refusé (mode privé, quota) :
// une lecture refusée rend la valeur par défaut, une écriture refusée ne fait rien.
export function lireLocal(cle, defaut = null) {
  try {
    return localStorage.getItem(cle) || defaut;
  } catch {
    return defaut;
  }
}

export function ecrireLocal(cle, valeur) {
  try {
    localStorage.setItem(cle, valeur);
  } catch {
    /* stockage refusé */
  }
}
