// Générique de fin sous node --test : quand il part selon `demarrage` (une
// seule fois par live en « finLive »), et ce qu'il tire de l'instantané.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { construireGenerique, DepartGenerique, dureeEnMots } from '../../web/overlay/lib/eng-defile.js';
import generique from '../../web/overlay/widgets/generique-fin.js';

const fin = { type: 'live', live: { etat: 'fin' } };
const debut = { type: 'live', live: { etat: 'debut' } };
const instant = (enDirect, d = 0) => ({ live: { enDirect, ...(d ? { debut: d } : {}) } });

test('« finLive » part une fois à la fin du live, ni au prochain instantané ni à un second événement ; un nouveau live le réarme', () => {
  // Chaque étape : [méthode, argument, part ?].
  const suites = {
    'instantané puis événement': [
      ['donnees', instant(true, 1000), false],
      ['donnees', instant(false), true],
      ['donnees', instant(false), false],
      ['evenement', fin, false],
      ['donnees', instant(true, 1000), false],
      ['donnees', instant(false), false],
      ['donnees', instant(true, 9000), false],
      ['donnees', instant(false), true],
    ],
    'événement puis instantané': [
      ['evenement', fin, true],
      ['donnees', instant(false), false],
      ['evenement', fin, false],
      ['evenement', debut, false],
      ['evenement', fin, true],
    ],
    'page ouverte après le live': [
      ['donnees', instant(false), false],
      ['donnees', {}, false],
      ['evenement', { type: 'gift' }, false],
    ],
  };
  for (const [nom, etapes] of Object.entries(suites)) {
    const d = new DepartGenerique('finLive', instant(nom === 'page ouverte après le live' ? false : true, 1000));
    assert.equal(d.auDepart, false);
    etapes.forEach(([m, a, attendu], i) => assert.equal(d[m](a), attendu, `${nom}, étape ${i + 1}`));
  }
  for (const mode of ['commande', 'toujours']) {
    const d = new DepartGenerique(mode, instant(true, 1000));
    assert.equal(d.auDepart, mode === 'toujours');
    assert.deepEqual([d.evenement(fin), d.donnees(instant(false))], [false, false], mode);
  }
});

test('sections du générique : durée, totaux choisis, top du live coupé, abonnés sans doublon, cadeaux regroupés par nom', () => {
  const T = Date.UTC(2025, 5, 11, 20, 0, 0);
  const u = (nick) => ({ id: nick.toLowerCase(), nick });
  const rangs = Array.from({ length: 12 }, (_, i) => ({ rang: i + 1, user: u(`D${i + 1}`), valeur: 1200 - i * 100 }));
  const donnees = {
    live: { enDirect: true, debut: T - 83 * 60000, likes: 15368, points: 12840, cadeaux: 186, followers: 42, partages: 17, messages: 904 },
    classements: { live: rangs },
    derniers: {
      follows: [{ user: u('Lina') }, { user: u('Théo') }, { user: u('Lina') }, { user: {} }],
      cadeaux: [
        { gift: { name: 'Rose', coins: 1, count: 5 } },
        { gift: { name: 'Galaxy', coins: 1000, count: 1 } },
        { gift: { name: 'rose', coins: 1, count: 2 } },
        { gift: { coins: 5 } },
      ],
    },
  };
  const cf = { ...generique.defaut, totaux: { ...generique.defaut.totaux, messages: false } };
  const s = construireGenerique(donnees, cf, { maintenant: T, libellePoints: 'étoiles' });
  assert.deepEqual(s.map((x) => x.id), ['merci', 'totaux', 'donateurs', 'abonnes', 'cadeaux', 'fin'], 'sans likeurs : la section tombe');
  const par = Object.fromEntries(s.map((x) => [x.id, x]));
  assert.deepEqual(par.merci.lignes.map((l) => l.texte), ['Merci d’avoir regardé le live !', 'Durée du live : 1 h 23 min']);
  assert.deepEqual(par.totaux.lignes.map((l) => [l.texte, l.valeur]), [['Likes', '15\u00a0368'], ['Étoiles', '12\u00a0840'], ['Cadeaux', '186'], ['Nouveaux abonnés', '42'], ['Partages', '17']]);
  assert.equal(par.donateurs.titre, 'Top donateurs');
  assert.equal(par.donateurs.lignes.length, 10);
  assert.deepEqual([par.donateurs.lignes[0].texte, par.donateurs.lignes[9].texte], ['1. D1', '10. D10']);
  assert.deepEqual(par.abonnes.lignes.map((l) => l.texte), ['Lina', 'Théo'], 'le plus récent d’abord, une fois chacun');
  assert.deepEqual(par.cadeaux.lignes.map((l) => [l.texte, l.valeur]), [['1 × Galaxy', '1\u00a0000'], ['7 × Rose', '7']]);
  assert.deepEqual(par.fin.lignes, [{ texte: 'À très vite !' }]);
  // Un instantané vide : rien que le remerciement et la fin.
  assert.deepEqual(construireGenerique({}, generique.defaut).map((x) => x.id), ['merci', 'fin']);
  assert.equal(construireGenerique(donnees, { ...cf, nbDonateurs: 3 }).find((x) => x.id === 'donateurs').lignes.length, 3);
  assert.deepEqual([dureeEnMots(47 * 60000), dureeEnMots(30000), dureeEnMots(3600000)], ['47 min', '30 s', '1 h 00 min']);
});
