// Page « Mes scènes » : les scènes dans l'ordre du magasin, à ranger à la
// main ; création (d'après un jeu ou par le formulaire), paramètres,
// activation, duplication, import, export et suppression.

import { api, imageDistante } from '../api.js';
import { emettreLocal } from '../app.js';
import { nomExport, nomLibre, reactionsARelire, refusImage, texteImport } from '../scenes-calculs.js';
import { ouvrirCode, ouvrirPartage, ouvrirTransfert } from '../transfert.js';
import { bouton, boutonIcone, bulle, champ, chargement, confirmer, deroulant, essayer, fenetre, fmt, glisserTrier, h, icone, menu, recherche, saisie, videBloc } from '../ui.js';

const listeJeux = async () => {
  const r = await api.get('jeux').catch(() => null);
  return Array.isArray(r?.jeux) ? r.jeux : [];
};

function lireFichier(fichier, commeTexte) {
  return new Promise((resolve, reject) => {
    const l = new FileReader();
    l.onload = () => resolve(l.result);
    l.onerror = () => reject(l.error);
    if (commeTexte) l.readAsText(fichier);
    else l.readAsDataURL(fichier);
  });
}

function telecharger(nom, texte) {
  const url = URL.createObjectURL(new Blob([texte], { type: 'application/json' }));
  const a = h('a', { href: url, download: nom, hidden: true });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// Formulaire de création ou de paramètres ; rend la scène enregistrée, ou rien.
export function formulaireScene(scene, jeux) {
  return new Promise((resolve) => {
    let resultat;
    let image = scene?.image || '';
    const nom = saisie({ valeur: scene?.nom || '', max: 60, placeholder: 'Le nom de la scène' });
    const erreur = h('p', { class: 'message-cle rouge', hidden: true });
    let jeu = scene?.jeu || '';
    const choixJeu = deroulant({
      options: [{ v: '', l: 'Aucun' }, ...jeux.map((j) => ({ v: j.id, l: j.nom || j.id, img: j.image }))],
      valeur: jeu,
      surChange: (v) => (jeu = v),
    });
    const apercu = h('div', { class: 'scene-image-apercu' });
    const fichier = h('input', { type: 'file', accept: 'image/png,image/jpeg,image/gif,image/webp', hidden: true });
    const dessinerImage = () =>
      apercu.replaceChildren(
        image ? h('img', { src: imageDistante(image), alt: '' }) : h('span', { class: 'vide' }, icone('image'), 'Glisse une image ici'),
        bouton('Choisir une image', { classe: 'petit', onclick: () => fichier.click() }),
        image ? bouton("Retirer l'image", { classe: 'petit', onclick: () => ((image = ''), dessinerImage()) }) : null,
      );
    const prendre = async (f) => {
      if (!f) return;
      const refus = refusImage(f.type, f.size);
      if (refus) return bulle(refus, 'erreur', 5200);
      image = await lireFichier(f, false);
      dessinerImage();
    };
    fichier.addEventListener('change', () => prendre(fichier.files?.[0]));
    apercu.addEventListener('dragover', (e) => e.preventDefault());
    apercu.addEventListener('drop', (e) => {
      e.preventDefault();
      prendre(e.dataTransfer?.files?.[0]);
    });
    dessinerImage();
    const enregistrer = async () => {
      const n = nom.value.trim();
      if (!n) {
        erreur.textContent = 'Donne un nom à la scène.';
        erreur.hidden = false;
        return;
      }
      const corps = { nom: n, jeu, image };
      const r = scene ? await essayer(() => api.put('scenes/' + encodeURIComponent(scene.id), corps), 'Scène enregistrée') : await essayer(() => api.post('scenes', corps), 'Scène créée');
      if (!r) return;
      resultat = r;
      f.fermer();
    };
    const f = fenetre({
      titre: scene ? 'Paramètres de la scène' : 'Nouvelle scène',
      corps: [champ('Nom', nom), champ('Jeu', choixJeu), champ('Image (facultative)', apercu), fichier, erreur],
      boutons: [bouton('Annuler', { onclick: () => f.fermer() }), bouton(scene ? 'Enregistrer' : 'Créer la scène', { classe: 'principal', onclick: enregistrer })],
      surFermer: () => resolve(resultat),
    });
  });
}

export default {
  async rendre(conteneur, args, ctx) {
    conteneur.append(chargement());
    let scenes = [];
    let overlays = [];
    let jeux = [];
    let filtre = '';
    const liste = h('div', { class: 'liste-scenes' });
    const ouvrir = (s) => (location.hash = '#/scene/' + encodeURIComponent(s.id));

    const recharger = async () => {
      const [l, o, j] = await Promise.all([api.get('scenes').catch(() => null), api.get('overlays').catch(() => null), listeJeux()]);
      scenes = Array.isArray(l) ? l : Array.isArray(l?.scenes) ? l.scenes : [];
      overlays = Array.isArray(o) ? o : o?.overlays || [];
      jeux = j;
      dessiner();
    };
    const changees = async () => {
      emettreLocal('scenes-changees');
      await recharger();
    };

    const activer = async (s) => {
      if ((await essayer(() => api.post(`scenes/${encodeURIComponent(s.id)}/activer`), 'Scène active : ' + s.nom)) === undefined) return;
      ctx.etat.sceneActive = s.id;
      emettreLocal('scene-active', s.id);
      dessiner();
    };

    const exporter = async (s) => {
      const doc = await essayer(() => api.get(`scenes/${encodeURIComponent(s.id)}/exporter`));
      if (doc) telecharger(nomExport(s.nom), JSON.stringify(doc, null, 2));
    };

    const menuScene = (ancre, s) =>
      menu(ancre, [
        s.id !== ctx.etat.sceneActive ? { label: 'Rendre active', icone: 'check', action: () => activer(s) } : null,
        { label: 'Ses règles', icone: 'liste', action: () => ouvrir(s) },
        { label: 'Ses overlays', icone: 'overlay', action: () => (location.hash = `#/scene/${encodeURIComponent(s.id)}/overlays`) },
        {
          label: 'Paramètres (nom, jeu, image)',
          icone: 'crayon',
          action: async () => {
            if (await formulaireScene(s, jeux)) changees();
          },
        },
        {
          label: s.toujours ? 'Ne plus être toujours active' : 'Toujours active (en plus de la scène choisie)',
          icone: 'epingle',
          action: async () => {
            if ((await essayer(() => api.put('scenes/' + encodeURIComponent(s.id), { toujours: !s.toujours }))) !== undefined) changees();
          },
        },
        '-',
        {
          label: 'Dupliquer',
          icone: 'copier',
          action: async () => {
            if (await essayer(() => api.post(`scenes/${encodeURIComponent(s.id)}/dupliquer`), 'Scène dupliquée')) changees();
          },
        },
        { label: 'Exporter (fichier)', icone: 'exporter', action: () => exporter(s) },
        { label: 'Partager', icone: 'partage', action: () => ouvrirPartage({ scene: s.id, nom: s.nom }) },
        {
          label: 'Transférer…',
          icone: 'envoyer',
          action: async () => {
            const scene = await essayer(() => api.get('scenes/' + encodeURIComponent(s.id)));
            if (scene && (await ouvrirTransfert({ scene }))) recharger();
          },
        },
        '-',
        {
          label: 'Supprimer',
          icone: 'poubelle',
          rouge: true,
          action: async () => {
            if (!(await confirmer('Supprimer cette scène ?', `« ${s.nom} » et ses règles disparaissent.`, { oui: 'Supprimer', danger: true }))) return;
            if ((await essayer(() => api.del('scenes/' + encodeURIComponent(s.id)), 'Scène supprimée')) !== undefined) changees();
          },
        },
      ]);

    const nouvelle = () => {
      const noms = scenes.map((s) => s.nom);
      const creerPour = async (j) => {
        f.fermer();
        const s = await essayer(() => api.post('scenes', { nom: nomLibre(j.nom || j.id, noms), jeu: j.id }), 'Scène créée');
        if (s) {
          emettreLocal('scenes-changees');
          ouvrir(s);
        }
      };
      const f = fenetre({
        titre: 'Nouvelle scène',
        taille: 'moyenne',
        corps: [
          h('p', null, 'Pour quel jeu ? La scène prend son nom et son image.'),
          h(
            'div',
            { class: 'jeux-nouvelle-scene' },
            jeux.map((j) => {
              const deja = scenes.filter((s) => s.jeu === j.id).length;
              return h(
                'button',
                { type: 'button', class: 'tuile-jeu carte', dataset: { jeu: j.id }, onclick: () => creerPour(j) },
                j.image ? h('img', { src: imageDistante(j.image), alt: '' }) : h('span', { class: 'tuile-jeu-sans' }, icone('manette')),
                h('strong', null, j.nom || j.id),
                h('small', null, `${(j.actions || []).length} actions${deja ? ` · ${deja} scène${deja > 1 ? 's' : ''}` : ''}`),
              );
            }),
            h(
              'button',
              {
                type: 'button',
                class: 'tuile-jeu carte',
                dataset: { jeu: '' },
                onclick: async () => {
                  f.fermer();
                  const s = await formulaireScene(null, jeux);
                  if (s) {
                    emettreLocal('scenes-changees');
                    ouvrir(s);
                  }
                },
              },
              h('span', { class: 'tuile-jeu-sans' }, icone('ajouter')),
              h('strong', null, 'Autre jeu'),
              h('small', null, 'Une scène libre'),
            ),
          ),
        ],
      });
    };

    const fichierImport = h('input', { type: 'file', accept: '.json,application/json', hidden: true });
    fichierImport.addEventListener('change', async () => {
      const f = fichierImport.files?.[0];
      fichierImport.value = '';
      if (!f) return;
      let doc;
      try {
        doc = JSON.parse(await lireFichier(f, true));
      } catch {
        return bulle("Ce fichier n'est pas lisible", 'erreur', 5200);
      }
      const r = await essayer(() => api.post('scenes/importer', doc));
      if (!r) return;
      bulle(texteImport(r.rapport), 'ok', 5200);
      const aRelire = reactionsARelire(r.scene);
      if (aRelire.length)
        bulle(`Par prudence, ces réactions sont éteintes : ${aRelire.join(', ')}. Vérifie-les dans la scène avant de les rallumer.`, 'info', 9000);
      changees();
    });

    const dessiner = () => {
      const q = filtre.trim().toLowerCase();
      const vues = scenes.filter((s) => !q || String(s.nom).toLowerCase().includes(q));
      const parScene = new Map();
      for (const o of overlays) if (o.scene) parScene.set(o.scene, (parScene.get(o.scene) || 0) + 1);
      const ids = new Set(scenes.map((s) => s.id));
      const orphelins = overlays.filter((o) => !o.scene || !ids.has(o.scene)).length;
      const lignes = vues.map((s) => {
        const jeu = jeux.find((j) => j.id === s.jeu);
        const active = s.id === ctx.etat.sceneActive;
        const img = jeu?.image || s.image;
        const eteintes = (s.regles || 0) - (s.actives ?? s.regles ?? 0);
        return h(
          'div',
          { class: 'ligne-scene carte' + (active ? ' active' : ''), dataset: { id: s.id } },
          h('span', { class: 'poignee', title: 'Glisser pour ranger' }, icone('glisser')),
          h('button', { type: 'button', class: 'scene-ouvrir', onclick: () => ouvrir(s) }, img ? h('img', { class: 'scene-img', src: imageDistante(img), alt: '' }) : h('span', { class: 'scene-img sans' }, icone('scene')), h('span', { class: 'scene-textes' }, h('strong', null, s.nom), h('small', null, [jeu?.nom || (s.jeu ? s.jeu : 'Scène libre'), `${s.regles || 0} règle${(s.regles || 0) > 1 ? 's' : ''}`, `${parScene.get(s.id) || 0} overlay${(parScene.get(s.id) || 0) > 1 ? 's' : ''}`, eteintes > 0 ? `${s.actives || 0} allumée${(s.actives || 0) > 1 ? 's' : ''}` : null, fmt.relatif(s.maj)].filter(Boolean).join(' · ')))),
          s.toujours ? h('span', { class: 'badge-etat' }, 'Toujours active') : null,
          active ? h('span', { class: 'badge-cle vert' }, 'Active') : bouton('Activer', { classe: 'petit', onclick: () => activer(s) }),
          boutonIcone('menu', 'Menu de la scène', (e) => menuScene(e.currentTarget, s)),
        );
      });
      liste.replaceChildren(
        ...lignes,
        h('button', { type: 'button', class: 'ligne-scene nouvelle carte', onclick: nouvelle }, icone('ajouter'), h('strong', null, 'Nouvelle scène')),
        orphelins ? h('a', { class: 'ligne-orphelins', href: '#/overlays' }, icone('overlay'), `${orphelins} overlay${orphelins > 1 ? 's' : ''} sans scène : les ranger`) : null,
      );
      if (!scenes.length) liste.prepend(videBloc('Pas encore de scène', 'Une scène rassemble les règles et les overlays d’un live ou d’un jeu.', bouton('Créer ma première scène', { classe: 'principal', onclick: nouvelle })));
    };

    // Ordre à la main : envoyé aussitôt (seulement sans recherche).
    glisserTrier(liste, {
      selecteur: '.ligne-scene[data-id]',
      surOrdre: async (ordre) => {
        if (filtre.trim()) return dessiner();
        if ((await essayer(() => api.post('scenes/ordre', { ids: ordre }))) === undefined) return recharger();
        scenes = ordre.map((id) => scenes.find((s) => s.id === id)).filter(Boolean);
        emettreLocal('scenes-changees');
      },
    });

    await recharger();
    conteneur.replaceChildren(
      h(
        'div',
        { class: 'entete-page' },
        h('div', null, h('h1', null, 'Mes scènes'), h('p', null, 'La scène active décide de ce que font les cadeaux.')),
        h('span', { class: 'remplissage' }),
        recherche('Rechercher une scène…', (v) => ((filtre = v), dessiner())),
        bouton('Entrer un code', { icone: 'cle', onclick: async () => (await ouvrirCode()) && recharger() }),
        bouton('Importer', { icone: 'importer', onclick: () => fichierImport.click() }),
        bouton('Nouvelle scène', { icone: 'ajouter', classe: 'principal', onclick: nouvelle }),
      ),
      fichierImport,
      liste,
    );
    ctx.surLocal('scene-active', () => dessiner());
  },
};
