// Boîte à outils des pages : constructeur d'éléments, boutons, mise en forme,
// images, bulles, fenêtres, tiroirs, menus, contrôles de formulaire, choix des
// médias et des cadeaux, tri à la main, presse-papiers, et le formulaire
// automatique des réglages (le contrat des widgets d'overlay).
// Les textes du dehors passent par textContent et les attributs, jamais par du HTML.

import { api, catalogueCadeaux, envoyerFichier, imageDistante } from './api.js';
import { dansCategorie, dessinerCategories } from './cadeaux-categories.js';
import { icone } from './icones.js';
import { POLICES } from './licences-donnees.js';
import { logoNoyau } from './noyau.js';
import {
  bornerCurseur,
  cadeauDe,
  cadeauxMontres,
  cleCadeau,
  COULEURS_PRETES,
  copieProfonde,
  contientMots,
  ecrireCle,
  ecrireCouleur,
  estVisible,
  fmt,
  groupesDeDix,
  lireCle,
  lireCouleur,
  nomLisible,
  nouvelElement,
  ORDRES_CADEAUX,
  PRIX_CADEAUX,
  svgLettre,
} from './ui-calculs.js';

export { fmt, lireCle, ecrireCle, nomLisible, cadeauDe, cleCadeau, icone };

// --- Éléments -----------------------------------------------------------------

const aplatir = (liste) => liste.flat(Infinity).filter((x) => x !== null && x !== undefined && x !== false);

// Les méthodes qui insèrent aplatissent les listes et sautent null, absent et false.
if (typeof Element !== 'undefined' && !Element.prototype.__kyvAplati) {
  for (const proto of [Element.prototype, DocumentFragment.prototype]) {
    for (const m of ['append', 'prepend', 'replaceChildren', 'after', 'before']) {
      const origine = proto[m];
      if (!origine) continue;
      proto[m] = function (...noeuds) {
        return origine.apply(this, aplatir(noeuds));
      };
    }
  }
  Element.prototype.__kyvAplati = true;
}

export function h(balise, props, ...enfants) {
  const el = document.createElement(balise);
  let valeur;
  if (props && (typeof props !== 'object' || Array.isArray(props) || props instanceof Node)) {
    enfants.unshift(props);
    props = null;
  }
  for (const [k, v] of Object.entries(props || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') el.className = v;
    else if (k === 'style' && typeof v === 'object') {
      for (const [s, x] of Object.entries(v)) {
        if (x === undefined || x === null || x === false) continue;
        if (s.startsWith('--')) el.style.setProperty(s, String(x));
        else el.style[s] = x;
      }
    } else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2).toLowerCase(), v);
    else if (k === 'dataset') Object.assign(el.dataset, v);
    else if (k === 'muted') {
      el.muted = el.defaultMuted = Boolean(v);
      el.setAttribute('muted', '');
    } else if (k === 'value') valeur = v;
    else if (v === true) el.setAttribute(k, '');
    else el.setAttribute(k, String(v));
  }
  el.append(...enfants);
  if (valeur !== undefined) el.value = valeur;
  return el;
}

export function bouton(texte, { classe, onclick, titre, icone: ico, desactive } = {}) {
  return h(
    'button',
    { type: 'button', class: 'btn' + (classe ? ' ' + classe : ''), onclick, title: titre, disabled: desactive },
    ico ? icone(ico) : null,
    texte ? h('span', null, texte) : null,
  );
}

export function boutonIcone(ico, titre, action, classe) {
  return h(
    'button',
    { type: 'button', class: 'btn-icone' + (classe ? ' ' + classe : ''), title: titre, 'aria-label': titre, onclick: action },
    icone(ico),
  );
}

// --- Images -------------------------------------------------------------------

export const lettreSvg = svgLettre;

export function avatar(adresse, nom, taille = 34) {
  const img = h('img', {
    class: 'avatar',
    alt: '',
    draggable: 'false',
    width: taille,
    height: taille,
    style: { width: taille + 'px', height: taille + 'px' },
  });
  const repli = lettreSvg(nom);
  img.src = imageDistante(adresse) || repli;
  img.addEventListener('error', () => {
    if (img.src !== repli) img.src = repli;
  });
  return img;
}

export function imageCadeau(cadeau, taille = 34) {
  const st = { width: taille + 'px', height: taille + 'px' };
  if (!cadeau?.img) return h('span', { class: 'image-cadeau sans', style: st }, icone('cadeau'));
  const img = h('img', { class: 'image-cadeau', alt: '', draggable: 'false', style: st, src: imageDistante(cadeau.img) });
  img.addEventListener('error', () => (img.style.visibility = 'hidden'));
  return img;
}

// --- Bulles et erreurs --------------------------------------------------------

function zoneBulles() {
  let z = document.getElementById('bulles');
  if (!z) {
    z = h('div', { id: 'bulles', 'aria-live': 'polite' });
    document.body.append(z);
  }
  return z;
}

export function bulle(texte, sorte = 'ok', duree = 3200) {
  const ico = { ok: 'check', info: 'info', erreur: 'alerte' }[sorte] || 'info';
  const b = h('div', { class: 'bulle bulle-' + sorte, role: sorte === 'erreur' ? 'alert' : 'status' }, icone(ico), h('span', null, String(texte ?? '')));
  zoneBulles().append(b);
  setTimeout(() => {
    b.classList.add('sort');
    setTimeout(() => b.remove(), 300);
  }, duree);
  return b;
}

export async function essayer(action, succes) {
  try {
    const r = await action();
    if (succes) bulle(succes, 'ok');
    return r;
  } catch (e) {
    bulle(e?.message || String(e), 'erreur', 5200);
    return undefined;
  }
}

// --- Fenêtres, tiroirs, menus ---------------------------------------------------

const fenetresOuvertes = [];

if (typeof document !== 'undefined') document.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  const haut = fenetresOuvertes.at(-1);
  if (haut) {
    e.preventDefault();
    haut();
    return;
  }
  const t = tiroirsOuverts.at(-1);
  if (t) {
    e.preventDefault();
    t();
  }
});

