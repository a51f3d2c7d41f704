// Point d'entrée du processus : choisit le rôle d'après la ligne de commande.
#pragma once

namespace kyv {

class Systeme;

int programme(int argc, char** argv);

// Fin ordonnée du serveur : écrit les stores puis termine le processus (code 0).
[[noreturn]] void quitterKYV(Systeme& sys);

}  // namespace kyv
