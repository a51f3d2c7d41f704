// Fenêtres de transfert d'une scène (vers une autre, ou d'une autre vers
// celle-ci), de partage par code et d'entrée d'un code reçu.

import { api } from './api.js';
import { emettreLocal } from './app.js';
import { chargerJeux, jeuDeScene } from './jeux.js';
import { ATTENTE_CODE, ATTENTE_SAISIE_TRANSFERT, bilanTransfert, CODE_MAX, codeCherchable, codeTape, contenuPartage, phraseEssai } from './transfert-calculs.js';
import { bouton, bulle, chargement, choix, copier, deroulant, fenetre, h, saisie } from './ui.js';

const listeDe = (r, cle) => (Array.isArray(r) ? r : r?.[cle] || []);
const messageErreur = (e) => String(e?.message || e || 'erreur');

// Le panneau des cadeaux automatique d'une scène.
const aPanneau = (overlays, id) => overlays.some((o) => o.type === 'planche-cadeaux' && o.scene === id && o.config?.scene === id);

// Rend vrai quand un transfert a été fait.
// opts : scene (celle de la page), regles (une sélection), mode, versIci (prendre les règles d'une autre scène).
export function ouvrirTransfert({ scene, regles = null, mode = 'copier', versIci = false }) {
  return new Promise((resolve) => {
    let fait = false;
    let scenes = [];
    let overlays = [];
    let jeux = [];
    const etat = {
      autre: '',
      nouvelle: false,
      nom: '',
      jeu: jeuDeScene(scene),
      quoi: new Set(['regles']),
      mode,
      doublons: 'sauter',
    };
    let numero = 0;
    let dernier = null;
    let minuteur = 0;
    const etapes = h('div', { class: 'transfert-etapes' });
    const resume = h('div', { class: 'transfert-resume', role: 'status' });
    const depart = () => (versIci ? etat.autre : scene.id);

    const corpsDemande = (essai) => {
      const c = { quoi: [...etat.quoi], mode: etat.mode, doublons: etat.doublons };
      if (essai) c.essai = true;
      if (regles) c.regles = regles;
      if (versIci) c.vers = scene.id;
      else if (etat.nouvelle) c.nouvelle = { nom: etat.nom.trim().slice(0, 60), jeu: etat.jeu };
      else c.vers = etat.autre;
      return c;
    };
    const pret = () => (versIci || etat.nouvelle ? true : Boolean(etat.autre)) && (!versIci || etat.autre);

    // Un essai à chaque changement ; seule la réponse à la dernière demande compte.
    const essayerTransfert = async () => {
      clearTimeout(minuteur);
      const n = ++numero;
      if (!pret()) {
        dernier = null;
        resume.replaceChildren(h('p', { class: 'champ-aide' }, versIci ? 'Choisis la scène dont tu reprends les règles.' : 'Choisis la scène d’arrivée.'));
        return;
      }
      let r;
      let erreur = '';
      try {
        r = await api.post(`scenes/${encodeURIComponent(depart())}/transferer`, corpsDemande(true));
      } catch (e) {
        erreur = messageErreur(e);
      }
      if (n !== numero) return;
      dernier = r || null;
      dessinerResume(erreur);
    };
    const plusTard = () => {
      clearTimeout(minuteur);
      minuteur = setTimeout(essayerTransfert, ATTENTE_SAISIE_TRANSFERT);
    };

    const dessinerResume = (erreur) => {
      if (erreur) return resume.replaceChildren(h('p', { class: 'message-cle rouge' }, erreur));
      const r = dernier;
      if (!r) return resume.replaceChildren();
      const doublons = etat.quoi.has('regles') && r.nbDoublons > 0;
      resume.replaceChildren(
        h('p', { class: 'transfert-phrase' }, phraseEssai(r)),
        doublons
          ? h(
              'div',
              { class: 'transfert-doublons' },
              h('p', null, `${r.nbDoublons} règle${r.nbDoublons > 1 ? 's existent' : ' existe'} déjà là-bas : ${r.doublons.slice(0, 4).map((d) => `« ${d.nom} »`).join(', ')}${r.doublons.length > 4 ? '…' : ''}`),
              choix(
                [
                  ['remplacer', 'Remplacer'],
                  ['garder', 'Garder les deux'],
                  ['sauter', 'Sauter'],
                ],
                etat.doublons,
                (v) => {
                  etat.doublons = v;
                  essayerTransfert();
                },
              ),
            )
          : null,
      );
    };

    const case_ = (cle, label) => {
      const c = h('input', { type: 'checkbox', checked: etat.quoi.has(cle), dataset: { quoi: cle } });
      c.addEventListener('change', () => {
        if (c.checked) etat.quoi.add(cle);
        else etat.quoi.delete(cle);
        essayerTransfert();
      });
      return h('label', { class: 'case' }, c, ' ', label);
    };

    const dessinerEtapes = () => {
      const autres = scenes.filter((s) => s.id !== scene.id);
      const source = versIci ? scenes.find((s) => s.id === etat.autre) : scene;
      const propres = source ? overlays.filter((o) => o.scene === source.id && !(o.type === 'planche-cadeaux' && o.config?.scene === source.id)).length : 0;
      const nom = saisie({ valeur: etat.nom, max: 60, placeholder: 'Nom de la nouvelle scène' });
      nom.addEventListener('input', () => {
        etat.nom = nom.value;
        plusTard();
      });
      etapes.replaceChildren(
        h('h3', null, versIci ? 'De quelle scène ?' : 'Vers quelle scène ?'),
        h(
          'div',
          { class: 'transfert-vers' },
          deroulant({
            options: [...(versIci ? [] : [{ v: '', l: '➕ Une nouvelle scène' }]), ...autres.map((s) => ({ v: s.id, l: s.nom }))],
            valeur: etat.nouvelle ? '' : etat.autre || null,
            vide: 'Choisir une scène…',
            recherche: autres.length > 8,
            surChange: (v) => {
              etat.nouvelle = !versIci && v === '';
              etat.autre = v;
              dessinerEtapes();
              essayerTransfert();
            },
          }),
          etat.nouvelle
            ? h(
                'div',
                { class: 'transfert-nouvelle' },
                nom,
                deroulant({
                  options: [{ v: '', l: 'Sans jeu' }, ...jeux.map((j) => ({ v: j.id, l: j.nom || j.id }))],
                  valeur: etat.jeu,
                  surChange: (v) => {
                    etat.jeu = v;
                    plusTard();
                  },
                }),
              )
            : null,
        ),
        regles
          ? h('p', { class: 'champ-aide' }, `${regles.length} règle${regles.length > 1 ? 's' : ''} choisie${regles.length > 1 ? 's' : ''}.`)
          : h(
              'div',
              null,
              h('h3', null, 'Qu’est-ce qu’on emporte ?'),
              h(
                'div',
                { class: 'transfert-quoi' },
                case_('regles', 'Les règles'),
                !versIci && propres ? case_('overlays', `Ses overlays (${propres})`) : null,
                !versIci && aPanneau(overlays, scene.id) ? case_('panneau', 'Le panneau des cadeaux') : null,
                !versIci ? case_('reglages', 'Les réglages (jeu, image)') : null,
              ),
            ),
        h('h3', null, 'Copier ou déplacer ?'),
        choix(
          [
            ['copier', 'Copier'],
            ['deplacer', 'Déplacer'],
          ],
          etat.mode,
          (v) => {
            etat.mode = v;
            essayerTransfert();
          },
        ),
      );
    };

    const confirmer = async () => {
      if (!pret()) return;
      clearTimeout(minuteur);
      numero++;
      let r;
      try {
        r = await api.post(`scenes/${encodeURIComponent(depart())}/transferer`, corpsDemande(false));
      } catch (e) {
        return dessinerResume(messageErreur(e));
      }
      fait = true;
      emettreLocal('scenes-changees');
      f.fermer();
      const g = fenetre({
        titre: 'C’est fait',
        taille: 'petite',
        corps: bilanTransfert(r).map((t) => h('p', null, t)),
        boutons: [
          bouton('Fermer', { onclick: () => g.fermer() }),
          r.vers?.id && r.vers.id !== scene.id ? bouton(`Ouvrir « ${r.vers.nom} »`, { classe: 'principal', onclick: () => (g.fermer(), (location.hash = '#/scene/' + encodeURIComponent(r.vers.id))) }) : null,
        ],
      });
    };

    const f = fenetre({
      titre: versIci ? 'Reprendre les règles d’une autre scène' : regles ? (mode === 'deplacer' ? 'Déplacer vers une autre scène' : 'Copier vers une autre scène') : 'Transférer vers une autre scène',
      taille: 'moyenne',
      corps: h('div', { class: 'transfert' }, etapes, resume),
      boutons: [bouton('Annuler', { onclick: () => f.fermer() }), bouton('Valider', { classe: 'principal', onclick: confirmer })],
      surFermer: () => {
        clearTimeout(minuteur);
        numero++;
        resolve(fait);
      },
    });
    etapes.append(chargement());
    Promise.all([api.get('scenes').catch(() => null), api.get('overlays').catch(() => null), chargerJeux()]).then(([s, o, v]) => {
      scenes = listeDe(s, 'scenes');
      overlays = listeDe(o, 'overlays');
      jeux = v.jeux || [];
      dessinerEtapes();
      essayerTransfert();
    });
  });
}

