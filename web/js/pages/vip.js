// Onglet « ★ VIP » de la scène d'un jeu : allumer ou éteindre les VIP du jeu,
// en ajouter par leur @ (la photo arrive seule), reprendre ceux des autres
// jeux et régler l'entrée de chacun. Rien d'autre : le reste passe par l'API.

import { api } from '../api.js';
import { boutonSon } from '../ligne-mini.js';
import { avatar, bouton, boutonIcone, bulle, chargement, choix, choixMedia, confirmer, copier, essayer, fenetre, h, interrupteur, menu } from '../ui.js';
import { lireOuverts, mediaVip, nomVip, pseudoCherchable, pseudoNet, vipsAReprendre } from '../vip-calculs.js';
import { ecrireLocal, lireLocal } from '../stockage.js';

const CLE_OUVERTS = 'kyv-vip-ouverts';
const TYPE_ENTREE = 'oska-entree-vip';
const enc = encodeURIComponent;

const ouverts = () => new Set(lireOuverts(lireLocal(CLE_OUVERTS)));
function basculerOuvert(id, v) {
  const s = ouverts();
  if (v) s.add(id);
  else s.delete(id);
  ecrireLocal(CLE_OUVERTS, JSON.stringify([...s]));
}

const liste = (r, cle) => (Array.isArray(r) ? r : Array.isArray(r?.[cle]) ? r[cle] : []);

