// L'édition administrateur vue du processus : comment elle se reconnaît et
// l'environnement qu'elle pose, la copie des données du SOLK normal au premier
// usage, et la question posée au serveur normal avant de se brancher au live.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/fichiers.h"
#include "server/client_http.h"

namespace kyv {

struct Plateforme;

// Un exécutable dont le nom contient « admin » (toute casse), un fichier
// edition-admin.txt à côté de lui, ou KYV_EDITION=admin : l'édition
// administrateur. Pose alors le drapeau, et pour le processus et ses fils
// KYV_DOSSIER (KYV-Admin des données locales) et KYV_PORT (8840) quand ils
// manquent, KYV_EDITION et KYV_OUVRIR_NAVIGATEUR. Sinon ne change rien.
void preparerEdition(Plateforme& plateforme);

// Le dossier de données du SOLK normal : KYV/donnees dans les données locales.
std::string donneesNormales(const std::string& dossierLocal);

// Crée le dossier de la cible et y copie la source ; l'échec de la copie, sinon rien.
Echec copierVersAdmin(const std::string& source, const std::string& cible);

// Édition administrateur seulement, au premier usage (pas encore de scenes.json) :
// copie les données du SOLK normal dans `dossierDonnees`, sans toucher un
// fichier déjà là, puis coupe la connexion automatique et le premier lancement
// dans les réglages copiés. Le nombre de fichiers copiés.
int copierDepuisNormal(const std::string& dossierDonnees, const std::string& dossierLocal);

using EnvoiHTTP = std::function<std::optional<ReponseEntrante>(const RequeteSortante&)>;

// Édition administrateur seulement : vrai quand le serveur normal se dit
// branché ou en train de se brancher au live ("direct", "connexion"). Faux
// ailleurs et sur tout échec (2 s au plus).
bool normalEnDirect(const std::string& dossierLocal, const EnvoiHTTP& http = {});

}  // namespace kyv
