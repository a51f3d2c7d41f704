// Image ou vidéo : un média sur commande, avec une entrée, montré un à la fois.
import { police } from '../lib/clas-outils.js';
import { adresseMedia, estVideo, FileMedias } from '../lib/int-media.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const CSS = `
.md { position: absolute; inset: 0; display: flex; padding: 3%; box-sizing: border-box; pointer-events: none;
  font-family: var(--md-police); color: var(--md-texte); }
.md[data-position="centre"] { align-items: center; justify-content: center; }
.md[data-position="haut"] { align-items: flex-start; justify-content: center; }
.md[data-position="bas"] { align-items: flex-end; justify-content: center; }
.md[data-position="gauche"] { align-items: center; justify-content: flex-start; }
.md[data-position="droite"] { align-items: center; justify-content: flex-end; }
.md[data-position="plein"] { padding: 0; }
.md-boite { position: relative; display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 2);
  width: var(--md-taille); max-height: 100%; }
.md[data-position="plein"] .md-boite { width: 100%; height: 100%; }
.md-media { display: block; width: 100%; max-height: calc(var(--uh) * 78); object-fit: contain; }
.md[data-position="plein"] .md-media { height: 100%; object-fit: cover; }
.md[data-habit="kyvite"] .md-media { border-radius: calc(var(--u) * 4); box-shadow: 0 0 0 3px var(--md-accent), 0 0 calc(var(--u) * 8) var(--md-accent); }
.md[data-habit="polaroid"] .md-boite { background: #fbf8ef; padding: calc(var(--u) * 2.5) calc(var(--u) * 2.5) calc(var(--u) * 6);
  box-shadow: 0 calc(var(--u) * 2) calc(var(--u) * 6) rgba(0,0,0,0.45); transform: rotate(-2deg); box-sizing: border-box; }
