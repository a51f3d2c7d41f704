// Page des jeux compagnons : la liste par familles (#/jeux), la fiche d'un jeu
// et ses actions (#/jeux/<id>), une page de réglages du jeu dans un cadre
// (#/jeux/<id>/<page>) et la page du moteur (#/moteur). Les morceaux exportés
// servent aussi la page d'une scène.

import { api, catalogueCadeaux, imageDistante } from '../api.js';
import { basculerDirect, emettreLocal } from '../app.js';
import { associerCadeaux } from '../associer.js';
import { bandeauCleEuler, bandeauCompteQVN } from '../compte-qvn.js';
import { blocActus } from '../jeux-actus.js';
import { zoneEvenements } from '../evenements.js';
import {
  actionDe,
  champsReglages,
  chargerJeux,
  clesChangees,
  decouperNom,
  ecriteauWebhook,
  etatCourt,
  etatInstallation,
  famillesJeux,
  imgAffiche,
  imgJeu,
  JEUX_FENETRE,
  jeuEnCours,
  jeuParId,
  liensExistants,
  lireActionJeu,
  masquerCle,
  moteurEnMarche,
  nomAction,
  oublierJeux,
  pageDuJeu,
  pagesDuJeu,
  reglesALier,
  reporterReglages,
  resumeReglages,
  sceneDuJeu,
  signatureJeu,
  tuileAction,
  webhookAction,
} from '../jeux.js';
import { badgeTravail, barreTuile, carnetAPublier, journalMaj, panneauMaj, panneauTravail, texteBoutonMaj } from '../maj-jeux.js';
import { carteMaj, dateMaj } from '../steam-maj.js';
import { bouton, boutonIcone, bulle, chargement, copier, essayer, fenetre, h, icone, imageCadeau, menu, recherche, saisie, videBloc } from '../ui.js';

export { etatCourt, signatureJeu };

const CLE_OUVERTS = 'kyv-jx-ouverts';
const CLE_FAMILLE = 'kyv-jx-famille';
const lireStock = (s, cle) => {
  try {
    return s.getItem(cle);
  } catch {
    return null;
  }
};
const ecrireStock = (s, cle, v) => {
  try {
    s.setItem(cle, v);
  } catch {
    /* stockage refusé */
  }
};
const ouverts = () => {
  try {
    const l = JSON.parse(lireStock(sessionStorage, CLE_OUVERTS) || '[]');
    return Array.isArray(l) ? l : [];
  } catch {
    return [];
  }
};

// Relance `f` à intervalle tant que la page est visible ; arrêtée au nettoyage.
function sonder(ctx, f, ms) {
  const t = setInterval(() => {
    if (document.visibilityState !== 'hidden') f();
  }, ms);
  ctx.nettoyer(() => clearInterval(t));
  return () => clearInterval(t);
}

// Le logo du studio ; caché s'il manque.
const logoStudio = (classe) => {
  const img = h('img', { class: classe, src: 'img/qvn-studio.png', alt: '' });
  img.addEventListener('error', () => (img.style.visibility = 'hidden'));
  return img;
};

const pluriel = (n, un, plusieurs) => `${n} ${n > 1 ? plusieurs : un}`;
const sansLance = (t) => String(t || '').replace(/^▶\s*/, '');
const encId = encodeURIComponent;

// --- Morceaux partagés --------------------------------------------------------------

export function deroulantJx({ cle, icone: ico, titre, sous, apercu, corps, ouvert = false }) {
  let v = ouvert || ouverts().includes(cle);
  const chevron = icone('bas');
  const zone = h('div', { class: 'jx-deroulant-corps' }, corps);
  const el = h(
    'section',
    { class: 'jx-deroulant', dataset: { cle } },
    h(
      'button',
      {
        type: 'button',
        class: 'jx-deroulant-tete',
        onclick: () => {
          v = !v;
          poser();
          const l = ouverts().filter((k) => k !== cle);
          if (v) l.push(cle);
          ecrireStock(sessionStorage, CLE_OUVERTS, JSON.stringify(l));
        },
      },
      ico ? h('span', { class: 'jx-deroulant-icone' }, ico) : null,
      h('span', { class: 'jx-deroulant-textes' }, h('strong', null, titre), sous ? h('small', null, sous) : null),
      apercu || null,
      chevron,
    ),
    zone,
  );
  const poser = () => {
    el.classList.toggle('ouvert', v);
    zone.hidden = !v;
    el.querySelector('.jx-deroulant-tete').setAttribute('aria-expanded', String(v));
  };
  poser();
  return el;
}

export function tuilesPerso(jeu, { sansOverlay = false } = {}) {
  const sortes = { overlay: ['Overlay', 'cyan'], jeu: ['Dans le jeu', 'violet'], reglages: ['Réglages', 'orange'] };
  return h(
    'div',
    { class: 'jx-tuiles-perso' },
    pagesDuJeu(jeu.id)
      .filter((p) => !(sansOverlay && p.sorte === 'overlay'))
      .map((p) =>
        h(
          'button',
          { type: 'button', class: 'jx-tuile-perso', dataset: { page: p.page }, onclick: () => (location.hash = `#/jeux/${encId(jeu.id)}/${encId(p.page)}`) },
          h('span', { class: 'jx-sorte ' + sortes[p.sorte][1] }, sortes[p.sorte][0]),
          h('span', { class: 'jx-tuile-emoji' }, p.emoji),
          h('strong', null, p.titre),
          h('small', null, p.desc),
        ),
      ),
  );
}

// Actions envoyées au moteur : le cache oublié, un nouveau tour un peu plus tard.
async function actionMoteur(action, apres) {
  const notes = { redemarrer: 'Le moteur des jeux redémarre', demarrer: 'Démarrage du moteur des jeux…', arreter: 'Moteur des jeux éteint' };
  const r = await essayer(() => api.post('jeux/moteur', { action }), notes[action]);
  oublierJeux();
  if (r !== undefined) setTimeout(() => apres?.(), action === 'arreter' ? 300 : 3500);
  return r;
}

