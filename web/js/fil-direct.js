// Fil du live (listes façon chat, les plus récentes en bas, bouton des lignes
// non lues) et éclair des colonnes, pour « Mon live » et la fenêtre épinglée.

import { dureeFlash, FLASH_DEFAUT } from './epingle-calculs.js';
import { texteNonLus } from './monlive-calculs.js';
import { h } from './ui.js';

export { FLASH_DEFAUT };

const BAS_PX = 28;
const MAX_EN_BAS = 150;
const MAX_EN_LECTURE = 300;
const LUEUR_MS = 2600;
const ECLAIR_MS = 3200;

let flashActif = FLASH_DEFAUT.flashChat;

// Les trois réglages de l'éclair, posés en variables de la page.
export function reglerFlash(r = {}) {
  flashActif = r.flashChat !== false;
  const racine = document.documentElement;
  racine.style.setProperty('--flash-couleur', typeof r.flashCouleur === 'string' && r.flashCouleur ? r.flashCouleur : FLASH_DEFAUT.flashCouleur);
  racine.style.setProperty('--flash-duree', dureeFlash(r.flashDuree ?? FLASH_DEFAUT.flashDuree) + 's');
}

const SORTES = { plain: 'eclair', doux: 'eclair-doux', rouge: 'eclair-rouge' };
const minuteurs = new WeakMap();

// sorte : "plain" (messages), "doux" (cadeaux, follows), "rouge" (désabonnés).
export function flasher(el, sorte = 'plain') {
  if (!flashActif || !el) return;
  const classe = SORTES[sorte] || SORTES.plain;
  for (const c of Object.values(SORTES)) el.classList.remove(c);
  void el.offsetWidth; // relance l'animation en cours
  el.classList.add(classe);
  clearTimeout(minuteurs.get(el));
  minuteurs.set(
    el,
    setTimeout(() => el.classList.remove(classe), ECLAIR_MS),
  );
}

// Une liste défilante ; `max` borne le fil suivi en bas (150 par défaut).
export function filDirect({ vide = '', max = MAX_EN_BAS, maxLecture = MAX_EN_LECTURE, classe = '' } = {}) {
  const liste = h('div', { class: 'fil-liste' });
  const texteVide = h('p', { class: 'fil-vide' }, vide);
  const bouton = h('button', { type: 'button', class: 'fil-nouveaux', hidden: true });
  const el = h('div', { class: 'fil' + (classe ? ' ' + classe : '') }, liste, bouton);
  let nonLus = 0;
  const enBas = () => liste.scrollHeight - liste.scrollTop - liste.clientHeight < BAS_PX;
  const cacherBouton = () => {
    nonLus = 0;
    bouton.hidden = true;
  };
  bouton.addEventListener('click', () => {
    liste.scrollTo({ top: liste.scrollHeight, behavior: 'smooth' });
    cacherBouton();
  });
  liste.addEventListener('scroll', () => {
    if (nonLus && enBas()) cacherBouton();
  });
  const lignes = () => [...liste.children].filter((x) => x !== texteVide);

  const fil = {
    el,
    liste,
    ajouter(ligne, { neuve = true } = {}) {
      texteVide.remove();
      const bas = enBas();
      if (neuve) {
        ligne.classList.add('fil-lueur');
        setTimeout(() => ligne.classList.remove('fil-lueur'), LUEUR_MS);
      }
      liste.append(ligne);
      const l = lignes();
      const borne = bas ? max : maxLecture;
      for (let i = 0; i < l.length - borne; i++) l[i].remove();
      if (bas) {
        liste.scrollTop = liste.scrollHeight;
      } else {
        nonLus++;
        bouton.textContent = texteNonLus(nonLus);
        bouton.hidden = false;
      }
      return ligne;
    },
    // Ôte une ligne (combo mis à jour) sans toucher au défilement.
    retirer(ligne) {
      const haut = liste.scrollTop;
      ligne?.remove();
      liste.scrollTop = haut;
    },
    remplir(elements, texte = vide) {
      texteVide.textContent = texte;
      liste.replaceChildren(...(elements.length ? elements : [texteVide]));
      cacherBouton();
      liste.scrollTop = liste.scrollHeight;
    },
    lignes,
    get nonLus() {
      return nonLus;
    },
  };
  fil.remplir([], vide);
  return fil;
}
