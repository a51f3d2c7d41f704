// Réglages : connexion au live (pseudo, état, forfait, clé Euler Stream),
// apparence, réglages généraux, et la page « À propos et règles ».
// Les réglages s'écrivent par PUT /api/reglages avec une branche partielle.

import { api } from '../api.js';
import { emettreLocal } from '../app.js';
import { bandeauCompteQVN, carteCompteQVN } from '../compte-qvn.js';
import { pageApropos } from '../conditions.js';
import { memoriserIntro } from '../intro.js';
import { badgeEtat, encocheJetons, ligneCle, ligneForfait } from '../reglages-calculs.js';
import { bouton, chargement, champ, choix, confirmer, curseur, essayer, fmt, h, icone, ligneInter, saisie } from '../ui.js';
import { ecrireLocal as ecrireStockage, lireLocal as lireStockage } from '../stockage.js';

const ONGLETS = {
  connexion: { icone: 'cle', titre: 'Connexion au live', description: 'Ton pseudo TikTok et ta clé Euler Stream : de quoi lire ton live.' },
  apparence: { icone: 'couleur', titre: 'Apparence', description: 'Les couleurs de SOLK et ses animations.' },
  general: { icone: 'reglages', titre: 'Général', description: 'Toi, les sons, les overlays, le démarrage et les sauvegardes.' },
  apropos: { icone: 'info', titre: 'À propos et règles', description: 'La version, les règles en bref, tes données et les licences.' },
};

const EULER_TABLEAU = 'https://www.eulerstream.com/dashboard';

// Une branche partielle fusionnée par le serveur ; `annoncer` prévient la coque.
async function ecrire(branche, succes, annoncer = true) {
  const r = await essayer(() => api.put('reglages', branche), succes);
  if (r !== undefined && annoncer) emettreLocal('reglages');
  return r;
}

const carte = (titre, ...enfants) => h('section', { class: 'carte reglages-carte' }, titre ? h('h3', null, titre) : null, enfants);

// --- Connexion ------------------------------------------------------------------

