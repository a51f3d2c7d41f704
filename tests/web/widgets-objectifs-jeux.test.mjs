// Ce que décident les pages des enchaînements d'objectifs, des cartes, du
// casse-structure et du nexus, sous node --test (les modules ne touchent le
// document qu'à l'appel).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { rareteDeEtape, RARETES, seuilsDe, CHOIX_RARETE } from '../../web/overlay/lib/raretes.js';
import { compteMontre, FetesVues, palierDe, equipeDe, totalPoints, vueEnchainement, casesBarre } from '../../web/overlay/lib/ench-commun.js';
import { jaugeLikes } from '../../web/overlay/lib/ench-likes.js';
import { lignesVerso } from '../../web/overlay/lib/ench-verso.js';
import { possesseursCarte } from '../../web/overlay/lib/ench-dos.js';

const ROSE = { name: 'Rose', nom: 'Rose', coins: 1 };

test('rareté d’une étape : la règle et les seuils du serveur', () => {
  const auto = (cadeau, quoi) => ({ rarete: 'auto', cadeau, ...(quoi ? { quoi } : {}) });
  const cas = [
    // Les cas du test C++ de rareteDeEtape, un pour un.
    [auto({ coins: 1 }), null, 'commune'],
    [auto({ coins: 30 }), null, 'rare'],
    [auto({ coins: 499 }), null, 'rare'],
    [auto({ coins: 500 }), null, 'legendaire'],
    [auto({ coins: 5000 }), null, 'brillante'],
    [auto({ coins: 20000 }), null, 'ultra'],
    [auto({ diamond_count: 600 }), null, 'legendaire'],
    [auto({ pts: '700' }), null, 'legendaire'],
    [auto({ coins: 10 }), { seuilRare: 10 }, 'rare'],
    [auto({ coins: 10 }), { seuilRare: 0 }, 'commune'],
    [auto({ coins: 29 }), { seuilRare: 0 }, 'commune'],
    [auto({ coins: 99999 }, 'likes'), null, 'commune'],
    [{ rarete: 'epique' }, null, 'rare'],
    [{ rarete: '' }, null, 'rare'],
    [{}, null, 'rare'],
    [{ rarete: 'ultra' }, null, 'ultra'],
    [{ rarete: 'commune' }, null, 'commune'],
    // Et ce que la page reçoit de travers.
    [auto({ coins: 'beaucoup', diamants: 5000 }), null, 'brillante'],
    [auto({ coins: 600 }, 'cadeau'), { seuilLegendaire: '700', seuilUltra: -1 }, 'rare'],
    [auto({ coins: 20000 }, 'points'), null, 'commune'],
    [null, null, 'rare'],
    [{ rarete: 'auto' }, 'pas un objet', 'commune'],
  ];
  for (const [etape, config, attendu] of cas) assert.equal(rareteDeEtape(etape, config), attendu, JSON.stringify([etape, config]));
  assert.deepEqual(seuilsDe({}), { rare: 30, legendaire: 500, brillante: 5000, ultra: 20000 });
  assert.deepEqual(RARETES.map((r) => r.id), ['commune', 'rare', 'legendaire', 'brillante', 'ultra']);
  assert.deepEqual(RARETES.slice(0, 2).map((r) => `${r.nom} ${r.symbole}`), ['Commune ●', 'Rare ◆']);
  assert.deepEqual(CHOIX_RARETE.map((c) => c[0]), ['auto', 'commune', 'rare', 'legendaire', 'brillante', 'ultra']);
});

