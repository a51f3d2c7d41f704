// Éditeur d'un overlay : nom, habit, réglages du widget (seul l'écart aux
// défauts de l'habit est gardé), aperçu /o/<id>/apercu sur le fond choisi,
// « Essayer », « Remettre à zéro », test, copie, suppression, épingle.

import { api } from '../api.js';
import { testerOverlay } from '../commun.js';
import { poserOverlayCourant } from '../champ-planches.js';
import '../champ-carte.js';
import { carteRoue } from '../carte-roue.js';
import { editeurDe } from './overlays.js';
import { chargerWidgets, configDe, tailleWidget } from '../overlays-apercu.js';
import { carteBilans } from '../bilans.js';
import { carteClasseur } from '../classeur.js';
import { estPlanche, reglagesUtiles } from '../overlays-calculs.js';
import { bouton, champ, chargement, choix, confirmer, essayer, formulaire, h, interrupteur, saisie, videBloc } from '../ui.js';
import { fauxEvenement } from '../../overlay/lib/demo.js';
import { ecrireLocal as ecrireStock, lireLocal as lireStock } from '../stockage.js';

export const ATTENTE_REGLAGES = 350;
export const ATTENTE_THEME = 200;
export const ENVOIS_APERCU = [300, 900, 2000];

const FONDS = [
  ['jeu', 'Jeu'],
  ['damier', 'Damier'],
  ['sombre', 'Sombre'],
  ['vert', 'Vert'],
];
const ESSAIS = [
  ['gift', 'Cadeau'],
  ['follow', 'Follow'],
  ['like', 'Likes'],
  ['chat', 'Message'],
  ['share', 'Partage'],
  ['subscribe', 'Abonné'],
  ['levelup', 'Niveau'],
];

const copie = (v) => JSON.parse(JSON.stringify(v ?? {}));

