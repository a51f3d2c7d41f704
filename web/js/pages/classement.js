// Page « Top spectateurs » : le classement des spectateurs sur une période,
// avec podium, tri par colonne, recherche, pages de 150 lignes et la fiche
// d'un spectateur dans un tiroir.

import { api } from '../api.js';
import { changerTri, datesParDefaut, nomPeriode, ordrePodium, periodeConnue, periodeRequete, PERIODES_CLASSEMENT, resumeClassement, triDePodium } from '../stats-calculs.js';
import { avatar, bouton, bulle, confirmer, deroulant, essayer, fmt, h, icone, recherche, tiroir } from '../ui.js';
import { ecrireLocal as ecrire, lireLocal as lire } from '../stockage.js';

const PAGE = 150;
const RELOAD_LIVE_MS = 2500;

const COLONNES = [
  ['Rang', null],
  ['Spectateur', null],
  ['Cadeaux', 'cadeaux'],
  ['Pièces', 'points'],
  ['Likes', 'likes'],
  ['Lives', 'lives'],
  ['Première fois', 'premier'],
  ['Dernière fois', 'dernier'],
];

const nomDe = (x) => x?.n || x?.u || '';

function badges(l) {
  return [
    l.sub ? h('span', { class: 'cl-badge cl-sub', title: 'Abonné' }, icone('etoile')) : null,
    l.fan ? h('span', { class: 'cl-badge cl-fan', title: 'Club de fans' }, icone('coeur'), String(l.fan)) : null,
    l.src === 'tik360' ? h('span', { class: 'cl-badge cl-avant', title: 'Compté avant SOLK' }, 'Avant SOLK') : null,
  ];
}

// --- Fiche d'un spectateur --------------------------------------------------------

export async function ouvrirFiche(id, { apresOubli } = {}) {
  let f;
  try {
    f = await api.get('spectateurs/' + encodeURIComponent(id));
  } catch {
    return null;
  }
  const s = f?.spectateur || {};
  const b = s.t360 && typeof s.t360 === 'object' ? s.t360 : {};
  const nom = nomDe(s);
  const somme = (k) => (Number(s[k]) || 0) + (Number(b[k]) || 0);
  const jours = Array.isArray(f.jours) ? f.jours : [];
  const maxJour = Math.max(1, ...jours.map((j) => Number(j.pts) || 0));
  const delta = h('input', { type: 'number', class: 'saisie', placeholder: 'ex. 500 ou -200' });
  const note = h('textarea', { class: 'saisie', rows: 3, placeholder: 'Une note pour toi (VIP, modo…)' });
  note.value = s.note || '';
  const prem = Number(s.prem) || Number(b.prem) || 0;
  const der = Math.max(Number(s.der) || 0, Number(b.der) || 0);
  let t;
  const rouvrir = () => {
    t.fermer();
    ouvrirFiche(id, { apresOubli });
  };
  const corps = [
    h(
      'div',
      { class: 'fiche-haut' },
      avatar(s.p, nom, 88),
      h('div', null, h('div', { class: 'fiche-points' }, h('strong', null, fmt.nombre(f.points)), ' pièces'), h('div', { class: 'fiche-rang' }, 'Rang n° ' + (Number(f.rang) ? fmt.nombre(f.rang) : '—') + ' depuis toujours')),
    ),
    h(
      'div',
      { class: 'fiche-chiffres' },
      [
        ['Cadeaux', 'cad'],
        ['Likes', 'lk'],
        ['Lives', 'lives'],
        ['Messages', 'msg'],
      ].map(([l, k]) => h('div', { class: 'fiche-chiffre', dataset: { chiffre: k } }, h('strong', null, fmt.nombre(somme(k))), h('span', null, l))),
    ),
    h('h3', null, 'Ses 30 derniers jours'),
    jours.length
      ? h(
          'div',
          { class: 'fiche-jours' },
          jours.map((j) => h('span', { class: 'fiche-barre', title: `${j.jour} : ${fmt.nombre(j.pts)} pièces`, style: { height: Math.max(4, Math.round(((Number(j.pts) || 0) / maxJour) * 90)) + 'px' } })),
        )
      : h('p', { class: 'vide' }, 'Rien sur les 30 derniers jours.'),
    h('h3', null, 'Ajouter ou retirer des pièces'),
    h(
      'div',
      { class: 'fiche-ligne' },
      delta,
      bouton('Appliquer', {
        onclick: async () => {
          const v = Math.round(Number(delta.value) || 0);
          if (!v) return;
          const r = await essayer(() => api.post(`spectateurs/${encodeURIComponent(id)}/points`, { delta: v }));
          if (r === undefined) return;
          bulle(`${v > 0 ? '+' : ''}${v} pièces pour ${nom}`);
          rouvrir();
        },
      }),
    ),
    s.aj ? h('p', { class: 'fiche-aj' }, `Déjà ajusté à la main : ${s.aj > 0 ? '+' : ''}${fmt.nombre(s.aj)} pièces.`) : null,
    h('h3', null, 'Note'),
    note,
    bouton('Enregistrer la note', { onclick: () => essayer(() => api.post(`spectateurs/${encodeURIComponent(id)}/points`, { delta: 0, note: note.value }), 'Note enregistrée') }),
    h('p', { class: 'fiche-dates' }, `Premier cadeau : ${fmt.date(prem)} · dernier : ${fmt.date(der)} · vu ${s.vu ? fmt.relatif(s.vu) : '—'}`),
    bouton('Oublier ce spectateur', {
      classe: 'danger',
      icone: 'poubelle',
      onclick: async () => {
        const ok = await confirmer('Oublier ce spectateur ?', "Son pseudo, sa photo, ses pièces et ses cadeaux seront effacés d'SOLK. À faire s'il te le demande. S'il revient, il repart de zéro.", { oui: 'Oublier', danger: true });
        if (!ok) return;
        const r = await essayer(() => api.del('spectateurs/' + encodeURIComponent(id)));
        if (r === undefined) return;
        bulle('Spectateur oublié');
        t.fermer();
        apresOubli?.();
      },
    }),
  ];
  t = tiroir({ titre: nom, sousTitre: '@' + (s.u || ''), corps });
  t.tiroir.classList.add('fiche-spectateur');
  return t;
}

