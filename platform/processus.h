// Processus : lancement détaché et caché, demande d'arrêt venue du système.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kyv::plateforme {

class Processus {
 public:
  virtual ~Processus() = default;

  // Chemin de l'exécutable du processus courant.
  virtual std::string executable() = 0;
  // Lance `executable` avec `arguments`, détaché (groupe de processus à lui,
  // sans console ni fenêtre), et le laisse vivre seul. Vrai quand il a démarré.
  virtual bool lancerDetache(const std::string& executable, const std::vector<std::string>& arguments) = 0;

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

  // Les demandes d'arrêt du système sont retenues jusqu'à surDemandeArret ; à
  // appeler avant le premier fil du processus.
  virtual void retenirArret() = 0;
  // `action` sera appelée, sur un fil à elle, à la demande d'arrêt du système.
  virtual void surDemandeArret(std::function<void()> action) = 0;
};

}  // namespace kyv::plateforme
