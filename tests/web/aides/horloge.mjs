// Horloge à la main des modules de page (maintenant, planifier, annuler) :
// `avancer(ms)` exécute dans l'ordre ce qui tombe avant la fin du pas.
export function horlogeManuelle(depart = 0) {
  let t = depart;
  const taches = [];
  return {
    maintenant: () => t,
    planifier: (f, ms) => {
      const o = { f, a: t + Math.max(0, Number(ms) || 0) };
      taches.push(o);
      return o;
    },
    annuler: (o) => {
      if (o) o.f = null;
    },
    avancer(ms) {
      const fin = t + ms;
      for (;;) {
        const p = taches.filter((x) => x.f && x.a <= fin).sort((a, b) => a.a - b.a)[0];
        if (!p) break;
        t = p.a;
        const f = p.f;
        p.f = null;
        f();
      }
      t = fin;
    },
  };
}
