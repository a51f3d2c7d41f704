// « Mon live » : le live en ce moment (#/monlive), la liste des lives
// (#/meslives) et le topo d'un live (#/topo/<id>).

import { api } from '../api.js';
import { filDirect, flasher, FLASH_DEFAUT, reglerFlash } from '../fil-direct.js';
import { chrono, cleSuivi, diamants, filtrerLives, fusionnerCombo, momentsForts, nomLigne, parHeure, PERIODES_MESLIVES, resumeLives, Suivis, texteFollows, timeline, versLigne } from '../monlive-calculs.js';
import { dateLongue, dureeLive, heureMinute, moisAnnee } from '../stats-calculs.js';
import { avatar, bouton, bulle, chargement, choix, fmt, h, icone, imageCadeau, recherche, videBloc } from '../ui.js';
import { courbe } from './analytics.js';
import { ecrireLocal as ecrire, lireLocal as lire } from '../stockage.js';

export { diamants, texteFollows, versLigne };

const nb = (v) => Number(v) || 0;

const TEXTES_SUIVI = { follow: 'te suit', subscribe: 's’est abonné', superfan: 'est super fan', share: 'a partagé le live', unfollow: 'ne te suit plus' };

// Une ligne de fil (cadeau, message ou suivi).
export function elementLigne(l) {
  const classe = 'ml-ligne ty-' + l.ty + (l.test ? ' test' : '') + (l.ty === 'unfollow' ? ' rouge' : '');
  const heure = h('time', { class: 'ml-heure' }, heureMinute(l.t));
  if (l.ty === 'gift')
    return h(
      'div',
      { class: classe, dataset: { k: l.k || '' } },
      imageCadeau({ img: l.gi }, 38),
      h('div', { class: 'ml-textes' }, h('strong', null, nomLigne(l)), h('span', { class: 'ml-cadeau' }, (nb(l.c) > 1 ? nb(l.c) + ' × ' : '') + (l.g || ''))),
      h('span', { class: 'ml-diamants' }, diamants(l.v)),
      heure,
    );
  if (l.ty === 'chat') return h('div', { class: classe }, avatar(l.p, nomLigne(l), 30), h('div', { class: 'ml-textes' }, h('strong', null, nomLigne(l)), h('span', { class: 'ml-message' }, l.m || '')), heure);
  return h('div', { class: classe }, avatar(l.p, nomLigne(l), 30), h('div', { class: 'ml-textes' }, h('strong', null, nomLigne(l)), h('span', null, TEXTES_SUIVI[l.ty] || '')), heure);
}

function repliable(nom, titre, corps) {
  const d = h('details', { class: 'ml-repliable carte', open: lire('kyv-ml-' + nom) === '1', dataset: { section: nom } }, h('summary', null, titre), corps);
  d.addEventListener('toggle', () => ecrire('kyv-ml-' + nom, d.open ? '1' : '0'));
  return d;
}

function tuile(label, valeur, dessous, cle, saute) {
  return h('div', { class: 'ml-tuile carte', dataset: { tuile: cle } }, h('span', { class: 'ml-label' }, label), h('strong', { class: 'ml-valeur' + (saute ? ' saut' : '') }, valeur), h('span', { class: 'ml-dessous' }, dessous || ''));
}

function carteTops(top, populaires) {
  return h(
    'div',
    { class: 'ml-deux' },
    h(
      'div',
      { class: 'carte ml-carte', dataset: { carte: 'top' } },
      h('h3', null, 'Meilleurs donateurs du live'),
      top.length
        ? top.map((t, i) => h('div', { class: 'ml-rangee' }, h('span', { class: 'ml-rang' }, String(t.rang || i + 1)), avatar(t.user?.pic, t.user?.nick || t.user?.unique, 30), h('span', { class: 'ml-nom' }, t.user?.nick || t.user?.unique || ''), h('strong', null, diamants(t.valeur) + ' diamants')))
        : h('p', { class: 'vide' }, 'Personne pour l’instant.'),
    ),
    h(
      'div',
      { class: 'carte ml-carte', dataset: { carte: 'populaires' } },
      h('h3', null, 'Cadeaux les plus envoyés'),
      populaires.length
        ? populaires.map((c) => h('div', { class: 'ml-rangee' }, imageCadeau({ img: c.img }, 30), h('span', { class: 'ml-nom' }, c.nom || ''), h('span', null, '×' + fmt.nombre(c.count)), h('strong', null, diamants(c.pts) + ' diamants')))
        : h('p', { class: 'vide' }, 'Aucun cadeau pour l’instant.'),
    ),
  );
}

