// Moteur des classements : une ligne par spectateur (clé : id, sinon
// identifiant, sinon pseudo), placée en absolu et déplacée par des ressorts
// quand l'ordre change, sans lecture de mise en page ; les nombres roulent
// chiffre par chiffre ; une ligne qui monte reçoit une comète, de la poussière
// d'étoiles et une flèche des places gagnées. La partie qui décide (lignes,
// places, sous-titres) est pure ; le dessin touche le document à l'appel.

import { CSS_ODOMETRE, Odometre, alpha, champsFlammes, cleSpectateur, finDans, flammes, icone, nuance, police, poussiere, remplir } from './clas-outils.js';
import { couleurSure, nombreSur } from './sur.js';

// Les lignes montrées : celles de l'instantané, dans leur ordre, coupées à `lignes`.
export function lignesDe(liste, lignes = 5) {
  const l = Array.isArray(liste) ? liste.filter((x) => x && typeof x === 'object' && cleSpectateur(x.user)) : [];
  return l.slice(0, Math.max(1, Math.floor(Number(lignes)) || 5));
}

// Places gagnées par clé, d'après l'ordre complet de l'instantané précédent
// (une ligne qui entre par le bas vient de plus loin que les lignes montrées).
export function placesGagnees(avant, apres) {
  const rang = new Map();
  (Array.isArray(avant) ? avant : []).forEach((x, i) => {
    const k = cleSpectateur(x?.user);
    if (k && !rang.has(k)) rang.set(k, i);
  });
  const r = new Map();
  (Array.isArray(apres) ? apres : []).forEach((x, i) => {
    const k = cleSpectateur(x?.user);
    if (k && rang.has(k) && rang.get(k) > i) r.set(k, rang.get(k) - i);
  });
  return r;
}

export const PERIODES = Object.freeze({
  points: 'depuis toujours',
  likes: 'depuis toujours',
  live: 'ce live',
  liveLikes: 'ce live',
  jour: 'aujourd\u2019hui',
  semaine: 'cette semaine',
  mois: 'ce mois-ci',
});

// L'heure de fin d'un classement : la semaine et le mois en ont une.
export function finDe(source, classements) {
  const c = classements && typeof classements === 'object' ? classements : {};
  if (source === 'semaine') return Number(c.finSemaine) || 0;
  if (source === 'mois') return Number(c.finMois) || 0;
  return 0;
}

// Sous-titre : {periode} du classement, {fin} le temps restant (« — » sans fin).
export function sousTitre(modele, source, classements, maintenant = Date.now()) {
  const fin = finDe(source, classements);
  return remplir(modele, { periode: PERIODES[source] ?? '', fin: fin ? finDans(fin, maintenant) : '—' });
}

// --- Réglages communs -----------------------------------------------------

export const DEFAUT_LISTE = Object.freeze({
  source: 'points',
  afficherTitre: true,
  titre: 'Top donateurs',
  afficherSousTitre: true,
  sousTitre: '{periode}',
  sousTitreStyle: 'discret',
  iconeTitre: 'couronne',
  alignTitre: 'centre',
  lignes: 5,
  disposition: 'liste',
  alignVertical: 'haut',
  photos: true,
  formePhoto: 'planete',
  pseudoMax: 16,
  jauge: true,
  format: 'complet',
  unite: true,
  icone: 'etoile',
  uniteTexte: '',
  vide: 'Personne pour l’instant',
  theme: 'verre',
  decor: 'kyvite',
  police: 'Inter',
  policeTitre: 'Inter',
  tailleTitre: 100,
  tailleLignes: 100,
  couleurTexte: '#ffffff',
  couleurAccent: '#3ee6ff',
  couleurAccent2: '#ff5bd6',
  couleurLigne: 'rgba(14, 11, 28, 0.78)',
  panneau: false,
  couleurPanneau: 'rgba(8, 6, 18, 0.6)',
  entree: 'glisse',
  vitesse: 100,
  eclat: true,
  couleurEclat: '#ffe45c',
  fleches: true,
  podium: { or: '#ffc145', argent: '#d7dce6', bronze: '#d08a52' },
  medailles: true,
  fondPodium: true,
  flammes: false,
  intensiteFlammes: 55,
  couleurFlamme1: '#3ee6ff',
  couleurFlamme2: '#1b4dff',
});

