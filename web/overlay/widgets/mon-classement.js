// Mon classement : pendant quelques secondes, le rang d'un spectateur qui vient
// d'interagir (« #7 pseudo »).
import { CSS_CARTE, DEFAUT_CARTE, HABITS_CARTE_JEUX, PorteClassement, rangDe, reglerCarte, SECTION_APPARENCE_CARTE } from '../lib/clas-carte.js';
import { flammes, remplir } from '../lib/clas-outils.js';
import { nombreSur } from '../lib/sur.js';

const SORTES = [['gift', 'Cadeau'], ['chat', 'Message'], ['follow', 'Abonnement'], ['share', 'Partage'], ['like', 'Like'], ['join', 'Arrivée']];

export default {
  type: 'mon-classement',
  nom: 'Mon classement',
  categorie: 'classements',
  description: 'Le rang d’un spectateur qui vient d’interagir, montré quelques secondes.',
  taille: { l: 520, h: 170 },
  defaut: {
    ...DEFAUT_CARTE,
    declencheurs: { gift: true, chat: true, follow: true, share: true, like: false, join: false },
    ecart: 45,
    duree: 4,
    classement: 'points',
    inconnus: 'ignorer',
    texteInconnu: 'Pas encore classé',
    texteRang: '{rang}',
    diese: '#',
    sousTexte: '{points} {unite}',
  },
  skins: HABITS_CARTE_JEUX,
  reglages: [
    {
      section: 'Quand',
      champs: [
        ...SORTES.map(([v, l]) => ({ cle: `declencheurs.${v}`, type: 'interrupteur', label: l })),
        { cle: 'ecart', type: 'nombre', label: 'Pas deux fois le même avant', min: 0, max: 600, unite: 's' },
        { cle: 'duree', type: 'nombre', label: 'Durée de la carte', min: 1, max: 30, unite: 's' },
      ],
    },
    {
      section: 'Rang',
      champs: [
        { cle: 'classement', type: 'choix', label: 'Classement', options: [['points', 'Depuis toujours'], ['live', 'Ce live']] },
        { cle: 'inconnus', type: 'choix', label: 'Spectateur sans rang', options: [['ignorer', 'Ne rien montrer'], ['texte', 'Montrer un texte']] },
        { cle: 'texteInconnu', type: 'texte', label: 'Texte sans rang', max: 40, si: { cle: 'inconnus', egal: 'texte' } },
        { cle: 'diese', type: 'texte', label: 'Signe du rang', max: 3 },
        { cle: 'texteRang', type: 'texte', label: 'Rang', variables: ['rang'] },
        { cle: 'sousTexte', type: 'texte', label: 'Sous le nom', variables: ['points', 'unite'] },
      ],
    },
    SECTION_APPARENCE_CARTE,
  ],
  actions: [
    { id: 'montrer', nom: 'Montrer le spectateur', params: [] },
    { id: 'masquer', nom: 'Masquer', params: [] },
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
    const rang = doc.createElement('div');
    rang.className = 'cc-rang';
    const nom = doc.createElement('div');
    nom.className = 'cc-nom';
    haut.append(rang, nom);
    const ligne = doc.createElement('div');
    ligne.className = 'cc-ligne';
    corps.append(haut, ligne);
    carte.append(photo, corps);
    racine.appendChild(carte);
    el.append(style, racine);
    const porte = new PorteClassement({ declencheurs: ctx.config.declencheurs || {}, ecart: nombreSur(ctx.config.ecart, 45, 0) });
    let tic = 0;
    let occupe = false;
    let feu = null;

    const appliquer = () => {
      const c = ctx.config;
      reglerCarte(racine, c);
      porte.declencheurs = c.declencheurs && typeof c.declencheurs === 'object' ? c.declencheurs : {};
      porte.ecart = nombreSur(c.ecart, 45, 0);
      if (c.flammes && !feu) feu = flammes(carte, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.4 });
    };

    // Remplit la carte ; faux pour un spectateur sans rang qu'on ne montre pas.
    const remplirCarte = (evt) => {
      const c = ctx.config;
      const r = rangDe(evt.user, c.classement, ctx.donnees);
      if (!r && c.inconnus !== 'texte') return false;
      photo.src = ctx.photo(evt.user);
      nom.textContent = ctx.fmt.pseudo(evt.user);
      if (r) {
        rang.textContent = `${String(c.diese ?? '#')}${remplir(c.texteRang, { rang: r.rang })}`;
        ligne.textContent = remplir(c.sousTexte, { points: ctx.fmt.nombre(r.points), unite: ctx.points });
      } else {
        rang.textContent = '';
        ligne.textContent = String(c.texteInconnu ?? '');
      }
      racine.dataset.montre = `${rang.textContent} ${nom.textContent}`.trim();
      return true;
    };

    const suivant = () => {
      clearTimeout(tic);
      let evt = porte.suivant();
      while (evt && !remplirCarte(evt)) evt = porte.suivant();
      if (!evt) {
        occupe = false;
        carte.classList.add('cc-cache');
        delete racine.dataset.montre;
        return;
      }
      occupe = true;
      carte.classList.remove('cc-cache');
      tic = setTimeout(suivant, nombreSur(ctx.config.duree, 4, 1, 60) * 1000);
    };

    const proposer = (evt, forcer) => {
      if (ctx.apercu) return;
      if (porte.proposer(evt, Date.now(), { forcer }) && !occupe) suivant();
    };

    appliquer();
    // Vignette : une carte d'exemple, immobile.
    if (ctx.demo && ctx.apercu) {
      remplirCarte({ user: { nick: 'Lina', stats: { rang: 7, points: 1840, rangLive: 3, pointsLive: 320 } } });
      carte.classList.remove('cc-cache');
    }
    ctx.surFin(() => {
      clearTimeout(tic);
      feu?.arreter();
    });
    return {
      porte,
      evenement: (e) => proposer(e, false),
      commande(m) {
        if (m?.action === 'montrer' && m.evt?.user) proposer(m.evt, true);
        else if (m?.action === 'masquer') {
          porte.vider();
          suivant();
        }
      },
      config: appliquer,
    };
  },
};
