// Routes /api/jeux (le catalogue pour la page, le moteur, la fenêtre du
// moteur, la vue utilisateur, les actus, les routes d'un jeu) et /api/qvn.
// Le superviseur est vu par ses commandes : celles-ci lancent leur travail de
// fond elles-mêmes, la réponse part tout de suite.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/magasin.h"
#include "games/catalogue_jeux.h"
#include "server/serveur.h"

namespace kyv {

struct CommandesMoteur {
  std::function<Json()> etat;
  std::function<std::vector<std::string>(int n)> journal;  // dernières lignes du journal du moteur
  std::function<void()> tour;                              // un passage, en fond
  std::function<void()> redemarrer;                        // en fond
  std::function<void(const std::string& raison)> arreter;  // tout de suite
  // La fenêtre du moteur ; rien : elle s'est ouverte.
  std::function<std::optional<std::string>()> ouvrirFenetre;
  // Le document des actus ; rien quand il ne se lit pas.
  std::function<std::optional<std::string>(bool forcer)> actus;
};

// L'événement d'essai d'un jeu : "manual", test, spectateur "test-kyv".
Evt evtEssaiJeu();

void routesJeux(const AjouterRoute& api, CatalogueJeux& catalogue, Magasin& magasin, CommandesMoteur moteur);

}  // namespace kyv
