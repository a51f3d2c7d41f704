// Import d'une scène depuis un fichier : le document d'export de SOLK ou le
// fichier de règles d'un autre outil de live, converti règle par règle là où
// son déclencheur et ses actions ont un équivalent. Fonctions pures, sans
// verrou : la scène rendue n'est pas encore dans le Magasin.
#pragma once

#include <optional>
#include <utility>

#include "core/json.h"
#include "core/magasin.h"

namespace kyv {

// Ce que l'import d'un fichier a donné.
struct RapportImport {
  int regles = 0;             // règles importées
  int ignorees = 0;           // règles étrangères non converties
  int reactionsIgnorees = 0;  // réactions étrangères non converties
};

// Une scène neuve (nouveaux ids de scène, de règles et de réactions) et son
// rapport. Document natif ({"kyv": 1, "scene": ...}) : nom, image et règles
// telles quelles, origine "kyv". Autre fichier : la liste de règles cherchée
// jusqu'à six niveaux sous la racine, chaque règle convertie, origine "import".
// N'échoue jamais : un fichier sans rien d'utile donne une scène vide.
std::pair<Scene, RapportImport> importerScene(const Json& document);

// Une règle d'un autre outil en règle native (rien quand son déclencheur n'a pas
// d'équivalent), et le nombre de ses actions restées sans équivalent.
std::pair<std::optional<Json>, int> regleEtrangere(const Json& regle);

}  // namespace kyv
