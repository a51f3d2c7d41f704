/*
 * Shows the local server's page in a web view and blocks until that window closes, or hands the
 * page to the default browser when no view can be created. The remaining functions look the window
 * up by class and title, so they need no handle from the code that opened it. Both sides take the
 * title from titreFenetre(), which must give the same text for the lookup to succeed.
 */
#include "app/fenetre_principale.h"

#include <cstdio>
#include <cstdlib>

#include "core/assainir.h"
#include "core/edition.h"
#include "core/environnement.h"
#include "core/journal.h"
#include "core/json.h"
#include "platform/plateforme.h"
#include "server/gardes.h"
#include "shell/webview.h"

namespace kyv {

namespace {

std::string adresse(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Une ligne pour qui a lancé SOLK depuis un terminal.
void annoncer(const std::string& texte) {
  std::printf("%s\n", texte.c_str());
  std::fflush(stdout);
}

}  // namespace

// Values pass through encoder() to become quoted JavaScript literals. The port is encoded as a
// string because location.port is one: with 8850 the test reads === "8850", and a bare number
// would never match.
std::string scriptFenetrePrincipale(int port, const std::string& jeton) {
  return "window.KYV_PC = true;\n"
         "window.KYV_VERSION = " +
         encoder(KYV_VERSION) +
         ";\n"
         "window.KYV_EDITION = " +
         encoder(editionAdmin() ? "admin" : "") +
         ";\n"
         "if (window.top === window && (location.hostname === \"127.0.0.1\" || location.hostname === "
         "\"localhost\") "
         "&& location.port === " +
         encoder(std::to_string(port)) + ") window.KYV_JETON = " + encoder(jeton) + ";\n";
}

int ouvrirFenetrePrincipale(const ContexteProcessus& ctx, int port) {
  const std::string page = adresse(port);
  // Set before the view is created, since WebView2 reads it at that point; a value already present
  // is kept.
  if (variable("WEBVIEW2_USER_DATA_FOLDER").empty())
    ::setenv("WEBVIEW2_USER_DATA_FOLDER", (ctx.dossierRacine + "/WebView2").c_str(), 1);
  HostOptions o;
  o.debugMode = false;
  o.focusOnActivate = true;
  o.title = titreFenetre();
  o.width = 1480;
  o.height = 920;
  o.iconResource = 1;
  o.centered = true;
  auto w = NewWithOptions(ctx.plateforme.fenetres, o, port);
  if (!w) {
    // Sans vue (pas d'affichage) : la page dans le navigateur par défaut, son
    // adresse écrite pour qui n'en a pas.
    annoncer("SOLK écoute sur " + page);
    if (!ctx.plateforme.ouvreur.ouvrir(page))
      annoncer("Aucun navigateur ne s'est ouvert : ouvre cette adresse dans le tien.");
    // The page is served by another process, so this one can end at once.
    return 0;
  }
  sansBarreDEtat(*w);
  w->SetSize(1480, 920, Hint::none);
  // Registered before Navigate so that the first document already has the script's variables.
  w->Init(scriptFenetrePrincipale(port, lireJetonLocal(ctx.dossierDonnees())));
  Plateforme& p = ctx.plateforme;
  // The address filter runs first, so a rejected address never reaches the opener. Capturing p by
  // reference works because Run() keeps this function alive while the page can call back.
  w->Bind("kyvOuvrir", [&p](std::string a) { return adresseOuvrable(a) && p.ouvreur.ouvrir(a); });
  w->Bind("kyvCopier", [&p](std::string t) { return p.pressePapier.copier(t); });
  w->Navigate(page);
  w->Run();
  w->Destroy();
  return 0;
}

std::optional<uint64_t> trouverFenetre(Plateforme& p) {
  return p.fenetres.trouverFenetre("webview", titreFenetre());
}

bool ramenerDevant(Plateforme& p) {
  auto f = trouverFenetre(p);
  return f && p.fenetres.ramenerDevant(*f);
}

bool fermerFenetre(Plateforme& p) {
  auto f = trouverFenetre(p);
  return f && p.fenetres.fermerFenetre(*f);
}

}  // namespace kyv
