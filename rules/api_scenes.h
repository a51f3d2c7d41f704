// Routes /api/scenes (liste, création, ordre, édition, activation, copie,
// export, import, ajout de règle) et /api/regles/<id> (lecture, remplacement,
// suppression, essai et lancement d'une règle). Les scènes vivent dans le
// Magasin : chaque changement se fait sous son verrou en écriture, les corps
// sont lus et les images rangées verrou relâché, puis la cible est recherchée
// de nouveau.
#pragma once

#include <string>

#include "core/evt.h"
#include "core/json.h"
#include "core/magasin.h"
#include "overlays/transfert_scene.h"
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

void routesScenes(const AjouterRoute& api, ContexteRegles& ctx, LiensEchange& echange);

}  // namespace kyv
