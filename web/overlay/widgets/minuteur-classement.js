// Minuteur + classement : le compte à rebours au-dessus des meilleurs
// donateurs, et le vainqueur annoncé à zéro.
import { confettis, remplir } from '../lib/clas-outils.js';
import { couleurSure, nombreSur } from '../lib/sur.js';
import { ACTIONS_TEMPS, cadreMinuteur, DEFAUT_TEMPS, HABITS_MINUTEUR, SECTIONS_TEMPS } from './minuteur.js';

// Les lignes montrées : triées par valeur, les `nombre` premières ; `sous`
// marque celles sous le minimum.
export function lignesClassement(liste, nombre = 5, minimum = 0) {
  const l = Array.isArray(liste) ? liste.filter((x) => x && typeof x === 'object') : [];
  return l
    .map((x) => ({ ...x, valeur: Number(x.valeur) || 0 }))
    .sort((a, b) => b.valeur - a.valeur)
    .slice(0, Math.max(1, Math.min(10, Math.floor(Number(nombre)) || 5)))
    .map((x) => ({ ...x, sous: x.valeur < minimum }));
}

// Le vainqueur : la première ligne si elle atteint le minimum, sinon personne.
export function vainqueur(lignes, minimum = 0) {
  const premier = lignes[0];
  return premier && premier.valeur >= minimum ? premier : null;
}

const CSS = `
.mc [hidden] { display: none !important; }
.mc { position: absolute; inset: 0; display: flex; flex-direction: column; padding: 3%; box-sizing: border-box;
  font-family: var(--mn-police); color: var(--mc-texte); gap: calc(var(--uw) * 2); }
.mc .mn { position: relative; inset: auto; height: 30%; padding: 0; flex: none; }
.mc .mn .mt-aff { font-size: calc(var(--uh) * 16 * var(--mn-k)); }
.mc .mn .mt-aff[data-style="anneau"] { font-size: calc(var(--uh) * 22 * var(--mn-k)); }
.mc .mn .mt-aff[data-style="anneau"] .mt-anneau { height: calc(var(--uh) * 26); }
.mc-liste { flex: 0 1 auto; min-height: 0; overflow: hidden; display: flex; flex-direction: column; gap: calc(var(--uh) * 1.2); }
.mc-ligne { display: flex; align-items: center; gap: calc(var(--uw) * 3); padding: calc(var(--uh) * 1) calc(var(--uw) * 3);
  border-radius: calc(var(--uw) * 3); background: var(--mc-fond); font-size: calc(var(--uw) * 4.6); transition: opacity 0.3s; }
.mc-ligne.mc-sous { opacity: 0.42; filter: grayscale(1); }
.mc-rang { width: 1.6em; text-align: center; font-weight: 900; color: var(--mc-accent); }
.mc-ligne:first-child .mc-rang { color: #ffc145; }
.mc-photo { width: 1.8em; height: 1.8em; border-radius: 50%; object-fit: cover; flex: none; }
.mc-nom { flex: 1; min-width: 0; font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.mc-valeur { font-weight: 800; font-variant-numeric: tabular-nums; white-space: nowrap; }
.mc-min { text-align: center; font-weight: 700; font-size: calc(var(--uw) * 3.8); opacity: 0.85; }
.mc-vide { text-align: center; opacity: 0.7; font-size: calc(var(--uw) * 4.2); padding-top: 1em; }
.mc-gagnant { position: absolute; inset: 8% 6%; z-index: 10; display: flex; flex-direction: column; align-items: center;
  justify-content: center; gap: calc(var(--uh) * 2); border-radius: calc(var(--uw) * 5); text-align: center;
  background: var(--mc-fond-gagnant); box-shadow: 0 0 0 3px #ffc145, 0 0 calc(var(--uw) * 8) rgba(255,193,69,0.55); }
.mc-gagnant[hidden] { display: none; }
.mc-g-titre { font-weight: 900; letter-spacing: 0.14em; text-transform: uppercase; color: #ffc145; font-size: calc(var(--uw) * 6); }
.mc-g-photo { width: calc(var(--uw) * 26); height: calc(var(--uw) * 26); border-radius: 50%; object-fit: cover;
  box-shadow: 0 0 0 4px #ffc145; }
.mc-g-nom { font-weight: 900; font-size: calc(var(--uw) * 8); max-width: 90%; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.mc-g-valeur { font-weight: 700; font-size: calc(var(--uw) * 5); opacity: 0.9; }
.mc-personne .mc-g-nom { font-size: calc(var(--uw) * 6); white-space: normal; }
.mc[data-decor="clair"] { --mc-fond: rgba(255,255,255,0.92); }
`;