export function fenetre({ titre, corps, boutons, taille, surFermer } = {}) {
  let ferme = false;
  const fermer = () => {
    if (ferme) return;
    ferme = true;
    const i = fenetresOuvertes.indexOf(fermer);
    if (i >= 0) fenetresOuvertes.splice(i, 1);
    voile.classList.add('ferme');
    setTimeout(() => voile.remove(), 190);
    surFermer?.();
  };
  const fen = h(
    'div',
    { class: 'fenetre' + (taille ? ' fenetre-' + taille : ''), role: 'dialog', 'aria-modal': 'true', 'aria-label': titre || '' },
    h('header', { class: 'fenetre-tete' }, h('h2', null, titre || ''), boutonIcone('croix', 'Fermer', () => fermer(), 'fenetre-fermer')),
    h('div', { class: 'fenetre-corps' }, corps),
    boutons && aplatir([boutons]).length ? h('footer', { class: 'fenetre-bas' }, boutons) : null,
  );
  const voile = h('div', { class: 'voile' }, fen);
  voile.addEventListener('mousedown', (e) => {
    if (e.target === voile) fermer();
  });
  document.body.append(voile);
  fenetresOuvertes.push(fermer);
  setTimeout(() => fen.querySelector('input:not([type=hidden]):not([type=range]):not([type=color]), textarea')?.focus(), 60);
  return { fermer, fen, voile };
}

export function confirmer(titre, texte, { oui = 'Oui', danger } = {}) {
  return new Promise((resolve) => {
    let reponse = false;
    const f = fenetre({
      titre,
      corps: h('p', null, texte),
      taille: 'petite',
      boutons: [
        bouton('Annuler', { onclick: () => f.fermer() }),
        bouton(oui, {
          classe: danger ? 'danger' : 'principal',
          onclick: () => {
            reponse = true;
            f.fermer();
          },
        }),
      ],
      surFermer: () => resolve(reponse),
    });
  });
}

export function demander(titre, label, valeur = '', { placeholder, oui = 'Valider' } = {}) {
  return new Promise((resolve) => {
    let reponse = null;
    const entree = h('input', { type: 'text', class: 'saisie', placeholder, value: valeur ?? '' });
    const valider = () => {
      reponse = entree.value.trim();
      f.fermer();
    };
    entree.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        valider();
      }
    });
    const f = fenetre({
      titre,
      corps: champ(label, entree),
      taille: 'petite',
      boutons: [bouton('Annuler', { onclick: () => f.fermer() }), bouton(oui, { classe: 'principal', onclick: valider })],
      surFermer: () => resolve(reponse),
    });
  });
}

const tiroirsOuverts = [];

export function tiroir({ titre, sousTitre, corps, bas, large, surFermer, icone: ico } = {}) {
  let ferme = false;
  const fermer = () => {
    if (ferme) return;
    ferme = true;
    const i = tiroirsOuverts.indexOf(fermer);
    if (i >= 0) tiroirsOuverts.splice(i, 1);
    voile.classList.add('ferme');
    setTimeout(() => voile.remove(), 220);
    surFermer?.();
  };
  const tir = h(
    'aside',
    { class: 'tiroir' + (large ? ' large' : ''), role: 'dialog', 'aria-label': titre || '' },
    h(
      'header',
      { class: 'tiroir-tete' },
      ico ? h('span', { class: 'tiroir-icone' }, icone(ico)) : null,
      h('div', { class: 'tiroir-titres' }, h('h2', null, titre || ''), sousTitre ? h('p', null, sousTitre) : null),
      boutonIcone('croix', 'Fermer', () => fermer()),
    ),
    h('div', { class: 'tiroir-corps' }, corps),
    bas ? h('footer', { class: 'tiroir-bas' }, bas) : null,
  );
  const voile = h('div', { class: 'voile-tiroir' }, tir);
  voile.addEventListener('mousedown', (e) => {
    if (e.target === voile) fermer();
  });
  document.body.append(voile);
  tiroirsOuverts.push(fermer);
  return { fermer, tiroir: tir, voile };
}

let menuOuvert = null;

export function fermerMenu() {
  menuOuvert?.();
  menuOuvert = null;
}

// `ancre` : un élément (le menu part sous son bord droit) ou un événement de souris.
export function menu(ancre, items) {
  fermerMenu();
  const m = h('div', { class: 'menu', role: 'menu' });
  for (const it of items || []) {
    if (!it) continue;
    if (it === '-') {
      m.append(h('div', { class: 'menu-sep' }));
      continue;
    }
    m.append(
      h(
        'button',
        {
          type: 'button',
          role: 'menuitem',
          class: 'menu-item' + (it.rouge ? ' rouge' : ''),
          onclick: () => {
            fermerMenu();
            it.action?.();
          },
        },
        it.icone ? icone(it.icone) : null,
        h('span', null, it.label),
      ),
    );
  }
  document.body.append(m);
  const r = m.getBoundingClientRect();
  let x;
  let y;
  if (ancre && 'clientX' in ancre && !(ancre instanceof Element)) {
    x = ancre.clientX;
    y = ancre.clientY;
  } else {
    const a = (ancre?.currentTarget instanceof Element ? ancre.currentTarget : ancre)?.getBoundingClientRect?.() || { right: 0, bottom: 0 };
    x = a.right - r.width;
    y = a.bottom + 4;
  }
  x = Math.max(4, Math.min(x, innerWidth - r.width - 4));
  y = Math.max(4, Math.min(y, innerHeight - r.height - 4));
  m.style.left = x + 'px';
  m.style.top = y + 'px';
  const dehors = (e) => {
    if (!m.contains(e.target)) fermerMenu();
  };
  // Un menu déjà fermé quand ce tour arrive ne doit plus fermer le suivant.
  setTimeout(() => m.isConnected && document.addEventListener('mousedown', dehors, true), 0);
  menuOuvert = () => {
    document.removeEventListener('mousedown', dehors, true);
    m.remove();
  };
  return m;
}

// --- Contrôles ------------------------------------------------------------------

// Le même champ sans <label> : dans un <label>, le premier bouton d'un choix
// prendrait son texte et le clic sur le libellé.
export function groupe(label, controle, aide) {
  return h('div', { class: 'champ' }, h('span', { class: 'champ-label' }, label), controle, aide ? h('span', { class: 'champ-aide' }, aide) : null);
}

