// Banc des tests du store des lives : un Systeme sur un dossier temporaire,
// une horloge manuelle, un fuseau fixe (UTC+3) et une page abonnée au hub.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/messages_hub.h"
#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "fakes/plateforme.h"
#include "lives/spectateurs_aides.h"
#include "lives/store_lives.h"

namespace kyv::test {

// 15:00:20 le 15 juin 2025, heure locale du banc : l'id d'un live ouvert là est "20250615-1500".
inline const int64_t departBanc = utc(2025, 6, 15, 12, 0) + 20'000;

class BancLives {
 public:
  explicit BancLives(int64_t depart = departBanc) : horloge_(std::make_shared<HorlogeManuelle>(depart)) {
    definirHorloge(horloge_);
    ouvrir();
  }
  ~BancLives() {
    sys_.reset();
    definirHorloge(nullptr);
  }
  BancLives(const BancLives&) = delete;
  BancLives& operator=(const BancLives&) = delete;

  // Un Systeme neuf sur le même dossier, chargé : un redémarrage (l'ancien est
  // jeté sans ses écritures d'arrêt, comme après un arrêt brutal).
  void ouvrir() {
    sys_.reset();
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }

  Systeme& sys() { return *sys_; }
  StoreLives& lives() { return sys_->lives; }
  void avancer(int64_t ms) { horloge_->avancer(ms); }
  int64_t maintenant() const { return horloge_->maintenant(); }
  void envoyer(Evt e) { traiter(*sys_, e); }

  std::string chemin(const std::string& relatif) const { return dossier_.chemin() + "/donnees/" + relatif; }
  Json lire(const std::string& relatif) const {
    Json j;
    lireJSON(chemin(relatif), j);
    return j;
  }
  void ecrire(const std::string& relatif, const Json& j) const {
    ASSERT_FALSE(ecrireJSON(chemin(relatif), j));
  }
  bool existe(const std::string& relatif) const { return std::filesystem::exists(chemin(relatif)); }

  // Les données des messages du hub de ce type reçus par la page depuis le dernier appel.
  std::vector<Json> recus(const std::string& type) { return test::recus(*page_, type); }
  // Tous les messages reçus (type, données), dans l'ordre.
  std::vector<std::pair<std::string, Json>> tousRecus() {
    std::vector<std::pair<std::string, Json>> r;
    while (Octets m = page_->prendreMessage()) {
      Json j = Json::parse(*m);
      r.emplace_back(j["t"].get<std::string>(), j["d"]);
    }
    return r;
  }
  // Les `etat` des événements "live" publiés, dans l'ordre.
  std::vector<std::string> evenementsLive() {
    std::vector<std::string> r;
    for (const Json& d : recus("evt"))
      if (d["type"] == "live") r.push_back(d["live"]["etat"]);
    return r;
  }

 private:
  Fuseau fuseau_{"<+03>-3"};
  std::shared_ptr<HorlogeManuelle> horloge_;
  DossierTemporaire dossier_;
  FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;
};

inline Evt don(const Utilisateur& u, const std::string& nom, int64_t coins, int64_t count,
               int64_t total = 0) {
  Evt e = evt("gift", u, 0);
  e.gift = CadeauEvt{};
  e.gift->name = nom;
  e.gift->img = "https://img/" + nom;
  e.gift->coins = coins;
  e.gift->count = count;
  e.gift->total = total ? total : count;
  return e;
}

inline Evt message(const Utilisateur& u, const std::string& texte = "salut") {
  Evt e = evt("chat", u, 0);
  e.comment = texte;
  return e;
}

}  // namespace kyv::test
