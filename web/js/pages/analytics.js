// Page « Statistiques » : les chiffres des lives par période avec leur écart,
// jour par jour, les 40 derniers lives, la liste de tous ; et le détail d'un
// live (#/live/<id>). Exporte `courbe`, le graphique que « Mon live » reprend.

import { api } from '../api.js';
import { cleJour, dateLongue, dureeLive, geometrieCourbe, heureMinute, joursDe, jourCourt, LARGEUR_COURBE, PERIODES_STATS, plagesStats, pointProche, texteEcart, totaux } from '../stats-calculs.js';
import { avatar, choix, chargement, fmt, h, icone, imageCadeau, videBloc } from '../ui.js';
import { ecrireLocal as ecrire, lireLocal as lire } from '../stockage.js';

const SVG = 'http://www.w3.org/2000/svg';
const s = (balise, attrs = {}, ...enfants) => {
  const el = document.createElementNS(SVG, balise);
  for (const [k, v] of Object.entries(attrs)) if (v !== undefined && v !== null) el.setAttribute(k, String(v));
  el.append(...enfants);
  return el;
};
let numeroCourbe = 0;

// Le graphique : une ligne remplie d'un bord à l'autre, ou une barre par point.
export function courbe(points, { couleurs = ['#45e6ff', '#7a5cff'], hauteur = 220, format = fmt.nombre, barres = false } = {}) {
  if (!points?.length) return h('p', { class: 'vide courbe-vide' }, 'Pas de données.');
  const geo = geometrieCourbe(points, { hauteur, barres });
  const id = 'courbe-' + ++numeroCourbe;
  const svg = s('svg', { class: 'courbe', viewBox: `0 0 ${LARGEUR_COURBE} ${hauteur}`, preserveAspectRatio: 'none', width: '100%', height: hauteur, role: 'img' });
  svg.append(
    s('defs', {}, s('linearGradient', { id, x1: 0, x2: 1, y1: 0, y2: 0 }, s('stop', { offset: 0, 'stop-color': couleurs[0] }), s('stop', { offset: 1, 'stop-color': couleurs[1] }))),
  );
  for (const g of geo.guides) {
    svg.append(s('line', { class: 'courbe-guide', x1: 50, x2: LARGEUR_COURBE - 12, y1: g.y, y2: g.y }));
    const t = s('text', { class: 'courbe-graduation', x: 44, y: g.y + 4, 'text-anchor': 'end' });
    t.textContent = fmt.court(g.valeur);
    svg.append(t);
  }
  if (barres) for (const b of geo.barres) svg.append(s('rect', { class: 'courbe-barre', x: b.x, y: b.y, width: b.l, height: Math.max(0, b.h), rx: 2, fill: `url(#${id})` }));
  else {
    svg.append(s('path', { class: 'courbe-aire', d: geo.aire, fill: `url(#${id})`, 'fill-opacity': 0.22 }));
    svg.append(s('path', { class: 'courbe-ligne', d: geo.ligne, fill: 'none', stroke: `url(#${id})`, 'stroke-width': 2.5, 'vector-effect': 'non-scaling-stroke' }));
  }
  for (const e of geo.etiquettes) {
    const t = s('text', { class: 'courbe-etiquette', x: e.x, y: hauteur - 8, 'text-anchor': 'middle' });
    t.textContent = e.texte;
    svg.append(t);
  }
  const repere = s('line', { class: 'courbe-repere', y1: 14, y2: geo.bas, 'stroke-dasharray': '4 4', visibility: 'hidden' });
  svg.append(repere);
  let bulle = null;
  // La bulle vit dans body : elle part avec le graphique quand la page change.
  const garde = new MutationObserver(() => !svg.isConnected && cacher());
  const cacher = () => {
    repere.setAttribute('visibility', 'hidden');
    bulle?.remove();
    bulle = null;
    garde.disconnect();
  };
  svg.addEventListener('mousemove', (ev) => {
    const r = svg.getBoundingClientRect();
    if (!r.width) return;
    const i = pointProche(geo, ((ev.clientX - r.left) / r.width) * LARGEUR_COURBE);
    const p = geo.points[i];
    repere.setAttribute('x1', p.x);
    repere.setAttribute('x2', p.x);
    repere.setAttribute('visibility', 'visible');
    if (!bulle) {
      bulle = h('div', { class: 'courbe-bulle' });
      document.body.append(bulle);
      garde.observe(document.body, { childList: true, subtree: true });
    }
    bulle.textContent = `${points[i].titre || points[i].lib || ''} · ${format(points[i].y)}`;
    bulle.style.left = ev.clientX + 14 + 'px';
    bulle.style.top = ev.clientY - 34 + 'px';
  });
  svg.addEventListener('mouseleave', cacher);
  return svg;
}

