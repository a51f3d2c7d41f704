// Page d'une scène : son en-tête, ses règles par familles (filtres, tris,
// sélection, interrupteur, quantité, musique, test, copie, suppression,
// atelier), le panneau des cadeaux, l'onglet des overlays et celui des
// VIP d'un jeu.

import { api, catalogueCadeaux, imageDistante } from '../api.js';
import { emettreLocal } from '../app.js';
import { badgeIcone, cadeauxDe, declencheur, reaction, resumeCondition, resumeDeclencheur, resumeReaction } from '../commun.js';
import { chargerJeux, ecriteauWebhook, imgJeu, jeuDeScene, jeuParId, lireActionJeu, tuileAction } from '../jeux.js';
import { etatCourt } from '../jeux-calculs.js';
import { ouvrirAtelier } from '../regles-atelier.js';
import { actionPrincipale, changerQuantite, deplacerDansFamille, familleDe, grouperRegles, quantiteDe, titreRegle } from '../regles-familles.js';
import { sansScene } from '../regles-modele.js';
import { ecrireLocal, lireLocal } from '../stockage.js';
import { ouvrirPartage, ouvrirTransfert } from '../transfert.js';
import { formulaireScene } from './scenes.js';
import { lancerJeu } from './jeux.js';
import { ongletVip } from './vip.js';
import { bouton, boutonIcone, chargement, choixMedia, confirmer, copier, curseur, essayer, fenetre, fmt, glisserTrier, h, icone, interrupteur, ligneInter, menu, recherche, saisie, videBloc } from '../ui.js';
import { contientMots } from '../ui-calculs.js';

// Attente avant d'enregistrer une quantité changée au compteur.
export const ATTENTE_QUANTITE = 650;

const SORTES = [
  ['main', 'Rangement à la main'],
  ['prix', 'Par prix du cadeau'],
  ['nom', 'Par nom'],
];

// Le prix qui range une règle : les pièces du plus cher de ses cadeaux, sinon son `min`.
const prixRegle = (r) => Math.max(0, ...cadeauxDe(r.declencheur).map((c) => Number(c.coins) || 0), Number(r.declencheur?.min) || 0);

function telecharger(nom, texte) {
  const url = URL.createObjectURL(new Blob([texte], { type: 'application/json' }));
  const a = h('a', { href: url, download: nom, hidden: true });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}


