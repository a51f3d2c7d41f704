// L'écouteur du serveur local sert de faux serveur distant sur 127.0.0.1,
// chaque requête passée au gestionnaire du test.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "server/ecouteur.h"

namespace kyv::test {

class ServeurFactice {
 public:
  explicit ServeurFactice(Gestionnaire g, const ReglagesEcouteur& reglages = {}) {
    std::string erreur;
    ecouteur_ = Ecouteur::ouvrir(0, &erreur, reglages);
    if (!ecouteur_) throw std::runtime_error(erreur);
    // Un faux serveur distant lit tout le corps d'abord : le test le trouve dans
    // req.corps, y compris dans les copies qu'il garde.
    fil_ = std::thread([this, g = std::move(g)] {
      ecouteur_->servir([g](Reponse& rep, const Requete& req) {
        Requete lue = req;
        if (req.entrant) lue.corps = req.entrant->entier(tailleMaxCorps, lue.corpsTropLong);
        lue.entrant = nullptr;
        g(rep, lue);
      });
    });
  }
  ~ServeurFactice() {
    ecouteur_->arreter();
    fil_.join();
  }
  ServeurFactice(const ServeurFactice&) = delete;
  ServeurFactice& operator=(const ServeurFactice&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(ecouteur_->port()); }
  std::string url(const std::string& chemin) const { return base() + chemin; }
  int port() const { return ecouteur_->port(); }

 private:
  std::unique_ptr<Ecouteur> ecouteur_;
  std::thread fil_;
};

}  // namespace kyv::test
