// Fenêtre épinglée « Mon live » : diamants reçus, followers, messages,
// spectateurs, et les fils des cadeaux et du chat du live en cours.

import { api, brancherFlux, sur } from './api.js';
import { cadreEpingle, choixInter } from './epingle-cadre.js';
import { court, DEFAUT_MONLIVE, reglagesSur } from './epingle-calculs.js';
import { filDirect, flasher, reglerFlash } from './fil-direct.js';
import { chrono, cleSuivi, diamants, fusionnerCombo, nomLigne, Suivis, texteFollows, versLigne } from './monlive-calculs.js';
import { avatar, fmt, h, imageCadeau } from './ui.js';

const nb = (v) => Number(v) || 0;
const MAX_CADEAUX = 40;
const MAX_CHAT = 80;

const TEXTES = { follow: 'te suit maintenant ✨', subscribe: 's’est abonné ⭐', superfan: 'est devenu super fan 👑', share: 'a partagé le live', unfollow: 'ne te suit plus 💔' };

function ligneCadeau(l) {
  return h(
    'div',
    { class: 'ep-ligne ty-gift' + (l.test ? ' test' : ''), dataset: { k: l.k || '' } },
    imageCadeau({ img: l.gi }, 30),
    h('div', { class: 'ep-textes' }, h('strong', null, nomLigne(l)), h('span', null, (nb(l.c) > 1 ? nb(l.c) + ' × ' : '') + (l.g || ''))),
    h('span', { class: 'ep-diamants' }, diamants(l.v)),
  );
}

function ligneChat(l) {
  return h(
    'div',
    { class: 'ep-ligne ty-' + l.ty + (l.test ? ' test' : '') + (l.ty === 'unfollow' ? ' rouge' : '') },
    avatar(l.p, nomLigne(l), 26),
    h('div', { class: 'ep-textes' }, h('strong', null, nomLigne(l)), h('span', null, l.ty === 'chat' ? l.m || '' : TEXTES[l.ty] || '')),
  );
}

