// Systeme : possède l'unique instance de chaque store et service du serveur.
// Le constructeur ne fait aucune E/S et ne lance aucun fil ; charger() puis
// demarrer() suivent l'ordre de démarrage, arreter() écrit tout ce qui attend.
//
// Les couches, du bas vers le haut : core/ (la fondation), platform/ (à la
// place des facilités de Windows, fichiers secrets compris), server/ (la
// machinerie HTTP), puis le domaine dans cet ordre : tiktok/, lives/,
// overlays/, games/, shell/, rules/ ; enfin app/, ce dossier, qui assemble le
// tout. Un dossier n'inclut que les siens et ceux d'en dessous ; ce qui doit
// remonter (un événement vers traiter, une poussée de l'état, la fin d'un live
// vue par la connexion) passe par une fonction ou un petit contexte que
// Systeme donne à la construction. scripts/verifier-couches.sh tient cet ordre.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/donnees.h"
#include "app/sauvegardes.h"
#include "core/hub.h"
#include "core/magasin.h"
#include "games/api_jeux.h"
#include "games/catalogue_jeux.h"
#include "games/compte_qvn.h"
#include "games/moteur_jeux.h"
#include "games/paquet_jeux.h"
#include "games/steam_maj.h"
#include "games/vip.h"
#include "games/vip_carte.h"
#include "lives/bilans.h"
#include "lives/journal_live.h"
#include "lives/store_lives.h"
#include "lives/store_spectateurs.h"
#include "overlays/battle.h"
#include "overlays/classeurs.h"
#include "overlays/commandes.h"
#include "overlays/enchainements.h"
#include "overlays/nexus.h"
#include "overlays/planches.h"
#include "overlays/transfert_scene.h"
#include "platform/demarrage.h"
#include "platform/plateforme.h"
#include "platform/secrets.h"
#include "rules/clavier.h"
#include "rules/contexte.h"
#include "rules/execution.h"
#include "rules/lecteur.h"
#include "rules/moteur.h"
#include "rules/obs.h"
#include "rules/rcon.h"
#include "rules/voix.h"
#include "shell/icone_barre.h"
#include "shell/evenements.h"
#include "shell/canaux.h"
#include "shell/maj.h"
#include "tiktok/abonnes.h"
#include "tiktok/catalogue.h"
#include "tiktok/classement_tiktok.h"
#include "tiktok/connexion.h"
#include "tiktok/nettete.h"
#include "tiktok/prechargement_images.h"
#include "tiktok/profil.h"
#include "tiktok/studio.h"

namespace kyv {

class Systeme {
 public:
  // `dossierRacine` contient le dossier de données `donnees`.
  explicit Systeme(std::string dossierRacine, Plateforme& plateforme = plateformeDuProcessus());
  Systeme(const Systeme&) = delete;
  Systeme& operator=(const Systeme&) = delete;
  // Attend la fin des déclenchements en cours avant que les stores ne disparaissent.
  ~Systeme();

  const std::string& dossierRacine() const { return racine_; }
  const std::string& dossierDonnees() const { return donnees_; }

  // Une étape du démarrage, nommée pour qui en suit l'ordre (tests) ; vide : rien.
  using Etape = std::function<void(std::string_view nom)>;

  void charger();
  // Catalogue des cadeaux (fichier de l'arbre web et cadeaux appris), juste après charger().
  void chargerCatalogue(const ArbreWeb& arbre);
  // Le lecteur de sons et la voix, avant l'ouverture du port : la première
  // réaction peut jouer et parler.
  void demarrerSonsEtVoix(const Etape& etape = {});
  // Les tâches de fond dans l'ordre du démarrage, après l'ouverture du port ;
  // la connexion au live seulement quand `connexionAuto`.
  void demarrerTaches(bool connexionAuto, const Etape& etape = {});
  // Écrit les stores et arrête les tâches de fond.
  void arreter();

  // Ce que les routes des jeux demandent au superviseur.
  CommandesMoteur commandesMoteur();

  // Corps du message "etat" de l'application et de GET /api/etat.
  Json etatGeneral() const;