export async function ongletVip(zone, scene, jeu, surNombre) {
  const etat = { vips: [], eteints: false, adresses: {}, entree: null, dispo: false, autres: [] };

  const charger = async () => {
    zone.replaceChildren(chargement());
    const r = await api.get('vip?jeu=' + enc(jeu.id)).catch(() => null);
    etat.vips = liste(r, 'vips');
    etat.eteints = Boolean(r?.eteints);
    const o = await api.get('overlays').catch(() => null);
    const overlays = liste(o, 'overlays');
    etat.adresses = o?.adresses || {};
    const entrees = overlays.filter((x) => x.type === TYPE_ENTREE);
    etat.entree = entrees.find((x) => x.scene === scene.id) || entrees[0] || null;
    etat.dispo = Boolean(etat.entree);
    if (!etat.entree) {
      const w = await api.get('widgets').catch(() => null);
      etat.dispo = liste(w, 'widgets').some((x) => (typeof x === 'string' ? x : x?.type || x?.id) === TYPE_ENTREE);
    }
    const tous = await api.get('vip').catch(() => null);
    etat.autres = vipsAReprendre(liste(tous, 'vips'), jeu.id, etat.vips);
    surNombre?.(etat.vips.length);
    dessiner();
  };

  // Les champs envoyés puis ceux de la réponse recopiés dans la fiche.
  const changer = async (v, champs, note) => {
    const r = await essayer(() => api.put('vip/' + enc(v.id), champs), note);
    if (r === undefined) {
      dessiner();
      return false;
    }
    Object.assign(v, champs, r && typeof r === 'object' && !Array.isArray(r) ? r.vip || r : {});
    dessiner();
    return true;
  };

  const tester = async (v) => {
    const r = await essayer(() => api.post(`vip/${enc(v.id)}/tester`, { quoi: 'entree' }));
    if (r !== undefined) bulle(r?.message || 'Envoyé', 'ok', 4200);
  };

  const chercherPhoto = async (v) => {
    bulle(`Je cherche la photo de @${v.pseudo}…`, 'info');
    const p = await api.get('vip/profil?pseudo=' + enc(v.pseudo)).catch(() => null);
    if (p?.photo) await changer(v, { photo: p.photo }, `Photo de ${nomVip(v)} mise à jour`);
    else bulle('TikTok n’a pas donné sa photo, réessaie plus tard', 'erreur');
  };

  const retirer = async (v) => {
    if (!(await confirmer('Retirer ce VIP ?', `${nomVip(v)} (@${v.pseudo}) retrouvera les règles de tout le monde.`, { oui: 'Retirer', danger: true }))) return;
    if ((await essayer(() => api.del('vip/' + enc(v.id)), `${nomVip(v)} n’est plus VIP`)) !== undefined) charger();
  };

  const reprendre = async () => {
    const l = etat.autres;
    if (!(await confirmer(`Reprendre ${l.length} VIP ?`, `${l.map(nomVip).join(', ')} deviennent aussi VIP dans ${jeu.nom || jeu.id}, avec leur photo et leur entrée.`, { oui: 'Reprendre' }))) return;
    let n = 0;
    for (const v of l) {
      const ok = await api
        .post('vip', { jeu: jeu.id, pseudo: v.pseudo, nom: v.nom || '', photo: v.photo || '', actif: true, choix: true, win: '', lose: '', entreeMode: '', entreeMedia: '', entreeSon: '', entreeVolume: 0 })
        .then(
          () => true,
          () => false,
        );
      if (ok) n++;
    }
    bulle(`${n} VIP repris dans ${jeu.nom || jeu.id}`);
    charger();
  };

  const blocEntree = (v) => {
    const nom = nomVip(v);
    const m = mediaVip(v);
    const aMedia = Boolean(m.media) || m.attente;
    const choixMediaVip = choix(
      [
        ['prog', 'Vidéo d’SOLK'],
        ['media', 'Son média à lui'],
      ],
      aMedia ? 'media' : 'prog',
      (x) => {
        if (x === 'prog') changer(v, { entreeMode: '', entreeMedia: '' }, 'La vidéo d’SOLK est remise');
        else if (!m.media) changer(v, { entreeMode: 'media' }, 'Choisis son média (vidéo ou image)');
      },
    );
    const aide = m.media ? (m.video ? 'Remplace le son de sa vidéo. Vide = on garde le son de la vidéo.' : 'Joué pendant son image.') : 'Remplace le son de la vidéo d’SOLK.';
    const etatSon = v.entreeSon ? 'remplace le son' : m.media ? (m.video ? 'on garde le son de sa vidéo' : 'aucune (image muette)') : 'le son de la vidéo d’SOLK';
    let volumeVideo = null;
    if (m.video && !v.entreeSon) {
      const depart = Number.isFinite(Number(v.entreeVolumeMedia)) && v.entreeVolumeMedia !== null && v.entreeVolumeMedia !== '' ? Number(v.entreeVolumeMedia) : 80;
      const texte = (x) => (x > 0 ? `${x} %` : '🔇 coupé');
      const valeur = h('span', { class: 'vip-volume-valeur' }, texte(depart));
      const g = h('input', { type: 'range', min: 0, max: 100, step: 5, class: 'glissiere', 'aria-label': 'Son de sa vidéo' });
      g.value = String(depart);
      g.addEventListener('input', () => (valeur.textContent = texte(Number(g.value))));
      g.addEventListener('change', () => {
        const x = Number(g.value);
        changer(v, { entreeVolumeMedia: x }, x > 0 ? `Son de sa vidéo à ${x} %` : 'Son de sa vidéo coupé');
      });
      volumeVideo = h('div', { class: 'vip-ligne vip-volume-video' }, h('span', null, '🔊 Son de sa vidéo'), g, valeur);
    }
    return h(
      'div',
      { class: 'vip-entree' },
      h('strong', null, '🎬 SON ENTRÉE'),
      h('small', null, `Quand ${nom} arrive dans le live, une fois par live.`),
      h('div', { class: 'vip-ligne' }, h('span', null, 'Ce qui passe'), choixMediaVip),
      aMedia
        ? choixMedia(
            m.media,
            (x) => (x ? changer(v, { entreeMode: 'media', entreeMedia: x }, `Média de ${nom} enregistré`) : changer(v, { entreeMode: '', entreeMedia: '' }, 'Retour à la vidéo d’SOLK')),
            { sorte: 'media' },
          )
        : h('p', { class: 'champ-aide' }, 'La vidéo « ATTENTION, UN VIP ARRIVE ! » avec sa photo et son nom en or.'),
      h(
        'div',
        { class: 'vip-ligne vip-musique' },
        h('span', null, '🎵 Musique'),
        boutonSon({
          son: v.entreeSon || '',
          volume: v.entreeVolume,
          titre: `🎵 La musique de l’entrée de ${nom}`,
          aide,
          enregistrer: (son, volume) =>
            changer(v, { entreeSon: son, entreeVolume: son ? volume : 0 }, son ? 'Musique de son entrée enregistrée' : m.video ? 'On garde le son de sa vidéo' : 'Musique enlevée'),
        }),
        h('small', { class: 'vip-etat-son' }, etatSon),
      ),
      volumeVideo,
      h(
        'div',
        { class: 'vip-pied' },
        bouton('Tester', {
          icone: 'lecture',
          onclick: () => (etat.entree ? tester(v) : bulle('Crée d’abord l’overlay « Entrée des VIP » (en haut de la liste)', 'info')),
        }),
      ),
    );
  };

  const carte = (v) => {
    const nom = nomVip(v);
    const ouvert = ouverts().has(String(v.id));
    const inter = interrupteur(v.actif !== false, (x) => changer(v, { actif: x }, `${nom} : ${x ? 'VIP allumé' : 'VIP éteint'}`));
    inter.setAttribute('aria-label', v.actif !== false ? 'Actif' : 'Éteint');
    inter.title = v.actif !== false ? 'Ce VIP est reconnu en live' : 'Éteint : ce VIP suit les règles de la scène comme tout le monde';
    const basculer = () => {
      basculerOuvert(String(v.id), !ouvert);
      dessiner();
    };
    const tete = h(
      'div',
      { class: 'vip-tete' },
      avatar(v.photo, nom, 52),
      h('span', { class: 'vip-noms' }, h('strong', null, nom), h('small', null, '@' + v.pseudo)),
      etat.dispo ? h('span', { class: 'badge-cle vip-puce', title: 'Son entrée dans le live' }, '🎬 Entrée') : null,
      h('span', { class: 'remplissage' }),
      h('label', { class: 'vip-inter' }, h('small', null, v.actif !== false ? 'Actif' : 'Éteint'), inter),
      boutonIcone('menu', 'Plus', (e) =>
        menu(e.currentTarget, [
          { label: 'Tester son entrée', icone: 'lecture', action: () => tester(v) },
          { label: 'Modifier son @, son nom, sa photo', icone: 'crayon', action: () => fenetreVip(v) },
          { label: 'Reprendre sa photo TikTok', icone: 'image', action: () => chercherPhoto(v) },
          '-',
          { label: 'Retirer ce VIP', icone: 'poubelle', rouge: true, action: () => retirer(v) },
        ]),
      ),
      boutonIcone(ouvert ? 'haut' : 'bas', ouvert ? 'Fermer' : 'Ouvrir', basculer, 'vip-ouvrir'),
    );
    tete.addEventListener('click', (e) => {
      if (e.target instanceof Element && e.target.closest('button, label, input')) return;
      basculer();
    });
    return h(
      'div',
      { class: 'carte vip-carte' + (v.actif === false ? ' eteint' : '') + (ouvert ? ' ouvert' : ''), dataset: { id: v.id, pseudo: v.pseudo } },
      tete,
      ouvert
        ? h(
            'div',
            { class: 'vip-corps' },
            etat.dispo ? blocEntree(v) : h('p', { class: 'champ-aide' }, 'L’Entrée des VIP arrive avec la carte « Entrée des VIP ».'),
            h('div', { class: 'vip-pied' }, bouton('Son profil', { icone: 'personne', onclick: () => fenetreVip(v) })),
          )
        : null,
    );
  };

  const barre = () => {
    let entree = null;
    if (etat.dispo && etat.entree) {
      const o = etat.entree;
      entree = h(
        'span',
        { class: 'vip-entree-barre', title: 'L’overlay « Entrée des VIP » : la cinématique ou le média de chaque VIP quand il arrive' },
        '🎬 Entrée des VIP',
        bouton('Copier le lien', {
          classe: 'petit',
          onclick: async () => {
            if (!etat.adresses?.tiktok) return bulle('Lien indisponible', 'erreur');
            if (await copier(`${etat.adresses.tiktok}/o/${o.id}`)) bulle('Lien de l’Entrée des VIP copié (à coller dans TikTok LIVE Studio)');
          },
        }),
        bouton('Réglages', { classe: 'petit', onclick: () => (location.hash = '#/overlay/' + enc(o.id)) }),
      );
    } else if (etat.dispo)
      entree = h(
        'span',
        { class: 'vip-entree-barre' },
        'Pas encore d’Entrée des VIP',
        bouton('La créer', {
          classe: 'petit',
          onclick: async () => {
            if ((await essayer(() => api.post('overlays', { type: TYPE_ENTREE, nom: 'Entrée des VIP', scene: scene.id, config: {} }), 'Entrée des VIP créée')) !== undefined) charger();
          },
        }),
      );
    return h(
      'div',
      { class: 'vip-barre' },
      h('strong', null, '★ Tes VIP ', h('span', { class: 'vip-nombre' }, String(etat.vips.length))),
      entree,
      h('span', { class: 'remplissage' }),
      etat.autres.length ? bouton(`Reprendre mes VIP (${etat.autres.length})`, { onclick: reprendre }) : null,
      bouton('Ajouter un VIP', { classe: 'principal', icone: 'ajouter', onclick: () => fenetreVip(null) }),
    );
  };

  const dessiner = () => {
    const allumes = !etat.eteints;
    const inter = interrupteur(allumes, async (x) => {
      if ((await essayer(() => api.put('vip/etat', { jeu: jeu.id, eteints: !x }), x ? 'VIP allumés' : 'VIP éteints : tout le monde suit les règles de la scène')) === undefined) return dessiner();
      etat.eteints = !x;
      dessiner();
    });
    inter.setAttribute('aria-label', allumes ? 'VIP allumés' : 'VIP éteints');
    zone.replaceChildren(
      h(
        'div',
        { class: 'vip-onglet' },
        h(
          'div',
          { class: 'carte vip-jeu' },
          h('div', { class: 'ligne-inter-textes' }, h('strong', null, allumes ? 'VIP allumés' : 'VIP éteints'), h('span', { class: 'champ-aide' }, allumes ? 'Quand un VIP arrive dans ton live, son entrée se joue.' : 'Tout le monde suit les règles de la scène. Leurs réglages sont gardés.')),
          inter,
        ),
        h(
          'div',
          { class: 'vip-liste' + (allumes ? '' : ' fanee') },
          barre(),
          etat.vips.length ? etat.vips.map(carte) : h('p', { class: 'vip-vide' }, 'Pas encore de VIP. « Ajouter un VIP » : tape juste son @ TikTok, sa photo arrive toute seule.'),
        ),
      ),
    );
  };

  // Fenêtre d'un VIP : ajout (v nul) ou modification.
  const fenetreVip = (v) => {
    const nouveau = !v;
    let photo = v?.photo || '';
    let photoDe = v ? pseudoCherchable(v.pseudo) : '';
    let numero = 0;
    let attente = 0;
    let attenteListe = 0;
    let enCours = null;
    const entreePseudo = h('input', { class: 'saisie', type: 'text', maxlength: 40, placeholder: 'son @ TikTok', value: v?.pseudo || '' });
    const entreeNom = h('input', { class: 'saisie', type: 'text', maxlength: 60, placeholder: 'son nom affiché (facultatif)', value: v?.nom || '' });
    const statut = h('p', { class: 'champ-aide vip-statut', role: 'status' });
    const resultats = h('div', { class: 'vip-resultats' });
    const apercu = h('div', { class: 'vip-apercu' });
    const dessinerApercu = () => {
      const p = pseudoNet(entreePseudo.value);
      apercu.replaceChildren(avatar(photo, entreeNom.value || p, 52), h('span', { class: 'vip-noms' }, h('strong', null, entreeNom.value.trim() || p || '…'), h('small', null, p ? '@' + p : 'son @ TikTok')));
    };
    // Seule compte la réponse de la dernière recherche.
    const chercher = (p) => {
      const n = ++numero;
      statut.textContent = `Je cherche la photo de @${p} sur TikTok…`;
      enCours = api
        .get('vip/profil?pseudo=' + enc(p))
        .catch(() => null)
        .then((r) => {
          if (n !== numero) return;
          if (r?.photo) {
            photo = r.photo;
            photoDe = p;
            if (!entreeNom.value.trim() && r.nom) entreeNom.value = r.nom;
            statut.textContent = '✅ Photo TikTok trouvée';
          } else statut.textContent = `Pas de photo trouvée pour @${p} (vérifie le @ ; tu peux l’ajouter quand même).`;
          dessinerApercu();
        });
      return enCours;
    };
    const choisir = (l) => {
      entreePseudo.value = l.u || '';
      if (l.n) entreeNom.value = l.n;
      if (l.p) photo = l.p;
      resultats.replaceChildren();
      dessinerApercu();
      const p = pseudoCherchable(l.u);
      if (p) chercher(p);
    };
    entreePseudo.addEventListener('input', () => {
      dessinerApercu();
      clearTimeout(attente);
      clearTimeout(attenteListe);
      const brut = pseudoNet(entreePseudo.value);
      attenteListe = setTimeout(async () => {
        if (brut.length < 2) return resultats.replaceChildren();
        const r = await api.get(`spectateurs?n=6&q=${enc(brut)}`).catch(() => null);
        if (pseudoNet(entreePseudo.value) !== brut) return;
        resultats.replaceChildren(
          ...liste(r, 'lignes').map((l) => h('button', { type: 'button', class: 'vip-resultat', onclick: () => choisir(l) }, avatar(l.p, l.n || l.u, 28), h('span', null, l.n || l.u), h('small', null, '@' + l.u))),
        );
      }, 180);
      const p = pseudoCherchable(entreePseudo.value);
      if (p && p !== photoDe) attente = setTimeout(() => chercher(p), 900);
    });
    entreeNom.addEventListener('input', dessinerApercu);
    dessinerApercu();
    const enregistrer = async () => {
      const pseudo = pseudoNet(entreePseudo.value);
      if (!pseudo) return bulle('Il faut son @ TikTok', 'erreur');
      clearTimeout(attente);
      const p = pseudoCherchable(pseudo);
      if (p && photoDe !== p) await chercher(p);
      else if (enCours) await enCours;
      const nom = entreeNom.value.trim();
      let r;
      if (nouveau) r = await essayer(() => api.post('vip', { jeu: jeu.id, pseudo, nom, photo, actif: true, choix: true, win: '', lose: '' }), `@${pseudo} est VIP`);
      else r = await essayer(() => api.put('vip/' + enc(v.id), { pseudo, nom, photo }), 'VIP enregistré');
      if (r === undefined) return;
      const id = nouveau ? r?.id || r?.vip?.id : v.id;
      if (nouveau && id) basculerOuvert(String(id), true);
      f.fermer();
      charger();
    };
    const f = fenetre({
      titre: nouveau ? 'Ajouter un VIP' : `Modifier ${nomVip(v)}`,
      corps: [
        apercu,
        h('label', { class: 'champ' }, h('span', { class: 'champ-label' }, 'Son @ TikTok'), entreePseudo),
        statut,
        resultats,
        h('label', { class: 'champ' }, h('span', { class: 'champ-label' }, 'Son nom'), entreeNom),
        nouveau ? h('p', { class: 'champ-aide' }, 'Tape juste son @ : sa photo TikTok arrive toute seule, et son entrée est prête.') : null,
      ],
      boutons: [bouton('Annuler', { onclick: () => f.fermer() }), bouton(nouveau ? 'Ajouter ce VIP' : 'Enregistrer', { classe: 'principal', onclick: enregistrer })],
      surFermer: () => {
        clearTimeout(attente);
        clearTimeout(attenteListe);
        numero++;
      },
    });
  };

  await charger();
}

export default { ongletVip };