async function journalMoteur() {
  const m = await essayer(() => api.get('jeux/moteur'));
  if (!m) return;
  const racine = String(m.racine || '');
  const dossier = racine.split(/[\\/]/).filter(Boolean).pop() || '';
  const lignes = Array.isArray(m.journal) ? m.journal : [];
  fenetre({
    titre: 'Le moteur des jeux',
    taille: 'large',
    corps: [
      h('p', { class: 'champ-aide' }, racine ? `Dossier : ${dossier} · édition ${m.edition ?? ''} · port ${m.port ?? ''}` : 'Le moteur des jeux est introuvable sur ce PC.'),
      h('pre', { class: 'jx-journal' }, lignes.length ? lignes.join('\n') : "Rien pour l'instant."),
    ],
  });
}

export function bandeauMoteur(vue, { apres } = {}) {
  const m = vue?.moteur || {};
  const marche = moteurEnMarche(vue);
  const sansAgent = marche && !(Number(vue?.agents) > 0);
  const eteint = m.actif === false;
  let teinte;
  let titre;
  let sous;
  if (marche) {
    teinte = sansAgent ? 'warn' : 'ok';
    titre = sansAgent ? 'Moteur des jeux en marche · PC de jeu pas encore relié' : 'Moteur des jeux en marche';
    sous = m.parKYV ? 'SOLK le fait tourner pour toi : tes webhooks marchent, même fenêtre fermée.' : m.message || 'Tes webhooks marchent.';
  } else {
    teinte = eteint ? 'off' : 'err';
    titre = eteint ? 'Moteur des jeux éteint' : 'Le moteur des jeux ne tourne pas';
    sous = m.message || "Les actions de jeu ne partiront pas tant qu'il ne tourne pas.";
  }
  const faire = (a) => actionMoteur(a, apres);
  return h(
    'div',
    { class: 'jx-bandeau-moteur teinte-' + teinte },
    h('span', { class: 'jx-point teinte-' + teinte }),
    h('div', { class: 'jx-bandeau-textes' }, h('strong', null, titre), h('small', null, sous)),
    marche
      ? boutonIcone('rafraichir', 'Redémarrer le moteur des jeux', () => faire('redemarrer'))
      : bouton(eteint ? 'Allumer' : 'Démarrer', { classe: 'principal petit', onclick: () => faire('demarrer') }),
    boutonIcone('menu', 'Plus', (e) =>
      menu(e.currentTarget, [
        { label: 'Voir ce que dit le moteur', icone: 'info', action: journalMoteur },
        eteint ? null : { label: 'Éteindre le moteur des jeux', rouge: true, action: () => faire('arreter') },
      ]),
    ),
  );
}

// Carte d'installation : l'état du paquet lu chaque seconde tant qu'elle est montrée.
function carteInstallation(ctx, { recharger }) {
  const el = h('div', { class: 'jx-installation' });
  let fini = false;
  let arret = null;
  const lire = async () => {
    if (!el.isConnected && arret) return arret();
    const p = (await api.get('jeux-paquet').catch(() => null)) || {};
    if (p.permis === false) {
      el.replaceChildren(
        videBloc(
          'Les jeux arrivent bientôt dans SOLK',
          "Nos jeux interactifs pilotés par les cadeaux ont besoin du « moteur des jeux » de QVN Studio. Il n'est pas encore disponible pour tout le monde : il arrivera tout seul avec une mise à jour d'SOLK. En attendant, tout le reste marche déjà : scènes et règles, overlays, classement.",
          h('div', { class: 'rangee' }, bouton('Créer une scène', { onclick: () => (location.hash = '#/scenes') }), bouton('Mes overlays', { onclick: () => (location.hash = '#/overlays') })),
        ),
      );
      return;
    }
    if (p.present || p.etat === 'pret') {
      el.replaceChildren(h('div', { class: 'carte jx-carte-install teinte-ok' }, h('strong', null, 'Les jeux sont installés'), h('p', null, 'Le moteur des jeux démarre : tes jeux arrivent dans quelques secondes.')));
      if (!fini) {
        fini = true;
        setTimeout(() => {
          oublierJeux();
          recharger();
        }, 4000);
      }
      return;
    }
    const e = etatInstallation(p);
    el.replaceChildren(
      h(
        'div',
        { class: 'carte jx-carte-install' + (p.etat === 'erreur' ? ' teinte-err' : '') },
        h('strong', { class: 'jx-install-titre' }, e.titre),
        e.sous ? h('p', { class: 'jx-install-sous' }, e.sous) : null,
        e.barre !== null ? h('div', { class: 'jx-barre' }, h('span', { style: { width: e.barre + '%' } })) : null,
        e.bouton
          ? bouton(e.bouton, {
              classe: 'principal',
              onclick: async () => {
                await essayer(() => api.post('jeux-paquet/installer'));
                lire();
              },
            })
          : null,
      ),
    );
  };
  lire();
  arret = sonder(ctx, lire, 1000);
  return el;
}

// --- Lancer, plugin, dossier -----------------------------------------------------------

function plusTard(apres, delais) {
  oublierJeux();
  for (const d of delais) setTimeout(() => apres?.(), d);
}

export function ouvrirFenetreJeu(jeu) {
  return essayer(() => api.post(`jeux/${encId(jeu.id)}/fenetre`), `${jeu.nom || jeu.id} s'ouvre sur ton PC`);
}

function fenetrePlugin(jeu, apres) {
  const p = jeu.etat?.plugin || {};
  const lignes = Array.isArray(p.confirmation?.lignes) && p.confirmation.lignes.length ? p.confirmation.lignes : ['Le jeu doit être fermé.', 'Le plugin QVN est copié dans le jeu (tes autres mods ne sont pas touchés).'];
  const f = fenetre({
    titre: p.confirmation?.titre || p.bouton || 'Installer le plugin',
    taille: 'petite',
    corps: lignes.map((l) => h('p', null, l)),
    boutons: [
      bouton('Annuler', { onclick: () => f.fermer() }),
      bouton(p.bouton || 'Installer', {
        classe: 'principal',
        onclick: async () => {
          f.fermer();
          await essayer(() => api.post(`jeux/${encId(jeu.id)}/plugin`), "Installation lancée : le moteur s'en occupe");
          plusTard(apres, [3000, 8000, 15000, 30000, 60000]);
        },
      }),
    ],
  });
}