  Plateforme& plateforme;
  // Les secrets du dossier de données, sur la protection de la plateforme.
  Coffre coffre;
  Hub hub;
  Magasin magasin;
  StoreSpectateurs spectateurs;
  StoreLives lives;
  JournalLive journalLive;
  Donnees donnees;
  Catalogue catalogue;
  // Les VIP des jeux et leurs cadeaux communs ; lit le catalogue.
  StoreVIP vip;
  PrechargeurImages prechargeurImages;
  Moteur moteur;
  ClassementTikTok classementTikTok;
  CompteAbonnes abonnes;
  CacheProfil profilTikTok;
  // Après le classement et les abonnés qu'elle appelle : détruite avant eux.
  ConnexionTikTok connexion;
  // Le catalogue des jeux : avant l'exécuteur, dont les réactions "qvn" l'appellent.
  CatalogueJeux jeux;
  // Le superviseur du moteur des jeux ; son verrou passe avant celui du catalogue.
  MoteurJeux moteurJeux;
  // L'installeur du paquet des jeux : arrête le moteur avant de déballer, le superviseur attend.
  PaquetJeux paquetJeux;
  // Les VIP pendant le live : clés VIP des corps vers les jeux, carte des chats et arrivées.
  CartesVIP cartesVIP;
  // Ce que voient les règles : bâti avant leurs objets, qui le reçoivent.
  ContexteRegles contexteRegles;
  // Clients d'OBS Studio et de RCON : avant l'exécuteur, dont les tâches les appellent.
  OBS obs;
  RCON rcon;
  // Touches : avant l'exécuteur, dont les tâches appuient.
  Clavier clavier;
  // Sons : avant l'exécuteur, dont les tâches jouent et attendent.
  Lecteur lecteur;
  // Voix : avant l'exécuteur, dont les tâches la font parler.
  Voix voix;
  // Dernier des stores : ses tâches les utilisent tous.
  Executeur executeur;
  // Démarrage à l'ouverture de session, et son témoin dans le dossier de données.
  DemarrageSession demarrage;
  // Écrit les stores avant chaque archive : après eux, détruite avant eux.
  Sauvegardes sauvegardes;
  // La battle d'équipes ; ses événements passent par traiter.
  Battle battle;
  // Les reprises des nexus en pause, et la synchro des planches sur les règles.
  ReprisesNexus reprisesNexus;
  SynchroCases synchroCases;
  // Ce que les commandes d'overlay appellent au-dessus d'elles (modèles, exécuteur, traiter).
  LiensOverlays liensOverlays;
  // Ce que l'import, le transfert et le partage des scènes appellent au-dessus d'eux.
  LiensEchange liensEchange;
  // Les classeurs de cartes, puis les enchaînements d'objectifs qui les remplissent.
  Classeurs classeurs;
  Enchainements enchainements;
  // Le compte QVN Studio : sa veille lit la connexion, les lives et le magasin.
  CompteQVN compteQVN;
  // TikTok LIVE Studio : sa relance, la netteté de ses sources, son passage en
  // live qui réveille la connexion (après elle : arrêté avant).
  EtatStudio studio;
  NetteteStudio nettete;
  GuetteurGoLive goLive;
  // Les bilans d'objectifs : écrivent les classeurs après eux, détruits avant eux.
  Bilans bilans;
  // Icône près de l'horloge et ses bulles (serveur de fond, hors KYV_SANS_ICONE).
  IconeBarre icone;
  // La veille Steam des jeux moddés, puis sa tâche (40 s, puis 3 min ou un réveil).
  VeilleSteam steam;
  Tache veilleSteam;
  // Les événements du studio et les nouvelles des jeux, puis la passe des bulles (40 s, puis 15 min).
  EvenementsQVN evenements;
  Tache veilleEvenements;
  // La mise à jour de soi ; le démarrage l'interroge avant tout chargement.
  MajKYVT maj;
  // Les canaux de publication : /api/canal et la relance dans la construction choisie.
  CanalKYV canal;
  // Veille des minuteurs d'overlay (500 ms) ; dernière : arrêtée avant tout ce qu'elle touche.
  Tache veilleMinuteurs;

 private:
  MajKYVT::Liens liensMaj();
  CanalKYV::Liens liensCanal();

  std::string racine_;
  std::string donnees_;
};

}  // namespace kyv
