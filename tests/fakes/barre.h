// Fausse icône près de l'horloge : chaque appel noté avec la fiche reçue ; le
// test règle les réponses et joue les rappels (hôte qui part, commandes).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/barre.h"

namespace kyv::test {

class FausseBarre : public plateforme::Barre {
 public:
  struct Appel {
    std::string quoi;  // "ajouter", "modifier", "supprimer"
    plateforme::DonneesIcone donnees;
  };

  uintptr_t demarrer(Rappels r, std::string& erreur) override {
    std::lock_guard<std::mutex> g(mu);
    rappels = std::move(r);
    erreur = erreurDemarrage;
    return erreurDemarrage.empty() ? 0x51 : 0;
  }
  Ajout ajouter(const plateforme::DonneesIcone& d, std::string& erreur) override {
    return noter("ajouter", d, erreur, ajouts.empty() ? Ajout::montre : prendre(ajouts));
  }
  bool modifier(const plateforme::DonneesIcone& d, std::string& erreur) override {
    return noter("modifier", d, erreur, bulleAcceptee);
  }
  void supprimer(const plateforme::DonneesIcone& d) override {
    std::string e;
    noter("supprimer", d, e, true);
  }

  std::vector<std::string> noms() {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::string> r;
    for (const auto& a : appels) r.push_back(a.quoi);
    return r;
  }

  std::mutex mu;
  Rappels rappels;
  std::string erreurDemarrage;  // non vide : pas d'écran
  std::vector<Ajout> ajouts;    // réponses des ajouts successifs (ensuite : montre)
  bool bulleAcceptee = true;
  std::vector<Appel> appels;
  // Appelé à chaque appel, pour noter l'ordre avec d'autres faux.
  std::function<void(const std::string&)> journal;

 private:
  template <typename T>
  T noter(const std::string& quoi, const plateforme::DonneesIcone& d, std::string& erreur, T r) {
    std::lock_guard<std::mutex> g(mu);
    appels.push_back({quoi, d});
    if (journal) journal(quoi);
    erreur = "faux";
    return r;
  }
  Ajout prendre(std::vector<Ajout>& v) {
    std::lock_guard<std::mutex> g(mu);
    Ajout a = v.front();
    v.erase(v.begin());
    return a;
  }
};

}  // namespace kyv::test