function fenetreDossier(jeu, apres) {
  const c = jeu.etat?.chemin || {};
  const entree = saisie({ valeur: c.source === 'manuel' ? c.valeur || '' : '', placeholder: c.valeur || 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\…' });
  const envoyer = async (chemin) => {
    const r = await essayer(() => api.post(`jeux/${encId(jeu.id)}/chemin`, { chemin }), 'Vérification sur le PC…');
    if (r === undefined) return;
    f.fermer();
    plusTard(apres, [2000, 6000]);
  };
  const f = fenetre({
    titre: `Où est installé ${jeu.nom || jeu.id} ?`,
    corps: [
      h('p', null, "SOLK cherche le jeu tout seul dans tes bibliothèques Steam. S'il est ailleurs, colle ici le chemin du dossier (copie-le dans la barre d'adresse de l'explorateur Windows)."),
      h('label', { class: 'champ' }, h('span', { class: 'champ-label' }, c.estFichier ? 'Chemin complet du fichier' : 'Chemin complet du dossier'), entree),
      h('p', { class: 'champ-aide' }, 'Actuellement : ' + (c.valeur || '—')),
    ],
    boutons: [
      bouton('Revenir à la détection automatique', { onclick: () => envoyer('') }),
      bouton('Annuler', { onclick: () => f.fermer() }),
      bouton('Enregistrer', { classe: 'principal', onclick: () => envoyer(entree.value.trim()) }),
    ],
  });
}

export async function lancerJeu(jeu, { apres } = {}) {
  const b = jeu.etat?.jeu?.bouton || {};
  if (b.installer) return fenetrePlugin(jeu, apres);
  const nom = jeu.nom || jeu.id;
  const e = jeu.etat || {};
  const maj = b.action !== 'fermer-jeu' && (e.majAuto?.enCours || (e.plugin?.status === 'maj' && e.plugin?.rubrique === 'Jeu installé'));
  const note = b.action === 'fermer-jeu' ? `${nom} se ferme` : maj ? `Mise à jour de ${nom} : il se lance tout seul juste après` : `${nom} se lance`;
  await essayer(() => api.post(`jeux/${encId(jeu.id)}/declencher`, { action: b.action }), note);
  plusTard(apres, [2500, 8000]);
}

// --- Barre d'état ------------------------------------------------------------------------

function element(teinte, mot, valeur, detail, bout) {
  return h(
    'div',
    { class: 'jx-etat-item teinte-' + (teinte || 'off'), title: `${mot} : ${valeur || '—'}${detail ? '\n' + detail : ''}`, dataset: { mot } },
    h('span', { class: 'jx-point teinte-' + (teinte || 'off') }),
    h('small', null, mot),
    h('strong', null, valeur || '—'),
    bout || null,
  );
}

export function cartesEtatJeu(jeu, vue, { apres } = {}) {
  const e = jeu.etat || {};
  const items = [];
  if (e.jeu) {
    const b = e.jeu.bouton || {};
    const marche = jeuEnCours(e);
    const texte = sansLance(b.texte).replace(/ le jeu$/, '') || 'Lancer';
    items.push(
      element(
        e.jeu.etat || 'off',
        'Jeu',
        marche ? 'Ouvert' : 'Fermé',
        [e.jeu.titre, e.jeu.sous].filter(Boolean).join(' — '),
        b.action || b.installer ? bouton(texte, { classe: 'petit' + (b.discret || marche ? '' : ' principal'), onclick: () => lancerJeu(jeu, { apres }) }) : null,
      ),
    );
  } else if (e.erreur) items.push(element('warn', 'Jeu', 'À vérifier', e.erreur));
  else items.push(element('off', 'Jeu', 'Prêt', "Ce jeu n'a rien à installer sur le PC.", JEUX_FENETRE[jeu.id] ? bouton('Lancer', { classe: 'petit principal', onclick: () => ouvrirFenetreJeu(jeu) }) : null));
  if (e.plugin) {
    const p = e.plugin;
    const mot = p.rubrique === 'Jeu installé' ? 'Jeu installé' : 'Plugin';
    if (p.etat === 'ok') {
      const v = /(\d+(?:\.\d+)+|\d+)/.exec(String(p.titre || ''));
      items.push(element('ok', mot, v ? 'v' + v[1] : 'À jour', p.sous));
    } else
      items.push(
        element(p.etat, mot, String(p.titre || '').replace(/\s*\([^)]*\d[^)]*\)\s*$/, '') || 'À installer', p.sous, p.bouton ? bouton(p.bouton, { classe: 'petit' + (p.boutonDiscret ? '' : ' principal'), onclick: () => fenetrePlugin(jeu, apres) }) : null),
      );
  }
  if (e.chemin) {
    const c = e.chemin;
    const trouve = c.valeur && c.valide;
    const detail = c.valeur ? `${c.valeur}\n${c.source === 'manuel' ? 'Choisi à la main' : 'Trouvé tout seul'}${c.valide ? '' : " — ce dossier n'existe plus !"}` : 'Dis à SOLK où est le jeu.';
    items.push(
      element(trouve ? 'ok' : c.valeur ? 'warn' : 'err', 'Dossier', trouve ? 'Trouvé' : c.valeur ? 'Disparu' : 'Introuvable', detail, trouve ? boutonIcone('crayon', 'Changer le dossier', () => fenetreDossier(jeu, apres)) : bouton('Choisir', { classe: 'petit', onclick: () => fenetreDossier(jeu, apres) })),
    );
  }
  const relie = Number(vue?.agents) > 0;
  items.push(element(relie ? 'ok' : 'err', 'PC de jeu', relie ? 'Relié' : 'Pas relié', relie ? 'Les actions arrivent dans le jeu' : "L'agent démarre avec le moteur des jeux"));
  return h('div', { class: 'jx-etat-zone' }, h('div', { class: 'jx-etat' }, items), ...zoneMaj(jeu, vue));
}