// --- En ce moment ---------------------------------------------------------------------

async function pageDirect(conteneur, ctx) {
  conteneur.append(chargement());
  const [premieres, reglages] = await Promise.all([api.get('monlive').catch(() => null), api.get('reglages').catch(() => null)]);
  conteneur.replaceChildren();
  reglerFlash({ ...FLASH_DEFAUT, ...(reglages?.monlive?.epingle || {}) });
  if (!premieres) {
    conteneur.append(videBloc('SOLK ne répond pas', 'Réessaie dans un instant.'));
    return;
  }
  const st = { d: null, enDirect: null, live: null, spect: 0, total: 0, pseudo: '', suivis: new Suivis(), gifts: [] };
  const statut = h('p');
  const banniere = h('section', { class: 'ml-banniere carte' });
  const tuiles = h('section', { class: 'ml-tuiles' });
  const fils = {
    cadeaux: filDirect({ classe: 'ml-fil' }),
    messages: filDirect({ classe: 'ml-fil' }),
    follows: filDirect({ classe: 'ml-fil' }),
  };
  const compteurs = { cadeaux: h('span', { class: 'ml-compteur' }), messages: h('span', { class: 'ml-compteur' }), follows: h('span', { class: 'ml-compteur' }) };
  const colonne = (cle, titre) => h('div', { class: 'ml-colonne', dataset: { fil: cle } }, h('h3', null, titre, compteurs[cle]), fils[cle].el);
  const colonnes = { cadeaux: colonne('cadeaux', 'Cadeaux en direct'), messages: colonne('messages', 'Messages en direct'), follows: colonne('follows', 'Followers et abonnés') };
  const tops = h('div');
  const zoneCourbe = h('div');
  const sectionCourbe = repliable('courbe', 'Minute par minute', zoneCourbe);
  let colCourbe = 1;

  conteneur.append(
    h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'Mon live'), statut)),
    banniere,
    tuiles,
    repliable('fils', 'Cadeaux, messages et followers en direct', h('div', { class: 'ml-colonnes' }, colonnes.cadeaux, colonnes.messages, colonnes.follows)),
    repliable('tops', 'Meilleurs donateurs et cadeaux du live', tops),
    sectionCourbe,
  );

  const dessinerBanniere = () => {
    const l = st.live;
    if (st.enDirect && l) {
      statut.textContent = 'En direct depuis ' + heureMinute(l.debut) + (st.pseudo ? ' · @' + st.pseudo : '');
      banniere.className = 'ml-banniere carte en-direct';
      banniere.replaceChildren(
        h('span', { class: 'ml-point' }),
        h('strong', { class: 'ml-etat' }, 'EN DIRECT'),
        h('span', { class: 'ml-chrono' }, chrono(l.debut)),
        h('span', { class: 'ml-debut' }, 'Commencé à ' + heureMinute(l.debut)),
        bouton('Voir le topo', { classe: 'principal', onclick: () => (location.hash = '#/topo/' + encodeURIComponent(l.id)) }),
      );
      return;
    }
    statut.textContent = 'Tout ce qui se passe pendant ton live, en direct : diamants, cadeaux, messages, followers.';
    banniere.className = 'ml-banniere carte';
    const d = st.d?.dernier;
    banniere.replaceChildren(
      h('span', { class: 'ml-point gris' }),
      h('strong', { class: 'ml-etat' }, 'Pas en live'),
      d
        ? [
            h('span', null, `Ton dernier live : ${dateLongue(d.debut)}, ${heureMinute(d.debut)} → ${heureMinute(d.fin)} · ${diamants(d.pts)} diamants reçus`),
            bouton('Voir son topo', { onclick: () => (location.hash = '#/topo/' + encodeURIComponent(d.id)) }),
          ]
        : h('span', null, 'Dès que tu passes en live, tout s’affiche ici.'),
    );
  };

  const dessinerTuiles = (sauts = []) => {
    const l = st.enDirect ? st.live : null;
    const tiret = '—';
    const v = (x, f = fmt.nombre) => (l ? f(x) : tiret);
    let followers;
    let dessousF = '';
    if (st.total > 0) {
      followers = fmt.nombre(st.total);
      dessousF = l ? texteFollows(l) + ' pendant ce live' : 'sur ton compte TikTok';
    } else {
      followers = l ? texteFollows(l) : tiret;
      if (l && nb(l.unfollows)) dessousF = `${fmt.nombre(l.unfollows)} désabonné${nb(l.unfollows) > 1 ? 's' : ''} · ${fmt.nombre(l.follows)} restent`;
    }
    const secondes = l ? Math.floor((Date.now() - nb(l.debut)) / 1000) : 0;
    const ph = l ? parHeure(l.points, secondes) : null;
    const s = new Set(sauts);
    tuiles.replaceChildren(
      tuile('Diamants reçus', v(l?.points, diamants), l ? fmt.nombre(l.donateurs) + ' donateurs' : '', 'points', s.has('points')),
      tuile('Cadeaux', v(l?.cadeaux), '', 'cadeaux', s.has('cadeaux')),
      tuile('Donateurs', v(l?.donateurs), '', 'donateurs', s.has('donateurs')),
      tuile('Followers', followers, dessousF, 'followers', s.has('followers')),
      tuile('Messages', v(l?.messages), l ? fmt.nombre(l.chatteurs) + ' personnes' : '', 'messages', s.has('messages')),
      tuile('Spectateurs', l ? fmt.nombre(st.spect) : tiret, l ? 'pic : ' + fmt.nombre(Math.max(nb(l.spectateursMax), st.spect)) : '', 'spectateurs', s.has('spectateurs')),
      tuile('Likes', v(l?.likes, fmt.court), '', 'likes', s.has('likes')),
      tuile('Partages', v(l?.partages), '', 'partages', s.has('partages')),
      tuile('Diamants par heure', l && ph !== null ? diamants(ph) : tiret, l && ph === null ? 'après 10 min de live' : '', 'parHeure', s.has('points')),
    );
    compteurs.cadeaux.textContent = l ? ' ' + fmt.nombre(l.cadeaux) : '';
    compteurs.messages.textContent = l ? ' ' + fmt.nombre(l.messages) : '';
    compteurs.follows.textContent = l ? ' ' + texteFollows(l) : '';
    compteurs.follows.classList.toggle('rouge', Boolean(l && nb(l.unfollows)));
  };

  const dessinerTops = () => tops.replaceChildren(carteTops(Array.isArray(st.d?.top) ? st.d.top : [], Array.isArray(st.d?.populaires) ? st.d.populaires : []));

  const dessinerCourbe = () => {
    const serie = Array.isArray(st.d?.serie) ? st.d.serie : [];
    sectionCourbe.hidden = !(st.enDirect && serie.length >= 2);
    if (sectionCourbe.hidden) return zoneCourbe.replaceChildren();
    zoneCourbe.replaceChildren(
      choix(
        [
          [1, 'Spectateurs'],
          [2, 'Diamants'],
          [4, 'Follows'],
          [5, 'Messages'],
        ],
        colCourbe,
        (c) => {
          colCourbe = c;
          dessinerCourbe();
        },
      ),
      courbe(
        serie.map((r) => ({ y: nb(r[colCourbe]), lib: heureMinute(r[0]) })),
        { hauteur: 170, barres: colCourbe !== 1 },
      ),
    );
  };

  const ajouterCadeau = (l, neuve) => {
    const r = fusionnerCombo(
      st.gifts.map((x) => x.ligne),
      l,
    );
    let nouvelle = neuve;
    if (r.remplacee >= 0) {
      fils.cadeaux.retirer(st.gifts[r.remplacee].el);
      st.gifts.splice(r.remplacee, 1);
      nouvelle = false;
    }
    const ligne = r.lignes.at(-1);
    const el = elementLigne(ligne);
    st.gifts.push({ ligne, el });
    fils.cadeaux.ajouter(el, { neuve: nouvelle });
    // Les lignes ôtées par la borne du fil sortent aussi de la mémoire des combos.
    st.gifts = st.gifts.filter((x) => x.el.isConnected);
  };

  const remplir = () => {
    const d = st.d || {};
    const videDe = (t) => (st.enDirect ? t : 'Pas de live en cours.');
    st.gifts = [];
    const cadeaux = (Array.isArray(d.cadeaux) ? d.cadeaux : []).slice(-150);
    fils.cadeaux.remplir([], videDe('Les cadeaux arrivent ici, en direct.'));
    for (const c of cadeaux) {
      const el = elementLigne(c);
      st.gifts.push({ ligne: c, el });
    }
    if (st.gifts.length) fils.cadeaux.remplir(st.gifts.map((x) => x.el), videDe('Les cadeaux arrivent ici, en direct.'));
    fils.messages.remplir((Array.isArray(d.messages) ? d.messages : []).slice(-150).map(elementLigne), videDe('Les messages du chat arrivent ici.'));
    const follows = Array.isArray(d.follows) ? d.follows : [];
    fils.follows.remplir(follows.slice(-150).map(elementLigne), videDe('Chaque nouveau follower arrive ici.'));
    st.suivis = new Suivis(follows);
  };

  const prendre = (d, remplirAussi) => {
    st.d = d;
    const etat = d.etat || {};
    const c = etat.connexion || {};
    const enDirect = Boolean(d.enDirect);
    const change = st.enDirect !== enDirect;
    st.enDirect = enDirect;
    st.live = etat.live && typeof etat.live === 'object' ? { ...etat.live } : null;
    st.spect = nb(c.spectateurs);
    if (nb(c.abonnesTotal) > 0) st.total = nb(c.abonnesTotal);
    st.pseudo = c.pseudo || st.pseudo;
    if (remplirAussi || change) remplir();
    dessinerBanniere();
    dessinerTuiles();
    dessinerTops();
    dessinerCourbe();
  };
  prendre(premieres, true);

  let chargeEnCours = false;
  const recharger = async () => {
    if (chargeEnCours) return;
    chargeEnCours = true;
    const d = await api.get('monlive').catch(() => null);
    chargeEnCours = false;
    if (d && conteneur.isConnected) prendre(d, false);
  };

  const tic = setInterval(() => {
    const c = banniere.querySelector('.ml-chrono');
    if (c && st.live) c.textContent = chrono(st.live.debut);
  }, 1000);
  const relecture = setInterval(recharger, 10000);
  ctx.nettoyer(() => {
    clearInterval(tic);
    clearInterval(relecture);
  });

  ctx.sur('evt', (e) => {
    if (!e || typeof e !== 'object') return;
    if (e.type === 'viewers') {
      st.spect = nb(e.viewers);
      dessinerTuiles(['spectateurs']);
      return;
    }
    const l = versLigne(e);
    const compte = st.enDirect && st.live && !e.test;
    const sauts = [];
    if (e.type === 'gift') {
      ajouterCadeau(l, true);
      flasher(colonnes.cadeaux, 'doux');
      if (compte) {
        st.live.points = nb(st.live.points) + l.v;
        st.live.cadeaux = nb(st.live.cadeaux) + l.c;
        sauts.push('points', 'cadeaux');
      }
    } else if (e.type === 'chat') {
      fils.messages.ajouter(elementLigne(l));
      flasher(colonnes.messages, 'plain');
      if (compte) {
        st.live.messages = nb(st.live.messages) + 1;
        sauts.push('messages');
      }
    } else if (['follow', 'subscribe', 'superfan', 'share'].includes(e.type)) {
      if (e.type === 'follow') {
        if (!cleSuivi(l) || !st.suivis.suivre(l)) return;
        if (compte) {
          st.live.follows = nb(st.live.follows) + 1;
          if (st.total > 0) st.total++;
          sauts.push('followers');
        }
      } else if (e.type === 'share' && compte) {
        st.live.partages = nb(st.live.partages) + 1;
        sauts.push('partages');
      }
      fils.follows.ajouter(elementLigne(l));
      flasher(colonnes.follows, 'doux');
    } else return;
    if (sauts.length) dessinerTuiles(sauts);
  });

  ctx.sur('monlive-abonnes', (m) => {
    if (nb(m?.total) > 0) {
      st.total = nb(m.total);
      dessinerTuiles(['followers']);
    }
  });

  ctx.sur('monlive-unfollow', (m) => {
    if (!m || typeof m !== 'object') return;
    st.suivis.quitter(m);
    const l = { t: nb(m.t) || Date.now(), ty: 'unfollow', i: String(m.i || ''), u: String(m.u || ''), n: String(m.n || ''), p: String(m.p || '') };
    fils.follows.ajouter(elementLigne(l));
    flasher(colonnes.follows, 'rouge');
    if (typeof m.abonnesTotal === 'number' && m.abonnesTotal > 0) st.total = m.abonnesTotal;
    else if (st.total > 0) st.total--;
    if (st.live) {
      st.live.follows = typeof m.follows === 'number' ? m.follows : nb(st.live.follows) - 1;
      st.live.unfollows = typeof m.unfollows === 'number' ? m.unfollows : nb(st.live.unfollows) + 1;
    }
    dessinerTuiles(['followers']);
  });

  ctx.sur('etat', (d) => {
    if (!d || typeof d !== 'object') return;
    if (Boolean(d.live) !== Boolean(st.enDirect)) return recharger();
    const c = d.connexion || {};
    if (Number.isFinite(Number(c.spectateurs))) st.spect = nb(c.spectateurs);
    if (nb(c.abonnesTotal) > 0 && nb(c.abonnesTotal) !== st.total) st.total = nb(c.abonnesTotal);
    dessinerTuiles();
  });
}

