// Planche automatique d'une scène, sans DOM : ce que montre chaque règle,
// signatures, construction sur la configuration actuelle (images, textes
// et places faits à la main gardés), renommage, et le planificateur des
// synchronisations (une à la fois, une seule de plus si on redemande).

import { lireActionJeu } from './jeux-calculs.js';
import { nouveauBloc } from '../overlay/lib/planche.js';
import { estObjet } from '../overlay/lib/regles.js';

// Les cadeaux d'un déclencheur : sa liste, puis l'ancien cadeau seul.
export const cadeauxDe = (d) => {
  const l = Array.isArray(d?.cadeaux) ? d.cadeaux.filter(estObjet) : [];
  if (estObjet(d?.cadeau)) l.push(d.cadeau);
  return l;
};

const EMOJIS_DEBUT = /^(?:[\p{Extended_Pictographic}\p{Emoji_Modifier}\p{Regional_Indicator}\u200d\ufe0f\u20e3]|\s)+/u;
const VERBE = /^(?:ajouter|retirer|enlever|donner|mettre|définir|definir|remettre)\s+(?:(?:le|la|les|l['’]|un|une|des|du|de|d['’])\s*)?/iu;

export function sensDe(texte) {
  const t = String(texte ?? '').trim().toLowerCase();
  if (/^(?:retirer|enlever|moins|perdre|supprimer)/u.test(t) || /^[-−–—]/u.test(t)) return 'moins';
  if (/^(?:ajouter|plus|gagner|donner)/u.test(t) || t.startsWith('+')) return 'plus';
  return '';
}

const SECONDAIRES = ['son', 'attente', 'tts'];

// Le texte d'une règle ; `resumer` : le résumé d'une réaction sur une ligne.
export function texteRegle(r, { vue, resumer = () => '' } = {}) {
  let t = String(r?.description ?? '').trim();
  if (!t) {
    const actives = (r?.reactions || []).filter((a) => estObjet(a) && a.actif !== false);
    const a = actives.find((x) => !SECONDAIRES.includes(x.type)) || actives[0];
    if (a) {
      if (String(a.nom ?? '').trim()) t = String(a.nom).trim();
      else if (a.type === 'overlay' && (a.op === 'valeur.ajouter' || a.op === 'valeur.retirer')) {
        const nom = String(a.cle || a.nomAction || '').replace(VERBE, '').trim();
        t = `${a.op === 'valeur.ajouter' ? '+' : '-'}${Number(a.valeur ?? 1) || 1}${nom ? ' ' + nom : ''}`;
      } else {
        const jeu = lireActionJeu(a, vue);
        t = jeu?.nom || String(resumer(a) || '').trim();
      }
    }
  }
  if (!t) t = String(r?.nom ?? '').trim();
  return t.replace(EMOJIS_DEBUT, '');
}

// Les éléments de la planche automatique d'une scène, dans l'ordre des règles.
export function elementsScene(scene, options = {}) {
  const r = [];
  for (const regle of scene?.regles || []) {
    if (!estObjet(regle) || regle.actif === false || regle.visible === false) continue;
    const d = regle.declencheur || {};
    let el = null;
    if (d.type === 'gift') {
      const cadeaux = cadeauxDe(d);
      if (!cadeaux.length || !(d.mode === undefined || d.mode === '' || d.mode === 'specifique')) continue;
      el = { regle: regle.id, sorte: 'gift', cadeau: cadeaux[0] };
    } else if (d.type === 'follow') el = { regle: regle.id, sorte: 'follow' };
    else if (d.type === 'like') {
      el = { regle: regle.id, sorte: 'like' };
      if (Number(d.palier) > 1) el.likesNombre = String(Number(d.palier));
    } else continue;
    el.texte = texteRegle(regle, options) || (el.sorte === 'follow' ? 'ABONNE-TOI' : '');
    el.sens = sensDe(el.texte);
    r.push(el);
  }
  return r;
}

export const signatureElements = (items) =>
  JSON.stringify((items || []).map((i) => [i.regle, i.sorte, i.cadeau?.id ?? null, i.cadeau?.name || i.cadeau?.nom || '', i.texte, i.sens, i.likesNombre || '']));

export function sigReglages(auto = {}) {
  return JSON.stringify(['v2', auto.disposition || 'bas', Number(auto.colonnes) || 6, Array.isArray(auto.cachees) ? auto.cachees : [], Array.isArray(auto.ordre) ? auto.ordre : []]);
}

// Renommée : elle porte encore le nom donné et la scène en a changé.
export const estRenommee = (overlay, scene) => {
  const nomAuto = overlay?.config?.auto?.nomAuto;
  return typeof nomAuto === 'string' && overlay.nom === nomAuto && scene.nom !== nomAuto;
};

const GARDES = ['image', 'echelleImage', 'placement', 'titre', 'texteManuel', 'cadeauManuel'];