// --- Cadre des réglages d'un jeu -------------------------------------------------------------

// Les messages ne comptent que venus de la fenêtre du cadre, et de l'origine de l'adresse chargée.
export function cadrePerso({ vue, jeu, page, ctx, surRetour, surLier }) {
  const base = String(vue?.adresse || 'http://127.0.0.1:8098').replace(/\/$/, '');
  const adresse = `${base}/?kyv=1#/jeu/${encId(jeu.id)}/${encId(page)}`;
  let origine = '';
  try {
    origine = new URL(adresse).origin;
  } catch {
    origine = '';
  }
  const cadre = h('iframe', { class: 'jx-cadre', src: adresse, title: 'Réglages du jeu' });
  const voileCadre = h('div', { class: 'jx-cadre-voile' }, chargement(), h('span', null, 'Ouverture des réglages…'));
  const boite = h('div', { class: 'jx-cadre-boite' }, cadre, voileCadre);
  const ajuster = () => {
    const haut = boite.getBoundingClientRect().top;
    cadre.style.height = Math.max(520, innerHeight - haut - 16) + 'px';
  };
  const lever = () => voileCadre.remove();
  cadre.addEventListener('load', () => {
    ajuster();
    setTimeout(lever, 900);
  });
  const message = (e) => {
    if (e.source !== cadre.contentWindow || !origine || e.origin !== origine) return;
    const d = e.data;
    if (!d || typeof d !== 'object' || !d.qvn) return;
    if (d.qvn === 'pret') lever();
    else if (d.qvn === 'retour') surRetour?.();
    else if (d.qvn === 'lier') surLier?.(d);
  };
  addEventListener('message', message);
  addEventListener('resize', ajuster);
  ctx.nettoyer(() => {
    removeEventListener('message', message);
    removeEventListener('resize', ajuster);
  });
  requestAnimationFrame(ajuster);
  return boite;
}

async function lierRegles(vue, d) {
  const jeu = jeuParId(vue, d?.jeu);
  if (!jeu || !Array.isArray(d.regles) || !d.regles.length) return;
  const id = await sceneDuJeu(jeu, { creer: true });
  if (!id) return;
  const scene = await essayer(() => api.get('scenes/' + encId(id)));
  if (!scene) return;
  const catalogue = await catalogueCadeaux();
  const { regles, deja } = reglesALier(d.regles, catalogue, liensExistants(scene));
  let n = 0;
  for (const r of regles) if ((await essayer(() => api.post(`scenes/${encId(id)}/regles`, r))) !== undefined) n++;
  emettreLocal('scenes-changees');
  if (!n) bulle('Tout était déjà lié à SOLK', 'ok', 5000);
  else bulle(`${pluriel(n, 'règle créée', 'règles créées')} dans la scène « ${scene.nom || ''} »${deja ? ` · ${deja} déjà là` : ''}`, 'ok', 5000);
}

// --- Liste des jeux ----------------------------------------------------------------------------

// Le texte du bouton de lancement : celui de la mise à jour d'abord.
const texteBouton = (jeu, sinon) => texteBoutonMaj(jeu) || sinon || (jeuEnCours(jeu.etat) ? 'Fermer le jeu' : 'Lancer le jeu');

// Panneau du travail (hors vue utilisateur), panneau et journal des mises à jour.
const zoneMaj = (j, vue) => [panneauTravail(j, Boolean(vue?.vueUtilisateur)), panneauMaj(j), journalMaj(j)].filter(Boolean);

function fenetreDetail(jeu, vue, scenes, apres) {
  const e = etatCourt(jeu.etat);
  const n = (jeu.actions || []).filter((a) => a.groupe !== 'Outils').length;
  const scene = scenes.find((s) => s.jeu === jeu.id);
  const b = jeu.etat?.jeu?.bouton || {};
  const zoneDetailMaj = h('div', { class: 'jx-zone-maj' });
  const f = fenetre({
    titre: jeu.nom || jeu.id,
    taille: 'large',
    corps: [
      h(
        'div',
        { class: 'jx-detail' },
        imgAffiche(jeu, 'jx-detail-affiche'),
        h(
          'div',
          { class: 'jx-detail-textes' },
          h('span', { class: 'badge-cle' }, 'Jeu QVN Studio'),
          h('h3', null, jeu.nom || jeu.id),
          jeu.description ? h('p', null, jeu.description) : null,
          h('span', { class: 'jx-etat-court teinte-' + (e.teinte || 'off') }, e.texte),
          h('small', null, pluriel(n, 'action', 'actions') + (scene ? ` · scène « ${scene.nom} »` : '')),
          h(
            'div',
            { class: 'rangee' },
            b.action ? bouton(texteBouton(jeu), { classe: 'principal', onclick: () => (f.fermer(), lancerJeu(jeu, { apres })) }) : null,
            b.installer ? bouton('Installer le jeu', { onclick: () => (f.fermer(), lancerJeu(jeu, { apres })) }) : null,
            bouton('Ses actions', { onclick: () => (f.fermer(), (location.hash = '#/jeux/' + encId(jeu.id))) }),
          ),
        ),
      ),
      zoneDetailMaj,
      zoneEvenements({ jeu: jeu.id }),
      blocActus(jeu.id),
    ],
    surFermer: () => clearInterval(t),
  });
  const dessinerMaj = async () => {
    const v = await chargerJeux();
    const j = jeuParId(v, jeu.id) || jeu;
    zoneDetailMaj.replaceChildren(...zoneMaj(j, v));
  };
  dessinerMaj();
  const t = setInterval(dessinerMaj, 3000);
}

