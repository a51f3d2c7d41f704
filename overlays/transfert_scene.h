// Transfert d'une scène vers une autre (règles, overlays, look du panneau des
// cadeaux, réglages de jeu), en copie ou en déplacement, sans doublons, après
// une sauvegarde des scènes et des overlays. Le tout se fait sous le verrou en
// écriture du Magasin : vu des autres requêtes, rien ou tout.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/json.h"
#include "core/magasin.h"
#include "server/serveur.h"

namespace kyv {

// Ce que l'échange de scènes (transfert, partage) appelle au-dessus de lui ;
// câblé par Systeme. Chaque fonction s'appelle sans verrou du Magasin tenu.
struct LiensEchange {
  Magasin& magasin;
  std::string dossierDonnees;
  // La fiche d'un jeu du catalogue (cache), ou rien.
  std::function<std::optional<Json>(const std::string& id)> jeuConnu;
  // L'image du jeu rangée dans les médias ; "" quand rien n'a marché.
  std::function<std::string(const std::string& id)> imageDuJeu;
  // Adresse de base et clé des hooks du moteur des jeux ; vides quand aucun ne répond.
  std::function<std::pair<std::string, std::string>()> moteurJeux;
  // Adresse de base du service de comptes QVN, sans "/" final.
  std::function<std::string()> adresseCompte;
  // Forme d'une règle à l'enregistrement (celle de l'API des scènes).
  std::function<void(Json& regle)> preparerRegle;
  // L'instantané des pages est à refaire.
  std::function<void()> marquerDonnees;
};

using CorrespondanceIds = std::map<std::string, std::string>;

// Clé de doublon : déclencheur, "§", action.
std::string cleDoublon(const Json& regle);
std::string cleDeclencheur(const Json& regle);
std::string cleAction(const Json& regle);

// Chaque texte de la valeur (en place dans les objets et les listes, jamais les
// clés) qui est une ancienne id de la table devient sa nouvelle id.
Json& remplacerIds(Json& valeur, const CorrespondanceIds& ids);

// Écrit toutes les scènes et tous les overlays dans sauvegardes-transfert et n'y
// garde que les 24 fichiers les plus récents. L'appelant tient `magasin.mu`.
// Rend l'horodatage, "" quand un des deux fichiers ne s'est pas écrit.
std::string sauvegarderAvantTransfert(const Magasin& magasin, const std::string& dossierDonnees);

// POST /api/scenes/<depart>/transferer.
void transfererScene(Reponse& rep, const Requete& req, const std::string& depart, LiensEchange& liens);

}  // namespace kyv