export function champ(label, controle, aide) {
  return h(
    'label',
    { class: 'champ' },
    label ? h('span', { class: 'champ-label' }, label) : null,
    controle,
    aide ? h('span', { class: 'champ-aide' }, aide) : null,
  );
}

export function saisie({ valeur = '', placeholder, type = 'text', multiligne, max, surSaisie, surChange } = {}) {
  const el = multiligne
    ? h('textarea', { class: 'saisie', rows: 3, placeholder, maxlength: max })
    : h('input', { class: 'saisie', type, placeholder, maxlength: max });
  el.value = valeur ?? '';
  const lire = () => (type === 'number' ? (el.value === '' ? null : Number(el.value)) : el.value);
  if (surSaisie) el.addEventListener('input', () => surSaisie(lire()));
  if (surChange) el.addEventListener('change', () => surChange(lire()));
  return el;
}

export function recherche(placeholder, surSaisie, valeur = '') {
  let minuteur = 0;
  const entree = h('input', { type: 'search', class: 'saisie', placeholder, value: valeur });
  entree.addEventListener('input', () => {
    clearTimeout(minuteur);
    minuteur = setTimeout(() => surSaisie?.(entree.value), 140);
  });
  return h('div', { class: 'recherche' }, icone('chercher'), entree);
}

export function interrupteur(valeur, surChange) {
  let v = Boolean(valeur);
  const el = h('button', { type: 'button', class: 'inter', role: 'switch' }, h('span', { class: 'inter-bille' }));
  const dessiner = () => {
    el.classList.toggle('actif', v);
    el.setAttribute('aria-checked', String(v));
  };
  el.addEventListener('click', () => {
    v = !v;
    dessiner();
    surChange?.(v);
  });
  Object.defineProperty(el, 'valeur', { get: () => v });
  el.fixer = (x) => {
    v = Boolean(x);
    dessiner();
  };
  dessiner();
  return el;
}

export function ligneInter(titre, aide, valeur, surChange) {
  const inter = interrupteur(valeur, surChange);
  const ligne = h(
    'div',
    { class: 'ligne-inter' },
    h('div', { class: 'ligne-inter-textes' }, h('strong', null, titre), aide ? h('span', { class: 'champ-aide' }, aide) : null),
    inter,
  );
  ligne.inter = inter;
  inter.setAttribute('aria-label', titre);
  return ligne;
}

export function choix(options, valeur, surChange) {
  let v = valeur;
  const rangee = h('div', { class: 'choix', role: 'group' });
  const boutons = (options || []).map(([val, label, ico]) => {
    const b = h('button', { type: 'button', class: 'choix-btn', onclick: () => choisir(val) }, ico ? icone(ico) : null, h('span', null, label ?? String(val)));
    b.dataset.valeur = String(val);
    b.__valeur = val;
    return b;
  });
  const dessiner = () => boutons.forEach((b) => b.classList.toggle('actif', b.__valeur === v));
  const choisir = (val) => {
    v = val;
    dessiner();
    surChange?.(val);
  };
  rangee.append(boutons);
  dessiner();
  Object.defineProperty(rangee, 'valeur', { get: () => v });
  rangee.fixer = (x) => {
    v = x;
    dessiner();
  };
  return rangee;
}

export function curseur({ min = 0, max = 100, pas = 1, valeur, unite, surChange } = {}) {
  const depart = Number.isFinite(Number(valeur)) && valeur !== null && valeur !== '' ? Number(valeur) : min;
  const glissiere = h('input', { type: 'range', min, max, step: pas, class: 'glissiere' });
  const boite = h('input', { type: 'number', min, max: max * 10, step: pas, class: 'saisie nombre' });
  glissiere.value = String(depart);
  boite.value = String(depart);
  glissiere.addEventListener('input', () => {
    boite.value = glissiere.value;
    surChange?.(Number(glissiere.value));
  });
  boite.addEventListener('change', () => {
    const n = bornerCurseur(boite.value, min, max);
    boite.value = String(n);
    glissiere.value = String(Math.min(n, max));
    surChange?.(n);
  });
  return h('div', { class: 'curseur' }, glissiere, boite, unite ? h('span', { class: 'unite' }, unite) : null);
}

export function couleur(valeur, surChange, { alpha } = {}) {
  const lue = lireCouleur(valeur) || { hex: '#7a5cff', alpha: 1 };
  let hex = lue.hex;
  let opacite = alpha ? lue.alpha : 1;
  const pipette = h('input', { type: 'color', class: 'pipette', value: hex });
  const texte = h('input', { type: 'text', class: 'saisie couleur-texte', value: valeur || hex, spellcheck: 'false' });
  const ecrire = () => {
    const v = ecrireCouleur(hex, opacite);
    texte.value = v;
    pipette.value = hex;
    surChange?.(v);
  };
  pipette.addEventListener('input', () => {
    hex = pipette.value;
    ecrire();
  });
  texte.addEventListener('change', () => {
    const c = lireCouleur(texte.value);
    if (!c) return (texte.value = ecrireCouleur(hex, opacite));
    hex = c.hex;
    if (alpha) opacite = c.alpha;
    ecrire();
  });
  const pretes = h(
    'div',
    { class: 'couleurs-pretes' },
    COULEURS_PRETES.map((c) =>
      h('button', {
        type: 'button',
        class: 'pastille',
        title: c,
        'aria-label': c,
        style: { background: c },
        onclick: () => {
          hex = c;
          ecrire();
        },
      }),
    ),
  );
  let opaciteEl = null;
  if (alpha) {
    opaciteEl = curseur({
      min: 0,
      max: 100,
      valeur: Math.round(opacite * 100),
      unite: '%',
      surChange: (n) => {
        opacite = Math.min(100, n) / 100;
        ecrire();
      },
    });
  }
  return h('div', { class: 'couleur' }, h('div', { class: 'couleur-ligne' }, pipette, texte, pretes), opaciteEl);
}