async function pageListe(conteneur, ctx) {
  let vue = null;
  let scenes = [];
  const sigs = { bandeau: null, liste: null };
  const boutonVue = h('span');
  const bande = h('div', { class: 'jx-bande-vue' });
  const zoneMoteur = h('div', { class: 'jx-zone-moteur' });
  const zoneListe = h('div', { class: 'jx-liste' });
  let installation = null;

  const charger = async (forcer = false) => {
    const [v, s] = await Promise.all([chargerJeux(forcer), api.get('scenes').catch(() => null)]);
    vue = v;
    scenes = Array.isArray(s) ? s : s?.scenes || [];
    dessiner();
  };
  const recharger = () => charger(true);

  const dessiner = () => {
    if (!conteneur.isConnected && vue) return;
    boutonVue.replaceChildren(
      vue.peutVueUtilisateur
        ? bouton(vue.vueUtilisateur ? 'Revenir à ma vue' : 'Vue utilisateur', {
            classe: vue.vueUtilisateur ? 'principal' : '',
            onclick: async () => {
              if ((await essayer(() => api.post('jeux/vue-utilisateur', { actif: !vue.vueUtilisateur }))) === undefined) return;
              oublierJeux();
              sigs.bandeau = sigs.liste = null;
              recharger();
            },
          })
        : '',
    );
    bande.replaceChildren(vue.vueUtilisateur ? h('div', { class: 'carte jx-bande' }, h('strong', null, 'Vue utilisateur'), h('small', null, 'La page comme la voit un streamer : sans les outils de travail.')) : '');
    const jeux = vue.jeux || [];
    if (vue.moteur?.present === false && !jeux.length) {
      if (!installation?.isConnected) {
        installation = carteInstallation(ctx, { recharger });
        zoneMoteur.replaceChildren(installation);
      }
      sigs.bandeau = 'installation';
      zoneListe.replaceChildren();
      sigs.liste = null;
      return;
    }
    installation = null;
    const m = vue.moteur || {};
    const marche = moteurEnMarche(vue);
    const sb = JSON.stringify([m.enMarche, m.actif, m.parKYV, m.message, vue.connecte, vue.agents]);
    if (sb !== sigs.bandeau) {
      sigs.bandeau = sb;
      zoneMoteur.replaceChildren(marche && Number(vue.agents) > 0 ? '' : bandeauMoteur(vue, { apres: recharger }));
    }
    if (!jeux.length) {
      sigs.liste = null;
      zoneListe.replaceChildren(videBloc("Aucun jeu pour l'instant", vue.erreur || 'Le moteur des jeux démarre : patiente quelques secondes.'));
      return;
    }
    const sl = JSON.stringify([
      jeux.map((j) => [j.id, j.nom, j.image, j.imagePortrait, etatCourt(j.etat).texte, j.etat?.jeu?.bouton, (j.actions || []).length, j.famille, j.steamMaj?.build, j.etat?.majAuto?.enCours, Math.round(Number(j.etat?.majAuto?.pourcent) || 0), j.etat?.enTravail?.version, (j.etat?.enTravail?.notes || []).length]),
      scenes.map((s) => [s.id, s.nom, s.jeu]),
      vue.vueUtilisateur,
    ]);
    if (sl === sigs.liste) return;
    sigs.liste = sl;
    dessinerListe(jeux);
  };

  const dessinerListe = (jeux) => {
    const familles = famillesJeux(jeux);
    const voulue = lireStock(localStorage, CLE_FAMILLE);
    const choisie = familles.find((f) => f.id === voulue) || familles[0];
    const rail = h(
      'nav',
      { class: 'jx-rail' },
      familles.map((f) =>
        h(
          'button',
          {
            type: 'button',
            class: 'jx-famille' + (f === choisie ? ' actif' : ''),
            dataset: { famille: f.id },
            onclick: () => {
              ecrireStock(localStorage, CLE_FAMILLE, f.id);
              dessinerListe(jeux);
            },
          },
          f.id === 'qvn' ? logoStudio('jx-logo') : icone('manette'),
          h('strong', null, f.titre),
          h('small', null, String(f.jeux.length)),
        ),
      ),
    );
    const corps = h(
      'div',
      { class: 'jx-famille-corps', dataset: { famille: choisie.id } },
      h('p', { class: 'jx-famille-sous' }, choisie.sous),
      h('div', { class: choisie.id === 'qvn' ? 'jx-affiches' : 'jx-tuiles' }, choisie.jeux.map((j) => (choisie.id === 'qvn' ? affiche(j) : tuile(j)))),
    );
    zoneListe.replaceChildren(carnetAPublier(vue) || '', h('div', { class: 'jx-familles' }, rail, corps));
  };

  const affiche = (j) =>
    h(
      'button',
      { type: 'button', class: 'jx-affiche', dataset: { jeu: j.id }, style: { '--jx-couleur': j.couleur || '#8b5cff' }, onclick: () => fenetreDetail(j, vue, scenes, recharger) },
      imgAffiche(j, 'jx-affiche-img' + (j.imagePortrait ? '' : ' rognee')),
      h('span', { class: 'jx-marque', title: 'Un jeu QVN Studio' }, logoStudio(''), 'QVN STUDIO'),
      badgeTravail(j, Boolean(vue?.vueUtilisateur)),
      barreTuile(j),
      h('strong', { class: 'jx-nom' }, j.nom || j.id),
    );

  const tuile = (j) =>
    h(
      'button',
      { type: 'button', class: 'jx-tuile', dataset: { jeu: j.id }, style: { '--jx-couleur': j.couleur || '#5b8cff' }, onclick: () => (location.hash = '#/jeux/' + encId(j.id)) },
      imgJeu(j, 'jx-tuile-img'),
      j.steamMaj ? h('span', { class: 'jx-badge-steam', title: `Mis à jour par Steam ${dateMaj(j.steamMaj)} : vérifie que le mod marche` }, 'MAJ Steam') : null,
      badgeTravail(j, Boolean(vue?.vueUtilisateur)),
      barreTuile(j),
      h('strong', { class: 'jx-nom' }, j.nom || j.id),
    );

  conteneur.replaceChildren(
    h(
      'header',
      { class: 'entete-page' },
      h('div', null, h('h1', null, 'Mes jeux'), h('p', { class: 'sous-titre' }, 'Tous tes jeux, lancés et pilotés depuis SOLK.')),
      h('span', { class: 'remplissage' }),
      boutonVue,
      bouton('Actualiser', { icone: 'rafraichir', onclick: recharger }),
    ),
    bandeauCleEuler(),
    bandeauCompteQVN(ctx),
    bande,
    zoneMoteur,
    zoneListe,
  );
  await charger();
  sonder(ctx, () => charger(), 5000);
}

