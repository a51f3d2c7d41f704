// Carte « Les tableaux de tes lives » d'un enchaînement d'objectifs : la
// liste des bilans, le tableau d'un live dessiné sur une toile, montré et
// exporté en PNG dans Téléchargements › SOLK.

import { api, imageDistante } from './api.js';
import { couper, dateLongueHeure, HAUT_ENTETE, LARGEUR, ligneResume, MARGE, miseEnPageTableau, NOM_MAX_PX, nomFichierTableau, nomUser, X_NOM, X_PHOTOS } from './bilans-calculs.js';
import { bouton, bulle, fenetre, h } from './ui.js';
import { paireLettre, initiale } from './ui-calculs.js';

const ATTENTE_PHOTO_MS = 8000;
const POLICE = "'Inter', system-ui, sans-serif";

// Les images par défaut des sortes d'étapes, prises au widget quand il est là.
async function imagesDefaut() {
  try {
    return (await import('../overlay/widgets/enchainement-objectifs.js')).IMAGES || {};
  } catch {
    return {};
  }
}

// Une image par le proxy ; null quand elle manque ou n'arrive pas en 8 s.
export function chargerImage(adresse) {
  const a = imageDistante(adresse);
  if (!a) return Promise.resolve(null);
  return new Promise((resolve) => {
    const im = new Image();
    const fin = (v) => {
      clearTimeout(minuteur);
      resolve(v);
    };
    const minuteur = setTimeout(() => fin(null), ATTENTE_PHOTO_MS);
    im.onload = () => fin(im);
    im.onerror = () => fin(null);
    im.src = a;
  });
}

function disque(g, x, y, r) {
  g.beginPath();
  g.arc(x, y, r, 0, Math.PI * 2);
}

function photoRonde(g, im, u, x, y, taille, anneau) {
  const r = taille / 2;
  g.save();
  disque(g, x + r, y + r, r);
  g.clip();
  if (im) g.drawImage(im, x, y, taille, taille);
  else {
    const [a, b] = paireLettre(nomUser(u));
    const d = g.createLinearGradient(x, y, x + taille, y + taille);
    d.addColorStop(0, a);
    d.addColorStop(1, b);
    g.fillStyle = d;
    g.fillRect(x, y, taille, taille);
    g.fillStyle = '#fff';
    g.font = `800 ${Math.round(taille * 0.45)}px ${POLICE}`;
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText(initiale(nomUser(u)), x + r, y + r + 1);
  }
  g.restore();
  g.lineWidth = anneau ? 4 : 3;
  g.strokeStyle = anneau ? '#ffc83d' : '#0d0b1a';
  disque(g, x + r, y + r, r);
  g.stroke();
}

