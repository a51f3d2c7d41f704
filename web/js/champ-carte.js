// Champ « carte » des formulaires d'overlay : l'album des cartes (les 24
// compagnons, puis les séries du streamer gardées dans `seriesCartes`), avec
// import d'images, renommage, rareté, filtre et recherche.

import { api, envoyerFichier, imageDistante } from './api.js';
import { appliquerChoix, choixDe, cartesImportees, couper, filtrerCartes, nomNouvelleSerie, NOM_CARTE_MAX, NOM_SERIE_MAX, rareteSuivante, reglageDe, seriesAlbum } from './album-cartes.js';
import { bouton, boutonIcone, bulle, demander, enregistrerTypeChamp, essayer, fenetre, h, recherche, saisie } from './ui.js';
import { RARETES, rareteDe } from '../overlay/lib/raretes.js';

const idSerie = () => 's' + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);

// Ouvre l'album ; rend le choix {img, nom, rarete, numero, serie, nomSerie}
// ou null quand la fenêtre se ferme sans choix.
export function ouvrirAlbum({ choisie = '' } = {}) {
  return new Promise(async (resolve) => {
    let fait = null;
    const r = await api.get('reglages').catch(() => null);
    // Sans les séries lues, rien ne s'enregistre : elles seraient écrasées.
    const lues = r !== null && typeof r === 'object';
    const series = seriesAlbum(lues ? r.seriesCartes : []);
    let serie = series.find((s) => s.cartes.some((c) => c.img && c.img === choisie)) || series[0];
    let rarete = '';
    let q = '';
    // L'une après l'autre, chacune avec les séries du moment : une plus ancienne
    // arrivée la dernière remplacerait la plus récente.
    let file = Promise.resolve();
    const enregistrer = () => (file = file.then(() => essayer(() => api.put('reglages', { seriesCartes: reglageDe(series) }))));

    const onglets = h('div', { class: 'album-series', role: 'tablist' });
    const outilsSerie = h('div', { class: 'album-outils-serie' });
    const puces = h('div', { class: 'puces album-raretes' });
    const grille = h('div', { class: 'album-grille' });
    const fichiers = h('input', { type: 'file', accept: 'image/*', multiple: true, hidden: true, class: 'album-fichiers' });

    fichiers.addEventListener('change', async () => {
      const liste = [...(fichiers.files || [])];
      fichiers.value = '';
      if (!liste.length) return;
      const cible = serie;
      const ranges = [];
      for (const f of liste) {
        try {
          ranges.push({ nom: f.name, img: await envoyerFichier(f) });
        } catch (e) {
          bulle(`« ${f.name} » n’a pas été importée : ${e?.message || e}`, 'erreur', 5200);
        }
      }
      if (!ranges.length) return;
      cible.cartes.push(...cartesImportees(cible, ranges));
      await enregistrer();
      bulle(ranges.length > 1 ? `${ranges.length} cartes ajoutées` : 'Carte ajoutée', 'ok');
      dessiner();
    });

    const tuile = (c) => {
      const rd = rareteDe(c.rarete);
      const perso = !serie.integree;
      return h(
        'div',
        { class: 'album-carte' + (c.img && c.img === choisie ? ' actif' : ''), dataset: { n: String(c.n), rarete: c.rarete }, style: { '--rarete': rd.couleur } },
        h(
          'button',
          { type: 'button', class: 'album-choisir', title: `Choisir ${c.nom}`, 'aria-label': `Choisir ${c.nom}`, onclick: () => ((fait = choixDe(c, serie)), f.fermer()) },
          h('img', { src: imageDistante(c.img), alt: '', loading: 'lazy' }),
          h('span', { class: 'album-numero' }, `#${c.n}`),
          h('strong', { class: 'album-nom' }, c.nom),
        ),
        h(
          'div',
          { class: 'album-pied' },
          perso
            ? h(
                'button',
                {
                  type: 'button',
                  class: 'album-rarete',
                  title: 'Changer la rareté', 'aria-label': `${rd.nom} : changer la rareté`,
                  onclick: () => {
                    c.rarete = rareteSuivante(c.rarete);
                    enregistrer();
                    dessinerGrille();
                  },
                },
                `${rd.symbole} ${rd.nom}`,
              )
            : h('span', { class: 'album-rarete' }, `${rd.symbole} ${rd.nom}`),
          perso
            ? boutonIcone('crayon', 'Renommer la carte', async () => {
                const nom = await demander('Renommer la carte', 'Nom de la carte', c.nom);
                if (!nom) return;
                c.nom = couper(nom, NOM_CARTE_MAX);
                enregistrer();
                dessinerGrille();
              })
            : null,
        ),
      );
    };

    const dessinerGrille = () => {
      const l = filtrerCartes(serie.cartes, { rarete, q });
      grille.replaceChildren(
        ...(l.length
          ? l.map(tuile)
          : [h('p', { class: 'vide' }, serie.cartes.length ? 'Aucune carte ne correspond.' : 'Cette série est vide : importe des images pour la remplir.')]),
      );
    };

    const dessiner = () => {
      onglets.replaceChildren(
        ...series.map((s) =>
          h(
            'button',
            { type: 'button', role: 'tab', class: 'puce-cadeaux' + (s === serie ? ' active' : ''), 'aria-selected': String(s === serie), onclick: () => ((serie = s), dessiner()) },
            s.nom,
            h('span', { class: 'nombre' }, String(s.cartes.length)),
          ),
        ),
        lues
          ? bouton('Nouvelle série', {
              icone: 'ajouter',
              classe: 'petit',
              onclick: () => {
                const s = { id: idSerie(), nom: nomNouvelleSerie(series), cartes: [] };
                series.push(s);
                serie = s;
                enregistrer();
                dessiner();
              },
            })
          : h('span', { class: 'champ-aide' }, 'Tes séries ne se lisent pas pour l’instant.'),
      );
      outilsSerie.replaceChildren(
        ...(serie.integree
          ? [h('p', { class: 'champ-aide' }, '24 compagnons dessinés pour SOLK, à prendre tels quels.')]
          : [
              saisie({
                valeur: serie.nom,
                max: NOM_SERIE_MAX,
                placeholder: 'Nom de la série',
                surChange: (v) => {
                  serie.nom = couper(String(v).trim(), NOM_SERIE_MAX) || serie.nom;
                  enregistrer();
                  dessiner();
                },
              }),
              bouton('Importer des images', { icone: 'importer', onclick: () => fichiers.click() }),
            ]),
      );
      puces.replaceChildren(
        ...[{ id: '', nom: 'Toutes' }, ...RARETES].map((x) =>
          h('button', { type: 'button', class: 'puce-cadeaux' + (x.id === rarete ? ' active' : ''), dataset: { rarete: x.id }, onclick: () => ((rarete = x.id), dessiner()) }, x.symbole ? `${x.symbole} ${x.nom}` : x.nom),
        ),
      );
      dessinerGrille();
    };

    const f = fenetre({
      titre: 'Album des cartes',
      taille: 'grande',
      corps: [onglets, outilsSerie, h('div', { class: 'album-filtres' }, puces, recherche('Nom ou numéro', (v) => ((q = v), dessinerGrille()))), grille, fichiers],
      surFermer: () => resolve(fait),
    });
    f.fen.classList.add('fenetre-album');
    dessiner();
  });
}