export function degrade(valeur, surChange) {
  const v = { de: '#3ee6ff', a: '#ff5bd6', angle: 135, ...(valeur && typeof valeur === 'object' ? valeur : {}) };
  const apercu = h('div', { class: 'degrade-apercu' });
  const maj = () => {
    apercu.style.background = `linear-gradient(${v.angle}deg, ${v.de}, ${v.a})`;
    surChange?.({ ...v });
  };
  const el = h(
    'div',
    { class: 'degrade' },
    apercu,
    couleur(v.de, (c) => ((v.de = c), maj())),
    couleur(v.a, (c) => ((v.a = c), maj())),
    curseur({ min: 0, max: 360, pas: 5, valeur: v.angle, unite: '°', surChange: (n) => ((v.angle = Math.min(360, n)), maj()) }),
  );
  apercu.style.background = `linear-gradient(${v.angle}deg, ${v.de}, ${v.a})`;
  return el;
}

const MAX_OPTIONS = 400;

export function deroulant({ options = [], valeur, surChange, recherche: avecRecherche, vide = 'Choisir…', rendreOption } = {}) {
  let opts = options;
  let v = valeur;
  const tete = h('button', { type: 'button', class: 'deroulant-tete', 'aria-haspopup': 'listbox' });
  const el = h('div', { class: 'deroulant' }, tete);
  const dessinerTete = () => {
    const o = opts.find((x) => x.v === v);
    tete.replaceChildren(
      o?.img ? h('img', { class: 'deroulant-img', src: imageDistante(o.img), alt: '' }) : null,
      h('span', { class: 'deroulant-label' + (o ? '' : ' vide') }, o ? o.l ?? String(o.v) : v ? String(v) : vide),
      icone('bas', 'deroulant-fleche'),
    );
  };
  let fermer = null;
  const ouvrir = () => {
    if (fermer) return fermer();
    const liste = h('div', { class: 'deroulant-liste', role: 'listbox' });
    const q = avecRecherche ? h('input', { type: 'search', class: 'saisie', placeholder: 'Rechercher…' }) : null;
    const remplir = () => {
      const texte = q?.value || '';
      const vues = opts.filter((o) => !texte || contientMots(`${o.l ?? o.v} ${o.groupe || ''} ${o.sous || ''}`, texte)).slice(0, MAX_OPTIONS);
      let groupe;
      const lignes = [];
      for (const o of vues) {
        if (o.groupe && o.groupe !== groupe) lignes.push(h('div', { class: 'deroulant-groupe' }, o.groupe));
        groupe = o.groupe;
        const ligne = h(
          'button',
          {
            type: 'button',
            role: 'option',
            class: 'deroulant-option' + (o.v === v ? ' actif' : ''),
            onclick: () => {
              v = o.v;
              dessinerTete();
              fermer?.();
              surChange?.(o.v);
            },
          },
          rendreOption
            ? rendreOption(o)
            : [
                o.img ? h('img', { class: 'deroulant-img', src: imageDistante(o.img), alt: '' }) : null,
                h('span', { class: 'deroulant-textes' }, h('span', null, o.l ?? String(o.v)), o.sous ? h('small', null, o.sous) : null),
              ],
        );
        lignes.push(ligne);
      }
      if (!lignes.length) lignes.push(h('div', { class: 'deroulant-rien' }, 'Rien trouvé'));
      liste.replaceChildren(...lignes);
    };
    q?.addEventListener('input', remplir);
    const flottant = h('div', { class: 'deroulant-flottant' }, q, liste);
    document.body.append(flottant);
    remplir();
    const r = tete.getBoundingClientRect();
    const hauteur = Math.min(320, flottant.getBoundingClientRect().height);
    flottant.style.left = Math.max(4, Math.min(r.left, innerWidth - Math.max(r.width, 220) - 4)) + 'px';
    flottant.style.minWidth = r.width + 'px';
    if (r.bottom + hauteur + 8 > innerHeight && r.top - hauteur - 8 > 0) flottant.style.top = r.top - hauteur - 4 + 'px';
    else flottant.style.top = r.bottom + 4 + 'px';
    q?.focus();
    const dehors = (e) => {
      if (!flottant.contains(e.target) && !tete.contains(e.target)) fermer?.();
    };
    const echap = (e) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        fermer?.();
      }
    };
    document.addEventListener('mousedown', dehors, true);
    flottant.addEventListener('keydown', echap);
    fermer = () => {
      document.removeEventListener('mousedown', dehors, true);
      flottant.remove();
      fermer = null;
    };
  };
  tete.addEventListener('click', ouvrir);
  dessinerTete();
  Object.defineProperty(el, 'valeur', { get: () => v });
  el.fixer = (x) => {
    v = x;
    dessinerTete();
  };
  el.majOptions = (o) => {
    opts = o || [];
    dessinerTete();
  };
  return el;
}

export function choixPolice(valeur, surChange) {
  const options = POLICES.map((p) => ({ v: p.n, l: p.n }));
  return deroulant({
    options,
    valeur,
    surChange,
    recherche: true,
    vide: 'Police du thème',
    rendreOption: (o) => h('span', { class: 'option-police', style: { fontFamily: `'${o.v}', sans-serif` } }, o.l),
  });
}

// --- Médias -----------------------------------------------------------------------