// --- Page du moteur -------------------------------------------------------------------------

async function pageMoteur(conteneur, ctx) {
  const zone = h('div', { class: 'jx-moteur' });
  let sig = null;
  let installation = null;
  conteneur.replaceChildren(h('header', { class: 'entete-page' }, h('div', null, h('h1', null, 'Moteur des jeux'), h('p', { class: 'sous-titre' }, 'Ce qui fait marcher tes jeux et leurs webhooks, derrière SOLK.'))), zone);
  const charger = async (forcer = false) => {
    const vue = await chargerJeux(forcer);
    const m = vue.moteur || {};
    const marche = moteurEnMarche(vue);
    const s = JSON.stringify([marche, vue.agents, m.actif, m.parKYV, (vue.jeux || []).length, m.message, m.present]);
    if (s === sig) return;
    sig = s;
    if (m.present === false && !marche) {
      if (!installation?.isConnected) zone.replaceChildren((installation = carteInstallation(ctx, { recharger: () => charger(true) })));
      return;
    }
    installation = null;
    const relie = Number(vue.agents) > 0;
    const eteint = m.actif === false;
    const teinte = marche ? (relie ? 'ok' : 'warn') : 'err';
    const titre = marche ? (relie ? 'Tout est OK' : "Presque : le PC de jeu n'est pas encore relié") : eteint ? 'Le moteur des jeux est éteint' : 'Le moteur des jeux ne tourne pas';
    const sous = marche && relie ? 'Tes jeux reçoivent les actions, et tes webhooks marchent même fenêtre fermée.' : m.message || "Les actions de jeu ne partiront pas tant qu'il ne tourne pas.";
    const n = (vue.jeux || []).length;
    const ligne = (ok, oui, non) => h('li', { class: ok ? 'ok' : 'non' }, icone(ok ? 'check' : 'croix'), ok ? oui : non);
    const faire = (a) => actionMoteur(a, () => charger(true));
    zone.replaceChildren(
      h(
        'div',
        { class: 'carte jx-carte-moteur teinte-' + teinte },
        h('strong', null, titre),
        h('p', null, sous),
        h('ul', { class: 'jx-lignes' }, ligne(marche, 'Le moteur des jeux tourne', 'Le moteur des jeux est arrêté'), ligne(relie, 'Le PC de jeu est relié', "Le PC de jeu n'est pas relié"), ligne(n > 0, n > 1 ? `${n} jeux prêts` : `${n} jeu prêt`, n > 1 ? `${n} jeux prêts` : `${n} jeu prêt`)),
        h(
          'div',
          { class: 'rangee' },
          marche ? [bouton('Redémarrer', { onclick: () => faire('redemarrer') }), bouton('Éteindre', { onclick: () => faire('arreter') })] : bouton(eteint ? 'Allumer' : 'Démarrer', { classe: 'principal', onclick: () => faire('demarrer') }),
          bouton("Ce qu'il dit", { onclick: journalMoteur }),
        ),
      ),
    );
  };
  await charger();
  sonder(ctx, () => charger(), 5000);
}

// --- Fiche d'un jeu ------------------------------------------------------------------------

// Une règle par réaction visant ce jeu : {actionId: [cadeaux]} et {actionId: règles sans cadeau}.
function associations(scene, vue, jeuId) {
  const cadeaux = {};
  const autres = {};
  for (const r of scene?.regles || []) {
    const d = r.declencheur || {};
    const liste = [...(Array.isArray(d.cadeaux) ? d.cadeaux : []), ...(d.cadeau ? [d.cadeau] : [])];
    for (const a of r.reactions || []) {
      const l = lireActionJeu(a, vue);
      if (!l || l.jeuId !== jeuId) continue;
      const id = l.action?.id || l.actionId;
      if (d.type === 'gift' && liste.length) (cadeaux[id] ||= []).push(...liste);
      else autres[id] = (autres[id] || 0) + 1;
    }
  }
  return { cadeaux, autres };
}

// Reporte les réglages changés dans les webhooks des règles : le nombre de règles enregistrées.
async function reporterDansRegles(jeu, action, avant, apres) {
  const cles = clesChangees(action, avant, apres);
  if (!cles.length) return 0;
  const r = await api.get('scenes').catch(() => null);
  const scenes = Array.isArray(r) ? r : r?.scenes || [];
  let n = 0;
  for (const s of scenes) {
    const entiere = await api.get('scenes/' + encId(s.id)).catch(() => null);
    for (const regle of entiere?.regles || []) {
      const neuve = reporterReglages(regle, jeu.id, action.id, cles, apres);
      if (neuve && (await essayer(() => api.put('regles/' + encId(regle.id), neuve))) !== undefined) n++;
    }
  }
  return n;
}

