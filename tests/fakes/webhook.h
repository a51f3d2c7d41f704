// Faux récepteur de webhooks sur 127.0.0.1 : garde chaque requête reçue et
// répond ce que le test a réglé (200 "ok" par défaut).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "aides/serveur_factice.h"
#include "server/http.h"

namespace kyv::test {

class FauxWebhook {
 public:
  // La requête telle que le serveur l'a lue.
  using Recu = Requete;
  using Repondeur = std::function<void(Reponse&, const Requete&)>;

  FauxWebhook() : serveur_([this](Reponse& r, const Requete& q) { recevoir(r, q); }) {}

  std::string url(const std::string& chemin) const { return serveur_.url(chemin); }
  std::string base() const { return serveur_.base(); }

  // Remplace la réponse par défaut.
  void repondre(Repondeur r) {
    std::lock_guard<std::mutex> g(mu_);
    repondeur_ = std::move(r);
  }
  std::vector<Recu> recus() const {
    std::lock_guard<std::mutex> g(mu_);
    return recus_;
  }

 private:
  void recevoir(Reponse& reponse, const Requete& q) {
    Repondeur r;
    {
      std::lock_guard<std::mutex> g(mu_);
      recus_.push_back(q);
      r = repondeur_;
    }
    if (r)
      r(reponse, q);
    else
      reponse.ecrire(200, "ok");
  }

  mutable std::mutex mu_;
  std::vector<Recu> recus_;
  Repondeur repondeur_;
  // En dernier : son fil appelle recevoir() dès sa construction.
  ServeurFactice serveur_;
};

}  // namespace kyv::test
