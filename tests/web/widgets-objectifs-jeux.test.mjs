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

test('casse-structure : le coup d’un cadeau, le progrès, le mot, le gagnant', async () => {
  const { coupCadeau, vueCasse, gagnantCasse, nomLot, piecesStructure, fissuresStructure, IDS_STRUCTURES } = await import(
    '../../web/overlay/widgets/casse-structure.js'
  );
  // Le même montant que le serveur ajoute : pièces et nombre, 1 au moins chacun.
  for (const [gift, n] of [[{ coins: 5, count: 3 }, 15], [{ coins: 0, count: 0 }, 1], [{ coins: -4, count: 2 }, 2], [{ coins: 299 }, 299], [null, 1]])
    assert.equal(coupCadeau(gift), n, JSON.stringify(gift));
  const textes = { texteEtat1: 'Solide…', texteEtat2: 'Fissuré', texteEtat3: 'Ça craque !', texteEtat4: 'Presque !', texteCasse: 'Cassé !', solidite: 5000 };
  const cas = [
    // valeurs → progrès, solidité, mot
    [{}, 0, 5000, 'Solide…'],
    [{ degats: 1250, solidite: 5000 }, 0.25, 5000, 'Fissuré'],
    [{ degats: 30, solidite: 40 }, 0.75, 40, 'Presque !'],
    [{ degats: 60, solidite: 40 }, 1, 40, 'Presque !'],
    [{ degats: 100, solidite: 0 }, 0.02, 5000, 'Solide…'],
    [{ degats: 0, fini: 1, solidite: 40 }, 1, 40, 'Cassé !'],
  ];
  for (const [valeurs, progres, solidite, mot] of cas) {
    const v = vueCasse(valeurs, textes);
    assert.deepEqual([v.progres, v.solidite, v.mot], [progres, solidite, mot], JSON.stringify(valeurs));
  }
  assert.equal(vueCasse({ degats: 5 }, { solidite: 0 }).solidite, 1, 'une solidité réglée à 0 vaut 1');
  const lina = { nick: 'Lina' };
  assert.equal(gagnantCasse([{ nom: 'A', quoi: 'casse' }, { nom: 'B', quoi: 'casse', user: lina }]).user, lina, 'le plus récent');
  assert.equal(gagnantCasse([]), null);
  assert.equal(nomLot({ lot: 'Le lot mystère', cadeauLot: { name: 'Galaxy' } }, null), 'Galaxy');
  assert.equal(nomLot({ lot: 'Le lot mystère' }, { nom: '' }), 'Le lot mystère');
  assert.equal(nomLot({ lot: 'x' }, { nom: 'Lion' }), 'Lion', 'le nom du palier d’abord');
  // Les six structures se dessinent, pareil à chaque fois, fissures dans l’ordre.
  assert.deepEqual(IDS_STRUCTURES, ['coffre', 'glace', 'briques', 'geode', 'oeuf', 'vitrine']);
  for (const id of IDS_STRUCTURES) {
    assert.deepEqual(piecesStructure(id), piecesStructure(id), id);
    assert.ok(piecesStructure(id).length >= 20, id);
    const seuils = fissuresStructure(id).map((f) => f.seuil);
    assert.deepEqual(seuils, [...seuils].sort((a, b) => a - b));
    assert.ok(seuils[0] > 0 && seuils.at(-1) < 1);
  }
});