// --- Mes lives -------------------------------------------------------------------------

async function pageMesLives(conteneur) {
  conteneur.append(
    h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'Mes lives'), h('p', null, 'Chaque live : l’heure, le solde, tout ce qui s’est passé. Clique sur un live pour son topo.'))),
  );
  const attente = chargement();
  conteneur.append(attente);
  const r = await api.get('lives').catch(() => null);
  attente.remove();
  const lives = (Array.isArray(r) ? r : []).slice().sort((a, b) => nb(b.debut) - nb(a.debut));
  if (!lives.length) {
    conteneur.append(videBloc('Pas encore de live', 'Après ton premier live avec SOLK, tu retrouves ici le topo de chacun.'));
    return;
  }
  const st = { periode: PERIODES_MESLIVES.some(([k]) => k === lire('kyv-meslives-periode')) ? lire('kyv-meslives-periode') : 'tout', q: '' };
  const resume = h('p', { class: 'ml-resume' });
  const liste = h('div', { class: 'ml-mois' });
  const dessiner = () => {
    const maintenant = Date.now();
    const vus = filtrerLives(lives, st);
    resume.textContent = resumeLives(vus, maintenant);
    if (!vus.length) return liste.replaceChildren(h('p', { class: 'vide' }, 'Aucun live sur cette période'));
    const groupes = new Map();
    for (const l of vus) {
      const m = moisAnnee(l.debut);
      if (!groupes.has(m)) groupes.set(m, []);
      groupes.get(m).push(l);
    }
    liste.replaceChildren(
      [...groupes].map(([mois, ls]) => [
        h('h2', { class: 'ml-titre-mois' }, mois[0].toUpperCase() + mois.slice(1)),
        ls.map((l) => {
          const d = new Date(nb(l.debut));
          const enCours = !nb(l.fin);
          return h(
            'a',
            { class: 'ml-live carte', href: '#/topo/' + encodeURIComponent(l.id), dataset: { id: l.id } },
            h('div', { class: 'ml-jour' }, h('strong', null, String(d.getDate())), h('span', null, dateLongue(l.debut).split(' ')[0].slice(0, 3) + '.'), h('small', null, mois.split(' ')[0].slice(0, 4) + '.')),
            h(
              'div',
              { class: 'ml-live-textes' },
              h('strong', null, heureMinute(l.debut) + (enCours ? ' → en cours' : ' → ' + heureMinute(l.fin))),
              h('span', null, fmt.duree(dureeLive(l, maintenant)) + (l.src === 'tik360' ? ' · avant SOLK' : '')),
              h(
                'div',
                { class: 'ml-puces' },
                h('span', { class: 'ml-puce' }, diamants(l.pts) + ' diamants'),
                h('span', { class: 'ml-puce' }, fmt.nombre(l.cadeaux) + ' cadeaux'),
                h('span', { class: 'ml-puce' }, texteFollows(l)),
                h('span', { class: 'ml-puce' }, fmt.nombre(l.messages) + ' messages'),
                h('span', { class: 'ml-puce' }, fmt.nombre(l.specMax) + ' au pic'),
              ),
            ),
            enCours ? h('span', { class: 'badge-direct' }, 'En direct') : icone('droite'),
          );
        }),
      ]),
    );
  };
  conteneur.append(
    h(
      'div',
      { class: 'ml-filtres' },
      choix(PERIODES_MESLIVES, st.periode, (v) => {
        st.periode = v;
        ecrire('kyv-meslives-periode', v);
        dessiner();
      }),
      recherche('Chercher un jour (ex. « mardi », « 11 novembre »)', (v) => {
        st.q = v;
        dessiner();
      }),
    ),
    resume,
    liste,
  );
  dessiner();
}

