// Calculs des pages d'overlays sous node : réglages gardés, rangement par
// dossier, ordre d'une scène, familles de la galerie, aimant et ids des
// écrans, bandeau de netteté, noms de cartes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { nomDeFichier } from '../../web/js/album-cartes.js';
import {
  aimanter,
  bandeauNettete,
  copieEcran,
  famillesGalerie,
  groupesPlanches,
  idElement,
  nomFichierCarte,
  nomParDefaut,
  rangementParDossier,
  reglagesUtiles,
  trierOverlaysScene,
} from '../../web/js/overlays-calculs.js';

test('réglages gardés : seul l’écart aux défauts de l’habit, objets clé par clé', () => {
  const base = { taille: 40, couleur: '#fff', police: { nom: 'Inter', gras: true }, liste: [1, 2] };
  const cas = [
    [{ ...base }, {}, 'tout au défaut'],
    [{ ...base, taille: 41 }, { taille: 41 }, 'un nombre changé'],
    [{ ...base, police: { nom: 'Inter', gras: false } }, { police: { gras: false } }, 'une clé d’objet'],
    [{ ...base, liste: [2, 1] }, { liste: [2, 1] }, 'liste comparée par son texte'],
    [{ ...base, liste: [1, 2] }, {}, 'liste égale'],
    [{ ...base, nouveau: '' }, { nouveau: '' }, 'clé absente des défauts'],
    [{ ...base, taille: '40' }, { taille: '40' }, 'texte contre nombre'],
  ];
  for (const [valeurs, attendu, quoi] of cas) assert.deepEqual(reglagesUtiles(base, valeurs), attendu, quoi);
});

test('rangement par dossier : nom de scène rogné et en minuscules, overlays déjà rangés laissés', () => {
  const scenes = [{ id: 's1', nom: ' Jeux ' }, { id: 's2', nom: 'Chill' }];
  const overlays = [
    { id: 'a', dossier: 'jeux' },
    { id: 'b', dossier: '  CHILL ' },
    { id: 'c', dossier: 'autre' },
    { id: 'd', dossier: 'jeux', scene: 's2' },
    { id: 'e' },
  ];
  assert.deepEqual(rangementParDossier(overlays, scenes), [
    { id: 'a', scene: 's1' },
    { id: 'b', scene: 's2' },
  ]);
});

test('overlays d’une scène : planche automatique, autres planches, puis noms en français', () => {
  const l = [
    { id: '1', nom: 'zèbre', scene: 's', type: 'chat' },
    { id: '2', nom: 'Écran', scene: 's', type: 'chat' },
    { id: '3', nom: 'B', scene: 's', type: 'planche-cadeaux', config: {} },
    { id: '4', nom: 'Z', scene: 's', type: 'planche-cadeaux', config: { scene: 's' } },
    { id: '5', nom: 'ailleurs', scene: 't', type: 'chat' },
    { id: '6', nom: 'eau', scene: 's', type: 'chat' },
  ];
  assert.deepEqual(trierOverlaysScene(l, 's').map((o) => o.id), ['4', '3', '6', '2', '1']);
});

test('galerie : familles dans l’ordre, éditeur propre et cachés absents, un habit par carte et jeux en plus à part', () => {
  const widgets = [
    { type: 'u', nom: 'Outil', categorie: 'utilitaires', description: 'minuteur' },
    { type: 'p', nom: 'Planche', categorie: 'interactif', editeur: true },
    { type: 'x', nom: 'Caché', categorie: 'media', cache: true },
    { type: 'c', nom: 'Cœur', categorie: 'coeur-du-jour', parStyle: true, skins: [{ id: 'a', nom: 'A', anime: true }, { id: 'b', nom: 'B' }, { id: 'g', nom: 'G', jeu: 'Star Hop' }] },
    { type: 'k', nom: 'Casse', categorie: 'casse' },
  ];
  const f = famillesGalerie(widgets);
  assert.deepEqual(f.map((x) => x.id), ['casse', 'coeur-du-jour', 'utilitaires', 'jeu-Star Hop']);
  assert.deepEqual(f[1].cartes.map((c) => c.nom), ['Cœur · A', 'Cœur · B', 'Cœur · G'], 'l’habit de jeu reste dans sa famille');
  assert.deepEqual(f[3].cartes.map((c) => c.nom), ['Cœur · G']);
  assert.equal(f[1].cartes[0].anime, true);
  assert.deepEqual(famillesGalerie(widgets, { recherche: 'MINUT' }).map((x) => x.id), ['utilitaires']);
  assert.deepEqual(famillesGalerie(widgets, { categorie: 'casse' }).map((x) => x.id), ['casse']);
  assert.equal(nomParDefaut({ nom: 'x'.repeat(70) }), 'x'.repeat(60));
});

