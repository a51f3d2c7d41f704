// Derniers cadeaux : les cadeaux récents avec image, nom, nombre et points ;
// la suite d'une série d'un même spectateur met sa ligne à jour.
import { pointsCadeau } from '../lib/int-commun.js';
import {
  cleLigneCadeau,
  DEFAUT_APPARENCE_FIL,
  DejaVus,
  filEmpile,
  HABITS_FIL,
  ligneDeSerie,
  reglerApparenceFil,
  SECTION_APPARENCE_FIL,
  sorteAdmise,
} from '../lib/int-fil.js';
import { nombreSur } from '../lib/sur.js';

const span = (doc, classe, texte) => {
  const s = doc.createElement('span');
  s.className = classe;
  s.textContent = texte;
  return s;
};

// Un cadeau gros quand ses points atteignent le seuil (0 : jamais).
export const estGros = (points, seuil) => Number(seuil) > 0 && points >= Number(seuil);

export default {
  type: 'historique-cadeaux',
  nom: 'Derniers cadeaux',
  categorie: 'utilitaires',
  description: 'Les derniers cadeaux reçus avec leur image, le nom du spectateur, le nombre et les points.',
  taille: { l: 420, h: 560 },
  defaut: {
    max: 7,
    sens: 'haut',
    vie: 0,
    minimum: 1,
    regrouper: true,
    seuilGros: 500,
    photos: true,
    pseudoMax: 16,
    ...DEFAUT_APPARENCE_FIL,
    couleurAccent: '#ffd200',
  },
  skins: HABITS_FIL,
  reglages: [
    {
      section: 'Cadeaux',
      champs: [
        { cle: 'max', type: 'nombre', label: 'Lignes montrées', min: 1, max: 30 },
        { cle: 'sens', type: 'choix', label: 'Les plus récents', options: [['haut', 'En haut'], ['bas', 'En bas']] },
        { cle: 'vie', type: 'nombre', label: 'Disparaissent après (0 : jamais)', min: 0, max: 600, unite: 's' },
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 1, max: 100000 },
        { cle: 'regrouper', type: 'interrupteur', label: 'Une ligne par série', aide: 'La suite d’une série du même spectateur dans les 15 s met sa ligne à jour.' },
        { cle: 'seuilGros', type: 'nombre', label: 'Mis en avant à partir de (0 : jamais)', min: 0, max: 100000 },
        { cle: 'photos', type: 'interrupteur', label: 'Photo du spectateur' },
        { cle: 'pseudoMax', type: 'nombre', label: 'Longueur des pseudos', min: 4, max: 40 },
      ],
    },
    SECTION_APPARENCE_FIL,
  ],
  actions: [{ id: 'vider', nom: 'Vider la liste', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const fil = filEmpile(el);
    const vus = new DejaVus(500);
    const c = () => ctx.config;

    const dessiner = (l) => {
      const cf = c();
      l.el.dataset.nombre = String(l.nombre);
      l.nombreEl.textContent = `× ${ctx.fmt.nombre(l.nombre)}`;
      l.pointsEl.textContent = `${ctx.fmt.nombre(l.points)} ${ctx.points}`;
      if (estGros(l.points, cf.seuilGros)) l.el.dataset.gros = '1';
      else delete l.el.dataset.gros;
    };

    const ajouter = (evt, anime = true) => {
      const cf = c();
      if (!sorteAdmise(evt, { gift: true }) || !vus.nouveau(evt.id)) return;
      const points = pointsCadeau(evt.gift);
      if (points < nombreSur(cf.minimum, 1, 0)) return;
      const nombre = Math.max(1, Number(evt.gift.count) || 1);
      const suite = cf.regrouper ? ligneDeSerie(fil.lignes.lignes, evt, Date.now()) : null;
      if (suite) {
        suite.nombre += nombre;
        suite.points += points;
        fil.lignes.rafraichir(suite);
        dessiner(suite);
        suite.el.animate?.([{ transform: 'scale(1.06)' }, { transform: 'none' }], { duration: 260, easing: 'ease-out' });
        return;
      }
      const n = doc.createElement('div');
      n.className = 'fe-ligne';
      n.dataset.sorte = 'cadeau';
      const i = doc.createElement('img');
      i.className = 'fe-image';
      i.alt = '';
      i.src = ctx.cadeau(evt.gift);
      n.appendChild(i);
      if (cf.photos) {
        const p = doc.createElement('img');
        p.className = 'fe-photo';
        p.alt = '';
        p.src = ctx.photo(evt.user);
        n.appendChild(p);
      }
      const corps = doc.createElement('div');
      corps.className = 'fe-corps';
      corps.append(span(doc, 'fe-nom', ctx.fmt.pseudo(evt.user, nombreSur(cf.pseudoMax, 16, 4, 40))), span(doc, 'fe-texte', String(evt.gift.name ?? '')));
      const nombreEl = span(doc, 'fe-nombre', '');
      const pointsEl = span(doc, 'fe-points', '');
      n.append(corps, nombreEl, pointsEl);
      const l = fil.ajouter(n, { ...cleLigneCadeau(evt), nombre, points, nombreEl, pointsEl }, anime);
      dessiner(l);
    };

    const appliquer = () => {
      const cf = c();
      reglerApparenceFil(el, fil, cf);
      fil.regler({ max: nombreSur(cf.max, 7, 1, 30), vie: nombreSur(cf.vie, 0, 0, 3600), sens: cf.sens });
      for (const l of fil.lignes.lignes) dessiner(l);
    };
    appliquer();
    const depart = ctx.donnees?.derniers?.cadeaux;
    if (Array.isArray(depart)) for (const e of depart.slice(-Math.round(nombreSur(c().max, 7, 1, 30)))) ajouter({ type: 'gift', ...e }, false);
    ctx.surFin(() => {
      fil.vider();
      fil.feu?.arreter();
    });
    return {
      fil,
      evenement: (e) => ajouter(e),
      commande(m) {
        if (m?.action === 'vider') fil.vider();
      },
      config: appliquer,
    };
  },
};