const aLive = (id) => () => (location.hash = '#/live/' + encodeURIComponent(id));

function chiffre(label, valeur, ecart, cle) {
  const classe = ecart.startsWith('+') || ecart === 'nouveau' ? ' hausse' : ecart.startsWith('\u2212') ? ' baisse' : '';
  return h('div', { class: 'st-chiffre carte', dataset: { chiffre: cle } }, h('span', { class: 'st-label' }, label), h('strong', { class: 'st-valeur' }, valeur), ecart ? h('span', { class: 'st-ecart' + classe }, ecart) : null);
}

function tableau(colonnes, lignes) {
  return h('table', { class: 'table st-table' }, h('thead', null, h('tr', null, colonnes.map((c) => h('th', null, c)))), h('tbody', null, lignes));
}

const MESURES_JOURS = [
  ['pts', 'Pièces'],
  ['duree', 'Temps en live'],
  ['cadeaux', 'Cadeaux'],
  ['follows', 'Follows'],
  ['pic', 'Pic de spectateurs'],
  ['likes', 'Likes'],
];

// --- Statistiques ---------------------------------------------------------------------

async function pageStats(conteneur) {
  conteneur.append(h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'Statistiques'), h('p', null, 'Tes lives, en chiffres et en courbes.'))));
  const attente = chargement();
  conteneur.append(attente);
  const r = await api.get('stats').catch(() => null);
  attente.remove();
  const lives = (Array.isArray(r?.lives) ? r.lives : []).slice().sort((a, b) => (Number(a.debut) || 0) - (Number(b.debut) || 0));
  if (!lives.length) {
    conteneur.append(videBloc('Pas encore de live', 'Après ton premier live avec SOLK, tout apparaît ici.'));
    return;
  }
  const maintenant = Date.now();
  let periode = PERIODES_STATS.some((p) => p.cle === lire('kyv-stats-periode')) ? lire('kyv-stats-periode') : 'jour';
  let mesure = MESURES_JOURS.some(([k]) => k === lire('kyv-stats-mesure')) ? lire('kyv-stats-mesure') : 'pts';
  const bloc = h('section', { class: 'st-periode' });
  const dessiner = () => {
    const P = PERIODES_STATS.find((p) => p.cle === periode);
    const pl = plagesStats(periode, new Date(maintenant));
    const a = totaux(lives, pl.debut, pl.fin, maintenant);
    const b = totaux(lives, pl.avantDebut, pl.avantFin, maintenant);
    const jours = joursDe(pl.debut, pl.fin, new Date(maintenant));
    const jourDernier = jours.at(-1) ?? pl.debut;
    const titreJours = jours.length <= 1 ? dateLongue(pl.debut) : `du ${dateLongue(pl.debut)} au ${dateLongue(jourDernier)}`;
    const contenu = [];
    if (a.lives) {
      contenu.push(
        h(
          'div',
          { class: 'st-chiffres' },
          chiffre('Lives', fmt.nombre(a.lives), texteEcart(b.lives, a.lives), 'lives'),
          chiffre('Temps en live', fmt.duree(a.duree), texteEcart(b.duree, a.duree), 'duree'),
          chiffre('Pièces', fmt.nombre(a.pts), texteEcart(b.pts, a.pts), 'pts'),
          chiffre('Cadeaux', fmt.nombre(a.cadeaux), texteEcart(b.cadeaux, a.cadeaux), 'cadeaux'),
          chiffre('Nouveaux follows', fmt.nombre(a.follows), texteEcart(b.follows, a.follows), 'follows'),
          chiffre('Likes', fmt.court(a.likes), texteEcart(b.likes, a.likes), 'likes'),
          chiffre('Pic de spectateurs', fmt.nombre(a.pic), texteEcart(b.pic, a.pic), 'pic'),
          chiffre('Pièces par heure', fmt.nombre(a.parHeure), texteEcart(b.parHeure, a.parHeure), 'parHeure'),
        ),
      );
      const parJour = new Map();
      for (const l of lives) {
        const d = Number(l.debut) || 0;
        if (d < pl.debut || d >= pl.fin) continue;
        const k = cleJour(d);
        if (!parJour.has(k)) parJour.set(k, []);
        parJour.get(k).push(l);
      }
      if (jours.length > 1) {
        const zone = h('div', { class: 'st-jours-courbe' });
        const dessinerCourbe = () => {
          const pts = jours.map((j) => {
            const t = totaux(parJour.get(cleJour(j)) || [], -Infinity, Infinity, maintenant);
            return { y: t[mesure], lib: jourCourt(j), titre: dateLongue(j) };
          });
          zone.replaceChildren(courbe(pts, { barres: true, format: mesure === 'duree' ? fmt.duree : fmt.nombre }));
        };
        dessinerCourbe();
        contenu.push(
          h(
            'div',
            { class: 'carte st-carte' },
            h(
              'div',
              { class: 'st-carte-tete' },
              h('h3', null, 'Jour par jour'),
              choix(MESURES_JOURS, mesure, (v) => {
                mesure = v;
                ecrire('kyv-stats-mesure', v);
                dessinerCourbe();
              }),
            ),
            zone,
          ),
        );
      }
      const lignes = [];
      for (const k of [...parJour.keys()].sort().reverse()) {
        const ls = parJour.get(k);
        const t = totaux(ls, -Infinity, Infinity, maintenant);
        const details = ls.map((l) =>
          h(
            'tr',
            { class: 'st-sous', hidden: true, onclick: aLive(l.id) },
            h('td', null, 'Live de ' + heureMinute(l.debut)),
            h('td', null, ''),
            h('td', null, fmt.duree(dureeLive(l, maintenant))),
            h('td', null, fmt.nombre(l.pts)),
            h('td', null, fmt.nombre(l.cadeaux)),
            h('td', null, fmt.nombre(l.follows)),
            h('td', null, fmt.court(l.likes)),
            h('td', null, fmt.nombre(l.specMax)),
          ),
        );
        lignes.push(
          h(
            'tr',
            { class: 'st-jour', onclick: () => details.forEach((d) => (d.hidden = !d.hidden)) },
            h('td', null, dateLongue(ls[0].debut)),
            h('td', null, fmt.nombre(t.lives)),
            h('td', null, fmt.duree(t.duree)),
            h('td', null, fmt.nombre(t.pts)),
            h('td', null, fmt.nombre(t.cadeaux)),
            h('td', null, fmt.nombre(t.follows)),
            h('td', null, fmt.court(t.likes)),
            h('td', null, fmt.nombre(t.pic)),
          ),
          details,
        );
      }
      contenu.push(h('div', { class: 'carte st-carte' }, tableau(['Jour', 'Lives', 'Durée', 'Pièces', 'Cadeaux', 'Follows', 'Likes', 'Pic'], lignes)));
    } else {
      contenu.push(
        h(
          'div',
          { class: 'carte st-rien' },
          h('h3', null, 'Pas de live sur cette période'),
          h('p', null, b.lives ? `Pour comparer : ${fmt.nombre(b.lives)} live${b.lives > 1 ? 's' : ''} et ${fmt.nombre(b.pts)} pièces sur ${P.avant}.` : 'Dès ton prochain live, tout apparaît ici.'),
        ),
      );
    }
    bloc.replaceChildren(
      h(
        'div',
        { class: 'st-periode-tete' },
        choix(
          PERIODES_STATS.map((p) => [p.cle, p.nom]),
          periode,
          (v) => {
            periode = v;
            ecrire('kyv-stats-periode', v);
            dessiner();
          },
        ),
        h('h2', null, P.nom, h('small', null, ' · ' + titreJours)),
        h('p', { class: 'st-comparaison' }, P.comparaison),
      ),
      contenu,
    );
  };
  dessiner();

  const derniers = lives.slice(-40);
  const MESURES_40 = [
    ['pts', 'Pièces'],
    ['specMax', 'Pic de spectateurs'],
    ['follows', 'Follows'],
    ['likes', 'Likes'],
  ];
  let m40 = 'pts';
  const zone40 = h('div');
  const dessiner40 = () => zone40.replaceChildren(courbe(derniers.map((l) => ({ y: Number(l[m40]) || 0, lib: jourCourt(l.debut), titre: `${dateLongue(l.debut)} ${heureMinute(l.debut)}` })), { barres: true }));
  dessiner40();
  const tous = lives
    .slice()
    .reverse()
    .map((l) =>
      h(
        'tr',
        { class: 'st-live', dataset: { id: l.id }, onclick: aLive(l.id) },
        h('td', null, fmt.dateHeure(l.debut), l.src === 'tik360' ? h('span', { class: 'cl-badge cl-avant' }, 'Avant SOLK') : !Number(l.fin) ? h('span', { class: 'badge-direct' }, 'En cours') : null),
        h('td', null, fmt.duree(dureeLive(l, maintenant))),
        h('td', null, fmt.nombre(l.specMax)),
        h('td', null, fmt.nombre(l.pts)),
        h('td', null, fmt.nombre(l.cadeaux)),
        h('td', null, fmt.nombre(l.follows)),
        h('td', null, fmt.court(l.likes)),
        h('td', null, fmt.nombre(l.messages)),
      ),
    );
  conteneur.append(
    bloc,
    h(
      'div',
      { class: 'carte st-carte' },
      h(
        'div',
        { class: 'st-carte-tete' },
        h('h3', null, 'Tes 40 derniers lives'),
        choix(MESURES_40, m40, (v) => {
          m40 = v;
          dessiner40();
        }),
      ),
      zone40,
    ),
    h('div', { class: 'carte st-carte' }, h('h3', null, 'Tous les lives'), tableau(['Date', 'Durée', 'Pic', 'Pièces', 'Cadeaux', 'Follows', 'Likes', 'Messages'], tous)),
  );
}