export default {
  async rendre(conteneur, args, ctx) {
    const id = args[0] || '';
    conteneur.append(chargement());
    const [o, widgets] = await Promise.all([api.get('overlays/' + encodeURIComponent(id)).catch(() => null), chargerWidgets().catch(() => new Map())]);
    if (!o) {
      conteneur.replaceChildren(videBloc('Overlay introuvable', 'Il a peut-être été supprimé.', bouton('Galerie des overlays', { onclick: () => (location.hash = '#/galerie') })));
      return;
    }
    if (estPlanche(o)) {
      location.replace(editeurDe(o));
      return;
    }
    const w = widgets.get(o.type);
    poserOverlayCourant(o);
    const chemin = 'overlays/' + encodeURIComponent(o.id);
    let skin = o.skin || w?.skins?.[0]?.id || '';
    let perso = copie(o.config);
    const avaitCadre = 'cadre' in perso;
    delete perso.cadre;
    // Les valeurs du formulaire : la configuration complète, modifiée en place.
    let valeurs = w ? configDe(w, skin, perso) : copie(perso);

    const sauverTout = () => {
      if (!w) return Promise.resolve();
      perso = reglagesUtiles(configDe(w, skin, {}), valeurs);
      return api.put(chemin, { config: perso, skin, complete: configDe(w, skin, perso) }).catch((e) => console.error('enregistrement', e));
    };
    // Sans module, rien n'est renvoyé : la configuration complète gardée resterait écrasée.
    if (w) api.put(chemin, { config: perso, complete: configDe(w, skin, perso) }).catch(() => {});
    else if (avaitCadre) api.put(chemin, { config: perso }).catch(() => {});

    let minuteur = null;
    const enAttente = () => minuteur !== null;
    const planifier = (ms) => {
      clearTimeout(minuteur);
      minuteur = setTimeout(() => {
        minuteur = null;
        sauverTout();
      }, ms);
    };
    ctx.nettoyer(() => {
      if (enAttente()) {
        clearTimeout(minuteur);
        minuteur = null;
        sauverTout();
      }
    });

    // --- Aperçu --------------------------------------------------------------------
    const t = tailleWidget(w);
    const iframe = h('iframe', { class: 'apercu-cadre', src: `/o/${encodeURIComponent(o.id)}/apercu`, title: 'Aperçu', style: { width: t.l + 'px', height: t.h + 'px' }, allow: 'autoplay' });
    const boite = h('div', { class: 'apercu-editeur fond-' + lireStock('kyv-fond-apercu', 'damier') }, iframe);
    const ajuster = () => {
      const l = boite.clientWidth || t.l;
      const s = Math.min(1, l / t.l);
      iframe.style.transform = `scale(${s})`;
      boite.style.height = Math.round(t.h * s) + 'px';
    };
    const poster = (m) => iframe.contentWindow?.postMessage({ kyv: 1, ...m }, location.origin);
    const envoyerConfig = () => poster({ t: 'config', d: reglagesUtiles(w ? configDe(w, skin, {}) : {}, valeurs), skin });
    const minuteursApercu = [];
    iframe.addEventListener('load', () => {
      for (const ms of ENVOIS_APERCU) minuteursApercu.push(setTimeout(envoyerConfig, ms));
    });
    ctx.nettoyer(() => minuteursApercu.forEach(clearTimeout));
    const obs = typeof ResizeObserver === 'function' ? new ResizeObserver(ajuster) : null;
    obs?.observe(boite);
    ctx.nettoyer(() => obs?.disconnect());

    const changer = (ms = ATTENTE_REGLAGES) => {
      envoyerConfig();
      planifier(ms);
      roue?.maj();
    };
    // Une roue rangée dans une scène prend les actions de cette scène.
    const roue =
      w && o.type === 'roue' && o.scene
        ? carteRoue(o, {
            lire: () => valeurs.parts,
            ecrire: (parts) => {
              valeurs.parts = parts;
              dessinerReglages();
              changer();
            },
          })
        : null;

    // --- Réglages --------------------------------------------------------------------
    const zoneReglages = h('div', { class: 'reglages-overlay' });
    const dessinerReglages = () => {
      if (!w) {
        zoneReglages.replaceChildren(videBloc('Widget introuvable', 'Le module de cet overlay n’existe plus : tu peux le supprimer.'));
        return;
      }
      const skins = w.skins || [];
      const habit = skins.find((s) => s.id === skin);
      zoneReglages.replaceChildren(
        roue?.el,
        skins.length > 1
          ? h(
              'div',
              { class: 'grille-skins' },
              skins.map((s) =>
                h(
                  'button',
                  {
                    type: 'button',
                    class: 'tuile-skin' + (s.id === skin ? ' actif' : ''),
                    dataset: { skin: s.id },
                    onclick: () => {
                      const p = reglagesUtiles(configDe(w, skin, {}), valeurs);
                      skin = s.id;
                      valeurs = configDe(w, skin, p);
                      dessinerReglages();
                      changer();
                    },
                  },
                  s.nom || s.id,
                  s.anime ? h('small', null, '✨ Animé') : null,
                ),
              ),
            )
          : null,
        habit?.jeu
          ? h(
              'label',
              { class: 'ligne-inter' },
              h('span', null, 'Décor du jeu'),
              interrupteur(valeurs.decorJeu !== '', (v) => {
                if (v) delete valeurs.decorJeu;
                else valeurs.decorJeu = '';
                changer();
              }),
            )
          : null,
        Array.isArray(w.themesTexte) && w.themesTexte.length
          ? h(
              'div',
              { class: 'themes-texte' },
              w.themesTexte.map((th) =>
                bouton(th.nom, {
                  classe: 'petit',
                  onclick: () => {
                    valeurs = configDe(w, skin, { ...reglagesUtiles(configDe(w, skin, {}), valeurs), ...copie(th.config) });
                    dessinerReglages();
                    changer(ATTENTE_THEME);
                  },
                }),
              ),
            )
          : null,
        formulaire(w.reglages || [], valeurs, () => changer()),
        bouton('Revenir au style de base', {
          onclick: () => {
            valeurs = configDe(w, skin, {});
            dessinerReglages();
            changer();
          },
        }),
      );
    };

    // --- Essayer -----------------------------------------------------------------------
    const essais = h(
      'div',
      { class: 'essais-overlay' },
      h('h3', null, 'Essayer'),
      h(
        'div',
        { class: 'essais-evts' },
        ESSAIS.map(([type, label]) => bouton(label, { classe: 'petit', onclick: () => poster({ t: 'evt', d: { ...fauxEvenement(type), test: true, essaiLocal: true } }) })),
      ),
      (w?.actions || []).length
        ? h(
            'div',
            { class: 'essais-actions' },
            w.actions.map((a) =>
              bouton(a.nom || a.id, {
                classe: 'petit',
                onclick: () => {
                  const params = {};
                  for (const p of a.params || []) if (p?.cle) params[p.cle] = p.defaut;
                  essayer(() => api.post(chemin + '/commande', { action: a.id, op: a.op || '', cle: a.cle || '', params }));
                },
              }),
            ),
          )
        : null,
      w?.simuler
        ? h(
            'div',
            { class: 'essais-simuler' },
            bouton(w.simuler + ' (aperçu)', { classe: 'petit', onclick: () => poster({ t: 'commande', d: { action: 'simuler' } }) }),
            bouton(w.simuler + ' (en direct)', { classe: 'petit', onclick: () => essayer(() => api.post(chemin + '/commande', { action: 'simuler' })) }),
          )
        : null,
      bouton('Remettre à zéro', { onclick: () => essayer(() => api.post(chemin + '/etat', { valeurs: {}, minuteurs: {} }), 'Remis à zéro') }),
    );

    // --- En-tête -----------------------------------------------------------------------
    const nom = saisie({
      valeur: o.nom || '',
      max: 60,
      surChange: (v) => essayer(() => api.put(chemin, { nom: String(v).trim().slice(0, 60) })),
    });
    const epingler =
      w?.epingle && window.KYV_PC
        ? bouton('Épingler le tableau de bord', {
            onclick: async () => {
              const r = ctx.etat.reglages || {};
              const epingles = { ...(r.epingles || {}), [w.epingle]: { ...(r.epingles?.[w.epingle] || {}), id: o.id } };
              if ((await essayer(() => api.put('reglages', { epingles }))) === undefined) return;
              ctx.etat.reglages = { ...r, epingles };
              essayer(() => api.post('monlive/epingler', { vue: w.epingle }));
            },
          })
        : null;
    const fondActuel = (FONDS.find(([f]) => boite.classList.contains('fond-' + f)) || FONDS[0])[0];
    const fonds = choix(FONDS, fondActuel, (f) => {
      for (const [x] of FONDS) boite.classList.remove('fond-' + x);
      boite.classList.add('fond-' + f);
      ecrireStock('kyv-fond-apercu', f);
    });
    fonds.classList.add('fonds-apercu');
    conteneur.replaceChildren(
      h(
        'div',
        { class: 'entete-page entete-overlay' },
        h('div', { class: 'entete-overlay-nom' }, champ('Nom', nom), h('small', null, w?.nom || o.type)),
        h(
          'div',
          { class: 'entete-actions' },
          epingler,
          bouton('Tester', { icone: 'eclair', onclick: () => testerOverlay(o.id) }),
          bouton('Dupliquer', {
            icone: 'copier',
            onclick: async () => {
              const c = await essayer(() => api.post(chemin + '/dupliquer', {}), 'Overlay dupliqué');
              if (c) location.hash = editeurDe(c);
            },
          }),
          bouton('Supprimer', {
            icone: 'poubelle',
            classe: 'rouge',
            onclick: async () => {
              if (!(await confirmer('Supprimer cet overlay ?', `« ${o.nom || o.type} » disparaît, son lien ne marchera plus.`, { oui: 'Supprimer', danger: true }))) return;
              clearTimeout(minuteur);
              minuteur = null;
              if ((await essayer(() => api.del(chemin), 'Overlay supprimé')) !== undefined) location.hash = o.scene ? `#/scene/${encodeURIComponent(o.scene)}/overlays` : '#/galerie';
            },
          }),
        ),
      ),
      h('div', { class: 'editeur-overlay' }, h('div', { class: 'colonne-apercu' }, boite, fonds, essais), zoneReglages),
      // Les tableaux des lives, pour les widgets qui tiennent des bilans (les enchaînements).
      w?.bilans ? carteBilans(o) : null,
      w?.classeur ? carteClasseur(o) : null,
    );
    dessinerReglages();
    ajuster();
  },
};
