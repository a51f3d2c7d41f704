// Tableau de bord : l'état du live d'un coup d'œil, les chiffres, les premiers
// pas, la scène active, le top et les derniers lives.

import { appliquerEvenement, chiffresAccueil, enteteAccueil, salutation } from '../accueil-calculs.js';
import { api, imageDistante } from '../api.js';
import { basculerDirect, ouvrirTesteur, seConnecter } from '../app.js';
import { bandeauCleEuler, bandeauCompteQVN } from '../compte-qvn.js';
import { zoneEvenements } from '../evenements.js';
import { logoNoyau } from '../noyau.js';
import { carteTuto } from '../tuto.js';
import { avatar, bouton, chargement, essayer, fmt, h, icone } from '../ui.js';
import { ecrireLocal as ecrireStockage, lireLocal as lireStockage } from '../stockage.js';

// Bloc repliable, fermé au départ, son état retenu sous "kyv-acc-<nom>".
function repliable(nom, titre, corps, lien) {
  const d = h('details', { class: 'acc-repliable carte', open: lireStockage('kyv-acc-' + nom) === '1', dataset: { bloc: nom } }, h('summary', null, h('span', { class: 'acc-titre-bloc' }, titre), lien), corps);
  d.addEventListener('toggle', () => ecrireStockage('kyv-acc-' + nom, d.open ? '1' : '0'));
  return d;
}

