// Routes /api/scenes (liste, création, ordre, édition, activation, copie,
// export, import, ajout de règle) et /api/regles/<id> (lecture, remplacement,
// suppression, essai et lancement d'une règle). Les scènes vivent dans le
// Magasin : chaque changement se fait sous son verrou en écriture, les corps
// sont lus et les images rangées verrou relâché, puis la cible est recherchée
// de nouveau.
#pragma once

#include <string>
#include <utility>

#include "core/evt.h"
#include "core/json.h"
#include "core/magasin.h"
#include "server/serveur.h"

namespace kyv {

struct ContexteRegles;

// Forme d'une règle à l'enregistrement, en place : id, actif, listes et ids des réactions.
void preparerRegle(Json& regle);

// Une image de scène : une adresse data: est rangée dans les médias (nom
// "scene" et l'extension de son type) et son adresse rendue ; tout autre texte
// revient tel quel. Lève Erreur(400) quand le média est refusé.
std::string imageScene(ContexteRegles& ctx, const std::string& image);

// L'événement d'essai d'une règle, d'après son déclencheur, du spectateur de test.
Evt evtDeTest(const Json& regle);

// Ce que l'import d'un fichier a donné.
struct RapportImport {
  int regles = 0;             // règles importées
  int ignorees = 0;           // règles étrangères non converties
  int reactionsIgnorees = 0;  // réactions étrangères non converties
};

// Le document d'export natif ({"kyv": 1, "scene": ...}) en scène neuve : nouveaux
// ids de scène, de règles et de réactions, nom et image gardés, origine "kyv".
// Tout autre fichier donne une scène vide et un rapport à zéro.
std::pair<Scene, RapportImport> importerSceneNative(const Json& document);

void routesScenes(const AjouterRoute& api, ContexteRegles& ctx);

}  // namespace kyv
