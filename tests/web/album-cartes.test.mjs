// Album des cartes sous node : compagnons et leurs images, nom tiré d'un
// fichier, numérotation d'un import, cycle des raretés, filtre, séries du
// réglage nettoyées, et ce qu'un choix écrit dans une étape.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { appliquerChoix, cartesImportees, choixDe, COMPAGNONS, filtrerCartes, nomDeFichier, nomNouvelleSerie, rareteSuivante, reglageDe, seriesAlbum, seriesDuReglage } from '../../web/js/album-cartes.js';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');

test('compagnons : 24 numérotés, 12 communes, 8 rares, 4 légendaires, chaque image présente dans web/', () => {
  assert.deepEqual(COMPAGNONS.map((c) => c.n), Array.from({ length: 24 }, (_, i) => i + 1));
  const par = (r) => COMPAGNONS.filter((c) => c.rarete === r).map((c) => c.n);
  assert.deepEqual(par('commune'), Array.from({ length: 12 }, (_, i) => i + 1));
  assert.deepEqual(par('rare'), [13, 14, 15, 16, 17, 18, 19, 20]);
  assert.deepEqual(par('legendaire'), [21, 22, 23, 24]);
  for (const c of COMPAGNONS) {
    assert.match(c.img, /^\/cartes\/compagnons\/\d\d\.svg$/);
    const svg = fs.readFileSync(path.join(WEB, c.img), 'utf8');
    assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg"/, c.img);
    assert.ok(svg.includes(`<title>${c.nom}</title>`), `${c.img} dessiné pour ${c.nom}`);
  }
  assert.equal(new Set(COMPAGNONS.map((c) => c.nom)).size, 24);
});

test('nom tiré d’un fichier : sans extension, tirets et soulignés en blancs, 30 caractères, capitale', () => {
  const cas = [
    ['mon-super_chat.png', 'Mon super chat'],
    ['été__2024--final.JPG', 'Été 2024 final'],
    ['archive.tar.gz', 'Archive.tar'],
    ['C:\\Images\\dragon-rouge.webp', 'Dragon rouge'],
    ['sans extension', 'Sans extension'],
    ['.cache', '.cache'],
    ['--.png', 'Carte'],
    ['', 'Carte'],
    ['abcdefghijklmnopqrstuvwxyz-abcdefgh.png', 'Abcdefghijklmnopqrstuvwxyz abc'],
    // Coupé à 30, le blanc final est ôté.
    [`${'a'.repeat(29)}_b.png`, 'A' + 'a'.repeat(28)],
    // Un émoji compte pour un caractère, jamais coupé en deux.
    [`${'x'.repeat(29)}🐉🐉.png`, 'X' + 'x'.repeat(28) + '🐉'],
  ];
  for (const [fichier, attendu] of cas) assert.equal(nomDeFichier(fichier), attendu, fichier);
});

test('import : numéros après le plus haut de la série (trous compris), rareté commune', () => {
  const serie = { cartes: [{ n: 1 }, { n: 7 }, { n: 3 }] };
  assert.deepEqual(cartesImportees(serie, [{ nom: 'a-b.png', img: '/medias/1.png' }, { nom: 'c.png', img: '/medias/2.png' }]), [
    { n: 8, nom: 'A b', rarete: 'commune', img: '/medias/1.png' },
    { n: 9, nom: 'C', rarete: 'commune', img: '/medias/2.png' },
  ]);
  assert.equal(cartesImportees({ cartes: [] }, [{ nom: 'x.png', img: '/m' }])[0].n, 1);
});

test('rareté : commune → rare → légendaire → brillante → ultra → commune ; inconnue → commune', () => {
  const vus = ['commune'];
  for (let i = 0; i < 5; i++) vus.push(rareteSuivante(vus.at(-1)));
  assert.deepEqual(vus, ['commune', 'rare', 'legendaire', 'brillante', 'ultra', 'commune']);
  for (const r of ['', undefined, 'auto', 'RARE']) assert.equal(rareteSuivante(r), 'commune', String(r));
});

