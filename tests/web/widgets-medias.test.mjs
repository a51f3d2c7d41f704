// Médias sur commande, jumpscare et carrousel, sous node --test, sur une
// horloge à la main.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { adresseMedia, estVideo, FileMedias } from '../../web/overlay/lib/int-media.js';
import { cartesAllumees, cartesCarrousel } from '../../web/overlay/widgets/carrousel-cadeaux.js';
import { horlogeManuelle } from './aides/horloge.mjs';

test('média : seulement /medias/ ou https, le paramètre avant le réglage ; vidéo par la fin de l’adresse', () => {
  const cas = [
    ['/medias/a.png', '', '/medias/a.png'],
    ['', '/medias/b.gif', '/medias/b.gif'],
    ['  ', 'https://x.fr/c.webm', 'https://x.fr/c.webm'],
    ['http://x.fr/a.png', '/medias/b.png', ''],
    ['/img?u=x', '', ''],
    ['/medias/../api/reglages', '', ''],
    ['//x.fr/a.png', '', ''],
    ['data:image/png;base64,AAAA', '', ''],
    ['javascript:alert(1)', '', ''],
    [undefined, undefined, ''],
  ];
  for (const [p, r, attendu] of cas) assert.equal(adresseMedia(p, r), attendu, JSON.stringify([p, r]));
  for (const [a, v] of [['/medias/a.MP4', true], ['https://x.fr/a.webm?v=2', true], ['/medias/a.mov#t=1', true], ['/medias/a.m4v', true], ['/medias/a.gif', false], ['/medias/webm.png', false]])
    assert.equal(estVideo(a), v, a);
});

test('file des médias : un à la fois après la pause, `duree` chacun ; couper passe au suivant, vider arrête tout', () => {
  const h = horlogeManuelle();
  const journal = [];
  const f = new FileMedias({ pause: 400, horloge: h, montrer: (i) => journal.push(`+${i.n}@${h.maintenant()}`), cacher: (i) => journal.push(`-${i.n}@${h.maintenant()}`) });
  f.ajouter({ n: 'a', duree: 5000 });
  f.ajouter({ n: 'b', duree: 2000 });
  h.avancer(399);
  assert.deepEqual(journal, [], 'la pause passe d’abord');
  h.avancer(1);
  assert.deepEqual(journal, ['+a@400']);
  h.avancer(5000);
  assert.deepEqual(journal, ['+a@400', '-a@5400']);
  h.avancer(400);
  assert.deepEqual(journal.slice(2), ['+b@5800']);
  f.ajouter({ n: 'c', duree: 9000 });
  f.couper();
  h.avancer(400);
  assert.deepEqual(journal.slice(3), ['-b@5800', '+c@6200'], 'couper coupe le montré, la file suit');
  f.ajouter({ n: 'd', duree: 1000 });
  f.vider();
  h.avancer(60000);
  assert.deepEqual(journal.slice(5), ['-c@6200'], 'vider : ni montré ni attente');
  assert.equal(f.courant, null);
});

test('carrousel : la liste choisie, sinon le panneau de l’instantané ; un cadeau allume ses cartes par id ou nom', () => {
  const rose = { id: 5655, name: 'Rose', coins: 1 };
  const gg = { name: 'GG', coins: 1 };
  const donnees = { panneau: [{ gift: { id: 7, name: 'Galaxy', coins: 1000 }, nom: 'Danse' }, { nom: 'sans cadeau' }] };
  assert.deepEqual(cartesCarrousel({ source: 'choisis', cadeaux: [rose, gg] }, donnees).map((c) => c.gift.name), ['Rose', 'GG']);
  assert.deepEqual(cartesCarrousel({ source: 'choisis', cadeaux: [] }, donnees).map((c) => [c.gift.name, c.sous]), [['Galaxy', 'Danse']], 'liste vide : le panneau');
  assert.deepEqual(cartesCarrousel({ source: 'panneau', cadeaux: [rose] }, donnees).map((c) => c.gift.name), ['Galaxy']);
  assert.deepEqual(cartesCarrousel({ source: 'panneau' }, {}), []);
  const cartes = cartesCarrousel({ cadeaux: [rose, gg, { id: 5655, name: 'Rose', coins: 1 }] }, {});
  assert.deepEqual(cartesAllumees(cartes, { id: 5655, name: 'Rose', coins: 1, count: 3 }), [0, 2]);
  assert.deepEqual(cartesAllumees(cartes, { id: 99, name: 'gg', coins: 1 }), [1], 'même nom, même prix');
  assert.deepEqual(cartesAllumees(cartes, { name: 'GG', coins: 5 }), [], 'prix différents');
  assert.deepEqual(cartesAllumees(cartes, null), []);
});