async function demarrer() {
  const lus = await api.get('reglages').catch(() => null);
  const reglages = reglagesSur(DEFAUT_MONLIVE, lus?.monlive?.epingle);
  const etatTete = h('span', { class: 'ep-etat' });
  const zonePoints = h('section', { class: 'ep-points', dataset: { zone: 'points' } });
  const tuiles = h('section', { class: 'ep-tuiles' });
  const filCadeaux = filDirect({ max: MAX_CADEAUX, maxLecture: MAX_CADEAUX * 2, classe: 'ep-fil' });
  const filChat = filDirect({ max: MAX_CHAT, maxLecture: MAX_CHAT * 2, classe: 'ep-fil' });
  const zoneCadeaux = h('section', { class: 'ep-zone', dataset: { zone: 'cadeaux' } }, h('h3', null, 'Cadeaux'), filCadeaux.el);
  const zoneChat = h('section', { class: 'ep-zone', dataset: { zone: 'chat' } }, h('h3', null, 'Messages'), filChat.el);

  const st = { enDirect: null, live: null, spect: 0, total: 0, suivis: new Suivis(), gifts: [] };

  const cadre = cadreEpingle({
    libelle: etatTete,
    reglages,
    chemin: ['monlive', 'epingle'],
    choixPage: (f) => [
      choixInter('Diamants reçus', reglages, 'points', f),
      choixInter('Followers', reglages, 'followers', f),
      choixInter('Messages', reglages, 'messages', f),
      choixInter('Spectateurs', reglages, 'spect', f),
      choixInter('Fil des cadeaux', reglages, 'cadeaux', f),
      choixInter('Fil du chat', reglages, 'chat', f),
      choixInter('Éclair à chaque message', reglages, 'flashChat', f),
    ],
    surAppliquer: (r) => {
      zonePoints.hidden = r.points === false;
      zoneCadeaux.hidden = r.cadeaux === false;
      zoneChat.hidden = r.chat === false;
      reglerFlash(r);
      dessiner();
    },
  });
  cadre.corps.append(zonePoints, tuiles, h('div', { class: 'ep-fils' }, zoneCadeaux, zoneChat));


  function dessinerEtat() {
    etatTete.replaceChildren(st.enDirect && st.live ? [h('span', { class: 'ep-point' }), 'EN DIRECT ', h('span', { class: 'ep-chrono' }, chrono(st.live.debut))] : 'Pas en live');
    etatTete.classList.toggle('en-direct', Boolean(st.enDirect && st.live));
  }

  function dessiner(saut = false) {
    const l = st.enDirect ? st.live : null;
    zonePoints.replaceChildren(
      h('strong', { class: 'ep-grand' + (saut ? ' saut' : '') }, l ? diamants(l.points) : '—'),
      h('span', null, l ? 'diamants reçus' : 'Les chiffres arrivent avec ton live'),
    );
    const tuile = (cle, valeur, label) => (reglages[cle] === false ? null : h('div', { class: 'ep-tuile', dataset: { tuile: cle } }, h('strong', null, valeur), h('span', null, label)));
    const change = l ? texteFollows(l) : '';
    tuiles.replaceChildren(
      tuile('followers', st.total > 0 ? fmt.nombre(st.total) : l ? change : '—', st.total > 0 && l ? 'followers · ' + change : 'followers'),
      tuile('messages', l ? court(l.messages) : '—', 'messages'),
      tuile('spect', l ? court(st.spect) : '—', 'spectateurs'),
    );
  }

  const ajouterCadeau = (l) => {
    const r = fusionnerCombo(
      st.gifts.map((x) => x.ligne),
      l,
    );
    if (r.remplacee >= 0) {
      filCadeaux.retirer(st.gifts[r.remplacee].el);
      st.gifts.splice(r.remplacee, 1);
    }
    const ligne = r.lignes.at(-1);
    const el = ligneCadeau(ligne);
    st.gifts.push({ ligne, el });
    filCadeaux.ajouter(el, { neuve: r.remplacee < 0 });
    st.gifts = st.gifts.filter((x) => x.el.isConnected);
    return r.remplacee < 0;
  };

  const remplir = (d) => {
    const vide = (t) => (st.enDirect ? t : 'Pas de live en cours.');
    st.gifts = (Array.isArray(d.cadeaux) ? d.cadeaux : []).slice(-MAX_CADEAUX).map((ligne) => ({ ligne, el: ligneCadeau(ligne) }));
    filCadeaux.remplir(
      st.gifts.map((x) => x.el),
      vide('Les cadeaux arrivent ici.'),
    );
    const chat = [...(Array.isArray(d.messages) ? d.messages : []), ...(Array.isArray(d.follows) ? d.follows : []).filter((x) => x.ty === 'unfollow')].sort((a, b) => nb(a.t) - nb(b.t)).slice(-MAX_CHAT);
    filChat.remplir(chat.map(ligneChat), vide('Le chat arrive ici.'));
  };

  let charge = false;
  async function charger(remplirAussi) {
    if (charge) return;
    charge = true;
    const d = await api.get('monlive').catch(() => null);
    charge = false;
    if (!d) return;
    const etat = d.etat || {};
    const c = etat.connexion || {};
    st.suivis = new Suivis(Array.isArray(d.follows) ? d.follows : []);
    st.live = etat.live && typeof etat.live === 'object' ? { ...etat.live } : null;
    if (nb(c.spectateurs) > 0) st.spect = nb(c.spectateurs);
    if (nb(c.abonnesTotal) > 0) st.total = nb(c.abonnesTotal);
    const enDirect = Boolean(d.enDirect);
    const change = enDirect !== st.enDirect;
    st.enDirect = enDirect;
    if (remplirAussi || change) remplir(d);
    dessinerEtat();
    dessiner();
  }

  await charger(true);
  brancherFlux();

  sur('evt', (e) => {
    if (!e || typeof e !== 'object') return;
    if (e.type === 'viewers') {
      st.spect = nb(e.viewers);
      return dessiner();
    }
    if (!['gift', 'chat', 'follow', 'subscribe', 'superfan', 'share'].includes(e.type)) return;
    const l = versLigne(e);
    const compte = st.live && !e.test;
    let saut = false;
    if (e.type === 'gift') {
      if (ajouterCadeau(l)) flasher(zoneCadeaux, 'doux');
      if (compte) {
        st.live.points = nb(st.live.points) + l.v;
        st.live.cadeaux = nb(st.live.cadeaux) + l.c;
        saut = true;
      }
    } else if (e.type === 'chat') {
      filChat.ajouter(ligneChat(l));
      flasher(zoneChat, 'plain');
      cadre.eclairContour('var(--flash-couleur)', 1200);
      if (compte) st.live.messages = nb(st.live.messages) + 1;
    } else if (e.type === 'follow') {
      flasher(tuiles, 'doux');
      if (cleSuivi(l) && st.suivis.suivre(l) && compte) {
        st.live.follows = nb(st.live.follows) + 1;
        if (st.total > 0) st.total++;
      }
    }
    dessiner(saut);
  });
  sur('etat', (d) => {
    if (!d || typeof d !== 'object') return;
    if (Boolean(d.live) !== Boolean(st.enDirect)) return charger(true);
    const c = d.connexion || {};
    if (Number.isFinite(Number(c.spectateurs)) && nb(c.spectateurs) > 0) st.spect = nb(c.spectateurs);
    if (nb(c.abonnesTotal) > 0) st.total = nb(c.abonnesTotal);
    dessiner();
  });
  sur('monlive-abonnes', (m) => {
    if (nb(m?.total) > 0) {
      st.total = nb(m.total);
      dessiner(true);
    }
  });
  sur('monlive-unfollow', (m) => {
    if (!m || typeof m !== 'object') return;
    st.suivis.quitter(m);
    filChat.ajouter(ligneChat({ t: nb(m.t) || Date.now(), ty: 'unfollow', i: String(m.i || ''), u: String(m.u || ''), n: String(m.n || ''), p: String(m.p || '') }));
    flasher(zoneChat, 'rouge');
    cadre.eclairContour('#ff4d6d', 1200);
    if (typeof m.abonnesTotal === 'number' && m.abonnesTotal > 0) st.total = m.abonnesTotal;
    else if (st.total > 0) st.total--;
    if (st.live) {
      st.live.follows = typeof m.follows === 'number' ? m.follows : Math.max(0, nb(st.live.follows) - 1);
      st.live.unfollows = typeof m.unfollows === 'number' ? m.unfollows : nb(st.live.unfollows) + 1;
    }
    dessiner();
  });

  setInterval(dessinerEtat, 1000);
  setInterval(() => charger(false), 15000);
}

demarrer();