test('filtre : rareté, nom sans accents ni capitales, numéro exact (avec ou sans #)', () => {
  const cartes = seriesAlbum([])[0].cartes;
  const nums = (o) => filtrerCartes(cartes, o).map((c) => c.n);
  const cas = [
    [{}, cartes.map((c) => c.n)],
    [{ rarete: 'legendaire' }, [21, 22, 23, 24]],
    [{ q: 'NEBU' }, [24]],
    [{ q: 'étin' }, [13]],
    [{ q: 'comete' }, [17]],
    [{ q: '2' }, [2]],
    [{ q: '#21' }, [21]],
    [{ q: ' 13 ' }, [13]],
    [{ q: '13', rarete: 'commune' }, []],
    [{ q: 'OR', rarete: 'legendaire' }, [21, 22]],
    [{ rarete: 'ultra' }, []],
  ];
  for (const [o, attendu] of cas) assert.deepEqual(nums(o), attendu, JSON.stringify(o));
});

test('séries du réglage : compagnons d’abord, ids uniques, noms bornés, cartes lisibles rangées par numéro', () => {
  const reglage = [
    { id: 'a', nom: 'N'.repeat(50), cartes: [{ n: 3, nom: 'Trois', rarete: 'ultra', img: '/m/3' }, { n: 1, nom: 'U'.repeat(40), rarete: 'bizarre' }, { n: 0, nom: 'zéro' }, null, { n: 'x' }] },
    { id: 'a', nom: 'doublon', cartes: [] },
    { id: 'compagnons', nom: 'usurpatrice', cartes: [] },
    { nom: 'sans id' },
    'texte',
    { id: 'b', nom: '  ', cartes: 'rien' },
  ];
  const s = seriesDuReglage(reglage);
  assert.deepEqual(s.map((x) => [x.id, x.nom.length]), [['a', 40], ['b', 'Ma série'.length]]);
  assert.deepEqual(s[0].cartes, [
    { n: 1, nom: 'U'.repeat(30), rarete: 'commune', img: '' },
    { n: 3, nom: 'Trois', rarete: 'ultra', img: '/m/3' },
  ]);
  const album = seriesAlbum(reglage);
  assert.deepEqual(album.map((x) => x.id), ['compagnons', 'a', 'b']);
  // Les compagnons ne s'enregistrent pas ; le reste repart tel quel.
  assert.deepEqual(reglageDe(album), s.map((x) => ({ id: x.id, nom: x.nom, cartes: x.cartes })));
  assert.equal(nomNouvelleSerie(album), 'Ma série 2');
  assert.equal(nomNouvelleSerie([]), 'Ma série');
});

test('choix dans une étape : image au champ, rareté, numéro, nom ; titre pris seulement s’il était vide ou l’ancien nom', () => {
  const serie = seriesAlbum([])[0];
  const choix = choixDe(serie.cartes[20], serie);
  assert.deepEqual(choix, { img: '/cartes/compagnons/21.svg', nom: 'Aurore', rarete: 'legendaire', numero: 21, serie: 'compagnons', nomSerie: 'Compagnons' });
  const cas = [
    [{ titre: '' }, 'Aurore'],
    [{}, 'Aurore'],
    [{ titre: 'Pompon', _carteNom: 'Pompon' }, 'Aurore'],
    [{ titre: 'Mon défi', _carteNom: 'Pompon' }, 'Mon défi'],
    [{ titre: 'Pompon' }, 'Pompon'],
  ];
  for (const [avant, titre] of cas) {
    const item = appliquerChoix({ quoi: 'cadeau', rarete: 'auto', ...avant }, 'image', choix);
    assert.deepEqual(item, { quoi: 'cadeau', ...avant, image: '/cartes/compagnons/21.svg', rarete: 'legendaire', numeroCarte: 21, _carteNom: 'Aurore', titre }, JSON.stringify(avant));
  }
});