// Le tableau d'un live sur une toile neuve.
export async function dessinerTableau(donnees) {
  const m = miseEnPageTableau(donnees, await imagesDefaut());
  const toile = document.createElement('canvas');
  toile.width = m.largeur;
  toile.height = m.hauteur;
  const g = toile.getContext('2d');
  await document.fonts?.ready;
  const photos = new Map();
  const attentes = [];
  for (const r of m.rangees) {
    attentes.push(chargerImage(r.img).then((im) => (r.image = im)));
    for (const u of r.contributeurs.slice(0, r.photos.montrees)) {
      const k = u.pic || '';
      if (k && !photos.has(k)) photos.set(k, chargerImage(k));
    }
  }
  await Promise.all([...attentes, ...photos.values()]);
  const photoDe = async (u) => (u.pic ? photos.get(u.pic) : null);

  // Fond sombre et deux lueurs douces.
  g.fillStyle = '#0d0b1a';
  g.fillRect(0, 0, m.largeur, m.hauteur);
  for (const [x, y, c] of [
    [m.largeur * 0.85, 0, 'rgba(122, 92, 255, 0.28)'],
    [m.largeur * 0.1, m.hauteur, 'rgba(62, 230, 255, 0.2)'],
  ]) {
    const d = g.createRadialGradient(x, y, 0, x, y, 520);
    d.addColorStop(0, c);
    d.addColorStop(1, 'rgba(0, 0, 0, 0)');
    g.fillStyle = d;
    g.fillRect(0, 0, m.largeur, m.hauteur);
  }

  // En-tête.
  g.textBaseline = 'alphabetic';
  g.textAlign = 'left';
  g.fillStyle = '#9d97c7';
  g.font = `700 20px ${POLICE}`;
  g.letterSpacing = '6px';
  g.fillText('TABLEAU DU LIVE', MARGE, 80);
  g.letterSpacing = '0px';
  g.font = `800 46px ${POLICE}`;
  const pastilleL = 250;
  g.fillStyle = '#ffffff';
  g.fillText(couper(m.titre, LARGEUR - 2 * MARGE - pastilleL - 20, (t) => g.measureText(t).width), MARGE, 140);
  g.font = `500 24px ${POLICE}`;
  g.fillStyle = '#c8c3ea';
  g.fillText(m.date, MARGE, 184);
  g.font = `800 26px ${POLICE}`;
  const lp = g.measureText(m.pastille).width + 40;
  const xp = LARGEUR - MARGE - lp;
  g.fillStyle = 'rgba(255, 200, 61, 0.16)';
  g.beginPath();
  g.roundRect(xp, 104, lp, 52, 26);
  g.fill();
  g.fillStyle = '#ffc83d';
  g.fillText(m.pastille, xp + 20, 139);
  if (m.points) {
    g.font = `600 20px ${POLICE}`;
    g.fillStyle = '#c8c3ea';
    g.textAlign = 'right';
    g.fillText(m.points, LARGEUR - MARGE, 190);
    g.textAlign = 'left';
  }

  if (m.vide) {
    g.font = `500 28px ${POLICE}`;
    g.fillStyle = '#9d97c7';
    g.textAlign = 'center';
    g.fillText(m.vide, LARGEUR / 2, HAUT_ENTETE + m.hautRangee / 2 + 10);
    g.textAlign = 'left';
  }

  for (const r of m.rangees) {
    const milieu = r.y + m.hautRangee / 2;
    g.fillStyle = 'rgba(255, 255, 255, 0.04)';
    g.beginPath();
    g.roundRect(MARGE - 16, r.y + 6, LARGEUR - 2 * MARGE + 32, m.hautRangee - 12, 18);
    g.fill();
    g.fillStyle = '#2a2450';
    disque(g, MARGE + 22, milieu, 22);
    g.fill();
    g.fillStyle = '#fff';
    g.font = `800 20px ${POLICE}`;
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText(String(r.numero), MARGE + 22, milieu + 1);
    g.textAlign = 'left';
    if (r.image) g.drawImage(r.image, MARGE + 56, milieu - m.tailleImage / 2, m.tailleImage, m.tailleImage);
    g.font = `800 ${m.serre ? 24 : 28}px ${POLICE}`;
    g.fillStyle = '#fff';
    g.fillText(couper(r.nom, NOM_MAX_PX, (t) => g.measureText(t).width), X_NOM, milieu - (m.serre ? 12 : 16));
    g.font = `500 ${m.serre ? 17 : 19}px ${POLICE}`;
    g.fillStyle = '#9d97c7';
    g.fillText(`${r.heure} · ${r.personnes}`, X_NOM, milieu + (m.serre ? 16 : 20));
    const { taille, pas } = m.photo;
    for (let i = 0; i < r.photos.montrees; i++) {
      const u = r.contributeurs[i];
      photoRonde(g, await photoDe(u), u, X_PHOTOS + i * pas, milieu - taille / 2, taille, i === 0);
    }
    if (r.photos.reste) {
      const x = X_PHOTOS + r.photos.montrees * pas;
      g.fillStyle = '#2a2450';
      disque(g, x + taille / 2, milieu, taille / 2);
      g.fill();
      g.fillStyle = '#fff';
      g.font = `800 ${Math.round(taille * 0.34)}px ${POLICE}`;
      g.textAlign = 'center';
      g.fillText('+' + r.photos.reste, x + taille / 2, milieu + 1);
      g.textAlign = 'left';
    }
    g.textBaseline = 'alphabetic';
  }

  g.font = `700 20px ${POLICE}`;
  g.fillStyle = '#6f6a96';
  g.textAlign = 'center';
  g.fillText('SOLK · QVN Studio', LARGEUR / 2, m.hauteur - 38);
  return toile;
}

