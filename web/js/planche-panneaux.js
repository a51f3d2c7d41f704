// Panneaux de l'éditeur de planches : les actions de l'en-tête (sauvegarder
// nom et scène, tester, PNG, lien, menu), la section de la scène d'une
// planche automatique (refaite à chaque changement) et l'enchaînement.

import { api } from './api.js';
import { resumeReaction, testerOverlay } from './commun.js';
import { exporterPNG } from './export-png.js';
import {
  baseRemiseAZero,
  basculerCachee,
  candidatesEnchainement,
  COLONNES,
  DISPOSITIONS,
  dureesOffertes,
  enchainementChange,
  enchainementDe,
  enchainentVers,
  NOM_MAX,
  NOM_PLANCHE_DEFAUT,
  nomPlanche,
  reglagesAuto,
  sansEnchainement,
  TRANSITIONS,
} from './planche-panneaux-calculs.js';
import { estPlancheAuto } from './overlays-calculs.js';
import { construirePlanche, elementsScene } from './planches-scene.js';
import { ouvrirPartage } from './transfert.js';
import { bouton, boutonIcone, champ, choix, confirmer, copierLienOverlay, deroulant, essayer, fenetre, groupe, h, menu } from './ui.js';

const listeDe = (r, cle) => (Array.isArray(r) ? r : Array.isArray(r?.[cle]) ? r[cle] : []);

