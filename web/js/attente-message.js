// Attente entre deux déclenchements d'une règle de chat : les choix de
// l'éditeur et la phrase courte qui la résume. Sans DOM.

export const CHOIX_ATTENTE = [
  { v: 0, l: 'Sans limite' },
  { v: 30, l: '30 secondes' },
  { v: 60, l: '1 minute' },
  { v: 300, l: '5 minutes' },
  { v: 600, l: '10 minutes' },
  { v: 1800, l: '30 minutes' },
  { v: -1, l: 'Une fois par live' },
];

// Secondes sous la minute, puis minutes, puis heures et minutes.
export function dureeAttente(secondes) {
  const s = Math.round(Number(secondes) || 0);
  if (s < 60) return `${s} s`;
  if (s < 3600) {
    const m = Math.floor(s / 60);
    const r = s % 60;
    return r ? `${m} min ${r} s` : `${m} min`;
  }
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return m ? `${h} h ${String(m).padStart(2, '0')}` : `${h} h`;
}

// "1 fois par live · par spectateur", "1 fois / 5 min · pour tout le monde" ;
// vide sans attente.
export function resumeAttente(declencheur) {
  const a = Number(declencheur?.attente) || 0;
  if (!a) return '';
  const qui = declencheur?.attentePortee === 'tous' ? 'pour tout le monde' : 'par spectateur';
  return `${a < 0 ? '1 fois par live' : `1 fois / ${dureeAttente(a)}`} · ${qui}`;
}

// Valeur du choix montré pour une attente : une des valeurs prêtes, sinon "autre".
export const choixDeAttente = (s) => (CHOIX_ATTENTE.some((c) => c.v === Number(s || 0)) ? Number(s || 0) : 'autre');

// La phrase qui redit l'effet, avec le premier mot du déclencheur.
export function phraseAttente(declencheur) {
  const a = Number(declencheur?.attente) || 0;
  const mot = String(declencheur?.texte || '').split(',')[0].trim();
  const quoi = mot ? `« ${mot} »` : 'un message';
  if (!a) return `La règle joue à chaque ${quoi}.`;
  const quand = a < 0 ? 'une fois par live' : `au plus une fois toutes les ${dureeAttente(a)}`;
  return declencheur?.attentePortee === 'tous' ? `Pour ${quoi}, la règle joue ${quand} pour tout le monde.` : `Pour ${quoi}, la règle joue ${quand} par spectateur.`;
}

// Bloc « Tous les combien ? » d'un déclencheur de chat (éléments faits à la
// main : ce module reste sans import de la boîte à outils).
export function blocAttente(d, surChange) {
  const doc = globalThis.document;
  const el = (balise, classe, texte) => {
    const x = doc.createElement(balise);
    if (classe) x.className = classe;
    if (texte !== undefined) x.textContent = texte;
    return x;
  };
  const bloc = el('div', 'bloc-attente');
  const dessiner = () => {
    const courant = choixDeAttente(d.attente);
    const liste = el('select', 'saisie');
    for (const c of [...CHOIX_ATTENTE, { v: 'autre', l: 'Autre' }]) {
      const o = el('option', '', c.l);
      o.value = String(c.v);
      o.selected = String(courant) === String(c.v);
      liste.append(o);
    }
    liste.addEventListener('change', () => {
      d.attente = liste.value === 'autre' ? 900 : Number(liste.value);
      surChange?.();
      dessiner();
    });
    const enfants = [el('span', 'champ-label', 'Tous les combien ?'), liste];
    if (courant === 'autre') {
      const minutes = el('input', 'saisie nombre');
      minutes.type = 'number';
      minutes.min = '1';
      minutes.max = '1440';
      minutes.value = String(Math.round(Number(d.attente) / 60));
      minutes.addEventListener('change', () => {
        const m = Math.min(1440, Math.max(1, Math.round(Number(minutes.value) || 1)));
        d.attente = m * 60;
        surChange?.();
        dessiner();
      });
      enfants.push(minutes, el('span', 'unite', 'min'));
    }
    if (Number(d.attente)) {
      for (const [v, l] of [
        ['', 'Chaque spectateur attend son tour'],
        ['tous', 'Tout le monde attend'],
      ]) {
        const b = el('button', 'choix-btn' + ((d.attentePortee || '') === v ? ' actif' : ''), l);
        b.type = 'button';
        b.addEventListener('click', () => {
          if (v) d.attentePortee = v;
          else delete d.attentePortee;
          surChange?.();
          dessiner();
        });
        enfants.push(b);
      }
    }
    enfants.push(el('p', 'champ-aide', phraseAttente(d)));
    bloc.replaceChildren(...enfants);
  };
  dessiner();
  return bloc;
}
