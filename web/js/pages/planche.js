// Éditeur de planche de cadeaux : la planche dessinée par la bibliothèque
// des overlays, sélection d'un bloc ou d'une case, glisser un bloc, touches,
// historique, enregistrement (450 ms ; pas d'annulation noté à 350 ms ;
// annuler ou refaire enregistre 300 ms après ; en quittant), case liée à une
// règle de la scène. La création part d'un modèle de la bibliothèque.

import { api, catalogueCadeaux, imageDistante } from '../api.js';
import { resumeReaction } from '../commun.js';
import { chargerJeux } from '../jeux.js';
import { sceneCible } from '../overlay-scene.js';
import { cadeauxRegle, cadreContenu, ecrireTexteCase, Historique, imageAdmise, memeCadeauRegle, regleMemeCadeau, reglesPourCase, surPlanche, tailleReduite, texteVersRegle } from '../planche-calculs.js';
import { panneauxPlanche } from '../planche-panneaux.js';
import { reglagesBloc, reglagesPlanche } from '../planche-reglages.js';
import { cibleMolette, cransMolette, deplacerCase, flechesCase, placementDans, poigneeBloc, redimensionner, texteMolette, toucher, valeurMolette } from '../planche-pointeur.js';
import { elementsScene } from '../planches-scene.js';
import { sansScene } from '../regles-modele.js';
import { bouton, bulle, champ, chargement, choisirCadeaux, choix as choixBoutons, deroulant, essayer, fenetre, groupe, h, saisie, videBloc } from '../ui.js';
import { dessinerPlanche, MODELES, miseEnPage, modele, modeleTexte, nouveauBloc, NOMS_BLOCS, SORTES_BLOC, sousPoint, taillePlanche } from '../../overlay/lib/planche.js';
import { STYLES_TEXTE } from '../../overlay/lib/texte-style.js';
import { ecrireLocal as ecrire, lireLocal as lire } from '../stockage.js';

export const ATTENTE_SAUVEGARDE = 450;
export const ATTENTE_PAS = 350;
export const ATTENTE_ANNULER = 300;

// Fonds de la toile (l'overlay reste transparent) : le damier montre ce qui
// est vide.
const FONDS = [
  ['damier', 'Damier'],
  ['sombre', 'Sombre'],
  ['clair', 'Clair'],
];
const SORTES_CASE = [
  ['gift', 'Un cadeau'],
  ['follow', 'Un abonnement'],
  ['like', 'Des likes'],
];
// La couleur du texte d'une case : celle du thème, du bonus ou du malus.
const SENS = [
  ['', 'Normale'],
  ['plus', 'Bonus'],
  ['moins', 'Malus'],
];
const copie = (v) => JSON.parse(JSON.stringify(v));

// Miniature d'une planche : la bibliothèque dessine sur une petite toile
// (les images des cadeaux redessinent en arrivant).
function miniature(config) {
  const t = taillePlanche(config);
  const k = 150 / Math.max(t.l, t.h);
  const toile = h('canvas', { class: 'miniature-planche', width: Math.round(t.l * k), height: Math.round(t.h * k) });
  const images = new Map();
  const dessiner = () => {
    const g = toile.getContext('2d');
    g.setTransform(k, 0, 0, k, 0, 0);
    dessinerPlanche(g, config, {
      images: (adresse, sorte, cadeau) => {
        const a = imageDistante(sorte === 'cadeau' ? cadeau?.img : adresse);
        if (!a) return null;
        let im = images.get(a);
        if (!im) {
          im = new Image();
          im.onload = dessiner;
          im.src = a;
          images.set(a, im);
        }
        return im.complete && im.naturalWidth ? im : null;
      },
    });
  };
  dessiner();
  return toile;
}

