// Atelier d'une règle : « Quand » à gauche (cadeaux et événements), « Alors »
// à droite (les actions et leurs réglages), la phrase de la règle en bas.
// Le modèle et ses opérations sont dans regles-modele.js.

import { api, catalogueCadeaux } from './api.js';
import { dansCategorie, dessinerCategories } from './cadeaux-categories.js';
import { blocAttente } from './attente-message.js';
import { declencheur, resumeDeclencheur, resumeReaction, reaction } from './commun.js';
import { blocWebhookRegle, champsReglages, chargerJeux, changerReglageWebhook, decouperNom, jeuDeScene, jeuParId, lireActionJeu, nomAction, tuileAction } from './jeux.js';
import { DEPARTS, editeurConditions, editeurReaction, FIN, sourcesEditeurs } from './reactions-editeurs.js';
import { changerQuantite, quantiteDe } from './regles-familles.js';
import { ajouterAction, ajouterActionJeu, bandePrix, cadeauxUtilises, choisirEvenement, EVENEMENTS, monterAction, nomAutomatique, nouvelleRegle, pourEnregistrer, refusEnregistrement, toucherCadeau } from './regles-modele.js';
import { ecrireLocal, lireLocal } from './stockage.js';
import { bouton, boutonIcone, cadeauDe, choix, cleCadeau, essayer, fenetre, fmt, formulaire, h, icone, imageCadeau, ligneInter, saisie } from './ui.js';
import { cadeauCorrespond, cadeauxMontres, contientMots, copieProfonde } from './ui-calculs.js';

const AIDES_EVENEMENTS = {
  follow: 'Quelqu’un s’abonne à ton compte',
  share: 'Quelqu’un partage le live',
  like: 'Tous les N likes',
  subscribe: 'Abonnement payant au live',
  chat: 'Un message du chat (ou une commande)',
  join: 'Quelqu’un arrive dans le live',
  superfan: 'Un spectateur devient super fan',
  levelup: 'Il monte de niveau',
  emote: 'Une émote envoyée',
  rang: 'Il entre dans le top du live',
  viewers: 'Un nombre de spectateurs atteint',
  live: 'Le live commence ou finit',
  minuteur: 'Un minuteur d’overlay arrive à zéro',
  battle: 'Une battle TikTok',
  manuel: 'Tu la lances toi-même (bouton, Stream Deck)',
};

const PAR_LOT = 60;

const AUTRES_ACTIONS = [
  ['clavier', 'Touche du clavier'],
  ['programme', 'Lancer un programme'],
  ['points', 'Points bonus'],
  ['attente', 'Attendre'],
  ['regle', 'Lancer une autre règle'],
  ['webhook', 'Appeler une adresse'],
];
const REGLAGES = /outil|réglage|reglage/i;

// Les groupes d'actions d'un jeu pour l'atelier : sans les actions éteintes ni
// « Outils », les groupes de réglages en dernier.
export function groupesActions(jeu) {
  const groupes = new Map();
  for (const a of jeu?.actions || []) {
    if (!a || a.actif === false || a.desactive || a.masque) continue;
    const nom = decouperNom(a.groupe || '').nom || 'Actions';
    if (nom.toLowerCase() === 'outils') continue;
    if (!groupes.has(nom)) groupes.set(nom, { nom, reglages: REGLAGES.test(nom), actions: [] });
    groupes.get(nom).actions.push(a);
  }
  const l = [...groupes.values()];
  return [...l.filter((g) => !g.reglages), ...l.filter((g) => g.reglages)];
}