export const SOURCES_POINTS = [
  ['points', 'Points depuis toujours'],
  ['live', 'Points de ce live'],
  ['jour', 'Points du jour'],
  ['semaine', 'Points de la semaine'],
  ['mois', 'Points du mois'],
];
export const SOURCES_TOUTES = [...SOURCES_POINTS, ['likes', 'Likes depuis toujours'], ['liveLikes', 'Likes de ce live']];

export function sectionsListe({ sources = SOURCES_POINTS, min = 3, max = 10, source = true } = {}) {
  const contenu = [
    { cle: 'afficherTitre', type: 'interrupteur', label: 'Afficher le titre' },
    { cle: 'titre', type: 'texte', label: 'Titre', max: 50, si: 'afficherTitre' },
    { cle: 'afficherSousTitre', type: 'interrupteur', label: 'Afficher le sous-titre' },
    { cle: 'sousTitre', type: 'texte', label: 'Sous-titre', variables: ['periode', 'fin'], si: 'afficherSousTitre' },
    { cle: 'lignes', type: 'nombre', label: 'Lignes', min, max },
    { cle: 'vide', type: 'texte', label: 'Texte sans personne', max: 60 },
  ];
  if (source) contenu.unshift({ cle: 'source', type: 'liste', label: 'Classement', options: sources });
  return [
    { section: 'Contenu', champs: contenu },
    {
      section: 'Lignes',
      champs: [
        { cle: 'photos', type: 'interrupteur', label: 'Photos' },
        { cle: 'formePhoto', type: 'choix', label: 'Forme des photos', options: [['planete', 'Planète'], ['rond', 'Rond'], ['carre', 'Carré']], si: 'photos' },
        { cle: 'pseudoMax', type: 'nombre', label: 'Longueur des pseudos', min: 6, max: 30 },
        { cle: 'jauge', type: 'interrupteur', label: 'Écart au premier sous le nom' },
        { cle: 'format', type: 'choix', label: 'Nombres', options: [['complet', '15 368'], ['court', '15,4 k']] },
        { cle: 'unite', type: 'interrupteur', label: 'Unité après le nombre' },
        { cle: 'uniteTexte', type: 'texte', label: 'Unité', aide: 'Vide : le libellé des points.', si: 'unite' },
        { cle: 'fleches', type: 'interrupteur', label: 'Flèche des places gagnées' },
        { cle: 'medailles', type: 'interrupteur', label: 'Médailles du podium' },
        { cle: 'fondPodium', type: 'interrupteur', label: 'Fond doré du podium' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé'], ['jeu', 'Thème de jeu']] },
        { cle: 'alignTitre', type: 'choix', label: 'Titre', options: [['gauche', 'À gauche'], ['centre', 'Au centre']] },
        { cle: 'alignVertical', type: 'choix', label: 'Lignes', options: [['haut', 'En haut'], ['centre', 'Au centre'], ['bas', 'En bas']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'policeTitre', type: 'police', label: 'Police du titre' },
        { cle: 'tailleTitre', type: 'nombre', label: 'Taille du titre', min: 50, max: 200, unite: '%' },
        { cle: 'tailleLignes', type: 'nombre', label: 'Taille des lignes', min: 50, max: 200, unite: '%' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurAccent2', type: 'couleur', label: 'Second accent' },
        { cle: 'couleurLigne', type: 'couleur', label: 'Fond des lignes', alpha: true },
        { cle: 'panneau', type: 'interrupteur', label: 'Panneau derrière la liste' },
        { cle: 'couleurPanneau', type: 'couleur', label: 'Panneau', alpha: true, si: 'panneau' },
        { cle: 'podium.or', type: 'couleur', label: 'Premier' },
        { cle: 'podium.argent', type: 'couleur', label: 'Deuxième' },
        { cle: 'podium.bronze', type: 'couleur', label: 'Troisième' },
      ],
    },
    {
      section: 'Mouvement',
      replie: true,
      champs: [
        { cle: 'entree', type: 'choix', label: 'Entrée des lignes', options: [['glisse', 'Glisse'], ['fondu', 'Fondu'], ['aucune', 'Aucune']] },
        { cle: 'vitesse', type: 'nombre', label: 'Vitesse', min: 50, max: 200, unite: '%' },
        { cle: 'eclat', type: 'interrupteur', label: 'Comète quand une ligne monte' },
        { cle: 'couleurEclat', type: 'couleur', label: 'Couleur de la comète', si: 'eclat' },
        ...champsFlammes(),
      ],
    },
  ];
}

// Actions des listes : rien qui touche au serveur.
export const ACTIONS_LISTE = Object.freeze([
  { id: 'afficher', nom: 'Afficher', params: [{ cle: 'secondes', type: 'nombre', label: 'Secondes (0 : pour de bon)', defaut: 0 }] },
  { id: 'masquer', nom: 'Masquer', params: [] },
  { id: 'mettre-en-avant', nom: 'Mettre en avant le spectateur', params: [] },
]);

export function habitsListe() {
  return [
    { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite', theme: 'verre' } },
    {
      id: 'varda',
      nom: 'Varda',
      config: { decor: 'varda', theme: 'verre', couleurAccent: '#3ee6ff', couleurAccent2: '#1b4dff', couleurLigne: 'rgba(6, 10, 28, 0.88)', flammes: true, intensiteFlammes: 45, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' },
    },
    { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', theme: 'plat', couleurLigne: 'rgba(18, 17, 26, 0.92)' } },
    { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', theme: 'plat', couleurTexte: '#1a1726', couleurLigne: 'rgba(255, 255, 255, 0.95)', couleurAccent: '#7a5cff' } },
    { id: 'tele', nom: 'Télé', config: { decor: 'tele', theme: 'bande', couleurAccent: '#ffc145', couleurLigne: 'rgba(10, 10, 14, 0.94)' } },
    { id: 'jeu-puffcrate', nom: 'Puffcrate', jeu: 'puffcrate', config: { decor: 'jeu', decorJeu: 'puffcrate:haut', couleurAccent: '#ff7ccf', couleurAccent2: '#c98a4b', couleurLigne: 'rgba(74, 38, 60, 0.9)' } },
    { id: 'jeu-melonbay', nom: 'Melon Bay', jeu: 'melonbay', config: { decor: 'jeu', decorJeu: 'melonbay:haut', couleurAccent: '#ff5b6e', couleurAccent2: '#39b7e8', couleurLigne: 'rgba(14, 60, 80, 0.9)' } },
    { id: 'jeu-starhop', nom: 'Star Hop', jeu: 'starhop', config: { decor: 'jeu', decorJeu: 'starhop:haut', couleurAccent: '#ffe45c', couleurAccent2: '#8a6cff', couleurLigne: 'rgba(30, 20, 70, 0.9)' } },
  ];
}

// --- Dessin ---------------------------------------------------------------

export const CSS_LISTE = `
${CSS_ODOMETRE}
.cl [hidden] { display: none !important; }
.cl { position: absolute; inset: 0; display: flex; flex-direction: column; padding: 3%; box-sizing: border-box;
  font-family: var(--cl-police); color: var(--cl-texte); transition: opacity 0.45s, transform 0.45s; }
.cl.cl-cache { opacity: 0; transform: translateY(-4%); }
.cl[data-panneau="1"] { background: var(--cl-panneau); border-radius: calc(var(--uw) * 4); }
.cl-tete { flex: none; display: flex; flex-direction: column; gap: calc(var(--uh) * 0.6); margin-bottom: calc(var(--uh) * 2);
  position: relative; z-index: 1; }
.cl[data-align-titre="centre"] .cl-tete { align-items: center; text-align: center; }
.cl-titre { display: flex; align-items: center; gap: 0.35em; font-family: var(--cl-police-titre); font-weight: 900;
  font-size: calc(var(--uw) * 7 * var(--cl-kt)); letter-spacing: 0.02em; white-space: nowrap; }
.cl-titre svg { width: 1em; height: 1em; color: var(--cl-accent); flex: none; }
.cl-sous { font-weight: 600; font-size: calc(var(--uw) * 4 * var(--cl-kt)); opacity: 0.75; }
.cl[data-decor="tele"] .cl-titre { text-transform: uppercase; background: var(--cl-accent); color: #0b0a14; padding: 0.1em 0.5em; }
.cl[data-decor="tele"] .cl-titre svg { color: #0b0a14; }
.cl-corps { position: relative; flex: 1; min-height: 0; }
.cl-lignes { position: absolute; left: 0; right: 0; top: 0; }
.cl[data-align-vertical="centre"] .cl-lignes { top: 50%; transform: translateY(-50%); }
.cl[data-align-vertical="bas"] .cl-lignes { top: auto; bottom: 0; }
.cl-ligne { position: absolute; left: 0; right: 0; top: 0; box-sizing: border-box; will-change: transform; contain: layout style; padding: calc(var(--uh) * 0.5) 0;
  will-change: transform; }
.cl-fond { position: relative; height: 100%; display: flex; align-items: center; gap: calc(var(--uw) * 2.6);
  padding: 0 calc(var(--uw) * 3); box-sizing: border-box; border-radius: calc(var(--uw) * 3); background: var(--cl-ligne);
  overflow: hidden; font-size: calc(var(--uw) * 4.6 * var(--cl-kl)); }
.cl[data-theme="verre"] .cl-fond { box-shadow: inset 0 0 0 1px var(--cl-bord); }
.cl[data-theme="bande"] .cl-fond { border-radius: 0; border-left: 0.3em solid var(--cl-accent); }
.cl-ligne[data-rang="1"] .cl-fond { --cl-med: var(--cl-or); }
.cl-ligne[data-rang="2"] .cl-fond { --cl-med: var(--cl-argent); }
.cl-ligne[data-rang="3"] .cl-fond { --cl-med: var(--cl-bronze); }
.cl[data-fond-podium="1"] .cl-ligne[data-rang="1"] .cl-fond, .cl[data-fond-podium="1"] .cl-ligne[data-rang="2"] .cl-fond,
.cl[data-fond-podium="1"] .cl-ligne[data-rang="3"] .cl-fond {
  background: linear-gradient(90deg, var(--cl-med-fond, transparent), transparent 70%), var(--cl-ligne);
  box-shadow: inset 0 0 0 1.5px var(--cl-med); }
.cl-ligne[data-rang="1"] { --cl-med-fond: var(--cl-or-fond); }
.cl-ligne[data-rang="2"] { --cl-med-fond: var(--cl-argent-fond); }
.cl-ligne[data-rang="3"] { --cl-med-fond: var(--cl-bronze-fond); }
.cl-rang { flex: none; width: 1.5em; height: 1.5em; display: grid; place-items: center; font-weight: 900; border-radius: 50%;
  font-size: 0.9em; color: var(--cl-accent); }
.cl[data-medailles="1"] .cl-ligne[data-rang="1"] .cl-rang, .cl[data-medailles="1"] .cl-ligne[data-rang="2"] .cl-rang,
.cl[data-medailles="1"] .cl-ligne[data-rang="3"] .cl-rang { background: var(--cl-med); color: #1a1200;
  box-shadow: 0 0 0 2px rgba(255,255,255,0.35); }
.cl-photo { position: relative; flex: none; width: 1.9em; height: 1.9em; }
.cl-photo img { width: 100%; height: 100%; object-fit: cover; border-radius: 50%; display: block; }
.cl[data-forme-photo="carre"] .cl-photo img { border-radius: 22%; }
.cl[data-forme-photo="planete"] .cl-photo::after { content: ''; position: absolute; left: -22%; right: -22%; top: 38%; height: 24%;
  border-radius: 50%; border: 2px solid var(--cl-accent2); transform: rotate(-18deg); opacity: 0.85; pointer-events: none; }
.cl-nom { flex: 1; min-width: 0; display: flex; flex-direction: column; gap: 0.18em; }
.cl-pseudo { font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.cl-jauge { height: 0.14em; border-radius: 999px; background: rgba(255,255,255,0.12); overflow: hidden; }
.cl-jauge > div { height: 100%; background: linear-gradient(90deg, var(--cl-accent), var(--cl-accent2)); transform-origin: left;
  transition: transform 0.8s ease-out; }
.cl-valeur { flex: none; display: flex; align-items: baseline; gap: 0.3em; font-weight: 900; }
.cl-unite { font-weight: 600; font-size: 0.7em; opacity: 0.75; }
.cl-fleche { position: absolute; right: 0.4em; top: 0.1em; font-weight: 900; font-size: 0.62em; color: #2fe39a; }
.cl-comete { position: absolute; top: 0; bottom: 0; width: 40%; left: -40%; pointer-events: none;
  background: linear-gradient(90deg, transparent, var(--cl-eclat)); opacity: 0.55; }
.cl-vide { position: absolute; inset: 0; display: grid; place-items: center; text-align: center; opacity: 0.7;
  font-size: calc(var(--uw) * 4.5); }
.cl[data-decor="kyvite"] .cl-titre svg { animation: cl-lueur 2.6s ease-in-out infinite; filter: drop-shadow(0 0 0.2em var(--cl-accent)); }
@keyframes cl-lueur { 50% { transform: scale(1.08); opacity: 0.85; } }
.cl .kyv-flammes { z-index: 0; }
`;

// Dessine une liste dans `el`. `def` : {source(config) → clé du classement,
// titre(config) → titre, demo (rangées qui bougent seules en démonstration)}.
// Rend l'instance et `montrer(source)` pour les widgets en alternance.
export function creerListe(el, ctx, def = {}) {
  const doc = el.ownerDocument;
  const style = doc.createElement('style');
  style.textContent = CSS_LISTE;
  const racine = doc.createElement('div');
  racine.className = 'cl';
  const tete = doc.createElement('div');
  tete.className = 'cl-tete';
  const titre = doc.createElement('div');
  titre.className = 'cl-titre';
  const titreTexte = doc.createElement('span');
  const sous = doc.createElement('div');
  sous.className = 'cl-sous';
  tete.append(titre, sous);
  const corps = doc.createElement('div');
  corps.className = 'cl-corps';
  const conteneur = doc.createElement('div');
  conteneur.className = 'cl-lignes';
  const vide = doc.createElement('div');
  vide.className = 'cl-vide';
  corps.append(conteneur, vide);
  racine.append(tete, corps);
  el.append(style, racine);

  const lignes = new Map();
  let precedent = [];
  let feu = null;
  let source = null;
  let minuteurAfficher = 0;
  let tic = 0;
  const c = () => ctx.config;
  const sourceCourante = () => source ?? def.source?.(c()) ?? c().source ?? 'points';
  const nbLignes = () => Math.max(1, Math.min(20, Math.floor(nombreSur(c().lignes, 5, 1, 20))));
  // En démonstration, les rangées de l'instantané factice bougent toutes seules.
  const demo = ctx.demo ? new Map() : null;

  const liste = () => {
    const brut = ctx.donnees?.classements?.[sourceCourante()];
    if (!demo || !Array.isArray(brut)) return brut;
    return brut
      .map((x) => ({ ...x, valeur: (Number(x.valeur) || 0) + (demo.get(cleSpectateur(x.user)) || 0) }))
      .sort((a, b) => b.valeur - a.valeur);
  };

  const appliquer = () => {
    const cf = c();
    const s = racine.style;
    const accent = couleurSure(cf.couleurAccent, '#3ee6ff');
    const p = cf.podium && typeof cf.podium === 'object' ? cf.podium : {};
    const or = couleurSure(p.or, '#ffc145');
    const argent = couleurSure(p.argent, '#d7dce6');
    const bronze = couleurSure(p.bronze, '#d08a52');
    s.setProperty('--cl-police', police(cf.police));
    s.setProperty('--cl-police-titre', police(cf.policeTitre));
    s.setProperty('--cl-texte', couleurSure(cf.couleurTexte, '#ffffff'));
    s.setProperty('--cl-accent', accent);
    s.setProperty('--cl-accent2', couleurSure(cf.couleurAccent2, '#ff5bd6'));
    s.setProperty('--cl-ligne', couleurSure(cf.couleurLigne, 'rgba(14, 11, 28, 0.78)'));
    s.setProperty('--cl-bord', alpha(accent, 0.35));
    s.setProperty('--cl-panneau', couleurSure(cf.couleurPanneau, 'rgba(8, 6, 18, 0.6)'));
    s.setProperty('--cl-eclat', couleurSure(cf.couleurEclat, '#ffe45c'));
    s.setProperty('--cl-or', or);
    s.setProperty('--cl-argent', argent);
    s.setProperty('--cl-bronze', bronze);
    s.setProperty('--cl-or-fond', alpha(or, 0.3));
    s.setProperty('--cl-argent-fond', alpha(argent, 0.22));
    s.setProperty('--cl-bronze-fond', alpha(bronze, 0.25));
    s.setProperty('--cl-kt', String(nombreSur(cf.tailleTitre, 100, 50, 200) / 100));
    s.setProperty('--cl-kl', String(nombreSur(cf.tailleLignes, 100, 50, 200) / 100));
    const d = racine.dataset;
    d.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele', 'jeu'].includes(cf.decor) ? cf.decor : 'kyvite';
    d.theme = ['verre', 'plat', 'bande'].includes(cf.theme) ? cf.theme : 'verre';
    d.alignTitre = cf.alignTitre === 'gauche' ? 'gauche' : 'centre';
    d.alignVertical = ['haut', 'centre', 'bas'].includes(cf.alignVertical) ? cf.alignVertical : 'haut';
    d.formePhoto = ['planete', 'rond', 'carre'].includes(cf.formePhoto) ? cf.formePhoto : 'planete';
    d.medailles = cf.medailles ? '1' : '0';
    d.fondPodium = cf.fondPodium ? '1' : '0';
    d.panneau = cf.panneau ? '1' : '0';
    titre.replaceChildren();
    if (cf.iconeTitre && cf.iconeTitre !== 'aucune') titre.appendChild(icone(doc, cf.iconeTitre));
    titre.appendChild(titreTexte);
    vide.textContent = String(cf.vide ?? '');
    if (cf.flammes && !feu) feu = flammes(racine, {});
    if (!cf.flammes && feu) {
      feu.arreter();
      feu = null;
    }
    if (feu) {
      racine.prepend(feu.toile);
      feu.fixer({ intensite: cf.intensiteFlammes, couleur1: cf.couleurFlamme1, couleur2: cf.couleurFlamme2, hauteur: 0.25 });
    }
    for (const l of lignes.values()) l.el.remove();
    lignes.clear();
    dessiner(false);
  };

  const texteValeur = (v) => (c().format === 'court' ? ctx.fmt.court(v) : ctx.fmt.nombre(v));
  const unite = () => (c().unite ? String(c().uniteTexte || def.unite?.(sourceCourante(), ctx) || ctx.points) : '');

  const nouvelleLigne = (x) => {
    const ligne = doc.createElement('div');
    ligne.className = 'cl-ligne';
    const fond = doc.createElement('div');
    fond.className = 'cl-fond';
    const rang = doc.createElement('div');
    rang.className = 'cl-rang';
    const photo = doc.createElement('div');
    photo.className = 'cl-photo';
    const img = doc.createElement('img');
    img.alt = '';
    photo.appendChild(img);
    const nom = doc.createElement('div');
    nom.className = 'cl-nom';
    const pseudo = doc.createElement('div');
    pseudo.className = 'cl-pseudo';
    const jauge = doc.createElement('div');
    jauge.className = 'cl-jauge';
    const barre = doc.createElement('div');
    jauge.appendChild(barre);
    nom.append(pseudo, jauge);
    const valeur = doc.createElement('div');
    valeur.className = 'cl-valeur';
    const chiffres = doc.createElement('span');
    const u = doc.createElement('span');
    u.className = 'cl-unite';
    valeur.append(chiffres, u);
    fond.append(rang, photo, nom, valeur);
    ligne.appendChild(fond);
    conteneur.appendChild(ligne);
    const l = {
      el: ligne, fond, rang, img, pseudo, jauge, barre, u,
      odo: new Odometre(chiffres, { duree: 850, format: texteValeur }),
      ressort: new ctx.anim.Ressort(0, (p) => (ligne.style.transform = `translateY(${p * 100}%)`)),
      sortie: false,
    };
    l.odo.fixer(x.valeur, false);
    return l;
  };

  const dessiner = (anime = true) => {
    const cf = c();
    const src = sourceCourante();
    titreTexte.textContent = String(def.titre?.(cf, src) ?? cf.titre ?? '');
    titre.hidden = !cf.afficherTitre;
    sous.textContent = sousTitre(cf.sousTitre, src, ctx.donnees?.classements);
    sous.hidden = !cf.afficherSousTitre || !sous.textContent;
    const complet = Array.isArray(liste()) ? liste() : [];
    const rangees = lignesDe(complet, nbLignes());
    const gains = placesGagnees(precedent, complet);
    precedent = complet;
    const n = nbLignes();
    conteneur.style.height = `${100}%`;
    const hauteur = `${100 / n}%`;
    const premier = Number(rangees[0]?.valeur) || 0;
    const vus = new Set();
    rangees.forEach((x, i) => {
      const k = cleSpectateur(x.user);
      vus.add(k);
      let l = lignes.get(k);
      const neuve = !l;
      if (neuve) {
        l = nouvelleLigne(x);
        lignes.set(k, l);
        l.ressort.valeur = i;
        l.ressort.cible = i;
        l.el.style.transform = `translateY(${i * 100}%)`;
        if (anime && cf.entree !== 'aucune')
          l.fond.animate?.(
            cf.entree === 'fondu'
              ? [{ opacity: 0 }, { opacity: 1 }]
              : [{ transform: 'translateX(60%)', opacity: 0 }, { transform: 'translateX(0)', opacity: 1 }],
            { duration: 500 * (100 / nombreSur(cf.vitesse, 100, 50, 200)), easing: 'ease-out' },
          );
      }
      l.el.style.height = hauteur;
      l.el.dataset.rang = String(i + 1);
      l.el.dataset.cle = k;
      l.rang.textContent = String(i + 1);
      l.img.hidden = !cf.photos;
      l.img.parentElement.hidden = !cf.photos;
      if (cf.photos) l.img.src = ctx.photo(x.user);
      l.pseudo.textContent = ctx.fmt.pseudo(x.user, nombreSur(cf.pseudoMax, 16, 4, 40));
      l.jauge.hidden = !cf.jauge;
      l.barre.style.transform = `scaleX(${premier > 0 ? Math.max(0, Math.min(1, (Number(x.valeur) || 0) / premier)) : 0})`;
      l.u.textContent = unite();
      l.odo.fixer(Number(x.valeur) || 0, anime);
      if (!neuve) {
        l.ressort.raideur = 170 * (nombreSur(cf.vitesse, 100, 50, 200) / 100);
        l.ressort.vers(i);
      }
      const gain = gains.get(k);
      if (gain && anime) monter(l, gain);
    });
    for (const [k, l] of lignes) {
      if (vus.has(k)) continue;
      lignes.delete(k);
      l.ressort.arreter();
      const fin = () => l.el.remove();
      if (anime && l.fond.animate) l.fond.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 350, fill: 'forwards' }).finished.then(fin, fin);
      else fin();
    }
    vide.hidden = rangees.length > 0;
    racine.dataset.lignes = String(rangees.length);
    racine.dataset.source = src;
  };

  // Une ligne qui monte : flèche des places, comète, poussière d'étoiles.
  const monter = (l, gain) => {
    const cf = c();
    if (cf.fleches) {
      const f = doc.createElement('div');
      f.className = 'cl-fleche';
      f.textContent = `▲ ${gain}`;
      l.fond.appendChild(f);
      l.el.dataset.fleche = String(gain);
      const fin = () => f.remove();
      if (f.animate) f.animate([{ opacity: 0, transform: 'translateY(40%)' }, { opacity: 1, transform: 'translateY(0)', offset: 0.15 }, { opacity: 1, offset: 0.8 }, { opacity: 0 }], { duration: 2600 }).finished.then(fin, fin);
      else setTimeout(fin, 2600);
    }
    if (cf.eclat) {
      const comete = doc.createElement('div');
      comete.className = 'cl-comete';
      l.fond.appendChild(comete);
      const fin = () => comete.remove();
      if (comete.animate) comete.animate([{ transform: 'translateX(0)' }, { transform: 'translateX(350%)' }], { duration: 900, easing: 'ease-in-out' }).finished.then(fin, fin);
      else fin();
      poussiere(l.fond, { nombre: 8, couleur: couleurSure(cf.couleurEclat, '#ffe45c') });
    }
  };

  const afficher = (secondes) => {
    clearTimeout(minuteurAfficher);
    racine.classList.remove('cl-cache');
    const s = Number(secondes) || 0;
    if (s > 0) minuteurAfficher = setTimeout(() => racine.classList.add('cl-cache'), s * 1000);
  };

  // Démonstration : de temps en temps, quelqu'un donne et grimpe.
  const bougerDemo = () => {
    const brut = ctx.donnees?.classements?.[sourceCourante()];
    if (Array.isArray(brut) && brut.length) {
      const x = brut[Math.min(brut.length - 1, 2 + Math.floor(Math.random() * Math.min(10, brut.length - 2)))];
      const k = cleSpectateur(x.user);
      const tete = (Number(brut[0]?.valeur) || 0) + (demo.get(cleSpectateur(brut[0]?.user)) || 0);
      demo.set(k, (demo.get(k) || 0) + Math.round(tete * (0.15 + Math.random() * 0.4)));
      dessiner(true);
    }
    tic = setTimeout(bougerDemo, ctx.apercu ? 4000 : 2600);
  };

  appliquer();
  if (demo) tic = setTimeout(bougerDemo, 1800);
  ctx.surFin(() => {
    clearTimeout(minuteurAfficher);
    clearTimeout(tic);
    for (const l of lignes.values()) l.ressort.arreter();
    feu?.arreter();
  });

  return {
    racine,
    montrer(s) {
      source = s;
      for (const l of lignes.values()) l.el.remove();
      lignes.clear();
      precedent = [];
      dessiner(false);
    },
    instance: {
      donnees: () => dessiner(true),
      config: appliquer,
      commande(m) {
        const a = m?.action;
        if (a === 'afficher') afficher(m.params?.secondes);
        else if (a === 'masquer') {
          clearTimeout(minuteurAfficher);
          racine.classList.add('cl-cache');
        } else if (a === 'mettre-en-avant') {
          const l = lignes.get(cleSpectateur(m.evt?.user));
          if (!l) return;
          l.el.dataset.brille = '1';
          const eclat = couleurSure(c().couleurEclat, '#ffe45c');
          l.fond.animate?.(
            [{ boxShadow: 'inset 0 0 0 0 transparent' }, { boxShadow: `inset 0 0 0 3px ${eclat}, 0 0 1.2em ${eclat}` }, { boxShadow: 'inset 0 0 0 0 transparent' }],
            { duration: 900, iterations: 4 },
          );
        }
      },
    },
  };
}

// Deux classements montrés tour à tour : `pages(config)` → [{source, titre}, …],
// chacun `duree` secondes ; l'action « suivant » passe au suivant tout de suite.
export function creerAlterne(el, ctx, pages) {
  let i = 0;
  let tic = 0;
  const page = () => {
    const p = pages(ctx.config);
    return p[i % p.length];
  };
  const liste = creerListe(el, ctx, { source: () => page().source, titre: () => page().titre });
  const tourner = (anime = true) => {
    clearTimeout(tic);
    const suivante = () => {
      i = (i + 1) % pages(ctx.config).length;
      liste.montrer(page().source);
      liste.racine.dataset.page = String(i);
    };
    const t = ctx.config.transition;
    if (anime && t !== 'aucune' && liste.racine.animate) {
      const sortie = t === 'glisse' ? { transform: 'translateX(-8%)', opacity: 0 } : t === 'retournement' ? { transform: 'perspective(800px) rotateY(90deg)', opacity: 0.2 } : { opacity: 0 };
      liste.racine.animate([{ transform: 'none', opacity: 1 }, sortie], { duration: 300, easing: 'ease-in' }).finished.then(() => {
        suivante();
        liste.racine.animate([sortie, { transform: 'none', opacity: 1 }], { duration: 320, easing: 'ease-out' });
      }, suivante);
    } else suivante();
    planifier();
  };
  const planifier = () => {
    clearTimeout(tic);
    tic = setTimeout(() => tourner(true), nombreSur(ctx.config.duree, 10, 2, 600) * 1000);
  };
  liste.montrer(page().source);
  liste.racine.dataset.page = '0';
  planifier();
  ctx.surFin(() => clearTimeout(tic));
  const base = liste.instance;
  return {
    ...base,
    commande(m) {
      if (m?.action === 'suivant') tourner(true);
      else base.commande(m);
    },
    config() {
      base.config();
      liste.montrer(page().source);
    },
  };
}

export const ACTIONS_ALTERNE = Object.freeze([...ACTIONS_LISTE, { id: 'suivant', nom: 'Classement suivant', params: [] }]);

export const CHAMP_TRANSITION = {
  cle: 'transition',
  type: 'choix',
  label: 'Passage',
  options: [['fondu', 'Fondu'], ['glisse', 'Glisse'], ['retournement', 'Retournement'], ['aucune', 'Aucun']],
};
