// Le compte QVN Studio : liaison de l'appareil (un code, la page de connexion
// dans le navigateur, puis l'attente du jeton), l'identité du compte tenue à
// jour, et le rapport de l'état du live envoyé au service environ toutes les
// 30 s. L'adresse du service sert aussi au partage par code.
//
// Thread-safety : `mu_` garde tout l'état ; il n'est jamais tenu pendant un
// appel réseau, une écriture de fichier ou un appel vers un autre store. Les
// écritures du lien stocké passent par `ecritureMu_`, pris sans `mu_`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "core/json.h"
#include "core/magasin.h"
#include "core/tache.h"
#include "platform/secrets.h"
#include "server/serveur.h"

namespace kyv {

// L'adresse fixe du service de comptes (hôte du studio, chemin /id).
extern const char adresseCompteQVNFixe[];

// L'adresse de base du service, sans "/" final ; dans une instance de test,
// KYV_COMPTE_QVN (rogné, sans "/" final) quand il n'est pas vide.
std::string adresseCompteQVN();

// "SOLK sur <nom d'hôte>", ou "SOLK sur ce PC".
std::string nomAppareilKYV(const std::string& nomHote);

// L'adresse d'une page de connexion : sous `base` + "/", sans guillemet, blanc,
// retour à la ligne ni chevron, moins de 2 000 octets.
bool adresseSureQVN(const std::string& adresse, const std::string& base);

// Identité du compte relié (tout vide sans liaison).
struct InfosCompteQVN {
  std::string sub;
  std::string nom;
  std::string email;
  std::string adresse;
  std::string via;
  std::string photo;
  int64_t relie = 0;
};
void to_json(Json& j, const InfosCompteQVN& i);
InfosCompteQVN infosCompteQVNDepuis(const Json& j);

class CompteQVN {
 public:
  // Ce que le compte appelle autour de lui ; câblé par Systeme.
  struct Liens {
    std::function<Json()> connexionPublique;  // etat, pseudo, spectateurs, depuis, cleSource
    std::function<Json()> liveEnCours;        // résumé du live en cours, null sans
    std::function<std::optional<Json>(const std::string&)> jeuConnu;
    std::function<void()> arreterConnexion;
    std::function<void(const std::string& etat, const std::string& message)> changerEtat;
    std::function<void()> demarrerConnexion;
    std::function<void()> forcerMaj;  // réveil de la veille des mises à jour, sans attendre
    std::function<bool(const std::string&)> ouvrir;
    std::function<std::string()> nomHote;
    std::function<void(const Json& vue)> annoncer;
  };

  // Aucune E/S, aucun fil.
  CompteQVN(Magasin& magasin, Coffre coffre);
  ~CompteQVN();
  CompteQVN(const CompteQVN&) = delete;
  CompteQVN& operator=(const CompteQVN&) = delete;

  Liens liens;

  // Lance la veille du compte et la surveillance du live, une fois par processus.
  void demarrer();
  // Arrête les deux tâches et attend les fils des liaisons et des déconnexions.
  void arreter();

  Json vue();
  // {code, adresse}, ou le message de l'échec.
  std::variant<Json, std::string> commencer();
  void annuler();
  // Faux sans liaison en cours (ou d'adresse refusée).
  bool rouvrir();
  void deconnecter();

  // Le rapport de l'état du live, tel qu'il serait envoyé.
  Json etatDuLive();
  // Un envoi du rapport (sauté quand rien n'a changé depuis moins de 25 s).
  void envoyer();
  // Complète l'identité avec le jeton ; rend le statut de /api/moi (0 sans réponse).
  int completer(InfosCompteQVN& infos, const std::string& jeton);

  // Les tests pilotent les boucles par leurs passes.
  Tache& veille() { return veille_; }
  Tache& surveillance() { return surveillance_; }
  // Nombre de fils d'attente de liaison encore en cours.
  size_t attentesEnCours();

 private:
  struct Attente {
    std::string code;
    std::string adresse;
    int64_t expire = 0;
    std::string etat;
    std::string secret;
  };
  struct ReponseQVN {
    int statut = 0;
    Json objet = Json::object();
  };

  std::optional<ReponseQVN> appel(const std::string& methode, const std::string& chemin, const Json* corps,
                                  const std::string& jeton);
  void charger();
  void enregistrer();
  void annoncer();
  void attendre(std::shared_ptr<Attente> a);
  void perdu(const std::string& jeton);
  void passeVeille();
  void passeSurveillance();
  void reveillerVeille();
  bool ouvrirAdresse(const std::string& adresse);
  void lancerFil(std::function<void()> f);

  Magasin& magasin_;
  const Coffre coffre_;

  std::mutex mu_;
  std::condition_variable cv_;  // réveille les attentes de liaison à l'arrêt
  bool charge_ = false;
  InfosCompteQVN infos_;
  std::string session_;
  std::shared_ptr<Attente> attente_;
  std::string erreur_;
  std::string dernier_;
  int64_t envoye_ = 0;
  bool ancien_ = false;
  bool lance_ = false;
  bool arret_ = false;
  std::optional<int64_t> identiteRafraichie_;                  // fil de la veille seulement
  std::optional<std::pair<std::string, std::string>> vuLive_;  // fil de la surveillance seulement

  std::mutex ecritureMu_;  // deux écrivains du lien stocké, jamais sous mu_

  std::mutex filsMu_;
  std::list<std::thread> fils_;
  size_t attentes_ = 0;  // sous mu_

  Tache veille_;
  Tache surveillance_;
};

// "/api/compte-qvn" et "/api/compte-qvn/". Les tâches du compte partent avec les
// autres tâches du serveur (Systeme::demarrerTaches), pas au montage des routes :
// un Systeme de test monte ses routes sans qu'aucune boucle ne tourne.
void routesCompteQVN(const AjouterRoute& api, CompteQVN& compte);

}  // namespace kyv