// La planche construite des éléments sur `config` (celle qui existe, ou rien).
export function construirePlanche(items, config, sceneId) {
  const c = estObjet(config) ? JSON.parse(JSON.stringify(config)) : { format: 'portrait', theme: 'kyvite', police: 'Inter', espacement: 16, animer: true };
  const auto = { disposition: 'bas', colonnes: 6, cachees: [], ordre: [], ...(estObjet(c.auto) ? c.auto : {}) };
  const anciennes = new Map();
  for (const b of c.blocs || []) for (const k of b?.cases || []) if (k?.regle) anciennes.set(k.regle, k);
  const cachees = new Set(auto.cachees);
  const rang = new Map(auto.ordre.map((id, i) => [id, i]));
  const gardes = items.filter((i) => !cachees.has(i.regle)).sort((a, b) => (rang.get(a.regle) ?? 1e9) - (rang.get(b.regle) ?? 1e9));
  const cases = gardes.map((i) => {
    const a = anciennes.get(i.regle) || {};
    const k = { sorte: i.sorte, cadeau: i.cadeau || null, texte: a.texteManuel ? a.texte : i.texte, sens: i.sens, regle: i.regle, sorteRegle: i.sorte };
    if (i.likesNombre) k.likesNombre = i.likesNombre;
    for (const g of GARDES) if (a[g] !== undefined) k[g] = a[g];
    return k;
  });
  const autresBlocs = (c.blocs || []).filter((b) => !(b?.cases || []).some((k) => k?.regle) && b?.sorte === 'texte');
  const ancien = (id) => (c.blocs || []).find((b) => b?.id === id);
  let blocs;
  if (auto.disposition === 'cotes') {
    const moitie = Math.ceil(cases.length / 2);
    const g = { ...nouveauBloc('colonne-gauche', c, 'auto-gauche'), ...pos(ancien('auto-gauche')), cases: cases.slice(0, moitie) };
    const d = { ...nouveauBloc('colonne-droite', c, 'auto-droite'), ...pos(ancien('auto-droite')), cases: cases.slice(moitie) };
    blocs = [g, d];
  } else {
    const t = { ...nouveauBloc('tableau', c, 'auto-bas'), ...pos(ancien('auto-bas')), colonnes: Number(auto.colonnes) || 6, cases };
    t.lignes = Math.max(Number(t.lignes) || 3, Math.ceil(cases.length / t.colonnes));
    blocs = [t];
  }
  for (const b of blocs) for (const k of b.cases) if (k.place === undefined) delete k.place;
  c.blocs = [...blocs, ...autresBlocs];
  c.scene = sceneId;
  c.signature = signatureElements(items);
  c.auto = { ...auto, sigReglages: sigReglages(auto) };
  return c;
}

function pos(b) {
  if (!estObjet(b)) return {};
  const r = {};
  for (const k of ['x', 'y', 'l', 'titre', 'echelleTextes', 'echelleImages', 'placements']) if (b[k] !== undefined) r[k] = b[k];
  return r;
}

// Ce qu'une synchronisation fait pour une scène : null (rien), {creer: corps}
// ou {changer: corps}.
export function actionPlanche(scene, planche, items) {
  if (!planche) {
    const config = construirePlanche(items, null, scene.id);
    config.auto.nomAuto = scene.nom || '';
    return { creer: { type: 'planche-cadeaux', nom: scene.nom || 'Planche de cadeaux', scene: scene.id, config } };
  }
  const renommee = estRenommee(planche, scene);
  const c = planche.config || {};
  if (!renommee && c.signature === signatureElements(items) && c.auto?.sigReglages === sigReglages(c.auto || {})) return null;
  const config = construirePlanche(items, c, scene.id);
  const corps = { config };
  if (renommee) {
    corps.nom = scene.nom || '';
    config.auto.nomAuto = scene.nom || '';
  }
  return { changer: corps };
}

// Une synchronisation à la fois ; demandée pendant qu'une tourne, une seule
// de plus ensuite. `minuteur` : {poser(ms, f) → id, annuler(id)}.
export class Planificateur {
  constructor(executer, minuteur = { poser: (ms, f) => setTimeout(f, ms), annuler: (id) => clearTimeout(id) }) {
    this.executer = executer;
    this.minuteur = minuteur;
    this.id = null;
    this.enCours = false;
    this.encore = false;
    this.passes = 0;
  }

  demander(ms) {
    if (this.id !== null) this.minuteur.annuler(this.id);
    this.id = this.minuteur.poser(ms, () => {
      this.id = null;
      this.lancer();
    });
  }

  async lancer() {
    if (this.enCours) {
      this.encore = true;
      return;
    }
    this.enCours = true;
    this.passes++;
    try {
      await this.executer();
    } catch {
      /* la prochaine demande réessaiera */
    } finally {
      this.enCours = false;
    }
    if (this.encore) {
      this.encore = false;
      await this.lancer();
    }
  }
}
