// Overlays : galerie des widgets (familles, filtres, aperçus vivants, ajout),
// overlays d'une scène (onglet de la scène) et overlays sans scène, avec
// leurs actions ; `#/overlays/<x>` renvoie vers les overlays de la scène
// cible. Le rangement par dossier se fait une fois.

import { api } from '../api.js';
import { testerOverlay } from '../commun.js';
import { bandeauNetteteTikTok } from '../nettete-tiktok.js';
import { poserSceneCible, sceneChoisie, sceneCible } from '../overlay-scene.js';
import { apercuVivant, chargerWidgets, configDe } from '../overlays-apercu.js';
import { CATEGORIES, estPlanche, estPlancheAuto, famillesGalerie, nomParDefaut, rangementParDossier, trierOverlaysScene } from '../overlays-calculs.js';
import { ouvrirPartage } from '../transfert.js';
import { miniature } from './ecrans.js';
import { bouton, boutonIcone, champ, chargement, confirmer, copierLienOverlay, demander, deroulant, essayer, fenetre, h, icone, menu, recherche, saisie, videBloc } from '../ui.js';
import { sansAccents } from '../../overlay/lib/cles.js';

export const RAFRAICHIR_OUVERTS = 6000;

const listeOverlays = async () => {
  const r = await api.get('overlays');
  return { overlays: Array.isArray(r?.overlays) ? r.overlays : [], ouverts: r?.ouverts || {}, adresses: r?.adresses || {} };
};

const adresseDe = (adresses, id, cible) => `${String((cible === 'tiktok' ? adresses.tiktok : adresses.local) || location.origin).replace(/\/$/, '')}/o/${encodeURIComponent(id)}`;

export const editeurDe = (o) => (estPlanche(o) ? '#/planche/' : '#/overlay/') + encodeURIComponent(o.id);

// Rangement par dossier, une seule fois (réglage `overlaysParScene`).
export async function rangerUneFois(ctx, overlays, scenes) {
  const r = ctx.etat.reglages || {};
  if (r.overlaysParScene) return false;
  const moves = rangementParDossier(overlays, scenes);
  for (const m of moves) await api.put('overlays/' + encodeURIComponent(m.id), { scene: m.scene }).catch(() => {});
  await api.put('reglages', { overlaysParScene: 1 }).catch(() => {});
  ctx.etat.reglages = { ...r, overlaysParScene: 1 };
  return moves.length > 0;
}

// --- Ajout ---------------------------------------------------------------------------

export function ouvrirAjout(widget, skinDepart, ctx) {
  return new Promise((resolve) => {
    let fait = null;
    let skin = skinDepart || widget.skins?.[0]?.id || '';
    const scenes = ctx.etat.scenes || [];
    let scene = sceneChoisie(scenes)?.id || '';
    let nomTouche = false;
    const nom = saisie({ valeur: nomParDefaut(widget, skin), max: 60, surSaisie: () => (nomTouche = true) });
    const grand = h('div', { class: 'ajout-apercu' });
    let ap = null;
    const dessinerApercu = () => {
      ap?.detruire();
      ap = apercuVivant(widget, { skin, classe: 'grand' });
      grand.replaceChildren(ap.el);
    };
    const grille = h('div', { class: 'grille-skins' });
    const dessinerSkins = () => {
      const tuile = (s) =>
        h('button', { type: 'button', class: 'tuile-skin' + (s.id === skin ? ' actif' : ''), dataset: { skin: s.id }, onclick: () => choisir(s.id) }, h('span', null, s.nom || s.id), s.anime ? h('small', null, '✨ Animé') : null);
      const skins = widget.skins || [];
      const ordinaires = skins.filter((s) => !s.jeu);
      const jeux = skins.filter((s) => s.jeu);
      grille.replaceChildren(
        ...ordinaires.map(tuile),
        jeux.length ? h('details', { class: 'skins-jeux' }, h('summary', null, `Thèmes de jeu (${jeux.length})`), jeux.map(tuile)) : '',
      );
    };
    const choisir = (id) => {
      skin = id;
      if (!nomTouche) nom.value = nomParDefaut(widget, skin);
      dessinerSkins();
      dessinerApercu();
    };
    dessinerSkins();
    const f = fenetre({
      titre: 'Ajouter « ' + (widget.nom || widget.type) + ' »',
      taille: 'grande',
      corps: [
        grand,
        (widget.skins || []).length > 1 ? grille : null,
        scenes.length ? champ('Scène', deroulant({ options: scenes.map((s) => ({ v: s.id, l: s.nom })), valeur: scene, surChange: (v) => (scene = v) })) : null,
        champ('Nom', nom),
      ],
      boutons: [
        bouton('Annuler', { onclick: () => f.fermer() }),
        bouton('Ajouter', {
          classe: 'principal',
          onclick: async () => {
            const corps = { type: widget.type, skin, nom: (nom.value.trim() || nomParDefaut(widget, skin)).slice(0, 60), config: {}, complete: configDe(widget, skin, {}), scene };
            const o = await essayer(() => api.post('overlays', corps), 'Overlay ajouté');
            if (!o) return;
            fait = o;
            if (scene) poserSceneCible(scene);
            f.fermer();
          },
        }),
      ],
      surFermer: () => {
        ap?.detruire();
        if (fait) location.hash = editeurDe(fait);
        resolve(fait);
      },
    });
    dessinerApercu();
  });
}