export default {
  type: 'minuteur-classement',
  nom: 'Minuteur + classement',
  categorie: 'interactif',
  description: 'Un compte à rebours au-dessus des meilleurs donateurs, et le vainqueur annoncé à zéro.',
  taille: { l: 460, h: 620 },
  defaut: {
    ...DEFAUT_TEMPS,
    source: 'live',
    nombre: 5,
    minimum: 100,
    afficherMinimum: true,
    texteMinimum: 'Minimum pour gagner : {minimum} {points}',
    sousMinimum: 'griser',
    gagnant: { texte: 'Vainqueur', duree: 8, personne: "Personne n'a atteint le minimum" },
  },
  skins: HABITS_MINUTEUR.map((h) => ({ ...h, config: { ...h.config, style: h.config.style === 'flip' ? 'texte' : h.config.style } })),
  reglages: [
    ...SECTIONS_TEMPS.slice(0, 1),
    {
      section: 'Classement',
      champs: [
        {
          cle: 'source',
          type: 'liste',
          label: 'Classement',
          options: [['live', 'Points du live'], ['jour', 'Points du jour'], ['semaine', 'Points de la semaine'], ['mois', 'Points du mois'], ['points', 'Points de toujours']],
        },
        { cle: 'nombre', type: 'nombre', label: 'Lignes', min: 1, max: 10 },
        { cle: 'minimum', type: 'nombre', label: 'Minimum pour gagner', min: 0, max: 100000 },
        { cle: 'afficherMinimum', type: 'interrupteur', label: 'Afficher le minimum' },
        { cle: 'texteMinimum', type: 'texte', label: 'Texte du minimum', variables: ['minimum', 'points'], si: 'afficherMinimum' },
        { cle: 'sousMinimum', type: 'choix', label: 'Sous le minimum', options: [['griser', 'Griser'], ['cacher', 'Cacher']] },
      ],
    },
    {
      section: 'Vainqueur',
      champs: [
        { cle: 'gagnant.texte', type: 'texte', label: 'Titre', max: 30 },
        { cle: 'gagnant.duree', type: 'nombre', label: 'Durée', min: 2, max: 60, unite: 's' },
        { cle: 'gagnant.personne', type: 'texte', label: 'Texte sans vainqueur', max: 80 },
      ],
    },
    ...SECTIONS_TEMPS.slice(1),
  ],
  actions: [...ACTIONS_TEMPS, { id: 'annoncer', nom: 'Annoncer le vainqueur', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'mc';
    el.append(style, racine);
    const cadre = cadreMinuteur(racine, ctx);
    const liste = doc.createElement('div');
    liste.className = 'mc-liste';
    const min = doc.createElement('div');
    min.className = 'mc-min';
    const gagnant = doc.createElement('div');
    gagnant.className = 'mc-gagnant';
    gagnant.hidden = true;
    racine.append(liste, min, gagnant);
    let tic = 0;
    let finAnnonce = 0;
    let dernierReste = null;

    const minimum = () => nombreSur(ctx.config.minimum, 100, 0);
    const lignes = () => lignesClassement(ctx.donnees?.classements?.[ctx.config.source || 'live'], ctx.config.nombre, minimum());

    const appliquer = () => {
      const c = ctx.config;
      racine.dataset.decor = String(c.decor || 'kyvite');
      racine.style.setProperty('--mc-texte', couleurSure(c.couleurTexte, '#ffffff'));
      racine.style.setProperty('--mc-accent', couleurSure(c.couleurAccent, '#3ee6ff'));
      racine.style.setProperty('--mc-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
      racine.style.setProperty('--mc-fond-gagnant', c.decor === 'clair' ? 'rgba(255,255,255,0.97)' : 'rgba(14, 11, 28, 0.96)');
      cadre.regler();
      dessinerListe();
    };

    const dessinerListe = () => {
      const c = ctx.config;
      const m = minimum();
      const l = lignes().filter((x) => !(x.sous && c.sousMinimum === 'cacher'));
      liste.replaceChildren();
      if (!l.length) {
        const vide = doc.createElement('div');
        vide.className = 'mc-vide';
        vide.textContent = 'Aucun donateur pour l’instant';
        liste.appendChild(vide);
      }
      l.forEach((x, i) => {
        const ligne = doc.createElement('div');
        ligne.className = x.sous ? 'mc-ligne mc-sous' : 'mc-ligne';
        const rang = doc.createElement('div');
        rang.className = 'mc-rang';
        rang.textContent = String(i + 1);
        const photo = doc.createElement('img');
        photo.className = 'mc-photo';
        photo.alt = '';
        photo.src = ctx.photo(x.user);
        const nom = doc.createElement('div');
        nom.className = 'mc-nom';
        nom.textContent = ctx.fmt.pseudo(x.user);
        const valeur = doc.createElement('div');
        valeur.className = 'mc-valeur';
        valeur.textContent = ctx.fmt.nombre(x.valeur);
        ligne.append(rang, photo, nom, valeur);
        liste.appendChild(ligne);
      });
      min.hidden = !c.afficherMinimum;
      min.textContent = remplir(c.texteMinimum, { minimum: ctx.fmt.nombre(m), points: ctx.points });
    };

    // L'annonce, une fois : la première ligne si elle atteint le minimum.
    const annoncer = () => {
      const c = ctx.config;
      const g = c.gagnant && typeof c.gagnant === 'object' ? c.gagnant : {};
      const v = vainqueur(lignes(), minimum());
      gagnant.replaceChildren();
      gagnant.classList.toggle('mc-personne', !v);
      const titre = doc.createElement('div');
      titre.className = 'mc-g-titre';
      titre.textContent = String(g.texte ?? 'Vainqueur');
      const nom = doc.createElement('div');
      nom.className = 'mc-g-nom';
      if (v) {
        const photo = doc.createElement('img');
        photo.className = 'mc-g-photo';
        photo.alt = '';
        photo.src = ctx.photo(v.user);
        nom.textContent = ctx.fmt.pseudo(v.user, 20);
        const valeur = doc.createElement('div');
        valeur.className = 'mc-g-valeur';
        valeur.textContent = `${ctx.fmt.nombre(v.valeur)} ${ctx.points}`;
        gagnant.append(titre, photo, nom, valeur);
        confettis(racine);
      } else {
        nom.textContent = String(g.personne ?? "Personne n'a atteint le minimum");
        gagnant.append(titre, nom);
      }
      gagnant.hidden = false;
      gagnant.animate?.([{ transform: 'scale(0.7)', opacity: 0 }, { transform: 'scale(1)', opacity: 1 }], { duration: 380, easing: 'ease-out' });
      racine.dataset.annonce = v ? ctx.fmt.pseudo(v.user, 20) : nom.textContent;
      finAnnonce = Date.now() + nombreSur(g.duree, 8, 1, 120) * 1000;
      setTimeout(() => {
        if (Date.now() >= finAnnonce - 5) gagnant.hidden = true;
      }, finAnnonce - Date.now());
    };

    const boucle = () => {
      clearTimeout(tic);
      const r = cadre.dessiner();
      const m = cadre.minuteur();
      // Le minuteur arrive à zéro : une seule annonce.
      if (m && dernierReste !== null && dernierReste > 0 && r <= 0) annoncer();
      dernierReste = m ? r : null;
      if (cadre.local && r <= 0) {
        tic = setTimeout(() => {
          cadre.local.etat = { fin: 0, restant: 45, marche: false };
          cadre.local.lancer();
          boucle();
        }, nombreSur(ctx.config.gagnant?.duree, 8, 1, 120) * 1000);
        return;
      }
      if (m?.marche && r > 0) tic = setTimeout(boucle, ctx.config.dixiemes && r < 11 ? 100 : 250);
    };

    if (cadre.local) cadre.local.etat = { fin: Date.now() + 45000, restant: 0, marche: true };
    appliquer();
    boucle();
    ctx.surFin(() => {
      clearTimeout(tic);
      cadre.arreter();
    });
    return {
      etat: () => boucle(),
      donnees: () => dessinerListe(),
      commande(m) {
        if (m?.action === 'annoncer') annoncer();
      },
      config: appliquer,
    };
  },
};