const CHAMPS_DECLENCHEURS = {
  like: [
    { cle: 'palier', type: 'nombre', label: 'Tous les … likes', min: 1, max: 100000 },
    { cle: 'portee', type: 'choix', label: 'Compter', options: [['live', 'Pour le live'], ['spectateur', 'Par spectateur']] },
  ],
  chat: [
    { cle: 'mode', type: 'choix', label: 'Quels messages', options: [['tous', 'Tous'], ['commence', 'Commence par'], ['contient', 'Contient'], ['mot', 'Le mot'], ['exact', 'Exactement']] },
    { cle: 'texte', type: 'texte', label: 'Les mots', aide: 'Séparés par des virgules.', si: { cle: 'mode', pas: ['tous', undefined, ''] } },
  ],
  levelup: [{ cle: 'niveauMin', type: 'nombre', label: 'À partir du niveau', min: 0, max: 50 }],
  rang: [
    { cle: 'top', type: 'nombre', label: 'Top', min: 1, max: 50 },
    { cle: 'quand', type: 'choix', label: 'Quand', options: [['', 'Il entre dans le top'], ['premier', 'Il devient 1er']] },
  ],
  viewers: [{ cle: 'seuil', type: 'nombre', label: 'Spectateurs', min: 1, max: 100000, aide: 'Une fois par live.' }],
  live: [{ cle: 'etat', type: 'choix', label: 'Quand', options: [['', 'Les deux'], ['debut', 'Début'], ['fin', 'Fin']] }],
  battle: [{ cle: 'etat', type: 'choix', label: 'Quand', options: [['', 'Toujours'], ['debut', 'Début'], ['fin', 'Fin'], ['point', 'Chaque point']] }],
  manuel: [{ type: 'info', label: 'Manuel', texte: 'Elle se lance par son bouton ou son lien (Stream Deck, raccourci) : copie le lien depuis le menu de la règle.' }],
};

const QUANTITES = [
  ['chaque', 'À chaque cadeau', '5 roses d’un coup = la règle joue 5 fois.'],
  ['envoi', 'Une fois par envoi', '5 roses d’un coup = la règle joue 1 fois.'],
  ['palier', 'Tous les N cadeaux', 'Le compte est gardé pendant le live.'],
  ['points', 'Tous les N points', 'Tous cadeaux confondus, par spectateur.'],
];

// Le nombre d'options en usage, montré sur le bouton.
export function optionsEnUsage(r) {
  const d = r.declencheur || {};
  return (d.type === 'gift' && d.quantite && d.quantite !== 'chaque' ? 1 : 0) + (d.comboMin ? 1 : 0) + (r.conditions || []).length + (r.visible === false ? 1 : 0) + (r.description ? 1 : 0);
}

