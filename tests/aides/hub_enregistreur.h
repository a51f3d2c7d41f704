// Un hub qui note chaque envoi dans l'ordre (sur le fil, les messages en file
// et l'état fusionné d'un overlay n'ont pas d'ordre entre eux), puis le fait.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/hub.h"
#include "core/json.h"

namespace kyv::test {

class HubEnregistreur : public Hub {
 public:
  struct Envoi {
    std::string cle;  // l'overlay visé par versOverlay ; vide pour un envoi filtré
    std::string type;
    Json d;
  };

  void envoyer(const Filtre& filtre, const Octets& m) override {
    // versOverlay passe par ici pour ce qui n'est pas un "etat" : noté une seule fois.
    if (!dansVersOverlay_) noter("", *m);
    Hub::envoyer(filtre, m);
  }
  void versOverlay(const std::string& id, const std::string& type, const Json& d) override {
    {
      std::lock_guard<std::mutex> g(mu_);
      envois_.push_back({id, type, d});
    }
    dansVersOverlay_ = true;
    Hub::versOverlay(id, type, d);
    dansVersOverlay_ = false;
  }

  // Tout est noté, même ce qu'aucune page ne suit.
  bool ecoute(const std::string&) const override { return true; }

  // L'état noté est celui que la fabrique lit à l'envoi (null sans fabrique).
  void versOverlayEtat(const std::string& id) override {
    Json d = lireEtat(id).value_or(Json());
    {
      std::lock_guard<std::mutex> g(mu_);
      envois_.push_back({id, "etat", d});
    }
    Hub::versOverlayEtat(id);
  }

  // Les envois depuis le dernier appel.
  std::vector<Envoi> prendre() {
    std::lock_guard<std::mutex> g(mu_);
    return std::exchange(envois_, {});
  }
  // Leurs types seulement, dans l'ordre.
  std::vector<std::string> types() {
    std::vector<std::string> t;
    for (const Envoi& e : prendre()) t.push_back(e.type);
    return t;
  }

 private:
  void noter(const std::string& cle, const std::string& octets) {
    Json j = Json::parse(octets, nullptr, false);
    std::lock_guard<std::mutex> g(mu_);
    // Le message "config" porte ses champs à côté de "t" : il est gardé entier.
    envois_.push_back({cle, j.value("t", ""), j.contains("d") && j.size() == 2 ? j["d"] : j});
  }

  std::mutex mu_;
  std::vector<Envoi> envois_;
  static inline thread_local bool dansVersOverlay_ = false;
};

}  // namespace kyv::test