// Création : format, modèle, texte stylé ou copie d'une de mes planches ;
// rend l'overlay créé.
export function creerPlanche() {
  return new Promise((resolve) => {
    let fait = null;
    let format = lire('kyv-planche-format', 'portrait');
    let catalogue = [];
    const modeles = h('div', { class: 'modeles-planche' });
    const textes = h('div', { class: 'modeles-planche' });
    const miennes = h('div', { class: 'miennes-planche' }, chargement());
    const ouvrir = (o) => {
      if (!o) return;
      fait = o;
      f.fermer();
    };
    const creer = async (nom, config) => {
      const corps = { type: 'planche-cadeaux', nom, config };
      const scene = sceneCible();
      if (scene) corps.scene = scene;
      ouvrir(await essayer(() => api.post('overlays', corps), 'Planche créée'));
    };
    const tuile = (nom, config, action) => h('button', { type: 'button', class: 'tuile-modele', onclick: action }, miniature(config), h('span', null, nom));
    const remplir = () => {
      modeles.replaceChildren(
        ...MODELES.map((m) => {
          const config = modele(m.id, { format, catalogue });
          return tuile(m.nom, config, () => creer(m.id === 'vide' ? 'Ma planche de cadeaux' : m.nom, config));
        }),
      );
      textes.replaceChildren(
        ...STYLES_TEXTE.map((st) => {
          const m = modeleTexte(st.id, { format });
          return tuile(m.nom, m.config, () => creer(m.nom, m.config));
        }),
      );
    };
    const formats = h(
      'div',
      { class: 'choix' },
      [
        ['portrait', 'Vertical', '1080 × 1920, 9:16'],
        ['paysage', 'Horizontal', '1920 × 1080, 16:9'],
      ].map(([id, nom, sous]) =>
        h(
          'button',
          {
            type: 'button',
            class: 'choix-btn' + (id === format ? ' actif' : ''),
            onclick: (e) => {
              format = id;
              ecrire('kyv-planche-format', id);
              for (const b of formats.children) b.classList.toggle('actif', b === e.currentTarget);
              remplir();
            },
          },
          nom,
          h('small', null, ' ' + sous),
        ),
      ),
    );
    remplir();
    catalogueCadeaux()
      .catch(() => [])
      .then((l) => {
        catalogue = l;
        remplir();
      });
    // Mes planches : une copie rangée dans la scène visée.
    api
      .get('overlays')
      .catch(() => [])
      .then((r) => {
        const planches = (Array.isArray(r?.overlays) ? r.overlays : []).filter((o) => o?.type === 'planche-cadeaux').sort((x, y) => String(x.nom || '').localeCompare(String(y.nom || ''), 'fr'));
        miennes.replaceChildren(
          ...(planches.length
            ? planches.map((o) =>
                bouton(o.nom || 'Planche de cadeaux', {
                  classe: 'petit',
                  onclick: async () => {
                    const scene = sceneCible();
                    ouvrir(await essayer(() => api.post('overlays/' + encodeURIComponent(o.id) + '/dupliquer', scene ? { scene } : {}), 'Planche copiée'));
                  },
                }),
              )
            : [h('p', { class: 'champ-aide' }, 'Tu n’as pas encore de planche.')]),
        );
      });
    const f = fenetre({
      titre: 'Créer une planche de cadeaux',
      taille: 'grande',
      corps: [champ('Format', formats), h('h3', null, 'Modèles'), modeles, h('h3', null, 'Textes stylés'), textes, h('h3', null, 'Ou repartir d’une de mes planches'), miennes],
      boutons: [bouton('Annuler', { onclick: () => f.fermer() })],
      surFermer: () => resolve(fait),
    });
  });
}

// Une image de case : bords transparents coupés, 1200 px au plus, en PNG
// envoyé à /api/medias ; rend l'adresse rangée, ou rien.
export async function preparerImage(fichier) {
  if (!imageAdmise(fichier?.type)) {
    bulle('Choisis une image (PNG de préférence).', 'erreur', 4000);
    return '';
  }
  const bmp = await createImageBitmap(fichier);
  const c = document.createElement('canvas');
  c.width = bmp.width;
  c.height = bmp.height;
  const g = c.getContext('2d');
  g.drawImage(bmp, 0, 0);
  const r = cadreContenu(g.getImageData(0, 0, c.width, c.height).data, c.width, c.height);
  const t = tailleReduite(r.l, r.h);
  const sortie = document.createElement('canvas');
  sortie.width = t.l;
  sortie.height = t.h;
  sortie.getContext('2d').drawImage(c, r.x, r.y, r.l, r.h, 0, 0, t.l, t.h);
  const nom = String(fichier.name || 'image').replace(/\.[^./]*$/, '') + '.png';
  const rep = await essayer(() => api.post('medias', { nom, donnees: sortie.toDataURL('image/png') }));
  return rep?.url || '';
}