// Ouvre l'atelier ; rend la règle enregistrée, ou rien.
export function ouvrirAtelier({ scene, regle, ctx }) {
  return new Promise((resolve) => {
    const neuve = !regle?.id;
    const r = copieProfonde(regle) || nouvelleRegle();
    r.reactions ||= [];
    r.conditions ||= [];
    let resultat;
    let remplacer = -1;
    let catalogue = [];
    let recherche = '';
    let rechercheAction = '';
    let montres = PAR_LOT;
    let vue = { jeux: [] };
    let overlays = [];
    let optionsOuvertes = false;
    const sources = sourcesEditeurs();

    const nom = h('input', { type: 'text', class: 'saisie atelier-nom', maxlength: 60, value: r.nom || '' });
    nom.addEventListener('input', () => (r.nom = nom.value));
    const message = h('p', { class: 'atelier-message', hidden: true });
    const phrase = h('p', { class: 'atelier-phrase' });
    const choisis = h('div', { class: 'atelier-choisis' });
    const tuilesCadeaux = h('div', { class: 'atelier-cadeaux' });
    const evenements = h('div', { class: 'atelier-evenements' });
    const reglagesDeclencheur = h('div', { class: 'atelier-declencheur' });
    const actions = h('div', { class: 'atelier-actions' });
    const cartes = h('div', { class: 'atelier-cartes' });
    const options = h('div', { class: 'atelier-options', hidden: true });
    const boutonOptions = bouton('Plus d’options', { classe: 'atelier-plus', onclick: () => basculerOptions() });

    const nomReaction = (a) => a.nom || lireActionJeu(a, vue)?.nom || resumeReaction(a);

    const dessinerPhrase = () => {
      nom.placeholder = nomAutomatique(r, vue);
      const d = resumeDeclencheur(r.declencheur);
      const noms = r.reactions.slice(0, 3).map(nomReaction);
      if (r.reactions.length > 3) noms.push(`+ ${r.reactions.length - 3}`);
      const sansCadeau = r.declencheur?.type === 'gift' && r.declencheur.mode === 'specifique' && !(r.declencheur.cadeaux || []).length;
      phrase.replaceChildren(h('strong', null, sansCadeau ? 'un cadeau ?' : d.titre), ' → ', noms.length ? noms.join(', ') : 'une action ?');
      const d2 = r.declencheur || {};
      choisis.replaceChildren(
        d2.type === 'gift' && d2.mode === 'specifique'
          ? (d2.cadeaux || []).map((c) =>
              h('button', { type: 'button', class: 'puce-cadeau', title: 'Retirer', onclick: () => (toucherCadeau(r, c), tout()) }, imageCadeau(c, 22), h('span', null, c.nom || c.name), icone('croix')),
            )
          : h('span', { class: 'puce-cadeau' }, icone(declencheur(d2.type).icone), d.titre),
      );
      const n = optionsEnUsage(r);
      boutonOptions.querySelector('span').textContent = n ? `Plus d’options (${n})` : 'Plus d’options';
    };

    // Onglets de la colonne « Quand » ; un déclencheur qui n'est pas un cadeau précis ouvre « Événements ».
    const d0 = r.declencheur || {};
    let onglet = d0.type === 'gift' && (d0.mode === 'specifique' || !d0.mode) ? 'populaires' : 'evenements';
    let categorie = 'tous';
    let utilises = null;
    const ongletsQuand = h('div', { class: 'puces onglets-quand', role: 'tablist' });
    const puces = h('div', { class: 'puces puces-categories' });
    const zoneCadeaux = h('div', { class: 'zone-cadeaux' }, puces, tuilesCadeaux);
    const zoneEvenements = h('div', { class: 'zone-evenements' }, evenements, reglagesDeclencheur);
    const dansScene = () => new Set(cadeauxUtilises([scene], scene?.id).map(cleCadeau));

    const dessinerOnglets = () => {
      ongletsQuand.replaceChildren(
        ...[
          ['populaires', 'Populaires'],
          ['prix', 'Par prix'],
          ['deja', 'Déjà utilisés'],
          ['evenements', 'Événements'],
        ].map(([v, l]) =>
          h(
            'button',
            {
              type: 'button',
              role: 'tab',
              class: 'puce' + (onglet === v ? ' actif' : ''),
              'aria-selected': String(onglet === v),
              dataset: { onglet: v },
              onclick: () => {
                onglet = v;
                montres = PAR_LOT;
                tuilesCadeaux.scrollTop = 0;
                dessinerOnglets();
                dessinerCadeaux();
              },
            },
            l,
          ),
        ),
      );
      zoneCadeaux.hidden = onglet === 'evenements';
      zoneEvenements.hidden = onglet !== 'evenements';
    };

    const dessinerCadeaux = () => {
      if (onglet === 'evenements') return;
      const dans = new Set((r.declencheur?.type === 'gift' && r.declencheur.cadeaux ? r.declencheur.cadeaux : []).map(cleCadeau));
      const ici = dansScene();
      let l;
      if (onglet === 'deja') {
        if (!utilises) {
          utilises = [];
          sources.scenes().then((sc) => {
            utilises = cadeauxUtilises(sc, scene?.id);
            dessinerCadeaux();
          });
        }
        const parCle = new Map(catalogue.map((c) => [cleCadeau(cadeauDe(c)), c]));
        l = utilises.map((c) => parCle.get(cleCadeau(c)) || c).filter((c) => cadeauCorrespond(c, recherche));
      } else l = cadeauxMontres(catalogue, { recherche, ordre: onglet === 'prix' ? 'moins' : 'recus', dansCategorie: (c) => dansCategorie(c, categorie) });
      if (onglet !== 'deja') dessinerCategories(puces, catalogue, categorie, (id) => ((categorie = id), (montres = PAR_LOT), dessinerCadeaux()));
      puces.hidden = onglet === 'deja';
      const tuiles = [];
      let bande = '';
      for (const c of l.slice(0, montres)) {
        const v = cadeauDe(c);
        if (onglet === 'prix' && bandePrix(v.coins) !== bande) {
          bande = bandePrix(v.coins);
          tuiles.push(h('h5', { class: 'bande-prix' }, bande));
        }
        tuiles.push(
          h(
            'button',
            { type: 'button', class: 'tuile-cadeau' + (dans.has(cleCadeau(v)) ? ' choisi' : ''), dataset: { cadeau: c.en || c.nom || c.name }, onclick: () => (toucherCadeau(r, v), tout()) },
            ici.has(cleCadeau(v)) ? h('span', { class: 'point-recu', title: 'Déjà dans cette scène' }) : null,
            imageCadeau(c, 40),
            h('span', { class: 'tuile-nom' }, c.nom || c.en || c.name),
            h('span', { class: 'tuile-prix' }, fmt.nombre(c.coins)),
          ),
        );
      }
      tuilesCadeaux.replaceChildren(...(tuiles.length ? tuiles : [h('p', { class: 'champ-aide' }, onglet === 'deja' ? 'Aucun cadeau dans tes règles pour l’instant.' : 'Aucun cadeau trouvé.')]));
    };
    // Les tuiles arrivent par lots de 60 au fil du défilement.
    tuilesCadeaux.addEventListener('scroll', () => {
      if (tuilesCadeaux.scrollTop + tuilesCadeaux.clientHeight > tuilesCadeaux.scrollHeight - 80) {
        montres += PAR_LOT;
        dessinerCadeaux();
      }
    });

    const dessinerEvenements = () => {
      evenements.replaceChildren(
        [...EVENEMENTS, 'cadeau-tous', 'cadeau-valeur'].map((id) => {
          const v = id.startsWith('cadeau-') ? { label: id === 'cadeau-tous' ? 'N’importe quel cadeau' : 'Un cadeau selon son prix', icone: 'cadeau' } : declencheur(id);
          const actif = id === 'cadeau-tous' ? r.declencheur?.type === 'gift' && r.declencheur.mode === 'tous' : id === 'cadeau-valeur' ? r.declencheur?.mode === 'valeur' : r.declencheur?.type === id;
          return h('button', { type: 'button', class: 'tuile-evenement' + (actif ? ' choisi' : ''), dataset: { evenement: id }, onclick: () => (choisirEvenement(r, id), tout()) }, icone(v.icone), h('strong', null, v.label), h('small', null, AIDES_EVENEMENTS[id] || ''));
        }),
      );
      const d = r.declencheur || {};
      let champs = CHAMPS_DECLENCHEURS[d.type];
      if (d.type === 'gift' && d.mode === 'valeur')
        champs = [
          { cle: 'min', type: 'nombre', label: 'À partir de', min: 1, max: 100000, unite: 'pts' },
          { cle: 'max', type: 'nombre', label: 'Jusqu’à', min: 0, max: 100000, unite: 'pts', aide: '0 = sans limite' },
        ];
      if (d.type === 'minuteur')
        champs = [{ cle: 'overlay', type: 'liste', label: 'Minuteur', vide: 'N’importe quel overlay', options: overlays.map((o) => ({ v: o.id, l: o.nom || o.type })) }];
      reglagesDeclencheur.replaceChildren(
        champs ? formulaire([{ section: 'Réglages du déclencheur', champs }], d, () => dessinerPhrase()) : null,
        d.type === 'chat' ? blocAttente(d, () => dessinerPhrase()) : null,
      );
    };

    const toucherType = (type) => {
      const depart = DEPARTS[type];
      if (depart) {
        const a = ajouterAction(r, type, { remplacer });
        Object.assign(a, copieProfonde(depart));
      } else ajouterAction(r, type, { remplacer });
      remplacer = -1;
      tout();
    };

    const tuile = (attrs, contenu, marque) => h('button', { type: 'button', class: 'tuile-action' + (marque ? ' choisi' : ''), ...attrs }, ...contenu, marque ? h('small', { class: 'tuile-marque' }, marque) : null);

    const marqueJeu = (jeu, action) => {
      const l = r.reactions.filter((a) => {
        const i = lireActionJeu(a, vue);
        return i && i.jeuId === jeu.id && (i.action?.id || i.actionId) === action.id;
      });
      if (!l.length) return '';
      const q = quantiteDe(l[0], vue);
      const n = l.length > 1 ? l.length : q?.valeur;
      return n > 1 ? '×' + n : '✓';
    };

    const toucherJeu = (jeu, action) => {
      ajouterActionJeu(r, vue, jeu, action, { remplacer });
      remplacer = -1;
      tout();
    };

    const choisirAutreJeu = () => {
      const f = fenetre({
        titre: 'Action d’un jeu',
        taille: 'grande',
        corps: h(
          'div',
          { class: 'autres-jeux' },
          vue.jeux.length
            ? vue.jeux.map((j) =>
                h(
                  'details',
                  { class: 'atelier-famille' },
                  h('summary', null, j.nom || j.id),
                  h('div', { class: 'atelier-tuiles' }, (j.actions || []).map((a) => tuile({ dataset: { actionJeu: a.id }, onclick: () => (f.fermer(), toucherJeu(j, a)) }, [tuileAction(a, 28), h('span', null, nomAction(a))]))),
                ),
              )
            : h('p', { class: 'champ-aide' }, vue.erreur ? "Le moteur des jeux n'est pas joignable" : 'Aucun jeu sur ce PC.'),
        ),
      });
    };

    const famille = (titre, tuiles, aide) => {
      const cle = 'kyv-at-fam-' + titre;
      const replie = lireLocal(cle) === '1';
      const d = h('details', { class: 'atelier-famille', open: rechercheAction ? true : !replie, dataset: { famille: titre } }, h('summary', null, titre, aide ? h('small', null, ' · ' + aide) : null), h('div', { class: 'atelier-tuiles' }, tuiles));
      d.addEventListener('toggle', () => {
        if (rechercheAction) return;
        ecrireLocal(cle, d.open ? '0' : '1');
      });
      return d;
    };

    const dessinerActions = () => {
      const q = rechercheAction;
      const garde = (texte) => !q || contientMots(texte, q);
      const idJeu = jeuDeScene(scene);
      const jeu = jeuParId(vue, idJeu);
      const blocs = [];
      for (const g of groupesActions(jeu)) {
        const l = g.actions.filter((a) => garde(`${a.nom} ${g.nom}`));
        if (l.length) blocs.push(famille(g.nom, l.map((a) => tuile({ dataset: { actionJeu: a.id }, title: a.description || '', onclick: () => toucherJeu(jeu, a) }, [tuileAction(a, 28), h('span', null, nomAction(a))], marqueJeu(jeu, a))), g.reglages ? 'Changent les réglages du jeu' : ''));
      }
      const propres = overlays.filter((o) => o.scene === scene?.id);
      const tOverlays = [
        ...propres
          .filter((o) => garde(o.nom || o.type))
          .map((o) =>
            tuile(
              {
                dataset: { overlay: o.id },
                onclick: () => {
                  const a = ajouterAction(r, 'overlay', { remplacer });
                  Object.assign(a, { overlay: o.id, nomOverlay: o.nom || '', action: '', params: {} });
                  remplacer = -1;
                  tout();
                },
              },
              [icone('overlay'), h('span', null, o.nom || o.type)],
              r.reactions.some((a) => a.type === 'overlay' && a.overlay === o.id) ? '✓' : '',
            ),
          ),
        garde('Un autre overlay') ? tuile({ dataset: { action: 'overlay' }, onclick: () => toucherType('overlay') }, [icone('overlay'), h('span', null, 'Un autre overlay…')]) : null,
      ].filter(Boolean);
      if (tOverlays.length) blocs.push(famille('Overlays', tOverlays));
      const compte = (type) => {
        const n = r.reactions.filter((a) => a.type === type).length;
        return n > 1 ? '×' + n : n ? '✓' : '';
      };
      const tSons = [['son', 'Jouer un son'], ['tts', 'Faire parler la voix']].filter(([, l]) => garde(l)).map(([type, l]) => tuile({ dataset: { action: type }, onclick: () => toucherType(type) }, [icone(reaction(type).icone), h('span', null, l)], compte(type)));
      if (tSons.length) blocs.push(famille('Sons et voix', tSons));
      const autreJeu = jeu ? 'Action d’un autre jeu' : 'Action d’un de mes jeux';
      const tAutres = [
        garde(autreJeu) ? tuile({ dataset: { action: 'autre-jeu' }, onclick: choisirAutreJeu }, [icone('manette'), h('span', null, autreJeu)]) : null,
        ...AUTRES_ACTIONS.filter(([, l]) => garde(l)).map(([type, l]) => tuile({ dataset: { action: type }, onclick: () => toucherType(type) }, [icone(reaction(type).icone), h('span', null, l)], compte(type))),
      ].filter(Boolean);
      if (tAutres.length) blocs.push(famille('Autres', tAutres));
      actions.replaceChildren(...(blocs.length ? blocs : [h('p', { class: 'champ-aide' }, 'Aucune action ne correspond.')]));
    };

    // « − N + » : la quantité de l'action de jeu, au pas de son réglage.
    const compteur = (a, apres) => {
      const q = quantiteDe(a, vue);
      if (!q) return null;
      const pas = (sens) => {
        changerQuantite(r, a, vue, q.valeur + sens * q.bornes.pas);
        nom.value = r.nom || '';
        apres();
      };
      return h(
        'span',
        { class: 'compteur-quantite' },
        boutonIcone('moins', 'Un de moins', () => pas(-1)),
        h('strong', { class: 'compteur-valeur' }, fmt.nombre(q.valeur)),
        boutonIcone('ajouter', 'Un de plus', () => pas(1)),
      );
    };

    const carteJeu = (a, i, info) => {
      const champs = info.action?.fields || {};
      const q = quantiteDe(a, vue);
      const noms = Object.keys(champs).filter((k) => k !== q?.cle);
      const principaux = noms.some((k) => champs[k].principal) ? noms.filter((k) => champs[k].principal) : noms.slice(0, 3);
      const sous = (l) => ({ ...info.action, fields: Object.fromEntries(l.map((k) => [k, champs[k]])) });
      const valeurs = () => lireActionJeu(a, vue)?.params || {};
      const changer = (k, v) => {
        if (a.type === 'webhook') a.url = changerReglageWebhook(a.url, k, v);
        else a.params = { ...(a.params || {}), [k]: v };
        bloc?.mettreAJour();
        dessinerPhrase();
      };
      const bloc = a.type === 'webhook' ? blocWebhookRegle(a) : null;
      const autres = noms.filter((k) => !principaux.includes(k));
      const tester = () => essayer(() => api.post(`jeux/${encodeURIComponent(info.jeuId)}/tester`, { action: info.action?.id || info.actionId, params: valeurs() }), 'Action envoyée au jeu');
      const brute = saisie({ valeur: a.url || '', surChange: (v) => ((a.url = v), tout()) });
      return [
        info.action ? null : h('p', { class: 'champ-aide' }, 'Le moteur des jeux ne connaît pas cette action (ou il ne tourne pas) : le webhook part quand même tel quel.'),
        principaux.length ? h('div', { class: 'reglages-action' }, champsReglages(sous(principaux), valeurs(), changer)) : null,
        bloc,
        h(
          'details',
          { class: 'form-section' },
          h('summary', null, 'Plus de réglages'),
          autres.length ? h('div', { class: 'reglages-action' }, champsReglages(sous(autres), valeurs(), changer)) : null,
          formulaire([{ section: 'Action', champs: [{ cle: 'nom', type: 'texte', label: 'Nom de l’action', max: 60, placeholder: info.nom }, ...FIN] }], a, () => dessinerPhrase()),
          ligneInter('Action allumée', null, !a.desactive, (v) => {
            if (v) delete a.desactive;
            else a.desactive = true;
            dessinerPhrase();
          }),
          h('div', { class: 'champ', dataset: { cle: 'url' } }, h('span', { class: 'champ-label' }, 'Adresse du webhook (avancé)'), brute),
        ),
        h('div', { class: 'ligne-boutons' }, bouton('Tester', { classe: 'petit', icone: 'eclair', onclick: tester }), bouton('Changer d’action', { classe: 'petit', onclick: () => ((remplacer = i), tout()) })),
      ];
    };

    const dessinerCartes = () =>
      cartes.replaceChildren(
        ...r.reactions.map((a, i) => {
          const v = reaction(a.type);
          // Une réaction qvn garde son éditeur ; une adresse de jeu prend celui de l'action.
          const info = a.type === 'webhook' ? lireActionJeu(a, vue) : null;
          const corps = info ? carteJeu(a, i, info) : [editeurReaction(a, { sources, overlays, surChange: () => dessinerPhrase() })];
          return h(
            'div',
            { class: 'carte-action' + (remplacer === i ? ' remplace' : '') + (a.desactive ? ' eteinte' : ''), dataset: { index: String(i), type: a.type, ...(info ? { actionJeu: info.action?.id || info.actionId } : {}) } },
            h(
              'div',
              { class: 'carte-action-tete' },
              info ? tuileAction(info.action || { nom: info.emoji }, 28) : icone(v.icone),
              h('span', { class: 'carte-action-titre' }, h('strong', null, info ? a.nom || info.nom : v.label), h('small', null, info ? [info.nomJeu, info.detail].filter(Boolean).join(' · ') : v.famille)),
              h('span', { class: 'remplissage' }),
              info ? compteur(a, () => dessinerTout()) : null,
              i > 0 ? boutonIcone('haut', 'Monter (l’ordre compte)', () => (monterAction(r, i), tout())) : null,
              bouton(remplacer === i ? 'Choisis la nouvelle action' : 'Changer', { classe: 'petit', onclick: () => ((remplacer = remplacer === i ? -1 : i), tout()) }),
              boutonIcone('poubelle', 'Retirer', () => (r.reactions.splice(i, 1), (remplacer = -1), tout()), 'rouge'),
            ),
            ...corps,
          );
        }),
      );

    const dessinerOptions = () => {
      const d = r.declencheur || {};
      const blocs = [];
      if (d.type === 'gift') {
        d.quantite ||= 'chaque';
        const explication = h('p', { class: 'champ-aide' });
        const pas = h('div');
        const redessinerPas = () => {
          explication.textContent = QUANTITES.find((x) => x[0] === d.quantite)?.[2] || '';
          pas.replaceChildren(
            d.quantite === 'palier' || d.quantite === 'points'
              ? formulaire(
                  [
                    {
                      section: '',
                      champs: [
                        { cle: 'palier', type: 'nombre', label: d.quantite === 'points' ? 'Tous les … points' : 'Tous les … cadeaux', min: 1, max: 100000 },
                        d.quantite === 'palier' ? { cle: 'portee', type: 'choix', label: 'Compter', options: [['', 'Par spectateur'], ['live', 'Tout le live']] } : null,
                      ],
                    },
                  ],
                  d,
                  () => dessinerPhrase(),
                )
              : null,
          );
        };
        blocs.push(
          h(
            'div',
            { class: 'champ', dataset: { cle: 'quantite' } },
            h('span', { class: 'champ-label' }, 'Combien de fois'),
            choix(
              QUANTITES.map(([v, l]) => [v, l]),
              d.quantite,
              (v) => {
                d.quantite = v;
                if ((v === 'palier' || v === 'points') && !(Number(d.palier) >= 1)) d.palier = 10;
                redessinerPas();
                dessinerPhrase();
              },
            ),
            explication,
          ),
          pas,
        );
        redessinerPas();
        const combo = h('input', { type: 'number', class: 'saisie nombre', min: 2, max: 10000, placeholder: 'Aucun' });
        combo.value = d.comboMin ?? '';
        combo.addEventListener('change', () => {
          if (combo.value === '') delete d.comboMin;
          else d.comboMin = Number(combo.value);
          dessinerPhrase();
        });
        blocs.push(h('label', { class: 'champ', dataset: { cle: 'comboMin' } }, h('span', { class: 'champ-label' }, 'Combo (facultatif)'), combo, h('span', { class: 'champ-aide' }, 'La règle joue une fois quand la série atteint ce nombre.')));
      }
      blocs.push(h('h4', null, 'Conditions'), editeurConditions(r, () => dessinerPhrase()));
      blocs.push(
        h('h4', null, 'Panneau des cadeaux'),
        formulaire(
          [
            {
              section: '',
              champs: [
                { cle: 'visible', type: 'interrupteur', label: 'Visible sur le panneau' },
                { cle: 'description', type: 'texte', label: 'Ce qui est écrit', max: 60 },
                { cle: 'couleur', type: 'couleur', label: 'Couleur' },
              ],
            },
          ],
          r,
          () => dessinerPhrase(),
        ),
      );
      options.replaceChildren(...blocs);
    };

    const basculerOptions = (ouvrir = !optionsOuvertes) => {
      optionsOuvertes = ouvrir;
      options.hidden = !ouvrir;
      if (ouvrir) dessinerOptions();
    };

    const dessinerTout = () => {
      dessinerPhrase();
      dessinerActions();
      dessinerCartes();
    };

    const tout = () => {
      message.hidden = true;
      dessinerOnglets();
      dessinerPhrase();
      dessinerCadeaux();
      dessinerEvenements();
      dessinerActions();
      dessinerCartes();
      if (optionsOuvertes) dessinerOptions();
    };

    const enregistrer = async () => {
      const refus = refusEnregistrement(r);
      if (refus) {
        message.textContent = refus;
        message.hidden = false;
        return false;
      }
      const corps = pourEnregistrer(r, neuve, vue);
      const res = neuve
        ? await essayer(() => api.post(`scenes/${encodeURIComponent(scene.id)}/regles`, corps), 'Règle créée')
        : await essayer(() => api.put(`regles/${encodeURIComponent(r.id)}`, corps), 'Règle enregistrée');
      if (!res) return false;
      resultat = res;
      return true;
    };

    const recherchant = h('input', { type: 'search', class: 'saisie', placeholder: 'Chercher un cadeau (nom ou prix)…' });
    recherchant.addEventListener('input', () => {
      recherche = recherchant.value;
      montres = PAR_LOT;
      // Chercher un cadeau depuis « Événements » ramène aux cadeaux.
      if (onglet === 'evenements' && recherche) {
        onglet = 'populaires';
        dessinerOnglets();
      }
      dessinerCadeaux();
    });
    const chercheAction = h('input', { type: 'search', class: 'saisie', placeholder: 'Chercher une action…' });
    chercheAction.addEventListener('input', () => {
      rechercheAction = chercheAction.value;
      dessinerActions();
    });
    const inter = ligneInter('Allumée', null, r.actif !== false, (v) => (r.actif = v));
    const f = fenetre({
      titre: neuve ? 'Nouvelle règle' : 'Modifier la règle',
      taille: 'atelier',
      corps: h(
        'div',
        { class: 'atelier' },
        h('div', { class: 'atelier-haut' }, nom, inter),
        h(
          'div',
          { class: 'atelier-colonnes' },
          h('section', { class: 'atelier-quand' }, h('h3', null, 'Quand'), choisis, recherchant, ongletsQuand, zoneCadeaux, zoneEvenements),
          h('div', { class: 'atelier-pont', 'aria-hidden': 'true' }, 'A → B'),
          h('section', { class: 'atelier-alors' }, h('h3', null, 'Alors'), cartes, chercheAction, actions),
        ),
        options,
      ),
      boutons: [
        boutonOptions,
        phrase,
        message,
        !neuve ? bouton('Tester', { onclick: async () => (await enregistrer()) && (await essayer(() => api.post(`regles/${encodeURIComponent(r.id)}/tester`), 'Test lancé')) }) : null,
        bouton('Annuler', { onclick: () => f.fermer() }),
        bouton(neuve ? 'Créer la règle' : 'Enregistrer', { classe: 'principal', onclick: async () => (await enregistrer()) && f.fermer() }),
      ],
      surFermer: () => {
        document.removeEventListener('keydown', echap, true);
        resolve(resultat);
      },
    });
    // Échap ferme d'abord le panneau des options, puis l'atelier.
    const echap = (e) => {
      if (e.key !== 'Escape' || !optionsOuvertes) return;
      e.stopImmediatePropagation();
      e.preventDefault();
      basculerOptions(false);
    };
    document.addEventListener('keydown', echap, true);
    // Quitter la page ferme l'atelier.
    ctx?.nettoyer?.(() => f.fermer());
    tout();
    catalogueCadeaux().then((l) => {
      catalogue = l;
      dessinerCadeaux();
    });
    Promise.all([chargerJeux(), api.get('overlays').catch(() => null)]).then(([v, o]) => {
      vue = v;
      overlays = Array.isArray(o) ? o : o?.overlays || [];
      dessinerTout();
      dessinerEvenements();
    });
  });
}
