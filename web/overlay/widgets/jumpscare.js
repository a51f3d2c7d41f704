// Jumpscare : une image ou une vidéo plein écran qui surgit avec une secousse.
import { adresseMedia, FileMedias } from '../lib/int-media.js';
import { nombreSur } from '../lib/sur.js';
import { elementMedia } from './media.js';

const CSS = `
.js { position: absolute; inset: 0; overflow: hidden; pointer-events: none; }
.js-scene { position: absolute; inset: 0; background: #000; }
.js-media { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: cover; }
.js-flash { position: absolute; inset: 0; background: #fff; opacity: 0; }
.js-bruit { position: absolute; inset: -10%; opacity: 0.18; mix-blend-mode: screen;
  background: repeating-linear-gradient(0deg, rgba(255,255,255,0.5) 0 1px, transparent 1px 3px);
  animation: js-bruit 0.12s steps(2) infinite; }
.js[data-bruit="0"] .js-bruit { display: none; }
.js[data-habit="rouge"] .js-scene::after { content: ''; position: absolute; inset: 0;
  background: radial-gradient(circle, transparent 40%, rgba(200, 0, 20, 0.55) 100%); }
@keyframes js-bruit { to { transform: translateY(3px); } }
`;

// La secousse : des déplacements qui s'amortissent.
const SECOUSSE = Array.from({ length: 12 }, (_, i) => {
  const a = (1 - i / 12) * 4;
  return { transform: `translate(${(i % 2 ? -1 : 1) * a}%, ${(i % 3 ? 1 : -1) * a * 0.6}%) scale(${1.12 - i * 0.01})` };
}).concat([{ transform: 'none' }]);

export default {
  type: 'jumpscare',
  nom: 'Jumpscare',
  categorie: 'media',
  description: 'Une image ou une vidéo qui surgit en plein écran avec une secousse, à la demande d’une règle.',
  taille: { l: 1080, h: 1920 },
  defaut: { media: '', son: '', volume: 100, duree: 2.2, pause: 0.3, secousse: true, bruit: true, flash: true, habit: 'noir' },
  skins: [
    { id: 'noir', nom: 'Noir', config: { habit: 'noir' } },
    { id: 'rouge', nom: 'Rouge sang', config: { habit: 'rouge' } },
    { id: 'net', nom: 'Sans effet', config: { habit: 'noir', bruit: false, flash: false } },
  ],
  reglages: [
    {
      section: 'Jumpscare',
      champs: [
        { cle: 'media', type: 'media', label: 'Image ou vidéo', aide: 'Chaque règle peut donner la sienne.' },
        { cle: 'son', type: 'son', label: 'Son' },
        { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%' },
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 0.5, max: 30, pas: 0.1, unite: 's' },
        { cle: 'pause', type: 'nombre', label: 'Pause entre deux', min: 0, max: 10, pas: 0.1, unite: 's' },
        { cle: 'secousse', type: 'interrupteur', label: 'Secousse' },
        { cle: 'flash', type: 'interrupteur', label: 'Éclair blanc' },
        { cle: 'bruit', type: 'interrupteur', label: 'Grain de vieille télé' },
        { cle: 'habit', type: 'choix', label: 'Fond', options: [['noir', 'Noir'], ['rouge', 'Rouge sang']] },
      ],
    },
  ],
  actions: [
    {
      id: 'lancer',
      nom: 'Lancer',
      params: [
        { cle: 'media', type: 'media', label: 'Image ou vidéo', defaut: '' },
        { cle: 'son', type: 'son', label: 'Son', defaut: '' },
        { cle: 'volume', type: 'nombre', label: 'Volume (%)', defaut: 0 },
        { cle: 'duree', type: 'nombre', label: 'Durée (s)', defaut: 0 },
      ],
    },
    { id: 'vider', nom: 'Vider la file', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'js';
    el.append(style, racine);
    const c = () => ctx.config;
    const appliquer = () => {
      const cf = c();
      racine.dataset.habit = cf.habit === 'rouge' ? 'rouge' : 'noir';
      racine.dataset.bruit = cf.bruit ? '1' : '0';
      file.pause = nombreSur(cf.pause, 0.3, 0, 10) * 1000;
    };
    const montrer = (item) => {
      const cf = c();
      const scene = doc.createElement('div');
      scene.className = 'js-scene';
      const media = elementMedia(doc, ctx, item.adresse, { classe: 'js-media', volume: item.volume, muette: Boolean(item.son) });
      const bruit = doc.createElement('div');
      bruit.className = 'js-bruit';
      const flash = doc.createElement('div');
      flash.className = 'js-flash';
      scene.append(media, bruit, flash);
      racine.replaceChildren(scene);
      racine.dataset.media = item.adresse;
      scene.animate?.([{ transform: 'scale(0.15)', opacity: 0 }, { transform: 'scale(1.18)', opacity: 1, offset: 0.35 }, { transform: 'scale(1.1)', opacity: 1 }], { duration: 180, easing: 'cubic-bezier(.3,1.6,.5,1)' });
      if (cf.secousse) media.animate?.(SECOUSSE, { duration: 700, delay: 120, easing: 'linear' });
      if (cf.flash) flash.animate?.([{ opacity: 0.9 }, { opacity: 0 }], { duration: 260, easing: 'ease-out' });
      if (item.son) ctx.son(item.son, item.volume);
      item.scene = scene;
    };
    const cacher = (item) => {
      delete racine.dataset.media;
      const s = item.scene;
      if (!s) return;
      const fin = () => s.remove();
      if (s.animate) s.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 180 }).finished.then(fin, fin);
      else fin();
    };
    const file = new FileMedias({ max: 10, montrer, cacher });
    appliquer();

    const lancer = (params = {}) => {
      const cf = c();
      const p = params && typeof params === 'object' ? params : {};
      const adresse = adresseMedia(p.media, cf.media);
      if (!adresse) return;
      const volume = (Number(p.volume) > 0 ? nombreSur(p.volume, 100, 0, 100) : nombreSur(cf.volume, 100, 0, 100)) / 100;
      file.ajouter({
        adresse,
        son: typeof p.son === 'string' && p.son.trim() ? p.son : cf.son,
        volume,
        duree: (Number(p.duree) > 0 ? Number(p.duree) : nombreSur(cf.duree, 2.2, 0.5, 30)) * 1000,
      });
    };
    let tic = 0;
    if (ctx.demo) {
      const demo = () => {
        file.ajouter({ adresse: new URL('../anims/jumpscare-demo.svg', import.meta.url).pathname, son: '', volume: 0, duree: 2200 });
        tic = setTimeout(demo, 3600);
      };
      tic = setTimeout(demo, 200);
    }
    ctx.surFin(() => {
      clearTimeout(tic);
      file.vider();
    });
    return {
      file,
      commande(m) {
        if (m?.action === 'lancer') lancer(m.params);
        else if (m?.action === 'vider') file.vider();
      },
      config: appliquer,
    };
  },
};
