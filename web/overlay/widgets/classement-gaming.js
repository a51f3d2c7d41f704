// Classement gaming TikTok : la place du streamer dans le classement Gaming
// de TikTok, son compte à rebours et les points de l'heure ou du jour.
import { choisirRang, CSS_CARTE, DEFAUT_CARTE, HABITS_CARTE_JEUX, PointsGaming, reglerCarte, SECTION_APPARENCE_CARTE } from '../lib/clas-carte.js';
import { bulle, flammes } from '../lib/clas-outils.js';
import { texteTemps } from '../lib/int-minuteur.js';
import { nombreSur } from '../lib/sur.js';

const CSS = `
.cg-marque { position: absolute; right: 4%; top: 8%; z-index: 2; padding: 0.15em 0.6em; border-radius: 999px; font-weight: 900;
  font-size: calc(var(--u) * 7); background: var(--cc-accent); color: #0b0a14; }
.cg-marque:empty { display: none; }
.cc[data-top="3"] .cc-carte { box-shadow: inset 0 0 0 3px #ffc145, 0 0 calc(var(--u) * 8) rgba(255,193,69,0.5); }
.cg-fleche { font-weight: 900; font-size: calc(var(--u) * 9); }
.cg-fleche[data-sens="haut"] { color: #2fe39a; }
.cg-fleche[data-sens="bas"] { color: #ff5470; }
.cg-piste { height: calc(var(--u) * 4); border-radius: 999px; background: rgba(255,255,255,0.14); overflow: hidden; }
.cg-piste > div { height: 100%; background: var(--cc-accent); transform-origin: left; transition: transform 0.6s; }
`;

export default {
  type: 'classement-gaming',
  nom: 'Classement gaming TikTok',
  categorie: 'classements',
  description: 'La place du live dans le classement Gaming de TikTok, le temps avant le prochain et les points de l’heure.',
  taille: { l: 560, h: 200 },
  defaut: {
    ...DEFAUT_CARTE,
    quel: 'auto',
    points: 'heure',
    fleche: true,
    objectif: 0,
    attente: 'En attente du classement TikTok',
    texteCompte: 'Nouveau classement dans',
  },
  skins: HABITS_CARTE_JEUX,
  reglages: [
    {
      section: 'Classement',
      champs: [
        {
          cle: 'quel',
          type: 'liste',
          label: 'Classement',
          options: [['auto', 'Gaming le plus récent'], ['10', 'Gaming de l’heure'], ['11', 'Gaming du jour'], ['0', 'Tout TikTok, heure'], ['8', 'Tout TikTok, jour']],
        },
        { cle: 'points', type: 'choix', label: 'Points', options: [['heure', 'De l’heure'], ['jour', 'Du jour'], ['non', 'Cachés']] },
        { cle: 'objectif', type: 'nombre', label: 'Objectif de points (0 : aucun)', min: 0, max: 1000000 },
        { cle: 'fleche', type: 'interrupteur', label: 'Flèche des places gagnées ou perdues' },
        { cle: 'attente', type: 'texte', label: 'Texte en attente', max: 60 },
        { cle: 'texteCompte', type: 'texte', label: 'Avant le compte à rebours', max: 40 },
      ],
    },
    SECTION_APPARENCE_CARTE,
  ],
  actions: [],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS_CARTE + CSS;
    const racine = doc.createElement('div');
    racine.className = 'cc';
    const carte = doc.createElement('div');
    carte.className = 'cc-carte';
    const corps = doc.createElement('div');
    corps.className = 'cc-corps';
    const haut = doc.createElement('div');
    haut.className = 'cc-haut';
    const rang = doc.createElement('div');
    rang.className = 'cc-rang';
    const fleche = doc.createElement('div');
    fleche.className = 'cg-fleche';
    const libelle = doc.createElement('div');
    libelle.className = 'cc-nom';
    haut.append(rang, fleche, libelle);
    const compte = doc.createElement('div');
    compte.className = 'cc-ligne';
    const points = doc.createElement('div');
    points.className = 'cc-ligne cc-fort';
    const piste = doc.createElement('div');
    piste.className = 'cg-piste';
    const rempli = doc.createElement('div');
    piste.appendChild(rempli);
    corps.append(haut, compte, points, piste);
    const marque = doc.createElement('div');
    marque.className = 'cg-marque';
    carte.append(corps, marque);
    racine.appendChild(carte);
    el.append(style, racine);
    const pts = new PointsGaming();
    let dernierRang = null;
    let fin = 0;
    let tic = 0;
    let feu = null;

    const appliquer = () => {
      const c = ctx.config;
      reglerCarte(racine, c);
      if (c.flammes && !feu) feu = flammes(carte, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.4 });
      lire(true);
    };

    const ecrirePoints = () => {
      const c = ctx.config;
      points.hidden = c.points === 'non';
      points.textContent = `${ctx.fmt.nombre(pts.points ?? 0)} ${ctx.points} ${c.points === 'jour' ? 'aujourd’hui' : 'cette heure'}`;
      racine.dataset.points = String(pts.points ?? 0);
      const o = nombreSur(c.objectif, 0, 0);
      piste.hidden = !(o > 0) || c.points === 'non';
      rempli.style.transform = `scaleX(${o > 0 ? Math.min(1, (pts.points ?? 0) / o) : 0})`;
    };

    const compter = () => {
      clearTimeout(tic);
      const reste = (fin - Date.now()) / 1000;
      compte.textContent = fin && reste > 0 ? `${String(ctx.config.texteCompte ?? '')} ${texteTemps(reste)}` : '';
      if (fin && reste > 0) tic = setTimeout(compter, 500);
    };

    const lire = (premier = false) => {
      const c = ctx.config;
      const d = ctx.donnees?.classementTikTok || {};
      pts.instantane(d, c.points === 'jour' ? 'jour' : 'heure');
      const r = choisirRang(d.rangs, String(c.quel ?? 'auto'));
      const n = Number(r?.rang) || 0;
      rang.textContent = n > 0 ? `#${n}` : '—';
      libelle.textContent = r ? String(r.texte || r.libelle || '') : String(c.attente ?? '');
      racine.dataset.rang = String(n);
      racine.dataset.top = n >= 1 && n <= 3 ? '3' : n >= 1 && n <= 10 ? '10' : '';
      marque.textContent = racine.dataset.top === '3' ? 'TOP 3' : racine.dataset.top === '10' ? 'TOP 10' : '';
      if (!premier && dernierRang && n && n !== dernierRang && c.fleche) {
        const gain = dernierRang - n;
        fleche.textContent = `${gain > 0 ? '▲' : '▼'} ${Math.abs(gain)}`;
        fleche.dataset.sens = gain > 0 ? 'haut' : 'bas';
        rang.animate?.([{ transform: `translateY(${gain > 0 ? 40 : -40}%)`, opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 500, easing: 'ease-out' });
      }
      if (n) dernierRang = n;
      fin = Number(r?.fin) || Number(d.finHeure) || 0;
      ecrirePoints();
      compter();
    };

    appliquer();
    ctx.surFin(() => {
      clearTimeout(tic);
      feu?.arreter();
    });
    return {
      points: pts,
      donnees: () => lire(),
      config: appliquer,
      evenement(e) {
        if (e?.type !== 'gift') return;
        const p = pts.cadeau(e, { demo: ctx.demo });
        ecrirePoints();
        if (p > 0) {
          racine.dataset.bulle = `+${p}`;
          bulle(racine, `+${ctx.fmt.nombre(p)}`, { couleur: '#2fe39a', y: '6%', x: '80%' });
        }
      },
    };
  },
};
