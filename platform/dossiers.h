// Dossiers connus de l'utilisateur.
#pragma once

#include <string>

namespace kyv::plateforme {

// Données locales de l'application : LOCALAPPDATA, sinon XDG_DATA_HOME, sinon ~/.local/share.
std::string dossierDonneesLocales();
// Données itinérantes de l'utilisateur : APPDATA, sinon XDG_DATA_HOME, sinon ~/.local/share.
std::string dossierDonneesItinerantes();

class Dossiers {
 public:
  virtual ~Dossiers() = default;
  // Voir dossierDonneesLocales.
  virtual std::string donneesLocales() = 0;
  // Voir dossierDonneesItinerantes.
  virtual std::string donneesItinerantes() = 0;
  // Dossier des téléchargements (il peut ne pas exister encore).
  virtual std::string telechargements() = 0;
};

// Le dossier de tous les exports : SOLK dans les téléchargements (pas créé ici).
inline std::string dossierExportsPNG(Dossiers& dossiers) {
  return dossiers.telechargements() + "/SOLK";
}

}  // namespace kyv::plateforme
