// Formulaire automatique dans la page : chaque module de widget de l'arbre
// rend ses `reglages` avec ses valeurs par défaut sans erreur de page ; un
// formulaire de tous les types suit `si`, écrit par chemin et borne le curseur.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'formulaire' });

async function pageVide(page, origine) {
  await page.goto(`${origine}/`);
  // Le tableau de bord rendu, sa zone sert au formulaire.
  await page.locator('.acc-entete').waitFor();
  await page.evaluate(() => {
    const c = document.createElement('div');
    c.id = 'essai';
    document.querySelector('#zone-page').replaceChildren(c);
  });
}

b.test('chaque widget de l’arbre rend ses réglages par formulaire, avec ses défauts', { largeur: 1100, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const dossier = path.join(serveur.web, 'overlay/widgets');
  const modules = fs
    .readdirSync(dossier)
    .filter((f) => f.endsWith('.js') && f !== 'index.js')
    .sort();
  assert.ok(modules.includes('sonde.js'), modules.join(', '));
  await pageVide(page, origine);
  const rendus = await page.evaluate(async (modules) => {
    const { formulaire, h } = await import('/js/ui.js');
    const r = [];
    for (const f of modules) {
      const m = (await import('/overlay/widgets/' + f)).default;
      if (!m || !Array.isArray(m.reglages)) continue;
      const valeurs = JSON.parse(JSON.stringify(m.defaut || {}));
      const form = formulaire(m.reglages, valeurs, () => {});
      document.getElementById('essai').append(h('h2', null, m.nom || f), form);
      r.push({ f, sections: form.querySelectorAll('.form-section').length, champs: form.querySelectorAll('[data-type]').length, texte: form.textContent.includes('null') });
    }
    return r;
  }, modules);
  assert.ok(rendus.length >= 1);
  for (const r of rendus) {
    assert.ok(r.sections >= 1 && r.champs >= 1, JSON.stringify(r));
    assert.equal(r.texte, false, `« null » à l’écran : ${r.f}`);
  }
  await capture();
});

b.test('formulaire de tous les types : si, chemins, curseur borné, liste, info', { largeur: 1000, hauteur: 1400 }, async ({ page, origine, capture }) => {
  await pageVide(page, origine);
  await page.evaluate(async () => {
    const { formulaire } = await import('/js/ui.js');
    window.__changes = [];
    window.__valeurs = { mode: 'a', style: { taille: 40 }, liste: [{ nom: 'Premier', n: 2 }] };
    const sections = [
      {
        section: 'Général',
        champs: [
          { cle: 'mode', type: 'choix', label: 'Mode', options: [['a', 'A'], ['b', 'B'], ['c', 'C']] },
          { cle: 'seulAB', type: 'texte', label: 'Seulement A ou B', si: { cle: 'mode', egal: ['a', 'b'] } },
          { cle: 'style.taille', type: 'nombre', label: 'Taille', min: 10, max: 100, unite: 'px' },
          { cle: 'titre', type: 'texte', label: 'Titre', variables: ['pseudo', 'nombre'] },
          { cle: 'fond', type: 'couleur', label: 'Fond', alpha: true },
          { cle: 'deg', type: 'degrade', label: 'Dégradé' },
          { cle: 'actif', type: 'interrupteur', label: 'Allumé' },
          { cle: 'choixListe', type: 'liste', label: 'Liste', options: [['x', 'Ixe'], ['y', 'Igrec']], recherche: true },
          { cle: 'police', type: 'police', label: 'Police' },
          { cle: 'image', type: 'image', label: 'Image' },
          { cle: 'son', type: 'son', label: 'Son' },
          { cle: 'cadeau', type: 'cadeau', label: 'Cadeau' },
          { cle: 'cadeaux', type: 'cadeaux', label: 'Cadeaux' },
          { cle: 'carte', type: 'carte', label: 'Carte (plus tard)' },
          { cle: 'resume', type: 'info', texte: (v) => `Mode ${v.mode}, taille ${v.style?.taille}` },
        ],
      },
      {
        section: 'Liste',
        replie: true,
        champs: [{ cle: 'liste', type: 'tableau', titreCle: 'nom', prefixe: '#', max: 2, ajouter: 'Ajouter un lot', champs: [{ cle: 'nom', type: 'texte' }, { cle: 'n', type: 'nombre', min: 1, max: 5 }, { cle: 'c', type: 'couleur' }] }],
      },
    ];
    document.getElementById('essai').append(formulaire(sections, window.__valeurs, (v, cle) => window.__changes.push(cle)));
  });
  const champ = (cle) => page.locator(`#essai [data-cle="${cle}"]`).first();
  assert.equal(await champ('seulAB').isVisible(), true);
  await page.getByRole('button', { name: 'C', exact: true }).click();
  assert.equal(await champ('seulAB').isVisible(), false);
  assert.equal(await page.locator('.info-texte').innerText(), 'Mode c, taille 40');
  await page.getByRole('button', { name: 'B', exact: true }).click();
  assert.equal(await champ('seulAB').isVisible(), true);
  assert.match(await champ('titre').innerText(), /Variables : \{pseudo\} \{nombre\}/);

  // Case du curseur : au-delà de dix fois le maximum, ramenée à dix fois le maximum.
  const boite = champ('style.taille').locator('input[type=number]');
  await boite.fill('5000');
  await boite.press('Enter');
  await boite.blur();
  assert.equal(await boite.inputValue(), '1000');
  assert.equal(await page.evaluate(() => window.__valeurs.style.taille), 1000);
  assert.equal(await page.locator('.info-texte').innerText(), 'Mode b, taille 1000');

  await champ('actif').locator('.inter').click();
  assert.equal(await page.evaluate(() => window.__valeurs.actif), true);
  // Un type encore inconnu retombe sur une saisie de texte.
  await champ('carte').locator('input').fill('as-de-pique');
  assert.equal(await page.evaluate(() => window.__valeurs.carte), 'as-de-pique');

  // Liste : section repliée, un élément ajouté prend les défauts, le bouton disparaît au maximum.
  await page.locator('summary', { hasText: 'Liste' }).click();
  await page.getByRole('button', { name: 'Ajouter un lot' }).click();
  assert.deepEqual(await page.evaluate(() => window.__valeurs.liste), [
    { nom: 'Premier', n: 2 },
    { nom: '', n: 1, c: '#7a5cff' },
  ]);
  assert.equal(await page.getByRole('button', { name: 'Ajouter un lot' }).count(), 0);
  assert.deepEqual(await page.locator('.tableau-numero').allInnerTexts(), ['#1.', '#2.']);
  await page.locator('.tableau-item').nth(1).locator('input.saisie').first().fill('Second');
  assert.equal(await page.locator('.tableau-item').nth(1).locator('.tableau-titre').innerText(), 'Second');
  await page.locator('.tableau-item').nth(1).getByRole('button', { name: 'Monter' }).click();
  assert.deepEqual(await page.evaluate(() => window.__valeurs.liste.map((x) => x.nom)), ['Second', 'Premier']);
  const changes = await page.evaluate(() => window.__changes);
  assert.ok(changes.includes('mode') && changes.includes('style.taille') && changes.includes('liste'), changes.join(','));
  assert.equal(await page.evaluate(() => document.getElementById('essai').textContent.includes('null')), false);
  await capture();
});
