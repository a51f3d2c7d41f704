// ForfaitEuler : les fenêtres du forfait de la clé Euler Stream (jour, heure,
// minute), relues au plus une fois par minute, pour que la boucle ne tente rien
// tant qu'une fenêtre est épuisée. Et la vérification d'une clé des réglages.
//
// Thread-safety : `mu_` est un verrou feuille ; la requête se fait sans lui.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kyv {

struct FenetreForfait {
  int64_t max = 0;  // 0 : aucune limite connue
  int64_t restant = 0;
  int64_t reprise = 0;  // ms depuis l'époque, 0 : inconnue
};
void to_json(Json& j, const FenetreForfait& f);

struct Fenetres {
  FenetreForfait jour, heure, minute;
};

struct ResultatForfait {
  int statut = 0;
  Fenetres fenetres;
  std::string erreur;  // vide : aucune erreur
};

// Adresse REST du service (KYV_EULER_API_URL dans une instance de test).
std::string baseEulerAPI();
// Le nom du programme pour Euler Stream (flux et forfait).
std::string agentEuler();
ResultatForfait lireRateLimits(const std::string& cle);
// Les fenêtres d'une réponse ; `erreur` vide quand elle est lisible.
ResultatForfait lireForfaitEuler(std::string_view corps);
// Instant RFC 3339 en ms ; 0 quand il ne se lit pas.
int64_t lireRfc3339(std::string_view t);

struct Epuisement {
  bool epuise = false;
  int64_t jusqua = 0;
  std::string quoi;
};

class ForfaitEuler {
 public:
  using Lecteur = std::function<ResultatForfait(const std::string& cle)>;
  explicit ForfaitEuler(Lecteur lecteur = lireRateLimits) : lecteur_(std::move(lecteur)) {}

  // 200 après une bonne lecture, 401 ou 403 pour une clé refusée, 0 sinon.
  int relire(const std::string& cle, bool force);
  void noterErreur(const std::string& texte);
  Epuisement epuise() const;
  std::string messageEpuise() const;
  Json publique() const;
  // Pour les tests.
  void remplacerLecteur(Lecteur l);

 private:
  Epuisement epuiseSansVerrou() const;  // mu_ tenu

  Lecteur lecteur_;
  mutable std::mutex mu_;
  int64_t lu_ = 0;
  Fenetres f_;
  std::string erreur_;
};

struct VerificationCle {
  int statut = 0;
  std::string message;
};
VerificationCle verifierCleEuler(const std::string& cle,
                                 const ForfaitEuler::Lecteur& lecteur = lireRateLimits);
Json etatCleEuler(const std::string& cle, const ForfaitEuler::Lecteur& lecteur = lireRateLimits);

}  // namespace kyv
