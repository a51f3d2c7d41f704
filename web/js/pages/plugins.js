// Réglages des liens avec d'autres programmes : le moteur des jeux QVN, un
// serveur Minecraft par RCON et OBS Studio. Les mots de passe partent dans
// les secrets du serveur et ne reviennent jamais : la page n'en montre que l'existence.

import { api } from '../api.js';
import { formulaireReglages } from '../reglages-formulaire.js';
import { bouton, bulle, enregistrerTypeChamp, essayer, h, saisie } from '../ui.js';

enregistrerTypeChamp('motdepasse', (c, valeur, changer, valeurs) => {
  const enregistre = Boolean(c.enregistre?.(valeurs));
  const entree = saisie({ type: 'password', placeholder: enregistre ? '•••••• (enregistré)' : 'mot de passe', surChange: (v) => changer(String(v)) });
  entree.autocomplete = 'new-password';
  return entree;
});

export default {
  async rendre(conteneur, args, ctx) {
    const reglages = (await api.get('reglages').catch(() => null)) || {};
    const sections = [
      {
        section: 'Moteur des jeux QVN',
        champs: [
          { cle: 'plugins.qvn.actif', type: 'interrupteur', label: 'Parler au moteur des jeux' },
          { cle: 'plugins.qvn.adresse', type: 'texte', label: 'Adresse du moteur', aide: 'Vide : celle que le moteur annonce sur ce PC.', si: 'plugins.qvn.actif' },
        ],
      },
      {
        section: 'Minecraft (RCON)',
        champs: [
          { cle: 'plugins.rcon.actif', type: 'interrupteur', label: 'Envoyer des commandes à un serveur Minecraft' },
          { cle: 'plugins.rcon.hote', type: 'texte', label: 'Adresse du serveur', si: 'plugins.rcon.actif' },
          { cle: 'plugins.rcon.port', type: 'nombre', label: 'Port RCON', min: 1, max: 65535, si: 'plugins.rcon.actif' },
          { cle: 'plugins.rcon.motdepasse', type: 'motdepasse', label: 'Mot de passe RCON', enregistre: (v) => v.plugins?.rcon?.motdepasseEnregistre, si: 'plugins.rcon.actif' },
        ],
      },
      {
        section: 'OBS Studio',
        champs: [
          { cle: 'plugins.obs.actif', type: 'interrupteur', label: 'Piloter OBS Studio', aide: 'Par obs-websocket (Outils › Paramètres du serveur WebSocket dans OBS).' },
          { cle: 'plugins.obs.hote', type: 'texte', label: 'Adresse', si: 'plugins.obs.actif' },
          { cle: 'plugins.obs.port', type: 'nombre', label: 'Port', min: 1, max: 65535, si: 'plugins.obs.actif' },
          { cle: 'plugins.obs.motdepasse', type: 'motdepasse', label: 'Mot de passe', enregistre: (v) => v.plugins?.obs?.motdepasseEnregistre, si: 'plugins.obs.actif' },
        ],
      },
    ];
    const commande = saisie({ valeur: 'list' });
    conteneur.append(
      h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'OBS, Minecraft et moteur des jeux'), h('p', null, 'Les programmes que tes règles peuvent piloter.'))),
      formulaireReglages(sections, reglages, ctx),
      h(
        'section',
        { class: 'carte reglages-carte' },
        h('h3', null, 'Essayer'),
        h(
          'div',
          { class: 'boutons-cle' },
          commande,
          bouton('Envoyer à Minecraft', { icone: 'code', onclick: () => essayer(() => api.post('rcon/tester', { commande: commande.value }), 'Minecraft a répondu') }),
          bouton('Lire les scènes d’OBS', {
            icone: 'camera',
            onclick: async () => {
              const l = await essayer(() => api.get('obs/scenes'));
              if (Array.isArray(l)) bulle(`OBS répond : ${l.length} scène${l.length > 1 ? 's' : ''}`);
            },
          }),
        ),
      ),
    );
  },
};