// --- Galerie -------------------------------------------------------------------------

async function dessinerGalerie(conteneur, ctx) {
  conteneur.append(chargement());
  const widgets = await chargerWidgets();
  let categorie = '';
  let cherche = '';
  const apercus = [];
  ctx.nettoyer(() => apercus.splice(0).forEach((a) => a.detruire()));
  const puces = h('div', { class: 'puces-galerie' });
  const familles = h('div', { class: 'familles-galerie' });
  const liste = [...widgets.values()];
  const dessiner = () => {
    apercus.splice(0).forEach((a) => a.detruire());
    puces.replaceChildren(
      ...[['', 'Tous'], ...CATEGORIES].map(([id, titre]) =>
        h('button', { type: 'button', class: 'puce' + (categorie === id ? ' actif' : ''), dataset: { categorie: id }, onclick: () => ((categorie = id), dessiner()) }, titre),
      ),
    );
    const fams = famillesGalerie(liste, { categorie, recherche: cherche, plier: sansAccents });
    familles.replaceChildren(
      ...(fams.length
        ? fams.map((fam) =>
            h(
              'details',
              { class: 'famille-galerie', open: true, dataset: { famille: fam.id } },
              h('summary', null, h('span', null, fam.titre), h('small', { class: 'compte' }, String(fam.cartes.length))),
              h(
                'div',
                { class: 'grille-galerie' },
                fam.cartes.map((c) => {
                  const a = apercuVivant(c.widget, { skin: c.skin });
                  apercus.push(a);
                  return h(
                    'article',
                    { class: 'carte carte-galerie', dataset: { type: c.widget.type, skin: c.skin } },
                    a.el,
                    h('div', { class: 'carte-galerie-textes' }, h('strong', null, c.nom), c.widget.parStyle ? h('small', { class: 'marque-anime' }, c.anime ? '✨ Animé' : 'Fixe') : null, h('p', null, c.widget.description || '')),
                    bouton('Ajouter', { icone: 'ajouter', classe: 'principal petit', onclick: () => ouvrirAjout(c.widget, c.skin, ctx) }),
                  );
                }),
              ),
            ),
          )
        : [videBloc('Aucun overlay ne correspond', 'Essaie un autre mot ou une autre famille.')]),
    );
  };
  const aPlanche = liste.some((w) => w.type === 'planche-cadeaux');
  conteneur.replaceChildren(
    h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'Galerie des overlays'), h('p', { class: 'sous-titre-page' }, 'Choisis un overlay, règle-le, puis colle son lien dans TikTok LIVE Studio ou OBS.'))),
    bandeauNetteteTikTok(ctx),
    aPlanche
      ? h('button', { type: 'button', class: 'banniere-planche', onclick: () => (location.hash = '#/planche/nouvelle') }, icone('cadeau'), h('strong', null, 'Créer une planche de cadeaux'))
      : null,
    h('div', { class: 'outils-galerie' }, recherche('Chercher un overlay', (v) => ((cherche = v), dessiner())), puces),
    familles,
  );
  dessiner();
}

// --- Cartes d'overlay ------------------------------------------------------------------