const estVideo = (a) => /\.(mp4|webm|mov)(\?|#|$)/i.test(String(a || ''));

export function choixMedia(valeur, surChange, { sorte = 'image' } = {}) {
  let v = valeur || '';
  const apercu = h('div', { class: 'media-apercu' });
  const entree = h('input', { type: 'file', hidden: true, accept: sorte === 'son' ? 'audio/*' : sorte === 'image' ? 'image/*' : 'image/*,video/*' });
  const changer = (x) => {
    v = x || '';
    dessiner();
    surChange?.(v);
  };
  const dessiner = () => {
    let vue;
    if (!v) vue = h('span', { class: 'media-vide' }, icone(sorte === 'son' ? 'musique' : 'image'), sorte === 'son' ? 'Aucun son' : 'Aucune image');
    else if (sorte === 'son') vue = h('span', { class: 'media-son' }, icone('musique'), h('span', null, nomLisible(v)));
    else if (estVideo(v)) vue = h('video', { src: imageDistante(v), muted: true, loop: true, autoplay: true, playsinline: true });
    else vue = h('img', { src: imageDistante(v), alt: '' });
    apercu.replaceChildren(vue);
    retirer.hidden = !v;
    ecouter && (ecouter.hidden = !v);
  };
  entree.addEventListener('change', async () => {
    const f = entree.files?.[0];
    entree.value = '';
    if (!f) return;
    const url = await essayer(() => envoyerFichier(f), 'Fichier ajouté');
    if (url) changer(url);
  });
  const retirer = boutonIcone('poubelle', 'Retirer', () => changer(''), 'media-retirer');
  const ecouter =
    sorte === 'son' ? bouton('Écouter', { icone: 'lecture', onclick: () => essayer(() => api.post('sons/tester', { url: v, volume: 100 })) }) : null;
  const el = h(
    'div',
    { class: 'choix-media' },
    apercu,
    h(
      'div',
      { class: 'media-boutons' },
      bouton('Importer un fichier', { icone: 'importer', onclick: () => entree.click() }),
      bouton('Coller une adresse', {
        icone: 'lien',
        onclick: async () => {
          const a = await demander('Adresse du fichier', 'Adresse du fichier', v, { placeholder: 'https://…' });
          if (a !== null) changer(a);
        },
      }),
      sorte === 'son'
        ? bouton('Chercher sur MyInstants', {
            icone: 'chercher',
            onclick: async () => {
              const a = await choisirMyinstants();
              if (a) changer(a);
            },
          })
        : null,
      ecouter,
      retirer,
    ),
    entree,
  );
  dessiner();
  return el;
}

export function choisirMyinstants() {
  return new Promise((resolve) => {
    let choisi = null;
    let page = 1;
    let requete = '';
    let lecteur = null;
    const titre = h('h3', { class: 'myinstants-titre' });
    const liste = h('div', { class: 'myinstants-liste' });
    const plus = bouton('Voir plus de sons', { onclick: () => charger(false) });
    plus.hidden = true;
    const arreter = () => {
      lecteur?.pause();
      lecteur = null;
      liste.querySelectorAll('.joue').forEach((b) => b.classList.remove('joue'));
    };
    const charger = async (neuf) => {
      if (neuf) {
        page = 1;
        liste.replaceChildren(chargement());
      } else page += 1;
      titre.textContent = requete ? `Résultats pour « ${requete} »` : 'Les sons du moment en France';
      const r = await essayer(() => api.get(`myinstants?q=${encodeURIComponent(requete)}&page=${page}`));
      if (neuf) liste.replaceChildren();
      for (const s of r?.sons || []) {
        const jouer = boutonIcone('lecture', 'Écouter', () => {
          const deja = jouer.classList.contains('joue');
          arreter();
          if (deja) return;
          lecteur = new Audio(imageDistante(s.url));
          lecteur.play().catch(() => {});
          jouer.classList.add('joue');
        });
        liste.append(
          h(
            'div',
            { class: 'myinstants-son' },
            jouer,
            h('span', { class: 'myinstants-nom' }, s.nom || nomLisible(s.url)),
            bouton('Prendre', {
              classe: 'principal petit',
              onclick: async () => {
                const p = await essayer(() => api.post('myinstants/prendre', { url: s.url, nom: s.nom }), 'Son ajouté à SOLK');
                if (p?.url) {
                  choisi = p.url;
                  f.fermer();
                }
              },
            }),
          ),
        );
      }
      if (neuf && !(r?.sons || []).length) liste.append(h('p', { class: 'vide' }, 'Aucun son trouvé.'));
      plus.hidden = !r?.suite;
    };
    let minuteur = 0;
    const q = h('input', { type: 'search', class: 'saisie', placeholder: 'Chercher un son…' });
    q.addEventListener('input', () => {
      clearTimeout(minuteur);
      minuteur = setTimeout(() => {
        requete = q.value.trim();
        charger(true);
      }, 380);
    });
    const f = fenetre({
      titre: 'Choisir un son',
      corps: h('div', { class: 'myinstants' }, q, titre, liste, plus),
      taille: 'moyenne',
      surFermer: () => {
        arreter();
        resolve(choisi);
      },
    });
    charger(true);
  });
}

// --- Choix des cadeaux -------------------------------------------------------------

export function choisirCadeaux({ multiple = false, deja = [], parPrix = false, prix = 'tous' } = {}) {
  return new Promise((resolve) => {
    let resultat;
    const choisis = new Map((deja || []).map((c) => [cleCadeau(c), c]));
    const etat = { categorie: 'tous', prix, recherche: '', ordre: parPrix ? 'moins' : 'recus' };
    let tous = [];
    const puces = h('div', { class: 'puces' });
    const pucesPrix = h('div', { class: 'puces puces-prix' });
    const ordres = h('div', { class: 'puces puces-ordre' });
    const grille = h('div', { class: 'grille-cadeaux' });
    const compte = h('span', { class: 'compte-choix' });
    const dessinerCompte = () => (compte.textContent = choisis.size ? `${choisis.size} choisi${choisis.size > 1 ? 's' : ''}` : 'Aucun choisi');
    const dessiner = () => {
      dessinerCategories(puces, tous, etat.categorie, (id) => ((etat.categorie = id), dessiner()));
      if (parPrix)
        pucesPrix.replaceChildren(
          PRIX_CADEAUX.map((p) =>
            h('button', { type: 'button', class: 'puce-cadeaux' + (p.id === etat.prix ? ' active' : ''), onclick: () => ((etat.prix = p.id), dessiner()) }, p.l),
          ),
        );
      ordres.replaceChildren(
        ORDRES_CADEAUX.map((o) =>
          h('button', { type: 'button', class: 'puce-cadeaux' + (o.id === etat.ordre ? ' active' : ''), onclick: () => ((etat.ordre = o.id), dessiner()) }, o.l),
        ),
      );
      const vus = cadeauxMontres(tous, { ...etat, dansCategorie: (c) => dansCategorie(c, etat.categorie) });
      grille.replaceChildren(
        vus.map((c) => {
          const v = cadeauDe(c);
          const cle = cleCadeau(v);
          const tuile = h(
            'button',
            {
              type: 'button',
              class: 'tuile-cadeau' + (choisis.has(cle) ? ' choisi' : ''),
              title: c.en && c.en !== c.nom ? `${c.nom} (${c.en})` : c.nom || c.en,
              onclick: () => {
                if (!multiple) {
                  resultat = [v];
                  return f.fermer();
                }
                if (choisis.has(cle)) choisis.delete(cle);
                else choisis.set(cle, v);
                tuile.classList.toggle('choisi', choisis.has(cle));
                dessinerCompte();
              },
            },
            c.recu ? h('span', { class: 'point-recu', title: 'Déjà reçu' }) : null,
            imageCadeau(c, 44),
            h('span', { class: 'tuile-nom' }, c.nom || c.en || '?'),
            h('span', { class: 'tuile-prix' }, fmt.nombre(c.coins)),
          );
          return tuile;
        }),
      );
      if (!vus.length) grille.append(h('p', { class: 'vide' }, 'Aucun cadeau trouvé.'));
    };
    const f = fenetre({
      titre: multiple ? 'Choisir des cadeaux' : 'Choisir un cadeau',
      taille: 'grande',
      corps: h(
        'div',
        { class: 'choix-cadeaux' },
        recherche('Nom ou prix…', (q) => ((etat.recherche = q), dessiner())),
        puces,
        parPrix ? pucesPrix : null,
        ordres,
        grille,
      ),
      boutons: multiple
        ? [
            compte,
            bouton('Annuler', { onclick: () => f.fermer() }),
            bouton('Valider', {
              classe: 'principal',
              onclick: () => {
                resultat = [...choisis.values()];
                f.fermer();
              },
            }),
          ]
        : null,
      surFermer: () => resolve(resultat),
    });
    dessinerCompte();
    grille.append(chargement());
    catalogueCadeaux().then((l) => {
      tous = l;
      dessiner();
    });
  });
}

// --- Tri à la main ------------------------------------------------------------------

export function glisserTrier(conteneur, { selecteur = '[data-id]', poignee = '.poignee', surOrdre, grille = false } = {}) {
  conteneur.addEventListener('pointerdown', (e) => {
    const p = e.target.closest?.(poignee);
    if (!p || !conteneur.contains(p)) return;
    const item = p.closest(selecteur);
    if (!item || item.parentElement !== conteneur) return;
    e.preventDefault();
    item.classList.add('glisse');
    const positions = () => new Map([...conteneur.querySelectorAll(':scope > ' + selecteur)].map((x) => [x, x.getBoundingClientRect()]));
    const bouger = (ev) => {
      const avant = positions();
      const autres = [...avant.keys()].filter((x) => x !== item);
      let cible = null;
      if (grille) {
        let mieux = Infinity;
        for (const x of autres) {
          const r = avant.get(x);
          const d = Math.hypot(ev.clientX - (r.left + r.width / 2), ev.clientY - (r.top + r.height / 2));
          if (d < mieux) {
            mieux = d;
            cible = ev.clientX < r.left + r.width / 2 ? x : x.nextElementSibling;
          }
        }
      } else {
        cible = autres.find((x) => {
          const r = avant.get(x);
          return r.top + r.height / 2 > ev.clientY;
        });
      }
      // Sous le dernier : juste après lui, avant ce qui n'est pas à trier.
      if (!cible && autres.length) cible = autres.at(-1).nextElementSibling;
      if (cible === item || (cible ?? null) === item.nextElementSibling) return;
      conteneur.insertBefore(item, cible ?? null);
      // Les autres glissent à leur nouvelle place.
      for (const [x, r] of avant) {
        if (x === item) continue;
        const n = x.getBoundingClientRect();
        const dx = r.left - n.left;
        const dy = r.top - n.top;
        if (dx || dy) x.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'none' }], { duration: 180, easing: 'ease-out' });
      }
    };
    const finir = () => {
      document.removeEventListener('pointermove', bouger);
      document.removeEventListener('pointerup', finir);
      item.classList.remove('glisse');
      surOrdre?.([...conteneur.querySelectorAll(':scope > ' + selecteur)].map((x) => x.dataset.id));
    };
    document.addEventListener('pointermove', bouger);
    document.addEventListener('pointerup', finir);
  });
}

