// La fenêtre principale du processus fenêtre : la page du serveur dans une vue
// web, avec le jeton pour ses seules pages et deux fonctions de la page ; sans
// vue possible, la page s'ouvre dans le navigateur. La fenêtre se trouve par sa
// classe "webview" et le titre de l'édition.
#pragma once

#include <optional>
#include <string>

#include "app/programme.h"

namespace kyv {

// Le script de démarrage des documents : KYV_PC, KYV_VERSION, KYV_EDITION, et
// KYV_JETON dans un document de premier niveau sur 127.0.0.1 ou localhost et ce port.
std::string scriptFenetrePrincipale(int port, const std::string& jeton);

// La fenêtre sur la page du serveur de `port`, jusqu'à sa fermeture ; le code de sortie.
int ouvrirFenetrePrincipale(const ContexteProcessus& ctx, int port);

// La fenêtre principale de cette édition, si elle est ouverte.
std::optional<uint64_t> trouverFenetre(Plateforme& p);
// La fenêtre principale restaurée et devant ; faux quand il n'y en a pas.
bool ramenerDevant(Plateforme& p);
// La fenêtre principale priée de se fermer ; faux quand il n'y en a pas.
bool fermerFenetre(Plateforme& p);

}  // namespace kyv
