// Événements du studio et nouvelles des jeux : la liste signée du site de
// téléchargement, gardée en mémoire et dans un cache signé, les moments à
// montrer (annonce, début) une fois chacun, dans la fenêtre ou en bulle, et le
// document signé des nouvelles. Trois verrous : la liste (tenu pendant toute
// une lecture, réseau compris), les vus, les nouvelles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "server/serveur.h"

namespace kyv {

struct EvenementQVN {
  std::string id, jeu;
  bool pourTous = false;
  std::string nomJeu, titre, sousTitre, texte;
  int64_t debut = 0, fin = 0;  // ms
  std::string image, ou, couleur;
  std::vector<std::string> points;
  std::string notifAnnonce, notifDebut;
};

// Sans blancs autour, au plus `n` points de code.
std::string coupeEvt(std::string_view s, size_t n);
// Date-heure RFC 3339 (décalage compris) ou date seule (minuit local), en ms.
std::optional<int64_t> lireDateEvt(std::string_view s);
// La liste des 20 premiers événements valables ; l'erreur quand le document ne se lit pas.
// `hoteStudio` : l'hôte du site de téléchargement, seul admis pour les images.
std::pair<std::vector<EvenementQVN>, std::string> lireListeEvts(std::string_view document,
                                                                const std::string& hoteStudio);

// Jours de calendrier entre deux instants, de midi local à midi local.
int64_t joursEntre(int64_t de, int64_t a);
// ("avant" | "pendant" | "fini", jours).
std::pair<std::string, int64_t> phaseEvt(int64_t t, const EvenementQVN& e);
// "1er mars", "25 décembre" : le jour local et le mois.
std::string jourMoisEvt(int64_t ms);

struct VuEvt {
  int64_t fenetre = 0, windows = 0;
};

class EvenementsQVN {
 public:
  struct Liens {
    // Le jeu du catalogue (pour son nom) ; rien : inconnu.
    std::function<std::optional<Json>(const std::string& id)> jeu;
    std::function<bool()> enVueUtilisateur;
    std::function<bool()> enDirect;
    // La fenêtre de l'application est ouverte.
    std::function<bool()> fenetreOuverte;
    // Une bulle du plateau ; faux quand elle ne s'est pas montrée.
    std::function<bool(const std::string& titre, const std::string& texte)> bulle;
    std::function<bool(std::string_view document, std::string_view signature)> signatureValide;
    // Base du site des événements ; base des nouvelles (sans "/" final).
    std::function<std::string()> base, baseActus;
    // L'hôte du site, seul admis pour les images.
    std::function<std::string()> hoteStudio;
  };

  EvenementsQVN(std::string dossierDonnees, Liens liens);

  // Posés à la construction ; un test peut les changer avant le premier appel.
  Liens liens;

  // L'heure des événements : l'heure plus un décalage fixé au premier appel
  // (KYV_EVT_MAINTENANT dans une instance de test).
  int64_t heureEvts();
  std::vector<EvenementQVN> lireEvenementsQVN(bool forcer);
  // ("annonce" | "debut" | "", message).
  std::pair<std::string, std::string> etapeEvt(int64_t t, const EvenementQVN& e);
  std::string nomJeuEvt(const EvenementQVN& e);
  Json vueEvt(int64_t t, const EvenementQVN& e);
  bool concerne(const EvenementQVN& e);

  VuEvt dejaVuEvt(const std::string& id, const std::string& etape);
  // `ou` : "fenetre" ou "windows" ; le début compte aussi pour l'annonce.
  void marquerVuEvt(const std::string& id, const std::string& etape, const std::string& ou);

  // Une passe de bulles : au plus une.
  void notifierEvenementsWindows();

  // GET /api/evenements.
  Json reponse(bool forcer);

  // Le document des nouvelles, ou rien.
  std::optional<std::string> lireActusJeux(bool forcer);

 private:
  void chargerVus();  // muVus_ tenu

  const std::string dossier_;

  std::mutex muHeure_;
  std::optional<int64_t> decalage_;

  std::mutex mu_;
  std::optional<std::vector<EvenementQVN>> tenue_;
  int64_t bonFetch_ = 0, tentative_ = 0;

  std::mutex muVus_;
  bool vusCharges_ = false;
  std::map<std::string, std::map<std::string, VuEvt>> vus_;

  std::mutex muActus_;
  std::optional<std::string> actus_;
  int64_t actusQuand_ = 0;
};

// /api/evenements, /api/evenements/vu.
void routesEvenements(const AjouterRoute& api, EvenementsQVN& evts);

}  // namespace kyv
