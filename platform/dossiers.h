// Dossiers connus de l'utilisateur.
#pragma once

#include <string>

namespace kyv::plateforme {

// Données locales de l'application : LOCALAPPDATA, sinon XDG_DATA_HOME, sinon ~/.local/share.
std::string dossierDonneesLocales();

}  // namespace kyv::plateforme