async function exporter(overlay, resume, bouton, toileDeja) {
  const texte = bouton.querySelector('span');
  const avant = texte.textContent;
  bouton.disabled = true;
  texte.textContent = 'Je prépare l’image…';
  try {
    const toile = toileDeja || (await dessinerTableau(await api.get(`bilans-objectifs/${encodeURIComponent(overlay.id)}/${encodeURIComponent(resume.cle)}`)));
    const r = await api.post('export-png', { dossier: overlay.nom || 'Enchaînement des objectifs', fichier: nomFichierTableau(resume.debut), png: toile.toDataURL('image/png') });
    bulle('Tableau exporté dans Téléchargements › SOLK.', 'ok', 5000);
    if (r?.chemin) api.post('export-png/ouvrir', { chemin: r.chemin }).catch(() => {});
  } catch (e) {
    bulle('L’export n’a pas marché : ' + (e?.message || e), 'erreur', 5000);
  } finally {
    bouton.disabled = false;
    texte.textContent = avant;
  }
}

async function voir(overlay, resume) {
  let toile;
  try {
    toile = await dessinerTableau(await api.get(`bilans-objectifs/${encodeURIComponent(overlay.id)}/${encodeURIComponent(resume.cle)}`));
  } catch (e) {
    bulle('Impossible d’ouvrir ce tableau : ' + (e?.message || e), 'erreur', 5000);
    return;
  }
  const img = h('img', { class: 'bilan-image', alt: 'Tableau du live', src: toile.toDataURL('image/png'), dataset: { largeur: String(toile.width), hauteur: String(toile.height) } });
  const b = bouton('Exporter en image', { classe: 'principal', icone: 'exporter', onclick: () => exporter(overlay, resume, b, toile) });
  const f = fenetre({ titre: 'Tableau du live · ' + dateLongueHeure(resume.debut), corps: img, boutons: [b] });
  f.fen.classList.add('fenetre-bilan');
  f.fen.style.width = 'min(980px, 100%)';
}

// La carte des bilans d'un overlay {id, nom}.
export function carteBilans(overlay) {
  const liste = h('div', { class: 'bilans-liste' });
  const carte = h(
    'section',
    { class: 'carte carte-bilans' },
    h('h3', null, 'Les tableaux de tes lives'),
    h('p', { class: 'champ-aide' }, 'À chaque live, SOLK retient chaque objectif atteint et tous ceux qui l’ont réussi. Un tableau par live, à exporter en image.'),
    liste,
  );
  const vide = () => liste.replaceChildren(h('p', { class: 'vide' }, 'Pas encore de tableau : il se remplit tout seul pendant ton prochain live.'));
  api
    .get('bilans-objectifs/' + encodeURIComponent(overlay?.id || ''))
    .then((r) => {
      const bilans = Array.isArray(r?.bilans) ? r.bilans : [];
      if (!bilans.length) return vide();
      liste.replaceChildren(
        bilans.slice(0, 30).map((s) => {
          const exp = bouton('Exporter', { icone: 'exporter', onclick: () => exporter(overlay, s, exp) });
          return h(
            'div',
            { class: 'bilan-ligne', dataset: { cle: s.cle } },
            h(
              'div',
              { class: 'bilan-textes' },
              h('strong', null, dateLongueHeure(s.debut), s.enCours ? h('span', { class: 'badge-direct' }, 'EN DIRECT') : null, s.live ? null : h('span', { class: 'bilan-hors' }, ' (hors live)')),
              h('span', { class: 'champ-aide' }, ligneResume(s)),
            ),
            bouton('Voir', { onclick: () => voir(overlay, s) }),
            exp,
          );
        }),
      );
    })
    .catch(vide);
  return carte;
}
