// Widget sonde des tests (copié dans l'arbre web temporaire, jamais livré) :
// note chaque appel de crochet dans window.__sonde et dessine une carte
// simple, avec une boucle décorative, une boucle utile et une animation lancée
// par script, pour la veille des animations.
const notes = (window.__sonde ||= []);
let instances = 0;

const clone = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

const STYLE = `
@keyframes sonde-tourne { to { transform: rotate(360deg); } }
@keyframes cr-defile { from { transform: translateX(0); } to { transform: translateX(-50%); } }
.sonde { position: absolute; inset: 4%; border-radius: calc(var(--u) * 6); box-sizing: border-box;
  background: linear-gradient(135deg, rgba(20, 16, 40, 0.86), rgba(60, 20, 80, 0.86));
  border: 3px solid var(--sonde-couleur); display: flex; flex-direction: column; justify-content: center;
  padding: 0 calc(var(--u) * 8); gap: calc(var(--u) * 3); overflow: hidden; }
.sonde-titre { font-weight: 800; font-size: calc(var(--u) * 14); }
.sonde-ligne { font-weight: 500; font-size: calc(var(--u) * 8); opacity: 0.85; }
.sonde-roue { position: absolute; right: 6%; top: 12%; width: calc(var(--u) * 16); height: calc(var(--u) * 16);
  border-radius: 50%; border: 4px dashed var(--sonde-couleur); animation: sonde-tourne 3s linear infinite; }
.sonde-defile { position: absolute; left: 0; bottom: 6%; width: 200%; height: 3px;
  background: repeating-linear-gradient(90deg, var(--sonde-couleur) 0 20px, transparent 20px 40px);
  animation: cr-defile 4s linear infinite; }
`;

export default {
  type: 'sonde',
  nom: 'Sonde',
  categorie: 'utilitaires',
  description: 'Widget des tests.',
  taille: { l: 600, h: 300 },
  defaut: { titre: 'Sonde', couleur: '#ff5bd6', liste: [1, 2] },
  skins: [
    { id: 'base', nom: 'Base', config: {} },
    { id: 'jeu-starhop', nom: 'Star Hop', config: { couleur: '#ffe45c', decorJeu: 'starhop' } },
  ],
  reglages: [{ section: 'Texte', champs: [{ cle: 'titre', type: 'texte', label: 'Titre' }] }],
  actions: [{ id: 'ping', nom: 'Ping' }],
  creer(el, ctx) {
    const instance = ++instances;
    // Le contexte de l'instance, pour éprouver ses fonctions.
    window[ctx.demo ? '__sondeCtxDemo' : '__sondeCtx'] = ctx;
    // « lancer » : un widget fautif, qui lève à la création ou dans ses crochets.
    const noter = (crochet, d) => {
      notes.push({ instance, demo: ctx.demo, crochet, d: clone(d) });
      if (ctx.config.lancer === (crochet === 'creer' ? 'creer' : 'crochets')) throw new Error(`sonde : ${crochet}`);
    };
    noter('creer', {
      config: ctx.config,
      etat: ctx.etat,
      donnees: Object.keys(ctx.donnees || {}),
      points: ctx.points,
      largeur: ctx.largeur,
      hauteur: ctx.hauteur,
      apercu: ctx.apercu,
    });
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = STYLE;
    const carte = doc.createElement('div');
    carte.className = 'sonde';
    const titre = doc.createElement('div');
    titre.className = 'sonde-titre';
    const ligne = doc.createElement('div');
    ligne.className = 'sonde-ligne';
    const roue = doc.createElement('div');
    roue.className = 'sonde-roue';
    const defile = doc.createElement('div');
    defile.className = 'sonde-defile';
    const script = doc.createElement('div');
    script.className = 'sonde-script';
    carte.append(titre, ligne, roue, defile, script);
    el.append(style, carte);
    // Lancée par script : la veille n'y touche jamais.
    script.animate([{ opacity: 1 }, { opacity: 0.5 }], { duration: 1000, iterations: Infinity });
    let evenements = 0;
    const dessiner = (c) => {
      carte.style.setProperty('--sonde-couleur', c.couleur);
      titre.textContent = c.titre;
      ligne.textContent = `${ctx.demo ? 'démo · ' : ''}${evenements} événements · ${ctx.points}`;
    };
    dessiner(ctx.config);
    ctx.surFin(() => noter('surFin'));
    return {
      evenement(e) {
        evenements++;
        noter('evenement', e);
        dessiner(ctx.config);
      },
      commande: (c) => noter('commande', c),
      etat: (e) => noter('etat', e),
      donnees: (d) => noter('donnees', Object.keys(d || {})),
      config(c) {
        noter('config', c);
        dessiner(c);
      },
      detruire: () => noter('detruire'),
    };
  },
};