test('nexus : vie, manche, champion d’un cadeau, camp, MVP et points marqués', async () => {
  const { attaqueCadeau, camp, mvpDe, PointsVus, vueNexus } = await import('../../web/overlay/widgets/nexus-lol.js');
  const config = { pv: 1000, objectif: 3, texteManche: 'Manche {manche} · en {objectif} points', texteMancheLibre: 'Manche {manche}' };
  const cas = [
    // valeurs → [vie bleue, vie rouge, manche montrée, texte]
    [{}, [1000, 1000, 1, 'Manche 1 · en 3 points']],
    [{ degatsBleu: 300, degatsRouge: 1200, manche: 2, scoreBleu: 2 }, [0, 700, 3, 'Manche 3 · en 3 points']],
    // Le match gagné : la manche est `manche`, pas la suivante.
    [{ manche: 5, fini: 1, scoreBleu: 3, scoreRouge: 2 }, [1000, 1000, 5, 'Manche 5 · en 3 points']],
  ];
  for (const [valeurs, attendu] of cas) {
    const v = vueNexus(valeurs, config);
    assert.deepEqual([v.vieBleu, v.vieRouge, v.manche, v.texteManche], attendu, JSON.stringify(valeurs));
  }
  assert.equal(vueNexus({ manche: 1 }, { ...config, objectif: 0 }).texteManche, 'Manche 2');
  assert.equal(vueNexus({}, { pv: 0 }).pv, 1);
  for (const [e, c] of [['rouge', 'rouge'], ['bleu', 'bleu'], ['Rouge', 'bleu'], ['', 'bleu'], [undefined, 'bleu'], ['valeur', 'bleu']]) assert.equal(camp(e), c, String(e));
  const champions = {
    champions: [
      { champion: 'Garen', equipe: 'bleu', cadeau: { name: 'Rose', coins: 1 } },
      { champion: 'Darius', equipe: 'rouge', cadeau: { name: 'Rose', coins: 1 } },
      { champion: 'Jinx', equipe: 'ROUGE', cadeau: { name: 'GG' }, degats: 50 },
      { champion: 'Lux', equipe: 'rouge', cadeau: { name: 'Finger Heart' } },
    ],
  };
  const attaques = [
    [{ name: 'Rose', coins: 1, count: 3 }, { camp: 'bleu', champion: 'Garen', degats: 3 }],
    [{ name: 'GG', coins: 1, count: 2 }, { camp: 'bleu', champion: 'Jinx', degats: 100 }],
    [{ name: 'Finger Heart', coins: 5, count: 3 }, { camp: 'rouge', champion: 'Lux', degats: 15 }],
    [{ name: 'Finger Heart', coins: 0, count: 0 }, { camp: 'rouge', champion: 'Lux', degats: 1 }],
    [{ name: 'Galaxy', coins: 1000 }, null],
  ];
  for (const [gift, attendu] of attaques) assert.deepEqual(attaqueCadeau(champions, gift), attendu, gift.name);
  const frappeurs = [{ user: { nick: 'A' }, coups: 90, equipe: 'rouge' }, { user: { nick: 'B' }, coups: 40, equipe: '' }, { user: { nick: 'C' }, coups: 30, equipe: 'bleu' }];
  assert.equal(mvpDe(frappeurs, 'bleu').user.nick, 'B');
  assert.equal(mvpDe(frappeurs, 'rouge').user.nick, 'A');
  assert.equal(mvpDe([], 'rouge'), null);
  const vus = new PointsVus();
  assert.equal(vus.lire({ valeurs: { scoreBleu: 2, scoreRouge: 1 }, paliers: [{ nom: 'rouge' }] }), null, 'le premier état ne rejoue rien');
  assert.deepEqual(vus.lire({ valeurs: { scoreBleu: 2, scoreRouge: 2 }, paliers: [{ nom: 'rouge' }] }), { camp: 'rouge', fini: false, palier: { nom: 'rouge' } });
  assert.equal(vus.lire({ valeurs: { scoreBleu: 3, scoreRouge: 2, fini: 1 }, paliers: [{ nom: 'bleu' }] }).fini, true);
  assert.equal(vus.lire({ valeurs: {}, paliers: [] }), null, 'remis à zéro');
});

test('champions : notre liste, un portrait dessiné par champion, rien de plus', async () => {
  const { readdirSync, readFileSync } = await import('node:fs');
  const { CHAMPIONS, champion, portrait, OPTIONS_CHAMPIONS } = await import('../../web/overlay/lol/champions.js');
  const { initiales } = await import('../../scripts/dessiner-portraits-champions.mjs');
  const ids = CHAMPIONS.map((c) => c.id);
  assert.equal(new Set(ids.map((i) => i.toLowerCase())).size, ids.length, 'ids uniques');
  for (const id of ids) assert.match(id, /^[A-Za-z]+$/, id);
  const dossier = new URL('../../web/overlay/lol/champions/', import.meta.url);
  const fichiers = readdirSync(dossier).sort();
  assert.deepEqual(fichiers, ids.map((i) => `${i}.png`).sort(), 'un portrait par champion');
  for (const f of fichiers.slice(0, 5)) assert.deepEqual([...readFileSync(new URL(f, dossier)).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47], f);
  assert.equal(champion('masteryi').nom, 'Maître Yi');
  assert.equal(champion('MonkeyKing').nom, 'Wukong');
  assert.equal(champion('Inconnu'), null);
  assert.equal(portrait('ahri'), '/overlay/lol/champions/Ahri.png');
  assert.equal(portrait('../secret'), '', 'un id inconnu ne fait pas d’adresse');
  assert.deepEqual(OPTIONS_CHAMPIONS[0], ['Aatrox', 'Aatrox', '/overlay/lol/champions/Aatrox.png']);
  assert.deepEqual(['Maître Yi', 'Nunu et Willump', 'Kai’Sa', 'Vi'].map(initiales), ['MY', 'NW', 'KS', 'VI']);
});