// --- Topo ---------------------------------------------------------------------------------

const SEP_CHEMIN = (dossier) => (String(dossier).includes('\\') ? '\\' : '/');

async function exporter(id) {
  let r;
  try {
    r = await api.post(`monlive/live/${encodeURIComponent(id)}/exporter`);
  } catch (e) {
    bulle(e?.message || String(e), 'erreur', 5200);
    return;
  }
  bulle('Exporté dans Téléchargements › SOLK › Mes lives');
  const dossier = String(r?.dossier || '');
  if (!dossier) return;
  api.post('export-png/ouvrir', { chemin: dossier + SEP_CHEMIN(dossier) + '1 - Résumé.csv' }).catch(() => {});
}

function lignesCadeauxDe(cadeaux) {
  const tri = Object.entries(cadeaux && typeof cadeaux === 'object' ? cadeaux : {}).sort((a, b) => nb(b[1]) - nb(a[1]));
  const texte = (l) => l.map(([n, c]) => `${c} × ${n}`).join(', ');
  return { court: texte(tri.slice(0, 3)), long: texte(tri) };
}

async function pageTopo(conteneur, id) {
  const attente = chargement();
  conteneur.append(attente);
  const t = await api.get('monlive/live/' + encodeURIComponent(id)).catch(() => null);
  attente.remove();
  if (!t || !t.live) {
    conteneur.append(videBloc('Live introuvable'));
    return;
  }
  const l = t.live;
  const maintenant = Date.now();
  const duree = dureeLive(l, maintenant);
  const journal = Boolean(t.journal);
  const follows = Array.isArray(t.follows) ? t.follows : [];
  const unfollows = Array.isArray(t.unfollows) ? t.unfollows : [];
  const donateurs = Array.isArray(t.donateurs) && t.donateurs.length ? t.donateurs : null;
  const nbDes = unfollows.length;
  const ph = duree >= 600 ? nb(l.pts) / (duree / 3600) : null;
  const contenu = [
    h(
      'div',
      { class: 'entete-page' },
      h('a', { class: 'btn-icone', href: '#/meslives', title: 'Mes lives', 'aria-label': 'Mes lives' }, icone('gauche')),
      h(
        'div',
        null,
        h('h1', null, 'Live du ' + dateLongue(l.debut)),
        h('p', null, heureMinute(l.debut) + (nb(l.fin) ? ' → ' + heureMinute(l.fin) : ' → en cours') + ' · ' + fmt.duree(duree) + (l.pseudo ? ' · @' + l.pseudo : '') + (l.src === 'tik360' ? ' · avant SOLK' : '')),
      ),
      h('span', { class: 'remplissage' }),
      bouton('Exporter les résultats', { classe: 'principal', icone: 'exporter', onclick: () => exporter(l.id) }),
    ),
    h(
      'section',
      { class: 'ml-tuiles' },
      tuile('Diamants reçus', diamants(l.pts), '', 'points'),
      tuile('Cadeaux', fmt.nombre(l.cadeaux), '', 'cadeaux'),
      tuile('Donateurs', fmt.nombre(donateurs ? donateurs.length : l.donateurs), '', 'donateurs'),
      tuile(
        'Nouveaux followers',
        journal ? texteFollows({ follows: follows.length - nbDes, unfollows: nbDes }) : texteFollows(l),
        (journal ? nbDes : nb(l.unfollows)) ? `${journal ? nbDes : nb(l.unfollows)} ${(journal ? nbDes : nb(l.unfollows)) > 1 ? 'se sont désabonnés' : 's’est désabonné'} pendant le live` : '',
        'followers',
      ),
      tuile('Messages', fmt.nombre(l.messages), fmt.nombre(l.chatteurs) + ' personnes', 'messages'),
      tuile('Pic de spectateurs', fmt.nombre(l.specMax), '', 'spectateurs'),
      tuile('Likes', fmt.court(l.likes), '', 'likes'),
      tuile('Partages', fmt.nombre(l.partages), '', 'partages'),
      tuile('Diamants par heure', ph === null ? '—' : diamants(ph), ph === null ? 'live de moins de 10 min' : '', 'parHeure'),
    ),
  ];
  if (!journal)
    contenu.push(
      h('p', { class: 'ml-note carte' }, icone('info'), 'Ce live date d’avant « Mon live » : SOLK n’avait gardé que ses chiffres et ses meilleurs donateurs. Le détail complet (chaque cadeau, chaque message) est gardé pour tous tes nouveaux lives.'),
    );
  const serie = Array.isArray(l.serie) ? l.serie : [];
  if (serie.length >= 2) {
    let col = 1;
    const zone = h('div');
    const dessiner = () => zone.replaceChildren(courbe(serie.map((r) => ({ y: nb(r[col]), lib: heureMinute(r[0]) })), { barres: col !== 1 }));
    dessiner();
    contenu.push(
      h(
        'div',
        { class: 'carte ml-carte' },
        h(
          'div',
          { class: 'st-carte-tete' },
          h('h3', null, 'Minute par minute'),
          choix(
            [
              [1, 'Spectateurs'],
              [2, 'Diamants'],
              [6, 'Cadeaux'],
              [4, 'Follows'],
              [5, 'Messages'],
              [3, 'Likes'],
            ],
            col,
            (c) => {
              col = c;
              dessiner();
            },
          ),
        ),
        zone,
      ),
    );
  }
  const moments = momentsForts(t);
  if (moments.length)
    contenu.push(h('div', { class: 'carte ml-carte', dataset: { carte: 'moments' } }, h('h3', null, 'Les moments forts'), moments.map((m) => h('div', { class: 'ml-rangee' }, h('time', { class: 'ml-heure' }, heureMinute(m.t)), icone(m.icone), h('span', null, m.texte)))));

  // Donateurs : ceux du journal, sinon le top de l'enregistrement.
  const lignesDonateurs = donateurs
    ? donateurs.map((d, i) => ({ rang: i + 1, pic: d.pic, nom: d.nick || d.unique || 'Quelqu’un', cadeaux: lignesCadeauxDe(d.cadeaux), pts: d.pts }))
    : (Array.isArray(l.top) ? l.top : []).map((d, i) => ({ rang: d.rang || i + 1, pic: d.user?.pic, nom: d.user?.nick || d.user?.unique || 'Quelqu’un', cadeaux: { court: '', long: '' }, pts: d.valeur }));
  const cadeauxRecus = Array.isArray(t.cadeaux) && t.cadeaux.length ? t.cadeaux : Array.isArray(l.populaires) ? l.populaires : [];
  contenu.push(
    h(
      'div',
      { class: 'ml-deux' },
      h(
        'div',
        { class: 'carte ml-carte', dataset: { carte: 'donateurs' } },
        h('h3', null, `Donateurs (${fmt.nombre(lignesDonateurs.length)})`),
        lignesDonateurs.length
          ? lignesDonateurs.map((d) =>
              h('div', { class: 'ml-rangee', title: d.cadeaux.long || null }, h('span', { class: 'ml-rang' }, String(d.rang)), avatar(d.pic, d.nom, 30), h('div', { class: 'ml-textes' }, h('span', { class: 'ml-nom' }, d.nom), d.cadeaux.court ? h('small', null, d.cadeaux.court) : null), h('strong', null, diamants(d.pts) + ' diamants')),
            )
          : h('p', { class: 'vide' }, 'Aucun cadeau pendant ce live.'),
      ),
      h(
        'div',
        { class: 'carte ml-carte', dataset: { carte: 'cadeaux' } },
        h('h3', null, `Cadeaux reçus (${fmt.nombre(l.cadeaux)})`),
        cadeauxRecus.length
          ? cadeauxRecus.map((c) => h('div', { class: 'ml-rangee' }, imageCadeau({ img: c.img }, 30), h('span', { class: 'ml-nom' }, c.nom || ''), h('span', null, '×' + fmt.nombre(c.count)), h('strong', null, diamants(c.pts) + ' diamants')))
          : h('p', { class: 'vide' }, 'Aucun cadeau pendant ce live.'),
      ),
    ),
  );
  if (journal) {
    const suivis = [...follows, ...unfollows, ...(Array.isArray(t.abonnes) ? t.abonnes : []), ...(Array.isArray(t.partages) ? t.partages : [])].sort((a, b) => nb(a.t) - nb(b.t));
    const chatteurs = Array.isArray(t.chatteurs) ? t.chatteurs : [];
    contenu.push(
      h(
        'div',
        { class: 'ml-deux' },
        h(
          'div',
          { class: 'carte ml-carte', dataset: { carte: 'suivis' } },
          h('h3', null, `Followers, abonnés et partages (${fmt.nombre(suivis.length - nbDes)})`, nbDes ? h('span', { class: 'ml-badge-rouge' }, `\u2212${nbDes} désabonné${nbDes > 1 ? 's' : ''}`) : null),
          suivis.length ? h('div', { class: 'ml-liste' }, suivis.map(elementLigne)) : h('p', { class: 'vide' }, 'Aucun pendant ce live.'),
        ),
        h(
          'div',
          { class: 'carte ml-carte', dataset: { carte: 'chatteurs' } },
          h('h3', null, 'Ceux qui ont le plus parlé'),
          chatteurs.length
            ? chatteurs.map((c, i) => h('div', { class: 'ml-rangee' }, h('span', { class: 'ml-rang' }, String(i + 1)), avatar(c.pic, c.nick || c.unique, 30), h('span', { class: 'ml-nom' }, c.nick || c.unique || 'Quelqu’un'), h('strong', null, fmt.nombre(c.nb) + ' messages')))
            : h('p', { class: 'vide' }, 'Aucun message.'),
        ),
      ),
    );
    const st = { filtre: 'tout', q: '' };
    const tete = h('p', { class: 'ml-tete-fil' });
    const liste = h('div', { class: 'ml-liste ml-timeline' });
    const dessiner = () => {
      const r = timeline(t, st);
      tete.hidden = r.total <= r.lignes.length;
      tete.textContent = `Les ${fmt.nombre(r.lignes.length)} derniers sur ${fmt.nombre(r.total)} (l’export les contient tous).`;
      liste.replaceChildren(r.lignes.length ? r.lignes.map(elementLigne) : h('p', { class: 'vide' }, 'Rien ici.'));
    };
    contenu.push(
      h(
        'div',
        { class: 'carte ml-carte', dataset: { carte: 'tout' } },
        h(
          'div',
          { class: 'st-carte-tete' },
          h('h3', null, 'Tout ce qui s’est passé'),
          choix(
            [
              ['tout', 'Tout'],
              ['messages', 'Messages'],
              ['followers', 'Followers'],
              ['cadeaux', 'Cadeaux'],
            ],
            st.filtre,
            (v) => {
              st.filtre = v;
              dessiner();
            },
          ),
          recherche('Chercher un pseudo, un mot…', (v) => {
            st.q = v;
            dessiner();
          }),
        ),
        tete,
        liste,
      ),
    );
    dessiner();
  }
  conteneur.append(contenu);
}

export default {
  async rendre(conteneur, args, ctx) {
    if (ctx?.route === 'meslives') return pageMesLives(conteneur);
    if (ctx?.route === 'topo') return pageTopo(conteneur, args[0] || '');
    return pageDirect(conteneur, ctx);
  },
};
