// ContexteRegles : ce que les règles, leurs réactions et leurs routes voient
// du système. Systeme le bâtit avant les objets des règles et le leur donne ;
// ses références désignent des objets du Systeme, qui vivent autant que lui.
// Les deux fonctions remontent vers ce qui assemble le système.
#pragma once

#include <functional>
#include <string>

#include "core/hub.h"
#include "core/json.h"
#include "core/magasin.h"
#include "games/catalogue_jeux.h"
#include "lives/store_spectateurs.h"
#include "platform/plateforme.h"
#include "platform/secrets.h"
#include "rules/clavier.h"
#include "rules/execution.h"
#include "rules/lecteur.h"
#include "rules/moteur.h"
#include "rules/obs.h"
#include "rules/rcon.h"
#include "rules/voix.h"
#include "tiktok/catalogue.h"
#include "tiktok/connexion.h"

namespace kyv {

struct ContexteRegles {
  Plateforme& plateforme;
  const std::string dossierDonnees;
  const Coffre& coffre;
  Hub& hub;
  Magasin& magasin;
  StoreSpectateurs& spectateurs;
  Catalogue& catalogue;
  CatalogueJeux& jeux;
  ConnexionTikTok& connexion;
  Moteur& moteur;
  OBS& obs;
  RCON& rcon;
  Clavier& clavier;
  Lecteur& lecteur;
  Voix& voix;
  Executeur& executeur;
  // L'instantané des pages est à refaire (scène, points, panneau des cadeaux).
  std::function<void()> marquerDonnees;
  // Corps du message "etat" poussé à l'application.
  std::function<Json()> etatGeneral;
};

}  // namespace kyv