.md[data-habit="polaroid"] .md-texte { color: #2a2630; text-shadow: none; }
.md-texte { font-weight: 800; font-size: calc(var(--u) * 7); text-align: center; text-shadow: 0 2px 6px rgba(0,0,0,0.7); overflow-wrap: anywhere; }
.md-texte:empty { display: none; }
`;

const ENTREES = {
  zoom: [{ transform: 'scale(0.3)', opacity: 0 }, { transform: 'scale(1.06)', opacity: 1, offset: 0.7 }, { transform: 'none', opacity: 1 }],
  fondu: [{ opacity: 0 }, { opacity: 1 }],
  glisser: [{ transform: 'translateY(60%)', opacity: 0 }, { transform: 'none', opacity: 1 }],
  rebond: [{ transform: 'translateY(-80%)', opacity: 0 }, { transform: 'translateY(6%)', opacity: 1, offset: 0.6 }, { transform: 'translateY(-3%)', offset: 0.8 }, { transform: 'none', opacity: 1 }],
};
const POSITIONS = ['centre', 'haut', 'bas', 'gauche', 'droite', 'plein'];

// Un élément de média : image, ou vidéo coupée sur les pages muettes.
export function elementMedia(doc, ctx, adresse, { classe = 'md-media', volume = 1, muette = false } = {}) {
  if (estVideo(adresse)) {
    const v = doc.createElement('video');
    v.className = classe;
    v.src = adresse;
    v.autoplay = true;
    v.playsInline = true;
    v.loop = false;
    v.muted = muette || ctx.muet || ctx.apercu;
    v.volume = Math.min(1, Math.max(0, volume));
    // Une vidéo qui refuse de jouer avec le son est relancée muette.
    v.play?.()?.catch?.(() => {
      v.muted = true;
      v.play?.()?.catch?.(() => {});
    });
    return v;
  }
  const i = doc.createElement('img');
  i.className = classe;
  i.alt = '';
  i.src = ctx.image(adresse);
  return i;
}

export default {
  type: 'media',
  nom: 'Image ou vidéo',
  categorie: 'media',
  description: 'Une image, un GIF ou une vidéo à la demande d’une règle, avec une entrée animée.',
  taille: { l: 640, h: 480 },
  defaut: {
    media: '',
    duree: 5,
    pause: 0.4,
    position: 'centre',
    taille: 70,
    animation: 'zoom',
    texte: '',
    son: '',
    volume: 80,
    habit: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurAccent: '#ff5bd6',
  },
  skins: [
    { id: 'kyvite', nom: 'Kyvite', config: { habit: 'kyvite' } },
    { id: 'sobre', nom: 'Sans cadre', config: { habit: 'sobre' } },
    { id: 'polaroid', nom: 'Polaroïd', config: { habit: 'polaroid', animation: 'rebond' } },
  ],
  reglages: [
    {
      section: 'Média',
      champs: [
        { cle: 'media', type: 'media', label: 'Image ou vidéo', aide: 'Chaque règle peut donner le sien.' },
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 1, max: 120, unite: 's' },
        { cle: 'pause', type: 'nombre', label: 'Pause entre deux', min: 0, max: 10, pas: 0.1, unite: 's' },
        { cle: 'texte', type: 'texte', label: 'Texte', variables: ['pseudo', 'cadeau', 'nombre'] },
        { cle: 'son', type: 'son', label: 'Son' },
        { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'position', type: 'choix', label: 'Position', options: [['centre', 'Centre'], ['haut', 'Haut'], ['bas', 'Bas'], ['gauche', 'Gauche'], ['droite', 'Droite'], ['plein', 'Plein cadre']] },
        { cle: 'taille', type: 'nombre', label: 'Taille', min: 10, max: 100, unite: '%' },
        { cle: 'animation', type: 'choix', label: 'Entrée', options: [['zoom', 'Zoom'], ['fondu', 'Fondu'], ['glisser', 'Glisser'], ['rebond', 'Rebond'], ['aucune', 'Aucune']] },
        { cle: 'habit', type: 'choix', label: 'Cadre', options: [['kyvite', 'Kyvite'], ['sobre', 'Sans cadre'], ['polaroid', 'Polaroïd']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
      ],
    },
  ],
  actions: [
    {
      id: 'afficher',
      nom: 'Afficher un média',
      params: [
        { cle: 'media', type: 'media', label: 'Image ou vidéo', defaut: '' },
        { cle: 'duree', type: 'nombre', label: 'Durée (s)', defaut: 0 },
        { cle: 'position', type: 'choix', label: 'Position', defaut: '', options: [['', 'Celle du réglage'], ...POSITIONS.map((p) => [p, p])] },
        { cle: 'taille', type: 'nombre', label: 'Taille (%)', defaut: 0 },
        { cle: 'animation', type: 'choix', label: 'Entrée', defaut: '', options: [['', 'Celle du réglage'], ...Object.keys(ENTREES).map((a) => [a, a]), ['aucune', 'aucune']] },
        { cle: 'texte', type: 'texte', label: 'Texte', defaut: '' },
        { cle: 'son', type: 'son', label: 'Son', defaut: '' },
      ],
    },
    { id: 'cacher', nom: 'Cacher', params: [] },
    { id: 'vider', nom: 'Vider la file', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'md';
    el.append(style, racine);
    const c = () => ctx.config;
    const appliquer = () => {
      const cf = c();
      racine.dataset.habit = ['kyvite', 'sobre', 'polaroid'].includes(cf.habit) ? cf.habit : 'kyvite';
      racine.style.setProperty('--md-police', police(cf.police));
      racine.style.setProperty('--md-texte', couleurSure(cf.couleurTexte, '#ffffff'));
      racine.style.setProperty('--md-accent', couleurSure(cf.couleurAccent, '#ff5bd6'));
      file.pause = nombreSur(cf.pause, 0.4, 0, 10) * 1000;
    };
    const montrer = (item) => {
      const cf = c();
      racine.dataset.position = item.position;
      racine.style.setProperty('--md-taille', `${item.taille}%`);
      const boite = doc.createElement('div');
      boite.className = 'md-boite';
      const media = elementMedia(doc, ctx, item.adresse, { volume: nombreSur(cf.volume, 80, 0, 100) / 100 });
      const texte = doc.createElement('div');
      texte.className = 'md-texte';
      texte.textContent = item.texte;
      boite.append(media, texte);
      racine.replaceChildren(boite);
      racine.dataset.media = item.adresse;
      if (ENTREES[item.animation]) boite.animate?.(ENTREES[item.animation], { duration: 520, easing: 'cubic-bezier(.2,.9,.3,1)' });
      if (item.son) ctx.son(item.son, nombreSur(cf.volume, 80, 0, 100) / 100);
      item.boite = boite;
    };
    const cacher = (item) => {
      const b = item.boite;
      delete racine.dataset.media;
      if (!b) return;
      const fin = () => b.remove();
      if (b.animate) b.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 250 }).finished.then(fin, fin);
      else fin();
    };
    const file = new FileMedias({ max: 20, montrer, cacher });
    appliquer();

    const afficher = (params = {}, evt = null) => {
      const cf = c();
      const p = params && typeof params === 'object' ? params : {};
      const adresse = adresseMedia(p.media, cf.media);
      if (!adresse) return;
      const texte = typeof p.texte === 'string' && p.texte.trim() ? p.texte : cf.texte;
      file.ajouter({
        adresse,
        duree: (Number(p.duree) > 0 ? Number(p.duree) : nombreSur(cf.duree, 5, 0.5, 600)) * 1000,
        position: POSITIONS.includes(p.position) ? p.position : POSITIONS.includes(cf.position) ? cf.position : 'centre',
        taille: Number(p.taille) > 0 ? nombreSur(p.taille, 70, 10, 100) : nombreSur(cf.taille, 70, 10, 100),
        animation: typeof p.animation === 'string' && p.animation ? p.animation : cf.animation,
        texte: ctx.fmt.gabarit(texte || '', evt),
        son: typeof p.son === 'string' && p.son.trim() ? p.son : cf.son,
      });
    };

    // Démonstration : notre propre image, de temps en temps.
    let tic = 0;
    if (ctx.demo) {
      const demo = () => {
        file.ajouter({ adresse: new URL('../anims/media-demo.svg', import.meta.url).pathname, duree: 3200, position: 'centre', taille: 80, animation: c().animation, texte: c().texte || 'Merci pour le soutien !', son: '' });
        tic = setTimeout(demo, 4200);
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
        if (m?.action === 'afficher') afficher(m.params, m.evt);
        else if (m?.action === 'cacher') file.couper();
        else if (m?.action === 'vider') file.vider();
      },
      config: appliquer,
    };
  },
};
