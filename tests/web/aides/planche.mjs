// Éditeur de planches dans les tests de pages : cadeaux et tableau des
// fixtures, toile ouverte et ses coordonnées, PUT de la planche suivis.
import { attendre } from './navigateur.mjs';

export const rose = { id: 5655, name: 'Rose', nom: 'Rose', img: '', coins: 1 };
export const gg = { id: 6064, name: 'GG', nom: 'GG', img: '', coins: 1 };
export const lion = { id: 6369, name: 'Lion', nom: 'Lion', img: '', coins: 29999 };
export const regle = (id, nom, declencheur, champs = {}) => ({ id, nom, actif: true, declencheur, conditions: [], reactions: [{ id: 'a', type: 'points', valeur: 1 }], ...champs });
// Tableau 6 × 3 à (40, 1400), 1000 de large, 16 d'écart : cases LC × HC.
export const tableau = (cases) => ({ id: 'b1', sorte: 'tableau', x: 40, y: 1400, l: 1000, colonnes: 6, lignes: 3, cases });
export const LC = (1000 - 5 * 16) / 6;
export const HC = LC * 1.25;

// Ouvre #/planche/<id> jusqu'à sa toile, mesurée à l'ouverture. `ecran(x, y)` :
// point de planche (1080 de large) en point de page ; `milieu(place)` : milieu
// d'une place du tableau dont le haut est à `y`, en point de planche ;
// `centre(place)` : le même en point de page.
export async function ouvrirPlanche(page, origine, id, { y = 1400 } = {}) {
  await page.goto(`${origine}/#/planche/${id}`);
  const toile = page.locator('.toile-planche');
  await toile.waitFor();
  const box = await toile.boundingBox();
  const k = box.width / 1080;
  const ecran = (px, py) => [box.x + px * k, box.y + py * k];
  const milieu = (place) => [40 + (place % 6) * (LC + 16) + LC / 2, y + Math.floor(place / 6) * (HC + 16) + HC / 2];
  const centre = (place) => ecran(...milieu(place));
  return { box, k, ecran, milieu, centre, cliquer: (place) => page.mouse.click(...centre(place)) };
}

// La config de chaque PUT de la planche, vue à son départ (le serveur l'écrit
// un peu après). `enregistre(test)` : le délai d'enregistrement passé, la
// dernière dès qu'elle passe `test` ; `suivant()` : la première envoyée après
// l'appel.
export function suivrePlanche(page, id) {
  const puts = [];
  page.on('request', (r) => r.url().endsWith('/api/overlays/' + id) && r.method() === 'PUT' && puts.push(r.postDataJSON().config));
  return {
    puts,
    async enregistre(test = () => true) {
      await page.clock.runFor(500);
      return attendre(() => puts.length && test(puts.at(-1)) && puts.at(-1));
    },
    async suivant() {
      const n = puts.length;
      await page.clock.runFor(500);
      await attendre(() => puts.length > n);
      return puts.at(-1);
    },
  };
}
