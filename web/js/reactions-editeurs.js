// Éditeurs des réactions et des conditions d'une règle, partagés par l'atelier
// et la page d'une scène : champs de chaque type avec leurs valeurs de départ,
// overlay (actions déclarées par le module du widget), jeu QVN, OBS, battle.

import { api } from './api.js';
import { CONDITIONS, ROLES, condition as condDe } from './commun.js';
import { champsReglages } from './jeux.js';
import { bouton, boutonIcone, bulle, choix, copier, deroulant, essayer, formulaire, h, menu } from './ui.js';

const VARIABLES = ['pseudo', 'nom', 'nombre', 'cadeau', 'points', 'total', 'message'];

export const FIN = [
  { cle: 'delai', type: 'nombre', label: 'Attendre avant', min: 0, max: 60, pas: 0.5, unite: 's' },
  {
    cle: 'repetition',
    type: 'choix',
    label: 'Si plusieurs cadeaux d’un coup',
    options: [
      ['', 'Automatique'],
      ['une', 'Une seule fois'],
      ['fois', 'Répéter'],
    ],
  },
];

export const CHAMPS = {
  son: [
    { cle: 'url', type: 'son', label: 'Son' },
    { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%' },
    { cle: 'attendre', type: 'interrupteur', label: 'Attendre la fin du son' },
  ],
  tts: [
    { cle: 'texte', type: 'texte', label: 'Phrase', placeholder: 'Merci {pseudo} pour {nombre} {cadeau} !', variables: VARIABLES },
    { cle: 'voix', type: 'liste', label: 'Voix', vide: 'Celle des réglages de la voix', options: [] },
    { cle: 'vitesse', type: 'nombre', label: 'Vitesse', min: -10, max: 10 },
    { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%' },
  ],
  clavier: [
    { cle: 'touches', type: 'texte', label: 'Touches', aide: 'Par exemple « f5, ctrl+shift+a, espace ».' },
    { cle: 'maintien', type: 'nombre', label: 'Maintien', min: 20, max: 5000, pas: 10, unite: 'ms' },
  ],
  programme: [
    { cle: 'chemin', type: 'texte', label: 'Programme' },
    {
      cle: 'arguments',
      type: 'texte',
      label: 'Arguments',
      aide: 'Les textes des spectateurs sont refusés dans les arguments (des nombres seulement) : le programme les reçoit dans les variables KYV_. Pour un fichier .bat, ces variables ne gardent que lettres, chiffres, espaces, points et tirets.',
    },
  ],
  points: [{ cle: 'valeur', type: 'nombre', label: 'Points à ajouter', min: -1000, max: 1000, aide: 'Multiplié par le nombre de cadeaux.' }],
  attente: [{ cle: 'secondes', type: 'nombre', label: 'Attendre', min: 0, max: 120, pas: 0.5, unite: 's' }],
  regle: [{ cle: 'regle', type: 'liste', label: 'Règle à lancer', recherche: true, options: [] }],
  webhook: [
    { cle: 'url', type: 'texte', label: 'Adresse' },
    { cle: 'methode', type: 'choix', label: 'Méthode', options: [['GET', 'GET'], ['POST', 'POST'], ['PUT', 'PUT']] },
    { cle: 'corps', type: 'texte', label: 'Corps', multiligne: true, variables: VARIABLES, aide: 'Vide = SOLK envoie tout (pseudo, photo, cadeau, nombre…)' },
  ],
  rcon: [{ cle: 'commande', type: 'texte', label: 'Commande', variables: VARIABLES }],
  obs: [
    { cle: 'action', type: 'choix', label: 'Action', options: [['scene', 'Changer de scène'], ['source', 'Montrer / cacher une source']] },
    { cle: 'scene', type: 'texte', label: 'Scène' },
    { cle: 'source', type: 'texte', label: 'Source', si: { cle: 'action', egal: 'source' } },
    { cle: 'visible', type: 'interrupteur', label: 'Montrer (sinon cacher)', si: { cle: 'action', egal: 'source' } },
    { cle: 'duree', type: 'nombre', label: 'Remettre après', min: 0, max: 600, unite: 's', aide: '0 = jamais', si: { cle: 'action', egal: 'source' } },
  ],
  battle: [
    {
      cle: 'action',
      type: 'liste',
      label: 'Action',
      options: [
        ['points', 'Ajouter des points'],
        ['lancer', 'Lancer la battle'],
        ['arreter', 'Arrêter la battle'],
        ['remettre', 'Remettre à zéro'],
        ['multiplicateur', 'Multiplicateur'],
      ],
    },
    { cle: 'equipe', type: 'liste', label: 'Équipe', vide: 'L’équipe du spectateur', options: [], si: { cle: 'action', egal: 'points' } },
    { cle: 'valeur', type: 'nombre', label: 'Points', min: 1, max: 10000, si: { cle: 'action', egal: 'points' } },
    { cle: 'secondes', type: 'nombre', label: 'Durée', min: 0, max: 1800, unite: 's', si: { cle: 'action', egal: 'lancer' } },
    { cle: 'valeur', type: 'nombre', label: 'Multiplicateur', min: 1, max: 10, pas: 0.5, si: { cle: 'action', egal: 'multiplicateur' } },
    { cle: 'secondes', type: 'nombre', label: 'Durée', min: 0, max: 1800, unite: 's', si: { cle: 'action', egal: 'multiplicateur' } },
  ],
};

// Valeurs de départ des types qui n'ont pas de tuile dans l'atelier.
export const DEPARTS = {
  rcon: { commande: '' },
  obs: { action: 'scene', scene: '', visible: true, duree: 0 },
  battle: { action: 'points', valeur: 10 },
  overlay: { overlay: '', action: '', params: {} },
  qvn: { jeu: '', action: '', params: {} },
};

// Listes lues une fois par ouverture de l'atelier.
export function sourcesEditeurs() {
  let voix;
  let equipes;
  let regles;
  let scenes;
  const toutes = () =>
    (scenes ??= api
      .get('scenes')
      .then((r) => Promise.all((Array.isArray(r) ? r : r?.scenes || []).map((s) => api.get('scenes/' + encodeURIComponent(s.id)).catch(() => null))))
      .then((l) => l.filter(Boolean))
      .catch(() => []));
  return {
    scenes: toutes,
    voix: () => (voix ??= api.get('voix').then((r) => (Array.isArray(r) ? r : r?.voix || []).map((v) => (typeof v === 'string' ? [v, v] : [v.id ?? v.nom, v.nom ?? v.id]))).catch(() => [])),
    equipes: () => (equipes ??= api.get('reglages').then((r) => (r?.battle?.equipes || []).map((e) => [e.id ?? e.nom, e.nom ?? e.id])).catch(() => [])),
    regles: () =>
      (regles ??= toutes().then((l) => l.flatMap((s) => (s.regles || []).map((x) => ({ v: x.id, l: x.nom || 'Règle', groupe: s.nom }))))),
  };
}

// Les champs d'un type, listes remplies.
async function champsDe(type, sources) {
  const l = (CHAMPS[type] || []).map((c) => ({ ...c }));
  for (const c of l) {
    if (type === 'tts' && c.cle === 'voix') c.options = await sources.voix();
    if (type === 'battle' && c.cle === 'equipe') c.options = await sources.equipes();
    if (type === 'regle' && c.cle === 'regle') c.options = await sources.regles();
  }
  return l;
}

// Les deux premiers champs en tête, le reste et la fin sous « Plus de réglages ».
export function editeurReaction(a, { sources, overlays = [], surChange } = {}) {
  const el = h('div', { class: 'editeur-reaction' });
  if (a.type === 'overlay') return editeurOverlay(a, overlays, surChange);
  if (a.type === 'qvn') return editeurQvn(a, surChange);
  champsDe(a.type, sources).then((champs) => {
    el.replaceChildren(
      formulaire(
        [
          { section: 'Réglages', champs: champs.slice(0, 2) },
          { section: 'Plus de réglages', replie: true, champs: [...champs.slice(2), ...FIN] },
        ],
        a,
        () => surChange?.(),
      ),
      ...extras(a, el, surChange),
    );
  });
  return el;
}

// Les variables à copier d'un texte de spectateur.
const puceVariables = () =>
  h(
    'div',
    { class: 'puces puces-variables' },
    VARIABLES.map((v) => h('button', { type: 'button', class: 'puce', title: 'Copier', onclick: async () => (await copier(`{${v}}`)) && bulle(`{${v}} copié`) }, `{${v}}`)),
  );

// Nom d'une touche pressée, dans la forme que le serveur lit.
const NOMS_TOUCHES = { ' ': 'espace', Enter: 'entree', Escape: 'echap', Tab: 'tab', Backspace: 'retour', Delete: 'suppr', Insert: 'inser', Home: 'debut', End: 'fin', PageUp: 'pageup', PageDown: 'pagedown', ArrowUp: 'haut', ArrowDown: 'bas', ArrowLeft: 'gauche', ArrowRight: 'droite' };
export function nomTouche(e) {
  let t = NOMS_TOUCHES[e.key] || '';
  if (!t && /^F([1-9]|1\d|2[0-4])$/.test(e.key)) t = e.key.toLowerCase();
  if (!t && /^Numpad\d$/.test(e.code)) t = 'pave' + e.code.slice(6);
  if (!t && /^[a-z0-9]$/i.test(e.key)) t = e.key.toLowerCase();
  if (!t) return '';
  return [e.ctrlKey && 'ctrl', e.shiftKey && 'shift', e.altKey && 'alt', t].filter(Boolean).join('+');
}

function extras(a, el, surChange) {
  if (a.type === 'tts')
    return [
      puceVariables(),
      bouton('Écouter', {
        icone: 'lecture',
        onclick: () => essayer(() => api.post('voix/tester', { texte: String(a.texte || '').replaceAll('{pseudo}', 'Testeur') || 'Bonjour !', voix: a.voix || '', vitesse: a.vitesse || 0, volume: a.volume ?? 100 })),
      }),
    ];
  if (a.type === 'clavier') {
    const capture = bouton('Appuie sur la touche…', { classe: 'petit' });
    capture.addEventListener('keydown', (e) => {
      const t = nomTouche(e);
      if (!t) return;
      e.preventDefault();
      e.stopPropagation();
      a.touches = t;
      surChange?.();
      const champ = el.querySelector('[data-cle="touches"] input');
      if (champ) champ.value = t;
    });
    return [h('div', { class: 'ligne-boutons' }, capture, bouton('Tester dans 3 secondes', { classe: 'petit', onclick: () => essayer(() => api.post('clavier/tester', { touches: a.touches || '', maintien: a.maintien ?? 60, delai: 3 }), 'Dans 3 secondes…') }))];
  }
  if (a.type === 'webhook' || a.type === 'rcon') return [puceVariables()];
  return [];
}

const fin = (a, surChange) => formulaire([{ section: 'Plus de réglages', replie: true, champs: FIN }], a, () => surChange?.());

// Un paramètre déclaré par un widget : nombre, média, interrupteur, choix, couleur, texte.
function champParam(p) {
  const types = { nombre: 'nombre', media: 'media', image: 'image', son: 'son', interrupteur: 'interrupteur', choix: 'liste', couleur: 'couleur' };
  const c = { cle: p.cle, type: types[p.type] || 'texte', label: p.label || p.cle, options: p.options, min: p.min ?? 0, max: p.max ?? 1000, pas: p.pas };
  if (c.type === 'texte') c.variables = VARIABLES;
  return c;
}

const modules = new Map();
export const moduleWidget = (type) => {
  if (!modules.has(type)) modules.set(type, import(`../overlay/widgets/${encodeURIComponent(type)}.js`).then((m) => m.default).catch(() => null));
  return modules.get(type);
};

function editeurOverlay(a, overlays, surChange) {
  const el = h('div', { class: 'editeur-reaction editeur-overlay' });
  a.params ||= {};
  const dessiner = async () => {
    const o = overlays.find((x) => x.id === a.overlay);
    const widget = o ? await moduleWidget(o.type) : null;
    const actions = widget?.actions || [];
    const action = actions.find((x) => x.id === a.action);
    el.replaceChildren(
      h(
        'label',
        { class: 'champ', dataset: { cle: 'overlay' } },
        h('span', { class: 'champ-label' }, 'Overlay'),
        deroulant({
          options: overlays.map((x) => ({ v: x.id, l: x.nom || x.type, sous: x.type })),
          valeur: a.overlay,
          recherche: overlays.length > 8,
          surChange: (v) => {
            const x = overlays.find((y) => y.id === v);
            Object.assign(a, { overlay: v, nomOverlay: x?.nom || '', action: '', op: undefined, cle: undefined, nomAction: '', params: {} });
            surChange?.();
            dessiner();
          },
        }),
      ),
      o
        ? h(
            'div',
            { class: 'champ', dataset: { cle: 'action' } },
            h('span', { class: 'champ-label' }, 'Action'),
            actions.length
              ? choix(
                  actions.map((x) => [x.id, x.nom]),
                  a.action,
                  (v) => {
                    const x = actions.find((y) => y.id === v);
                    a.action = v;
                    a.nomAction = x?.nom || v;
                    if (x?.op) a.op = x.op;
                    else delete a.op;
                    if (x?.cle) a.cle = x.cle;
                    else delete a.cle;
                    a.params = Object.fromEntries((x?.params || []).filter((p) => p.defaut !== undefined).map((p) => [p.cle, p.defaut]));
                    surChange?.();
                    dessiner();
                  },
                )
              : h('p', { class: 'champ-aide' }, 'Cet overlay n’a pas d’action à piloter.'),
          )
        : null,
      action?.params?.length ? formulaire([{ section: 'Réglages de l’action', champs: action.params.map(champParam) }], a.params, () => surChange?.()) : null,
      fin(a, surChange),
    );
  };
  dessiner();
  return el;
}

function editeurQvn(a, surChange) {
  const el = h('div', { class: 'editeur-reaction editeur-qvn' });
  a.params ||= {};
  const charger = async (forcer) => {
    const r = await api.get(forcer ? 'qvn?forcer=1' : 'qvn').catch(() => null);
    const jeux = Array.isArray(r?.jeux) ? r.jeux : [];
    if (!r?.connecte || !jeux.length) {
      el.replaceChildren(h('p', { class: 'message-cle' }, "Le moteur des jeux n'est pas joignable"), bouton('Réessayer', { onclick: () => charger(true) }), fin(a, surChange));
      return;
    }
    const dessiner = () => {
      const jeu = jeux.find((j) => j.id === a.jeu);
      const actions = jeu?.actions || [];
      const action = actions.find((x) => x.id === a.action);
      el.replaceChildren(
        h(
          'label',
          { class: 'champ', dataset: { cle: 'jeu' } },
          h('span', { class: 'champ-label' }, 'Jeu'),
          deroulant({
            options: jeux.map((j) => ({ v: j.id, l: j.nom || j.id })),
            valeur: a.jeu,
            surChange: (v) => {
              Object.assign(a, { jeu: v, nomJeu: jeux.find((j) => j.id === v)?.nom || v, action: '', nomAction: '', params: {} });
              surChange?.();
              dessiner();
            },
          }),
        ),
        jeu
          ? h(
              'label',
              { class: 'champ', dataset: { cle: 'action' } },
              h('span', { class: 'champ-label' }, 'Action'),
              deroulant({
                options: actions.map((x) => ({ v: x.id, l: x.nom || x.id, groupe: x.groupe })),
                valeur: a.action,
                recherche: actions.length > 8,
                surChange: (v) => {
                  const x = actions.find((y) => y.id === v);
                  Object.assign(a, { action: v, nomAction: x?.nom || v, params: { ...(x?.params || {}) } });
                  surChange?.();
                  dessiner();
                },
              }),
            )
          : null,
        action ? h('div', { class: 'reglages-action' }, champsReglages(action, a.params, (k, v) => ((a.params[k] = v), surChange?.()))) : null,
        fin(a, surChange),
      );
    };
    dessiner();
  };
  charger(false);
  return el;
}

// --- Conditions ------------------------------------------------------------------

export const DEPARTS_CONDITIONS = {
  unefois: { portee: 'live' },
  delai: { secondes: 10, portee: 'tous' },
  role: { mode: 'seulement', roles: ['follower'] },
  fan: { min: 1 },
  niveau: { min: 1 },
  points: { min: 1 },
  pseudos: { mode: 'seulement', liste: '' },
  hasard: { pourcent: 50 },
  horaire: { de: '20:00', a: '23:59' },
  enDirect: {},
};

const CHAMPS_CONDITIONS = {
  unefois: [{ cle: 'portee', type: 'choix', label: 'Combien', options: [['live', 'Pour tout le live'], ['spectateur', 'Par spectateur']] }],
  delai: [
    { cle: 'secondes', type: 'nombre', label: 'Pause', min: 1, max: 600, unite: 's' },
    { cle: 'portee', type: 'choix', label: 'Pour qui', options: [['tous', 'Pour tous'], ['spectateur', 'Par spectateur']] },
  ],
  role: [
    { cle: 'mode', type: 'choix', label: 'Qui', options: [['seulement', 'Seulement'], ['sauf', 'Sauf']] },
    { cle: 'roles', type: 'roles', label: 'Rôles' },
  ],
  fan: [{ cle: 'min', type: 'nombre', label: 'Niveau de fan au moins', min: 1, max: 50 }],
  niveau: [{ cle: 'min', type: 'nombre', label: 'Niveau au moins', min: 1, max: 50 }],
  points: [{ cle: 'min', type: 'nombre', label: 'Points au moins', min: 1, max: 1000000 }],
  pseudos: [
    { cle: 'mode', type: 'choix', label: 'Qui', options: [['seulement', 'Seulement'], ['sauf', 'Sauf']] },
    { cle: 'liste', type: 'texte', label: 'Pseudos', aide: 'Séparés par des virgules.' },
  ],
  hasard: [{ cle: 'pourcent', type: 'nombre', label: 'Chance', min: 1, max: 100, unite: '%' }],
  horaire: [
    { cle: 'de', type: 'texte', label: 'De', placeholder: '20:00' },
    { cle: 'a', type: 'texte', label: 'À', placeholder: '23:59' },
  ],
  enDirect: [],
};

function pucesRoles(c, surChange) {
  const el = h('div', { class: 'puces' });
  const dessiner = () =>
    el.replaceChildren(
      ROLES.map((r) => {
        const dans = (c.roles || []).includes(r.id);
        return h(
          'button',
          {
            type: 'button',
            class: 'puce' + (dans ? ' actif' : ''),
            dataset: { role: r.id },
            onclick: () => {
              c.roles = dans ? c.roles.filter((x) => x !== r.id) : [...(c.roles || []), r.id];
              dessiner();
              surChange();
            },
          },
          r.label,
        );
      }),
    );
  dessiner();
  return el;
}

export function editeurConditions(regle, surChange) {
  const el = h('div', { class: 'editeur-conditions' });
  const dessiner = () => {
    regle.conditions ||= [];
    const l = regle.conditions;
    el.replaceChildren(
      l.length
        ? l.map((c, i) => {
            const champs = CHAMPS_CONDITIONS[c.type] || [];
            const roles = champs.find((x) => x.type === 'roles');
            return h(
              'div',
              { class: 'carte-condition', dataset: { type: c.type } },
              h('div', { class: 'carte-action-tete' }, h('strong', null, condDe(c.type).label), h('span', { class: 'remplissage' }), boutonIcone('poubelle', 'Retirer la condition', () => (l.splice(i, 1), dessiner(), surChange()), 'rouge')),
              formulaire([{ section: '', champs: champs.filter((x) => x.type !== 'roles') }], c, () => surChange()),
              roles ? pucesRoles(c, surChange) : null,
            );
          })
        : h('p', { class: 'champ-aide' }, 'Aucune condition : la règle marche pour tout le monde, à chaque fois.'),
      bouton('Ajouter une condition', {
        icone: 'ajouter',
        onclick: (e) =>
          menu(
            e.currentTarget,
            CONDITIONS.map((x) => ({
              label: x.label,
              action: () => {
                l.push({ type: x.id, ...structuredClone(DEPARTS_CONDITIONS[x.id] || {}) });
                dessiner();
                surChange();
              },
            })),
          ),
      }),
    );
  };
  dessiner();
  return el;
}
