// Fenêtre épinglée d'un tableau de bord : la casse-structure ou le Nexus
// contre Nexus, ses meilleurs frappeurs, ses derniers gagnants et les
// boutons qui agissent pour de vrai sur l'overlay.

import { api, brancherFlux, imageDistante, sur } from './api.js';
import { cadreEpingle, choixInter } from './epingle-cadre.js';
import { Armement, ARMEMENT_MS, DEFAUT_TABLEAU, enteteNexus, equipesNexus, libelleManche, reglagesSur, vueCasse } from './epingle-calculs.js';
import { heureMinute } from './stats-calculs.js';
import { avatar, fmt, h } from './ui.js';

const nb = (v) => Number(v) || 0;
const vue = new URLSearchParams(location.search).get('vue') === 'nexus' ? 'nexus' : 'casse';
const TYPES = vue === 'nexus' ? ['nexus-lol', 'nexus-arene'] : ['casse-structure'];
const NOM_DEFAUT = vue === 'nexus' ? 'Nexus' : 'Casse';
const AUCUN =
  vue === 'nexus' ? 'Pas encore de Nexus contre Nexus. Crée-le dans SOLK : Overlays › ⚔️ Battles.' : 'Pas encore de casse-structure. Crée-la dans SOLK : Overlays › 💥 Casse-structure.';

const nomUser = (u) => u?.nick || u?.unique || 'Quelqu’un';
const portrait = (f, taille) =>
  f?.champion ? h('img', { class: 'avatar', alt: '', src: `/overlay/lol/champions/${encodeURIComponent(f.champion)}.png`, style: { width: taille + 'px', height: taille + 'px' } }) : avatar(f?.user?.pic, nomUser(f?.user), taille);

