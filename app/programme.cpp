#include "app/programme.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/edition.h"
#include "app/fenetre_principale.h"
#include "app/routes.h"
#include "app/systeme.h"
#include "core/edition.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "platform/plateforme.h"
#include "server/arbre_web.h"
#include "server/gardes.h"
#include "server/serveur.h"
#include "shell/canaux.h"
#include "shell/epingle.h"
#include "shell/maj.h"
#include "shell/signature.h"

namespace kyv {

namespace {

// Sur l'horloge du processus, comme toute attente.
void pauseHorloge(int64_t ms) {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> verrou(mu);
  horloge().attendreJusqua(verrou, cv, maintenant() + ms, [] { return false; });
}

std::string adresseLocale(int port, const std::string& chemin) {
  return "http://127.0.0.1:" + std::to_string(port) + chemin;
}

// Le journal n'écrit rien avant que le serveur fixe son dossier : stderr aussi.
void signaler(const std::string& texte) {
  journal("%s", texte);
  std::fprintf(stderr, "%s\n", texte.c_str());
}

// Une ligne pour qui a lancé SOLK depuis un terminal.
void annoncer(const std::string& texte) {
  std::printf("%s\n", texte.c_str());
  std::fflush(stdout);
}

void messageErreur(const ContexteProcessus& ctx, const std::string& texte) {
  if (!ctx.plateforme.boiteMessage.erreur(titreFenetre(), texte)) signaler(texte);
}

// POST /api/quitter avec le jeton du démarrage ; la réponse ne compte pas.
void demanderArret(const ContexteProcessus& ctx, int port, int64_t delaiMs) {
  RequeteSortante r;
  r.methode = "POST";
  r.url = adresseLocale(port, "/api/quitter");
  r.entetes = {{"X-KYV-Jeton", lireJetonLocal(ctx.dossierDonnees())}};
  r.delaiConnexionMs = r.delaiTotalMs = delaiMs;
  ctx.http(r);
}

// Tant que le serveur du port répond, au plus `essais` pauses.
void attendreSilence(const ContexteProcessus& ctx, int port, int essais, int64_t pauseMs) {
  for (int i = 0; i < essais && !versionServeur(ctx, port).empty(); ++i) ctx.pause(pauseMs);
}

int modeServeur(ContexteProcessus& ctx, bool demarrageSession) {
  // Un autre serveur de cette édition sert déjà : celui-ci s'efface sans bruit.
  if (!verrou(ctx, verrouServeur)) return 0;
  ctx.plateforme.processus.retenirArret();

  static Systeme sys(ctx.dossierRacine, ctx.plateforme);
  if (!creerDossiers(sys.dossierDonnees())) {
    std::fprintf(stderr, "dossier de données impossible : %s\n", sys.dossierDonnees().c_str());
    return 1;
  }
  definirDossierJournal(sys.dossierDonnees());
  // Avant le chargement des stores : ils lisent ce qui vient d'être copié.
  copierDepuisNormal(sys.dossierDonnees(), ctx.plateforme.dossiers.donneesLocales());
  // Une mise à jour prête s'installe à l'ouverture de session, avant tout chargement.
  if (sys.maj.installerAuDemarrage(demarrageSession)) return 0;
  static std::unique_ptr<ArbreWeb> arbre = arbreDuProcessus();
  auto ecouteur = demarrerServeur(sys, *arbre);
  if (!ecouteur) return 1;
  if (variable("KYV_SANS_ICONE").empty()) sys.icone.iconeBarre([] { quitterKYV(sys); }, titreFenetre());
  ctx.plateforme.processus.surDemandeArret([] { quitterKYV(sys); });

  servir(*ecouteur, sys.dossierDonnees(), [&](Routeur& r) { monterRoutes(r, sys, *arbre); });
  return 0;
}

}  // namespace

std::unique_ptr<Ecouteur> demarrerServeur(Systeme& sys, const ArbreWeb& arbre, const Systeme::Etape& etape) {
  sys.charger();
  sys.chargerCatalogue(arbre);
  if (etape) etape("chargement");
  sys.demarrerSonsEtVoix(etape);

  std::string echec;
  auto ecouteur = ecouter(sys.dossierDonnees(), &echec);
  if (!ecouteur) {
    journal("aucun port libre : %v", echec);
    return nullptr;
  }
  if (etape) etape("port");
  journal("KYV %s démarre sur le port %d", KYV_VERSION, ecouteur->port());
  // Le jeton n'y est pas : la page "/" pose son cookie elle-même.
  std::string ecoute = "SOLK écoute sur " + adresseLocale(ecouteur->port(), "/");
  journal("%s", ecoute);
  annoncer(ecoute);
  sys.demarrerTaches(sys.magasin.reglageVrai("connexion.auto") && variable("KYV_SANS_TIKTOK").empty(), etape);
  // Premier démarrage d'une installation normale : SOLK démarrera à l'ouverture de session.
  if (sys.magasin.reglageVrai("premierLancement")) {
    if (!instanceDeTest()) {
      if (auto echec = sys.demarrage.regler(true)) journal("démarrage à l'ouverture de session : %v", *echec);
    }
    sys.magasin.changerReglages(Json{{"premierLancement", false}});
  }
  return ecouteur;
}

namespace {

ContexteEpingle contexteEpingle(const ContexteProcessus& ctx) {
  return ContexteEpingle{ctx.plateforme, ctx.dossierRacine,
                         [&ctx](const std::string& nom) { return verrou(ctx, nom); },
                         [&ctx] { return lancerServeurArrierePlan(ctx); },
                         [&ctx](const std::string& texte) { messageErreur(ctx, texte); }};
}

int demanderQuitter(const ContexteProcessus& ctx) {
  int port = portConnu(ctx.dossierDonnees());
  demanderArret(ctx, port, 3'000);
  attendreSilence(ctx, port, 40, 150);
  return 0;
}

int processusFenetre(const ContexteProcessus& ctx, bool relance) {
  if (relance) {
    // L'ancienne fenêtre se ferme et son serveur s'arrête : on attend les deux.
    attendreVerrouFenetre(ctx, verrouFenetre);
    attendreSilence(ctx, portConnu(ctx.dossierDonnees()), 60, 150);
  } else if (!verrou(ctx, verrouFenetre)) {
    if (!ramenerDevant(ctx.plateforme)) signaler("SOLK est déjà ouvert : l'autre fenêtre reste seule.");
    return 0;
  }
  auto port = lancerServeurArrierePlan(ctx);
  if (!port) {
    messageErreur(ctx, "SOLK n’a pas réussi à démarrer.\n\nRedémarre le PC puis rouvre SOLK.");
    return 1;
  }
  return ouvrirFenetrePrincipale(ctx, *port);
}

}  // namespace

ContexteProcessus contexteDuProcessus() {
  Plateforme& p = plateformeDuProcessus();
  std::string racine = variable("KYV_DOSSIER");
  std::string edition = editionAdmin() ? ".admin" : racine.empty() ? "" : ".essai";
  if (racine.empty()) racine = p.dossiers.donneesLocales() + "/KYV";
  return ContexteProcessus{p, racine, edition, [](const RequeteSortante& r) { return envoyerRequete(r); },
                           pauseHorloge};
}

void quitterKYV(Systeme& sys) {
  // Un second appel (deuxième clic, signal pendant l'arrêt) attend la sortie du premier.
  static std::atomic<bool> enCours{false};
  if (enCours.exchange(true))
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  journal("KYV s'arrête");
  sys.arreter();
  sys.icone.retirerIcone();
  fermerFenetre(sys.plateforme);
  // Des fils servent encore : on sort sans lancer les destructeurs statiques.
  std::_Exit(0);
}

int programme(int argc, char** argv) {
  Plateforme& p = plateformeDuProcessus();
  preparerEdition(p);
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  // La construction voulue est une autre : lancée à notre place, celle-ci sort aussitôt.
  if (aiguillerCanal(p.processus, p.dossiers.donneesLocales(), arguments)) return 0;
  if (constructionTravail()) definirTitreTravail(true);
  // Décodée avant tout autre fil ; une clé invalide arrête tout rôle d'emblée.
  if (!chargerCleMaj()) {
    std::fprintf(stderr, "%s\n", messageCleInvalide);
    return 1;
  }
  ContexteProcessus ctx = contexteDuProcessus();
  return programme(ctx, arguments);
}

int programme(ContexteProcessus& ctx, const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--serveur" || a == "--demarrage")
      return modeServeur(ctx,
                         std::find(arguments.begin(), arguments.end(), "--demarrage") != arguments.end());
    if (a == "--epingle") return modeEpingle(contexteEpingle(ctx), arguments);
    if (a == "--quitter") return demanderQuitter(ctx);
    // Le processus de parole que la voix du serveur lance.
    if (a == "--voix") return ctx.plateforme.parole.servir(std::cin, std::cout);
  }
  bool relance = std::find(arguments.begin(), arguments.end(), "--relance") != arguments.end();
  return processusFenetre(ctx, relance);
}

int portConnu(const std::string& dossierDonnees) {
  auto contenu = lireFichier(dossierDonnees + "/port.txt");
  if (!contenu) return portParDefaut;
  std::string_view s = rogner(*contenu);
  int port = 0;
  auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
  if (ec != std::errc() || fin != s.data() + s.size() || port < 1 || port > 65535) return portParDefaut;
  return port;
}

std::string versionServeur(const ContexteProcessus& ctx, int port) {
  RequeteSortante r;
  r.url = adresseLocale(port, "/api/ping");
  r.delaiConnexionMs = r.delaiTotalMs = 1'200;
  r.tailleMax = 64 * 1024;
  auto rep = ctx.http(r);
  if (!rep) return {};
  auto j = decoder(rep->corps);
  if (!j || !j->is_object()) return {};
  auto app = j->find("app"), version = j->find("version");
  if (app == j->end() || !app->is_string() || app->get<std::string>() != "kyv") return {};
  if (version == j->end() || !version->is_string()) return {};
  return version->get<std::string>();
}

bool verrou(const ContexteProcessus& ctx, const std::string& nom) {
  return ctx.plateforme.verrous.prendre(nom + ctx.edition);
}

bool attendreVerrouFenetre(const ContexteProcessus& ctx, const std::string& nom) {
  for (int essai = 0; essai < 100; ++essai) {
    if (essai > 0) ctx.pause(150);
    if (verrou(ctx, nom)) return true;
  }
  return false;
}

std::optional<int> lancerServeurArrierePlan(const ContexteProcessus& ctx) {
  int port = portConnu(ctx.dossierDonnees());
  std::string version = versionServeur(ctx, port);
  if (version == KYV_VERSION) return port;
  if (!version.empty()) {
    // Une autre version sert : on lui demande de partir avant d'en lancer une de la nôtre.
    demanderArret(ctx, port, 2'000);
    attendreSilence(ctx, port, 25, 200);
  }
  Plateforme& p = ctx.plateforme;
  if (!p.processus.lancerDetache(p.processus.executable(), {"--serveur"})) return std::nullopt;
  for (int essai = 0; essai < 100; ++essai) {
    ctx.pause(150);
    port = portConnu(ctx.dossierDonnees());
    if (!versionServeur(ctx, port).empty()) return port;
  }
  return std::nullopt;
}

}  // namespace kyv
