// Faux processus de parole : il note chaque lancement et chaque ligne reçue,
// dit PRET au lancement puis répond à chaque demande ce que le test a réglé
// (FINI par défaut). Réponses spéciales : "<mort>" ferme sa sortie,
// "<silence>" ne répond rien (la lecture attend arreter()), "<delai>" fait
// expirer la lecture suivante.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/accesseurs.h"
#include "platform/canal.h"

namespace kyv::test {

class FausseParole : public plateforme::Parole {
 public:
  class Canal : public plateforme::Canal {
   public:
    Canal(FausseParole& p, int rang) : p_(p), rang(rang) {}

    bool ecrireLigne(std::string_view ligne) override {
      std::lock_guard<std::mutex> g(p_.mu);
      if (arrete || mort) return false;
      p_.lignes.emplace_back(ligne);
      p_.demandes.push_back(nlohmann::json::parse(ligne, nullptr, false));
      p_.demandesParLancement.push_back(rang);
      for (const auto& r : p_.reponse(p_.demandes.back())) pousser(r);
      p_.cv.notify_all();
      return true;
    }

    Lu lireLigne(std::string& ligne, int64_t) override {
      std::unique_lock<std::mutex> g(p_.mu);
      // Borné, pour qu'un test cassé échoue au lieu de pendre.
      if (!p_.cv.wait_for(g, std::chrono::minutes(1),
                          [this] { return arrete || !sortie_.empty() || mort || delai; }))
        return Lu::delai;
      if (arrete) return Lu::fin;
      if (!sortie_.empty()) {
        ligne = sortie_.front();
        sortie_.pop_front();
        return Lu::ligne;
      }
      if (delai) {
        delai = false;
        return Lu::delai;
      }
      return Lu::fin;
    }

    void arreter() override {
      std::lock_guard<std::mutex> g(p_.mu);
      if (!arrete) ++p_.arrets;
      arrete = true;
      p_.cv.notify_all();
    }

    // Sous p_.mu.
    void pousser(const std::string& r) {
      if (r == "<mort>")
        mort = true;
      else if (r == "<delai>")
        delai = true;
      else if (r != "<silence>")
        sortie_.push_back(r);
    }

    FausseParole& p_;
    const int rang;
    bool arrete = false;
    bool mort = false;
    bool delai = false;

   private:
    std::deque<std::string> sortie_;
  };

  std::shared_ptr<plateforme::Canal> lancer(const std::string& dossier, std::string& erreur) override {
    std::lock_guard<std::mutex> g(mu);
    ++lancements;
    dossiers.push_back(dossier);
    if (!echecLancement.empty()) {
      erreur = echecLancement;
      return nullptr;
    }
    auto c = std::make_shared<Canal>(*this, lancements);
    for (const auto& l : accueil) c->pousser(l);
    canaux.push_back(c);
    cv.notify_all();
    return c;
  }

  std::string listeVoix() override {
    std::lock_guard<std::mutex> g(mu);
    ++listages;
    return voixInstallees;
  }

  int servir(std::istream&, std::ostream&) override { return 0; }

  // Attend (sur un vrai verrou, jamais sur l'horloge) que `n` demandes soient
  // arrivées ; faux au bout d'une minute, pour qu'un test cassé ne pende pas.
  bool attendreDemandes(size_t n) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, std::chrono::minutes(1), [&] { return demandes.size() >= n; });
  }

  std::vector<std::string> textes() {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::string> t;
    for (const auto& d : demandes) t.push_back(texte(d, "texte"));
    return t;
  }

  std::mutex mu;
  std::condition_variable cv;
  // Réglages du test.
  std::string echecLancement;  // non vide : le lancement échoue avec ce texte
  std::vector<std::string> accueil = {"PRET"};
  std::function<std::vector<std::string>(const nlohmann::json&)> reponse = [](const nlohmann::json&) {
    return std::vector<std::string>{"FINI"};
  };
  std::string voixInstallees;
  // Ce qui s'est passé.
  int lancements = 0;
  int arrets = 0;
  int listages = 0;
  std::vector<std::string> dossiers;
  std::vector<std::string> lignes;
  std::vector<nlohmann::json> demandes;
  std::vector<int> demandesParLancement;
  std::vector<std::shared_ptr<Canal>> canaux;
};

}  // namespace kyv::test
