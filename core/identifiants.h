// Identifiants aléatoires : 26 caractères de "abcdefghijkmnpqrstuvwxyz23456789"
// (130 bits du hasard cryptographique). Les appelants ajoutent leur préfixe.
#pragma once

#include <string>

namespace kyv {

extern const char alphabetIdentifiants[];  // 32 caractères, sans l, o, 0 ni 1

// Arrête le processus ("hasard indisponible : ...") si le hasard fait défaut.
std::string idAleatoire();

}  // namespace kyv