// liens : o (l'overlay), scene (la scène lue, ou null), vue (jeux), lire() et
// poser(config) (la configuration de la page), changer() (dessin,
// enregistrement, historique), redessiner(), sauverTout() (l'attente
// annulée et la configuration enregistrée), oublierAttente(), lien(cible),
// titre (l'élément du nom).
export function panneauxPlanche(liens) {
  const { o } = liens;
  const chemin = 'overlays/' + encodeURIComponent(o.id);
  const auto = estPlancheAuto(o);
  let overlays = null;
  let scenes = [];

  // Les autres planches et les scènes, pour l'enchaînement ; relues après
  // une coupure.
  const lireListes = async () => {
    const [a, b] = await Promise.all([api.get('overlays').catch(() => null), api.get('scenes').catch(() => null)]);
    overlays = listeDe(a, 'overlays');
    scenes = listeDe(b, 'scenes');
    liens.redessiner();
  };
  lireListes();

  // --- En-tête ---
  const sauvegarder = () => {
    const entree = h('input', { type: 'text', class: 'saisie', maxlength: String(NOM_MAX), value: o.nom || NOM_PLANCHE_DEFAUT, placeholder: NOM_PLANCHE_DEFAUT });
    let sceneChoisie = o.scene || '';
    const corps = [champ('Nom', entree)];
    if (!auto)
      corps.push(
        groupe(
          'Scène',
          deroulant({
            options: [{ v: '', l: 'Sans scène' }, ...scenes.map((s) => ({ v: s.id, l: s.nom || s.id }))],
            valeur: sceneChoisie,
            surChange: (v) => (sceneChoisie = v),
          }),
        ),
      );
    const valider = async () => {
      const nom = nomPlanche(entree.value);
      const corpsPut = { nom, config: liens.lire() };
      if (!auto) corpsPut.scene = sceneChoisie;
      if ((await essayer(() => api.put(chemin, corpsPut), 'Planche sauvegardée')) === undefined) return;
      // Après le succès seulement : sur un échec, l'enregistrement prévu reste à faire.
      liens.oublierAttente();
      f.fermer();
      const autreScene = !auto && sceneChoisie !== (o.scene || '');
      o.nom = nom;
      liens.titre.textContent = nom;
      if (autreScene) {
        o.scene = sceneChoisie;
        // Les règles offertes aux cases sont celles de la nouvelle scène.
        dispatchEvent(new HashChangeEvent('hashchange'));
      }
    };
    entree.addEventListener('keydown', (e) => e.key === 'Enter' && (e.preventDefault(), valider()));
    const f = fenetre({ titre: 'Sauvegarder la planche', taille: 'petite', corps, boutons: [bouton('Annuler', { onclick: () => f.fermer() }), bouton('Sauvegarder', { classe: 'principal', onclick: valider })] });
  };

  const dupliquer = async () => {
    await liens.sauverTout();
    const c = await essayer(() => api.post(chemin + '/dupliquer', o.scene ? { scene: o.scene } : {}), 'Planche dupliquée');
    if (c?.id) location.hash = '#/planche/' + encodeURIComponent(c.id);
  };

  const supprimer = async () => {
    const texte = auto ? 'C’est la planche automatique de la scène : elle revient tant que la scène existe.' : `« ${o.nom || 'Planche'} » disparaît, son lien ne marchera plus.`;
    if (!(await confirmer('Supprimer la planche ?', texte, { oui: 'Supprimer', danger: true }))) return;
    liens.oublierAttente();
    if ((await essayer(() => api.del(chemin), 'Planche supprimée')) !== undefined) location.hash = o.scene ? `#/scene/${encodeURIComponent(o.scene)}/overlays` : '#/galerie';
  };

  const actions = [
    bouton('Sauvegarder', { classe: 'principal', icone: 'ok', onclick: sauvegarder }),
    bouton('Tester', { icone: 'eclair', onclick: () => testerOverlay(o.id) }),
    bouton('PNG', { icone: 'exporter', titre: 'Exporter en PNG sans fond', onclick: () => exporterPNG(liens.lire(), o.nom || NOM_PLANCHE_DEFAUT) }),
    bouton('Copier le lien', { icone: 'lien', onclick: () => copierLienOverlay(liens.lien('tiktok'), o.nom, 'tiktok') }),
    boutonIcone('menu', 'Plus d’actions', (e) =>
      menu(e.currentTarget, [
        { label: 'Copier le lien OBS', icone: 'lien', action: () => copierLienOverlay(liens.lien('obs'), o.nom, 'obs') },
        { label: 'Partager (avec un code)', icone: 'partage', action: async () => (await liens.sauverTout(), ouvrirPartage({ overlay: o.id, nom: o.nom })) },
        { label: 'Dupliquer la planche', icone: 'copier', action: dupliquer },
        '-',
        { label: 'Supprimer la planche', icone: 'poubelle', rouge: true, action: supprimer },
      ]),
    ),
  ];

  // --- Section de la scène (planche automatique) ---
  const elements = () => (liens.scene ? elementsScene(liens.scene, { vue: liens.vue, resumer: resumeReaction }) : []);
  // Chaque changement refait la planche par la construction des planches de scène.
  const refaire = (base) => {
    liens.poser(construirePlanche(elements(), base, o.scene));
    liens.changer();
  };
  const changerAuto = (champs) => {
    const c = liens.lire();
    refaire({ ...c, auto: { ...(c.auto || {}), ...champs } });
  };

  function sectionScene() {
    if (!auto) return null;
    // Sans la scène lue, refaire la planche la viderait de ses cases.
    if (!liens.scene) return h('section', { class: 'section-planche section-scene' }, h('h4', null, 'La scène'), h('p', { class: 'message-cle rouge' }, 'La scène de cette planche n’a pas pu être lue : recharge la page pour changer ce qui apparaît.'));
    const { disposition, colonnes, cachees } = reglagesAuto(liens.lire());
    const items = elements();
    return h(
      'section',
      { class: 'section-planche section-scene' },
      h('h4', null, 'La scène ' + (liens.scene?.nom ? '« ' + liens.scene.nom + ' »' : '')),
      h('p', { class: 'champ-aide' }, 'Cette planche se remplit toute seule avec les règles de la scène.'),
      groupe(
        'Disposition',
        choix(DISPOSITIONS, disposition, (v) => changerAuto({ disposition: v })),
      ),
      disposition === 'bas'
        ? groupe(
            'Cases par rangée',
            choix(
              COLONNES.map((n) => [n, String(n)]),
              colonnes,
              (v) => changerAuto({ colonnes: v }),
            ),
          )
        : null,
      h(
        'div',
        { class: 'champ ce-qui-apparait' },
        h('span', { class: 'champ-label' }, 'Ce qui apparaît'),
        items.length
          ? items.map((it) =>
              h(
                'label',
                { class: 'coche-regle' },
                h('input', { type: 'checkbox', checked: !cachees.includes(it.regle), onchange: (e) => changerAuto({ cachees: basculerCachee(cachees, it.regle, e.currentTarget.checked) }) }),
                h('span', null, it.texte || it.regle),
              ),
            )
          : h('p', { class: 'champ-aide' }, 'Aucune règle de la scène ne s’affiche sur une planche.'),
      ),
      bouton('Tout remettre comme la scène', {
        classe: 'petit',
        icone: 'annuler',
        onclick: async () => {
          if (await confirmer('Tout remettre comme la scène ?', 'Les images, textes et places changés à la main sont oubliés ; le thème reste.', { oui: 'Tout remettre' })) refaire(baseRemiseAZero(liens.lire()));
        },
      }),
    );
  }

  // --- Enchaînement ---
  const changerEnchainement = (champs) => {
    const c = liens.lire();
    liens.poser({ ...c, enchainement: enchainementChange(c, champs) });
    liens.changer();
  };
  const couper = async (autre) => {
    const frais = await api.get('overlays/' + encodeURIComponent(autre.id)).catch(() => autre);
    const r = await essayer(() => api.put('overlays/' + encodeURIComponent(autre.id), { config: sansEnchainement(frais.config || {}) }), `Enchaînement de « ${autre.nom || autre.id} » coupé`);
    if (r !== undefined) lireListes();
  };

  function sectionEnchainement() {
    const e = enchainementDe(liens.lire());
    const nomScene = (id) => scenes.find((s) => s.id === id)?.nom || '';
    const nomDe = (id) => overlays?.find((x) => x.id === id)?.nom || id;
    const candidates = overlays ? candidatesEnchainement(overlays, o).filter((p) => !e.suivantes.some((s) => s.overlay === p.id)) : [];
    const retours = overlays && e.actif ? enchainentVers(overlays, o.id) : [];
    const duree = (valeur, surChange) =>
      h(
        'select',
        { class: 'saisie duree-enchainement', onchange: (ev) => surChange(Number(ev.currentTarget.value)) },
        dureesOffertes(valeur).map((d) => h('option', { value: String(d), selected: d === valeur }, d + ' s')),
      );
    return h(
      'section',
      { class: 'section-planche section-enchainement' },
      h('h4', null, 'Enchaînement'),
      h('p', { class: 'champ-aide' }, e.actif ? 'Les planches passent l’une après l’autre sur ce lien.' : 'Ajoute une planche pour qu’elles passent l’une après l’autre sur ce lien.'),
      e.actif ? champ('Cette planche reste', duree(e.secondes, (v) => changerEnchainement({ secondes: v }))) : null,
      h(
        'ol',
        { class: 'suivantes-planche' },
        e.suivantes.map((s, i) =>
          h(
            'li',
            { class: 'suivante-planche', dataset: { overlay: s.overlay } },
            h('span', { class: 'nom-planche' }, nomDe(s.overlay)),
            duree(s.secondes, (v) => changerEnchainement({ suivantes: e.suivantes.map((x, j) => (j === i ? { ...x, secondes: v } : x)) })),
            i > 0 ? boutonIcone('haut', 'Monter', () => changerEnchainement({ suivantes: e.suivantes.map((x, j) => e.suivantes[j === i - 1 ? i : j === i ? i - 1 : j]) })) : h('span'),
            boutonIcone('poubelle', 'Retirer', () => changerEnchainement({ suivantes: e.suivantes.filter((_, j) => j !== i) }), 'rouge'),
          ),
        ),
      ),
      overlays
        ? candidates.length
          ? groupe(
              'Ajouter une planche',
              deroulant({
                options: candidates.map((p) => ({ v: p.id, l: (p.nom || p.id) + (nomScene(p.scene) ? ' · ' + nomScene(p.scene) : '') })),
                valeur: '',
                vide: 'Choisir une planche…',
                surChange: (v) => changerEnchainement({ suivantes: [...e.suivantes, { overlay: v, secondes: 5 }] }),
              }),
            )
          : h('p', { class: 'champ-aide' }, 'Aucune autre planche de cadeaux à mettre à la suite.')
        : null,
      e.actif
        ? [
            groupe(
              'Transition',
              choix(TRANSITIONS, e.transition, (v) => changerEnchainement({ transition: v })),
            ),
            champ(
              'Durée de la transition',
              h('input', { type: 'number', class: 'saisie', min: '0', max: '3', step: '0.1', value: String(e.dureeTransition), onchange: (ev) => changerEnchainement({ dureeTransition: Math.min(3, Math.max(0, Number(ev.currentTarget.value) || 0)) }) }),
            ),
          ]
        : null,
      retours.map((r) =>
        h(
          'div',
          { class: 'alerte-enchainement' },
          h('p', null, `« ${r.nom || r.id} » enchaîne déjà sur cette planche : avec les deux liens dans ton logiciel de live, les planches passeraient deux fois.`),
          bouton('Couper son enchaînement', { classe: 'petit', onclick: () => couper(r) }),
        ),
      ),
    );
  }

  return { actions, reglages: () => [sectionScene(), sectionEnchainement()] };
}