// --- Page ---------------------------------------------------------------------------

export default {
  async rendre(conteneur, args, ctx) {
    const parDefaut = datesParDefaut();
    const st = {
      periode: periodeConnue(lire('kyv-periode')) ? lire('kyv-periode') : 'toujours',
      du: lire('kyv-du') || parDefaut.du,
      au: lire('kyv-au') || parDefaut.au,
      tri: 'points',
      sens: 'desc',
      q: '',
      lignes: [],
      total: 0,
      somme: 0,
      charge: false,
      enCours: false,
      numero: 0,
    };
    const resume = h('p', { class: 'cl-resume' });
    const du = h('input', { type: 'date', class: 'saisie', value: st.du, 'aria-label': 'Du' });
    const au = h('input', { type: 'date', class: 'saisie', value: st.au, 'aria-label': 'au' });
    const dates = h('div', { class: 'cl-dates' }, h('span', null, 'Du'), du, h('span', null, 'au'), au);
    const podium = h('div', { class: 'cl-podium' });
    const tete = h('tr');
    const corps = h('tbody');
    const table = h('table', { class: 'table cl-table' }, h('thead', null, tete), corps);
    const bas = h('div', { class: 'cl-bas' });
    const vide = h('div', { class: 'cl-vide' });

    const choixPeriode = deroulant({
      options: PERIODES_CLASSEMENT.map(([v, l]) => ({ v, l })),
      valeur: st.periode,
      surChange: (v) => {
        st.periode = v;
        ecrire('kyv-periode', v);
        dates.hidden = v !== 'dates';
        charger(true);
      },
    });
    choixPeriode.style.width = '200px';
    dates.hidden = st.periode !== 'dates';
    const surDate = () => {
      // Un champ vidé est ignoré.
      if (du.value) st.du = du.value;
      if (au.value) st.au = au.value;
      ecrire('kyv-du', st.du);
      ecrire('kyv-au', st.au);
      charger(true);
    };
    du.addEventListener('change', surDate);
    au.addEventListener('change', surDate);
    const boiteRecherche = recherche('Rechercher un spectateur…', (v) => {
      st.q = v.trim();
      charger(true);
    });
    boiteRecherche.style.width = '260px';

    const ouvrir = (id) => ouvrirFiche(id, { apresOubli: () => charger(true) });

    const dessinerTete = () => {
      tete.replaceChildren(
        COLONNES.map(([l, k]) =>
          k
            ? h(
                'th',
                { class: 'triable' + (st.tri === k ? ' actif' : ''), dataset: { tri: k } },
                h(
                  'button',
                  {
                    type: 'button',
                    onclick: () => {
                      Object.assign(st, changerTri(st, k));
                      charger(true);
                    },
                  },
                  l,
                  st.tri === k ? (st.sens === 'desc' ? ' ↓' : ' ↑') : '',
                ),
              )
            : h('th', null, l),
        ),
      );
    };

    const ligne = (l) => {
      const medaille = triDePodium(st) && l.rang >= 1 && l.rang <= 3;
      return h(
        'tr',
        { class: 'cl-ligne', dataset: { id: l.id }, onclick: () => ouvrir(l.id) },
        h('td', null, h('span', { class: 'cl-rang' + (medaille ? ' medaille m' + l.rang : '') }, String(l.rang))),
        h('td', null, h('div', { class: 'cl-qui' }, avatar(l.p, nomDe(l), 34), h('div', { class: 'cl-noms' }, h('strong', null, nomDe(l)), h('small', null, '@' + (l.u || ''))), badges(l))),
        h('td', null, fmt.nombre(l.cad)),
        h('td', { class: 'cl-pts' }, fmt.nombre(l.pts)),
        h('td', null, fmt.nombre(l.lk)),
        h('td', null, fmt.nombre(l.lives)),
        h('td', null, fmt.date(l.prem)),
        h('td', null, fmt.date(l.der)),
      );
    };

    const dessinerPodium = () => {
      const montre = triDePodium(st) && st.lignes.length >= 3;
      podium.hidden = !montre;
      if (!montre) return podium.replaceChildren();
      podium.replaceChildren(
        ordrePodium(st.lignes).map((l) =>
          h(
            'button',
            { type: 'button', class: 'cl-marche m' + l.rang, dataset: { rang: String(l.rang) }, onclick: () => ouvrir(l.id) },
            h('span', { class: 'cl-marche-rang' }, String(l.rang)),
            avatar(l.p, nomDe(l), l.rang === 1 ? 42 : 38),
            h('strong', null, nomDe(l)),
            h('small', null, '@' + (l.u || '')),
            h('span', { class: 'cl-marche-pts' }, fmt.nombre(l.pts), ' pièces'),
          ),
        ),
      );
    };

    const dessinerBas = () => {
      if (!st.lignes.length) return bas.replaceChildren();
      bas.replaceChildren(st.lignes.length >= st.total ? h('p', { class: 'cl-total' }, fmt.nombre(st.total) + ' au total') : bouton('Voir la suite', { onclick: () => charger(false) }));
    };

    const dessinerVide = () => {
      if (st.lignes.length) return vide.replaceChildren();
      vide.replaceChildren(
        h('h3', null, st.q ? 'Personne avec ce nom' : 'Personne pour l’instant'),
        h('p', null, st.periode === 'live' ? 'Dès qu’un spectateur envoie un cadeau ou un like, il apparaît ici.' : 'Tes donateurs apparaîtront ici.'),
      );
    };

    // depuisDebut : un changement repart de la première ligne et écarte les réponses d'avant.
    async function charger(depuisDebut) {
      if (!depuisDebut && (st.enCours || st.lignes.length >= st.total)) return;
      const n = ++st.numero;
      st.enCours = true;
      const debut = depuisDebut ? 0 : st.lignes.length;
      const p = new URLSearchParams({ periode: periodeRequete(st.periode, st.du, st.au), tri: st.tri, sens: st.sens, q: st.q, debut: String(debut), n: String(PAGE) });
      if (depuisDebut) dessinerTete();
      let r = null;
      try {
        r = await api.get('spectateurs?' + p);
      } catch {
        r = null;
      }
      if (n !== st.numero) return;
      st.enCours = false;
      if (!r || !Array.isArray(r.lignes)) return;
      if (depuisDebut) {
        st.lignes = [];
        corps.replaceChildren();
      }
      st.lignes.push(...r.lignes);
      st.total = Number(r.total) || 0;
      st.somme = Number(r.somme) || 0;
      corps.append(r.lignes.map(ligne));
      if (debut === 0) {
        resume.textContent = resumeClassement(st.total, st.somme, nomPeriode(st.periode, st.du, st.au));
        dessinerPodium();
      }
      table.hidden = !st.lignes.length;
      dessinerVide();
      dessinerBas();
    }

    conteneur.append(
      h(
        'div',
        { class: 'entete-page cl-entete' },
        h('div', null, h('h1', null, 'Top spectateurs'), resume),
        h('span', { class: 'remplissage' }),
        choixPeriode,
        dates,
        boiteRecherche,
      ),
      podium,
      vide,
      table,
      bas,
    );

    const zone = conteneur.closest('#zone-page') || document.scrollingElement;
    const surDefiler = () => {
      if (zone.scrollHeight - zone.scrollTop - zone.clientHeight < 600) charger(false);
    };
    zone.addEventListener('scroll', surDefiler);
    ctx.nettoyer(() => zone.removeEventListener('scroll', surDefiler));

    let minuteur = 0;
    ctx.sur('evt', (e) => {
      if (st.periode !== 'live' || !e || e.test || e.type !== 'gift') return;
      clearTimeout(minuteur);
      minuteur = setTimeout(() => {
        if (zone.scrollTop < 200) charger(true);
      }, RELOAD_LIVE_MS);
    });
    ctx.nettoyer(() => clearTimeout(minuteur));

    await charger(true);
  },
};