// Le champ : l'image du champ, la rareté, le numéro et le nom de la carte
// dans l'élément édité (une étape d'une liste).
enregistrerTypeChamp('carte', (c, valeur, changer, valeurs) => {
  const el = h('div', { class: 'champ-carte' });
  // Les champs voisins du même élément suivent le choix sans attendre un nouveau dessin.
  const majVoisins = () => {
    const corps = el.closest('.tableau-champs');
    if (!corps) return;
    const titre = corps.querySelector('[data-cle="titre"] .saisie');
    if (titre && titre.value !== (valeurs.titre ?? '')) titre.value = valeurs.titre ?? '';
    corps.querySelector('[data-cle="rarete"] .deroulant')?.fixer?.(valeurs.rarete);
  };
  const dessiner = () => {
    const img = typeof valeurs[c.cle] === 'string' ? valeurs[c.cle] : '';
    const rd = img && valeurs.rarete ? RARETES.find((r) => r.id === valeurs.rarete) : null;
    el.replaceChildren(
      h(
        'button',
        {
          type: 'button',
          class: 'carte-choisie',
          onclick: async () => {
            const choix = await ouvrirAlbum({ choisie: img });
            if (!choix) return;
            // Hors d'une liste, seul le champ prend l'image : la rareté et le
            // titre seraient ceux du widget entier.
            if (el.closest('.tableau-champs')) appliquerChoix(valeurs, c.cle, choix);
            dessiner();
            majVoisins();
            changer(choix.img);
          },
        },
        img ? h('img', { src: imageDistante(img), alt: '' }) : null,
        h(
          'span',
          { class: 'carte-choisie-textes' },
          h('span', null, img ? valeurs._carteNom || 'Image choisie' : 'Choisir une carte'),
          img && (valeurs.numeroCarte || rd) ? h('small', null, [valeurs.numeroCarte ? `#${valeurs.numeroCarte}` : '', rd ? `${rd.symbole} ${rd.nom}` : ''].filter(Boolean).join(' · ')) : null,
        ),
      ),
      img
        ? boutonIcone('croix', 'Retirer la carte', () => {
            delete valeurs.numeroCarte;
            delete valeurs._carteNom;
            dessiner();
            changer('');
          })
        : null,
    );
  };
  dessiner();
  return el;
});