async function demarrer() {
  const lus = await api.get('reglages').catch(() => null);
  const reglages = reglagesSur(DEFAUT_TABLEAU, lus?.epingles?.[vue]);
  const onglets = h('nav', { class: 'ep-onglets' });
  const zone = h('section', { class: 'ep-tableau' });
  const st = { liste: [], o: null, enCours: null, dernierSurveille: null, derniereManche: null, dernieresCasses: null };

  const cadre = cadreEpingle({
    libelle: h('span', { class: 'ep-etat' }, vue === 'nexus' ? '⚔️ Nexus' : '💥 La casse'),
    reglages,
    chemin: ['epingles', vue],
    choixPage: (f) => (vue === 'casse' ? choixInter('Vrais chiffres', reglages, 'vraisChiffres', f) : null),
    surAppliquer: () => st.o && dessiner(),
  });
  cadre.corps.append(onglets, zone);

  // Boutons d'action : les confirmés arment au premier clic pour 3 s.
  const armements = new Map();
  const action = (texte, op, { cle = '', params = {}, confirme = false, classe = '', nom = texte } = {}) => {
    const b = h('button', { type: 'button', class: 'ep-action' + (classe ? ' ' + classe : ''), dataset: { op, cle } }, texte);
    const clef = nom;
    if (!armements.has(clef)) armements.set(clef, { a: new Armement(), minuteur: 0 });
    const arm = armements.get(clef);
    // Le tableau se redessine : le bouton du moment garde l'armement en cours.
    arm.bouton = b;
    if (confirme && arm.a.arme(Date.now())) b.textContent = 'Sûr ? Re-clique';
    b.addEventListener('click', async () => {
      if (confirme) {
        if (arm.a.clic(Date.now()) === 'arme') {
          b.textContent = 'Sûr ? Re-clique';
          clearTimeout(arm.minuteur);
          arm.minuteur = setTimeout(() => (arm.bouton.textContent = texte), ARMEMENT_MS);
          return;
        }
        clearTimeout(arm.minuteur);
        b.textContent = texte;
      }
      if (!st.o) return;
      b.disabled = true;
      await api.post(`overlays/${encodeURIComponent(st.o.id)}/commande`, { action: op.split('.').slice(1).join('.'), op, cle, params }).catch(() => {});
      b.disabled = false;
      charger(false);
    });
    return b;
  };

  function dessinerCasse(o) {
    const c = vueCasse(o);
    const vrais = reglages.vraisChiffres !== false;
    if (st.dernieresCasses !== null && c.casses > st.dernieresCasses) cadre.eclairContour('#ffd166', 1600);
    st.dernieresCasses = c.casses;
    zone.className = 'ep-tableau ep-casse etape-' + c.etape.couleur;
    zone.replaceChildren(
      h(
        'div',
        { class: 'ep-carte-casse' },
        vrais
          ? [
              h('div', { class: 'ep-ligne-grande' }, h('strong', { class: 'ep-grand' }, c.pourcent + ' %'), h('span', { class: 'ep-mot' }, c.etape.mot)),
              h('p', null, `${fmt.nombre(c.degats)} / ${fmt.nombre(c.solidite)} pièces`, c.fini ? null : ' · Il reste ' + fmt.nombre(c.reste)),
            ]
          : [h('strong', { class: 'ep-grand ep-mot' }, c.etape.mot), h('p', null, 'Chiffres cachés')],
        h('div', { class: 'ep-barre' }, h('span', { class: 'ep-rempli', style: { width: c.p * 100 + '%' } }), h('i', { class: 'ep-repere', style: { left: '45%' } }), h('i', { class: 'ep-repere', style: { left: '88%' } })),
        h('p', { class: 'ep-lot' }, '🎁 ', c.lot),
        h('div', { class: 'ep-tuiles' }, h('div', { class: 'ep-tuile' }, h('strong', null, fmt.nombre(c.coups)), h('span', null, 'cadeaux sur celle-ci')), h('div', { class: 'ep-tuile' }, h('strong', null, fmt.nombre(c.casses)), h('span', null, 'cassées'))),
      ),
      h('h3', null, 'Qui tape le plus'),
      c.frappeurs.length
        ? c.frappeurs.map((f, i) => h('div', { class: 'ep-rangee' + (i === 0 ? ' premier' : '') }, h('span', { class: 'ep-rang' }, String(i + 1)), avatar(f.user?.pic, nomUser(f.user), 26), h('span', { class: 'ep-nom' }, nomUser(f.user)), h('span', null, `${fmt.nombre(f.coups)} · ${f.part} %`)))
        : h('p', { class: 'ep-vide' }, 'Personne n’a encore tapé sur celle-ci.'),
      h('h3', null, 'Les derniers gagnants'),
      c.gagnants.length
        ? c.gagnants.map((g) => h('div', { class: 'ep-rangee' }, avatar(g.user?.pic, nomUser(g.user), 26), h('span', { class: 'ep-nom' }, nomUser(g.user)), h('span', null, g.nom || c.lot), h('time', null, heureMinute(g.ts))))
        : h('p', { class: 'ep-vide' }, 'Pas encore de gagnant.'),
      h(
        'div',
        { class: 'ep-actions' },
        c.fini ? action('Remettre une structure', 'casse.remettre') : [action('La casser maintenant', 'casse.casser', { confirme: true, classe: 'danger' }), action('+100 pièces', 'casse.frapper', { params: { valeur: 100 } })],
        action('Structure neuve', 'casse.remettre', { confirme: true }),
      ),
    );
  }

  function dessinerNexus(o) {
    const v = o?.etat?.valeurs || {};
    if (st.derniereManche !== null && nb(v.manche) > st.derniereManche) cadre.eclairContour('#ffd166', 1600);
    st.derniereManche = nb(v.manche);
    const pas = (o?.etat?.paliers || []).filter((x) => x?.quoi === 'nexus').slice(-5).reverse();
    const manche = libelleManche(o);
    zone.className = 'ep-tableau ep-nexus';
    zone.replaceChildren(
      h('div', { class: 'ep-entete-nexus' }, enteteNexus(o).map((t) => h('span', null, t))),
      equipesNexus(o).map((e) =>
        h(
          'div',
          { class: 'ep-equipe ' + e.cote },
          h('div', { class: 'ep-ligne-grande' }, h('strong', null, e.nom), h('span', { class: 'ep-score' }, fmt.nombre(e.score))),
          h('div', { class: 'ep-barre' }, h('span', { class: 'ep-rempli', style: { width: e.vie * 100 + '%' } })),
          h('p', null, `Nexus ${fmt.nombre(e.reste)} / ${fmt.nombre(e.pv)} · ${Math.round(e.vie * 100)} %`),
          e.tourelles ? h('p', null, e.tourelles.map((t, i) => `Tourelle ${i + 1} : ${t > 0 ? fmt.nombre(t) : 'détruite'}`).join(' · ')) : null,
          e.mvp ? h('div', { class: 'ep-rangee' }, portrait(e.mvp, 26), h('span', { class: 'ep-nom' }, nomUser(e.mvp.user)), h('span', null, `MVP · ${fmt.nombre(e.mvp.coups)} dégâts`)) : h('p', { class: 'ep-vide' }, 'Personne n’attaque encore.'),
        ),
      ),
      h('h3', null, 'Les derniers Nexus détruits'),
      pas.length
        ? pas.map((p) => h('div', { class: 'ep-rangee' }, portrait(p, 26), h('span', null, p.equipe === 'rouge' || p.nom === 'rouge' ? 'Les rouges marquent' : 'Les bleus marquent'), h('span', { class: 'ep-nom' }, 'Dernier coup : ' + nomUser(p.user)), h('time', null, heureMinute(p.ts))))
        : h('p', { class: 'ep-vide' }, 'Aucun Nexus détruit pour l’instant.'),
      h(
        'div',
        { class: 'ep-actions' },
        action('Point aux bleus', 'nexus.detruire', { cle: 'bleu', confirme: true }),
        action('Point aux rouges', 'nexus.detruire', { cle: 'rouge', confirme: true }),
        action(manche.texte, 'nexus.manche', { confirme: manche.confirme }),
        action('Tout à zéro', 'nexus.zero', { confirme: true, classe: 'danger' }),
      ),
    );
  }

  function dessinerOnglets() {
    onglets.hidden = st.liste.length < 2;
    onglets.replaceChildren(
      st.liste.length < 2
        ? null
        : st.liste.map((o) =>
            h(
              'button',
              {
                type: 'button',
                class: 'ep-onglet' + (o.id === st.o?.id ? ' actif' : ''),
                dataset: { id: o.id },
                onclick: () => {
                  reglages.id = o.id;
                  cadre.enregistrer();
                  charger(false);
                },
              },
              o.nom || NOM_DEFAUT,
            ),
          ),
    );
  }

  function dessiner() {
    dessinerOnglets();
    if (!st.o) {
      zone.className = 'ep-tableau';
      return zone.replaceChildren(h('p', { class: 'ep-vide' }, AUCUN));
    }
    if (vue === 'nexus') dessinerNexus(st.o);
    else dessinerCasse(st.o);
  }

  function charger(complet) {
    if (st.enCours) return st.enCours;
    st.enCours = chargerVraiment(complet).finally(() => (st.enCours = null));
    return st.enCours;
  }

  async function chargerVraiment(complet) {
    {
      if (complet || !st.liste.length) {
        const r = await api.get('overlays').catch(() => null);
        if (r) st.liste = (Array.isArray(r.overlays) ? r.overlays : Array.isArray(r) ? r : []).filter((o) => TYPES.includes(o.type));
      }
      const choisi = st.liste.find((o) => o.id === reglages.id) || st.liste[0];
      if (!choisi) {
        st.o = null;
        return dessiner();
      }
      const o = await api.get('overlays/' + encodeURIComponent(choisi.id)).catch(() => null);
      if (!o) return;
      o.id = o.id || choisi.id;
      o.nom = o.nom || choisi.nom;
      o.type = o.type || choisi.type;
      const v = o.etat?.valeurs || {};
      const surveille = nb(vue === 'nexus' ? v.degatsRouge : v.degats);
      if (st.o?.id === o.id && st.dernierSurveille !== null && surveille !== st.dernierSurveille) cadre.eclairContour('#ff9f1c', 500);
      if (st.o?.id !== o.id) {
        st.dernieresCasses = null;
        st.derniereManche = null;
      }
      st.dernierSurveille = surveille;
      st.o = o;
      dessiner();
    }
  }

  await charger(true);
  brancherFlux();
  sur('evt', (e) => {
    if (e?.type === 'gift') setTimeout(() => charger(false), 120);
  });
  sur('overlay', () => setTimeout(() => charger(false), 80));
  setInterval(() => charger(false), 1500);
  setInterval(async () => {
    const r = await api.get('reglages').catch(() => null);
    if (!r) return;
    const nouveaux = reglagesSur(DEFAUT_TABLEAU, r.epingles?.[vue]);
    const autre = nouveaux.id !== reglages.id;
    Object.assign(reglages, nouveaux);
    cadre.appliquer();
    if (autre) st.liste = [];
    // Une lecture en cours finit d'abord : la relecture complète ne se perd pas.
    await st.enCours;
    charger(true);
  }, 6000);
}

demarrer();