// --- Presse-papiers ----------------------------------------------------------------

export async function copier(texte) {
  const t = String(texte ?? '');
  try {
    if (typeof window.kyvCopier === 'function') {
      const r = await window.kyvCopier(t);
      if (r !== false) return true;
    }
  } catch {
    /* la suite essaie */
  }
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(t);
      return true;
    }
  } catch {
    /* la suite essaie */
  }
  try {
    const zone = h('textarea', { class: 'copie-cachee', readonly: true });
    zone.value = t;
    document.body.append(zone);
    zone.select();
    const ok = document.execCommand('copy');
    zone.remove();
    return ok;
  } catch {
    return false;
  }
}

export async function copierLienOverlay(adresse, nom, cible = 'obs') {
  const ok = await copier(adresse);
  let chemin = adresse;
  try {
    chemin = new URL(adresse, location.href).pathname;
  } catch {
    /* gardé tel quel */
  }
  const ou =
    cible === 'tiktok'
      ? 'Colle-le dans TikTok LIVE Studio : « Ajouter une source » › « Lien ».'
      : 'Colle-le dans OBS : une source « Navigateur ».';
  if (ok) {
    bulle(`Lien de « ${nom || 'l’overlay'} » copié (${chemin}). ${ou}`, 'ok', 5200);
    return true;
  }
  const entree = h('input', { type: 'text', class: 'saisie', readonly: true, value: adresse });
  const f = fenetre({
    titre: 'Copie le lien à la main',
    corps: [h('p', null, `Le lien de « ${nom || 'l’overlay'} » n’a pas pu être copié tout seul. Sélectionne-le et copie-le (Ctrl+C).`), entree, h('p', { class: 'champ-aide' }, ou)],
    taille: 'petite',
    boutons: [bouton('Fermer', { onclick: () => f.fermer() })],
  });
  setTimeout(() => entree.select(), 80);
  return false;
}