export default {
  async rendre(conteneur, args, ctx) {
    const id = args[0];
    const onglet = args[1] === 'overlays' || args[1] === 'vip' ? args[1] : 'regles';
    conteneur.append(chargement());
    // Jeux et overlays lus en même temps que la scène ; un moteur lent n'attarde pas la liste.
    const annexes = Promise.all([chargerJeux(), api.get('overlays').catch(() => null)]);
    // Le catalogue des cadeaux est prêt quand l'atelier s'ouvre.
    catalogueCadeaux().catch(() => null);
    let annexesLues = false;
    annexes.then(() => (annexesLues = true));
    let scene = id ? await api.get('scenes/' + encodeURIComponent(id)).catch(() => null) : null;
    await Promise.race([annexes, new Promise((fin) => setTimeout(fin, 250))]);
    if (!scene) {
      conteneur.replaceChildren(videBloc('Scène introuvable', 'Elle a peut-être été supprimée.', bouton('Retour aux scènes', { onclick: () => (location.hash = '#/scenes') })));
      return;
    }
    let vue = { jeux: [] };
    let overlays = [];
    let filtre = 'toutes';
    let nombreVip = null;
    let vipMonte = false;
    let jeuVip = null;
    let sorte = 'main';
    let cherche = '';
    const choisies = new Set();
    const liste = h('div', { class: 'liste-regles' });
    const outils = h('div', { class: 'outils-regles' });
    const barre = h('div', { class: 'barre-selection', hidden: true });
    const entete = h('div', { class: 'entete-page entete-scene' });
    const onglets = h('nav', { class: 'onglets-scene' });
    const corpsOnglet = h('div', { class: 'onglet-scene' });

    // Enregistrements retardés du compteur : partent à l'heure, ou tout de suite en quittant.
    const enAttente = new Map();
    const enregistrerRegle = (r, succes) => essayer(() => api.put('regles/' + encodeURIComponent(r.id), sansScene(r)), succes);
    const viderAttentes = () => {
      for (const [rid, { minuteur, regle }] of enAttente) {
        clearTimeout(minuteur);
        enAttente.delete(rid);
        enregistrerRegle(regle);
      }
    };
    const retarder = (r) => {
      clearTimeout(enAttente.get(r.id)?.minuteur);
      const minuteur = setTimeout(() => {
        enAttente.delete(r.id);
        enregistrerRegle(r);
      }, ATTENTE_QUANTITE);
      enAttente.set(r.id, { minuteur, regle: r });
    };
    ctx.nettoyer(viderAttentes);

    const recharger = async () => {
      viderAttentes();
      const s = await api.get('scenes/' + encodeURIComponent(id)).catch(() => null);
      if (s) scene = s;
      dessiner();
    };

    const editer = async (regle) => {
      viderAttentes();
      const r = await ouvrirAtelier({ scene, regle, ctx });
      if (r) {
        emettreLocal('scenes-changees');
        recharger();
      }
    };

    const sauverListe = async (regles, succes) => {
      if ((await essayer(() => api.put('scenes/' + encodeURIComponent(id), { regles: regles.map(sansScene) }), succes)) === undefined) return recharger();
      scene.regles = regles;
      emettreLocal('scenes-changees');
      dessiner();
    };

    const transferer = (opts) =>
      ouvrirTransfert({ scene, ...opts }).then((ok) => {
        if (ok) {
          choisies.clear();
          recharger();
        }
      });

    const dupliquer = async (r, i) => {
      const copie = JSON.parse(JSON.stringify(r));
      delete copie.id;
      delete copie._scene;
      for (const a of copie.reactions || []) delete a.id;
      copie.nom = `${r.nom || 'Règle'} (copie)`;
      const nouvelle = await essayer(() => api.post(`scenes/${encodeURIComponent(id)}/regles`, copie), 'Règle dupliquée');
      if (!nouvelle) return;
      // Juste après la règle copiée.
      const regles = (scene.regles || []).filter((x) => x.id !== nouvelle.id);
      regles.splice(i + 1, 0, nouvelle);
      await essayer(() => api.put('scenes/' + encodeURIComponent(id), { regles }));
      recharger();
    };

    const menuRegle = (ancre, r, i) =>
      menu(ancre, [
        { label: 'Modifier', icone: 'crayon', action: () => editer(r) },
        { label: 'Tester (sans être en live)', icone: 'eclair', action: () => essayer(() => api.post(`regles/${encodeURIComponent(r.id)}/tester`), 'Test lancé') },
        { label: 'Dupliquer', icone: 'copier', action: () => dupliquer(r, i) },
        declencheur(r.declencheur?.type).id === 'manuel'
          ? {
              label: 'Copier le lien de déclenchement',
              icone: 'lien',
              action: async () => {
                const [adr, jeton] = await Promise.all([essayer(() => api.get('adresses')), essayer(() => api.get('jeton'))]);
                if (!adr || !jeton) return;
                const lien = `${adr.local}/declencher/${r.id}/${jeton.jeton}`;
                essayer(async () => {
                  if (!(await copier(lien))) throw new Error('Copie refusée : ' + lien);
                }, 'Lien copié : colle-le dans ton Stream Deck ou un raccourci');
              },
            }
          : null,
        { label: 'Copier vers une autre scène…', icone: 'copier', action: () => transferer({ regles: [r.id], mode: 'copier' }) },
        { label: 'Déplacer vers une autre scène…', icone: 'envoyer', action: () => transferer({ regles: [r.id], mode: 'deplacer' }) },
        '-',
        {
          label: 'Supprimer',
          icone: 'poubelle',
          rouge: true,
          action: async () => {
            if (!(await confirmer('Supprimer cette règle ?', `« ${r.nom || 'Règle'} » disparaît de la scène.`, { oui: 'Supprimer', danger: true }))) return;
            if ((await essayer(() => api.del('regles/' + encodeURIComponent(r.id)), 'Règle supprimée')) !== undefined) recharger();
          },
        },
      ]);

    // « Musique de « règle » » : la première réaction son de la règle.
    const musique = (r) => {
      const i = (r.reactions || []).findIndex((a) => a.type === 'son');
      const son = i >= 0 ? { ...r.reactions[i] } : { type: 'son', url: '', volume: 100 };
      const sauver = async (retirer) => {
        const copie = sansScene(JSON.parse(JSON.stringify(r)));
        copie.reactions ||= [];
        if (retirer) copie.reactions.splice(i, 1);
        else if (i >= 0) copie.reactions[i] = son;
        else copie.reactions.push(son);
        if ((await enregistrerRegle(copie, retirer ? 'Musique enlevée' : 'Musique enregistrée')) !== undefined) recharger();
      };
      const f = fenetre({
        titre: `Musique de « ${r.nom || titreRegle(r, vue)} »`,
        taille: 'petite',
        corps: [
          choixMedia(son.url, (v) => {
            son.url = v;
            if (v) sauver(false);
          }, { sorte: 'son' }),
          h('div', { class: 'champ' }, h('span', { class: 'champ-label' }, 'Volume'), curseur({ min: 0, max: 100, unite: '%', valeur: son.volume ?? 100, surChange: (v) => ((son.volume = v), son.url && sauver(false)) })),
          ligneInter('Attendre la fin du son', null, Boolean(son.attendre), (v) => ((son.attendre = v), son.url && sauver(false))),
        ],
        boutons: [i >= 0 ? bouton('Enlever la musique', { classe: 'rouge', onclick: () => (f.fermer(), sauver(true)) }) : null, bouton('Fermer', { onclick: () => f.fermer() })],
      });
    };

    // Panneau des cadeaux : ce que dit chaque règle de cadeau, et si elle s'y montre.
    const panneauCadeaux = () => {
      const regles = (scene.regles || []).filter((r) => r.declencheur?.type === 'gift' && cadeauxDe(r.declencheur).length);
      const f = fenetre({
        titre: 'Panneau des cadeaux (ce qu’il affiche)',
        taille: 'moyenne',
        corps: regles.length
          ? regles.map((r) => {
              const [c] = cadeauxDe(r.declencheur);
              const texte = saisie({
                valeur: r.description || '',
                max: 60,
                placeholder: 'Ce que ça fait',
                surChange: async (v) => {
                  r.description = v;
                  await enregistrerRegle(r);
                },
              });
              return h(
                'div',
                { class: 'ligne-panneau', dataset: { id: r.id } },
                c.img ? h('img', { class: 'regle-img', src: imageDistante(c.img), alt: '' }) : null,
                h('span', { class: 'regle-textes' }, h('strong', null, c.nom || c.name), h('small', null, `${fmt.nombre(c.coins)} pièces`)),
                texte,
                interrupteur(r.visible !== false, async (v) => {
                  r.visible = v;
                  await enregistrerRegle(r);
                }),
              );
            })
          : h('p', { class: 'champ-aide' }, 'Aucune règle de cadeau dans cette scène.'),
        boutons: [bouton('Fermer', { onclick: () => f.fermer() })],
        surFermer: () => recharger(),
      });
    };

    const exporter = async () => {
      const doc = await essayer(() => api.get(`scenes/${encodeURIComponent(id)}/exporter`));
      if (doc) telecharger(`SOLK - ${scene.nom}.json`, JSON.stringify(doc, null, 2));
    };

    const ligne = (r, i) => {
      const d = resumeDeclencheur(r.declencheur);
      const principale = actionPrincipale(r);
      const jeu = principale && lireActionJeu(principale, vue);
      const autres = (r.reactions || []).filter((a) => a && !a.desactive && a !== principale);
      const titreAction = titreRegle(r, vue);
      const conditions = (r.conditions || []).map(resumeCondition).join(', ');
      const q = principale && quantiteDe(principale, vue);
      const son = (r.reactions || []).find((a) => a.type === 'son');
      const aide = [`Quand : ${d.titre}`, `Alors : ${titreAction}`, ...autres.map((a) => '+ ' + (a.nom || resumeReaction(a))), conditions ? `Si : ${conditions}` : ''].filter(Boolean).join('\n');
      let valeurQ = q?.valeur;
      const affichageQ = h('strong', { class: 'compteur-valeur' }, q ? fmt.nombre(valeurQ) : '');
      const pas = (sens) => {
        const v = changerQuantite(r, principale, vue, valeurQ + sens * q.bornes.pas);
        if (v === null) return;
        valeurQ = v;
        affichageQ.textContent = fmt.nombre(v);
        retarder(r);
      };
      const choisie = h('input', { type: 'checkbox', class: 'choix-regle', 'aria-label': 'Choisir la règle', checked: choisies.has(r.id) });
      choisie.addEventListener('change', () => {
        if (choisie.checked) choisies.add(r.id);
        else choisies.delete(r.id);
        dessinerBarre();
      });
      return h(
        'div',
        { class: 'ligne-regle carte' + (r.actif === false ? ' eteinte' : ''), dataset: { id: r.id }, title: aide },
        h('span', { class: 'poignee', title: 'Glisser pour ranger' }, icone('glisser')),
        choisie,
        h(
          'button',
          { type: 'button', class: 'regle-corps', onclick: () => editer(r) },
          d.img ? h('img', { class: 'regle-img', src: imageDistante(d.img), alt: '' }) : badgeIcone(declencheur(r.declencheur?.type).icone, declencheur(r.declencheur?.type).couleur, 34),
          h('span', { class: 'regle-textes' }, h('strong', null, d.titre), h('small', null, [d.sous, conditions ? 'si ' + conditions : ''].filter(Boolean).join(' · '))),
          icone('fleche', 'regle-fleche'),
          principale?.type === 'son' ? badgeIcone('musique', 'rose', 34) : jeu ? tuileAction(jeu.action || { nom: jeu.emoji }, 34) : principale ? badgeIcone(reaction(principale.type).icone, reaction(principale.type).couleur, 34) : null,
          h('span', { class: 'regle-textes' }, h('strong', null, titreAction), r.nom && r.nom !== titreAction ? h('small', null, r.nom) : null),
          autres.length ? h('span', { class: 'regle-autres' }, autres.slice(0, 2).map((a) => h('span', { class: 'puce-action' }, reaction(a.type).label)), autres.length > 2 ? `+${autres.length - 2}` : null) : null,
        ),
        jeu && principale.type === 'webhook' ? ecriteauWebhook(principale.url) : null,
        boutonIcone('musique', son ? 'Musique : ' + resumeReaction(son) : 'Ajouter une musique', () => musique(r), 'note-musique' + (son ? ' actif' : '')),
        q ? h('span', { class: 'compteur-quantite' }, boutonIcone('moins', 'Un de moins', () => pas(-1)), affichageQ, boutonIcone('ajouter', 'Un de plus', () => pas(1))) : null,
        interrupteur(r.actif !== false, async (v) => {
          const copie = { ...sansScene(r), actif: v };
          if ((await enregistrerRegle(copie, v ? 'Règle allumée' : 'Règle éteinte')) !== undefined) r.actif = v;
        }),
        boutonIcone('menu', 'Menu de la règle', (e) => menuRegle(e.currentTarget, r, i)),
      );
    };

    const dessinerBarre = () => {
      barre.hidden = !choisies.size;
      if (!choisies.size) return barre.replaceChildren();
      const ids = [...choisies];
      const bulk = (champ, v) => sauverListe((scene.regles || []).map((r) => (choisies.has(r.id) ? { ...r, [champ]: v } : r)), v ? 'Règles allumées' : 'Règles éteintes');
      barre.replaceChildren(
        h('strong', null, `${choisies.size} règle${choisies.size > 1 ? 's' : ''} choisie${choisies.size > 1 ? 's' : ''}`),
        bouton('Tout choisir', { classe: 'petit', onclick: () => ((scene.regles || []).forEach((r) => choisies.add(r.id)), dessiner()) }),
        bouton('Copier vers…', { classe: 'petit', onclick: () => transferer({ regles: ids, mode: 'copier' }) }),
        bouton('Déplacer vers…', { classe: 'petit', onclick: () => transferer({ regles: ids, mode: 'deplacer' }) }),
        bouton('Allumer', { classe: 'petit', onclick: () => bulk('actif', true) }),
        bouton('Éteindre', { classe: 'petit', onclick: () => bulk('actif', false) }),
        bouton('Supprimer', {
          classe: 'petit rouge',
          onclick: async () => {
            if (!(await confirmer(`Supprimer ${choisies.size} règle${choisies.size > 1 ? 's' : ''} ?`, 'Elles disparaissent de la scène.', { oui: 'Supprimer', danger: true }))) return;
            const reste = (scene.regles || []).filter((r) => !choisies.has(r.id));
            choisies.clear();
            sauverListe(reste, 'Règles supprimées');
          },
        }),
        boutonIcone('croix', 'Ne plus rien choisir', () => (choisies.clear(), dessiner())),
      );
    };

    const dessinerOutils = (regles) => {
      const eteintes = regles.filter((r) => r.actif === false).length;
      const familles = grouperRegles(regles, vue).map((g) => g.famille);
      const puce = (v, l) => h('button', { type: 'button', class: 'puce' + (filtre === v ? ' actif' : ''), dataset: { filtre: v }, onclick: () => ((filtre = v), dessiner()) }, l);
      outils.replaceChildren(
        h(
          'div',
          { class: 'puces' },
          puce('toutes', 'Toutes'),
          puce('allumees', 'Allumées'),
          eteintes ? puce('eteintes', `Éteintes (${eteintes})`) : null,
          familles.length > 1 ? familles.map((f) => puce('f:' + f.cle, f.nom)) : null,
        ),
        recherche('Chercher une règle…', (q) => ((cherche = q), dessinerListe()), cherche),
        h('span', { class: 'remplissage' }),
        boutonIcone('reglages', 'Trier et outils', (e) =>
          menu(e.currentTarget, [
            ...SORTES.map(([v, l]) => ({ label: (sorte === v ? '✓ ' : '') + l, action: () => ((sorte = v), dessiner()) })),
            '-',
            { label: 'Panneau des cadeaux (ce qu’il affiche)', icone: 'panneau', action: panneauCadeaux },
            { label: 'Transférer vers une autre scène…', icone: 'envoyer', action: () => transferer({}) },
            { label: 'Exporter (fichier)', icone: 'exporter', action: exporter },
          ]),
        ),
        bouton('Nouvelle règle', { icone: 'ajouter', classe: 'principal', onclick: () => editer(null) }),
      );
    };

    const garder = (r) => {
      if (filtre === 'allumees' && r.actif === false) return false;
      if (filtre === 'eteintes' && r.actif !== false) return false;
      if (filtre.startsWith('f:') && familleDe(r, vue).cle !== filtre.slice(2)) return false;
      if (cherche && !contientMots(`${r.nom || ''} ${titreRegle(r, vue)} ${resumeDeclencheur(r.declencheur).titre}`, cherche)) return false;
      return true;
    };

    const dessinerListe = () => {
      const regles = scene.regles || [];
      const aLaMain = sorte === 'main' && filtre === 'toutes' && !cherche;
      const familles = grouperRegles(regles, vue).map(({ famille, regles: l }) => {
        let vues = l.filter(({ regle }) => garder(regle));
        if (sorte === 'prix') vues = [...vues].sort((a, b) => prixRegle(b.regle) - prixRegle(a.regle));
        if (sorte === 'nom') vues = [...vues].sort((a, b) => titreRegle(a.regle, vue).localeCompare(titreRegle(b.regle, vue), 'fr'));
        if (!vues.length) return null;
        const corps = h('div', { class: 'famille-regles', dataset: { famille: famille.cle } }, vues.map(({ regle, index }) => ligne(regle, index)));
        // Glisser range la famille aux mêmes places de la liste de la scène.
        if (aLaMain)
          glisserTrier(corps, {
            selecteur: '.ligne-regle[data-id]',
            surOrdre: async (ids) => {
              const nouvelles = deplacerDansFamille(scene.regles || [], ids);
              if (nouvelles.every((x, i) => x === scene.regles[i])) return;
              if ((await essayer(() => api.put('scenes/' + encodeURIComponent(id), { regles: nouvelles }))) === undefined) return recharger();
              scene.regles = nouvelles;
            },
          });
        const cle = 'kyv-rg-replie-' + famille.cle;
        const replie = lireLocal(cle) === '1';
        const d = h('details', { class: 'section-famille', open: !replie, style: { '--famille': famille.couleur } }, h('summary', null, h('span', { class: 'pastille-famille' }), famille.nom, h('small', null, String(vues.length))), corps);
        d.addEventListener('toggle', () => ecrireLocal(cle, d.open ? '0' : '1'));
        return d;
      });
      const montrees = familles.filter(Boolean);
      liste.replaceChildren(
        ...(regles.length
          ? montrees.length
            ? montrees
            : [h('p', { class: 'champ-aide' }, 'Aucune règle ne correspond.')]
          : [
              videBloc(
                'Aucune règle pour l’instant',
                '1. Choisis ce qui déclenche (un cadeau, un follow…). 2. Choisis ce qui se passe.',
                h(
                  'div',
                  { class: 'actions-vides' },
                  bouton('Créer ma première règle', { classe: 'principal', onclick: () => editer(null) }),
                  bouton('Reprendre les règles d’une autre scène', { onclick: () => transferer({ versIci: true }) }),
                ),
              ),
            ]),
      );
    };

    const dessinerEntete = () => {
      const active = scene.id === ctx.etat.sceneActive;
      const idJeu = jeuDeScene(scene);
      const jeu = jeuParId(vue, idJeu);
      const regles = scene.regles || [];
      const eteintes = regles.filter((r) => r.actif === false).length;
      const propres = overlays.filter((o) => o.scene === scene.id).length;
      // L'état du jeu sur ce PC, et son bouton quand le moteur en propose un.
      const etatJeu = jeu?.etat?.jeu ? etatCourt(jeu.etat) : null;
      const boutonJeu = jeu?.etat?.jeu?.bouton;
      entete.replaceChildren(
        boutonIcone('gauche', 'Mes scènes', () => (location.hash = '#/scenes')),
        jeu ? imgJeu(jeu, 'scene-img grand') : scene.image ? h('img', { class: 'scene-img grand', src: imageDistante(scene.image), alt: '' }) : h('span', { class: 'scene-img grand sans' }, icone('scene')),
        h(
          'div',
          null,
          h('h1', null, scene.nom),
          h(
            'p',
            null,
            [jeu?.nom || (idJeu ? idJeu : 'Scène libre'), etatJeu?.texte, `${regles.length} règle${regles.length > 1 ? 's' : ''}${eteintes ? ` (${eteintes} éteinte${eteintes > 1 ? 's' : ''})` : ''}`, `${propres} overlay${propres > 1 ? 's' : ''}`, active ? 'scène active' : ''].filter(Boolean).join(' · '),
          ),
          scene.toujours ? h('span', { class: 'badge-cle' }, 'Toujours active') : null,
        ),
        h('span', { class: 'remplissage' }),
        boutonJeu?.action ? bouton(boutonJeu.texte || 'Lancer le jeu', { classe: 'jeu-lancer', onclick: () => lancerJeu(jeu, { apres: rafraichirJeu }) }) : null,
        bouton('Partager', { icone: 'partage', onclick: () => ouvrirPartage({ scene: scene.id, nom: scene.nom }) }),
        active
          ? h('span', { class: 'badge-cle vert' }, 'Scène active')
          : bouton('Rendre active', {
              onclick: async () => {
                if ((await essayer(() => api.post(`scenes/${encodeURIComponent(scene.id)}/activer`), 'Scène active : ' + scene.nom)) === undefined) return;
                ctx.etat.sceneActive = scene.id;
                emettreLocal('scene-active', scene.id);
                dessiner();
              },
            }),
        boutonIcone('menu', 'Menu de la scène', (e) =>
          menu(e.currentTarget, [
            { label: 'Transférer vers une autre scène…', icone: 'envoyer', action: () => transferer({}) },
            {
              label: 'Paramètres (nom, jeu, photo)',
              icone: 'crayon',
              action: async () => {
                if (await formulaireScene(scene, vue.jeux || [])) {
                  emettreLocal('scenes-changees');
                  recharger();
                }
              },
            },
            { label: 'Panneau des cadeaux (ce qu’il affiche)', icone: 'panneau', action: panneauCadeaux },
            {
              label: scene.toujours ? 'Ne plus être toujours active' : 'Toujours active',
              icone: 'epingle',
              action: async () => {
                if ((await essayer(() => api.put('scenes/' + encodeURIComponent(id), { toujours: !scene.toujours }))) !== undefined) recharger();
              },
            },
            {
              label: 'Dupliquer la scène',
              icone: 'copier',
              action: async () => {
                const c = await essayer(() => api.post(`scenes/${encodeURIComponent(id)}/dupliquer`), 'Scène dupliquée');
                if (c?.id) {
                  emettreLocal('scenes-changees');
                  location.hash = '#/scene/' + encodeURIComponent(c.id);
                }
              },
            },
            { label: 'Exporter (fichier)', icone: 'exporter', action: exporter },
            idJeu ? { label: 'La page du jeu', icone: 'manette', action: () => (location.hash = '#/jeux') } : null,
          ]),
        ),
      );
      const adr = (o) => `#/scene/${encodeURIComponent(id)}${o === 'regles' ? '' : '/' + o}`;
      onglets.replaceChildren(
        h('a', { class: onglet === 'regles' ? 'actif' : '', href: adr('regles') }, `Règles (${regles.length})`),
        h('a', { class: onglet === 'overlays' ? 'actif' : '', href: adr('overlays') }, `Overlays (${propres})`),
        idJeu ? h('a', { class: onglet === 'vip' ? 'actif' : '', href: adr('vip'), title: 'Les VIP : leurs cadeaux à eux et leur entrée dans le live' }, nombreVip === null ? '★ VIP' : `★ VIP (${nombreVip})`) : null,
      );
    };

    // Onglet des overlays : les cartes de la page des overlays, montées une fois.
    let overlaysMontes = false;
    const dessinerOverlays = () => {
      if (overlaysMontes) return;
      overlaysMontes = true;
      import('./overlays.js').then((m) =>
        m.ongletOverlaysScene(corpsOnglet, scene, ctx, {
          surListe: (l) => {
            overlays = l;
            dessinerEntete();
          },
        }),
      );
    };

    const dessiner = () => {
      dessinerEntete();
      if (onglet === 'regles') {
        dessinerOutils(scene.regles || []);
        dessinerListe();
        dessinerBarre();
      } else if (onglet === 'overlays') dessinerOverlays();
      else if (!vipMonte) {
        // L'onglet se dessine seul ; il ne se remonte pas à chaque tour de l'en-tête.
        const idJeu = jeuDeScene(scene);
        if (!idJeu) return corpsOnglet.replaceChildren(videBloc('Pas de VIP ici', 'Cette scène n’appartient à aucun jeu.'));
        vipMonte = true;
        jeuVip = { id: idJeu, nom: idJeu, ...(jeuParId(vue, idJeu) || {}) };
        ongletVip(corpsOnglet, scene, jeuVip, (n) => {
          nombreVip = n;
          dessinerEntete();
        });
      }
    };

    conteneur.replaceChildren(entete, onglets, onglet === 'regles' ? h('div', null, outils, barre, liste) : corpsOnglet);
    try {
      sessionStorage.setItem('kyv-scene-cible', id);
    } catch {
      /* stockage refusé */
    }
    const prendreAnnexes = ([v, o]) => {
      vue = v;
      // Le nom du jeu arrive avec la vue : l'onglet des VIP le lit sur place.
      if (jeuVip) Object.assign(jeuVip, jeuParId(vue, jeuVip.id) || {});
      overlays = Array.isArray(o) ? o : o?.overlays || [];
    };
    if (annexesLues) prendreAnnexes(await annexes);
    dessiner();
    if (!annexesLues)
      annexes.then((l) => {
        prendreAnnexes(l);
        dessiner();
      });
    // N, hors des champs et des fenêtres : une nouvelle règle.
    const touche = (e) => {
      if (onglet !== 'regles' || (e.key !== 'n' && e.key !== 'N')) return;
      if (e.ctrlKey || e.metaKey || e.altKey || document.querySelector('.voile')) return;
      if (e.target instanceof Element && e.target.closest('input, textarea, select, [contenteditable]')) return;
      editer(null);
    };
    document.addEventListener('keydown', touche);
    ctx.nettoyer(() => document.removeEventListener('keydown', touche));
    ctx.surLocal('scene-active', () => dessiner());
    // L'état du jeu relu toutes les 6 s tant que la page se voit.
    const rafraichirJeu = async () => {
      if (document.hidden || !jeuDeScene(scene)) return;
      const v = await chargerJeux().catch(() => null);
      if (!v || !entete.isConnected) return;
      vue = v;
      dessinerEntete();
    };
    const minuteurJeu = setInterval(rafraichirJeu, 6000);
    ctx.nettoyer(() => clearInterval(minuteurJeu));
  },
};
