// Boîte à outils des jeux compagnons pour les pages : la vue des jeux gardée
// 3,5 s, images des jeux, champs des réglages d'une action, écriteau et bloc
// du webhook d'une action, tuile d'action, scène d'un jeu. Les calculs sans
// DOM sont dans jeux-calculs.js (réexportés ici).

import { api, imageDistante } from './api.js';
import { emettreLocal } from './app.js';
import { analyserWebhook, cacheJeux, decouperNom, descriptionsChamps, jeuDeScene, masquerCle } from './jeux-calculs.js';
import { bulle, choixMedia, copier, deroulant, h, icone, interrupteur, saisie } from './ui.js';

export * from './jeux-calculs.js';

const cache = cacheJeux((forcer) => api.get(forcer ? 'jeux?forcer=1' : 'jeux'));
export const chargerJeux = (forcer = false) => cache.charger(forcer);
export const oublierJeux = () => cache.oublier();

// --- Images ---------------------------------------------------------------------

export const imageJeu = (jeu) => (jeu?.image || jeu?.imageSecours ? imageDistante(jeu.image || jeu.imageSecours) : '');

export function imgJeu(jeu, classe = 'jeu-img') {
  const img = h('img', { class: classe, src: imageJeu(jeu), alt: '', loading: 'lazy' });
  let secours = Boolean(jeu?.image && jeu?.imageSecours);
  img.addEventListener('error', () => {
    if (secours) {
      secours = false;
      img.src = imageDistante(jeu.imageSecours);
    } else img.style.visibility = 'hidden';
  });
  if (!img.getAttribute('src')) img.style.visibility = 'hidden';
  return img;
}

export const aAffiche = (jeu) => Boolean(jeu?.imagePortrait);

export function imgAffiche(jeu, classe = 'jeu-affiche') {
  if (!aAffiche(jeu)) return imgJeu(jeu, classe);
  const img = h('img', { class: classe, src: imageDistante(jeu.imagePortrait), alt: '', loading: 'lazy' });
  let secours = Boolean(imageJeu(jeu));
  img.addEventListener('error', () => {
    if (secours) {
      secours = false;
      img.src = imageJeu(jeu);
    } else img.style.visibility = 'hidden';
  });
  return img;
}

// --- Champs des réglages ------------------------------------------------------------

export function champsReglages(action, valeurs, surChange) {
  const descriptions = descriptionsChamps(action, valeurs);
  if (!descriptions.length) return [h('p', { class: 'champ-aide' }, "Cette action n'a rien à régler.")];
  return descriptions.map((d) => {
    const changer = (v) => surChange?.(d.cle, v);
    let controle;
    if (d.type === 'boolean') {
      controle = interrupteur(d.valeur === true || d.valeur === 'true', changer);
      if (d.verrou) controle.disabled = true;
      return h('div', { class: 'champ champ-inter', dataset: { cle: d.cle } }, h('span', { class: 'champ-label' }, d.label), controle, d.aide ? h('span', { class: 'champ-aide' }, d.aide) : null);
    }
    if (d.type === 'son' || d.type === 'image' || d.type === 'media') controle = choixMedia(d.valeur, changer, { sorte: d.type });
    else if (d.type === 'select')
      controle = deroulant({ options: d.options.map((o) => ({ v: o.valeur, l: o.label })), valeur: d.valeur, recherche: d.recherche, surChange: changer });
    else if (d.type === 'number') {
      const e = h('input', { type: 'number', class: 'saisie nombre', min: d.min, max: d.max, step: d.pas ?? 'any' });
      e.value = d.valeur ?? '';
      e.addEventListener('change', () => changer(e.value === '' ? '' : Number(e.value)));
      controle = h('span', { class: 'saisie-unite' }, e, d.unite ? h('span', { class: 'unite' }, d.unite) : null);
    } else controle = saisie({ valeur: d.valeur ?? '', surChange: changer });
    if (d.verrou) controle.querySelectorAll?.('input, button, select, textarea').forEach((x) => (x.disabled = true));
    if (d.verrou && 'disabled' in controle) controle.disabled = true;
    return h('label', { class: 'champ', dataset: { cle: d.cle } }, h('span', { class: 'champ-label' }, d.label), controle, d.aide ? h('span', { class: 'champ-aide' }, d.aide) : null);
  });
}

