// Page d'une scène : son en-tête, ses règles (interrupteur, test, copie,
// suppression, atelier) ; les onglets des overlays et des VIP viennent avec
// leurs pages.

import { api, imageDistante } from '../api.js';
import { emettreLocal } from '../app.js';
import { badgeIcone, declencheur, reaction, resumeCondition, resumeDeclencheur } from '../commun.js';
import { ouvrirAtelier } from '../regles-atelier.js';
import { actionPrincipale, deplacerDansFamille, grouperRegles, titreRegle } from '../regles-familles.js';
import { bouton, boutonIcone, chargement, confirmer, copier, essayer, glisserTrier, h, icone, interrupteur, menu, videBloc } from '../ui.js';

export default {
  async rendre(conteneur, args, ctx) {
    const id = args[0];
    conteneur.append(chargement());
    let scene = id ? await api.get('scenes/' + encodeURIComponent(id)).catch(() => null) : null;
    if (!scene) {
      conteneur.replaceChildren(videBloc('Scène introuvable', 'Elle a peut-être été supprimée.', bouton('Mes scènes', { onclick: () => (location.hash = '#/scenes') })));
      return;
    }
    const liste = h('div', { class: 'liste-regles' });
    const entete = h('div', { class: 'entete-page entete-scene' });

    const recharger = async () => {
      const s = await api.get('scenes/' + encodeURIComponent(id)).catch(() => null);
      if (s) scene = s;
      dessiner();
    };

    const editer = async (regle) => {
      const r = await ouvrirAtelier({ scene, regle });
      if (r) {
        emettreLocal('scenes-changees');
        recharger();
      }
    };

    const menuRegle = (ancre, r, i) =>
      menu(ancre, [
        { label: 'Modifier', icone: 'crayon', action: () => editer(r) },
        { label: 'Tester (sans être en live)', icone: 'eclair', action: () => essayer(() => api.post(`regles/${encodeURIComponent(r.id)}/tester`), 'Test lancé') },
        {
          label: 'Dupliquer',
          icone: 'copier',
          action: async () => {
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
          },
        },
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

    const ligne = (r, i) => {
      const d = resumeDeclencheur(r.declencheur);
      const principale = actionPrincipale(r);
      const autres = (r.reactions || []).filter((a) => a && !a.desactive && a !== principale);
      const titreAction = titreRegle(r);
      const conditions = (r.conditions || []).map(resumeCondition).join(', ');
      return h(
        'div',
        { class: 'ligne-regle carte' + (r.actif === false ? ' eteinte' : ''), dataset: { id: r.id } },
        h('span', { class: 'poignee', title: 'Glisser pour ranger' }, icone('glisser')),
        h(
          'button',
          { type: 'button', class: 'regle-corps', onclick: () => editer(r) },
          d.img ? h('img', { class: 'regle-img', src: imageDistante(d.img), alt: '' }) : badgeIcone(declencheur(r.declencheur?.type).icone, declencheur(r.declencheur?.type).couleur, 34),
          h('span', { class: 'regle-textes' }, h('strong', null, d.titre), h('small', null, [d.sous, conditions ? 'si ' + conditions : ''].filter(Boolean).join(' · '))),
          icone('fleche', 'regle-fleche'),
          principale ? badgeIcone(reaction(principale.type).icone, reaction(principale.type).couleur, 34) : null,
          h('span', { class: 'regle-textes' }, h('strong', null, titreAction), r.nom && r.nom !== titreAction ? h('small', null, r.nom) : null),
          autres.length ? h('span', { class: 'regle-autres' }, autres.slice(0, 2).map((a) => h('span', { class: 'puce-action' }, reaction(a.type).label)), autres.length > 2 ? `+${autres.length - 2}` : null) : null,
        ),
        interrupteur(r.actif !== false, async (v) => {
          const copie = { ...r, actif: v };
          delete copie._scene;
          if ((await essayer(() => api.put('regles/' + encodeURIComponent(r.id), copie), v ? 'Règle allumée' : 'Règle éteinte')) !== undefined) r.actif = v;
        }),
        boutonIcone('menu', 'Menu de la règle', (e) => menuRegle(e.currentTarget, r, i)),
      );
    };

    const dessiner = () => {
      const active = scene.id === ctx.etat.sceneActive;
      entete.replaceChildren(
        scene.image ? h('img', { class: 'scene-img grand', src: imageDistante(scene.image), alt: '' }) : h('span', { class: 'scene-img grand sans' }, icone('scene')),
        h('div', null, h('h1', null, scene.nom), h('p', null, `${(scene.regles || []).length} règle${(scene.regles || []).length > 1 ? 's' : ''}${active ? ' · scène active' : ''}`)),
        h('span', { class: 'remplissage' }),
        active
          ? h('span', { class: 'badge-cle vert' }, 'Active')
          : bouton('Rendre active', {
              onclick: async () => {
                if ((await essayer(() => api.post(`scenes/${encodeURIComponent(scene.id)}/activer`), 'Scène active : ' + scene.nom)) === undefined) return;
                ctx.etat.sceneActive = scene.id;
                emettreLocal('scene-active', scene.id);
                dessiner();
              },
            }),
        bouton('Nouvelle règle', { icone: 'ajouter', classe: 'principal', onclick: () => editer(null) }),
      );
      const regles = scene.regles || [];
      const familles = grouperRegles(regles).map(({ famille, regles: l }) => {
        const corps = h('div', { class: 'famille-regles', dataset: { famille: famille.cle } }, l.map(({ regle, index }) => ligne(regle, index)));
        // Glisser range la famille aux mêmes places de la liste de la scène.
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
        let replie = false;
        try {
          replie = localStorage.getItem(cle) === '1';
        } catch {
          /* stockage refusé */
        }
        const d = h('details', { class: 'section-famille', open: !replie, style: { '--famille': famille.couleur } }, h('summary', null, h('span', { class: 'pastille-famille' }), famille.nom, h('small', null, String(l.length))), corps);
        d.addEventListener('toggle', () => {
          try {
            localStorage.setItem(cle, d.open ? '0' : '1');
          } catch {
            /* stockage refusé */
          }
        });
        return d;
      });
      liste.replaceChildren(
        regles.length
          ? familles
          : videBloc('Aucune règle pour l’instant', '1. Choisis ce qui déclenche (un cadeau, un follow…). 2. Choisis ce qui se passe.', bouton('Créer ma première règle', { classe: 'principal', onclick: () => editer(null) })),
      );
    };

    conteneur.replaceChildren(
      entete,
      h('nav', { class: 'onglets-scene' }, h('a', { class: 'actif', href: `#/scene/${encodeURIComponent(id)}` }, 'Règles')),
      liste,
    );
    dessiner();
    // N, hors des champs et des fenêtres : une nouvelle règle.
    const touche = (e) => {
      if (e.key !== 'n' && e.key !== 'N') return;
      if (e.ctrlKey || e.metaKey || e.altKey || document.querySelector('.voile')) return;
      if (e.target instanceof Element && e.target.closest('input, textarea, select, [contenteditable]')) return;
      editer(null);
    };
    document.addEventListener('keydown', touche);
    ctx.nettoyer(() => document.removeEventListener('keydown', touche));
    ctx.surLocal('scene-active', () => dessiner());
  },
};
