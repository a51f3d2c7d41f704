// Atelier d'une règle : « Quand » à gauche (cadeaux et événements), « Alors »
// à droite (les actions et leurs réglages), la phrase de la règle en bas.
// Le modèle et ses opérations sont dans regles-modele.js.

import { api, catalogueCadeaux } from './api.js';
import { declencheur, resumeDeclencheur, resumeReaction, reaction } from './commun.js';
import { ajouterAction, choisirEvenement, EVENEMENTS, monterAction, nomAutomatique, nouvelleRegle, pourEnregistrer, refusEnregistrement, toucherCadeau } from './regles-modele.js';
import { bouton, boutonIcone, cadeauDe, cleCadeau, essayer, fenetre, fmt, formulaire, h, icone, imageCadeau, ligneInter } from './ui.js';
import { cadeauxMontres, copieProfonde } from './ui-calculs.js';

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

const FIN = [
  { cle: 'delai', type: 'nombre', label: 'Attendre avant', min: 0, max: 60, pas: 0.5, unite: 's' },
  { cle: 'repetition', type: 'choix', label: 'Si plusieurs cadeaux d’un coup', options: [['', 'Automatique'], ['une', 'Une seule fois'], ['fois', 'Répéter']] },
];
const CHAMPS = {
  son: [
    { cle: 'url', type: 'son', label: 'Son' },
    { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%' },
    { cle: 'attendre', type: 'interrupteur', label: 'Attendre la fin du son' },
  ],
  tts: [
    { cle: 'texte', type: 'texte', label: 'Phrase', placeholder: 'Merci {pseudo} pour {nombre} {cadeau} !', variables: ['pseudo', 'nombre', 'cadeau'] },
    { cle: 'vitesse', type: 'nombre', label: 'Vitesse', min: -10, max: 10 },
    { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%' },
  ],
  clavier: [
    { cle: 'touches', type: 'texte', label: 'Touches', aide: 'Par exemple « f5, ctrl+shift+a, espace ».' },
    { cle: 'maintien', type: 'nombre', label: 'Maintien', min: 20, max: 5000, pas: 10, unite: 'ms' },
  ],
  programme: [
    { cle: 'chemin', type: 'texte', label: 'Programme' },
    { cle: 'arguments', type: 'texte', label: 'Arguments', aide: 'Des nombres seulement : les textes des spectateurs arrivent dans les variables KYV_.' },
  ],
  points: [{ cle: 'valeur', type: 'nombre', label: 'Points à ajouter', min: -1000, max: 1000, aide: 'Multiplié par le nombre de cadeaux.' }],
  attente: [{ cle: 'secondes', type: 'nombre', label: 'Attendre', min: 0, max: 120, pas: 0.5, unite: 's' }],
  regle: [{ cle: 'regle', type: 'texte', label: 'Règle à lancer (son id)' }],
  webhook: [
    { cle: 'url', type: 'texte', label: 'Adresse' },
    { cle: 'methode', type: 'choix', label: 'Méthode', options: [['GET', 'GET'], ['POST', 'POST'], ['PUT', 'PUT']] },
    { cle: 'corps', type: 'texte', label: 'Corps', multiligne: true, aide: 'Vide = SOLK envoie tout (pseudo, photo, cadeau, nombre…)' },
  ],
};

const FAMILLES_ACTIONS = [
  ['Sons et voix', [['son', 'Jouer un son'], ['tts', 'Faire parler la voix']]],
  ['Autres', [['clavier', 'Touche du clavier'], ['programme', 'Lancer un programme'], ['points', 'Points bonus'], ['attente', 'Attendre'], ['regle', 'Lancer une autre règle'], ['webhook', 'Appeler une adresse']]],
];

const PAR_LOT = 60;

// Ouvre l'atelier ; rend la règle enregistrée, ou rien.
export function ouvrirAtelier({ scene, regle }) {
  return new Promise((resolve) => {
    const neuve = !regle?.id;
    const r = copieProfonde(regle) || nouvelleRegle();
    r.reactions ||= [];
    let resultat;
    let remplacer = -1;
    let catalogue = [];
    let recherche = '';
    let montres = PAR_LOT;

    const nom = h('input', { type: 'text', class: 'saisie atelier-nom', maxlength: 60, value: r.nom || '' });
    nom.addEventListener('input', () => (r.nom = nom.value));
    const message = h('p', { class: 'atelier-message', hidden: true });
    const phrase = h('p', { class: 'atelier-phrase' });
    const choisis = h('div', { class: 'atelier-choisis' });
    const tuilesCadeaux = h('div', { class: 'atelier-cadeaux' });
    const evenements = h('div', { class: 'atelier-evenements' });
    const actions = h('div', { class: 'atelier-actions' });
    const cartes = h('div', { class: 'atelier-cartes' });

    const dessinerPhrase = () => {
      nom.placeholder = nomAutomatique(r);
      const d = resumeDeclencheur(r.declencheur);
      const noms = r.reactions.slice(0, 3).map((a) => a.nom || resumeReaction(a));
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
    };

    const dessinerCadeaux = () => {
      const dans = new Set((r.declencheur?.type === 'gift' && r.declencheur.cadeaux ? r.declencheur.cadeaux : []).map(cleCadeau));
      const l = cadeauxMontres(catalogue, { recherche, ordre: 'recus' });
      tuilesCadeaux.replaceChildren(
        l.slice(0, montres).map((c) => {
          const v = cadeauDe(c);
          return h(
            'button',
            { type: 'button', class: 'tuile-cadeau' + (dans.has(cleCadeau(v)) ? ' choisi' : ''), dataset: { cadeau: c.en || c.nom }, onclick: () => (toucherCadeau(r, v), tout()) },
            imageCadeau(c, 40),
            h('span', { class: 'tuile-nom' }, c.nom || c.en),
            h('span', { class: 'tuile-prix' }, fmt.nombre(c.coins)),
          );
        }),
      );
    };
    // Les tuiles arrivent par lots de 60 au fil du défilement.
    tuilesCadeaux.addEventListener('scroll', () => {
      if (tuilesCadeaux.scrollTop + tuilesCadeaux.clientHeight > tuilesCadeaux.scrollHeight - 80) {
        montres += PAR_LOT;
        dessinerCadeaux();
      }
    });

    const dessinerEvenements = () =>
      evenements.replaceChildren(
        [...EVENEMENTS, 'cadeau-tous', 'cadeau-valeur'].map((id) => {
          const v = id.startsWith('cadeau-') ? { label: id === 'cadeau-tous' ? 'N’importe quel cadeau' : 'Un cadeau selon son prix', icone: 'cadeau' } : declencheur(id);
          const actif = id === 'cadeau-tous' ? r.declencheur?.type === 'gift' && r.declencheur.mode === 'tous' : id === 'cadeau-valeur' ? r.declencheur?.mode === 'valeur' : r.declencheur?.type === id;
          return h('button', { type: 'button', class: 'tuile-evenement' + (actif ? ' choisi' : ''), dataset: { evenement: id }, onclick: () => (choisirEvenement(r, id), tout()) }, icone(v.icone), h('strong', null, v.label), h('small', null, AIDES_EVENEMENTS[id] || ''));
        }),
      );

    const dessinerActions = () =>
      actions.replaceChildren(
        FAMILLES_ACTIONS.map(([titre, l]) =>
          h(
            'div',
            { class: 'atelier-famille' },
            h('h4', null, titre),
            h(
              'div',
              { class: 'atelier-tuiles' },
              l.map(([type, label]) => {
                const n = r.reactions.filter((a) => a.type === type).length;
                return h(
                  'button',
                  {
                    type: 'button',
                    class: 'tuile-action' + (n ? ' choisi' : ''),
                    dataset: { action: type },
                    onclick: () => {
                      ajouterAction(r, type, { remplacer });
                      remplacer = -1;
                      tout();
                    },
                  },
                  icone(reaction(type).icone),
                  h('span', null, label),
                  n ? h('small', null, n > 1 ? '×' + n : '✓') : null,
                );
              }),
            ),
          ),
        ),
      );

    const dessinerCartes = () =>
      cartes.replaceChildren(
        r.reactions.map((a, i) => {
          const v = reaction(a.type);
          return h(
            'div',
            { class: 'carte-action' + (remplacer === i ? ' remplace' : ''), dataset: { index: String(i), type: a.type } },
            h(
              'div',
              { class: 'carte-action-tete' },
              icone(v.icone),
              h('strong', null, v.label),
              h('span', { class: 'remplissage' }),
              i > 0 ? boutonIcone('haut', 'Monter (l’ordre compte)', () => (monterAction(r, i), tout())) : null,
              bouton(remplacer === i ? 'Choisis la nouvelle action' : 'Changer', { classe: 'petit', onclick: () => ((remplacer = remplacer === i ? -1 : i), tout()) }),
              boutonIcone('poubelle', 'Retirer', () => (r.reactions.splice(i, 1), (remplacer = -1), tout()), 'rouge'),
            ),
            formulaire([{ section: 'Réglages', champs: CHAMPS[a.type] || [] }, { section: 'Plus de réglages', replie: true, champs: FIN }], a, () => dessinerPhrase()),
          );
        }),
      );

    const tout = () => {
      message.hidden = true;
      dessinerPhrase();
      dessinerCadeaux();
      dessinerEvenements();
      dessinerActions();
      dessinerCartes();
    };

    const enregistrer = async () => {
      const refus = refusEnregistrement(r);
      if (refus) {
        message.textContent = refus;
        message.hidden = false;
        return;
      }
      const corps = pourEnregistrer(r, neuve);
      const res = neuve
        ? await essayer(() => api.post(`scenes/${encodeURIComponent(scene.id)}/regles`, corps), 'Règle créée')
        : await essayer(() => api.put(`regles/${encodeURIComponent(r.id)}`, corps), 'Règle enregistrée');
      if (!res) return;
      resultat = res;
      f.fermer();
    };

    const recherchant = h('input', { type: 'search', class: 'saisie', placeholder: 'Chercher un cadeau (nom ou prix)…' });
    recherchant.addEventListener('input', () => {
      recherche = recherchant.value;
      montres = PAR_LOT;
      dessinerCadeaux();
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
          h('section', { class: 'atelier-quand' }, h('h3', null, 'Quand'), choisis, recherchant, tuilesCadeaux, h('h4', null, 'Événements'), evenements),
          h('div', { class: 'atelier-pont', 'aria-hidden': 'true' }, 'A → B'),
          h('section', { class: 'atelier-alors' }, h('h3', null, 'Alors'), cartes, actions),
        ),
      ),
      boutons: [
        phrase,
        message,
        !neuve ? bouton('Tester', { onclick: async () => (await essayer(() => api.post(`regles/${encodeURIComponent(r.id)}/tester`), 'Test lancé')) }) : null,
        bouton('Annuler', { onclick: () => f.fermer() }),
        bouton(neuve ? 'Créer la règle' : 'Enregistrer', { classe: 'principal', onclick: enregistrer }),
      ],
      surFermer: () => resolve(resultat),
    });
    tout();
    catalogueCadeaux().then((l) => {
      catalogue = l;
      dessinerCadeaux();
    });
  });
}