// --- Webhook d'une action ------------------------------------------------------------

export function ecriteauWebhook(adresse) {
  const w = analyserWebhook(adresse);
  if (!w) return null;
  return h(
    'button',
    {
      type: 'button',
      class: 'ecriteau-webhook',
      title: 'Webhook de cette action (clic = copier)\n' + masquerCle(adresse),
      onclick: async (e) => {
        e.stopPropagation();
        if (await copier(adresse)) bulle('Webhook copié');
      },
    },
    icone('webhook'),
    `hook/${w.jeu}/${w.action}`,
  );
}

export function blocWebhookRegle(reaction) {
  const adresse = h('code', { class: 'webhook-adresse' });
  const etat = h('p', { class: 'champ-aide webhook-reglages' });
  let avant = null;
  const bloc = h(
    'div',
    { class: 'bloc-webhook' },
    h('div', { class: 'bloc-webhook-tete' }, h('strong', null, 'Webhook de cette action'), h('span', { class: 'badge-cle' }, 'Se met à jour tout seul')),
    h('p', { class: 'champ-aide' }, 'Tu ne branches pas ton live dans SOLK (TikFinity, Tik360…) ? Colle ce lien dans ton logiciel et associe-le à ton cadeau : il fait exactement ce que dit la règle.'),
    adresse,
    h('button', { type: 'button', class: 'btn petit', onclick: async () => (await copier(reaction.url || '')) && bulle('Webhook copié : il fait ce que dit la règle') }, icone('copier'), 'Copier'),
    etat,
  );
  bloc.mettreAJour = () => {
    const url = reaction.url || '';
    adresse.textContent = masquerCle(url);
    const w = analyserWebhook(url);
    etat.textContent = w ? 'Réglages dans le lien : ' + (w.ordre.length ? w.ordre.map((k) => `${k} = ${w.params[k]}`).join(' · ') : 'ceux du jeu') : '';
    if (avant !== null && avant !== url) {
      bloc.classList.remove('eclaire');
      void bloc.offsetWidth;
      bloc.classList.add('eclaire');
    }
    avant = url;
  };
  bloc.mettreAJour();
  return bloc;
}

// --- Tuile d'action -------------------------------------------------------------------

export function tuileAction(action, taille = 36) {
  const style = { width: taille + 'px', height: taille + 'px' };
  if (action?.vignette) return h('img', { class: 'tuile-jeu-action', src: imageDistante(action.vignette), alt: '', style });
  const { emoji } = decouperNom(action?.nom);
  if (emoji) return h('span', { class: 'tuile-jeu-action', style: { ...style, fontSize: taille / 2 + 'px' } }, emoji);
  return h('span', { class: 'tuile-jeu-action', style }, icone('manette'));
}

// --- Scène d'un jeu -----------------------------------------------------------------

export async function sceneDuJeu(jeu, { creer = true } = {}) {
  const id = typeof jeu === 'string' ? jeu : jeu?.id;
  const r = await api.get('scenes').catch(() => null);
  const scenes = Array.isArray(r) ? r : r?.scenes || [];
  const liee = scenes.find((s) => s.jeu === id);
  if (liee) return liee.id;
  for (const s of scenes) {
    if (s.jeu || !(Array.isArray(s.regles) ? s.regles.length : Number(s.regles) > 0)) continue;
    const entiere = await api.get('scenes/' + encodeURIComponent(s.id)).catch(() => null);
    if (entiere && jeuDeScene(entiere) === id) return s.id;
  }
  if (!creer) return '';
  const neuve = await api.post('scenes', { nom: (typeof jeu === 'object' && jeu?.nom) || id, jeu: id }).catch(() => null);
  if (!neuve?.id) return '';
  emettreLocal('scenes-changees');
  return neuve.id;
}
