// Processus : lancement détaché et caché, demande d'arrêt venue du système.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kyv::plateforme {

// Un processus surveillé (le moteur des jeux) : dans son groupe à lui, qui
// meurt avec le serveur, même tué par -9.
class ProcessusFils {
 public:
  virtual ~ProcessusFils() = default;
  // Il a fini (sans attendre).
  virtual bool fini() = 0;
  // Tue tout son groupe de force, puis attend sa fin.
  virtual void tuer() = 0;
};

struct LancementFils {
  std::string executable;  // chemin complet
  std::vector<std::string> arguments;
  std::string dossier;                     // dossier de travail
  std::vector<std::string> environnement;  // son seul environnement
  int sortie = -1;                         // descripteur de sa sortie et de ses erreurs ; -1 : /dev/null
};

// Un processus en cours, trouvé par le nom de son fichier exécutable.
struct ProcessusNomme {
  uint32_t pid = 0;
  int64_t debut = 0;  // création, en ms Unix ; 0 quand elle ne se lit pas
  std::string exe;    // chemin complet de l'exécutable ; vide quand il ne se lit pas
};

class Processus {
 public:
  virtual ~Processus() = default;

  // Chemin de l'exécutable du processus courant.
  virtual std::string executable() = 0;
  // Lance `executable` avec `arguments`, détaché (groupe de processus à lui,
  // sans console ni fenêtre), et le laisse vivre seul. Vrai quand il a démarré.
  virtual bool lancerDetache(const std::string& executable, const std::vector<std::string>& arguments) = 0;
  // Comme lancerDetache, sans argument, avec `dossier` pour dossier de travail.
  virtual bool lancerDetacheDans(const std::string& executable, const std::string& dossier) = 0;

  // Le fichier exécutable que lancerProgramme démarrera : un chemin avec dossier
  // tel quel, un nom seul cherché dans les dossiers du PATH (et, sous Windows,
  // avec les extensions exécutables) ; "" quand il n'y en a pas.
  virtual std::string trouverProgramme(const std::string& programme) = 0;
  // Environnement du processus courant, entrées NOM=valeur.
  virtual std::vector<std::string> environnement() = 0;
  // Lance `executable` (trouvé par trouverProgramme), chaque argument passé tel
  // quel sans interpréteur de commandes entre deux, avec `environnement` pour
  // seul environnement ; détaché (groupe de processus à lui, sans console), sans
  // attendre sa fin ni lire sa sortie. Vrai quand il a démarré.
  virtual bool lancerProgramme(const std::string& executable, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environnement) = 0;

  // L'unique liste des processus de la plateforme : ceux qui tournent dont le
  // nom du fichier exécutable, en minuscules, est `nom` (donné en minuscules),
  // dans l'ordre du système ; vide quand la liste ne se lit pas.
  virtual std::vector<ProcessusNomme> processusNommes(const std::string& nom) = 0;
  // La même liste, pour les noms qui commencent par l'un de ces débuts (en minuscules).
  virtual std::vector<ProcessusNomme> processusCommencantPar(const std::vector<std::string>& debuts) = 0;
  // Fenêtres visibles de premier niveau de ces processus.
  virtual std::vector<uint64_t> fenetresVisibles(const std::set<uint32_t>& pids) = 0;
  // Demande à une fenêtre de se fermer, sans attendre ; faux quand elle ne la reçoit pas.
  virtual bool demanderFermeture(uint64_t fenetre) = 0;
  // Fin forcée de chaque processus de ce nom (comme processusNommes) et de ses
  // descendants ; revient quand tous ont reçu l'ordre.
  virtual void terminerNommes(const std::string& nom) = 0;

  // Lance un processus surveillé ; rien, avec le texte du système, quand il ne démarre pas.
  virtual std::shared_ptr<ProcessusFils> lancerFils(const LancementFils& l, std::string* erreur) = 0;

  // Les demandes d'arrêt du système sont retenues jusqu'à surDemandeArret ; à
  // appeler avant le premier fil du processus.
  virtual void retenirArret() = 0;
  // `action` sera appelée, sur un fil à elle, à la demande d'arrêt du système.
  virtual void surDemandeArret(std::function<void()> action) = 0;
};

}  // namespace kyv::plateforme