async function ongletConnexion(zone, ctx) {
  let vue = (await api.get('connexion').catch(() => null)) || {};
  const reglages = (await api.get('reglages').catch(() => null)) || {};
  const statut = h('div', { class: 'statut-connexion' });
  const ligneDeCle = h('div', { class: 'ligne-cle' });
  const blocCle = h('div', { class: 'bloc-cle' });
  let encoche = null;

  const dessinerEncoche = (jour) => {
    const e = encocheJetons(jour);
    if (!encoche) return;
    encoche.hidden = !e;
    if (!e) return;
    encoche.title = e.titre;
    encoche.replaceChildren(h('span', null, '🎟 ', e.texte), h('span', { class: 'jauge' }, h('span', { style: { width: e.part * 100 + '%', background: e.couleur } })));
  };

  const dessinerStatut = () => {
    const etat = vue.etat || 'hors';
    const f = vue.forfait || {};
    statut.replaceChildren(
      h('span', { class: 'badge-etat etat-' + etat }, badgeEtat(etat)),
      vue.message ? h('p', { class: 'statut-message' }, vue.message) : null,
      h('p', { class: 'ligne-forfait' + (f.epuise ? ' rouge' : '') }, ligneForfait(f)),
    );
    const l = ligneCle(vue.cleSource);
    ligneDeCle.replaceChildren(h('span', { class: 'badge-cle' + (l.rouge ? ' rouge' : '') }, l.badge), h('span', null, l.texte));
    if (f.lu) dessinerEncoche(f.jour);
  };

  const formulaireCle = (annulable) => {
    const entree = saisie({ type: 'password', placeholder: 'colle ici ton « API Key » Euler Stream' });
    entree.autocomplete = 'off';
    const message = h('p', { class: 'message-cle' });
    const valider = async () => {
      const cle = entree.value.trim();
      message.className = 'message-cle';
      if (!cle) {
        message.textContent = 'Colle d’abord ta clé.';
        message.classList.add('rouge');
        return;
      }
      message.textContent = 'Euler Stream vérifie ta clé…';
      try {
        const r = await api.post('connexion/cle', { cle });
        entree.value = '';
        emettreLocal('reglages');
        vue.cleEnregistree = true;
        vue.cleSource = 'propre';
        dessinerStatut();
        dessinerCarteCle(r);
      } catch (e) {
        message.textContent = e?.message || 'Clé refusée.';
        message.classList.add('rouge');
      }
    };
    entree.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        valider();
      }
    });
    blocCle.replaceChildren(
      champ('Ma clé Euler Stream (obligatoire)', entree, 'Gratuite. Elle est vérifiée tout de suite, puis gardée chiffrée sur ce PC.'),
      h('div', { class: 'boutons-cle' }, bouton('Vérifier et enregistrer', { classe: 'principal', icone: 'check', onclick: valider }), annulable ? bouton('Annuler', { onclick: () => dessinerCarteCle(null) }) : null),
      message,
    );
  };

  // etatCle : la réponse de la vérification, ou null avant elle.
  const dessinerCarteCle = (etatCle, enCours = false) => {
    const e = etatCle?.etat;
    const badge = e === 'bonne' ? '✓ Ta clé marche' : e === 'refusee' ? 'Clé refusée' : 'Pas vérifiée';
    encoche = h('span', { class: 'encoche-jetons', hidden: true });
    blocCle.replaceChildren(
      h(
        'div',
        { class: 'carte-cle etat-' + (e || 'inconnu') },
        h('div', { class: 'carte-cle-tete' }, h('span', { class: 'badge-cle' + (e === 'refusee' ? ' rouge' : e === 'bonne' ? ' vert' : '') }, badge), encoche),
        enCours ? h('p', { class: 'message-cle' }, 'Vérification…') : etatCle && e !== 'bonne' && etatCle.message ? h('p', { class: 'message-cle rouge' }, etatCle.message) : null,
        h(
          'div',
          { class: 'boutons-cle' },
          bouton('Vérifier', { icone: 'rafraichir', onclick: verifier }),
          bouton('Remplacer', { icone: 'crayon', onclick: () => formulaireCle(true) }),
          bouton('Supprimer', {
            icone: 'poubelle',
            classe: 'rouge',
            onclick: async () => {
              if (!(await confirmer('Supprimer ta clé ?', 'SOLK ne pourra plus lire ton live tant que tu n’en remets pas une.', { oui: 'Supprimer', danger: true }))) return;
              const r = await essayer(() => api.del('connexion/cle'), 'Clé supprimée');
              if (r === undefined) return;
              emettreLocal('reglages');
              vue.cleEnregistree = false;
              vue.cleSource = '';
              dessinerStatut();
              formulaireCle(false);
            },
          }),
        ),
      ),
    );
    if (e === 'bonne') dessinerEncoche(etatCle.jour);
    else if (e !== 'refusee' && vue.forfait?.lu) dessinerEncoche(vue.forfait.jour);
  };

  const verifier = async () => {
    dessinerCarteCle(null, true);
    const r = await essayer(() => api.get('connexion/cle'));
    if (r && r.enregistree === false) return formulaireCle(false);
    dessinerCarteCle(r || null);
  };

  // Ton live TikTok
  const pseudo = saisie({ valeur: vue.pseudoEnregistre || reglages.connexion?.pseudo || '', placeholder: 'ton pseudo TikTok, sans @' });
  const sectionLive = h(
    'div',
    { class: 'rubrique', dataset: { rubrique: 'live' } },
    carte(
      'Ton live TikTok',
      champ('Ton pseudo TikTok', pseudo),
      h(
        'div',
        { class: 'boutons-cle' },
        bouton('Enregistrer et connecter', {
          classe: 'principal',
          icone: 'lecture',
          onclick: async () => {
            const r = await essayer(() => api.post('connexion', { pseudo: pseudo.value.trim() }), "C'est enregistré");
            if (!r) return;
            vue = r;
            dessinerStatut();
            emettreLocal('reglages');
          },
        }),
        bouton('Se déconnecter', { icone: 'stop', onclick: () => essayer(() => api.del('connexion'), 'Déconnecté') }),
      ),
      statut,
      ligneInter('Se connecter tout seul au démarrage', 'Dès que SOLK démarre, il attend ton live.', reglages.connexion?.auto !== false, (v) => ecrire({ connexion: { auto: v } }, null, false)),
    ),
  );

  const sectionCle = h(
    'div',
    { class: 'rubrique', dataset: { rubrique: 'cle' } },
    carte('Clé Euler Stream', ligneDeCle, blocCle),
    carte(
      'Pourquoi une clé ?',
      h('p', null, 'Euler Stream est le service qui lit les lives TikTok pour SOLK. Chacun y met sa propre clé, gratuite : les requêtes de ton live sont les tiennes.'),
      h(
        'ol',
        { class: 'etapes-cle' },
        h('li', null, 'Crée un compte sur le site d’Euler Stream.'),
        h('li', null, 'Copie ton « API Key » depuis ton tableau de bord.'),
        h('li', null, 'Colle-la ici, puis « Vérifier et enregistrer ».'),
      ),
      bouton("Ouvrir le site d'Euler Stream", { icone: 'lien', onclick: () => essayer(() => api.post('ouvrir', { url: EULER_TABLEAU })) }),
      h('p', { class: 'champ-aide' }, 'SOLK ne fait que lire ton live : il ne publie jamais rien.'),
      h('p', { class: 'champ-aide' }, 'Euler Stream n’est pas un service de TikTok : tu l’utilises sous ta responsabilité.'),
    ),
  );

  const sectionCompte = h('div', { class: 'rubrique', dataset: { rubrique: 'compte' } }, carteCompteQVN(ctx));

  const rubriques = [
    ['live', 'Ton live TikTok', 'tiktok', sectionLive],
    ['cle', 'Clé Euler Stream', 'cle', sectionCle],
    ['compte', 'Compte QVN Studio', 'utilisateur', sectionCompte],
  ];
  let choisie = lireStockage('kyv-rub-connexion');
  if (!rubriques.some((r) => r[0] === choisie)) choisie = 'live';
  const rail = h('nav', { class: 'rail' });
  const montrer = (id) => {
    choisie = id;
    ecrireStockage('kyv-rub-connexion', id);
    for (const [rid, , , el] of rubriques) el.hidden = rid !== id;
    for (const b of rail.children) b.classList.toggle('actif', b.dataset.rubrique === id);
  };
  rail.append(rubriques.map(([id, label, ico]) => h('button', { type: 'button', class: 'rail-item', dataset: { rubrique: id }, onclick: () => montrer(id) }, icone(ico), h('span', null, label))));
  zone.append(bandeauCompteQVN(ctx), h('div', { class: 'reglages-rail' }, rail, h('div', { class: 'rubriques' }, rubriques.map((r) => r[3]))));
  montrer(choisie);
  dessinerStatut();
  if (vue.cleEnregistree) verifier();
  else formulaireCle(false);

  ctx.sur('etat', (d) => {
    if (!d?.connexion) return;
    vue = { ...vue, ...d.connexion };
    dessinerStatut();
  });
}

