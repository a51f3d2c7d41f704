// Cartes obtenues pendant les lives : les lives à gauche, leurs cartes à
// droite (8 donateurs au plus, puis « +N »), fenêtre des donateurs d'une
// carte, et deux images PNG dessinées ici (résumé du live, affiche d'une
// carte) exportées dans « Cartes obtenues ».

import { api, imageDistante } from '../api.js';
import { nomFichierCarte, nomFichierLive } from '../overlays-calculs.js';
import { avatar, bouton, bulle, chargement, fenetre, h, videBloc } from '../ui.js';
import { chargerImage } from '../bilans.js';

const DOSSIER = 'Cartes obtenues';

const dateLongue = (ts) => new Date(ts).toLocaleDateString('fr-FR', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const heure = (ts) => new Date(ts).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit' });
const pseudoDe = (u) => u?.nickname || u?.uniqueId || u?.nom || '?';

function donateursDe(live) {
  const vus = new Map();
  for (const c of live.cartes || []) for (const u of c.equipe || []) vus.set(u.userId || u.uniqueId || pseudoDe(u), u);
  return [...vus.values()];
}

async function exporter(canvas, fichier) {
  try {
    const r = await api.post('export-png', { dossier: DOSSIER, fichier, png: canvas.toDataURL('image/png') });
    bulle('Image exportée dans Téléchargements › SOLK.', 'ok', 5000);
    if (r?.chemin) api.post('export-png/ouvrir', { chemin: r.chemin }).catch(() => {});
  } catch (e) {
    bulle('L’export n’a pas marché : ' + (e?.message || e), 'erreur', 5000);
  }
}

export async function imageResume(live) {
  const cartes = live.cartes || [];
  const cols = 4;
  const rangs = Math.max(1, Math.ceil(cartes.length / cols));
  const c = document.createElement('canvas');
  c.width = 1200;
  c.height = 220 + rangs * 330;
  const g = c.getContext('2d');
  g.fillStyle = '#0f0d1b';
  g.fillRect(0, 0, c.width, c.height);
  g.fillStyle = '#fff';
  g.font = '800 54px Inter, sans-serif';
  g.fillText('Cartes obtenues', 60, 100);
  g.font = '500 30px Inter, sans-serif';
  g.fillStyle = '#bdb6dc';
  g.fillText(`${dateLongue(live.debut)} · ${cartes.length} carte${cartes.length > 1 ? 's' : ''} · ${donateursDe(live).length} donateur${donateursDe(live).length > 1 ? 's' : ''}`, 60, 150);
  const imgs = await Promise.all(cartes.map((k) => chargerImage(k.img || k.cadeau)));
  cartes.forEach((k, i) => {
    const x = 60 + (i % cols) * 275;
    const y = 200 + Math.floor(i / cols) * 330;
    if (imgs[i]) g.drawImage(imgs[i], x, y, 240, 270);
    else {
      g.fillStyle = '#231f3a';
      g.fillRect(x, y, 240, 270);
    }
    g.fillStyle = '#fff';
    g.font = '700 24px Inter, sans-serif';
    g.fillText(String(k.nom || '').slice(0, 18), x, y + 305);
  });
  return c;
}

export async function imageAffiche(carte) {
  const c = document.createElement('canvas');
  c.width = 900;
  c.height = 1200;
  const g = c.getContext('2d');
  g.fillStyle = '#0f0d1b';
  g.fillRect(0, 0, c.width, c.height);
  const img = await chargerImage(carte.img || carte.cadeau);
  if (img) g.drawImage(img, 150, 120, 600, 800);
  g.fillStyle = '#fff';
  g.font = '800 56px Inter, sans-serif';
  g.textAlign = 'center';
  g.fillText(String(carte.nom || ''), 450, 1010);
  g.font = '500 30px Inter, sans-serif';
  g.fillStyle = '#bdb6dc';
  g.fillText(`${carte.rarete || ''} · ${(carte.equipe || []).map(pseudoDe).slice(0, 4).join(', ')}`, 450, 1070);
  return c;
}

function fenetreDonateurs(carte) {
  const f = fenetre({
    titre: carte.nom || 'Carte',
    taille: 'petite',
    corps: h(
      'ul',
      { class: 'donateurs-liste' },
      (carte.equipe || []).map((u) => h('li', null, avatar(u.profilePictureUrl || u.pic || '', pseudoDe(u), 28), h('span', null, pseudoDe(u)))),
    ),
    boutons: [
      bouton('Exporter l’affiche (PNG)', { onclick: async () => exporter(await imageAffiche(carte), nomFichierCarte(carte.nom || 'carte', carte.ts || Date.now())) }),
      bouton('Fermer', { onclick: () => f.fermer() }),
    ],
  });
}

export default {
  async rendre(conteneur) {
    conteneur.append(chargement());
    const r = await api.get('cartes-obtenues').catch(() => null);
    const lives = Array.isArray(r?.lives) ? r.lives : [];
    if (!lives.length) {
      conteneur.replaceChildren(h('h1', null, 'Cartes obtenues'), videBloc('Aucune carte obtenue', 'Les cartes gagnées pendant tes lives avec l’overlay de collection arrivent ici.'));
      return;
    }
    let choisi = 0;
    const gauche = h('div', { class: 'lives-cartes' });
    const droite = h('div', { class: 'cartes-du-live' });
    const dessiner = () => {
      gauche.replaceChildren(
        ...lives.map((l, i) =>
          h(
            'button',
            { type: 'button', class: 'live-cartes' + (i === choisi ? ' actif' : ''), dataset: { index: String(i) }, onclick: () => ((choisi = i), dessiner()) },
            h('strong', null, dateLongue(l.debut)),
            h('small', null, `${heure(l.debut)} – ${l.fin ? heure(l.fin) : '…'}`),
            h('small', null, `${l.cartes.length} carte${l.cartes.length > 1 ? 's' : ''} · ${donateursDe(l).length} donateur${donateursDe(l).length > 1 ? 's' : ''}`),
            l.enCours ? h('span', { class: 'en-direct' }, 'EN DIRECT') : null,
          ),
        ),
      );
      const live = lives[choisi];
      droite.replaceChildren(
        h('div', { class: 'entete-page' }, h('h2', null, dateLongue(live.debut)), bouton('Exporter le résumé (PNG)', { icone: 'exporter', onclick: async () => exporter(await imageResume(live), nomFichierLive(live.debut)) })),
        h(
          'div',
          { class: 'grille-cartes' },
          live.cartes.map((k) =>
            h(
              'button',
              { type: 'button', class: 'carte carte-obtenue', onclick: () => fenetreDonateurs(k) },
              k.img || k.cadeau ? h('img', { class: 'carte-img', src: imageDistante(k.img || k.cadeau), alt: '' }) : null,
              h('strong', null, k.nom || 'Carte'),
              h('small', null, [k.rarete, k.nomOverlay].filter(Boolean).join(' · ')),
              h(
                'div',
                { class: 'donateurs-carte' },
                (k.equipe || []).slice(0, 8).map((u) => avatar(u.profilePictureUrl || u.pic || '', pseudoDe(u), 24)),
                (k.equipe || []).length > 8 ? h('span', { class: 'plus' }, '+' + ((k.equipe || []).length - 8)) : null,
              ),
            ),
          ),
        ),
      );
    };
    conteneur.replaceChildren(h('h1', null, 'Cartes obtenues'), h('div', { class: 'page-cartes' }, gauche, droite));
    dessiner();
  },
};
