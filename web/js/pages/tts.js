// Réglages de la voix : la lecture du chat, les remerciements, la liste des
// voix du PC et une phrase d'essai.

import { api } from '../api.js';
import { formulaireReglages } from '../reglages-formulaire.js';
import { bouton, champ, essayer, h, saisie } from '../ui.js';

export default {
  async rendre(conteneur, args, ctx) {
    const [reglages, voix] = await Promise.all([api.get('reglages').catch(() => null), api.get('voix').catch(() => null)]);
    const options = [['', 'Celle du système'], ...(voix?.voix || []).map((v) => [v.nom, v.nom, '', [v.langue, v.genre].filter(Boolean).join(' · ')])];
    const sections = [
      {
        section: 'La voix',
        champs: [
          { cle: 'tts.actif', type: 'interrupteur', label: 'Lire à voix haute', aide: 'La voix lit le chat et remercie, selon les réglages ci-dessous.' },
          { cle: 'tts.voix', type: 'liste', label: 'Voix', options, recherche: options.length > 8 },
          { cle: 'tts.vitesse', type: 'nombre', label: 'Vitesse', min: -10, max: 10 },
          { cle: 'tts.volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%' },
        ],
      },
      {
        section: 'Le chat',
        champs: [
          { cle: 'tts.chat', type: 'interrupteur', label: 'Lire les messages du chat' },
          { cle: 'tts.seulement', type: 'choix', label: 'Les messages de', options: [['tous', 'Tout le monde'], ['followers', 'Followers'], ['abonnes', 'Abonnés'], ['fans', 'Club de fans'], ['mods', 'Modérateurs']], si: 'tts.chat' },
          { cle: 'tts.commande', type: 'texte', label: 'Seulement ceux qui commencent par', aide: 'Vide : tous les messages. Sinon, par exemple « !dis ».', si: 'tts.chat' },
          { cle: 'tts.lirePseudo', type: 'interrupteur', label: 'Dire le pseudo avant le message', si: 'tts.chat' },
          { cle: 'tts.liens', type: 'interrupteur', label: 'Lire les liens', si: 'tts.chat' },
          { cle: 'tts.longueurMax', type: 'nombre', label: 'Longueur maximum', min: 0, max: 500, unite: 'caractères', aide: '0 : sans limite.', si: 'tts.chat' },
          { cle: 'tts.motsInterdits', type: 'texte', label: 'Mots interdits', aide: 'Séparés par des virgules : un message qui en contient un n’est pas lu.', si: 'tts.chat' },
          { cle: 'tts.attenteMax', type: 'nombre', label: 'Messages en attente au plus', min: 1, max: 50 },
        ],
      },
      {
        section: 'Les remerciements',
        champs: [
          { cle: 'tts.cadeaux', type: 'interrupteur', label: 'Remercier pour les cadeaux' },
          { cle: 'tts.texteCadeau', type: 'texte', label: 'Phrase d’un cadeau', variables: ['pseudo', 'nombre', 'cadeau'], si: 'tts.cadeaux' },
          { cle: 'tts.follows', type: 'interrupteur', label: 'Remercier pour les follows' },
          { cle: 'tts.texteFollow', type: 'texte', label: 'Phrase d’un follow', variables: ['pseudo'], si: 'tts.follows' },
        ],
      },
    ];
    const phrase = saisie({ valeur: 'Bonjour ! Je suis la voix de SOLK.' });
    conteneur.append(
      h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'Voix de lecture'), h('p', null, 'La voix du PC lit ton chat et remercie tes spectateurs.'))),
      formulaireReglages(sections, reglages, ctx),
      h(
        'section',
        { class: 'carte reglages-carte' },
        h('h3', null, 'Essayer'),
        champ('Phrase', phrase),
        bouton('Écouter', { icone: 'voix', onclick: () => essayer(() => api.post('voix/tester', { texte: phrase.value, voix: ctx.etat.reglages?.tts?.voix || '' })) }),
      ),
    );
  },
};
