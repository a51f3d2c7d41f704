// L'arbre web embarqué dans kyv : pages d'overlay, moteur et polices Inter du
// paquet fonts-inter avec leur licence.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { ServeurKYV } from './aides/kyv.mjs';

let serveur;
before(async () => {
  serveur = await ServeurKYV.lancer({ web: false });
});
after(() => serveur?.arreter());

test('les pages, le moteur et les polices sont servis', async () => {
  const lire = async (chemin) => {
    const r = await fetch(serveur.origine + chemin);
    return { statut: r.status, type: r.headers.get('content-type'), corps: Buffer.from(await r.arrayBuffer()) };
  };
  const css = await lire('/polices/polices.css');
  assert.equal(css.statut, 200);
  const polices = [...css.corps.toString().matchAll(/url\('(\/polices\/[^']+\.otf)'\)/g)].map((m) => m[1]);
  assert.ok(polices.includes('/polices/Inter-Regular.otf') && polices.includes('/polices/Inter-Bold.otf'), polices.join());
  for (const p of polices) {
    const f = await lire(p);
    assert.equal(f.statut, 200, p);
    assert.equal(f.type, 'font/otf', p);
    assert.equal(f.corps.subarray(0, 4).toString('latin1'), 'OTTO', p);
  }
  const licence = await lire('/polices/inter-licence.txt');
  assert.match(licence.corps.toString(), /OFL-1\.1/);
  for (const p of ['/overlay/runtime.js', '/overlay/ecran.js', '/overlay/commun.css', '/overlay/lib/regles.js']) {
    assert.equal((await lire(p)).statut, 200, p);
  }
  // La politique de contenu est dans la page elle-même, sous /o/ comme sous /overlay/.
  for (const p of ['/o/abc', '/overlay/overlay.html', '/e/abc']) {
    const page = (await lire(p)).corps.toString();
    assert.match(page, /<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self'; object-src 'none'/, p);
  }
});
