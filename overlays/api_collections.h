// Routes des collections de cartes : l'album d'un overlay (/api/collections/<id>),
// son vidage (POST …/vider) et les cartes obtenues à chaque live
// (/api/cartes-obtenues, lues dans les bilans d'objectifs).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/magasin.h"
#include "overlays/classeurs.h"
#include "server/serveur.h"

namespace kyv {

struct LiensCollections {
  Magasin& magasin;
  Classeurs& classeurs;
  std::string dossierDonnees;
  // L'id du live en cours, vide hors live.
  std::function<std::string()> liveEnCours;
  // Écrit les bilans changés avant leur lecture ; vide : rien.
  std::function<void()> sauverBilans;
  // Le bilan d'un dossier d'overlay et d'une clé ; vide : lu dans son fichier.
  std::function<std::optional<Json>(const std::string& overlay, const std::string& cle)> lireBilan;
};

// L'album : {"cartes": [...], "gens": [...]} ; un id sans overlay garde les cartes gagnées.
Json albumCollection(LiensCollections& l, const std::string& overlay);
// {"lives": [...]} : les cartes atteintes de chaque live, d'après les bilans.
Json cartesObtenues(LiensCollections& l);

void routesCollections(const AjouterRoute& api, LiensCollections l);

}  // namespace kyv
