// Point d'entrée du processus : choisit le rôle d'après la ligne de commande.
#pragma once

namespace kyv {

int programme(int argc, char** argv);

}  // namespace kyv