function fenetreReglages(jeu, action, vue, apres) {
  const valeurs = JSON.parse(JSON.stringify(action.params || {}));
  const code = h('code', { class: 'webhook-adresse' });
  const majCode = () => (code.textContent = masquerCle(webhookAction(vue, jeu, action, valeurs)));
  majCode();
  const f = fenetre({
    titre: nomAction(action),
    taille: 'large',
    corps: [
      action.description ? h('p', null, action.description) : null,
      h(
        'div',
        { class: 'jx-champs' },
        champsReglages(action, valeurs, (k, v) => {
          valeurs[k] = v;
          majCode();
        }),
      ),
      h('p', { class: 'champ-aide' }, 'Enregistrer met aussi à jour tes règles qui utilisent cette action (seule la valeur changée change dans leur webhook).'),
      h('details', null, h('summary', null, 'Voir le webhook'), code),
    ],
    boutons: [
      bouton('Tester', { onclick: () => essayer(() => api.post(`jeux/${encId(jeu.id)}/tester`, { action: action.id, params: valeurs }), 'Envoyé au jeu') }),
      bouton('Annuler', { onclick: () => f.fermer() }),
      bouton('Enregistrer', {
        classe: 'principal',
        onclick: async () => {
          if ((await essayer(() => api.post(`jeux/${encId(jeu.id)}/actions/${encId(action.id)}`, { params: valeurs }))) === undefined) return;
          const n = await reporterDansRegles(jeu, action, action.params || {}, valeurs);
          bulle('Réglages enregistrés' + (n ? ` · ${n} ${n > 1 ? 'règles mises à jour' : 'règle mise à jour'}` : ''));
          action.params = valeurs;
          f.fermer();
          oublierJeux();
          apres?.();
        },
      }),
    ],
  });
}

async function pageFiche(conteneur, ctx, id) {
  conteneur.replaceChildren(chargement());
  let vue = await chargerJeux();
  if (!jeuParId(vue, id)) vue = await chargerJeux(true);
  if (!jeuParId(vue, id)) {
    conteneur.replaceChildren(videBloc('Jeu introuvable', vue.erreur || 'Le moteur des jeux ne le connaît pas (encore).', bouton('Retour aux jeux', { onclick: () => (location.hash = '#/jeux') })));
    return;
  }
  const heros = h('div', { class: 'jx-heros' });
  const steam = h('div');
  const barre = h('div');
  const zoneActions = h('div', { class: 'jx-actions' });
  const perso = h('div');
  let sceneId = '';
  let scene = null;
  let cherche = '';
  let sig = null;
  const jeu = () => jeuParId(vue, id);
  const rafraichir = async (forcer = false) => {
    vue = await chargerJeux(forcer);
    if (jeu()) dessiner();
  };
  const lireScene = async () => {
    sceneId = await sceneDuJeu(jeu(), { creer: false });
    scene = sceneId ? await api.get('scenes/' + encId(sceneId)).catch(() => null) : null;
  };

  const dessinerHeros = () => {
    const j = jeu();
    const e = etatCourt(j.etat);
    const b = j.etat?.jeu?.bouton;
    const n = (j.actions || []).length;
    heros.style.backgroundImage = j.image ? `url("${imageDistante(j.image)}")` : '';
    heros.replaceChildren(
      boutonIcone('gauche', 'Retour aux jeux', () => (location.hash = '#/jeux'), 'jx-retour'),
      imgAffiche(j, 'jx-heros-img'),
      h(
        'div',
        { class: 'jx-heros-textes' },
        h('span', { class: 'jx-etat-court teinte-' + (e.teinte || 'off') }, e.texte),
        h('h1', null, j.nom || j.id),
        h('small', null, [j.developpeur, pluriel(n, 'action', 'actions')].filter(Boolean).join(' · ')),
      ),
      h('span', { class: 'remplissage' }),
      b && (b.action || b.installer)
        ? bouton(texteBouton(j, sansLance(b.texte) || 'Lancer le jeu'), { classe: 'principal', onclick: () => lancerJeu(j, { apres: () => rafraichir(true) }) })
        : JEUX_FENETRE[j.id]
          ? bouton('Lancer le jeu', { classe: 'principal', onclick: () => ouvrirFenetreJeu(j) })
          : null,
      bouton(sceneId ? 'Ouvrir sa scène' : 'Créer sa scène', {
        onclick: async () => {
          const s = sceneId || (await sceneDuJeu(j, { creer: true }));
          if (s) location.hash = '#/scene/' + encId(s);
        },
      }),
      boutonIcone('menu', 'Plus', (ev) => menu(ev.currentTarget, [{ label: 'Actualiser', icone: 'rafraichir', action: () => rafraichir(true) }])),
    );
    steam.replaceChildren(
      j.steamMaj
        ? carteMaj(j.steamMaj, {
            compact: true,
            surFermer: () => {
              oublierJeux();
              rafraichir(true);
            },
          }) || ''
        : '',
    );
    barre.replaceChildren(cartesEtatJeu(j, vue, { apres: () => rafraichir(true) }));
    const pages = pagesDuJeu(j.id);
    perso.replaceChildren(pages.length ? deroulantJx({ cle: 'perso-' + j.id, icone: '⚙️', titre: 'Réglages dans le jeu', sous: pluriel(pages.length, 'élément', 'éléments'), corps: tuilesPerso(j) }) : '');
  };

  const dessinerActions = () => {
    const j = jeu();
    const { cadeaux, autres } = associations(scene, vue, j.id);
    const mots = cherche.trim().toLowerCase();
    const actions = (j.actions || []).filter((a) => !mots || [a.nom, a.groupe, a.description].some((t) => String(t || '').toLowerCase().includes(mots)));
    const groupes = new Map();
    for (const a of actions) {
      const g = a.groupe || 'Actions';
      if (!groupes.has(g)) groupes.set(g, []);
      groupes.get(g).push(a);
    }
    const ordre = [...groupes.keys()].sort((a, b) => (a === 'Outils') - (b === 'Outils'));
    const ligne = (a) => {
      const liste = cadeaux[a.id] || [];
      const sans = autres[a.id] || 0;
      const detail = resumeReglages(a, a.params || {});
      return h(
        'div',
        { class: 'jx-action' + (a.actif === false ? ' eteinte' : ''), dataset: { action: a.id } },
        tuileAction(a),
        h('span', { class: 'jx-action-textes' }, h('strong', null, decouperNom(a.nom || a.id).nom), detail ? h('small', null, detail) : null, ecriteauWebhook(webhookAction(vue, j, a))),
        h(
          'span',
          { class: 'jx-action-cadeaux' },
          liste.slice(0, 4).map((c) => imageCadeau(c, 24)),
          liste.length > 4 ? h('small', null, '+' + (liste.length - 4)) : null,
          sans ? h('small', { title: 'Lancée aussi par des likes, follows…' }, '+' + sans) : null,
        ),
        a.groupe === 'Outils'
          ? null
          : bouton('Cadeau', {
              classe: 'petit',
              titre: 'Associer un cadeau à cette action',
              onclick: async () => {
                const r = await associerCadeaux({ d: vue, jeu: j, action: a, params: a.params, sceneId });
                if (r) {
                  await lireScene();
                  dessinerHeros();
                  dessinerActions();
                }
              },
            }),
        boutonIcone('lecture', 'Tester maintenant (avec un faux spectateur)', () => essayer(() => api.post(`jeux/${encId(j.id)}/tester`, { action: a.id, params: a.params || {} }), `« ${nomAction(a)} » envoyé au jeu`)),
        boutonIcone('menu', 'Plus', (ev) =>
          menu(ev.currentTarget, [
            { label: "Réglages de l'action", icone: 'reglages', action: () => fenetreReglages(j, a, vue, () => rafraichir(true).then(dessinerActions)) },
            { label: 'Copier son webhook', icone: 'copier', action: async () => (await copier(webhookAction(vue, j, a))) && bulle('Webhook copié') },
          ]),
        ),
      );
    };
    const blocs = ordre.map((g) => {
      const l = groupes.get(g);
      const imgs = l.flatMap((a) => cadeaux[a.id] || []).slice(0, 5);
      return deroulantJx({
        cle: `act-${j.id}-${g}`,
        icone: decouperNom(l[0].nom).emoji || '🎮',
        titre: decouperNom(g).nom || g,
        sous: pluriel(l.length, 'action', 'actions'),
        apercu: imgs.length ? h('span', { class: 'jx-apercu' }, imgs.map((c) => imageCadeau(c, 20))) : null,
        corps: l.map(ligne),
        ouvert: Boolean(mots),
      });
    });
    zoneListeActions.replaceChildren(...(blocs.length ? blocs : [h('p', { class: 'champ-aide' }, 'Aucune action ne correspond.')]));
  };
  const zoneListeActions = h('div');
  zoneActions.replaceChildren(
    h('div', { class: 'jx-actions-tete' }, h('h2', null, 'Ses actions'), recherche('Chercher une action…', (q) => ((cherche = q), dessinerActions()))),
    zoneListeActions,
  );

  const dessiner = () => {
    const j = jeu();
    const s = JSON.stringify([signatureJeu(j, vue), sceneId, j.steamMaj?.build]);
    if (s !== sig) {
      sig = s;
      dessinerHeros();
    }
  };

  await lireScene();
  conteneur.replaceChildren(heros, steam, zoneEvenements({ jeu: id }), barre, perso, zoneActions);
  dessiner();
  dessinerActions();
  ctx.surLocal('scenes-changees', async () => {
    await lireScene();
    dessinerActions();
  });
  sonder(ctx, () => rafraichir(), 4000);
}