test('actions des quatre widgets : l’opération et la clé que l’éditeur et les règles envoient', async () => {
  const charger = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;
  const table = (w) => w.actions.map((a) => [a.id, a.op ?? null, a.cle ?? null, ...a.params.map((p) => `${p.cle}=${p.defaut}`)]);
  const chaine = [
    ['ajouter', 'enchainement.ajouter', 'compte', 'valeur=1'],
    ['retirer', 'enchainement.retirer', 'compte', 'valeur=1'],
    ['suivant', 'enchainement.suivant', 'etape'],
    ['precedent', 'enchainement.precedent', 'etape'],
    ['aller', 'enchainement.aller', 'etape', 'valeur=1'],
    ['recommencer', 'enchainement.recommencer', 'etape'],
  ];
  assert.deepEqual(table(await charger('enchainement-objectifs')), [
    ...chaine,
    ['retourner', null, null], ['cinematique', null, null], ['feter', null, null], ['simuler', null, null],
  ]);
  assert.deepEqual(table(await charger('collection-cartes')), [...chaine, ['feter', null, null], ['simuler', null, null]]);
  assert.deepEqual(table(await charger('casse-structure')), [
    ['frapper', 'casse.frapper', 'degats', 'valeur=100'],
    ['casser', 'casse.casser', 'degats'],
    ['remettre', 'casse.remettre', 'degats'],
    ['zero', 'casse.zero', 'degats'],
  ]);
  assert.deepEqual(table(await charger('nexus-lol')), [
    ['attaque-bleu', 'nexus.attaquer', 'bleu', 'valeur=100'],
    ['attaque-rouge', 'nexus.attaquer', 'rouge', 'valeur=100'],
    ['point-bleu', 'nexus.detruire', 'bleu'],
    ['point-rouge', 'nexus.detruire', 'rouge'],
    ['manche', 'nexus.manche', 'manche'],
    ['zero', 'nexus.zero', 'manche'],
  ]);
  // Le reste du contrat : noms, catégories, vues épinglées, images des sortes.
  const attendus = [
    ['enchainement-objectifs', 'Enchaînement des objectifs', 'compteurs'],
    ['collection-cartes', 'Collection de cartes', 'compteurs'],
    ['casse-structure', 'Casse-structure', 'casse'],
    ['nexus-lol', 'Nexus contre Nexus', 'battle'],
  ];
  for (const [type, nom, categorie] of attendus) {
    const w = await charger(type);
    assert.deepEqual([w.type, w.nom, w.categorie], [type, nom, categorie]);
    assert.ok(w.skins.length && w.taille.l > 0 && typeof w.creer === 'function', type);
    for (const section of w.reglages)
      for (const champ of section.champs) assert.notEqual(champ.cle.split('.').reduce((o, k) => o?.[k], w.defaut), undefined, `${type} : défaut de ${champ.cle}`);
  }
  assert.equal((await charger('casse-structure')).epingle, 'casse');
  assert.equal((await charger('nexus-lol')).epingle, 'nexus');
  assert.equal((await charger('enchainement-objectifs')).bilans, true);
  assert.equal((await charger('collection-cartes')).defaut.collection, true, 'le mode cartes donne toujours les cartes');
  assert.equal((await charger('enchainement-objectifs')).defaut.collection, false);
  const { IMAGES } = await import('../../web/overlay/widgets/enchainement-objectifs.js');
  assert.deepEqual(Object.keys(IMAGES).sort(), ['abonnes', 'cadeaux', 'likes', 'partages', 'points']);
  for (const a of Object.values(IMAGES)) assert.match(a, /^data:image\/svg\+xml/);
});