// --- États vides ------------------------------------------------------------------

export const chargement = () => h('div', { class: 'chargement', role: 'status', 'aria-label': 'Chargement' }, h('span', { class: 'roue-chargement' }));

export function videBloc(titre, texte, action) {
  return h('div', { class: 'vide-bloc' }, logoNoyau('vide-logo'), h('h3', null, titre), texte ? h('p', null, texte) : null, action || null);
}

// --- Formulaire automatique -----------------------------------------------------------

const typesChamps = new Map();

// Types de champ ajoutés par d'autres modules ("carte", "planches") :
// fabrique(champ, valeur, changer, valeurs) rend l'élément du contrôle.
export function enregistrerTypeChamp(type, fabrique) {
  typesChamps.set(type, fabrique);
}

const optionsListe = (options) =>
  (options || []).map((o) => (Array.isArray(o) ? { v: o[0], l: o[1] ?? String(o[0]), img: o[2], sous: o[3], groupe: o[4] } : { ...o }));

function champCadeau(valeur, changer) {
  const el = h('div', { class: 'champ-cadeau' });
  const dessiner = (v) =>
    el.replaceChildren(
      h(
        'button',
        {
          type: 'button',
          class: 'cadeau-choisi',
          onclick: async () => {
            const r = await choisirCadeaux({});
            if (r?.[0]) {
              dessiner(r[0]);
              changer(r[0]);
            }
          },
        },
        v && (v.name || v.nom) ? [imageCadeau(v, 28), h('span', null, v.nom || v.name), h('small', null, fmt.nombre(v.coins))] : h('span', { class: 'vide' }, 'Choisir un cadeau'),
      ),
    );
  dessiner(valeur);
  return el;
}

function champCadeaux(valeur, changer) {
  let liste = Array.isArray(valeur) ? [...valeur] : [];
  const el = h('div', { class: 'champ-cadeaux' });
  const dessiner = () =>
    el.replaceChildren(
      liste.map((c, i) =>
        h(
          'span',
          { class: 'puce-cadeau' },
          imageCadeau(c, 22),
          h('span', null, c.nom || c.name),
          boutonIcone('croix', 'Retirer', () => {
            liste.splice(i, 1);
            dessiner();
            changer([...liste]);
          }),
        ),
      ),
      bouton(liste.length ? 'Changer' : 'Choisir des cadeaux', {
        icone: 'cadeau',
        onclick: async () => {
          const r = await choisirCadeaux({ multiple: true, deja: liste });
          if (!r) return;
          liste = r;
          dessiner();
          changer([...liste]);
        },
      }),
    );
  dessiner();
  return el;
}

function texteInfo(c, valeurs) {
  try {
    return typeof c.texte === 'function' ? String(c.texte(valeurs) ?? '') : String(c.texte ?? '');
  } catch {
    return '';
  }
}

function controleChamp(c, v, changer, valeurs) {
  const perso = typesChamps.get(c.type);
  if (perso) return perso(c, v, changer, valeurs);
  switch (c.type) {
    case 'nombre':
      return curseur({ min: c.min ?? 0, max: c.max ?? 100, pas: c.pas ?? 1, unite: c.unite, valeur: v ?? c.min ?? 0, surChange: changer });
    case 'texte':
      return saisie({ valeur: v ?? '', multiligne: c.multiligne, max: c.max, placeholder: c.placeholder, surSaisie: changer });
    case 'couleur':
      return couleur(v, changer, { alpha: c.alpha });
    case 'degrade':
      return degrade(v, changer);
    case 'choix':
      return choix(c.options, v, changer);
    case 'liste':
    case 'source':
      return deroulant({ options: optionsListe(c.options), valeur: v, surChange: changer, recherche: c.recherche, vide: c.vide });
    case 'police':
      return choixPolice(v, changer);
    case 'image':
    case 'son':
    case 'media':
      return choixMedia(v, changer, { sorte: c.type });
    case 'cadeau':
      return champCadeau(v, changer);
    case 'cadeaux':
      return champCadeaux(v, changer);
    case 'tableau':
      return champTableau(c, v, changer);
    default:
      return saisie({ valeur: v ?? '', surSaisie: changer });
  }
}

// Construit les champs dans `parent` ; rend la fonction qui réévalue
// visibilités et phrases « info ».
function construireChamps(parent, champs, valeurs, quandChange) {
  const suivis = [];
  const infos = [];
  const reevaluer = () => {
    for (const { c, el } of suivis) el.hidden = !estVisible(c.si, valeurs);
    for (const { c, el } of infos) el.textContent = texteInfo(c, valeurs);
  };
  for (const c of champs || []) {
    if (!c) continue;
    let el;
    if (c.type === 'info') {
      const texte = h('p', { class: 'info-texte' });
      infos.push({ c, el: texte });
      el = h('div', { class: 'champ champ-info' }, c.label ? h('span', { class: 'champ-label' }, c.label) : null, texte);
    } else {
      const changer = (v) => {
        ecrireCle(valeurs, c.cle, v);
        reevaluer();
        quandChange(c.cle);
      };
      const v = lireCle(valeurs, c.cle);
      if (c.type === 'interrupteur') {
        el = ligneInter(c.label ?? c.cle, c.aide, Boolean(v), changer);
      } else {
        let aide = c.aide;
        if (!aide && c.type === 'texte' && Array.isArray(c.variables) && c.variables.length)
          aide = 'Variables : ' + c.variables.map((x) => `{${x}}`).join(' ');
        el = groupe(c.label ?? c.cle, controleChamp(c, v, changer, valeurs), aide);
      }
      el.dataset.cle = c.cle ?? '';
    }
    el.dataset.type = c.type || 'texte';
    suivis.push({ c, el });
    parent.append(el);
  }
  reevaluer();
  return reevaluer;
}