// --- Page de réglages d'un jeu ----------------------------------------------------------------

let directReplie = false;

async function pagePerso(conteneur, ctx, id, page) {
  conteneur.replaceChildren(chargement());
  let vue = await chargerJeux();
  if (!jeuParId(vue, id) || !vue.connecte) vue = await chargerJeux(true);
  const jeu = jeuParId(vue, id);
  if (!jeu || !vue.connecte) {
    conteneur.replaceChildren(
      bandeauMoteur(vue, { apres: () => pagePerso(conteneur, ctx, id, page) }),
      videBloc('Le moteur des jeux ne répond pas', "Les réglages des jeux s'affichent dès qu'il tourne. Démarre-le ci-dessus, puis réessaie.", bouton('Réessayer', { onclick: () => pagePerso(conteneur, ctx, id, page) })),
    );
    return;
  }
  // Le panneau du direct se replie le temps des réglages, et revient ensuite.
  const racine = document.querySelector('.direct-ouvert');
  if (racine) {
    directReplie = true;
    basculerDirect(false);
  }
  ctx.nettoyer(() => {
    if (directReplie && !/^#\/jeux\/[^/]+\/[^/]+/.test(location.hash)) {
      directReplie = false;
      basculerDirect(true);
    }
  });
  const p = pageDuJeu(id, page) || { emoji: '⚙️', titre: 'Personnalisation' };
  let file = Promise.resolve();
  const pages = pagesDuJeu(id);
  conteneur.replaceChildren(
    h(
      'header',
      { class: 'entete-page jx-perso-tete' },
      boutonIcone('gauche', 'Retour au jeu', () => (location.hash = '#/jeux/' + encId(id))),
      imgJeu(jeu, 'jx-mini-img'),
      h('div', null, h('small', null, jeu.nom || id), h('h1', null, `${p.emoji} ${p.titre}`)),
      pages.length > 1 ? h('nav', { class: 'onglets-scene' }, pages.map((x) => h('a', { class: x.page === page ? 'actif' : '', href: `#/jeux/${encId(id)}/${encId(x.page)}` }, `${x.emoji} ${x.titre}`))) : null,
    ),
    // Un « lier » après l'autre : deux messages pareils ne créent les règles qu'une fois.
    cadrePerso({ vue, jeu, page, ctx, surRetour: () => (location.hash = '#/jeux/' + encId(id)), surLier: (d) => (file = file.then(() => lierRegles(vue, d))) }),
  );
}

export default {
  async rendre(conteneur, args, ctx) {
    if (ctx.route === 'moteur') return pageMoteur(conteneur, ctx);
    if (args[0] && args[1]) return pagePerso(conteneur, ctx, args[0], args[1]);
    if (args[0]) return pageFiche(conteneur, ctx, args[0]);
    return pageListe(conteneur, ctx);
  },
};
