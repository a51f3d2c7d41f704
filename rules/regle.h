// Les enregistrements souples des règles : tous sont des objets JSON lus par
// les accesseurs de core/accesseurs.h, les clés inconnues gardées telles quelles.
//   Regle          : id, nom, actif, declencheur, conditions, reactions (+ _scene sur les copies)
//   Declencheur    : type et ses paramètres, attente (s ; < 0 : une fois par live), attentePortee
//   Condition      : type et ses paramètres ; un type inconnu passe
//   EntreeReaction : regle, regleId, type, ok, test, pseudo?, message?, ts
#pragma once

#include "core/json.h"

namespace kyv {

using Regle = Json;
using Declencheur = Json;
using Condition = Json;
using EntreeReaction = Json;

// Le déclencheur d'une règle ; un objet vide quand il manque ou n'est pas un objet.
const Declencheur& declencheurDe(const Regle& r);

}  // namespace kyv