// Partage d'une scène ou d'un overlay : le code, copié tout de suite.
export async function ouvrirPartage({ scene, overlay, nom }) {
  const corps = h('div', { class: 'partage' }, chargement());
  const f = fenetre({ titre: `Partager « ${nom || ''} »`, taille: 'petite', corps, boutons: [bouton('Fermer', { onclick: () => f.fermer() })] });
  let r;
  try {
    r = await api.post('partage/creer', scene ? { scene } : { overlay });
  } catch (e) {
    corps.replaceChildren(h('p', { class: 'message-cle rouge' }, messageErreur(e)));
    return null;
  }
  const copierCode = async () => {
    if (await copier(r.code)) bulle('Code copié : ' + r.code);
  };
  corps.replaceChildren(
    h('p', null, 'Donne ce code à qui tu veux :'),
    h('button', { type: 'button', class: 'code-partage', title: 'Copier le code', onclick: copierCode }, r.code),
    h('p', null, 'Dedans : ' + (contenuPartage(r) || 'rien') + '.'),
    Number(r.manque) > 0 ? h('p', { class: 'message-cle' }, `${r.manque} fichier${r.manque > 1 ? 's sont restés' : ' est resté'} ici : un partage emporte 20 Mo au plus.`) : null,
    h('p', { class: 'champ-aide' }, 'Le code marche 90 jours. Ce que tu changes ensuite ne suit pas. Les clés de tes jeux ne partent pas.'),
  );
  copierCode();
  return r;
}