// --- Apparence ------------------------------------------------------------------

const THEMES = [
  ['', 'Kyve', 'Le ciel électrique de SOLK.', ['#45e6ff', '#5b8cff', '#ff7bb8']],
  ['lagon', 'Lagon', 'Des bleus d’eau claire.', ['#5eead4', '#38bdf8', '#818cf8']],
  ['braise', 'Braise', 'Chaud, du jaune au violet.', ['#ffd166', '#ff6b6b', '#d65bff']],
  ['emeraude', 'Émeraude', 'Des verts frais.', ['#d9f99d', '#34d399', '#22d3ee']],
  ['minuit', 'Minuit', 'Très sombre, tout en douceur.', ['#e2e8ff', '#93a5ff', '#c7b8ff']],
  ['varda', 'Varda', 'La nuit et ses flammes bleues.', ['#8fe3ff', '#3f8cff', '#7a6bff']],
];

async function ongletApparence(zone) {
  const reglages = (await api.get('reglages').catch(() => null)) || {};
  const a = reglages.apparence || {};
  let actuel = a.theme || '';
  const grille = h('div', { class: 'grille-themes' });
  const dessiner = () =>
    grille.replaceChildren(
      THEMES.map(([id, nom, description, [c1, c2, c3]]) =>
        h(
          'button',
          {
            type: 'button',
            class: 'carte-theme' + (id === actuel ? ' choisi' : ''),
            dataset: { theme: id || 'kyve' },
            onclick: async () => {
              if ((await ecrire({ apparence: { theme: id } })) === undefined) return;
              actuel = id;
              dessiner();
            },
          },
          h('span', { class: 'apercu-theme' + (id === 'varda' ? ' varda' : ''), style: { background: id === 'varda' ? undefined : `linear-gradient(135deg, ${c1}, ${c2}, ${c3})` } }, h('span', { class: 'sphere' })),
          h('strong', null, nom),
          h('span', { class: 'champ-aide' }, description),
          id === actuel ? h('span', { class: 'badge-choisi' }, 'Choisi') : null,
        ),
      ),
    );
  dessiner();
  zone.append(
    carte('Thème', grille),
    carte(
      'Mouvements',
      ligneInter('Moins d\'animations', 'Pour un PC qui rame : moins d\'effets, tout reste fluide.', Boolean(a.reduite), (v) => ecrire({ apparence: { reduite: v } })),
      ligneInter("Cinématique d'ouverture", 'Le logo qui s’anime à l’ouverture de SOLK.', a.intro !== false, (v) => {
        memoriserIntro(v);
        ecrire({ apparence: { intro: v } });
      }),
      h('p', { class: 'champ-aide' }, 'Raccourcis : Ctrl+K pour aller partout, T pour tester, D pour le panneau du direct.'),
    ),
  );
}

