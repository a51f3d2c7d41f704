// Jeu « casse la structure » : chaque cadeau met ses pièces dans la
// structure ; qui la fait céder gagne le lot. Tout l'état vit dans celui de
// l'overlay (sous `Magasin::mu` en écriture), les pages n'en reçoivent que des
// copies. Aussi le classement borné des frappeurs, que le nexus partage.
#pragma once

#include <string>
#include <vector>

#include "core/evt.h"
#include "core/hub.h"
#include "core/json.h"
#include "core/magasin.h"
#include "core/overlay.h"

namespace kyv {

// Pièces qu'il faut pour casser la structure : `solidite` (5000 sans la clé),
// jamais moins que le prix du lot (`cadeauLot.coins`), au moins 1.
// `config` peut manquer (nullptr).
double tirerSolidite(const Json* config);

// La solidité tirée, en texte, pour savoir si une édition la change ; vide sans configuration.
std::string cleSolidite(const Json* config);

// La configuration lue par les jeux : `complete`, sinon `config`.
const Json& configJeu(const Overlay& o);

// Classement borné : le spectateur (sa clé est son id, sinon son pseudo
// unique) gagne `x` dans son entrée de cette équipe, qui remonte tant qu'elle
// dépasse strictement celle du dessus ; au-delà de `cap`, la queue tombe.
void ajouterDans(std::vector<Frappeur>& board, size_t cap, const Utilisateur* u, const std::string& equipe,
                 const std::string& champion, double x);

// Les quatre opérations, `Magasin::mu` tenu en écriture ; `u` peut manquer.
bool frapperCasse(Overlay& o, const Json& config, const Utilisateur* u, double x);
void casserStructure(Overlay& o, const Json& config, const Utilisateur* u);
void remettreCasse(Overlay& o, const Json& config);
// Vrai pour les quatre opérations "casse.", même quand le coup ne compte pas.
bool commandeCasse(Overlay& o, const Json& config, const std::string& op, const Utilisateur* u, double x);

// Un cadeau frappe chaque overlay "casse-structure" ; les états changés
// partent en "etat", verrou relâché.
void casseSurEvt(Magasin& magasin, Hub& hub, const Evt& e);

}  // namespace kyv
