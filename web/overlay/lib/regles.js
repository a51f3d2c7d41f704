// Règles pures du moteur des pages d'overlay : fusion des réglages, règle des
// images, durée d'un test, compte des échecs du flux, lecture de l'adresse de
// la page, filtres adoucis des animations. N'importe rien du document : ces
// règles se testent sous node.

export function estObjet(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function copieProfonde(v) {
  if (Array.isArray(v)) return v.map(copieProfonde);
  if (estObjet(v)) {
    const r = {};
    for (const [k, x] of Object.entries(v)) r[k] = copieProfonde(x);
    return r;
  }
  return v;
}

// Fusion profonde de gauche à droite : objets fusionnés, listes copiées
// entières, autres valeurs remplacées ; le résultat ne partage rien.
export function fusion(...objets) {
  const r = {};
  for (const o of objets) {
    if (!estObjet(o)) continue;
    for (const [k, v] of Object.entries(o)) {
      // Une clé héritée d'un paquet partagé ne doit pas toucher aux prototypes.
      if (k === '__proto__' || k === 'constructor' || k === 'prototype') continue;
      r[k] = estObjet(v) && estObjet(r[k]) ? fusion(r[k], v) : copieProfonde(v);
    }
  }
  return r;
}

// L'habit d'id donné, le premier quand l'id est inconnu.
export function habitDe(widget, skin) {
  const skins = Array.isArray(widget?.skins) ? widget.skins : [];
  return skins.find((s) => s && s.id === skin) || skins[0] || null;
}

// Défauts du widget, puis réglages de l'habit, puis ceux du streamer.
export function configDe(widget, skin, perso) {
  return fusion(widget?.defaut, habitDe(widget, skin)?.config, perso);
}

// Règle des images : une adresse sûre à mettre dans un src, ou vide.
// `direct` : page ouverte d'un fichier ou démo sans serveur, sans proxy.
export function imageSure(adresse, { direct = false } = {}) {
  if (typeof adresse !== 'string') return '';
  const a = adresse.trim();
  if (!a) return '';
  // « //hôte » et « /\hôte » partent ailleurs en passant pour des chemins.
  if (a.startsWith('//') || a.startsWith('/\\')) return '';
  if (/^data:/i.test(a)) return /^data:image\//i.test(a) ? a : '';
  if (/^blob:/i.test(a) || a.startsWith('/')) return a;
  if (!/^https?:\/\//i.test(a)) return '';
  return direct ? a : '/img?u=' + encodeURIComponent(a);
}

// Un libellé d'unités de cadeau ne se lit jamais comme de l'argent.
export function libellePoints(libelle) {
  const t = typeof libelle === 'string' ? libelle.trim() : '';
  if (!t) return 'points';
  if (/[€$£]|euro|dollar|usd|eur(?![\p{L}\p{N}])/iu.test(t)) return 'points';
  return t;
}

// Durée d'un test en ms : 0 ou absent font 10 s, sinon borné à 3..60 s.
export function dureeTest(secondes) {
  const s = Number(secondes);
  if (secondes === null || secondes === undefined || secondes === '' || !Number.isFinite(s) || s === 0)
    return 10000;
  return Math.min(60, Math.max(3, s)) * 1000;
}

// Après une fermeture du WebSocket : `recu` s'il a porté un message,
// `serveurRepond` si infos a répondu ensuite. Quatre fermetures muettes avec un
// serveur qui répond passent aux flux SSE ; un programme arrêté ne compte pas.
export const ECHECS_AVANT_SSE = 4;
export function apresFermeture(echecs, recu, serveurRepond) {
  const n = recu ? 0 : echecs + (serveurRepond ? 1 : 0);
  return { echecs: n, sse: n >= ECHECS_AVANT_SSE, delai: Math.min(5000, 1000 * Math.max(1, n)) };
}

// Attente avant de relire infos après la tentative n (1, 2, ...).
export function delaiInfos(tentative) {
  return Math.min(10000, 800 * Math.max(1, tentative));
}

// Événements qui ne réveillent pas les animations endormies.
const EVENEMENTS_MENUS = new Set(['like', 'chat', 'join', 'viewers', 'emote', 'social', 'roomUser']);
export function reveilPar(message) {
  if (!estObjet(message)) return false;
  if (message.t === 'commande' || message.t === 'etat') return true;
  return message.t === 'evt' && !EVENEMENTS_MENUS.has(message.d?.type);
}

// Ce que montre la page, d'après son chemin et son fragment :
// {demo, type, skin, vignette, sansServeur} ou {id, apercu}, null sinon.
const TYPE = /^[a-z0-9-]+$/;
export function lireAdresse(chemin, fragment = '') {
  const decoder = (s) => {
    try {
      return decodeURIComponent(s);
    } catch {
      return null;
    }
  };
  const demo = (parts, sansServeur) => {
    const [type, skin = '', fin] = parts.map(decoder);
    if (!type || !TYPE.test(type)) return null;
    return { demo: true, type, skin: skin || '', vignette: fin === 'vignette', sansServeur };
  };
  const f = String(fragment || '').replace(/^#/, '');
  if (f.startsWith('demo/')) return demo(f.split('/').slice(1).filter(Boolean), true);
  const p = String(chemin || '').split('/').filter(Boolean);
  if (p[0] !== 'o' || p.length < 2) return null;
  if (p[1] === 'demo') return demo(p.slice(2), false);
  const id = decoder(p[1]);
  if (!id) return null;
  if (p.length === 2) return { id, apercu: false };
  if (p.length === 3 && p[2] === 'apercu') return { id, apercu: true };
  return null;
}

// Retire blur(...) et drop-shadow(...) d'une valeur filter, parenthèses
// imbriquées comprises.
export function filtreSansFlou(valeur) {
  if (typeof valeur !== 'string') return valeur;
  let r = '';
  let i = 0;
  const bas = valeur.toLowerCase();
  while (i < valeur.length) {
    const m = /^(blur|drop-shadow)\s*\(/.exec(bas.slice(i));
    const debutMot = i === 0 || /[\s)]/.test(valeur[i - 1]);
    if (m && debutMot) {
      let j = i + m[0].length;
      let prof = 1;
      while (j < valeur.length && prof > 0) {
        if (valeur[j] === '(') prof++;
        else if (valeur[j] === ')') prof--;
        j++;
      }
      i = j;
      continue;
    }
    r += valeur[i++];
  }
  return r.replace(/\s+/g, ' ').trim();
}

// Images clés d'une animation (liste ou propriétés indexées) sans flou ni
// ombre animés ; quand tous les filtres deviennent vides, la propriété part.
export function imagesSansFlou(images) {
  if (Array.isArray(images)) {
    if (!images.some((k) => estObjet(k) && 'filter' in k)) return images;
    const sortie = images.map((k) => (estObjet(k) && 'filter' in k ? { ...k, filter: filtreSansFlou(k.filter) } : k));
    const tousVides = sortie.every((k) => !estObjet(k) || !('filter' in k) || !k.filter);
    for (const k of sortie) {
      if (!estObjet(k) || !('filter' in k)) continue;
      if (tousVides) delete k.filter;
      else if (!k.filter) k.filter = 'none';
    }
    return sortie;
  }
  if (estObjet(images) && 'filter' in images) {
    const r = { ...images };
    const liste = Array.isArray(r.filter) ? r.filter.map(filtreSansFlou) : [filtreSansFlou(r.filter)];
    if (liste.every((v) => !v)) delete r.filter;
    else {
      const l = liste.map((v) => v || 'none');
      r.filter = Array.isArray(images.filter) ? l : l[0];
    }
    return r;
  }
  return images;
}