// --- Général --------------------------------------------------------------------

async function ongletGeneral(zone) {
  const [reglages, demarrage, adresses, sauvegarde] = await Promise.all([
    api.get('reglages').catch(() => null),
    api.get('demarrage').catch(() => null),
    api.get('adresses').catch(() => null),
    api.get('sauvegarde').catch(() => null),
  ]);
  const r = reglages || {};
  const prenom = saisie({ valeur: r.prenom || '', max: 30, surChange: (v) => ecrire({ prenom: String(v).trim() }, "C'est noté") });
  const libelle = saisie({ valeur: r.points?.libelle ?? 'points', max: 16, surChange: (v) => ecrire({ points: { libelle: String(v).trim() } }, 'Libellé enregistré') });
  const derniere = h('p', { class: 'derniere-sauvegarde' });
  const dessinerSauvegarde = (d) =>
    (derniere.textContent = d && d.quand ? `Dernière sauvegarde : ${fmt.dateHeure(d.quand)} (${fmt.nombre(d.fichiers || 0)} fichiers).` : 'Pas encore de sauvegarde.');
  dessinerSauvegarde(sauvegarde?.derniere);
  const repos = r.overlays?.animationsRepos || 'pause';
  zone.append(
    h(
      'div',
      { class: 'reglages-colonnes' },
      h(
        'div',
        { class: 'reglages-colonne' },
        carte('Toi', champ('Ton prénom', prenom, "Pour l'accueil.")),
        carte('Valeur des cadeaux', champ('Nom affiché sur les overlays', libelle, 'Les cadeaux s\'affichent en points, jamais en euros (règle de sécurité TikTok).')),
        carte(
          'Sons',
          champ('Volume général des sons', curseur({ min: 0, max: 100, valeur: r.sons?.volume ?? 80, unite: '%', surChange: (v) => ecrire({ sons: { volume: Math.min(100, v) } }) })),
          ligneInter('Un son à la fois', 'Les sons attendent leur tour au lieu de se mélanger.', Boolean(r.sons?.file), (v) => ecrire({ sons: { file: v } })),
          champ("Répétitions maximum d'une règle", curseur({ min: 1, max: 200, valeur: r.regles?.maxRepetitions ?? 30, surChange: (v) => ecrire({ regles: { maxRepetitions: Math.min(200, v) } }) })),
        ),
      ),
      h(
        'div',
        { class: 'reglages-colonne' },
        carte(
          'Voix et programmes pilotés',
          h(
            'div',
            { class: 'boutons-cle' },
            bouton('Voix de lecture', { icone: 'voix', onclick: () => (location.hash = '#/tts') }),
            bouton('OBS, Minecraft et moteur des jeux', { icone: 'plugin', onclick: () => (location.hash = '#/plugins') }),
          ),
        ),
        carte(
          'Programme',
          ligneInter('Démarrer avec Windows', 'SOLK se lance à l’ouverture de ta session.', Boolean(demarrage?.actif), (v) =>
            essayer(() => api.post('demarrage', { actif: v }), v ? 'SOLK démarrera avec Windows' : 'SOLK ne démarrera plus avec Windows'),
          ),
        ),
        carte(
          'Moteur des jeux',
          ligneInter('Moteur des jeux', 'Il fait tourner tes jeux QVN à côté de SOLK.', r.jeux?.moteur !== false, (v) =>
            essayer(() => api.post('jeux/moteur', { action: v ? 'demarrer' : 'arreter' }), v ? 'Le moteur des jeux démarre' : 'Moteur des jeux éteint'),
          ),
          bouton('Voir mes jeux', { icone: 'manette', onclick: () => (location.hash = '#/jeux') }),
        ),
        carte(
          'Fluidité du live',
          champ(
            'Animations au repos des overlays',
            choix(
              [
                ['pause', 'S’endorment (conseillé)'],
                ['toujours', 'Toujours'],
                ['jamais', 'Jamais'],
              ],
              repos,
              (v) => ecrire({ overlays: { animationsRepos: v } }, 'Enregistré : les overlays ouverts se mettent à jour'),
            ),
          ),
          champ('Elles s’endorment après', curseur({ min: 3, max: 60, valeur: r.overlays?.reposSecondes ?? 8, unite: 's', surChange: (v) => ecrire({ overlays: { reposSecondes: Math.min(60, v) } }) })),
        ),
        carte(
          'Adresses des overlays',
          h('p', { class: 'champ-aide' }, 'TikTok LIVE Studio refuse les adresses en 127.0.0.1 : SOLK lui donne une adresse qui revient sur ce PC.'),
          h('p', { class: 'adresse' }, h('code', null, (adresses?.tiktok || '') + '/o/…')),
          h('p', { class: 'adresse' }, 'Pour OBS : ', h('code', null, (adresses?.local || '') + '/o/…')),
        ),
        carte(
          'Sauvegardes',
          derniere,
          h('p', { class: 'champ-aide' }, 'SOLK sauvegarde tes données chaque jour, hors live, et garde les 15 dernières.'),
          bouton('Sauvegarder maintenant', {
            icone: 'sauvegarde',
            onclick: async () => {
              const s = await essayer(() => api.post('sauvegarde'), 'Sauvegarde faite');
              if (s) dessinerSauvegarde(s);
            },
          }),
        ),
      ),
    ),
  );
}

export default {
  async rendre(conteneur, args, ctx) {
    const id = args[0] in ONGLETS ? args[0] : 'connexion';
    const o = ONGLETS[id];
    const zone = h('div', { class: 'reglages-zone', dataset: { onglet: id } });
    conteneur.append(h('div', { class: 'entete-page' }, h('span', { class: 'entete-icone' }, icone(o.icone)), h('div', null, h('h1', null, o.titre), h('p', null, o.description))), zone);
    const attente = chargement();
    zone.append(attente);
    if (id === 'connexion') await ongletConnexion(zone, ctx);
    else if (id === 'apparence') await ongletApparence(zone);
    else if (id === 'general') await ongletGeneral(zone);
    else await pageApropos(zone);
    attente.remove();
  },
};