function carteOverlay(o, { widgets, ouverts, adresses, scenes, ctx, recharger, apercus }) {
  const w = widgets.get(o.type);
  const auto = estPlancheAuto(o);
  const libelle = auto ? 'Les cadeaux de la scène (se remplit tout seul)' : estPlanche(o) ? 'Planche de cadeaux' : w?.nom || o.type;
  let apercu = null;
  if (w) {
    const a = apercuVivant(w, { skin: o.skin, config: o.config });
    apercus.push(a);
    apercu = a.el;
  } else apercu = h('div', { class: 'apercu-vivant sans-apercu' }, icone('overlay'), h('small', null, 'Aperçu indisponible'));
  const autres = scenes.filter((s) => s.id !== o.scene);
  const versScene = (titre) =>
    new Promise((resolve) => {
      let choisie = autres[0]?.id || '';
      const f = fenetre({
        titre,
        taille: 'petite',
        corps: champ('Scène', deroulant({ options: autres.map((s) => ({ v: s.id, l: s.nom })), valeur: choisie, surChange: (v) => (choisie = v) })),
        boutons: [
          bouton('Annuler', { onclick: () => f.fermer() }),
          bouton('Valider', { classe: 'principal', onclick: () => (resolve(choisie), f.fermer()) }),
        ],
        surFermer: () => resolve(null),
      });
    });
  const id = encodeURIComponent(o.id);
  const actions = [
    { label: 'Tester 10 s', icone: 'eclair', action: () => testerOverlay(o.id) },
    { label: 'Copier le lien TikTok LIVE Studio', icone: 'lien', action: () => copierLienOverlay(adresseDe(adresses, o.id, 'tiktok'), o.nom, 'tiktok') },
    { label: 'Modifier', icone: 'crayon', action: () => (location.hash = editeurDe(o)) },
    estPlanche(o)
      ? { label: 'Exporter en PNG (sans fond)', icone: 'exporter', action: () => import('../export-png.js').then((m) => m.exporterPNG(o.config || {}, o.nom || 'Planche')) }
      : null,
    { label: 'Partager (avec un code)', icone: 'partage', action: () => ouvrirPartage({ overlay: o.id, nom: o.nom }) },
    {
      label: 'Renommer',
      icone: 'crayon',
      action: async () => {
        const n = await demander('Renommer', 'Nom', o.nom || '');
        if (n && (await essayer(() => api.put('overlays/' + id, { nom: n.slice(0, 60) }), 'Renommé')) !== undefined) recharger();
      },
    },
    auto || !autres.length
      ? null
      : {
          label: 'Déplacer vers une autre scène…',
          icone: 'envoyer',
          action: async () => {
            const s = await versScene('Déplacer vers…');
            if (s && (await essayer(() => api.put('overlays/' + id, { scene: s }), 'Overlay déplacé')) !== undefined) recharger();
          },
        },
    autres.length
      ? {
          label: 'Copier vers une autre scène…',
          icone: 'copier',
          action: async () => {
            const s = await versScene('Copier vers…');
            if (!s) return;
            const c = await essayer(() => api.post(`overlays/${id}/dupliquer`, { scene: s }));
            if (!c) return;
            await essayer(() => api.put('overlays/' + encodeURIComponent(c.id), { nom: o.nom || '' }), 'Overlay copié');
            recharger();
          },
        }
      : null,
    { label: 'Copier le lien OBS', icone: 'lien', action: () => copierLienOverlay(adresseDe(adresses, o.id, 'obs'), o.nom, 'obs') },
    '-',
    {
      label: 'Supprimer',
      icone: 'poubelle',
      rouge: true,
      action: async () => {
        const texte = auto ? 'C’est la planche automatique de la scène : elle revient tant que la scène existe.' : `« ${o.nom || o.type} » disparaît, son lien ne marchera plus.`;
        if (!(await confirmer('Supprimer cet overlay ?', texte, { oui: 'Supprimer', danger: true }))) return;
        if ((await essayer(() => api.del('overlays/' + id), 'Overlay supprimé')) !== undefined) recharger();
      },
    },
  ];
  const carte = h(
    'article',
    // La planche automatique reste dans sa scène : elle ne se glisse pas plus qu'elle ne se déplace.
    { class: 'carte carte-overlay ligne-overlay', dataset: { id: o.id, type: o.type }, draggable: auto ? 'false' : 'true' },
    apercu,
    h(
      'div',
      { class: 'carte-overlay-textes' },
      h('strong', { class: 'carte-overlay-nom' }, o.nom || o.type),
      h('small', { class: 'carte-overlay-libelle' }, libelle),
      ouverts[o.id] > 0 ? h('span', { class: 'pilule-en-ligne' }, 'En ligne') : null,
    ),
    h('div', { class: 'carte-overlay-actions' }, bouton('Modifier', { classe: 'petit', onclick: () => (location.hash = editeurDe(o)) }), boutonIcone('menu', 'Actions de l’overlay', (e) => menu(e.currentTarget, actions))),
  );
  carte.addEventListener('dragstart', (e) => {
    if (auto) return;
    e.dataTransfer?.setData('kyv/overlay', o.id);
    if (e.dataTransfer) e.dataTransfer.effectAllowed = 'move';
  });
  return carte;
}

