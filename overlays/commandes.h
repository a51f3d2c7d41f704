// Commandes d'overlay et leurs minuteurs : le seul interprète des commandes
// (règles et page de l'application), la roue, et la veille qui termine les
// minuteurs du serveur.
//
// Verrous : l'interprète tient `Magasin::mu` en écriture de la recherche de
// l'overlay à la copie de l'état, remplissage des modèles compris (il ne lit
// que des verrous feuilles : connexion, catalogue) ; les messages partent
// verrou relâché, toujours depuis des copies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/evt.h"
#include "core/hub.h"
#include "core/json.h"
#include "core/magasin.h"
#include "core/overlay.h"

namespace kyv {

class Enchainements;

// Copie indépendante d'un état, prise avant chaque envoi aux pages ; les
// personnes de la barre ne suivent que si la barre a des cases.
EtatOverlay copieEtat(const EtatOverlay& e);

// L'état d'un overlay tel que ses pages le reçoivent (le JSON de sa copie),
// copié sous le verrou partagé du magasin ; rien si l'overlay n'existe plus.
// La fabrique des « etat » du hub.
std::optional<Json> etatPourPages(Magasin& magasin, const std::string& id);

// Durée de départ d'un minuteur, en secondes : `depart` au-dessus de 0, sinon
// `duree` quand la clé est là (même 0 ou négative), sinon 60.
double dureeDepart(const Json& config);
// Poids d'une part de la roue : son `poids` (0 au moins ; illisible : 0), 1 sans la clé.
double poidsPart(const Json& part);

// Ce que les commandes reçoivent de ce qui assemble le système (qui est
// au-dessus). Les tâches de la roue le gardent par référence : il vit autant
// que l'exécuteur qui les mène.
struct LiensOverlays {
  Magasin& magasin;
  Hub& hub;
  // Remplit les repères d'un texte ({pseudo}, {nombre}...) ; `e` peut manquer.
  std::function<std::string(std::string_view texte, const Evt* e, int64_t fois)> remplir;
  // Une tâche suivie par l'exécuteur des règles, son sommeil (faux à l'arrêt)
  // et le lancement d'une règle : la règle d'une part de la roue.
  std::function<void(std::function<void()>)> tache;
  std::function<bool(int64_t echeanceMs)> dormirJusqua;
  std::function<void(Json regle, Evt e, int64_t compte)> lancer;
  // La porte des événements : la fin d'un minuteur en est un.
  std::function<void(Evt&)> traiter;
  // Tirage uniforme dans [0, 1) de la roue ; vide : un générateur du processus.
  std::function<double()> hasard;
  // La reprise d'un nexus après sa pause (heure en ms) ; vide : aucune.
  std::function<void(const std::string& id, int64_t r)> prevoirReprise;
  // Le moteur des enchaînements d'objectifs ; absent : les "enchainement." ne vont qu'aux pages.
  Enchainements* enchainements = nullptr;
};

// Applique une commande à l'overlay `id` : l'état change pour les opérations
// connues, la commande part toujours vers ses pages ("commande") et
// l'application apprend l'action ("overlay"). `e` peut manquer ; `fois` sous 1
// compte pour 1. Rend le texte de l'erreur ("cet overlay n'existe plus",
// "la roue n'a aucune part") ; rien n'a alors changé ni n'est parti.
std::optional<std::string> appliquerCommandeOverlay(LiensOverlays& liens, const std::string& id,
                                                    const std::string& action, const std::string& op,
                                                    const std::string& cle, const Json& params, const Evt* e,
                                                    int64_t fois);

// La réaction "overlay" d'une règle : `overlay`, `action`, `op`, `cle`, `params`.
std::optional<std::string> reactionOverlay(LiensOverlays& liens, const Json& reaction, const Evt& e,
                                           int64_t fois);

// Une passe de la veille des minuteurs : arrête ceux dont la fin est passée,
// pousse chaque état et donne un événement "minuteur" par arrêt à `traiter`,
// verrou relâché.
void passeMinuteurs(LiensOverlays& liens);

}  // namespace kyv
