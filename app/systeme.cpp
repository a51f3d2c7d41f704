#include "app/systeme.h"

#include <chrono>
#include <thread>

#include "app/fenetre_principale.h"
#include "app/programme.h"
#include "app/traiter.h"
#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/environnement.h"
#include "core/magasin.h"
#include "games/compte_qvn.h"
#include "platform/poste.h"
#include "rules/api_scenes.h"
#include "rules/modeles.h"
#include "rules/programme_reaction.h"
#include "rules/webhook.h"
#include "shell/signature.h"
#include "shell/telechargements.h"

namespace kyv {

namespace {

// Une base de service Steam prise dans les réglages, sans "/" final.
std::string baseSteam(Magasin& m, const char* cle, const char* usine) {
  std::string b = m.reglageTexte(std::string("jeux.steam.") + cle);
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b.empty() ? usine : b;
}

VeilleSteam::Liens liensSteam(Systeme& sys) {
  VeilleSteam::Liens l;
  l.jeux = [&sys] {
    auto info = sys.jeux.lireJeux(false).first;
    return info ? info->jeux : std::vector<Json>{};
  };
  l.accesOska = [&sys] { return sys.jeux.accesOska(); };
  l.enVueUtilisateur = [&sys] { return sys.jeux.enVueUtilisateur(); };
  l.enDirect = [&sys] { return sys.connexion.enDirect(); };
  l.bulle = [&sys](const std::string& titre, const std::string& texte) { sys.icone.bulleWindows(titre, texte); };
  l.http = [](const RequeteSortante& r, std::string* erreur) { return envoyerRequete(r, erreur); };
  l.bibliotheques = [] { return bibliothequesSteam(dossierSteam(variable("HOME"))); };
  l.pause = [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  l.baseInfo = [&sys] { return baseSteam(sys.magasin, "info", "https://api.steamcmd.net"); };
  l.baseApi = [&sys] { return baseSteam(sys.magasin, "api", "https://api.steampowered.com"); };
  l.baseMagasin = [&sys] { return baseSteam(sys.magasin, "magasin", "https://store.steampowered.com"); };
  l.reveillerTache = [&sys] { sys.veilleSteam.reveiller(); };
  return l;
}

EvenementsQVN::Liens liensEvenements(Systeme& sys) {
  EvenementsQVN::Liens l;
  l.jeu = [&sys](const std::string& id) { return sys.jeux.jeuConnu(id); };
  l.enVueUtilisateur = [&sys] { return sys.jeux.enVueUtilisateur(); };
  l.enDirect = [&sys] { return sys.connexion.enDirect(); };
  l.fenetreOuverte = [&sys] { return trouverFenetre(sys.plateforme).has_value(); };
  // Sans icône montrée, la bulle ne part pas et l'étape reste à montrer.
  l.bulle = [&sys](const std::string& titre, const std::string& texte) {
    return sys.icone.bulleWindows(titre, texte);
  };
  l.signatureValide = [](std::string_view d, std::string_view s) { return signatureValide(d, s); };
  // Une instance de test sans site de test ne va jamais sur le vrai : un port fermé.
  auto base = [](const char* variableDeTest, std::string b) {
    return instanceDeTest() && variable(variableDeTest).empty() ? std::string("http://127.0.0.1:1") : b;
  };
  l.base = [base] { return base("KYV_TELECHARGEMENTS", adresseTelechargements()); };
  l.baseActus = [base] { return base("KYV_ACTUS_URL", adresseActus()); };
  l.hoteStudio = [] {
    auto a = lireAdresse(adresseTelechargementsFixe());
    return a ? a->hote : std::string();
  };
  return l;
}

PaquetJeux::Liens liensPaquetJeux(Systeme& sys) {
  PaquetJeux::Liens l;
  l.lireDocument = [](const std::string& url, size_t limite, std::string& octets) {
    Telecharge t = telechargerOctets(url, limite);
    // Une page d'erreur du site (404, 5xx) n'est pas le document demandé.
    if (t.erreur.empty() && t.statut != 200) return "le site répond " + std::to_string(t.statut);
    octets = std::move(t.octets);
    return t.erreur;
  };
  l.signatureValide = [](std::string_view d, std::string_view s) { return signatureValide(d, s); };
  l.base = [] { return adresseTelechargements(); };
  l.racineTrouvee = [&sys] { return sys.moteurJeux.racineQVN(); };
  l.enDirect = [&sys] { return sys.connexion.enDirect(); };
  l.jeuLance = [&sys] { return sys.jeux.jeuLance(); };
  l.arreterMoteur = [&sys](const std::string& raison) { sys.moteurJeux.arreter(raison); };
  l.tour = [&sys] { sys.moteurJeux.tourEnFond(); };
  return l;
}

}  // namespace

Systeme::Systeme(std::string dossierRacine, Plateforme& plateforme)
    : plateforme(plateforme),
      coffre{plateforme.protection, dossierRacine + "/donnees"},
      magasin(dossierRacine + "/donnees"),
      spectateurs(dossierRacine + "/donnees"),
      lives(dossierRacine + "/donnees",
            StoreLives::Voisins{magasin, hub, abonnes, classementTikTok,
                                [this](Evt& e) { traiter(*this, e); }, [this] { return etatGeneral(); }},
            spectateurs, journalLive),
      journalLive(dossierRacine + "/donnees", [this] { return lives.enCours(); }),
      donnees(magasin, hub, spectateurs, lives, classementTikTok),
      catalogue(dossierRacine + "/donnees"),
      vip(dossierRacine + "/donnees", catalogue),
      prechargeurImages(catalogue, magasin, dossierRacine + "/donnees", [this] { return lives.enCours(); }),
      moteur(magasin, catalogue, lives, hub),
      classementTikTok(dossierRacine + "/donnees", [this] { donnees.marquer(); }),
      abonnes(
          dossierRacine + "/donnees", hub, [this] { return pseudoTikTok(magasin); },
          [this] { return connexion.enDirect(); }),
      profilTikTok(adresseLiveTikTok),
      connexion(magasin, hub, coffre),
      jeux(magasin, dossierRacine, dossierRacine + "/donnees"),
      moteurJeux(magasin, jeux, plateforme.processus, plateforme.dossiers, dossierRacine + "/donnees"),
      paquetJeux(dossierRacine, plateforme.dossiers, liensPaquetJeux(*this)),
      cartesVIP(vip, jeux, magasin),
      contexteRegles{plateforme,
                     dossierRacine + "/donnees",
                     coffre,
                     hub,
                     magasin,
                     spectateurs,
                     catalogue,
                     jeux,
                     connexion,
                     moteur,
                     obs,
                     rcon,
                     clavier,
                     lecteur,
                     voix,
                     executeur,
                     [this] { donnees.marquer(); },
                     [this] { return etatGeneral(); }},
      obs(contexteRegles),
      rcon(contexteRegles),
      clavier(plateforme.clavier, [this](int64_t echeance) { return executeur.dormirJusqua(echeance); }),
      lecteur(dossierRacine + "/donnees", magasin, plateforme.son),
      voix(contexteRegles),
      executeur(contexteRegles),
      demarrage(plateforme.demarrage, plateforme.processus, dossierRacine + "/donnees"),
      sauvegardes(
          dossierRacine,
          [this] {
            magasin.ecrireMaintenant();
            spectateurs.ecrire();
            catalogue.ecrire();
          },
          [this] { return connexion.enDirect(); }),
      battle(Battle::Liens{magasin, catalogue, [this] { donnees.marquer(); },
                           [this](Evt& e) { traiter(*this, e); }}),
      reprisesNexus(magasin, hub),
      synchroCases(magasin, hub),
      liensOverlays{magasin,
                    hub,
                    [this](std::string_view t, const Evt* e, int64_t fois) {
                      return remplirAvec(contexteRegles, t, e, fois);
                    },
                    [this](std::function<void()> f) { executeur.tache(std::move(f)); },
                    [this](int64_t echeance) { return executeur.dormirJusqua(echeance); },
                    [this](Json regle, Evt e, int64_t compte) {
                      executeur.lancer(std::move(regle), std::move(e), compte);
                    },
                    [this](Evt& e) { traiter(*this, e); },
                    {}},
      liensEchange{magasin,
                   dossierRacine + "/donnees",
                   [this](const std::string& id) { return jeux.jeuConnu(id); },
                   [this](const std::string& id) { return jeux.imageDuJeu(id); },
                   [this] {
                     auto info = jeux.lireJeux(false).first;
                     return info ? std::pair{info->adresse, info->cle} : std::pair<std::string, std::string>{};
                   },
                   [] { return adresseCompteQVN(); },
                   [](Json& regle) { preparerRegle(regle); },
                   [this] { donnees.marquer(); }},
      classeurs(dossierRacine + "/donnees"),
      enchainements(magasin, hub, catalogue, classeurs),
      compteQVN(magasin, coffre),
      studio(plateforme.processus, [this] { return connexion.enDirect(); }),
      nettete(
          magasin, dossierRacine + "/donnees",
          [this] { return fichierServicesTikTok(this->plateforme.dossiers.donneesItinerantes()); },
          [this] { return !processusStudio(this->plateforme.processus).empty(); }),
      goLive([this] { return dossierJournauxStudio(this->plateforme.dossiers.donneesItinerantes()); },
             [this](int64_t ms) { connexion.reveiller(ms); }),
      bilans(dossierRacine + "/donnees", Bilans::Liens{[this] { return lives.identiteEnCours(); },
                                                       [](const Json& etape, const Json* config) {
                                                         return rareteDeEtape(etape, config);
                                                       },
                                                       [this] { classeurs.sauverClasseurs(); }}),
      icone({plateforme.barre, plateforme.processus, [this] { return ramenerDevant(this->plateforme); },
             [this] { fermerFenetre(this->plateforme); }}),
      steam(dossierRacine + "/donnees", liensSteam(*this)),
      veilleSteam(
          "steam", [this] { steam.tour(instanceDeTest()); }, 40'000, 3 * 60'000),
      evenements(dossierRacine + "/donnees", liensEvenements(*this)),
      veilleEvenements(
          "evenements", [this] { evenements.notifierEvenementsWindows(); }, 40'000, 15 * 60'000),
      maj(dossierRacine, plateforme.installateur, liensMaj()),
      canal(plateforme.processus, plateforme.dossiers.donneesLocales(), liensCanal()),
      veilleMinuteurs(
          "minuteurs", [this] { passeMinuteurs(liensOverlays); }, 500, 500),
      racine_(std::move(dossierRacine)),
      donnees_(racine_ + "/donnees") {
  // La connexion au live appelle ses voisins par ces liens : aucune inclusion vers le haut.
  connexion.liens.classement = [this](const std::string& type, const Json& data) {
    classementTikTok.message(type, data);
  };
  connexion.liens.poserAbonnes = [this](int64_t n, const std::string& pseudo, const std::string& source) {
    abonnes.poser(n, pseudo, source);
  };
  connexion.liens.totalAbonnes = [this] { return abonnes.total(); };
  connexion.liens.reveillerAbonnes = [this] { abonnes.reveiller(); };
  connexion.liens.traiter = [this](Evt& e) { traiter(*this, e); };
  connexion.liens.etatGeneral = [this] { return etatGeneral(); };
  connexion.liens.commencerLive = [this](const std::string& salle, const std::string& pseudo) {
    lives.commencer(salle, pseudo);
  };
  connexion.liens.terminerLive = [this](const std::string& raison) { lives.terminer(raison); };
  connexion.liens.spectateursLive = [this](int64_t n) { lives.spectateurs(n); };
  connexion.services.processusStudio = [this] {
    return !processusStudio(this->plateforme.processus).empty();
  };
  donnees.brancherConnexion([this] {
    return std::pair{connexion.spectateursActuels(), connexion.abonnesTotal()};
  });
  liensOverlays.enchainements = &enchainements;
  // Les « etat » des jeux et des chaînes sont lus dans le magasin quand une page les prend.
  hub.definirEtats([this](const std::string& id) { return etatPourPages(magasin, id); });
  enchainements.bilans.live = [this](const Evt& e) { bilans.bilanLive(e); };
  enchainements.bilans.majLive = [this] { bilans.majLiveBilan(); };
  enchainements.bilans.preparer = [this](const std::vector<std::string>& ids) { bilans.preparerMoment(ids); };
  enchainements.bilans.evenement = [this](const Evt* e) { bilans.evenement(e); };
  enchainements.bilans.evt = [this](const Overlay& o, const Json& config, const Evt& e, int etape,
                                    double montant) { bilans.bilanEvt(o, config, e, etape, montant); };
  enchainements.bilans.palier = [this](const Overlay& o, const Palier& p) { bilans.bilanPalier(o, p); };
  // Chaque règle qui passe part dans une tâche à elle.
  moteur.definirLanceur([this](const Regle& r, const Evt& e, int64_t n) { executeur.lancer(r, e, n); });
  moteur.definirEnDirect([this] { return connexion.enDirect(); });
  brancherOBS(contexteRegles);
  brancherRCON(contexteRegles);
  brancherClavier(contexteRegles);
  brancherSon(contexteRegles);
  executeur.brancher("tts", [this](const Json& r, const Evt& e, int64_t fois) {
    return reactionVoix(contexteRegles, r, e, fois);
  });
  executeur.brancher("webhook", [this](const Json& r, const Evt& e, int64_t fois) {
    return reactionWebhook(contexteRegles, r, e, fois);
  });
  // Comme OBS et RCON, un hook pas encore parti à l'arrêt est abandonné (l'exécuteur le fait).
  jeux.liens.racine = [this] { return moteurJeux.racineQVN(); };
  jeux.liens.steamMaj = [this](const std::string& id) { return steam.steamAVerifier(id); };
  moteurJeux.liens.enDirect = [this] { return connexion.enDirect(); };
  moteurJeux.liens.installationEnCours = [this] { return paquetJeux.installationEnCours(); };
  jeux.liens.corps = [](const Evt& e, int64_t fois) { return corpsTik360(&e, fois); };
  jeux.liens.remplir = [this](const std::string& t, const Evt& e, int64_t fois) {
    return remplirAvec(contexteRegles, t, &e, fois);
  };
  jeux.liens.ajouterVIP = [this](Json& corps, const std::string& jeu, const Evt& e) {
    cartesVIP.ajouterVIP(corps, jeu, &e);
  };
  // Les likes de chaque spectateur pour le live en cours (les lignes de likes des VIP).
  moteur.definirLikes([this](const Evt& e) { cartesVIP.likesSurEvt(e, texte(lives.resumeEnCours(), "id")); });
  executeur.brancher("qvn", [this](const Json& r, const Evt& e, int64_t fois) {
    return jeux.reactionQVN(r, e, fois);
  });
  executeur.brancher("programme", [this](const Json& r, const Evt& e, int64_t fois) {
    return reactionProgramme(contexteRegles, r, e, fois);
  });
  executeur.brancher("overlay", [this](const Json& r, const Evt& e, int64_t fois) {
    return reactionOverlay(liensOverlays, r, e, fois);
  });
  executeur.brancher(
      "battle", [this](const Json& r, const Evt& e, int64_t fois) { return battle.reaction(r, e, fois); });
  liensOverlays.prevoirReprise = reprisesNexus.fonction();
  // Une scène changée remet les cases des planches sur leurs règles (la demande ne fait que réarmer).
  magasin.surScenes = [this] { synchroCases.demander(); };
  donnees.brancherBattle([this] { return battle.publique(); });
  // Le compte QVN lit l'état du live et peut couper l'écoute, et réveille la veille des mises à jour.
  compteQVN.liens.connexionPublique = [this] { return connexion.publique(); };
  compteQVN.liens.liveEnCours = [this] { return lives.resumeEnCours(); };
  compteQVN.liens.jeuConnu = [this](const std::string& id) { return jeux.jeuConnu(id); };
  compteQVN.liens.arreterConnexion = [this] { connexion.arreter(); };
  compteQVN.liens.changerEtat = [this](const std::string& etat, const std::string& message) {
    connexion.changerEtat(etat, message);
  };
  compteQVN.liens.demarrerConnexion = [this] { connexion.demarrer(); };
  compteQVN.liens.ouvrir = [this](const std::string& adresse) { return this->plateforme.ouvreur.ouvrir(adresse); };
  compteQVN.liens.nomHote = [] { return ::kyv::plateforme::nomHote(); };
  compteQVN.liens.annoncer = [this](const Json& vue) { hub.versApp("compte-qvn", vue); };
  // QVN Admin demande une mise à jour : la veille vérifie sans attendre ses 30 min.
  compteQVN.liens.forcerMaj = [this] { maj.reveiller(); };
}

MajKYVT::Liens Systeme::liensMaj() {
  MajKYVT::Liens l;
  l.liveEnCours = [this] { return lives.enCours(); };
  l.etatConnexion = [this] { return connexion.etat(); };
  l.derniereFin = [this] { return lives.derniereFin(); };
  l.processusDuLive = [this] {
    return !this->plateforme.processus.processusCommencantPar({"tiktok live studio", "mediasdk_server"}).empty();
  };
  l.jeuLance = [this] { return jeux.jeuLance(); };
  l.fenetreOuverte = [this] { return trouverFenetre(this->plateforme).has_value(); };
  l.rouvrirFenetre = [this] {
    std::string exe = this->plateforme.processus.executable();
    this->plateforme.processus.lancerDetacheDans(exe, exe.substr(0, exe.find_last_of('/')));
  };
  l.quitter = [this] { quitterKYV(*this); };
  l.annoncer = [this](const Json& d) { hub.versApp("maj", d); };
  return l;
}

CanalKYV::Liens Systeme::liensCanal() {
  CanalKYV::Liens l;
  l.oska = [this] { return jeux.accesOska(); };
  l.enDirect = [this] { return connexion.enDirect(); };
  // Une instance de test sans site de test ne va jamais sur le vrai.
  l.versionEnLigne = [] {
    if (instanceDeTest() && variable("KYV_TELECHARGEMENTS_FIXE").empty()) return VersionConstruction{};
    return versionEnLigneKYV();
  };
  l.quitter = [this] { quitterKYV(*this); };
  return l;
}

Systeme::~Systeme() {
  // Les tâches du compte QVN lisent la connexion et les lives : arrêtées d'abord.
  compteQVN.arreter();
  // Plus de fin de minuteur ni de battle vers traiter pendant que le reste s'arrête.
  veilleMinuteurs.arreter();
  battle.arreterTache();
  reprisesNexus.arreter();
  synchroCases.arreter();
  donnees.brancherBattle(nullptr);
  // La connexion disparaît avant l'instantané qui la lit.
  donnees.brancherConnexion(nullptr);
  // Un son attendu rend la main d'abord : l'exécuteur n'attend pas 300 s.
  lecteur.arreter();
  executeur.arreter();
}

CommandesMoteur Systeme::commandesMoteur() {
  CommandesMoteur c;
  c.etat = [this] { return moteurJeux.etat(); };
  c.journal = [this](int n) { return moteurJeux.derniersMessages(static_cast<size_t>(n)); };
  c.tour = [this] { moteurJeux.tourEnFond(); };
  c.redemarrer = [this] { moteurJeux.redemarrerEnFond(); };
  c.arreter = [this](const std::string& raison) { moteurJeux.arreter(raison); };
  c.ouvrirFenetre = [this] { return moteurJeux.ouvrirFenetre(); };
  c.actus = [this](bool forcer) { return evenements.lireActusJeux(forcer); };
  return c;
}

Json Systeme::etatGeneral() const {
  return Json{{"connexion", connexion.publique()},
              {"sceneActive", magasin.reglageTexte("sceneActive")},
              {"live", lives.resumeEnCours()},
              {"version", KYV_VERSION}};
}

void Systeme::charger() {
  magasin.charger();
  // Les pauses d'avant l'arrêt reprennent seules ; les planches se remettent sur les règles.
  reprisesNexus.armerEnregistrees();
  synchroCases.demander();
  spectateurs.charger();
  lives.charger();
}

void Systeme::chargerCatalogue(const ArbreWeb& arbre) {
  catalogue.charger(arbre);
}

namespace {

void noter(const Systeme::Etape& etape, std::string_view nom) {
  if (etape) etape(nom);
}

}  // namespace

void Systeme::demarrerSonsEtVoix(const Etape& etape) {
  lecteur.demarrer();
  noter(etape, "sons");
  // Son ouvrier attend la première demande : rien ne parle encore.
  voix.demarrer();
  noter(etape, "voix");
}

void Systeme::demarrerTaches(bool connexionAuto, const Etape& etape) {
  // La tâche d'ouverture de session suit l'entrée telle que l'utilisateur l'a laissée.
  demarrage.verifier();
  demarrage.demarrer();
  noter(etape, "demarrage");
  // La veille du compte QVN et la surveillance du live, comme au montage de ses routes.
  compteQVN.demarrer();
  maj.demarrer();
  noter(etape, "maj");
  // Les écritures de fond des stores chargés.
  magasin.demarrer();
  spectateurs.demarrer();
  lives.demarrer();
  journalLive.demarrer();
  classementTikTok.demarrer();
  noter(etape, "stores");
  nettete.veille.demarrer();
  noter(etape, "nettete");
  donnees.demarrer();
  noter(etape, "donnees");
  veilleMinuteurs.demarrer();
  noter(etape, "minuteurs");
  battle.demarrer();
  reprisesNexus.demarrer();
  synchroCases.demarrer();
  bilans.permettreTache();
  veilleSteam.demarrer();
  veilleEvenements.demarrer();
  sauvegardes.demarrer();
  noter(etape, "sauvegardes");
  if (moteurPermis()) {
    moteurJeux.demarrer();
    noter(etape, "moteur-jeux");
  }
  if (paquetJeux.demarrer()) noter(etape, "paquet-jeux");
  catalogue.demarrer();
  noter(etape, "catalogue");
  // La connexion après la boucle des données et la sauvegarde du catalogue,
  // avant le compteur d'abonnés, qui demande si le live est en cours.
  if (connexionAuto) {
    connexion.demarrer();
    noter(etape, "connexion");
  }
  abonnes.demarrer();
  noter(etape, "abonnes");
  prechargeurImages.demarrer();
  noter(etape, "images");
  goLive.tache.demarrer();
  noter(etape, "go-live");
}

void Systeme::arreter() {
  maj.veille.arreter();
  goLive.tache.arreter();
  nettete.veille.arreter();
  // Une sauvegarde en cours finit d'abord : elle écrit les stores que la suite arrête.
  sauvegardes.arreter();
  demarrage.arreter();
  // Plus de rapport ni de liaison pendant que la connexion s'arrête.
  compteQVN.arreter();
  // La connexion et les minuteurs d'abord : plus aucun événement n'entre pendant l'arrêt.
  connexion.couper();
  veilleMinuteurs.arreter();
  // La fin de battle, les reprises des nexus et la synchro des planches avant la dernière écriture.
  battle.arreterTache();
  reprisesNexus.arreter();
  synchroCases.arreter();
  // Plus rien à dire : la file de la voix se vide et son processus s'arrête.
  voix.arreter();
  // Le live en cours se termine d'abord : ses fichiers et son événement de fin partent avant le reste.
  lives.terminer("SOLK fermé");
  lives.arreter();
  // Les déclenchements en attente sont abandonnés ; ce qui tourne finit d'abord.
  lecteur.arreter();
  executeur.arreter();
  journalLive.arreter();
  donnees.arreter();
  magasin.arreter();
  magasin.ecrireMaintenant();
  // Les bilans comptés depuis la dernière passe (hors live compris), puis les
  // cartes gagnées, après la dernière écriture du magasin.
  bilans.arreter();
  bilans.sauverBilans(false);
  veilleSteam.arreter();
  veilleEvenements.arreter();
  spectateurs.arreter();
  spectateurs.ecrire();
  catalogue.arreter();
  catalogue.ecrire();
  // Un changement des VIP dont l'écriture a échoué ne se perd pas.
  vip.ecrireEnAttente();
  abonnes.arreter();
  classementTikTok.arreter();
  // Après les écritures des stores : le moteur des jeux s'arrête avec SOLK,
  // l'installeur d'abord (un téléchargement en cours s'interrompt).
  paquetJeux.arreter();
  moteurJeux.fermer();
  moteurJeux.arreter("SOLK s'arrête");
  // En dernier : un téléchargement en cours ne retarde aucune écriture.
  prechargeurImages.arreter();
  lecteur.arreterPrechargement();
}

}  // namespace kyv
