// Banc des tests du moteur et des modèles : un Systeme sur un dossier
// temporaire, une horloge manuelle et des événements fabriqués.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "platform/secrets.h"

namespace kyv::test {

// Un spectateur ; sans `rangLive`, pas de statistiques.
inline Utilisateur spectateur(const std::string& id, std::optional<int> rangLive = std::nullopt) {
  Utilisateur u;
  u.id = id;
  u.unique = id;
  u.nick = id;
  if (rangLive) {
    u.stats = StatsUtil{};
    u.stats->rangLive = *rangLive;
  }
  return u;
}

inline Evt evtDe(const std::string& type, const std::string& qui = "") {
  Evt e;
  e.type = type;
  if (!qui.empty()) e.user = spectateur(qui);
  return e;
}

// Un cadeau de `count` unités ; `total` 0 : le même que `count`.
inline Evt cadeau(const std::string& qui, int64_t count, int64_t coins = 1, int64_t id = 5655,
                  int64_t total = 0, bool streak = false, bool end = false) {
  Evt e = evtDe("gift", qui);
  e.gift = CadeauEvt{};
  e.gift->id = id;
  e.gift->name = id == 5655 ? "Rose" : "Lion";
  e.gift->coins = coins;
  e.gift->count = count;
  e.gift->total = total ? total : count;
  e.gift->streak = streak;
  e.gift->end = end;
  return e;
}

inline Evt likes(const std::string& qui, int64_t count) {
  Evt e = evtDe("like", qui);
  e.likes = LikesEvt{count, count};
  return e;
}

// Un message du chat d'un spectateur au pseudo donné (id 7002).
inline Evt chatDe(const std::string& pseudo, const std::string& message, bool test = false) {
  Evt e;
  e.type = "chat";
  e.test = test;
  Utilisateur u;
  u.id = "7002";
  u.unique = "spectateur";
  u.nick = pseudo;
  e.user = u;
  e.comment = message;
  return e;
}

inline Evt chat(const std::string& qui, const std::string& texte) {
  Evt e = evtDe("chat", qui);
  e.comment = texte;
  return e;
}

// Un Systeme sur un dossier temporaire sous une horloge manuelle, posée pour
// tout le processus le temps du test.
class SystemeSousHorloge : public ::testing::Test {
 protected:
  SystemeSousHorloge() : horloge_(std::make_shared<HorlogeManuelle>()) {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
  }
  ~SystemeSousHorloge() override {
    sys_.reset();
    definirHorloge(nullptr);
  }

 private:
  DossierTemporaire dossier_;
  FaussePlateforme faux_;

 protected:
  std::shared_ptr<HorlogeManuelle> horloge_;
  std::unique_ptr<Systeme> sys_;
};

class BancRegles : public SystemeSousHorloge {
 protected:
  BancRegles() {
    sys_->moteur.definirLanceur([this](const Json& r, const Evt& e, int64_t n) {
      std::lock_guard<std::mutex> g(mu_);
      tirs_.push_back({r.value("id", ""), n});
    });
  }
  // Le Systeme part avant ce que son lanceur touche.
  ~BancRegles() override { sys_.reset(); }

  struct Tir {
    std::string regle;
    int64_t n;
    bool operator==(const Tir&) const = default;
  };

  Systeme& sys() { return *sys_; }
  Moteur& moteur() { return sys_->moteur; }
  void avancer(int64_t ms) { horloge_->avancer(ms); }
  void regler(int64_t ms) { horloge_->regler(ms); }

  // Le greffon `plugin` (obs, rcon) sur 127.0.0.1:port, avec ce mot de passe.
  void pointerVers(const std::string& plugin, int port, const std::string& motDePasse) {
    sys_->magasin.changerReglages({{"plugins", {{plugin, {{"hote", "127.0.0.1"}, {"port", port}}}}}});
    secretEcrire(sys_->coffre, plugin, motDePasse);
  }
  // Les scènes du magasin ; la première est la scène active.
  void scenes(std::vector<Scene> s) {
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.reglages["sceneActive"] = s.empty() ? "" : s.front().id;
    sys_->magasin.scenes = std::move(s);
  }
  // Une seule scène active avec ces règles.
  void regles(std::vector<Json> r) {
    Scene s;
    s.id = "s1";
    s.regles = std::move(r);
    scenes({s});
  }
  // Les tirs depuis le dernier appel.
  std::vector<Tir> tirs() {
    std::lock_guard<std::mutex> g(mu_);
    return std::exchange(tirs_, {});
  }

 private:
  std::mutex mu_;
  std::vector<Tir> tirs_;
};

}  // namespace kyv::test
