// Veille des mises à jour Steam des jeux moddés (mode administrateur) : la
// version installée sur ce PC et celle de la branche publique de Steam, chaque
// nouvelle version « à vérifier » jusqu'à ce que l'administrateur la marque
// vérifiée. Un verrou (celui de Steam) garde la table et son fichier
// steam-maj.json ; fichiers de Steam, requêtes et pauses se font hors de lui.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "server/client_http.h"

namespace kyv {

struct majSteam {
  std::string jeu;
  std::string nom;
  int64_t appid = 0;
  int64_t build = 0;
  int64_t verifie = 0;
  int64_t publie = 0;
  int64_t installe = 0;
  int64_t buildPC = 0;
  int64_t detecte = 0;
  std::string titre;
  std::string lien;
  int64_t vu = 0;
};
Json versJson(const majSteam& m);
// Rien pour une entrée nulle, qui n'est pas un objet, ou sans `jeu`.
std::optional<majSteam> majSteamDe(const Json& j);
// À vérifier : une version connue qui n'est pas celle vérifiée.
bool enAttente(const majSteam& m);
// La vue d'un jeu à vérifier, celle de l'API et de la liste des jeux.
Json steamVersM(const majSteam& m);

// L'app Steam d'un jeu : steam/apps/<3 à 9 chiffres>/ dans ses images ; 0 sans.
int64_t appidDuJeu(const Json& jeu);
// Le dossier de Steam : ~/.steam/steam quand il existe, sinon ~/.local/share/Steam, nettoyé.
std::string dossierSteam(const std::string& maison);
// Le dossier de Steam puis ceux de steamapps/libraryfolders.vdf.
std::vector<std::string> bibliothequesSteam(const std::string& dossierSteam);
// La version et l'heure (ms) du premier manifeste lisible de l'app ; (0, 0) sans.
std::pair<int64_t, int64_t> manifesteSteam(const std::vector<std::string>& dossiers, int64_t appid);

class VeilleSteam {
 public:
  struct Liens {
    std::function<std::vector<Json>()> jeux;  // le catalogue
    std::function<bool()> accesOska;
    std::function<bool()> enVueUtilisateur;
    std::function<bool()> enDirect;
    // Une bulle du plateau (bulleWindows) ; branchée par app/.
    std::function<void(const std::string& titre, const std::string& texte)> bulle;
    std::function<std::optional<ReponseEntrante>(const RequeteSortante&, std::string* erreur)> http;
    // Les dossiers de bibliothèque, lus à chaque passe.
    std::function<std::vector<std::string>()> bibliotheques;
    std::function<void(int64_t ms)> pause;
    // Bases des services : informations d'app, Web API, magasin.
    std::function<std::string()> baseInfo, baseApi, baseMagasin;
    // Réveille la tâche de la veille (sa prochaine passe tout de suite).
    std::function<void()> reveillerTache;
  };

  VeilleSteam(std::string dossierDonnees, Liens liens);

  // Une passe ; `complete` lit aussi les versions publiées.
  void regarderSteam(bool complete);
  // La vue du jeu quand il est à vérifier.
  std::optional<Json> steamAVerifier(const std::string& jeu);
  // /api/steam-maj : GET la liste, POST {jeu, tous, regarder} puis la liste.
  Json repondre(const std::string& methode, const std::optional<Json>& corps);
  // Un tour de la veille : une passe en mode administrateur hors instance de
  // test, complète après 30 minutes ou un réveil.
  void tour(bool instanceDeTest);
  // Réveil à une place, sans attendre ; la prochaine passe est complète.
  bool prendreReveil();
  void demanderReveil();

  // Services de Steam (publics pour les tests).
  std::optional<std::string> getJSONSteam(const std::string& adresse, Json& destination);
  std::pair<int64_t, int64_t> versionPubliee(int64_t appid, std::string* erreur);
  std::string annonceSteam(int64_t appid, int64_t publieMs);

 private:
  void charger();  // mu_ tenu
  void ecrire();   // mu_ tenu

  const std::string fichier_;
  Liens liens_;
  std::mutex mu_;
  bool charge_ = false;
  std::map<std::string, majSteam> table_;
  std::mutex muReveil_;
  bool reveil_ = false;
  int64_t derniereComplete_ = 0;
  bool dejaComplete_ = false;
};

}  // namespace kyv
