// ConnexionTikTok : l'unique connexion au live du streamer par Euler Stream.
// La boucle attend le live (recherche publique de TikTok), respecte le forfait
// de la clé, répond aux codes de fermeture du service ; le décodeur change
// chaque trame reçue en événements pour traiter.
//
// Thread-safety : `mu_` garde tous les champs ; il n'est jamais tenu pendant
// traiter, le hub, le journal, le store des lives, le classement ou le réseau.
// Ordre des verrous : `mu_` puis celui du compteur d'abonnés ou du forfait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/accesseurs.h"
#include "core/evt.h"
#include "core/json.h"
#include "tiktok/euler.h"
#include "tiktok/salle.h"

namespace kyv {

class FluxWs;
class Hub;
class Magasin;
struct Coffre;

// Pseudo tel que tapé : sans espaces autour, sans adresse du site de TikTok,
// sans "/live" final ni "@" initial. La casse est gardée.
std::string normaliserPseudo(std::string_view pseudo);
// Adresse WebSocket du service (KYV_EULER_URL dans une instance de test).
std::string baseEuler();

// Lectures du décodeur sur les objets du service.
std::optional<Utilisateur> utilisateurDe(const Json* user, const Json* identite);
std::string premiereImage(const Json& valeur, Chemins chemins);
const Json* chercherUtilisateur(const Json* valeur, int profondeur);

// Fin d'une connexion : le code de fermeture (0 sans trame de fermeture) et l'erreur.
struct FinSession {
  int code = 0;
  std::string erreur;       // vide : aucune erreur
  bool cleRefusee = false;  // poignée de main refusée en 401 ou 403
  bool reseau = false;      // nom introuvable ou connexion refusée
  std::string raison;       // texte de la trame de fermeture
};

class ConnexionTikTok {
 public:
  // Ce que la connexion demande au dehors ; les tests les remplacent.
  struct Services {
    std::function<ResultatLive(const std::string& pseudo)> verifierLive = verifierLiveTikTok;
    // Une connexion WebSocket lue jusqu'au bout (vide : la vraie session).
    std::function<FinSession(int generation, const std::string& pseudo, const std::string& cle)> session;
    // Un processus de TikTok LIVE Studio tourne (Systeme y branche processusStudio).
    std::function<bool()> processusStudio = [] { return false; };
  };
  // Les voisins appelés par le décodeur et la vue ; vides tant qu'ils ne sont pas branchés.
  struct Liens {
    std::function<void(const std::string& type, const Json& data)> classement;
    std::function<void(int64_t nombre, const std::string& pseudo, const std::string& source)> poserAbonnes;
    std::function<int64_t()> totalAbonnes;
    std::function<void()> reveillerAbonnes;
    // La porte des événements, l'état général poussé à l'application, et le
    // live du store des lives que la connexion ouvre, compte et termine.
    std::function<void(Evt& e)> traiter = [](Evt&) {};
    std::function<Json()> etatGeneral = [] { return Json::object(); };
    std::function<void(const std::string& salle, const std::string& pseudo)> commencerLive =
        [](const std::string&, const std::string&) {};
    std::function<void(const std::string& raison)> terminerLive = [](const std::string&) {};
    std::function<void(int64_t spectateurs)> spectateursLive = [](int64_t) {};
  };

  // Aucune entrée-sortie, aucun fil.
  ConnexionTikTok(Magasin& magasin, Hub& hub, const Coffre& coffre);
  ~ConnexionTikTok();
  ConnexionTikTok(const ConnexionTikTok&) = delete;
  ConnexionTikTok& operator=(const ConnexionTikTok&) = delete;

  Services services;
  Liens liens;
  ForfaitEuler forfait;

  void demarrer();
  void arreter();
  void reveiller(int64_t dureeMs);
  bool modeRapide() const;
  bool enDirect() const;
  bool actuel(int generation) const;
  bool dormir(int generation, int64_t dureeMs);
  void changerEtat(const std::string& etat, const std::string& message);
  void passerEnDirect(const std::string& salle);
  void attendre(const std::string& pseudo, bool rapide, bool aveugle);
  Json publique() const;
  std::string etat() const;
  std::string message() const;
  int generation() const;
  int64_t spectateursActuels() const;
  int64_t abonnesTotal() const;
  // Durée de la dernière attente de la boucle (diagnostic et tests).
  int64_t derniereAttenteMs() const;

  void boucle(int generation, const std::string& pseudo, const std::string& cle);
  FinSession session(int generation, const std::string& pseudo, const std::string& cle);
  // Attend la fin des boucles lancées (arrêt du programme, tests).
  void joindre();
  // Arrêt du programme : la boucle et la connexion s'arrêtent, le live et l'état restent.
  void couper();

  // Décodage (decodage.cpp).
  void recevoir(std::string_view trame);
  void message1(const std::string& type, const Json& data);
  bool dejaVu(const Json& data);
  void majSpectateurs(int64_t n);
  void noterRetard(const Json& data);
  void cadeau(const Json& data);
  void battleTikTok(const Json& data);
  void armees(const Json& data);

 private:
  // Comme changerEtat, seulement si la génération `g` tourne encore (toujours
  // pour sansGeneration) ; faux sinon.
  static constexpr int sansGeneration = -1;
  bool changerEtatSi(int g, const std::string& etat, const std::string& message);
  std::pair<std::string, std::string> messageAttente(const std::string& pseudo, bool rapide,
                                                     bool aveugle) const;
  std::string salleActuelle() const;
  void infoSalle(const Json& data);
  // Termine le live et attend le prochain ; faux si la génération `g` est dépassée.
  bool finDuLive(int g = sansGeneration);
  void envoyer(Evt& e);
  int64_t attenteStandard(bool rapide, bool studio) const;
  void fermerConn();  // mu_ tenu
  // Les boucles en cours deviennent dépassées et la connexion ouverte se ferme.
  void invalider();
  // Moyenne et pire des derniers retards ; mu_ tenu.
  std::pair<int64_t, int64_t> retardMoyenEtPire() const;

  Magasin& magasin_;
  Hub& hub_;
  const Coffre& coffre_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::string etat_ = "hors";
  std::string message_;
  std::string pseudo_;
  std::string salle_;
  std::optional<Json> hote_;
  int64_t spectateurs_ = 0;
  int64_t depuis_ = 0;
  int generation_ = 0;
  std::shared_ptr<FluxWs> conn_;
  int essais_ = 0;
  int64_t derniereAttente_ = 0;
  bool reveil_ = false;
  int64_t rapideJusqua_ = 0;
  int64_t rapideDebut_ = 0;
  std::string source_;

  struct Serie {
    int64_t n = 0;
    int64_t ts = 0;
  };
  std::unordered_map<std::string, int64_t> vus_;
  std::unordered_map<std::string, Serie> series_;
  std::deque<int64_t> retards_;
  int64_t retardDit_ = 0;

  std::mutex filsMu_;  // feuille : les fils des boucles lancées
  std::vector<std::thread> fils_;
};

}  // namespace kyv