test('étape montrée : titre, compte, fin et boucle', () => {
  const config = {
    etapes: [
      { quoi: 'cadeau', cadeau: ROSE, objectif: 20 },
      { quoi: 'likes', objectif: 500, titre: 'Un cœur géant' },
      { quoi: 'abonnes', objectif: 0.5 },
      'pas un objet',
    ],
    texte: '{compte}/{objectif} · reste {reste}',
    afficherEtape: true,
    texteEtape: '{n}/{total}',
    texteFin: 'Objectifs atteints !',
  };
  const cas = [
    // valeurs → [fini, index, titre, texte, numéro]
    [{}, [false, 0, 'Rose du jour', '0/20 · reste 20', '1/4']],
    [{ etape: 0, compte: 25 }, [false, 0, 'Rose du jour', '20/20 · reste 0', '1/4']],
    [{ etape: 1.9, compte: 120 }, [false, 1, 'Un cœur géant', '120/500 · reste 380', '2/4']],
    [{ etape: 2, compte: 0 }, [false, 2, 'Abonnés du jour', '0/1 · reste 1', '3/4']],
    [{ etape: 3, compte: 'x' }, [false, 3, 'Cadeau du jour', '0/1 · reste 1', '4/4']],
    [{ etape: -2 }, [false, 0, 'Rose du jour', '0/20 · reste 20', '1/4']],
  ];
  for (const [valeurs, attendu] of cas) {
    const v = vueEnchainement(config, valeurs);
    assert.deepEqual([v.fini, v.index, v.titre, v.texte, v.texteEtape], attendu, JSON.stringify(valeurs));
  }
  assert.deepEqual(vueEnchainement(config, { etape: 4 }), { fini: true, total: 4, index: 4, texteFin: 'Objectifs atteints !' });
  assert.equal(vueEnchainement({ ...config, fin: 'boucle' }, { etape: 4 }).index, 0, 'la boucle repart de la première');
  assert.equal(vueEnchainement({ etapes: [] }, { etape: 0 }, { parDefaut: config.etapes }).titre, 'Rose du jour', 'liste par défaut');
  assert.equal(vueEnchainement({ ...config, afficherEtape: false }, {}).texteEtape, '');
  // Le titre commun sert le nom du cadeau.
  assert.equal(vueEnchainement({ ...config, titre: 'Objectif {nom} !' }, {}).titre, 'Objectif Rose !');
});

test('un objectif de likes en plus : le compte n’est plein qu’avec les likes', () => {
  const config = { etapes: [{ quoi: 'cadeau', cadeau: ROSE, objectif: 20, likes: 500 }], texte: '{compte}/{objectif}' };
  const cas = [
    // compte, likes → texte, plein, jauge
    [12, 100, '12/20', false, '❤ 100 / 500 likes'],
    [20, 499, '19/20', false, '❤ 499 / 500 likes'],
    [35, 0, '19/20', false, '❤ 0 / 500 likes'],
    [20, 500, '20/20', true, 'LIKES !'],
    [8, 900, '8/20', false, 'LIKES !'],
  ];
  for (const [compte, compteLikes, texte, plein, j] of cas) {
    const v = vueEnchainement(config, { compte, compteLikes });
    const jauge = jaugeLikes(v, {});
    assert.deepEqual([v.texte, v.plein, jauge.texte], [texte, plein, j], `${compte} ${compteLikes}`);
    assert.ok(jauge.pourcent >= 0 && jauge.pourcent <= 100);
  }
  // Pas de jauge sans objectif de likes, ni pour une étape qui compte des likes.
  assert.equal(jaugeLikes(vueEnchainement({ etapes: [{ quoi: 'cadeau', objectif: 5 }] }, {}), {}), null);
  assert.equal(jaugeLikes(vueEnchainement({ etapes: [{ quoi: 'likes', objectif: 5, likes: 300 }] }, {}), {}), null);
  assert.equal(compteMontre(1, 1, false), 0, 'un objectif de 1 sans ses likes reste à 0');
});

