// Réglages de l'éditeur de planches : la planche (thème, police, couleurs,
// espacement, cases qui s'allument) et un bloc (texte, taille, style et
// alignement d'un bloc de texte ; titre et tailles d'un bloc de cases).
// `changer(garder)` : dessin, enregistrement, historique ; `garder` vrai
// laisse le panneau en place (curseur tenu, texte en cours de frappe).

import { champ, choix, choixPolice, couleur, curseur, groupe, h, interrupteur, saisie } from './ui.js';
import { couleursPlanche, NOMS_BLOCS } from '../overlay/lib/planche.js';
import { STYLES_TEXTE } from '../overlay/lib/texte-style.js';

export const THEMES = Object.freeze([
  ['kyvite', 'Kyvite'],
  ['nuit', 'Nuit'],
  ['clair', 'Clair'],
  ['neon', 'Néon'],
]);
// Les couleurs qui passent devant le thème, et celle du thème qu'elles remplacent.
export const COULEURS = Object.freeze([
  ['couleurTexte', 'Texte', 'texte'],
  ['couleurCase', 'Fond des cases', 'case'],
  ['couleurBord', 'Bord des cases', 'bord'],
  ['couleurPlus', 'Bonus', 'plus'],
  ['couleurMoins', 'Malus', 'moins'],
]);
const ALIGNEMENTS = [
  ['gauche', 'Gauche'],
  ['centre', 'Centre'],
  ['droite', 'Droite'],
];


export function reglagesPlanche(config, changer) {
  const theme = THEMES.some(([t]) => t === config.theme) ? config.theme : 'kyvite';
  const vues = couleursPlanche(config);
  const propres = COULEURS.some(([cle]) => config[cle]);
  return h(
    'section',
    { class: 'section-planche section-style' },
    h('h4', null, 'Style'),
    groupe(
      'Thème',
      choix(THEMES, theme, (v) => {
        config.theme = v;
        changer();
      }),
    ),
    groupe(
      'Police',
      choixPolice(config.police || '', (v) => {
        config.police = v;
        changer(true);
      }),
    ),
    h(
      'details',
      { class: 'couleurs-planche', open: propres },
      h('summary', null, 'Couleurs'),
      COULEURS.map(([cle, label, duTheme]) =>
        groupe(
          label,
          couleur(
            config[cle] || vues[duTheme],
            (v) => {
              config[cle] = v;
              changer(true);
            },
            { alpha: cle === 'couleurCase' },
          ),
        ),
      ),
      h(
        'button',
        {
          type: 'button',
          class: 'btn petit',
          onclick: () => {
            for (const [cle] of COULEURS) delete config[cle];
            changer();
          },
        },
        'Couleurs du thème',
      ),
    ),
    groupe(
      'Espacement des cases',
      curseur({
        min: 0,
        max: 80,
        valeur: Number.isFinite(Number(config.espacement)) ? Number(config.espacement) : 16,
        unite: 'px',
        surChange: (n) => {
          config.espacement = Math.max(0, Math.min(80, n));
          changer(true);
        },
      }),
    ),
    h(
      'div',
      { class: 'ligne-inter' },
      h('span', null, 'Les cases s’allument'),
      interrupteur(config.animer !== false, (v) => {
        if (v) delete config.animer;
        else config.animer = false;
        changer(true);
      }),
    ),
  );
}

// Un curseur d'échelle en pour cent, borné comme la bibliothèque le lit.
const echelle = (bloc, cle, label, [min, max], changer) =>
  groupe(
    label,
    curseur({
      min: Math.round(min * 100),
      max: Math.round(max * 100),
      pas: 5,
      valeur: Math.round((Number(bloc[cle]) || 1) * 100),
      unite: '%',
      surChange: (n) => {
        bloc[cle] = Math.max(min, Math.min(max, n / 100));
        changer(true);
      },
    }),
  );

export function reglagesBloc(bloc, changer) {
  const relie = (cle, v, garder = true) => {
    bloc[cle] = v;
    changer(garder);
  };
  if (bloc.sorte === 'texte')
    return [
      h('h3', null, NOMS_BLOCS.texte),
      champ('Texte', saisie({ valeur: bloc.texte ?? '', multiligne: true, max: 200, surSaisie: (v) => relie('texte', v) })),
      groupe('Taille', curseur({ min: 12, max: 400, valeur: Number(bloc.taille) || 72, unite: 'px', surChange: (n) => relie('taille', Math.max(12, Math.min(400, n))) })),
      groupe(
        'Style',
        choix(
          STYLES_TEXTE.map((s) => [s.id, s.nom]),
          STYLES_TEXTE.some((s) => s.id === bloc.style) ? bloc.style : STYLES_TEXTE[0].id,
          (v) => relie('style', v),
        ),
      ),
      groupe(
        'Alignement',
        choix(ALIGNEMENTS, ALIGNEMENTS.some(([a]) => a === bloc.alignement) ? bloc.alignement : 'centre', (v) => relie('alignement', v)),
      ),
    ];
  return [
    h('h3', null, NOMS_BLOCS[bloc.sorte] || 'Bloc'),
    champ('Titre', saisie({ valeur: bloc.titre || '', max: 40, surSaisie: (v) => relie('titre', v) })),
    echelle(bloc, 'echelleImages', 'Taille des images', [0.2, 3], changer),
    echelle(bloc, 'echelleTextes', 'Taille des textes', [0.3, 3], changer),
  ];
}