test('aimant : le bord ou le centre le plus proche dans le seuil, éléments cachés ignorés', () => {
  const ecran = { l: 1000, h: 800 };
  const autres = [{ x: 600, y: 100, l: 100, h: 100 }, { x: 300, y: 300, l: 10, h: 10, visible: false }];
  const cas = [
    [{ x: 4, y: 50, l: 100, h: 100 }, { x: 0, y: 50 }, 'bord gauche de l’écran'],
    [{ x: 447, y: 352, l: 100, h: 100 }, { x: 450, y: 350 }, 'centres de l’écran'],
    [{ x: 495, y: 200, l: 100, h: 50 }, { x: 500, y: 200 }, 'droite contre la gauche d’un autre'],
    [{ x: 292, y: 292, l: 5, h: 5 }, { x: 292, y: 292 }, 'caché ou hors seuil : rien'],
  ];
  for (const [boite, attendu, quoi] of cas) {
    const r = aimanter(boite, autres, ecran, 7);
    assert.deepEqual({ x: r.x, y: r.y }, attendu, quoi);
  }
  assert.deepEqual(aimanter({ x: 4, y: 50, l: 100, h: 100 }, [], ecran, 7).guides, [{ axe: 'x', v: 0 }]);
});

test('ids d’éléments « el » + 6 en base 36 ; copie d’écran sous de nouveaux ids', () => {
  for (let i = 0; i < 50; i++) assert.match(idElement(), /^el[0-9a-z]{6}$/);
  assert.equal(idElement(() => 0.999999), 'elzzzzzz');
  const c = copieEcran({ nom: 'Mon écran', l: 1080, h: 1920, elements: [{ id: 'elaaaaaa', overlay: 'o1', x: 5 }] });
  assert.equal(c.nom, 'Mon écran (copie)');
  assert.equal(c.elements[0].overlay, 'o1');
  assert.notEqual(c.elements[0].id, 'elaaaaaa');
});

test('bandeau de netteté : caché sans fichier ou sans rien à faire, sinon à améliorer ou fait', () => {
  assert.equal(bandeauNettete({ present: false, aAmeliorer: 3 }), null);
  assert.equal(bandeauNettete({ present: true, aAmeliorer: 0 }), null);
  assert.deepEqual(bandeauNettete({ present: true, aAmeliorer: 2, studioOuvert: true }), { sorte: 'ameliorer', n: 2, studioOuvert: true });
  assert.deepEqual(bandeauNettete({ present: true, aAmeliorer: 0, secours: true }, { changees: 3 }), { sorte: 'fait', n: 3, secours: true });
});

test('cartes : nom d’une image importée, nom de fichier d’une affiche', () => {
  const cas = [
    ['mon-super_dragon.png', 'Mon super dragon'],
    ['a.b.c.webp', 'A.b.c'],
    ['__x__.png', 'X'],
    ['tres-long-nom-de-carte-qui-depasse-trente.png', 'Tres long nom de carte qui dep'],
  ];
  for (const [f, attendu] of cas) assert.equal(nomDeFichier(f), attendu, f);
  assert.equal(nomFichierCarte('Dragon', new Date(2026, 11, 27, 5, 3).getTime()), 'Carte Dragon 2026-12-27');
});

test('planches à enchaîner : sans celle qu’on règle, sa scène d’abord, puis par nom de scène, recherche', () => {
  const overlays = [
    { id: 'moi', type: 'planche-cadeaux', scene: 'b', nom: 'Moi' },
    { id: 'p1', type: 'planche-cadeaux', scene: 'a', nom: 'Alpha' },
    { id: 'p2', type: 'planche-cadeaux', scene: 'b', nom: 'Bêta' },
    { id: 'p3', type: 'planche-cadeaux', nom: 'Libre' },
    { id: 'c', type: 'chat', scene: 'b', nom: 'Chat' },
  ];
  const scenes = [{ id: 'a', nom: 'Zèbre' }, { id: 'b', nom: 'Avant' }];
  const g = groupesPlanches(overlays, scenes, { id: 'moi', scene: 'a' });
  assert.deepEqual(g.map((x) => [x.nom, x.planches.map((p) => p.id)]), [['Zèbre', ['p1']], ['Avant', ['p2']], ['Sans scène', ['p3']]]);
  assert.deepEqual(groupesPlanches(overlays, scenes, { id: 'moi', scene: 'a' }, 'beta').map((x) => x.planches.map((p) => p.id)), [['p2']]);
});
