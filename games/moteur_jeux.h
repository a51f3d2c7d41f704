// Le superviseur du moteur des jeux : trouve le dossier du moteur, choisit
// l'édition et le port, lance serveur et agent sous Node.js, les relance, les
// arrête, et donne un état à la page des jeux. Son verrou passe avant celui
// du catalogue et celui du mode administrateur, jamais après.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/magasin.h"
#include "games/catalogue_jeux.h"
#include "games/dossier_qvn.h"
#include "platform/dossiers.h"
#include "platform/poste.h"
#include "platform/processus.h"

namespace kyv {

// Vrai, sauf dans une instance de test, où KYV_MOTEUR_JEUX doit valoir "1".
bool moteurPermis();

class MoteurJeux {
 public:
  struct Liens {
    std::function<bool()> enDirect;             // un live est reçu
    std::function<bool()> installationEnCours;  // l'installeur des jeux travaille
    // Le Bureau et le nom d'hôte ; vides : ceux de la plateforme.
    std::function<std::string()> bureau;
    std::function<std::string()> nomHote;
    std::function<std::unique_ptr<plateforme::PortTenu>(int)> tenirPort;
    std::function<bool(int port)> repond;  // contrôle de santé ; vide : GET /api/health
  };

  MoteurJeux(Magasin& magasin, CatalogueJeux& catalogue, plateforme::Processus& processus,
             plateforme::Dossiers& dossiers, std::string dossierDonnees);
  ~MoteurJeux();
  MoteurJeux(const MoteurJeux&) = delete;
  MoteurJeux& operator=(const MoteurJeux&) = delete;

  Liens liens;

  // Le dossier du moteur, sans le verrou du superviseur.
  std::string racineQVN();
  std::string nodeQVN(const std::string& racine);

  // La boucle : 1,5 s puis un passage toutes les 5 s ; seul le premier appel compte.
  void demarrer();
  void tour();
  // Un passage, ou un redémarrage, fait par le fil de la boucle.
  void tourEnFond();
  void redemarrerEnFond();
  void redemarrer();
  void arreter(const std::string& raison);
  // Arrête la boucle (fin du programme) ; les processus restent à arreter().
  void fermer();

  // La fenêtre du moteur (son programme, détaché) ; rien : elle s'ouvre.
  std::optional<std::string> ouvrirFenetre();

  Json etat();
  std::vector<std::string> derniersMessages(size_t n);

 private:
  struct Envs {
    std::vector<std::string> serveur, agent;
  };
  void arreterSansVerrou(const std::string& raison);
  void relancerAgent();
  void lancerAgent();
  Envs environnement(bool admin);
  std::string tiktokMoteur();
  bool repond(int port);
  void noter(const std::string& ligne);
  int fichierSortie();
  void boucle();
  void planifier(int64_t echeance, bool redemarrage);

  Magasin& magasin_;
  CatalogueJeux& catalogue_;
  plateforme::Processus& processus_;
  plateforme::Dossiers& dossiers_;
  const std::string journal_;

  std::mutex mu_;
  std::string racine_, edition_, node_, message_, tiktok_;
  int port_ = 0;
  std::unique_ptr<plateforme::PortTenu> verrou_;
  std::shared_ptr<plateforme::ProcessusFils> serveur_, agent_;
  std::vector<int64_t> relances_;
  bool agentBloque_ = false;
  int64_t depuis_ = 0;
  bool relanceAdmin_ = false;

  std::mutex muSortie_;
  int sortie_ = -1;

  // La boucle et les passages demandés.
  std::mutex muBoucle_;
  std::condition_variable cvBoucle_;
  bool demarre_ = false, fin_ = false, redemarrage_ = false;
  int64_t prochain_ = 0;  // 0 : aucun
  std::thread fil_;
};

}  // namespace kyv