test('fêtes vues : le premier état ne rejoue rien, la quatrième est fêtée', () => {
  const f = new FetesVues();
  const suite = [
    // valeurs → fête attendue
    [{ fetes: 3, dernierAtteint: 2 }, null],
    [{ fetes: 3, dernierAtteint: 2, compte: 4 }, null],
    [{ fetes: 4, dernierAtteint: 3 }, { etape: 3, nouvelles: 1 }],
    [{ fetes: 4, dernierAtteint: 3 }, null],
    // Un gros cadeau en passe deux : une fête, à la dernière atteinte.
    [{ fetes: 6, dernierAtteint: 5 }, { etape: 5, nouvelles: 2 }],
    // Un état remplacé plus bas ne fête rien, puis repart de là.
    [{ fetes: 1, dernierAtteint: 0 }, null],
    [{ fetes: 2, dernierAtteint: 1 }, { etape: 1, nouvelles: 1 }],
  ];
  for (const [valeurs, attendu] of suite) assert.deepEqual(f.lire(valeurs), attendu, JSON.stringify(valeurs));
  const neuve = new FetesVues();
  assert.equal(neuve.lire({}), null, 'une page neuve sur un état vide');
  assert.deepEqual(neuve.lire({ fetes: 1 }), { etape: 0, nouvelles: 1 });
});

test('paliers : ceux de « jauge-likes » ignorés partout, l’équipe ou le spectateur', () => {
  const lina = { id: 'l', nick: 'Lina' };
  const theo = { id: 't', nick: 'Théo' };
  const paliers = [
    { etape: 0, nom: 'Rose', quoi: 'cadeau', user: theo, equipe: [] },
    { etape: 1, nom: 'Likes', quoi: 'jauge-likes', user: lina },
    { etape: 1, nom: 'Cœur', quoi: 'cadeau', user: lina, equipe: [lina, theo] },
    { etape: 0, nom: 'Rose', quoi: 'cadeau', user: lina, equipe: [lina], possesseurs: [theo, lina], nbPossesseurs: 640 },
    { etape: 2, nom: 'Jauge', quoi: 'jauge-likes', user: theo },
  ];
  assert.equal(palierDe(paliers, 0).user, lina, 'le plus récent de l’étape');
  assert.equal(palierDe(paliers, 2), null);
  assert.deepEqual(equipeDe(palierDe(paliers, 1)), [lina, theo]);
  assert.deepEqual(equipeDe(paliers[0]), [theo], 'sans équipe : celui qui l’a terminée');
  assert.deepEqual(equipeDe(null), []);
  assert.deepEqual(lignesVerso(paliers, 6).map((p) => p.nom), ['Rose', 'Cœur', 'Rose']);
  assert.equal(lignesVerso(paliers, 2).length, 2);
  const beaucoup = Array.from({ length: 60 }, (_, i) => ({ etape: i, nom: `É${i}`, quoi: 'cadeau' }));
  assert.deepEqual(lignesVerso(beaucoup, 99).map((p) => p.etape).slice(-1), [10], 'les 50 derniers au plus');
  const dos = possesseursCarte(paliers[3]);
  assert.deepEqual(dos.gens.map((g) => [g.user.nick, g.nouveau]), [['Théo', false], ['Lina', true]]);
  assert.equal(dos.nombre, 640);
  assert.deepEqual(possesseursCarte(paliers[0]).gens.map((g) => g.user.nick), ['Théo'], 'sans classeur : le palier');
});

test('total en points, barre des photos', () => {
  const config = {
    etapes: [
      { quoi: 'cadeau', cadeau: { name: 'Rose', coins: 1 }, objectif: 20 },
      { cadeau: { name: 'Galaxie', coins: 1000 }, objectif: 2 },
      { quoi: 'points', objectif: 300 },
      { quoi: 'likes', objectif: 5000 },
      { quoi: 'cadeau', cadeau: { name: 'Inconnu' }, objectif: 7 },
    ],
  };
  assert.deepEqual(totalPoints(config, { diamants: 150 }), { recu: 150, total: 2320 });
  assert.deepEqual(totalPoints(config, { diamants: 99999 }), { recu: 2320, total: 2320 });
  assert.deepEqual(totalPoints({}, {}), { recu: 0, total: 0 });
  const lina = { nick: 'Lina' };
  assert.deepEqual(casesBarre({ barre: [0, 0, -1, 1, 7, 'x'], barreGens: [lina, { nick: 'Théo' }] }).map((u) => u?.nick ?? null), [
    'Lina', 'Lina', null, 'Théo', null, null,
  ]);
  assert.deepEqual(casesBarre({}), []);
});
