// Bandeau de netteté de TikTok LIVE Studio, en haut des pages d'overlays : état
// lu aussitôt puis toutes les 5 s tant qu'il est affiché.

import { api } from './api.js';
import { bandeauNettete } from './overlays-calculs.js';
import { bouton, bulle, essayer, h, icone } from './ui.js';

export const RELIRE_NETTETE = 5000;

export function bandeauNetteteTikTok(ctx) {
  const el = h('div', { class: 'bandeau-nettete', hidden: true, role: 'status' });
  let fait = null;
  let minuteur = null;
  const dessiner = (etat) => {
    const b = bandeauNettete(etat, fait);
    el.hidden = !b;
    if (!b) return el.replaceChildren();
    if (b.sorte === 'ameliorer') {
      el.replaceChildren(
        icone('eclair'),
        h(
          'div',
          { class: 'bandeau-nettete-textes' },
          h('strong', null, `${b.n} overlay${b.n > 1 ? 's' : ''} agrandi${b.n > 1 ? 's' : ''} sur ton live peu${b.n > 1 ? 'vent' : 't'} être bien plus net${b.n > 1 ? 's' : ''}`),
          h('small', null, b.studioOuvert ? 'Ferme TikTok LIVE Studio, puis reviens ici : SOLK réécrit ses réglages quand il est fermé.' : 'SOLK réécrit les réglages de TikTok LIVE Studio (une copie est gardée).'),
        ),
        bouton(b.studioOuvert ? 'TikTok LIVE Studio est ouvert' : 'Rendre net', {
          classe: 'principal',
          desactive: b.studioOuvert,
          onclick: async () => {
            const r = await essayer(() => api.post('tiktok-nettete', { action: 'ameliorer' }));
            if (!r) return;
            fait = r;
            dessiner(r.etat);
          },
        }),
      );
    } else {
      el.replaceChildren(
        icone('check'),
        h('div', { class: 'bandeau-nettete-textes' }, h('strong', null, `${b.n} overlay${b.n > 1 ? 's sont' : ' est'} maintenant net${b.n > 1 ? 's' : ''} dans TikTok LIVE Studio`)),
        b.secours
          ? bouton('Annuler', {
              onclick: async () => {
                const r = await essayer(() => api.post('tiktok-nettete', { action: 'annuler' }));
                if (!r) return;
                bulle('TikTok LIVE Studio remis comme avant');
                fait = null;
                dessiner(r.etat);
              },
            })
          : null,
      );
    }
  };
  const lire = async () => {
    if (!el.isConnected && minuteur !== null && !document.contains(el)) return;
    const etat = await api.get('tiktok-nettete').catch(() => null);
    if (etat) dessiner(etat);
  };
  lire();
  minuteur = setInterval(() => {
    if (el.isConnected && !document.hidden) lire();
  }, RELIRE_NETTETE);
  ctx?.nettoyer?.(() => clearInterval(minuteur));
  return el;
}
