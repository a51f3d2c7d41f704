/*
 * Assembles one JSON snapshot from the rule, viewer, live and ranking stores and pushes it through
 * the hub. marquer() only raises a flag; the periodic task runs passe(), which lowers the flag,
 * rebuilds, keeps the result for actuel() and decides whether to send it. mu_ guards the flag, the
 * kept snapshot and the last sent bytes, while vueMu_ guards the two plugged-in views; neither is
 * held across a whole build.
 */
#include "app/donnees.h"

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/magasin.h"
#include "lives/store_lives.h"
#include "lives/store_spectateurs.h"
#include "tiktok/classement_tiktok.h"

namespace kyv {

// tache_ is the last member, so it is built after, and destroyed before, the state its callback
// reaches through this.
Donnees::Donnees(Magasin& magasin, Hub& hub, StoreSpectateurs& spectateurs, StoreLives& lives,
                 ClassementTikTok& classementTikTok)
    : magasin_(magasin),
      hub_(hub),
      spectateurs_(spectateurs),
      lives_(lives),
      classementTikTok_(classementTikTok),
      tache_(
          "donnees", [this] { passe(); }, periodeMs, periodeMs) {}

void Donnees::marquer() {
  std::lock_guard<std::mutex> g(mu_);
  sale_ = true;
}

Json Donnees::actuel() {
  {
    std::lock_guard<std::mutex> g(mu_);
    // The kept copy can lag behind marquer() until the next pass. A snapshot built below is
    // returned but not kept.
    if (dernier_) return *dernier_;
  }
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
    // A non-empty "cadeaux" list wins and only its first entry is shown; "cadeau" is the fallback.
    if (liste && liste->is_array() && !liste->empty()) {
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
  // Chaque source copie sa vue sous son propre verrou.
  Json d = Json::object();
  d["panneau"] = panneauScene();
  // records, derniers et live, avec les spectateurs et les abonnés de la connexion.
  Json live = lives_.donneesOverlay();
  for (auto& [cle, v] : live.items()) d[cle] = std::move(v);
  {
    // Held during the call, so once brancherConnexion({}) returns, no call to the old view is
    // still running. The counts go in after the merge above, which would otherwise overwrite
    // "live".
    std::lock_guard l(vueMu_);
    if (vueConnexion_) {
      auto [spectateurs, abonnes] = vueConnexion_();
      d["live"]["spectateurs"] = spectateurs;
      d["live"]["abonnesTotal"] = abonnes;
    }
  }
  Json c = Json::object();
  c["points"] = spectateurs_.top("toujours", "points", 20);
  c["likes"] = spectateurs_.top("toujours", "likes", 20);
  c["live"] = spectateurs_.top("live", "points", 20);
  c["liveLikes"] = spectateurs_.top("live", "likes", 20);
  c["semaine"] = spectateurs_.top("semaine", "points", 20);
  c["mois"] = spectateurs_.top("mois", "points", 20);
  c["jour"] = spectateurs_.top("jour", "points", 20);
  c["finSemaine"] = bornesPeriode("semaine").second;
  c["finMois"] = bornesPeriode("mois").second;
  d["classements"] = std::move(c);
  d["classementTikTok"] = classementTikTok_.publique();
  {
    std::lock_guard l(vueMu_);
    if (vueBattle_) d["battle"] = vueBattle_();
  }
  return d;
}

void Donnees::passe() {
  bool sale;
  int64_t quand;
  {
    std::lock_guard<std::mutex> g(mu_);
    sale = sale_;
    // Lowered before building: a marquer() that arrives during the build raises it again and the
    // next pass picks it up.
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
    // Identical bytes are skipped until the reminder is due. Sent at 10,000 ms, an unchanged
    // rebuild at 10,500 stops here, while one at 30,000 goes out because 20,000 is not below
    // rappelMs.
    if (octets == octets_ && t - quand_ < rappelMs) return;
    octets_ = octets;
    quand_ = t;
  }
  hub_.versTous("donnees", d);
}

}  // namespace kyv
