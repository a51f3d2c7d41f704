// Bouton de son compact (écouter, changer, enlever) et sa fenêtre : le son
// choisi parmi les médias et son volume.

import { imageDistante } from './api.js';
import { bouton, bulle, choixMedia, curseur, fenetre, groupe, h } from './ui.js';
import { nomDuSon } from './vip-calculs.js';

export { nomDuSon };

// Un seul son joué à la fois dans la page.
let joue = null;

function ecouter(adresse, volume, b) {
  if (joue) {
    const avant = joue;
    joue.audio.pause();
    joue.b.classList.remove('joue');
    joue.b.textContent = '▶';
    joue = null;
    if (avant.b === b) return;
  }
  const audio = new Audio(imageDistante(adresse));
  audio.volume = Math.max(0, Math.min(1, (Number(volume) || 100) / 100));
  joue = { audio, b };
  b.classList.add('joue');
  b.textContent = '■';
  const fin = () => {
    if (joue?.audio !== audio) return;
    b.classList.remove('joue');
    b.textContent = '▶';
    joue = null;
  };
  audio.addEventListener('ended', fin);
  audio.play().catch(() => {
    fin();
    bulle('Impossible de lire ce son', 'erreur');
  });
}

// enregistrer(son, volume) rend vrai quand l'enregistrement a réussi.
export function fenetreSon({ titre, aide, son = '', volume, enregistrer }) {
  let v = son || '';
  let vol = Number(volume) > 0 ? Number(volume) : 100;
  const f = fenetre({
    titre,
    corps: [
      h('p', { class: 'champ-aide' }, aide || (son ? 'Change le son, ou enlève-le.' : 'Choisis le son.')),
      groupe('Le son', choixMedia(v, (x) => (v = x), { sorte: 'son' })),
      groupe('Volume', curseur({ min: 1, max: 100, valeur: vol, unite: '%', surChange: (x) => (vol = x) })),
    ],
    boutons: [
      son
        ? bouton('Enlever la musique', {
            classe: 'danger',
            onclick: async () => {
              if (await enregistrer('', 0)) f.fermer();
            },
          })
        : null,
      bouton('Annuler', { onclick: () => f.fermer() }),
      bouton(son ? 'Changer' : 'Mettre cette musique', {
        classe: 'principal',
        onclick: async () => {
          if (!v) return bulle('Choisis d’abord un son', 'erreur');
          if (await enregistrer(v, vol)) f.fermer();
        },
      }),
    ],
  });
  return f;
}

// Écouter, le bouton principal (ouvre la fenêtre) et enlever.
export function boutonSon({ son, volume, titre, aide, enregistrer }) {
  const nom = son ? nomDuSon(son) : '';
  const lecture = son ? h('button', { type: 'button', class: 'btn-icone son-ecouter', title: 'Écouter', 'aria-label': 'Écouter' }, '▶') : null;
  lecture?.addEventListener('click', () => ecouter(son, volume, lecture));
  return h(
    'span',
    { class: 'ligne-son' },
    lecture,
    h(
      'button',
      {
        type: 'button',
        class: 'btn petit son-principal' + (son ? ' allume' : ''),
        title: son ? `Son : ${nom} (toucher pour changer ou enlever)` : 'Mettre un son',
        onclick: () => fenetreSon({ titre, aide, son, volume, enregistrer }),
      },
      son ? '🔊 ' + nom : '🔈 Ajouter un son',
    ),
    son ? h('button', { type: 'button', class: 'btn-icone son-enlever', title: 'Enlever le son', 'aria-label': 'Enlever le son', onclick: () => enregistrer('', 0) }, '✕') : null,
  );
}