function champTableau(c, valeur, changer) {
  const liste = Array.isArray(valeur) ? copieProfonde(valeur) : [];
  const max = Number.isFinite(Number(c.max)) && c.max !== null ? Number(c.max) : Infinity;
  const prefixe = c.prefixe ?? '';
  const el = h('div', { class: 'tableau' + (c.compact ? ' compact' : '') });
  let ouvert = -1;
  const groupesOuverts = new Set([0]);
  const publier = () => changer(copieProfonde(liste));
  const titreDe = (item, i) => {
    if (c.compact && typeof c.resume === 'function') {
      try {
        const r = c.resume(item, i) || {};
        return { titre: r.titre || '', detail: r.detail || '', img: r.img || '' };
      } catch {
        /* repli sur titreCle */
      }
    }
    return { titre: c.titreCle ? String(lireCle(item, c.titreCle) ?? '') : '', detail: '', img: '' };
  };
  const deplacer = (i, d) => {
    const j = i + d;
    if (j < 0 || j >= liste.length) return;
    [liste[i], liste[j]] = [liste[j], liste[i]];
    if (ouvert === i) ouvert = j;
    publier();
    dessiner();
  };
  const retirer = (i) => {
    liste.splice(i, 1);
    if (ouvert === i) ouvert = -1;
    else if (ouvert > i) ouvert--;
    publier();
    dessiner();
  };
  const corpsItem = (item, majTitre) => {
    const corps = h('div', { class: 'tableau-champs' });
    construireChamps(corps, c.champs, item, (cle) => {
      publier();
      if (cle === c.titreCle) majTitre?.();
    });
    return corps;
  };
  const carte = (item, i) => {
    const titre = h('span', { class: 'tableau-titre' });
    const majTitre = () => (titre.textContent = titreDe(item, i).titre);
    majTitre();
    return h(
      'div',
      { class: 'tableau-item', dataset: { index: String(i) } },
      h(
        'div',
        { class: 'tableau-tete' },
        h('span', { class: 'tableau-numero' }, `${prefixe}${i + 1}.`),
        titre,
        boutonIcone('haut', 'Monter', () => deplacer(i, -1)),
        boutonIcone('bas', 'Descendre', () => deplacer(i, 1)),
        boutonIcone('poubelle', 'Retirer', () => retirer(i), 'rouge'),
      ),
      corpsItem(item, majTitre),
    );
  };
  const ligne = (item, i) => {
    const r = titreDe(item, i);
    const titre = h('span', { class: 'tableau-titre' }, r.titre || `${prefixe || ''}${i + 1}`);
    const ouvre = ouvert === i;
    return h(
      'div',
      { class: 'tableau-ligne' + (ouvre ? ' ouvert' : ''), dataset: { index: String(i) } },
      h(
        'div',
        {
          class: 'tableau-tete',
          onclick: (e) => {
            if (e.target.closest('button')) return;
            ouvert = ouvre ? -1 : i;
            dessiner();
          },
        },
        h('span', { class: 'tableau-numero' }, String(i + 1)),
        r.img ? h('img', { class: 'tableau-img', src: imageDistante(r.img), alt: '' }) : null,
        titre,
        r.detail ? h('small', { class: 'tableau-detail' }, r.detail) : null,
        boutonIcone('haut', 'Monter', () => deplacer(i, -1)),
        boutonIcone('bas', 'Descendre', () => deplacer(i, 1)),
        liste.length < max
          ? boutonIcone('copier', 'Dupliquer', () => {
              liste.splice(i + 1, 0, copieProfonde(item));
              publier();
              dessiner();
            })
          : null,
        boutonIcone('poubelle', 'Retirer', () => retirer(i), 'rouge'),
      ),
      ouvre ? corpsItem(item, () => (titre.textContent = titreDe(item, i).titre || `${prefixe || ''}${i + 1}`)) : null,
    );
  };
  const dessiner = () => {
    const n = liste.length;
    const enfants = [];
    if (c.compact) {
      enfants.push(
        h(
          'div',
          { class: 'tableau-compte' },
          h('span', null, `${n} ${n > 1 ? c.nomPluriel || 'éléments' : c.nomSingulier || 'élément'}`),
          n > 10 ? bouton('Tout replier', { classe: 'petit', onclick: () => (groupesOuverts.clear(), (ouvert = -1), dessiner()) }) : null,
        ),
      );
      if (n > 10) {
        groupesDeDix(n).forEach((g, k) => {
          const titres = liste
            .slice(g.debut - 1, g.debut + 2)
            .map((x, j) => titreDe(x, g.debut - 1 + j).titre)
            .filter(Boolean)
            .join(', ');
          const d = h(
            'details',
            { class: 'tableau-groupe', open: groupesOuverts.has(k) },
            h('summary', null, `${c.prefixeGroupe || prefixe || ''}${g.debut} à ${g.fin}`, titres ? h('small', null, ' · ' + titres) : null),
            liste.slice(g.debut - 1, g.fin).map((x, j) => ligne(x, g.debut - 1 + j)),
          );
          d.addEventListener('toggle', () => (d.open ? groupesOuverts.add(k) : groupesOuverts.delete(k)));
          enfants.push(d);
        });
      } else enfants.push(liste.map(ligne));
    } else enfants.push(liste.map(carte));
    if (n < max)
      enfants.push(
        bouton(c.ajouter || 'Ajouter', {
          icone: 'ajouter',
          classe: 'tableau-ajouter',
          onclick: () => {
            liste.push(nouvelElement(c.champs));
            if (c.compact) ouvert = liste.length - 1;
            publier();
            dessiner();
          },
        }),
      );
    el.replaceChildren(...enfants.flat());
  };
  dessiner();
  return el;
}

// Le formulaire des sections : chaque changement écrit la valeur dans
// `valeurs`, réévalue les champs, puis appelle surChange(valeurs, chemin).
export function formulaire(sections, valeurs = {}, surChange) {
  const racine = h('div', { class: 'formulaire' });
  const reevaluations = [];
  const quandChange = (cle) => {
    for (const r of reevaluations) r();
    surChange?.(valeurs, cle);
  };
  for (const s of sections || []) {
    if (!s) continue;
    const corps = h('div', { class: 'form-corps' });
    racine.append(h('details', { class: 'form-section', open: !s.replie }, h('summary', null, s.section || ''), corps));
    reevaluations.push(construireChamps(corps, s.champs, valeurs, quandChange));
  }
  return racine;
}
