// Jauge de likes d'une étape qui en demande en plus de son compte : le texte
// sous le compte et son remplissage (calculs sans document), puis l'élément.

import { remplir } from './clas-outils.js';

// Texte et remplissage de la jauge ; rien pour une étape sans objectif de likes.
export function jaugeLikes(vue, config, fmt = String) {
  if (!vue || vue.fini || !(vue.likes > 0)) return null;
  const c = config && typeof config === 'object' ? config : {};
  const compte = Math.min(vue.compteLikes, vue.likes);
  const atteint = vue.compteLikes >= vue.likes;
  return {
    atteint,
    pourcent: Math.round((compte / vue.likes) * 1000) / 10,
    texte: atteint
      ? String(c.likesCri ?? 'LIKES !')
      : remplir(c.texteLikes ?? '❤ {compte} / {objectif} likes', {
          compte: fmt(compte),
          objectif: fmt(vue.likes),
          reste: fmt(Math.max(0, vue.likes - compte)),
        }),
  };
}

export const CSS_LIKES = `
.el-jauge { display: none; align-items: center; gap: calc(var(--u) * 3); font-weight: 800; font-size: calc(var(--u) * 7); }
.el-jauge.el-vue { display: flex; }
.el-jauge-piste { flex: 1; height: calc(var(--u) * 5); border-radius: 999px; background: rgba(255,255,255,0.16); overflow: hidden; }
.el-jauge-rempli { height: 100%; background: linear-gradient(90deg, #ff5b8a, #ff2d55); border-radius: inherit; transition: width 0.6s ease; }
.el-jauge-texte { white-space: nowrap; font-variant-numeric: tabular-nums; }
.el-jauge.el-atteint .el-jauge-texte { color: #ff5b8a; animation: el-cri 0.6s ease-out; }
@keyframes el-cri { 0% { transform: scale(1.6); } 100% { transform: scale(1); } }
`;

// La jauge dans `parent` ; `maj(jauge)` la redessine (null la cache).
export function creerJaugeLikes(doc, parent) {
  const boite = doc.createElement('div');
  boite.className = 'el-jauge';
  const piste = doc.createElement('div');
  piste.className = 'el-jauge-piste';
  const rempli = doc.createElement('div');
  rempli.className = 'el-jauge-rempli';
  piste.appendChild(rempli);
  const texte = doc.createElement('div');
  texte.className = 'el-jauge-texte';
  boite.append(piste, texte);
  parent.appendChild(boite);
  return {
    element: boite,
    maj(j) {
      boite.classList.toggle('el-vue', Boolean(j));
      if (!j) return;
      boite.classList.toggle('el-atteint', j.atteint);
      rempli.style.width = `${j.pourcent}%`;
      texte.textContent = j.texte;
    },
  };
}
