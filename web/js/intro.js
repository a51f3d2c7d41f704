// Cinématique d'ouverture : le logo se pose avec un éclair pendant que
// « SOLK » s'écrit, puis tout se fond dans l'application. Une fois par
// fenêtre, jamais dans un cadre, pas quand "kyv-intro" vaut "0".

const CLE = 'kyv-intro';
const CLE_VUE = 'kyv-intro-vue';
const DUREE_MS = 820;
const DUREE_REDUITE_MS = 150;
const FONDU_MS = 420;

const lire = (s, k) => {
  try {
    return s?.getItem(k) ?? null;
  } catch {
    return null;
  }
};

// stockages injectables pour les tests : {local, session, dansCadre}.
export function introVoulue({ local = globalThis.localStorage, session = globalThis.sessionStorage, dansCadre } = {}) {
  const cadre = dansCadre ?? (typeof window !== 'undefined' && window.top !== window);
  if (cadre) return false;
  if (lire(session, CLE_VUE) === '1') return false;
  return lire(local, CLE) !== '0';
}

export function memoriserIntro(oui) {
  try {
    localStorage.setItem(CLE, oui ? '1' : '0');
  } catch {
    /* stockage refusé */
  }
}

export function jouerIntro() {
  if (!introVoulue()) return null;
  try {
    sessionStorage.setItem(CLE_VUE, '1');
  } catch {
    /* stockage refusé : elle rejouera */
  }
  const reduit = document.documentElement.classList.contains('reduit') || matchMedia('(prefers-reduced-motion: reduce)').matches;
  const el = document.createElement('div');
  el.className = 'intro';
  el.setAttribute('aria-hidden', 'true');
  const logo = document.createElement('img');
  logo.src = '/img/solk-logo.svg';
  logo.alt = '';
  logo.className = 'intro-logo';
  logo.draggable = false;
  const eclair = document.createElement('span');
  eclair.className = 'intro-eclair';
  const mot = document.createElement('span');
  mot.className = 'intro-mot';
  [...'SOLK'].forEach((l, i) => {
    const s = document.createElement('span');
    s.textContent = l;
    s.style.animationDelay = `${160 + i * 90}ms`;
    mot.append(s);
  });
  el.append(eclair, logo, mot);
  document.body.append(el);
  let fini = false;
  const finir = () => {
    if (fini) return;
    fini = true;
    document.removeEventListener('keydown', touche, true);
    el.classList.add('sort');
    setTimeout(() => el.remove(), FONDU_MS);
  };
  const touche = (e) => {
    if (e.key === 'Escape' || e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      finir();
    }
  };
  el.addEventListener('click', finir);
  document.addEventListener('keydown', touche, true);
  setTimeout(finir, reduit ? DUREE_REDUITE_MS : DUREE_MS);
  return el;
}
