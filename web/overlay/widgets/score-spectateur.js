// Score du spectateur : à chaque cadeau, une carte avec la photo, le nom, les
// points et le rang du donateur, et ce qui lui manque pour passer celui de devant.
import { CSS_CARTE, DEFAUT_CARTE, ecartDevant, FileScore, HABITS_CARTE, reglerCarte, SECTION_APPARENCE_CARTE } from '../lib/clas-carte.js';
import { flammes, remplir } from '../lib/clas-outils.js';
import { pointsCadeau } from '../lib/int-commun.js';
import { nombreSur } from '../lib/sur.js';

export default {
  type: 'score-spectateur',
  nom: 'Score du spectateur',
  categorie: 'engagement',
  description: 'La carte du donateur qui vient d’envoyer un cadeau : ses points, son rang et l’écart avec celui de devant.',
  taille: { l: 620, h: 210 },
  defaut: {
    ...DEFAUT_CARTE,
    couleurAccent: '#ffc145',
    declencheur: 'cadeau',
    minimum: 1,
    duree: 5,
    source: 'total',
    afficherLive: false,
    ecart: true,
    textes: {
      sous: 'vient d’envoyer {nombre} × {cadeau}',
      points: '{points} {unite}',
      rang: '#{rang}',
      live: '{points} {unite} ce live',
      ecart: 'Encore {ecart} {libelle} pour dépasser {devant}',
    },
  },
  skins: HABITS_CARTE,
  reglages: [
    {
      section: 'Quand',
      champs: [
        { cle: 'declencheur', type: 'choix', label: 'Déclencheur', options: [['cadeau', 'Chaque cadeau']] },
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 0, max: 10000 },
        { cle: 'duree', type: 'nombre', label: 'Durée de la carte', min: 2, max: 30, unite: 's' },
      ],
    },
    {
      section: 'Score',
      champs: [
        { cle: 'source', type: 'choix', label: 'Points', options: [['total', 'Depuis toujours'], ['live', 'Ce live']] },
        { cle: 'afficherLive', type: 'interrupteur', label: 'Ajouter les points du live', si: { cle: 'source', egal: 'total' } },
        { cle: 'ecart', type: 'interrupteur', label: 'Écart avec celui de devant' },
        { cle: 'textes.sous', type: 'texte', label: 'Sous le nom', variables: ['nombre', 'cadeau'] },
        { cle: 'textes.points', type: 'texte', label: 'Points', variables: ['points', 'unite'] },
        { cle: 'textes.rang', type: 'texte', label: 'Rang', variables: ['rang'] },
        { cle: 'textes.live', type: 'texte', label: 'Points du live', variables: ['points', 'unite'], si: 'afficherLive' },
        { cle: 'textes.ecart', type: 'texte', label: 'Écart', variables: ['ecart', 'libelle', 'devant'], si: 'ecart' },
      ],
    },
    SECTION_APPARENCE_CARTE,
  ],
  actions: [
    { id: 'afficher', nom: 'Afficher la carte du spectateur', params: [] },
    { id: 'cacher', nom: 'Cacher', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS_CARTE;
    const racine = doc.createElement('div');
    racine.className = 'cc';
    const carte = doc.createElement('div');
    carte.className = 'cc-carte cc-cache';
    const photo = doc.createElement('img');
    photo.className = 'cc-photo';
    photo.alt = '';
    const corps = doc.createElement('div');
    corps.className = 'cc-corps';
    const haut = doc.createElement('div');
    haut.className = 'cc-haut';
    const nom = doc.createElement('div');
    nom.className = 'cc-nom';
    const rang = doc.createElement('div');
    rang.className = 'cc-ligne cc-fort';
    haut.append(nom, rang);
    const sous = doc.createElement('div');
    sous.className = 'cc-ligne';
    const points = doc.createElement('div');
    points.className = 'cc-ligne cc-fort';
    const ecart = doc.createElement('div');
    ecart.className = 'cc-ligne';
    corps.append(haut, sous, points, ecart);
    carte.append(photo, corps);
    racine.appendChild(carte);
    el.append(style, racine);
    const file = new FileScore({ duree: nombreSur(ctx.config.duree, 5, 1, 60) });
    let tic = 0;
    let roule = null;
    let feu = null;

    const appliquer = () => {
      const c = ctx.config;
      reglerCarte(racine, c);
      file.duree = nombreSur(c.duree, 5, 1, 60);
      if (c.flammes && !feu) feu = flammes(carte, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.4 });
    };

    const montrer = (evt) => {
      const c = ctx.config;
      const t = c.textes && typeof c.textes === 'object' ? c.textes : {};
      const s = evt.user?.stats || {};
      const live = c.source === 'live';
      const total = Number(live ? s.pointsLive : s.points) || 0;
      const r = Number(live ? s.rangLive : s.rang) || 0;
      const g = evt.gift || {};
      photo.src = ctx.photo(evt.user);
      nom.textContent = ctx.fmt.pseudo(evt.user);
      rang.textContent = r > 0 ? remplir(t.rang, { rang: r }) : '';
      sous.textContent = remplir(t.sous, { nombre: Math.max(1, Number(g.count) || 1), cadeau: g.name ?? '' });
      // Les points roulent depuis leur valeur d'avant ce cadeau.
      const avant = Math.max(0, total - pointsCadeau(g));
      const ecrire = (v) => {
        let texte = remplir(t.points, { points: ctx.fmt.nombre(Math.round(v)), unite: ctx.points });
        if (!live && c.afficherLive) texte += ` · ${remplir(t.live, { points: ctx.fmt.nombre(Number(s.pointsLive) || 0), unite: ctx.points })}`;
        points.textContent = texte;
      };
      roule?.arreter?.();
      ecrire(avant);
      roule = ctx.anim.tween(avant, total, 900, ecrire);
      const e = c.ecart ? ecartDevant(evt.user, r, total, ctx.donnees?.classements?.[live ? 'live' : 'points']) : null;
      ecart.textContent = e ? remplir(t.ecart, { ecart: ctx.fmt.nombre(e.ecart), libelle: ctx.points, devant: ctx.fmt.pseudo(e.devant.user, 14) }) : '';
      racine.dataset.montre = nom.textContent;
      racine.dataset.ecart = ecart.textContent;
    };

    // Chaque quart de seconde : la carte montrée, la suivante, ou rien.
    const tourner = () => {
      clearTimeout(tic);
      const courant = file.courant(Date.now());
      if (!courant) {
        carte.classList.add('cc-cache');
        delete racine.dataset.montre;
        return;
      }
      if (courant.evt !== carte.__evt) {
        carte.__evt = courant.evt;
        montrer(courant.evt);
      }
      carte.classList.remove('cc-cache');
      tic = setTimeout(tourner, 250);
    };

    const ajouter = (evt) => {
      if (!evt?.user) return;
      file.ajouter(evt, Date.now());
      tourner();
    };

    appliquer();
    if (ctx.demo && ctx.apercu) {
      montrer({ user: { nick: 'Lina', stats: { points: 1840, rang: 4, pointsLive: 120, rangLive: 2 } }, gift: { name: 'Rose', coins: 1, count: 5 } });
      carte.classList.remove('cc-cache');
    }
    ctx.surFin(() => {
      clearTimeout(tic);
      roule?.arreter?.();
      feu?.arreter();
    });
    return {
      file,
      evenement(e) {
        if (ctx.apercu || e?.type !== 'gift' || !e.user) return;
        if (pointsCadeau(e.gift) < nombreSur(ctx.config.minimum, 1, 0)) return;
        ajouter(e);
      },
      commande(m) {
        if (m?.action === 'afficher' && m.evt?.user) ajouter(m.evt);
        else if (m?.action === 'cacher') {
          file.vider();
          carte.__evt = null;
          tourner();
        }
      },
      config: appliquer,
    };
  },
};
