// Faux clavier du système : note chaque touche envoyée avec l'instant de
// l'horloge du processus, et échoue où le test l'a réglé.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/horloge.h"
#include "platform/clavier.h"

namespace kyv::test {

class FauxClavier : public plateforme::Clavier {
 public:
  struct Envoi {
    uint16_t code;
    bool etendue;
    bool relachee;
    int64_t quand;  // maintenant() à l'envoi
  };

  std::optional<std::string> ouvrir() override {
    std::lock_guard<std::mutex> g(mu);
    ++ouvertures;
    return echecOuverture;
  }
  std::optional<std::string> envoyerTouche(uint16_t code, bool etendue, bool relachee) override {
    std::lock_guard<std::mutex> g(mu);
    if (!relachee && refusee == code) return std::string("touche refusée");
    journal.push_back({code, etendue, relachee, maintenant()});
    return std::nullopt;
  }
  void fermer() override {
    std::lock_guard<std::mutex> g(mu);
    ++fermetures;
  }

  std::vector<Envoi> envois() {
    std::lock_guard<std::mutex> g(mu);
    return journal;
  }

  std::mutex mu;
  std::optional<std::string> echecOuverture;  // réponse d'ouvrir()
  std::optional<uint16_t> refusee;            // cette touche ne descend pas
  std::vector<Envoi> journal;
  int ouvertures = 0;
  int fermetures = 0;
};

}  // namespace kyv::test
