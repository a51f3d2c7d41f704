// Les routes du serveur local, posées dans l'ordre de la table : pages, puis
// l'API derrière son enveloppe.
#pragma once

namespace kyv {

class ArbreWeb;
class Routeur;
class Systeme;

// Monte toutes les routes sur le routeur (pages puis API).
void monterRoutes(Routeur& routeur, Systeme& sys, const ArbreWeb& arbre);
// Les routes de l'API, dans l'ordre de la table, chacune derrière l'enveloppe.
void monterRoutesAPI(Routeur& routeur, Systeme& sys, const ArbreWeb& arbre);

}  // namespace kyv