// Liste des scènes où lâcher une carte d'overlay.
function listeScenesCible(scenes, courante, recharger) {
  return h(
    'aside',
    { class: 'scenes-cibles' },
    h('h3', null, 'Scènes'),
    scenes.map((s) => {
      const l = h('a', { class: 'scene-cible' + (s.id === courante ? ' actif' : ''), href: `#/scene/${encodeURIComponent(s.id)}/overlays`, dataset: { scene: s.id } }, icone('scene'), h('span', null, s.nom));
      l.addEventListener('dragover', (e) => {
        if ([...(e.dataTransfer?.types || [])].includes('kyv/overlay')) e.preventDefault();
      });
      l.addEventListener('drop', async (e) => {
        const id = e.dataTransfer?.getData('kyv/overlay');
        if (!id) return;
        e.preventDefault();
        if ((await essayer(() => api.put('overlays/' + encodeURIComponent(id), { scene: s.id }), 'Overlay déplacé vers ' + s.nom)) !== undefined) recharger();
      });
      return l;
    }),
  );
}

// Les cartes d'une liste d'overlays, rafraîchies avec les pages ouvertes.
async function dessinerListe(conteneur, ctx, { filtre, trier, vide, sceneId, surListe }) {
  const widgets = await chargerWidgets().catch(() => new Map());
  const apercus = [];
  let donnees = null;
  const grille = h('div', { class: 'grille-overlays' });
  const cote = h('div');
  const dessiner = () => {
    apercus.splice(0).forEach((a) => a.detruire());
    surListe?.(donnees.overlays);
    const scenes = ctx.etat.scenes || [];
    const l = trier(donnees.overlays.filter(filtre));
    const opts = { widgets, ouverts: donnees.ouverts, adresses: donnees.adresses, scenes, ctx, recharger, apercus };
    grille.replaceChildren(...(l.length ? l.map((o) => carteOverlay(o, opts)) : [vide()]));
    cote.replaceChildren(listeScenesCible(scenes, sceneId, recharger));
  };
  const recharger = async () => {
    const d = await listeOverlays().catch(() => null);
    if (!d) return;
    donnees = d;
    if (await rangerUneFois(ctx, d.overlays, ctx.etat.scenes || [])) donnees = (await listeOverlays().catch(() => null)) || d;
    dessiner();
  };
  // Les marques « En ligne » seules, sans remonter les aperçus.
  const marques = async () => {
    const d = await listeOverlays().catch(() => null);
    if (!d || !donnees) return;
    const ids = (l) => l.map((o) => o.id + ':' + o.nom + ':' + o.scene).join('|');
    if (ids(d.overlays) !== ids(donnees.overlays)) {
      donnees = d;
      return dessiner();
    }
    donnees.ouverts = d.ouverts;
    for (const c of grille.querySelectorAll('.carte-overlay')) {
      const enLigne = d.ouverts[c.dataset.id] > 0;
      const p = c.querySelector('.pilule-en-ligne');
      if (enLigne && !p) c.querySelector('.carte-overlay-textes').append(h('span', { class: 'pilule-en-ligne' }, 'En ligne'));
      else if (!enLigne && p) p.remove();
    }
  };
  const minuteur = setInterval(marques, RAFRAICHIR_OUVERTS);
  ctx.nettoyer(() => {
    clearInterval(minuteur);
    apercus.splice(0).forEach((a) => a.detruire());
  });
  conteneur.append(h('div', { class: 'disposition-overlays' }, grille, cote));
  await recharger();
}

