/*
 * Runs overlay commands against the stored state, draws the wheel and ends timers that have run
 * out. appliquerCommandeOverlay works on the state under the exclusive lock: it fills the
 * parameters, draws, applies the multiplier, then changes values or timers, or hands over to
 * casse, nexus or the chains. Messages go out once the lock is released. reactionOverlay unpacks a
 * rule's JSON into that same call. passeMinuteurs has to be called repeatedly, since nothing here
 * wakes up when a timer is due.
 */
#include "overlays/commandes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/horloge.h"
#include "overlays/casse.h"
#include "overlays/enchainements.h"
#include "overlays/nexus.h"

namespace kyv {

namespace {

constexpr int64_t jourMs = 86'400'000;

// Un JSON écrit un double non fini en null : les montants restent finis.
double fini(double x) {
  // NaN is dealt with first: it compares false with both bounds, so clamp would hand it back
  // unchanged.
  if (std::isnan(x)) return 0;
  constexpr double max = std::numeric_limits<double>::max();
  return std::clamp(x, -max, max);
}

// Des millisecondes bornées à l'int64 ; NaN : 0.
int64_t borneMs(double ms) {
  if (std::isnan(ms)) return 0;
  // Both bounds are tested as doubles before the cast, since casting a double outside the int64_t
  // range is undefined. This literal rounds up to 2^63, the first double too large to fit, hence
  // >= and not >.
  if (ms >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (ms <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

// Secondes en millisecondes coupées vers zéro, comme le veulent les minuteurs.
int64_t msTronquees(double secondes) {
  return borneMs(std::trunc(secondes * 1000));
}

// Les mêmes, arrondies : une attente de 6,8 s ne doit pas tomber à 6 799 ms.
int64_t msArrondies(double secondes) {
  return borneMs(std::round(secondes * 1000));
}

double hasardDuProcessus() {
  thread_local std::mt19937_64 g{std::random_device{}()};
  return std::uniform_real_distribution<double>(0, 1)(g);
}

// The pointer leads into m.overlays, so it is good only while the caller holds m.mu.
Overlay* trouver(Magasin& m, const std::string& id) {
  for (Overlay& o : m.overlays)
    if (o.id == id) return &o;
  return nullptr;
}

bool opValeur(const std::string& op) {
  return op == "valeur.ajouter" || op == "valeur.retirer";
}

// Les opérations qui changent l'état (la roue n'en est pas une).
bool changeEtat(const std::string& op) {
  // An operation left out of this list could still alter the state, but maj and the push to the
  // pages would not follow. The casse, nexus and chain commands report a change through their
  // return value instead.
  static const char* const ops[] = {"valeur.ajouter",    "valeur.retirer",   "valeur.definir",
                                    "valeur.remettre",   "minuteur.lancer",  "minuteur.pause",
                                    "minuteur.remettre", "minuteur.definir", "minuteur.ajouter",
                                    "minuteur.retirer",  "minuteur.cumuler"};
  return std::find(std::begin(ops), std::end(ops), op) != std::end(ops);
}

Json remplirParams(LiensOverlays& l, const Json& params, const Evt* e, int64_t fois) {
  // Parameters that are not an object become an empty one, so later reads fall back on their
  // defaults.
  Json r = Json::object();
  if (!params.is_object()) return r;
  for (auto it = params.begin(); it != params.end(); ++it)
    r[it.key()] =
        it->is_string() && l.remplir ? Json(l.remplir(it->get_ref<const std::string&>(), e, fois)) : *it;
  return r;
}

// A running timer is held by fin, an absolute time in ms, and a stopped one by restant, in
// seconds. Starting moves from one form to the other, so restant is cleared.
void demarrer(Minuteur& m, int64_t fin) {
  m.marche = true;
  m.fin = fin;
  m.restant = 0;
}

// Les opérations "minuteur." sur le minuteur `m` de la clé.
void operationMinuteur(const std::string& op, Minuteur& m, std::map<std::string, double>& valeurs,
                       const std::string& k, const Json& config, const Json& params, int64_t now, double f,
                       double v, double s) {
  // Launching a running timer changes nothing. A paused one resumes: with 12.5 s left at now =
  // 100000, fin becomes 112500.
  if (op == "minuteur.lancer") {
    if (!m.marche)
      demarrer(m, sommeBornee(now, msTronquees(m.restant > 0 ? m.restant : dureeDepart(config))));
  } else if (op == "minuteur.pause") {
    if (m.marche) {
      m.restant = std::max(0.0, static_cast<double>(m.fin - now) / 1000);
      m.marche = false;
      m.fin = 0;
    }
  } else if (op == "minuteur.remettre") {
    m = Minuteur{0, dureeDepart(config), false};
  } else if (op == "minuteur.definir") {
    if (m.marche)
      m.fin = sommeBornee(now, msTronquees(s));
    else
      m.restant = s;
  } else if (op == "minuteur.ajouter" || op == "minuteur.retirer") {
    double d = fini(f * s) * (op == "minuteur.retirer" ? -1 : 1);
    if (m.marche) {
      // An end already past but not yet swept counts as now: for a timer 3 s late, adding 10 s
      // gives 10 more seconds, not 7.
      m.fin = sommeBornee(std::max(m.fin, now), msTronquees(d));
      // Taking away all that is left stops the timer here, so passeMinuteurs no longer finds it
      // running and raises no event for it.
      if (now >= m.fin) m = Minuteur{};
    } else if (m.restant <= 0 && d > 0) {
      demarrer(m, sommeBornee(now, msTronquees(d)));
    } else {
      m.restant = std::max(0.0, fini(m.restant + d));
    }
  } else if (op == "minuteur.cumuler") {
    // The value and the timer share the key k and grow together. With fois 2, valeur 1 and
    // secondes 30, a is 2 and d is 60. A timer running or paused with time left gains both; an
    // expired one starts afresh from base, so a base of 1 gives a value of 3 for 60 s.
    double d = fini(f * s), a = fini(f * v);
    double& valeur = valeurs[k];
    if (m.marche && now < m.fin) {
      valeur = fini(valeur + a);
      m.fin = sommeBornee(m.fin, msTronquees(d));
    } else if (!m.marche && m.restant > 0) {
      valeur = fini(valeur + a);
      demarrer(m, sommeBornee(sommeBornee(now, msTronquees(d)), msTronquees(m.restant)));
    } else {
      valeur = std::max(1.0, fini(a + nombre(params, "base")));
      demarrer(m, sommeBornee(now, msTronquees(d)));
    }
    // Un empilement sans fin de cadeaux ne dépasse ni 1000 ni 24 h.
    valeur = std::min(valeur, 1000.0);
    m.fin = std::min(m.fin, sommeBornee(now, jourMs));
  }
}

// La règle à lancer quand la roue s'est arrêtée.
struct RegleDeRoue {
  std::string id;
  int64_t echeance = 0;
};

}  // namespace

EtatOverlay copieEtat(const EtatOverlay& e) {
  EtatOverlay c = e;
  if (c.barre.empty()) c.barreGens.clear();
  return c;
}

std::optional<Json> etatPourPages(Magasin& magasin, const std::string& id) {
  std::optional<EtatOverlay> copie;
  {
    std::shared_lock<std::shared_mutex> g(magasin.mu);
    if (const Overlay* o = trouver(magasin, id)) copie = copieEtat(o->etat);
  }
  // L'arbre JSON, bien plus long à faire que la copie, se fait verrou rendu :
  // un cadeau n'attend pas la page.
  if (!copie) return std::nullopt;
  return Json(*copie);
}

double dureeDepart(const Json& config) {
  double depart = nombre(config, "depart");
  if (depart > 0) return depart;
  return nombreOuDefaut(config, "duree", 60);
}

double poidsPart(const Json& part) {
  if (!chemin(part, "poids")) return 1;
  double p = nombre(part, "poids");
  return std::isnan(p) ? 0 : std::clamp(p, 0.0, std::numeric_limits<double>::max());
}

std::optional<std::string> appliquerCommandeOverlay(LiensOverlays& l, const std::string& id,
                                                    const std::string& action, const std::string& op,
                                                    const std::string& cle, const Json& params, const Evt* e,
                                                    int64_t fois) {
  // One reading of the clock serves the whole command, so timer ends, the multiplier test, maj and
  // the wheel's deadline agree.
  const int64_t now = maintenant();
  Json remplis;
  Json message;
  bool etatChange = false;
  std::optional<RegleDeRoue> roue;
  {
    std::unique_lock<std::shared_mutex> g(l.magasin.mu);
    Overlay* o = trouver(l.magasin, id);
    if (!o) return std::string("cet overlay n'existe plus");
    EtatOverlay& etat = o->etat;
    const Json& config = configJeu(*o);

    remplis = remplirParams(l, params, e, fois);
    const std::string k = cle.empty() ? "valeur" : cle;
    double f = static_cast<double>(std::max<int64_t>(fois, 1));
    const double v = fini(nombreOuDefaut(remplis, "valeur", 1));
    const double s = fini(nombreOuDefaut(remplis, "secondes", 30));

    // La roue échoue avant tout changement.
    std::optional<size_t> gagnant;
    if (op == "roue.tourner") {
      const Json* parts = chemin(config, "parts");
      if (!parts || !parts->is_array() || parts->empty()) return std::string("la roue n'a aucune part");
      std::vector<double> poids;
      double total = 0;
      for (const Json& p : *parts) {
        poids.push_back(poidsPart(p));
        total += poids.back();
      }
      const double u = l.hasard ? l.hasard() : hasardDuProcessus();
      if (total > 0) {
        // Weights 1, 3, 0 with u = 0.5: r starts at 2, falls to 1, then to -2, so index 1 wins. A
        // zero weight never turns r negative, so it cannot win inside the loop. The last part is
        // the fallback if rounding leaves r at 0 or above.
        double r = u * total;
        gagnant = poids.size() - 1;
        for (size_t i = 0; i < poids.size(); ++i) {
          r -= poids[i];
          if (r < 0) {
            gagnant = i;
            break;
          }
        }
      } else {
        // With a total of 0 the parts are equally likely: u = 0.6 over 4 parts picks index 2.
        gagnant = std::min(static_cast<size_t>(u * static_cast<double>(poids.size())), poids.size() - 1);
      }
      const Json& part = (*parts)[*gagnant];
      if (const Json* r = chemin(part, "regle");
          r && r->is_string() && !r->get_ref<const std::string&>().empty()) {
        // Le temps que la roue s'arrête sur la page.
        double tour = chemin(config, "dureeRotation") ? nombre(config, "dureeRotation")
                                                      : nombreOuDefaut(config, "duree", 6);
        roue = RegleDeRoue{r->get<std::string>(), sommeBornee(now, msArrondies(0.8 + fini(tour)))};
      }
    }

    if (op.starts_with("minuteur.") && op.size() > 9 && !etat.minuteurs.count(k))
      etat.minuteurs[k] = Minuteur{};
    // A counter used for the first time starts at depart before the amount is applied: 100 plus 5
    // gives 105.
    if (opValeur(op) && !etat.valeurs.count(k)) etat.valeurs[k] = fini(nombre(config, "depart"));

    message = Json{{"action", action}, {"params", remplis}, {"evt", e ? Json(*e) : Json()}, {"fois", fois}};
    if (gagnant) message["gagnant"] = *gagnant;

    // Le multiplicateur : le minuteur "multi" en marche et pas encore échu.
    if (opValeur(op) && k != "multi") {
      // The key "multi" is excluded so that the multiplier never scales itself. With valeur 5,
      // fois 2 and a multiplier of 3, f becomes 6 and w 30. A missing multiplier value, or one of
      // 0 or less, counts as 2.
      auto mm = etat.minuteurs.find("multi");
      if (mm != etat.minuteurs.end() && mm->second.marche && now < mm->second.fin) {
        double m = etat.valeurs.count("multi") ? etat.valeurs["multi"] : 0;
        if (m <= 0) m = 2;
        message["multiplie"] = m;
        f = fini(m * f);
      }
    }
    const double w = fini(f * v);

    if (op == "valeur.ajouter") {
      etat.valeurs[k] = fini(etat.valeurs[k] + w);
    } else if (op == "valeur.retirer") {
      double& x = etat.valeurs[k];
      x = fini(x - w);
      // Sous zéro seulement quand la configuration ne l'interdit pas.
      if (chemin(config, "negatif") && !vrai(config, "negatif") && k != "multi" && x < 0) x = 0;
    } else if (op == "valeur.definir") {
      etat.valeurs[k] = v;
    } else if (op == "valeur.remettre") {
      etat.valeurs[k] = fini(nombre(config, "depart"));
    } else if (op.starts_with("minuteur.")) {
      operationMinuteur(op, etat.minuteurs[k], etat.valeurs, k, config, remplis, now, f, v, s);
    }
    bool jeu = false;
    const Utilisateur* u = e && e->user ? &*e->user : nullptr;
    // The chains get v and f apart because "enchainement.aller" reads v alone, as a step number,
    // while casse and nexus take the product w.
    if (op.starts_with("casse."))
      jeu = commandeCasse(*o, config, op, u, w);
    else if (op.starts_with("nexus."))
      jeu = commandeNexus(*o, config, op, k, u, w, l.prevoirReprise);
    else if (op.starts_with("enchainement.") && l.enchainements)
      jeu = l.enchainements->commande(*o, config, op, u, v, f);

    if (changeEtat(op) || jeu) {
      o->maj = now;
      etatChange = true;
    }
  }

  // The lock must be released by now: etatPourPages takes the same mutex in shared mode, and a
  // thread may not lock it again while it holds it.
  if (etatChange) {
    l.magasin.marquer({"overlays"});
    l.hub.versOverlayEtat(id);
  }
  l.hub.versOverlay(id, "commande", message);
  l.hub.versApp("overlay", Json{{"id", id}, {"action", action}});

  if (roue && l.tache) {
    Evt evt = e ? *e : Evt{};
    // e belongs to the caller and may be gone when the wheel stops, so the task owns a copy. The
    // rule is looked up by id only at the deadline, so it runs as it stands then.
    l.tache([&l, r = std::move(*roue), evt = std::move(evt)]() mutable {
      if (!l.dormirJusqua || !l.dormirJusqua(r.echeance)) return;
      // Une règle supprimée entre-temps est sautée sans bruit.
      auto trouvee = l.magasin.regle(r.id);
      if (trouvee && l.lancer) l.lancer(std::move(trouvee->first), std::move(evt), 1);
    });
  }
  return std::nullopt;
}

std::optional<std::string> reactionOverlay(LiensOverlays& l, const Json& reaction, const Evt& e,
                                           int64_t fois) {
  const Json* params = objet(reaction, "params");
  return appliquerCommandeOverlay(l, texte(reaction, "overlay"), texte(reaction, "action"),
                                  texte(reaction, "op"), texte(reaction, "cle"), params ? *params : Json(),
                                  &e, fois);
}

void passeMinuteurs(LiensOverlays& l) {
  struct Fin {
    std::string overlay, cle, nom;
    EtatOverlay copie;
  };
  std::vector<Fin> fins;
  const int64_t now = maintenant();
  {
    std::unique_lock<std::shared_mutex> g(l.magasin.mu);
    for (Overlay& o : l.magasin.overlays)
      for (auto& [cle, m] : o.etat.minuteurs) {
        if (!m.marche || now < m.fin) continue;
        // Reset before the lock is released, so the next pass cannot report the same end twice.
        m = Minuteur{};
        // La copie suit chaque arrêt : un second minuteur arrêté dans la même passe y est déjà arrêté.
        fins.push_back({o.id, cle, o.nom, copieEtat(o.etat)});
      }
  }
  // traiter can lead to rules whose commands take the same mutex, so it must run with the lock
  // released.
  for (Fin& f : fins) {
    l.magasin.marquer({"overlays"});
    l.hub.versOverlay(f.overlay, "etat", Json(f.copie));
    Evt e;
    e.type = "minuteur";
    e.live = Json{{"overlay", f.overlay}, {"cle", f.cle}, {"nom", f.nom}};
    if (l.traiter) l.traiter(e);
  }
}

}  // namespace kyv
