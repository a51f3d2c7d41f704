// Export PNG : une image envoyée par une page, rangée dans le dossier des
// exports (Téléchargements/SOLK), et l'ouverture du dossier d'un fichier
// exporté, jamais d'un chemin hors de ce dossier.
#pragma once

#include <string>

#include "platform/dossiers.h"
#include "platform/ouvrir.h"
#include "server/serveur.h"

namespace kyv {

// Le chemin d'ouverture nettoyé ("\" lu "/", "." et ".." résolus, séparateurs
// doublés réduits) quand il est sous `dossierExports` ; vide sinon (le dossier
// lui-même compris).
std::string cheminDansExports(const std::string& chemin, const std::string& dossierExports);

// POST /api/export-png (et tout chemin dessous) ; /api/export-png/ouvrir montre le dossier.
void routesExportPNG(const AjouterRoute& api, plateforme::Dossiers& dossiers, plateforme::Ouvreur& ouvreur);

}  // namespace kyv