export default {
  async rendre(conteneur, args, ctx) {
    conteneur.append(chargement());
    let donnees = await api.get('accueil').catch(() => null);
    if (!donnees) {
      conteneur.replaceChildren(h('div', { class: 'vide-bloc' }, logoNoyau('vide-logo'), h('h3', null, 'SOLK ne répond pas'), h('p', null, 'Il redémarre peut-être : réessaie dans un instant.')));
      return;
    }
    let etatLive = donnees.etat || {};
    const reglages = () => ctx.etat.reglages || {};
    const pret = () => Boolean((reglages().connexion?.pseudo || etatLive.connexion?.pseudo) && donnees.cleEnregistree);

    const entete = h('section', { class: 'acc-entete carte' });
    const chiffresEl = h('section', { class: 'acc-chiffres' });
    const taches = h('section', { class: 'acc-taches' });
    const scene = h('section', { class: 'acc-scene' });
    const top = h('div', { class: 'acc-top' });
    const lives = h('div', { class: 'acc-lives' });
    const titreTop = h('span');
    let chiffres = [];

    const dessinerEntete = () => {
      const c = etatLive.connexion || {};
      const e = enteteAccueil({ connexion: c, live: etatLive.live, pret: pret() });
      const direct = c.etat === 'direct';
      const faire = {
        panneau: () => basculerDirect(true),
        forfait: () => (location.hash = '#/reglages/connexion'),
        tester: () => ouvrirTesteur(),
        brancher: () => essayer(() => api.post('connexion', {})),
        configurer: () => (location.hash = '#/reglages/connexion'),
      };
      entete.replaceChildren(
        h(
          'div',
          { class: 'acc-entete-textes' },
          h('span', { class: 'acc-marque etat-' + (c.etat || 'hors') }, h('span', { class: 'pastille-etat' }), e.marque),
          h('h1', null, salutation(new Date(), reglages().prenom)),
          h('p', null, e.phrase),
          e.action ? bouton(e.action.label, { classe: 'principal', icone: e.action.id === 'brancher' ? 'lecture' : 'fleche', onclick: faire[e.action.id] }) : null,
        ),
        h('div', { class: 'acc-logo' + (direct ? ' brille' : '') }, logoNoyau('acc-logo-img')),
      );
    };

    const dessinerChiffres = (bosses = []) => {
      chiffresEl.replaceChildren(
        chiffres.map((c) => h('div', { class: 'acc-chiffre carte' + (bosses.includes(c.id) ? ' bosse' : ''), dataset: { chiffre: c.id } }, h('span', { class: 'acc-valeur' }, fmt.court(c.valeur)), h('span', { class: 'acc-label' }, c.label))),
      );
    };

    const dessinerTaches = async () => {
      const overlays = await api.get('overlays').catch(() => []);
      const liste = [
        { fait: pret(), label: 'Brancher mon live', vers: '#/reglages/connexion', icone: 'cle' },
        { fait: ctx.etat.scenes.length > 0, label: 'Créer une scène', vers: '#/scenes', icone: 'scene' },
        { fait: (Array.isArray(overlays) ? overlays : overlays?.overlays || []).length > 0, label: 'Ajouter un overlay', vers: '#/galerie', icone: 'overlay' },
      ];
      taches.replaceChildren(
        liste.some((t) => !t.fait)
          ? [
              h('h2', null, 'Pour bien démarrer :'),
              h(
                'div',
                { class: 'acc-taches-liste' },
                liste.map((t) => h('a', { class: 'acc-tache carte' + (t.fait ? ' faite' : ''), href: t.vers }, icone(t.fait ? 'ok' : t.icone), h('span', null, t.label))),
              ),
            ]
          : null,
      );
    };

    const dessinerScene = async () => {
      const id = ctx.etat.sceneActive || etatLive.sceneActive;
      const s = id ? await api.get('scenes/' + encodeURIComponent(id)).catch(() => null) : null;
      if (!s) {
        scene.replaceChildren(h('div', { class: 'acc-sans-scene carte' }, icone('scene'), h('p', null, 'Aucune scène active : ses règles décident ce que font les cadeaux.'), bouton('Mes scènes', { onclick: () => (location.hash = '#/scenes') })));
        return;
      }
      scene.replaceChildren(
        h(
          'a',
          { class: 'acc-scene-lien carte', href: '#/scene/' + encodeURIComponent(s.id) },
          s.image ? h('img', { class: 'acc-scene-img', src: imageDistante(s.image), alt: '' }) : h('span', { class: 'acc-scene-img sans' }, icone('scene')),
          h('span', { class: 'acc-scene-textes' }, h('small', null, 'Scène active'), h('strong', null, s.nom)),
          icone('droite'),
        ),
      );
    };

    const dessinerTop = () => {
      const enLive = Boolean(etatLive.live);
      titreTop.textContent = enLive ? 'Top de ce live' : 'Top du mois';
      const l = (donnees.donnees?.classements?.[enLive ? 'live' : 'mois'] || []).slice(0, 5);
      top.replaceChildren(
        l.length
          ? l.map((x) => h('div', { class: 'acc-top-ligne' }, h('span', { class: 'acc-rang' }, String(x.rang)), avatar(x.user?.pic, x.user?.nick, 28), h('span', { class: 'acc-nom' }, x.user?.nick || '?'), h('strong', null, fmt.court(x.valeur))))
          : h('p', { class: 'vide' }, "Personne pour l'instant."),
      );
    };

    const dessinerLives = () => {
      const l = (donnees.lives || []).slice(0, 4);
      const max = Math.max(1, ...l.map((x) => Number(x.pts) || 0));
      lives.replaceChildren(
        l.length
          ? l.map((x) =>
              h(
                'a',
                { class: 'acc-live', href: '#/live/' + encodeURIComponent(x.id) },
                h('span', { class: 'acc-live-date' }, fmt.dateHeure(x.debut)),
                h('span', { class: 'acc-barre' }, h('span', { style: { width: Math.max(4, ((Number(x.pts) || 0) / max) * 100) + '%' } })),
                h('span', { class: 'acc-live-pts' }, fmt.court(x.pts || 0) + ' pièces'),
              ),
            )
          : h('p', { class: 'vide' }, 'Tes lives apparaîtront ici.'),
      );
    };

    const recalculer = () => {
      chiffres = chiffresAccueil({ live: etatLive.live, mois: donnees.mois, spectateurs: etatLive.connexion?.spectateurs });
      dessinerChiffres();
      dessinerTop();
      dessinerLives();
    };

    conteneur.replaceChildren(
      bandeauCompteQVN(ctx),
      bandeauCleEuler(),
      entete,
      zoneEvenements({ lien: true }),
      carteTuto(),
      chiffresEl,
      taches,
      scene,
      h(
        'div',
        { class: 'acc-blocs' },
        repliable('top', titreTop, top, h('a', { class: 'acc-tout', href: '#/classement' }, 'Tout voir')),
        repliable('lives', 'Derniers lives', lives, h('a', { class: 'acc-tout', href: '#/analytics' }, 'Statistiques')),
      ),
    );
    dessinerEntete();
    recalculer();
    dessinerTaches();
    dessinerScene();

    // En direct, l'en-tête suit les minutes.
    const minute = setInterval(() => {
      if (etatLive.connexion?.etat === 'direct') dessinerEntete();
    }, 60000);
    ctx.nettoyer(() => clearInterval(minute));
    let relire = 0;
    ctx.nettoyer(() => clearTimeout(relire));

    ctx.sur('etat', (d) => {
      if (!d || typeof d !== 'object') return;
      const avant = etatLive.connexion?.etat === 'direct';
      etatLive = { ...etatLive, ...d };
      dessinerEntete();
      if (avant !== (etatLive.connexion?.etat === 'direct')) {
        clearTimeout(relire);
        relire = setTimeout(async () => {
          const r = await api.get('accueil').catch(() => null);
          if (!r) return;
          donnees = r;
          etatLive = r.etat || etatLive;
          recalculer();
        }, 600);
      }
    });
    ctx.sur('evt', (e) => {
      const bosses = appliquerEvenement(chiffres, e, Boolean(etatLive.live));
      if (bosses.length) dessinerChiffres(bosses);
    });
    ctx.sur('donnees', (d) => {
      if (d && typeof d === 'object') {
        donnees.donnees = d;
        dessinerTop();
      }
    });
    ctx.surLocal('scene-active', () => dessinerScene());
    ctx.surLocal('reglages', () => {
      dessinerEntete();
      dessinerTaches();
    });
  },
};