// Les écrans de la liste d'une scène (« e:<id> ») : chacun s'ouvre dans
// l'éditeur d'écrans ; un écran d'ailleurs peut y être ajouté, un écran
// supprimé en être retiré.
export function ecransScene(scene) {
  const bloc = h('section', { class: 'ecrans-scene' });
  const refs = () => (Array.isArray(scene.overlays) ? scene.overlays : []);
  const ecrire = async (liste, ok) => {
    const r = await essayer(() => api.put('scenes/' + encodeURIComponent(scene.id), { overlays: liste }), ok);
    if (r === undefined) return;
    scene.overlays = Array.isArray(r?.overlays) ? r.overlays : liste;
    dessiner();
  };
  let ecrans = [];
  const dessiner = () => {
    const ids = refs().filter((x) => typeof x === 'string' && x.startsWith('e:')).map((x) => x.slice(2));
    const libres = ecrans.filter((e) => !ids.includes(e.id));
    if (!ids.length && !libres.length) return bloc.replaceChildren();
    bloc.replaceChildren(
      h('h3', null, `Écrans de la scène (${ids.length})`),
      h(
        'div',
        { class: 'liste-ecrans' },
        ids.map((id) => {
          const e = ecrans.find((x) => x.id === id);
          const retirer = boutonIcone('poubelle', 'Retirer de la scène', () => ecrire(refs().filter((x) => x !== 'e:' + id), 'Écran retiré de la scène'), 'rouge');
          if (!e) return h('article', { class: 'carte carte-ecran manquant', dataset: { id } }, h('strong', null, 'Écran supprimé'), h('small', null, 'Il n’existe plus.'), retirer);
          return h(
            'article',
            { class: 'carte carte-ecran', dataset: { id } },
            h('a', { class: 'ouvrir-ecran', href: '#/ecran/' + encodeURIComponent(id), title: 'Ouvrir dans l’éditeur d’écrans' }, miniature(e, 120), h('strong', null, e.nom || 'Écran')),
            h('small', null, `${e.l} × ${e.h} · ${(e.elements || []).length} overlay${(e.elements || []).length > 1 ? 's' : ''}`),
            retirer,
          );
        }),
      ),
      libres.length
        ? deroulant({
            options: libres.map((e) => ({ v: e.id, l: e.nom || 'Écran', sous: `${e.l} × ${e.h}` })),
            valeur: '',
            vide: 'Ajouter un de mes écrans…',
            surChange: (v) => v && refs().length < 200 && ecrire([...refs(), 'e:' + v], 'Écran ajouté à la scène'),
          })
        : null,
    );
  };
  api
    .get('ecrans')
    .then((l) => {
      ecrans = Array.isArray(l) ? l : [];
      dessiner();
    })
    .catch(() => dessiner());
  return bloc;
}

// L'onglet « Overlays » d'une scène ; `surListe(overlays)` à chaque liste
// relue qui change (l'en-tête de la scène compte ses overlays).
export async function ongletOverlaysScene(conteneur, scene, ctx, { surListe } = {}) {
  poserSceneCible(scene.id);
  conteneur.replaceChildren(
    bandeauNetteteTikTok(ctx),
    h('div', { class: 'outils-overlays' }, bouton('Ajouter un overlay', { icone: 'ajouter', classe: 'principal', onclick: () => (location.hash = '#/galerie') }), bouton('Créer une planche de cadeaux', { icone: 'cadeau', onclick: () => (location.hash = '#/planche/nouvelle') }),
      bouton('Mes écrans', { icone: 'ecran', onclick: () => (location.hash = '#/ecrans') }),
    ),
  );
  const ecrans = ecransScene(scene);
  await dessinerListe(conteneur, ctx, {
    sceneId: scene.id,
    surListe,
    filtre: (o) => o.scene === scene.id,
    trier: (l) => trierOverlaysScene(l, scene.id),
    vide: () => videBloc('Aucun overlay dans cette scène', 'Les overlays ajoutés depuis la galerie en étant sur cette scène la rejoignent.', bouton('Galerie des overlays', { onclick: () => (location.hash = '#/galerie') })),
  });
  conteneur.append(ecrans);
}

export default {
  async rendre(conteneur, args, ctx) {
    if (ctx.route === 'galerie') return dessinerGalerie(conteneur, ctx);
    if (args[0] === 'aranger') {
      conteneur.append(h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'Overlays sans scène'), h('p', { class: 'sous-titre-page' }, 'Glisse une carte sur une scène pour l’y ranger.'))), bandeauNetteteTikTok(ctx));
      return dessinerListe(conteneur, ctx, {
        filtre: (o) => !o.scene,
        trier: (l) => [...l].sort((a, b) => String(a.nom || '').localeCompare(String(b.nom || ''), 'fr', { sensitivity: 'base' })),
        vide: () => videBloc('Tout est rangé', 'Chaque overlay appartient à une scène.'),
      });
    }
    const scenes = ctx.etat.scenes?.length ? ctx.etat.scenes : await ctx.chargerScenes();
    const s = scenes.find((x) => x.id === sceneCible()) || scenes.find((x) => x.id === ctx.etat.sceneActive);
    location.replace(s ? `#/scene/${encodeURIComponent(s.id)}/overlays` : '#/scenes');
  },
};
