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