export default {
  async rendre(conteneur, args, ctx) {
    const id = args[0] || '';
    if (id === 'nouvelle') {
      conteneur.append(videBloc('Nouvelle planche de cadeaux', 'Choisis un format et un modèle.'));
      const o = await creerPlanche();
      location.replace(o ? '#/planche/' + encodeURIComponent(o.id) : '#/galerie');
      return;
    }
    conteneur.append(chargement());
    const o = await api.get('overlays/' + encodeURIComponent(id)).catch(() => null);
    if (!o) {
      conteneur.replaceChildren(videBloc('Planche introuvable', 'Elle a peut-être été supprimée.', bouton('Galerie des overlays', { onclick: () => (location.hash = '#/galerie') })));
      return;
    }
    if (o.type !== 'planche-cadeaux') {
      location.replace('#/overlay/' + encodeURIComponent(o.id));
      return;
    }
    const chemin = 'overlays/' + encodeURIComponent(o.id);
    let config = o.config && typeof o.config === 'object' ? copie(o.config) : modele('vide');
    const scene = o.scene ? await api.get('scenes/' + encodeURIComponent(o.scene)).catch(() => null) : null;
    const vue = await chargerJeux().catch(() => ({ jeux: [] }));
    const historique = new Historique(config);
    let choix = null; // {bloc, cas}
    let panneaux = null; // posés une fois les adresses lues

    // --- Enregistrement ---
    const etatEl = h('span', { class: 'etat-planche' }, 'Enregistré');
    let minuteurSauver = null;
    let minuteurPas = null;
    const sauver = async () => {
      clearTimeout(minuteurSauver);
      minuteurSauver = null;
      etatEl.textContent = 'Enregistrement…';
      try {
        await api.put(chemin, { config });
        etatEl.textContent = 'Enregistré';
      } catch (e) {
        etatEl.textContent = 'Pas enregistré : ' + (e?.message || e);
      }
    };
    const planifier = (ms) => {
      clearTimeout(minuteurSauver);
      minuteurSauver = setTimeout(sauver, ms);
    };
    // Un changement venu du panneau le laisse en place (curseur tenu, frappe).
    let garderPanneau = false;
    const changer = (garder = false) => {
      garderPanneau = garder === true;
      try {
        dessiner();
      } finally {
        garderPanneau = false;
      }
      planifier(ATTENTE_SAUVEGARDE);
      clearTimeout(minuteurPas);
      minuteurPas = setTimeout(() => historique.noter(config), ATTENTE_PAS);
    };
    // Une case déliée ne suit plus aucune règle, pas même une disparue.
    const delier = (cas) => {
      delete cas.regle;
      delete cas.sorteRegle;
      delete cas.regleAbsente;
      changer();
    };
    const revenir = (etat) => {
      if (!etat) return;
      clearTimeout(minuteurPas);
      config = etat;
      choix = null;
      dessiner();
      planifier(ATTENTE_ANNULER);
    };
    const annuler = () => {
      // Un changement pas encore noté l'est d'abord, pour pouvoir y revenir.
      if (minuteurPas) {
        clearTimeout(minuteurPas);
        minuteurPas = null;
        historique.noter(config);
      }
      revenir(historique.annuler());
    };
    ctx.nettoyer(() => {
      clearTimeout(minuteurPas);
      if (minuteurSauver) sauver();
    });

    // --- Toile ---
    const toile = h('canvas', { class: 'toile-planche' });
    const fondLu = lire('kyv-planche-fond', 'damier');
    const boite = h('div', { class: 'boite-planche fond-' + (FONDS.some(([f]) => f === fondLu) ? fondLu : 'damier') }, toile);
    const images = new Map();
    const imageDe = (adresse, sorte, cadeau) => {
      const a = sorte === 'cadeau' ? imageDistante(cadeau?.img || '') : imageDistante(adresse || '');
      if (!a) return null;
      let im = images.get(a);
      if (!im) {
        im = new Image();
        im.onload = () => dessiner();
        im.src = a;
        images.set(a, im);
      }
      return im.complete && im.naturalWidth ? im : null;
    };
    let mise = miseEnPage(config);
    let echelle = 1;
    const reglages = h('div', { class: 'reglages-planche' });
    const listeBlocs = h('div', { class: 'blocs-planche' });

    const bulleMolette = h('div', { class: 'bulle-molette', hidden: true });
    boite.append(bulleMolette);
    let minuteurBulle = null;
    const montrerBulle = (texte, e) => {
      const r = boite.getBoundingClientRect();
      bulleMolette.textContent = texte;
      bulleMolette.style.left = Math.round(e.clientX - r.left + 14) + 'px';
      bulleMolette.style.top = Math.round(e.clientY - r.top - 34) + 'px';
      bulleMolette.hidden = false;
      clearTimeout(minuteurBulle);
      minuteurBulle = setTimeout(() => (bulleMolette.hidden = true), 1000);
    };
    ctx.nettoyer(() => clearTimeout(minuteurBulle));

    // Places vides, sélection, flèches de la case et poignée du bloc, par-dessus
    // le dessin de la bibliothèque (en px de planche, tailles d'écran).
    function dessinerOutils(g) {
      const u = 1 / echelle;
      g.save();
      g.setLineDash([8 * u, 6 * u]);
      g.lineWidth = 1.5 * u;
      g.strokeStyle = 'rgba(255, 255, 255, 0.28)';
      g.fillStyle = 'rgba(255, 255, 255, 0.35)';
      g.font = `700 ${Math.round(22 * u)}px Inter, sans-serif`;
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      for (const b of mise.blocs) {
        const prises = new Set(b.cases.map((k) => k.place));
        for (const r of b.emplacements) {
          if (prises.has(r.place)) continue;
          g.strokeRect(r.x, r.y, r.l, r.h);
          g.fillText('+', r.x + r.l / 2, r.y + r.h / 2);
        }
      }
      g.restore();
      const b = choix ? mise.blocs.find((x) => x.index === choix.bloc) : null;
      if (!b) return;
      const k = choix.cas >= 0 ? b.cases.find((x) => x.index === choix.cas) : null;
      const r = k || b;
      g.save();
      g.strokeStyle = '#ff5bd6';
      g.lineWidth = 3 * u;
      g.strokeRect(r.x - 3 * u, r.y - 3 * u, r.l + 6 * u, r.h + 6 * u);
      const p = poigneeBloc(b, echelle);
      g.beginPath();
      g.arc(p.x, p.y, p.r, 0, Math.PI * 2);
      g.fillStyle = '#ff5bd6';
      g.fill();
      g.lineWidth = 2.5 * u;
      g.strokeStyle = '#ffffff';
      g.stroke();
      if (k)
        for (const f of flechesCase(b, k, echelle)) {
          g.fillStyle = 'rgba(20, 16, 36, 0.9)';
          g.fillRect(f.x, f.y, f.l, f.h);
          g.strokeStyle = '#ff5bd6';
          g.lineWidth = 2 * u;
          g.strokeRect(f.x, f.y, f.l, f.h);
          const cx = f.x + f.l / 2;
          const cy = f.y + f.h / 2;
          const a = { gauche: Math.PI, droite: 0, haut: -Math.PI / 2, bas: Math.PI / 2 }[f.dir];
          g.save();
          g.translate(cx, cy);
          g.rotate(a);
          g.beginPath();
          g.moveTo(9 * u, 0);
          g.lineTo(-5 * u, -8 * u);
          g.lineTo(-5 * u, 8 * u);
          g.closePath();
          g.fillStyle = '#ffffff';
          g.fill();
          g.restore();
        }
      g.restore();
    }

    function dessiner() {
      mise = miseEnPage(config);
      if (toile.width !== mise.l || toile.height !== mise.h) {
        toile.width = mise.l;
        toile.height = mise.h;
      }
      const l = boite.clientWidth || 500;
      echelle = Math.min(l / mise.l, Math.max(300, innerHeight - 310) / mise.h);
      const g = toile.getContext('2d');
      dessinerPlanche(g, config, { mise, images: imageDe });
      dessinerOutils(g);
      toile.style.width = Math.round(mise.l * echelle) + 'px';
      toile.style.height = Math.round(mise.h * echelle) + 'px';
      if (!garderPanneau) dessinerReglages();
      dessinerBlocs();
    }

    const point = (e) => {
      const r = toile.getBoundingClientRect();
      return { x: (e.clientX - r.left) / echelle, y: (e.clientY - r.top) / echelle };
    };
    const sousPointeur = (e) => {
      const p = point(e);
      return toucher(config, mise, p.x, p.y, { choix, echelle, g: toile.getContext('2d') });
    };
    toile.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      const t = sousPointeur(e);
      if (!t) {
        choix = null;
        dessiner();
        return;
      }
      const bloc = config.blocs[t.bloc];
      if (t.sorte === 'fleche') {
        if (deplacerCase(bloc, t.cas, t.place)) changer();
        return;
      }
      if (t.sorte === 'place') {
        if (!Array.isArray(bloc.cases)) bloc.cases = [];
        bloc.cases.push({ sorte: 'gift', cadeau: null, texte: '', image: '', place: t.place });
        choix = { bloc: t.bloc, cas: bloc.cases.length - 1 };
        changer();
        return;
      }
      const mb = mise.blocs.find((x) => x.index === t.bloc);
      // Ce que le glisser change, selon ce qui est pris (dx, dy en px de planche).
      let glisser;
      if (t.sorte === 'poignee') {
        const depart = { sorte: bloc.sorte, l: mb.l, taille: bloc.taille };
        glisser = (dx) => Object.assign(bloc, redimensionner(depart, dx));
      } else if (t.sorte === 'element') {
        const k = mb.cases.find((x) => x.index === t.cas);
        const z = k.zones[t.quoi];
        const centre = t.quoi === 'texte' ? { x: z.cx, y: z.cy } : { x: z.x + z.l / 2, y: z.y + z.h / 2 };
        const cas = bloc.cases[t.cas];
        const aLui = e.shiftKey || Boolean(cas.placement?.[t.quoi]);
        glisser = (dx, dy) => {
          const pl = placementDans(k, centre.x + dx, centre.y + dy);
          const cle = aLui ? 'placement' : 'placements';
          const cible = aLui ? cas : bloc;
          cible[cle] = { ...(cible[cle] && typeof cible[cle] === 'object' ? cible[cle] : {}), [t.quoi]: pl };
        };
      } else {
        choix = { bloc: t.bloc, cas: t.sorte === 'case' || t.sorte === 'debord' ? t.cas : -1 };
        const depart = { x: mb.x, y: mb.y };
        glisser = (dx, dy) => {
          bloc.x = Math.round(depart.x + dx);
          bloc.y = Math.round(depart.y + dy);
        };
        dessiner();
      }
      const depart = { x: e.clientX, y: e.clientY };
      let glisse = false;
      const bouger = (m) => {
        if (!glisse && Math.hypot(m.clientX - depart.x, m.clientY - depart.y) <= 4) return;
        glisse = true;
        glisser((m.clientX - depart.x) / echelle, (m.clientY - depart.y) / echelle);
        dessiner();
      };
      const lacher = () => {
        removeEventListener('pointermove', bouger);
        removeEventListener('pointerup', lacher);
        if (glisse) changer();
      };
      addEventListener('pointermove', bouger);
      addEventListener('pointerup', lacher);
    });
    toile.addEventListener('dblclick', (e) => {
      const p = point(e);
      const s = sousPoint(mise, p.x, p.y);
      const cas = s?.cas >= 0 ? config.blocs[s.bloc].cases[s.cas] : null;
      // Une case d'abonnement ou de likes n'a pas de cadeau.
      if (cas && cas.sorte !== 'follow' && cas.sorte !== 'like') changerCadeau(cas);
    });
    // Molette (sans Ctrl, qui reste le zoom) : × 1,05 par cran, bulle 1 s.
    toile.addEventListener(
      'wheel',
      (e) => {
        if (e.ctrlKey) return;
        const t = sousPointeur(e);
        const bloc = t ? config.blocs[t.bloc] : null;
        const c = cibleMolette(t, bloc, e.shiftKey);
        if (!c) return;
        e.preventDefault();
        // Avec Maj, certains navigateurs passent le mouvement en horizontal.
        const n = cransMolette(e.deltaY || e.deltaX, e.deltaMode);
        if (!n) return;
        const objet = c.ou === 'cas' ? bloc.cases[t.cas] : bloc;
        objet[c.cle] = valeurMolette(c, objet[c.cle], n);
        montrerBulle(texteMolette(c, objet[c.cle]), e);
        changer();
      },
      { passive: false },
    );

    // --- Règles ---
    const regles = () => (scene?.regles || []).filter((r) => elementsScene({ regles: [r] }, { vue, resumer: resumeReaction }).length);
    // Une règle de la scène réécrite avec ces champs changés.
    const ecrireRegle = (r, champs, succes) => essayer(() => api.put('regles/' + encodeURIComponent(r.id), sansScene({ ...r, ...champs })), succes);
    const reecrireRegle = async (regleId, cadeau) => {
      const r = (scene?.regles || []).find((x) => x.id === regleId);
      if (!r) return;
      const autres = (r.declencheur?.cadeaux || []).filter((c) => !memeCadeauRegle(c, cadeau));
      const declencheur = { ...r.declencheur, type: 'gift', mode: 'specifique', cadeaux: [cadeau, ...autres] };
      delete declencheur.cadeau;
      if ((await ecrireRegle(r, { declencheur }, 'Règle mise à jour')) !== undefined) r.declencheur = declencheur;
    };
    const changerCadeau = async (cas) => {
      const [c] = (await choisirCadeaux({})) || [];
      if (!c) return;
      cas.cadeau = { id: c.id, name: c.name || c.en || c.nom, nom: c.nom || c.name, img: c.img, coins: c.coins };
      cas.cadeauManuel = true;
      changer();
      if (cas.regle) reecrireRegle(cas.regle, cas.cadeau);
    };
    const lier = (cas, r) => {
      const [el] = elementsScene({ regles: [r] }, { vue, resumer: resumeReaction });
      cas.regle = r.id;
      cas.sorteRegle = el?.sorte || 'gift';
      delete cas.regleAbsente;
      if (el?.cadeau) cas.cadeau = el.cadeau;
      // Un texte déjà là est fait main : la planche refaite le garde.
      if (!String(cas.texte || '').trim()) {
        cas.texte = r.description || el?.texte || '';
        delete cas.texteManuel;
      } else cas.texteManuel = true;
      changer();
    };

    // Le texte écrit à la main devient la description de la règle.
    const ecrireDescription = async (r, texte) => {
      if ((await ecrireRegle(r, { description: texte }, 'Texte écrit dans la règle')) === undefined) return;
      r.description = texte;
      dessinerReglages();
    };
    // Lier une case libre : la règle du même cadeau en un clic, sinon la liste
    // (même cadeau d'abord, celles déjà sur la planche en dernier).
    const panneauLien = (cas, offertes) => {
      const meme = regleMemeCadeau(offertes, cas, config);
      const deja = surPlanche(config);
      return h(
        'div',
        { class: 'lien-regle' },
        meme ? bouton(`Lier à « ${meme.nom || meme.description || meme.id} »`, { classe: 'principal petit', titre: 'La règle du même cadeau', onclick: () => lier(cas, meme) }) : null,
        champ(
          'Lier à une règle',
          deroulant({
            options: reglesPourCase(offertes, cas, config).map((r) => ({ v: r.id, l: (r.nom || r.description || r.id) + (deja.has(r.id) ? ' (déjà sur la planche)' : '') })),
            valeur: '',
            surChange: (v) => {
              const r = offertes.find((x) => x.id === v);
              if (r) lier(cas, r);
            },
          }),
        ),
      );
    };

    function dessinerReglages() {
      const b = choix ? config.blocs[choix.bloc] : null;
      const cas = b && choix.cas >= 0 ? b.cases?.[choix.cas] : null;
      if (cas) {
        const regle = cas.regle ? (scene?.regles || []).find((r) => r.id === cas.regle) : null;
        const offertes = regles();
        reglages.replaceChildren(
          h('h3', null, 'Case'),
          // Une case libre choisit ce qui l'allume ; une case liée suit sa règle.
          cas.regle
            ? null
            : groupe(
                'Ce qui l’allume',
                choixBoutons(SORTES_CASE, SORTES_CASE.some(([v]) => v === cas.sorte) ? cas.sorte : 'gift', (v) => {
                  cas.sorte = v;
                  changer();
                }),
              ),
          cas.sorte === 'follow' || cas.sorte === 'like' ? null : champ('Cadeau', bouton(cas.cadeau?.nom || cas.cadeau?.name || 'Choisir un cadeau', { onclick: () => changerCadeau(cas) })),
          cas.sorte === 'like'
            ? champ(
                'Nombre de likes',
                saisie({
                  valeur: cas.likesNombre || '',
                  type: 'number',
                  surChange: (v) => {
                    const n = Math.round(Number(v));
                    if (Number.isFinite(n) && n > 1) cas.likesNombre = String(n);
                    else delete cas.likesNombre;
                    changer(true);
                  },
                }),
              )
            : null,
          champ('Texte', saisie({ valeur: cas.texte || '', max: 80, surChange: (v) => (ecrireTexteCase(cas, v), changer()) })),
          // Un bouton en français sur le champ de fichier caché ; l'image se retire.
          h(
            'div',
            { class: 'champ image-case' },
            h('span', { class: 'champ-label' }, 'Ton image'),
            h(
              'div',
              { class: 'image-case-ligne' },
              cas.image ? h('img', { class: 'image-case-vue', src: imageDistante(cas.image), alt: '' }) : null,
              bouton(cas.image ? 'Changer' : 'Choisir une image', { classe: 'petit', icone: 'importer', onclick: (e) => e.currentTarget.parentNode.querySelector('.fichier-case').click() }),
              cas.image ? bouton('Retirer', { classe: 'petit', onclick: () => ((cas.image = ''), changer()) }) : null,
              h('input', {
                type: 'file',
                class: 'fichier-case',
                hidden: true,
                accept: 'image/png,image/webp,image/jpeg,image/gif,image/avif',
                onchange: async (e) => {
                  const url = await preparerImage(e.currentTarget.files?.[0]);
                  if (url) {
                    cas.image = url;
                    changer();
                  }
                },
              }),
            ),
          ),
          groupe(
            'Couleur du texte',
            choixBoutons(SENS, ['plus', 'moins'].includes(cas.sens) ? cas.sens : '', (v) => {
              if (v) cas.sens = v;
              else delete cas.sens;
              changer(true);
            }),
          ),
          // Sans la scène lue, une règle introuvable n'est pas pour autant supprimée.
          cas.regle && !regle && !scene && cas.regleAbsente !== true
            ? h(
                'div',
                { class: 'regle-liee' },
                h('small', null, 'Règle liée'),
                h('p', { class: 'champ-aide' }, o.scene ? 'La scène de cette planche ne se lit pas pour l’instant.' : 'Cette planche n’est dans aucune scène.'),
                bouton('Délier', { classe: 'petit', onclick: () => delier(cas) }),
              )
            : cas.regle && !regle
            ? h('div', { class: 'regle-supprimee' }, h('strong', null, 'Règle supprimée'), h('p', null, 'Cette case ne déclenche plus rien'), bouton('Délier', { onclick: () => delier(cas) }))
            : regle
              ? h(
                  'div',
                  { class: 'regle-liee' },
                  h('small', null, 'Règle liée'),
                  h('strong', null, regle.nom || regle.id),
                  texteVersRegle(cas, regle) ? bouton('Écrire ce texte dans la règle', { classe: 'petit', onclick: () => ecrireDescription(regle, texteVersRegle(cas, regle)) }) : null,
                  bouton('Délier', { classe: 'petit', onclick: () => delier(cas) }),
                )
              : null,
          scene && !regle ? panneauLien(cas, offertes) : null,
          bouton('Supprimer la case', { classe: 'rouge', onclick: () => supprimer() }),
        );
      } else if (b) {
        reglages.replaceChildren(...reglagesBloc(b, changer), bouton('Supprimer le bloc', { classe: 'rouge', onclick: () => supprimer() }));
      } else reglages.replaceChildren(h('h3', null, 'La planche'), h('p', { class: 'champ-aide' }, 'Choisis un bloc ou une case sur la planche.'), reglagesPlanche(config, changer), ...(panneaux?.reglages() || []));
    }

    function dessinerBlocs() {
      listeBlocs.replaceChildren(
        h('h3', null, 'Sur la planche'),
        ...(config.blocs || []).map((b, i) => bouton(NOMS_BLOCS[b.sorte] || b.sorte, { classe: 'petit' + (choix?.bloc === i && choix.cas < 0 ? ' actif' : ''), onclick: () => ((choix = { bloc: i, cas: -1 }), dessiner()) })),
      );
    }

    const supprimer = () => {
      if (!choix) return;
      const b = config.blocs[choix.bloc];
      if (choix.cas >= 0) b.cases.splice(choix.cas, 1);
      else config.blocs.splice(choix.bloc, 1);
      choix = null;
      changer();
    };

    // --- Touches ---
    const touche = (e) => {
      if (e.target instanceof Element && e.target.closest('input, textarea, select, [contenteditable]')) return;
      if (document.querySelector('.voile')) return;
      const k = e.key.toLowerCase();
      if ((e.ctrlKey || e.metaKey) && k === 'z') {
        e.preventDefault();
        e.stopImmediatePropagation();
        return e.shiftKey ? revenir(historique.refaire()) : annuler();
      }
      if ((e.ctrlKey || e.metaKey) && k === 'y') {
        e.preventDefault();
        return revenir(historique.refaire());
      }
      // T et D de la fenêtre restent à l'éditeur.
      if (!e.ctrlKey && !e.metaKey && (k === 't' || k === 'd')) {
        e.stopImmediatePropagation();
        return;
      }
      if (e.key === 'Delete' || e.key === 'Backspace') {
        e.preventDefault();
        supprimer();
      } else if (e.key === 'Escape') {
        choix = choix && choix.cas >= 0 ? { bloc: choix.bloc, cas: -1 } : null;
        dessiner();
      } else if (choix && e.key.startsWith('Arrow')) {
        e.preventDefault();
        const b = config.blocs[choix.bloc];
        const pas = e.shiftKey ? 10 : 2;
        if (e.key === 'ArrowLeft') b.x -= pas;
        if (e.key === 'ArrowRight') b.x += pas;
        if (e.key === 'ArrowUp') b.y -= pas;
        if (e.key === 'ArrowDown') b.y += pas;
        changer();
      }
    };
    // En capture : avant les raccourcis de la fenêtre.
    document.addEventListener('keydown', touche, true);
    ctx.nettoyer(() => document.removeEventListener('keydown', touche, true));

    // Cases liées : règle disparue notée, cadeau changé ailleurs repris.
    for (const b of config.blocs || [])
      for (const cas of b?.cases || []) {
        if (!cas?.regle || !scene) continue;
        const r = (scene.regles || []).find((x) => x.id === cas.regle);
        // Comme la synchro du serveur : un cadeau parmi ceux de la règle reste.
        const l = r ? cadeauxRegle(r) : [];
        if (l.length && cas.cadeau && !l.some((c) => memeCadeauRegle(c, cas.cadeau))) {
          cas.cadeau = l[0];
          delete cas.cadeauManuel;
        }
      }

    const adresses = await api.get('adresses').catch(() => ({}));
    const lien = (cible) => `${String((cible === 'tiktok' ? adresses.tiktok : adresses.local) || location.origin).replace(/\/$/, '')}/o/${encodeURIComponent(o.id)}`;
    const titre = h('h1', null, o.nom || 'Planche de cadeaux');
    const guide = h(
      'ol',
      { class: 'guide-planche' },
      h('li', null, h('strong', null, 'Ajoute'), ' un bloc depuis la colonne de gauche.'),
      h('li', null, h('strong', null, 'Choisis'), ' une case : son cadeau, son texte, ton image.'),
      h('li', null, h('strong', null, 'Copie le lien'), ' dans TikTok LIVE Studio ou OBS.'),
    );
    const fondActuel = (FONDS.find(([f]) => boite.classList.contains('fond-' + f)) || FONDS[0])[0];
    const fonds = choixBoutons(FONDS, fondActuel, (f) => {
      for (const [x] of FONDS) boite.classList.remove('fond-' + x);
      boite.classList.add('fond-' + f);
      ecrire('kyv-planche-fond', f);
    });
    fonds.classList.add('fonds-planche');
    fonds.setAttribute('aria-label', 'Fond');
    panneaux = panneauxPlanche({
      o,
      scene,
      vue,
      lire: () => config,
      poser: (c) => (config = c),
      changer,
      redessiner: () => dessiner(),
      sauverTout: async () => minuteurSauver && (await sauver()),
      oublierAttente: () => (clearTimeout(minuteurSauver), (minuteurSauver = null)),
      lien,
      titre,
    });
    conteneur.replaceChildren(
      h('div', { class: 'entete-page entete-planche' }, h('div', null, titre, etatEl), h('div', { class: 'entete-actions' }, panneaux.actions)),
      h(
        'div',
        { class: 'editeur-planche' },
        h(
          'aside',
          { class: 'colonne-ajout' },
          h('h3', null, 'Ajouter'),
          SORTES_BLOC.map((s) => bouton(NOMS_BLOCS[s], { classe: 'petit', onclick: () => (config.blocs.push(nouveauBloc(s, config)), (choix = { bloc: config.blocs.length - 1, cas: -1 }), changer()) })),
          listeBlocs,
        ),
        h('div', { class: 'centre-planche' }, guide, boite, fonds),
        reglages,
      ),
    );
    dessiner();
  },
};
