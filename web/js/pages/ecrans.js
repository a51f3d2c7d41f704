// Écrans : la liste (miniatures, création par format, copie, suppression) et
// l'éditeur d'un écran (cadres d'aperçu glissés, redimensionnés, aimantés,
// touches), enregistré 400 ms après le dernier changement et en quittant.

import { api } from '../api.js';
import { aimanter, copieEcran, couleurOverlay, FORMATS_ECRAN, idElement } from '../overlays-calculs.js';
import { bouton, boutonIcone, champ, chargement, choix, confirmer, copierLienOverlay, curseur, deroulant, essayer, fenetre, h, ligneInter, menu, saisie, videBloc } from '../ui.js';
import { fausseDonnees, fauxEvenement } from '../../overlay/lib/demo.js';
import { ecrireLocal as ecrire, lireLocal as lire } from '../stockage.js';

export const ATTENTE_ECRAN = 400;
const AIMANT_PX = 7;
const TAILLE_MIN = 24;
// Fond de la vue de l'éditeur (pas celui de l'écran).
const FONDS_VUE = [
  ['damier', 'Damier'],
  ['sombre', 'Sombre'],
  ['vert', 'Vert'],
  ['jeu', 'Jeu'],
];

export function miniature(e, largeur = 160) {
  const s = largeur / Math.max(e.l || 1080, e.h || 1920);
  return h(
    'div',
    { class: 'miniature-ecran', style: { width: Math.round((e.l || 1080) * s) + 'px', height: Math.round((e.h || 1920) * s) + 'px', background: e.fond || '' } },
    (e.elements || []).map((x) => h('span', { style: { left: x.x * s + 'px', top: x.y * s + 'px', width: x.l * s + 'px', height: x.h * s + 'px', background: couleurOverlay(x.overlay), display: x.visible === false ? 'none' : '' } })),
  );
}

// Création : format puis nom ; rend l'écran créé.
export function nouvelEcran() {
  return new Promise((resolve) => {
    let fait = null;
    let format = FORMATS_ECRAN[0].id;
    const l = h('input', { type: 'number', class: 'saisie', value: '1280', min: '100', max: '7680' });
    const hh = h('input', { type: 'number', class: 'saisie', value: '720', min: '100', max: '7680' });
    const perso = h('div', { class: 'taille-perso', hidden: true }, champ('Largeur', l), champ('Hauteur', hh));
    const nom = saisie({ valeur: 'Mon écran', max: 60 });
    const formats = h(
      'div',
      { class: 'choix' },
      [...FORMATS_ECRAN, { id: 'perso', nom: 'Taille libre' }].map((f) =>
        h(
          'button',
          {
            type: 'button',
            class: 'choix-btn' + (f.id === format ? ' actif' : ''),
            dataset: { format: f.id },
            onclick: (ev) => {
              format = f.id;
              perso.hidden = f.id !== 'perso';
              for (const b of formats.children) b.classList.toggle('actif', b === ev.currentTarget);
            },
          },
          f.nom,
          f.l ? h('small', null, ` ${f.l} × ${f.h}`) : null,
        ),
      ),
    );
    const f = fenetre({
      titre: 'Nouvel écran',
      taille: 'petite',
      corps: [champ('Format', formats), perso, champ('Nom', nom)],
      boutons: [
        bouton('Annuler', { onclick: () => f.fermer() }),
        bouton('Créer', {
          classe: 'principal',
          onclick: async () => {
            const fmt = FORMATS_ECRAN.find((x) => x.id === format);
            const taille = fmt ? { l: fmt.l, h: fmt.h } : { l: Math.round(Number(l.value)) || 1280, h: Math.round(Number(hh.value)) || 720 };
            const e = await essayer(() => api.post('ecrans', { nom: nom.value.trim() || 'Mon écran', ...taille, elements: [] }), 'Écran créé');
            if (!e) return;
            fait = e;
            f.fermer();
          },
        }),
      ],
      surFermer: () => resolve(fait),
    });
  });
}

