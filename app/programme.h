// Point d'entrée du processus : un exécutable, plusieurs rôles choisis par la
// ligne de commande (fenêtre, serveur de fond, demande d'arrêt, relance). Le
// serveur possède tout l'état ; la fenêtre s'assure seulement qu'un serveur de
// sa version tourne, puis montre sa page. Des verrous nommés gardent un
// processus de chaque sorte par édition.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/systeme.h"
#include "server/client_http.h"
#include "server/ecouteur.h"

namespace kyv {

class ArbreWeb;
struct Plateforme;

constexpr int portParDefaut = 8850;
constexpr const char verrouFenetre[] = "Kyv.Fenetre";
constexpr const char verrouServeur[] = "Kyv.Serveur";

// Ce que les rôles prennent du dehors ; les tests y mettent des faux.
struct ContexteProcessus {
  Plateforme& plateforme;
  // KYV_DOSSIER, sinon KYV dans les données locales de l'utilisateur.
  std::string dossierRacine;
  // Suffixe des noms de verrou : ".admin" pour l'édition administrateur,
  // ".essai" pour une instance de test, sinon "".
  std::string edition;
  std::function<std::optional<ReponseEntrante>(const RequeteSortante&)> http;
  // Attente entre deux essais.
  std::function<void(int64_t ms)> pause;

  std::string dossierDonnees() const { return dossierRacine + "/donnees"; }
};

// Le vrai processus : plateforme du système, client HTTP, pauses sur l'horloge.
ContexteProcessus contexteDuProcessus();

// Fixe l'édition d'abord, puis joue le rôle choisi.
int programme(int argc, char** argv);
// Le rôle choisi par les arguments (sans le nom du programme) ; le code de sortie.
int programme(ContexteProcessus& ctx, const std::vector<std::string>& arguments);

// Le démarrage du serveur une fois son verrou pris et son dossier créé : les
// stores, les sons et la voix, le port, puis les tâches de fond, dans cet
// ordre. Nul quand aucun port ne s'ouvre (journalisé). `etape` voit passer
// chaque étape (tests).
std::unique_ptr<Ecouteur> demarrerServeur(Systeme& sys, const ArbreWeb& arbre,
                                          const Systeme::Etape& etape = {});

// Fin ordonnée du serveur : écrit les stores puis termine le processus (code 0).
[[noreturn]] void quitterKYV(Systeme& sys);

// Le port de port.txt (blancs ignorés) ; portParDefaut quand il manque, ne se
// lit pas, ou ne tient pas un port de 1 à 65535.
int portConnu(const std::string& dossierDonnees);
// La version que répond GET /api/ping quand son `app` vaut exactement "kyv" ; vide sinon.
std::string versionServeur(const ContexteProcessus& ctx, int port);
// Prend le verrou `nom` suivi du suffixe d'édition ; faux quand un autre le tient.
bool verrou(const ContexteProcessus& ctx, const std::string& nom);
// Jusqu'à 100 essais de verrou, 150 ms d'écart ; vrai dès qu'un réussit.
bool attendreVerrouFenetre(const ContexteProcessus& ctx, const std::string& nom);
// S'assure qu'un serveur de cette version tourne ; son port, ou rien en cas d'échec.
std::optional<int> lancerServeurArrierePlan(const ContexteProcessus& ctx);

}  // namespace kyv
