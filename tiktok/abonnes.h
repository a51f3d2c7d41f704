// CompteAbonnes : le nombre d'abonnés du compte TikTok du streamer. La base
// vient de sa page de profil publique (lue en fond) ou du live lui-même ; entre
// deux lectures, les follows et unfollows du live s'y ajoutent en écart. Fichier
// abonnes.json (delta toujours 0 : l'écart ne vit qu'en mémoire) ; chaque
// changement part vers l'application ("monlive-abonnes").
//
// Thread-safety : `mu_` est un verrou feuille, tenu seulement pour les champs
// et leurs copies ; un appelant peut tenir le sien en appelant (la connexion
// lit total() sous son verrou). Fichier et annonce partent après lui.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/tache.h"

namespace kyv {

class Hub;

// Adresse de la page de profil : KYV_ABONNES_URL quand elle est posée (dans
// toute instance), sinon la page publique de TikTok, ".../@" suivi du pseudo.
std::string adresseAbonnes(const std::string& pseudo);
// Le nombre d'abonnés lu sur la page de profil, ou rien et l'erreur en français.
std::optional<int64_t> lireFollowersTikTok(const std::string& pseudo, std::string* erreur);
// Le premier "followerCount" de la page, ou rien et l'erreur.
std::optional<int64_t> followersDansPage(std::string_view page, std::string* erreur);

class CompteAbonnes {
 public:
  static constexpr int64_t premierDelaiMs = 30'000;
  static constexpr int64_t apresReveilMs = 2'000;
  static constexpr int64_t periodeDirectMs = 300'000;
  static constexpr int64_t periodeHorsDirectMs = 1'800'000;

  // Lit le nombre d'abonnés d'un pseudo (remplacé par les tests).
  using Lecteur = std::function<std::optional<int64_t>(const std::string& pseudo, std::string* erreur)>;

  // `pseudo` donne le pseudo normalisé des réglages, `enDirect` dit si un live
  // est reçu. Aucune entrée-sortie, aucun fil.
  CompteAbonnes(std::string dossierDonnees, Hub& hub, std::function<std::string()> pseudo,
                std::function<bool()> enDirect, Lecteur lecteur = lireFollowersTikTok);
  CompteAbonnes(const CompteAbonnes&) = delete;
  CompteAbonnes& operator=(const CompteAbonnes&) = delete;

  // Base + écart, jamais sous 0, et 0 tant qu'aucune base n'est connue.
  int64_t total() const;
  // {total, base, delta, quand, pseudo, source} : la vue et le message "monlive-abonnes".
  Json publique() const;
  // Une lecture (source "page" ou "live") ; rien pour un nombre <= 0.
  void poser(int64_t nombre, const std::string& pseudo, const std::string& source);
  // +1 pour un premier follow du live, −1 pour un unfollow ; rien sans base.
  void bouger(int64_t pas);
  // Envoie la vue à l'application depuis la tâche d'annonce : jamais sous le
  // verrou d'un appelant (le store des lives appelle bouger sous le sien).
  void annoncer();

  // Reprend abonnes.json (source "fichier") quand aucune base n'est encore connue.
  void charger();
  std::string pseudoActuel() const { return pseudo_(); }
  // Lit la page de profil et pose le nombre ; l'échec va au journal.
  void lire();

  // Réveil sans attente ; un réveil déjà en attente suffit.
  void reveiller();
  // Charge le fichier puis lance la tâche de rafraîchissement, sauf avec
  // KYV_SANS_TIKTOK sans KYV_ABONNES_URL.
  void demarrer();
  void arreter();
  // Une passe : 2 s de plus après un réveil, sinon une lecture puis la prochaine échéance.
  Tache& tache() { return tache_; }
  // Tâche d'annonce (réveillée, sans période) ; envoie la vue du moment.
  Tache& annonce() { return annonce_; }

 private:
  void passe();

  const std::string dossier_;
  Hub& hub_;
  const std::function<std::string()> pseudo_;
  const std::function<bool()> enDirect_;
  const Lecteur lecteur_;

  mutable std::mutex mu_;
  int64_t base_ = 0;
  int64_t delta_ = 0;
  int64_t quand_ = 0;
  std::string pseudoLu_;
  std::string source_;

  std::mutex reveilMu_;  // état du réveil ; pris avant celui de la tâche, jamais après
  bool reveilEnAttente_ = false;
  bool differe_ = false;  // la lecture suit un réveil, dans 2 s

  std::mutex ecritureMu_;  // pris avant mu_ : abonnes.json s'écrit dans l'ordre des lectures
  Tache annonce_;
  Tache tache_;  // derniers membres : arrêtées avant le reste
};

}  // namespace kyv
