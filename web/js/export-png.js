// Export d'une planche de cadeaux en PNG sans fond : le dialogue, l'attente
// des polices et des images, la planche entière et chaque bloc recadré,
// envoyés un à un dans Téléchargements › SOLK › <nom>.

import { api, imageDistante } from './api.js';
import { blocsAExporter, cadreVisible, CHOIX_EXPORT, elargir, nomDossier, nomsBlocs, resumeExport, tailleCanevas } from './export-png-calculs.js';
import { bouton, bulle, choix, fenetre, groupe, h } from './ui.js';

const ATTENTE_MAX_MS = 10000;
const PAS_ATTENTE_MS = 150;
const APRES_POLICES_MS = 120;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Polices demandées, puis les images (chargées ou en échec) vues toutes les
// 150 ms pendant 10 s au plus, puis les polices de la page et 120 ms.
async function attendrePret(lib, planche) {
  const b = lib.besoins(planche, imageDistante) || {};
  const polices = [...(b.polices || []), ...(b.police ? [b.police] : [])];
  for (const p of polices) lib.chargerPolice(p, () => {});
  const images = b.images || [];
  for (const a of images) lib.image(a);
  const debut = Date.now();
  while (Date.now() - debut < ATTENTE_MAX_MS && images.some((a) => lib.image(a) === null)) await pause(PAS_ATTENTE_MS);
  await document.fonts?.ready;
  await pause(APRES_POLICES_MS);
}

function canevas(l, h) {
  const c = document.createElement('canvas');
  c.width = l;
  c.height = h;
  const ctx = c.getContext('2d');
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  return { c, ctx };
}

// Les images à envoyer, la planche entière d'abord.
function images(lib, planche, { choix: quoi, echelle, dossier }) {
  const d = lib.dims(planche);
  const t = tailleCanevas(d.l ?? d.largeur ?? d[0], d.h ?? d.hauteur ?? d[1], echelle);
  const r = [];
  const src = imageDistante;
  if (quoi !== 'blocs') {
    const { c, ctx } = canevas(t.l, t.h);
    lib.dessinerPlanche(ctx, planche, { k: echelle, src });
    r.push({ fichier: dossier + ' - planche entière', png: c.toDataURL('image/png') });
  }
  if (quoi !== 'planche') {
    const blocs = blocsAExporter(planche);
    const noms = nomsBlocs(blocs, dossier);
    blocs.forEach((bloc, i) => {
      const { c, ctx } = canevas(t.l, t.h);
      lib.dessinerPlanche(ctx, planche, { k: echelle, src, filtre: (x) => x === bloc });
      const cadre = cadreVisible(ctx.getImageData(0, 0, t.l, t.h).data, t.l, t.h);
      if (!cadre) return;
      const e = elargir(cadre, 6 * echelle, t.l, t.h);
      const seul = canevas(e.l, e.h);
      seul.ctx.drawImage(c, e.x, e.y, e.l, e.h, 0, 0, e.l, e.h);
      r.push({ fichier: noms[i], png: seul.c.toDataURL('image/png') });
    });
  }
  return r;
}

// La bibliothèque des planches des overlays, sous les noms de l'export :
// images chargées une fois par le proxy, échelle et filtre des blocs posés ici.
async function bibliothequePlanches() {
  const p = await import('../overlay/lib/planche.js');
  const chargees = new Map();
  const image = (adresse) => {
    const a = imageDistante(adresse);
    if (!a) return false;
    let e = chargees.get(a);
    if (!e) {
      e = { im: new Image(), etat: null };
      e.im.onload = () => (e.etat = e.im);
      e.im.onerror = () => (e.etat = false);
      e.im.src = a;
      chargees.set(a, e);
    }
    return e.etat;
  };
  const adresses = (planche) => {
    const r = new Set();
    for (const b of Array.isArray(planche?.blocs) ? planche.blocs : [])
      for (const c of Array.isArray(b?.cases) ? b.cases : []) {
        if (c?.cadeau?.img) r.add(c.cadeau.img);
        if (c?.image) r.add(c.image);
      }
    return [...r];
  };
  return {
    copie: (x) => JSON.parse(JSON.stringify(x ?? {})),
    // La bibliothèque lit chaque champ avec sa valeur par défaut : rien à refaire.
    reparer: (x) => x,
    dims: (x) => p.taillePlanche(x),
    besoins: (x) => ({ images: adresses(x), polices: x?.police ? [x.police] : [] }),
    chargerPolice: () => {},
    image,
    dessinerPlanche(ctx, planche, { k = 1, filtre } = {}) {
      const vue = filtre ? { ...planche, blocs: (planche.blocs || []).filter(filtre) } : planche;
      ctx.save();
      ctx.scale(k, k);
      p.dessinerPlanche(ctx, vue, { images: (a) => image(a) || null });
      ctx.restore();
    },
  };
}

// lib : la bibliothèque de dessin des planches (celle des overlays par défaut).
export async function exporterPNG(plancheDonnee, nom, { lib } = {}) {
  const biblio = lib || (await bibliothequePlanches());
  const planche = biblio.reparer(biblio.copie(plancheDonnee));
  const d = biblio.dims(planche);
  const largeur = d.l ?? d.largeur ?? d[0];
  const hauteur = d.h ?? d.hauteur ?? d[1];
  const nBlocs = blocsAExporter(planche).length;
  const etat = { choix: 'planche', echelle: 1 };
  const resume = h('p', { class: 'export-resume' });
  const majResume = () => (resume.textContent = resumeExport({ ...etat, largeur, hauteur, nBlocs, nom }));
  const exporter = bouton('Exporter', { classe: 'principal', onclick: () => lancer() });
  const f = fenetre({
    titre: 'Exporter en PNG sans fond',
    corps: [
      h('p', null, 'Une image avec un fond transparent, prête à poser où tu veux (montage, miniature, autre logiciel).'),
      groupe(
        'Ce que j’exporte',
        choix(CHOIX_EXPORT, etat.choix, (v) => {
          etat.choix = v;
          majResume();
        }),
      ),
      groupe(
        'Qualité',
        choix(
          [
            [1, 'Normale'],
            [2, 'Haute définition (×2)'],
          ],
          etat.echelle,
          (v) => {
            etat.echelle = v;
            majResume();
          },
        ),
      ),
      resume,
    ],
    boutons: [bouton('Annuler', { onclick: () => f.fermer() }), exporter],
  });
  f.fen.classList.add('export-png');
  majResume();

  async function lancer() {
    exporter.disabled = true;
    exporter.querySelector('span').textContent = 'Je prépare les images…';
    try {
      await attendrePret(biblio, planche);
      const dossier = nomDossier(nom);
      const liste = images(biblio, planche, { ...etat, dossier });
      let premier = '';
      for (const im of liste) {
        const r = await api.post('export-png', { dossier, fichier: im.fichier, png: im.png });
        if (!premier) premier = r?.chemin || '';
      }
      f.fermer();
      const n = liste.length;
      bulle(`${n} PNG enregistré${n > 1 ? 's' : ''} dans Téléchargements › SOLK`);
      if (premier) api.post('export-png/ouvrir', { chemin: premier }).catch(() => {});
    } catch (e) {
      bulle('L’export n’a pas marché : ' + (e?.message || e), 'erreur', 6000);
      exporter.disabled = false;
      exporter.querySelector('span').textContent = 'Exporter';
    }
  }
  return f;
}

