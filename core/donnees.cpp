/*
 * Builds the snapshot shown by the pages and sends it through the hub when its content changed or
 * the last send is too old. marquer only raises a flag; the periodic task runs passe, which takes
 * the flag, rebuilds, compares and sends. mu_ guards the flag, the last snapshot, its encoded
 * bytes and the send time, and is released during building and sending.
 */
#include "core/donnees.h"

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/magasin.h"

namespace kyv {

Donnees::Donnees(Magasin& magasin, Hub& hub)
    : magasin_(magasin), hub_(hub), tache_("donnees", [this] { passe(); }, periodeMs, periodeMs) {}

void Donnees::marquer() {
  std::lock_guard<std::mutex> g(mu_);
  sale_ = true;
}

Json Donnees::actuel() {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (dernier_) return *dernier_;
  }
  // This snapshot is not stored, so the next passe still compares against what was last sent.
  return construireDonnees();
}

Json Donnees::panneauScene() const {
  Json panneau = Json::array();
  for (const Json& r : magasin_.reglesActives()) {
    if (!vraiOuDefaut(r, "visible", true)) continue;
    const Json* d = chemin(r, "declencheur");
    if (!d || !d->is_object()) continue;
    const Json* type = chemin(*d, "type");
    if (!type || !type->is_string() || *type != "gift") continue;
    Json cadeau;
    const Json* liste = chemin(*d, "cadeaux");
    if (liste && liste->is_array() && !liste->empty()) {
      // A non-empty list wins over the single "cadeau", and only its first entry is shown.
      cadeau = (*liste)[0];
    } else if (const Json* c = chemin(*d, "cadeau"); c && c->is_object()) {
      cadeau = *c;
    }
    if (cadeau.is_null()) continue;
    panneau.push_back(Json{{"gift", cadeau},
                           {"nom", texte(r, "nom")},
                           {"description", texte(r, "description")},
                           {"couleur", texte(r, "couleur")},
                           {"regle", texte(r, "id")}});
  }
  return panneau;
}

Json Donnees::construireDonnees() const {
  // Chaque source copie sa vue sous son propre verrou ; celles qui ne sont pas
  // encore là (live, spectateurs, classement TikTok, battle) s'ajouteront ici.
  Json d = Json::object();
  d["panneau"] = panneauScene();
  return d;
}

void Donnees::passe() {
  bool sale;
  int64_t quand;
  {
    std::lock_guard<std::mutex> g(mu_);
    sale = sale_;
    // Cleared before building, so a marquer arriving during the build is kept for the next pass.
    sale_ = false;
    quand = quand_;
  }
  int64_t t = maintenant();
  if (!sale && t - quand < rappelMs) return;
  Json d = construireDonnees();
  std::string octets = encoder(d);
  {
    std::lock_guard<std::mutex> g(mu_);
    dernier_ = d;
    // dernier_ is already refreshed here, even when identical bytes are not sent again.
    if (octets == octets_ && t - quand_ < rappelMs) return;
    octets_ = octets;
    quand_ = t;
  }
  hub_.versTous("donnees", d);
}

}  // namespace kyv