async function liste(conteneur) {
  conteneur.append(chargement());
  const [ecrans, adresses] = await Promise.all([api.get('ecrans').catch(() => []), api.get('adresses').catch(() => ({}))]);
  const lien = (e, cible) => `${String((cible === 'tiktok' ? adresses.tiktok : adresses.local) || location.origin).replace(/\/$/, '')}/e/${encodeURIComponent(e.id)}`;
  const recharger = () => {
    conteneur.replaceChildren();
    liste(conteneur);
  };
  conteneur.replaceChildren(
    h(
      'div',
      { class: 'entete-page' },
      h('div', null, h('h1', null, 'Mes écrans'), h('p', { class: 'sous-titre-page' }, 'Plusieurs overlays posés sur un seul lien.')),
      bouton('Nouvel écran', {
        icone: 'ajouter',
        classe: 'principal',
        onclick: async () => {
          const e = await nouvelEcran();
          if (e) location.hash = '#/ecran/' + encodeURIComponent(e.id);
        },
      }),
    ),
    Array.isArray(ecrans) && ecrans.length
      ? h(
          'div',
          { class: 'liste-ecrans' },
          ecrans.map((e) =>
            h(
              'article',
              { class: 'carte carte-ecran', dataset: { id: e.id } },
              h('a', { href: '#/ecran/' + encodeURIComponent(e.id) }, miniature(e)),
              h('strong', null, e.nom || 'Écran'),
              h('small', null, `${e.l} × ${e.h} · ${(e.elements || []).length} overlay${(e.elements || []).length > 1 ? 's' : ''}`),
              boutonIcone('menu', 'Actions de l’écran', (ev) =>
                menu(ev.currentTarget, [
                  { label: 'Modifier', icone: 'crayon', action: () => (location.hash = '#/ecran/' + encodeURIComponent(e.id)) },
                  { label: 'Copier le lien TikTok LIVE Studio', icone: 'lien', action: () => copierLienOverlay(lien(e, 'tiktok'), e.nom, 'tiktok') },
                  { label: 'Copier le lien OBS', icone: 'lien', action: () => copierLienOverlay(lien(e, 'obs'), e.nom, 'obs') },
                  {
                    label: 'Dupliquer',
                    icone: 'copier',
                    action: async () => {
                      if (await essayer(() => api.post('ecrans', copieEcran(e)), 'Écran dupliqué')) recharger();
                    },
                  },
                  '-',
                  {
                    label: 'Supprimer',
                    icone: 'poubelle',
                    rouge: true,
                    action: async () => {
                      if (!(await confirmer('Supprimer cet écran ?', `« ${e.nom || 'Écran'} » disparaît, son lien ne marchera plus.`, { oui: 'Supprimer', danger: true }))) return;
                      if ((await essayer(() => api.del('ecrans/' + encodeURIComponent(e.id)), 'Écran supprimé')) !== undefined) recharger();
                    },
                  },
                ]),
              ),
            ),
          ),
        )
      : videBloc('Aucun écran', 'Un écran réunit plusieurs overlays sous un seul lien.'),
  );
}

// Zones que TikTok couvre sur un téléphone (portrait), en fractions de l'écran.
const ZONES_TIKTOK = [
  { x: 0, y: 0, l: 1, h: 0.11 },
  { x: 0, y: 0.72, l: 0.78, h: 0.28 },
  { x: 0.85, y: 0.42, l: 0.15, h: 0.5 },
];