// --- Détail d'un live ------------------------------------------------------------------

const COLONNES_MINUTE = [
  [1, 'Spectateurs'],
  [2, 'Pièces'],
  [3, 'Likes'],
  [4, 'Follows'],
  [5, 'Messages'],
];

async function pageLive(conteneur, id) {
  const attente = chargement();
  conteneur.append(attente);
  const l = await api.get('lives/' + encodeURIComponent(id)).catch(() => null);
  attente.remove();
  if (!l || typeof l !== 'object') {
    conteneur.append(videBloc('Live introuvable'));
    return;
  }
  const maintenant = Date.now();
  const duree = dureeLive(l, maintenant);
  const top = Array.isArray(l.top) ? l.top : [];
  const populaires = Array.isArray(l.populaires) ? l.populaires : [];
  const serie = Array.isArray(l.serie) ? l.serie : [];
  const contenu = [
    h(
      'div',
      { class: 'entete-page' },
      h('a', { class: 'btn-icone', href: '#/analytics', title: 'Retour', 'aria-label': 'Retour' }, icone('gauche')),
      h('div', null, h('h1', null, 'Live du ' + fmt.dateHeure(l.debut)), h('p', null, fmt.duree(duree) + (l.src === 'tik360' ? ' · avant SOLK' : '') + (!Number(l.fin) ? ' · en cours' : ''))),
    ),
    h(
      'div',
      { class: 'st-chiffres' },
      chiffre('Pic de spectateurs', fmt.nombre(l.specMax), '', 'pic'),
      chiffre('Pièces', fmt.nombre(l.pts), '', 'pts'),
      chiffre('Cadeaux', fmt.nombre(l.cadeaux), '', 'cadeaux'),
      chiffre('Follows', fmt.nombre(l.follows), '', 'follows'),
      chiffre('Likes', fmt.court(l.likes), '', 'likes'),
      chiffre('Messages', fmt.nombre(l.messages), '', 'messages'),
      chiffre('Donateurs', fmt.nombre(l.donateurs), '', 'donateurs'),
      chiffre('Pièces par heure', fmt.nombre(duree > 60 ? (Number(l.pts) || 0) / (duree / 3600) : 0), '', 'parHeure'),
    ),
  ];
  if (serie.length >= 2) {
    let col = 1;
    const zone = h('div');
    const dessiner = () => zone.replaceChildren(courbe(serie.map((r) => ({ y: Number(r[col]) || 0, lib: heureMinute(r[0]) })), { barres: col !== 1 }));
    dessiner();
    contenu.push(
      h(
        'div',
        { class: 'carte st-carte' },
        h(
          'div',
          { class: 'st-carte-tete' },
          h('h3', null, 'Minute par minute'),
          choix(COLONNES_MINUTE, col, (v) => {
            col = v;
            dessiner();
          }),
        ),
        zone,
      ),
    );
  }
  contenu.push(
    h(
      'div',
      { class: 'st-deux' },
      h(
        'div',
        { class: 'carte st-carte' },
        h('h3', null, 'Meilleurs donateurs'),
        top.length
          ? top.map((t, i) => h('div', { class: 'st-donateur' }, h('span', { class: 'cl-rang' }, String(t.rang || i + 1)), avatar(t.user?.pic, t.user?.nick || t.user?.unique, 30), h('span', { class: 'st-nom' }, t.user?.nick || t.user?.unique || ''), h('strong', null, fmt.nombre(t.valeur))))
          : h('p', { class: 'vide' }, 'Pas de détail pour ce live.'),
      ),
      h(
        'div',
        { class: 'carte st-carte' },
        h('h3', null, 'Cadeaux les plus envoyés'),
        populaires.length
          ? populaires.map((c) => h('div', { class: 'st-donateur' }, imageCadeau({ img: c.img }, 30), h('span', { class: 'st-nom' }, c.nom || ''), h('span', null, '×' + fmt.nombre(c.count)), h('strong', null, fmt.nombre(c.pts) + ' pièces')))
          : h('p', { class: 'vide' }, 'Pas de détail pour ce live.'),
      ),
    ),
  );
  conteneur.append(contenu);
}

export default {
  async rendre(conteneur, args, ctx) {
    if (ctx?.route === 'live') return pageLive(conteneur, args[0] || '');
    return pageStats(conteneur);
  },
};