// Entrer un code reçu : aperçu 350 ms après la frappe, puis « Recevoir ».
export function ouvrirCode() {
  return new Promise((resolve) => {
    let recu = null;
    let apercu = null;
    let minuteur = 0;
    const entree = h('input', { type: 'text', class: 'saisie code-saisie', maxlength: CODE_MAX, placeholder: 'Le code reçu', autocomplete: 'off', spellcheck: false });
    const zone = h('div', { class: 'code-apercu', role: 'status' });
    const voir = async (code) => {
      let r;
      let erreur = '';
      try {
        r = await api.post('partage/voir', { code });
      } catch (e) {
        erreur = messageErreur(e);
      }
      // Le code a changé depuis : cette réponse ne compte plus.
      if (entree.value !== code) return;
      apercu = r || null;
      if (erreur) return zone.replaceChildren(h('p', { class: 'message-cle rouge' }, erreur));
      zone.replaceChildren(
        h('p', null, h('strong', null, r.nom || 'Partage'), ' · ', contenuPartage(r) || 'vide'),
        r.jeuIci === false ? h('p', { class: 'message-cle' }, 'Le jeu de cette scène n’est pas installé ici : ses actions de jeu ne marcheront qu’une fois le jeu là.') : null,
        r.version && r.maVersion && r.version !== r.maVersion ? h('p', { class: 'champ-aide' }, `Envoyé depuis SOLK ${r.version} (tu as ${r.maVersion}).`) : null,
      );
    };
    entree.addEventListener('input', () => {
      const v = codeTape(entree.value);
      if (v !== entree.value) entree.value = v;
      apercu = null;
      zone.replaceChildren();
      clearTimeout(minuteur);
      if (codeCherchable(v)) minuteur = setTimeout(() => voir(v), ATTENTE_CODE);
    });
    const recevoir = async () => {
      const code = entree.value;
      if (!codeCherchable(code)) return;
      let r;
      try {
        r = await api.post('partage/recevoir', { code });
      } catch (e) {
        return zone.replaceChildren(h('p', { class: 'message-cle rouge' }, messageErreur(e)));
      }
      recu = r;
      emettreLocal('scenes-changees');
      const quoi = r.scene ? `la scène « ${r.scene.nom} » (${r.scene.regles} règle${r.scene.regles > 1 ? 's' : ''})` : r.overlay ? `l’overlay « ${r.overlay.nom} »` : 'le partage';
      bulle(`Reçu : ${quoi}`);
      f.fermer();
      if (Number(r.aVerifier) > 0) {
        const g = fenetre({
          titre: 'À vérifier',
          taille: 'petite',
          corps: h('p', null, `${r.aVerifier} action${r.aVerifier > 1 ? 's sont arrivées éteintes' : ' est arrivée éteinte'} : vérifie-les avant de les allumer (programmes, touches, webhooks vers ailleurs).`),
          boutons: [bouton('Compris', { classe: 'principal', onclick: () => g.fermer() })],
        });
      }
    };
    entree.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && apercu) recevoir();
    });
    const f = fenetre({
      titre: 'Entrer un code',
      taille: 'petite',
      corps: h('div', { class: 'code' }, h('p', null, 'Le code qu’on t’a donné pour une scène ou un overlay :'), entree, zone),
      boutons: [bouton('Annuler', { onclick: () => f.fermer() }), bouton('Recevoir', { classe: 'principal', onclick: recevoir })],
      surFermer: () => {
        clearTimeout(minuteur);
        resolve(recu);
      },
    });
  });
}