async function editeur(conteneur, id, ctx) {
  conteneur.append(chargement());
  const [ecran, lus] = await Promise.all([api.get('ecrans/' + encodeURIComponent(id)).catch(() => null), api.get('overlays').catch(() => null)]);
  if (!ecran) {
    conteneur.replaceChildren(videBloc('Écran introuvable', 'Il a peut-être été supprimé.', bouton('Mes écrans', { onclick: () => (location.hash = '#/ecrans') })));
    return;
  }
  const overlays = Array.isArray(lus?.overlays) ? lus.overlays : [];
  const e = { nom: ecran.nom || 'Mon écran', l: ecran.l || 1080, h: ecran.h || 1920, fond: ecran.fond || '', elements: (ecran.elements || []).map((x) => ({ ...x, id: x.id || idElement() })) };
  let choisi = null;
  let aimant = lire('kyv-aimant-ecran', '1') === '1';
  let zones = lire('kyv-zones-ecran', '0') === '1';
  let demo = false;

  // --- Enregistrement ---
  let minuteur = null;
  const sauver = () => {
    clearTimeout(minuteur);
    minuteur = null;
    const elements = e.elements.map((x, i) => ({ ...x, z: i }));
    return api.put('ecrans/' + encodeURIComponent(id), { nom: e.nom, l: e.l, h: e.h, fond: e.fond, elements }).catch((err) => console.error('écran', err));
  };
  const change = () => {
    clearTimeout(minuteur);
    minuteur = setTimeout(sauver, ATTENTE_ECRAN);
  };
  ctx.nettoyer(() => {
    if (minuteur !== null) sauver();
  });

  // --- Toile ---
  let fondVue = lire('kyv-fond-ecran', 'damier');
  if (!FONDS_VUE.some(([f]) => f === fondVue)) fondVue = 'damier';
  const toile = h('div', { class: 'toile-ecran fond-' + fondVue, style: { width: e.l + 'px', height: e.h + 'px', background: e.fond || '' } });
  const boite = h('div', { class: 'toile-ecran-boite' }, toile);
  let s = 1;
  const ajuster = () => {
    const l = boite.clientWidth || 600;
    const hmax = Math.max(300, innerHeight - 200);
    s = Math.min(l / e.l, hmax / e.h);
    toile.style.transform = `scale(${s})`;
    boite.style.height = Math.round(e.h * s) + 'px';
  };
  const cadres = new Map();
  const guides = h('div', { class: 'guides' });
  const zonesEl = h('div', { class: 'zones-tiktok' }, ZONES_TIKTOK.map((z) => h('span', { style: { left: z.x * 100 + '%', top: z.y * 100 + '%', width: z.l * 100 + '%', height: z.h * 100 + '%' } })));
  const calques = h('div', { class: 'calques-ecran' });

  const placer = (x) => {
    const c = cadres.get(x.id);
    if (!c) return;
    Object.assign(c.style, { left: x.x + 'px', top: x.y + 'px', width: x.l + 'px', height: x.h + 'px', opacity: String(x.opacite ?? 1), visibility: x.visible === false ? 'hidden' : 'visible' });
    c.classList.toggle('choisi', x.id === choisi);
  };
  const montrerGuides = (l) =>
    guides.replaceChildren(
      ...l.map((g) => h('span', { class: 'guide', style: g.axe === 'x' ? { left: g.v + 'px', top: 0, width: 1 / s + 'px', height: '100%' } : { top: g.v + 'px', left: 0, height: 1 / s + 'px', width: '100%' } })),
    );

  const glisser = (ev, x, taille) => {
    if (x.verrou) return;
    ev.preventDefault();
    ev.stopPropagation();
    const depart = { px: ev.clientX, py: ev.clientY, x: x.x, y: x.y, l: x.l, h: x.h };
    const bouger = (m) => {
      const dx = (m.clientX - depart.px) / s;
      const dy = (m.clientY - depart.py) / s;
      if (taille) {
        x.l = Math.max(TAILLE_MIN, Math.round(depart.l + dx));
        x.h = Math.max(TAILLE_MIN, Math.round(depart.h + dy));
      } else {
        let b = { x: depart.x + dx, y: depart.y + dy, l: x.l, h: x.h };
        let g = [];
        if (aimant) {
          const r = aimanter(b, e.elements.filter((o) => o !== x), e, AIMANT_PX / s);
          b = { ...b, x: r.x, y: r.y };
          g = r.guides;
        }
        x.x = Math.round(b.x);
        x.y = Math.round(b.y);
        montrerGuides(g);
      }
      placer(x);
      change();
    };
    const lacher = () => {
      removeEventListener('pointermove', bouger);
      removeEventListener('pointerup', lacher);
      montrerGuides([]);
    };
    addEventListener('pointermove', bouger);
    addEventListener('pointerup', lacher);
  };

  const choisir = (idx) => {
    choisi = idx;
    for (const x of e.elements) placer(x);
    dessinerCalques();
  };

  const dessinerToile = () => {
    for (const [k, c] of cadres) if (!e.elements.some((x) => x.id === k)) (c.remove(), cadres.delete(k));
    e.elements.forEach((x, i) => {
      let c = cadres.get(x.id);
      if (!c) {
        const poignee = h('span', { class: 'poignee-taille' });
        const cadre = h('iframe', { src: `/o/${encodeURIComponent(x.overlay)}/apercu`, title: x.nom || 'overlay', allow: 'autoplay' });
        // Un cadre qui se charge pendant la démo reçoit aussitôt les fausses données.
        cadre.addEventListener('load', () => demo && posterDonnees(cadre));
        c = h('div', { class: 'el-ecran', dataset: { id: x.id } }, cadre, poignee);
        c.addEventListener('pointerdown', (ev) => {
          const el = e.elements.find((o) => o.id === c.dataset.id);
          if (!el) return;
          choisir(el.id);
          glisser(ev, el, ev.target === poignee);
        });
        cadres.set(x.id, c);
        toile.append(c);
      }
      c.style.zIndex = String(i + 1);
      placer(x);
    });
    zonesEl.hidden = !zones || e.h < e.l;
    toile.append(zonesEl, guides);
  };

  const dessinerCalques = () => {
    calques.replaceChildren(
      ...e.elements.map((x, i) =>
        h(
          'div',
          { class: 'calque-ecran' + (x.id === choisi ? ' choisi' : ''), dataset: { id: x.id }, onclick: (ev) => !ev.target.closest('button, input') && choisir(x.id) },
          h('span', { style: { width: '10px', height: '10px', borderRadius: '3px', background: couleurOverlay(x.overlay) } }),
          h('span', { style: { flex: 1 } }, x.nom || overlays.find((o) => o.id === x.overlay)?.nom || x.overlay),
          boutonIcone('haut', 'Monter', () => deplacer(i, 1)),
          boutonIcone(x.verrou ? 'cle' : 'glisser', x.verrou ? 'Déverrouiller' : 'Verrouiller', () => ((x.verrou = !x.verrou), dessinerCalques(), change())),
          boutonIcone(x.visible === false ? 'moins' : 'oeil', x.visible === false ? 'Montrer' : 'Cacher', () => ((x.visible = x.visible === false), placer(x), dessinerCalques(), change())),
          boutonIcone('poubelle', 'Retirer', () => retirer(x.id), 'rouge'),
        ),
      ),
    );
    const x = e.elements.find((o) => o.id === choisi);
    if (x) calques.append(champ('Opacité', curseur({ min: 0, max: 1, pas: 0.05, valeur: x.opacite ?? 1, surChange: (v) => ((x.opacite = v), placer(x), change()) })));
  };

  const deplacer = (i, d) => {
    const j = i + d;
    if (j < 0 || j >= e.elements.length) return;
    [e.elements[i], e.elements[j]] = [e.elements[j], e.elements[i]];
    dessinerToile();
    dessinerCalques();
    change();
  };
  const retirer = (idEl) => {
    e.elements = e.elements.filter((x) => x.id !== idEl);
    if (choisi === idEl) choisi = null;
    dessinerToile();
    dessinerCalques();
    change();
  };
  const ajouter = (o) => {
    const l = Math.round(e.l / 2);
    const x = { id: idElement(), overlay: o.id, nom: o.nom || o.type, x: Math.round(e.l / 4), y: Math.round(e.h / 4), l, h: Math.round((l * 9) / 16), opacite: 1, visible: true };
    e.elements.push(x);
    choisi = x.id;
    dessinerToile();
    dessinerCalques();
    change();
  };

  // --- Touches ---
  const touche = (ev) => {
    if (ev.target instanceof Element && ev.target.closest('input, textarea, select, [contenteditable]')) return;
    if (document.querySelector('.voile')) return;
    const x = e.elements.find((o) => o.id === choisi);
    if (ev.key === 'Escape') return choisir(null);
    if (!x) return;
    const pas = ev.shiftKey ? 10 : 1;
    const fleches = { ArrowLeft: [-pas, 0], ArrowRight: [pas, 0], ArrowUp: [0, -pas], ArrowDown: [0, pas] };
    if (fleches[ev.key]) {
      ev.preventDefault();
      if (x.verrou) return;
      x.x += fleches[ev.key][0];
      x.y += fleches[ev.key][1];
      placer(x);
      change();
    } else if (ev.key === 'Delete') {
      ev.preventDefault();
      retirer(x.id);
    } else if ((ev.ctrlKey || ev.metaKey) && (ev.key === 'd' || ev.key === 'D')) {
      ev.preventDefault();
      const c = { ...x, id: idElement(), x: x.x + 30, y: x.y + 30 };
      e.elements.push(c);
      choisi = c.id;
      dessinerToile();
      dessinerCalques();
      change();
    }
  };
  document.addEventListener('keydown', touche);
  ctx.nettoyer(() => document.removeEventListener('keydown', touche));

  // --- Démo : un faux direct (données) puis de faux événements dans chaque cadre ---
  let minuteurDemo = null;
  const TYPES_DEMO = ['gift', 'follow', 'like', 'chat', 'share'];
  const poster = (iframe, m) => iframe?.contentWindow?.postMessage({ kyv: 1, ...m }, location.origin);
  function posterDonnees(iframe) {
    poster(iframe, { t: 'donnees', d: fausseDonnees() });
  }
  const basculerDemo = (v) => {
    demo = v;
    clearInterval(minuteurDemo);
    if (!v) return;
    for (const c of cadres.values()) posterDonnees(c.querySelector('iframe'));
    minuteurDemo = setInterval(() => {
      const evt = { ...fauxEvenement(TYPES_DEMO[Math.floor(Math.random() * TYPES_DEMO.length)]), test: true, essaiLocal: true };
      for (const c of cadres.values()) poster(c.querySelector('iframe'), { t: 'evt', d: evt });
    }, 1500);
  };
  ctx.nettoyer(() => clearInterval(minuteurDemo));

  const nom = saisie({ valeur: e.nom, max: 60, surSaisie: (v) => ((e.nom = String(v).slice(0, 60)), change()) });
  conteneur.replaceChildren(
    h('div', { class: 'entete-page' }, h('div', null, champ('Nom', nom), h('small', null, `${e.l} × ${e.h}`)), bouton('Mes écrans', { onclick: () => (location.hash = '#/ecrans') })),
    h(
      'div',
      { class: 'editeur-ecran' },
      boite,
      h(
        'aside',
        null,
        champ(
          'Ajouter un overlay',
          deroulant({ options: overlays.map((o) => ({ v: o.id, l: o.nom || o.type, sous: o.type })), valeur: '', vide: 'Choisir…', recherche: overlays.length > 8, surChange: (v) => v && ajouter(overlays.find((o) => o.id === v)) }),
        ),
        calques,
        ligneInter('Aimant', 'Bords et centres se collent', aimant, (v) => ((aimant = v), ecrire('kyv-aimant-ecran', v ? '1' : '0'))),
        ligneInter('Zones couvertes par TikTok', 'Sur un téléphone, en portrait', zones, (v) => ((zones = v), ecrire('kyv-zones-ecran', v ? '1' : '0'), dessinerToile())),
        ligneInter('Démo', 'De fausses données et de faux événements dans chaque cadre', demo, basculerDemo),
        champ(
          'Fond de la vue',
          choix(FONDS_VUE, fondVue, (f) => {
            toile.classList.replace('fond-' + fondVue, 'fond-' + f);
            fondVue = f;
            ecrire('kyv-fond-ecran', f);
          }),
        ),
      ),
    ),
  );
  toile.addEventListener('pointerdown', (ev) => ev.target === toile && choisir(null));
  dessinerToile();
  dessinerCalques();
  ajuster();
  const obs = typeof ResizeObserver === 'function' ? new ResizeObserver(ajuster) : null;
  obs?.observe(boite);
  ctx.nettoyer(() => obs?.disconnect());
}

export default {
  async rendre(conteneur, args, ctx) {
    if (ctx.route === 'ecran' && args[0]) return editeur(conteneur, args[0], ctx);
    return liste(conteneur);
  },
};
