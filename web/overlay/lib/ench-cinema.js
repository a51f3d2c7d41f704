// Film de remerciement d'un objectif atteint : les photos de ceux qui l'ont
// atteint, en ligne sous le texte, pendant quelques secondes.

export const CSS_CINEMA = `
.el-cinema { position: absolute; inset: 0; z-index: 30; display: flex; flex-direction: column; align-items: center; justify-content: center;
  gap: calc(var(--u) * 4); background: radial-gradient(ellipse at center, rgba(20,10,40,0.88), rgba(8,4,18,0.94));
  border-radius: inherit; opacity: 0; transition: opacity 0.35s ease; pointer-events: none; }
.el-cinema.el-vue { opacity: 1; }
.el-cinema-texte { font-weight: 900; font-size: calc(var(--u) * 12); text-align: center; color: #ffe45c; }
.el-cinema-gens { display: flex; justify-content: center; gap: calc(var(--u) * 3); flex-wrap: wrap; max-width: 92%; }
.el-cinema-gens figure { margin: 0; display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 1.5);
  animation: el-entre 0.5s cubic-bezier(.2,.9,.3,1.3) backwards; }
.el-cinema-gens img { width: calc(var(--u) * 18); height: calc(var(--u) * 18); border-radius: 50%; object-fit: cover;
  box-shadow: 0 0 0 3px #ffe45c; }
.el-cinema-gens figcaption { font-weight: 700; font-size: calc(var(--u) * 5.5); max-width: calc(var(--u) * 26);
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
@keyframes el-entre { from { transform: translateY(40%) scale(0.4); opacity: 0; } }
`;

// Montre le film dans `parent` ; la promesse se résout à sa fin.
export function jouerCinema(parent, ctx, gens, { texte = 'Bravo à vous !', secondes = 4, max = 8 } = {}) {
  const doc = parent.ownerDocument;
  const film = doc.createElement('div');
  film.className = 'el-cinema';
  const t = doc.createElement('div');
  t.className = 'el-cinema-texte';
  t.textContent = texte;
  const ligne = doc.createElement('div');
  ligne.className = 'el-cinema-gens';
  gens.slice(0, max).forEach((u, i) => {
    const f = doc.createElement('figure');
    f.style.animationDelay = `${0.12 * i}s`;
    const img = doc.createElement('img');
    img.alt = '';
    img.src = ctx.photo(u);
    const nom = doc.createElement('figcaption');
    nom.textContent = ctx.fmt.pseudo(u, 14);
    f.append(img, nom);
    ligne.appendChild(f);
  });
  film.append(t, ligne);
  parent.appendChild(film);
  film.getBoundingClientRect();
  film.classList.add('el-vue');
  const ms = Math.max(1, Number(secondes) || 4) * 1000;
  return new Promise((fin) =>
    setTimeout(() => {
      film.classList.remove('el-vue');
      setTimeout(() => {
        film.remove();
        fin();
      }, 360);
    }, ms),
  );
}
