// Sauvegardes : tout le dossier de données dans une archive ZIP, environ une
// fois par jour hors live, et sur demande. L'archive se bâtit une fois dans
// cache/, puis se copie dans chaque dossier de destination, qui garde les 15
// plus récentes ; derniere-sauvegarde.json en garde le résumé. Sûr entre fils :
// une sauvegarde à la fois.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/fichiers.h"
#include "core/json.h"
#include "core/tache.h"

namespace kyv {

// Vrai pour jeton-local.txt, avec ou sans .bak (par nom de fichier) : le jeton
// d'un démarrage ne sert à rien ailleurs.
bool horsSauvegarde(const std::string& chemin);
// Supprime les plus anciennes « KYV ….zip » du dossier jusqu'à en laisser
// `garder` ; les autres fichiers n'y sont jamais touchés.
void nettoyerSauvegardes(const std::string& dossier, size_t garder);
// « KYV 2025-03-14 21h05.zip » : l'heure locale de l'instant ; les noms se trient dans le temps.
std::string nomArchive(int64_t ms);

class Sauvegardes {
 public:
  static constexpr size_t archivesGardees = 15;
  static constexpr int64_t premierDelaiMs = 120'000;
  static constexpr int64_t periodeMs = 3'600'000;
  static constexpr int64_t intervalleMs = 82'800'000;  // 23 h depuis la dernière
  // La copie de l'archive vers une destination (les tests y mettent un écrivain qui échoue).
  using Copie = std::function<Echec(const std::string& source, const std::string& cible)>;

  // Aucune entrée-sortie, aucun fil. `ecrireStores` écrit chaque store avant
  // l'archive ; `enDirect` : la connexion tient un live en cours.
  Sauvegardes(std::string dossierRacine, std::function<void()> ecrireStores, std::function<bool()> enDirect);

  // KYV_SAUVEGARDES seul quand il est posé, sinon sauvegardes/ dans le dossier racine.
  std::vector<std::string> dossiers() const;
  // Une sauvegarde maintenant : son résumé, ou Erreur 500 quand aucune
  // destination ne l'a reçue (« aucun dossier de sauvegarde disponible »).
  Json sauvegarder();
  // Le contenu de derniere-sauvegarde.json (repli sur le .bak) ; rien sans lui.
  std::optional<Json> derniere() const;

  // La veille automatique : 120 s après le démarrage, puis chaque heure, une
  // sauvegarde quand la dernière a plus de 23 h et qu'aucun live ne tourne.
  // Éteinte dans une instance de test sans KYV_SAUVEGARDES.
  bool veilleActive() const;
  void demarrer();
  void arreter();
  Tache& veille() { return veille_; }

  void definirCopie(Copie copie) { copie_ = std::move(copie); }

 private:
  void passeVeille();

  const std::string racine_;
  const std::string donnees_;
  const std::function<void()> ecrireStores_;
  const std::function<bool()> enDirect_;
  Copie copie_ = copierFichier;
  std::mutex mu_;  // une sauvegarde à la fois
  Tache veille_;   // dernier membre : arrêtée avant que le reste ne disparaisse
};

}  // namespace kyv
