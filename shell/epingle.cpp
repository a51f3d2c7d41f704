/*
 * Shows one page of the local server in a small frameless window that runs in its own process.
 * modeEpingle() takes a lock per view, gets the server's port, loads the saved place and corrects
 * it against the screens, then creates the window. The script and the bound functions are
 * installed before navigation, and Run() holds the thread until the window closes. In between, the
 * page drives FenetreEpingle, whose place_ is refreshed from the real window by retenir() and
 * saved by ecrire(). A test instance may also start a capture thread, which is joined before the
 * final Destroy().
 */
#include "shell/epingle.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/edition.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/png.h"
#include "core/texte.h"
#include "server/gardes.h"

namespace kyv {

const std::map<std::string, std::string> titresEpingle = {
    {"", "SOLK · Mon live"},
    {"casse", "SOLK · La casse"},
    {"nexus", "SOLK · Nexus contre Nexus"},
};

namespace {

// These two minimums serve both the reading of a saved place and kyvTaille.
constexpr int largeurMin = 240;
constexpr int hauteurMin = 160;
const char messageFenetre[] = "La fenêtre ne s’ouvre pas (WebView2).";

// Un entier ou un booléen du fichier ; faux quand la clé a un autre type.
bool lireCle(const Json& j, const char* cle, int& v) {
  auto it = j.find(cle);
  // An absent key counts as read and leaves v at its default; pont::decoder gives something only
  // on failure.
  return it == j.end() || !pont::decoder(*it, v);
}
bool lireCle(const Json& j, const char* cle, bool& v) {
  auto it = j.find(cle);
  return it == j.end() || !pont::decoder(*it, v);
}

void positionCalculee(placeEpingle& p, const std::string& vue, const plateforme::Rectangle& principal) {
  int W = principal.largeur();
  // On a 1920-pixel screen with L = 380, the main view goes to X = 1500 and a board to X = 1100.
  // The board ends at 1480, so both fit side by side with 20 pixels between them. L must be set
  // before this call.
  p.X = vue.empty() ? W - p.L - 40 : W - 2 * p.L - 60;
  p.Y = 120;
}

// Au moins 40 × 40 pixels de la fenêtre sur un écran.
bool visible(const placeEpingle& p, const std::vector<plateforme::Rectangle>& ecrans) {
  for (const auto& e : ecrans) {
    // Width of the overlap, negative when the two are apart. With X = 1890, L = 380 and a screen
    // ending at 1920 it is 30, too little to grab. Each screen is judged alone; overlaps are not
    // added up.
    int l = std::min(p.X + p.L, e.D) - std::max(p.X, e.G);
    int h = std::min(p.Y + p.H, e.B) - std::max(p.Y, e.H);
    if (l >= 40 && h >= 40) return true;
  }
  return false;
}

std::string pixel(const ImageRGBA& img, int x, int y) {
  // A point outside the image is reported as four zeros, so a very small window can still be
  // described.
  uint8_t p[4] = {0, 0, 0, 0};
  if (x >= 0 && y >= 0 && x < img.largeur && y < img.hauteur)
    std::copy_n(&img.octets[(size_t(y) * size_t(img.largeur) + size_t(x)) * 4], 4, p);
  char s[48];
  std::snprintf(s, sizeof s, "(%d,%d,%d,a%d)", p[0], p[1], p[2], p[3]);
  return s;
}

}  // namespace

std::string vueEpingle(const std::vector<std::string>& arguments) {
  std::string vue;
  for (const auto& a : arguments) {
    if (!a.starts_with("--vue=")) continue;
    std::string v = a.substr(6);
    // An unknown value does not erase an earlier good one: "--vue=casse" followed by "--vue=autre"
    // still gives "casse".
    if (!v.empty() && titresEpingle.count(v)) vue = v;
  }
  return vue;
}

Json versJson(const placeEpingle& p) {
  return Json{{"X", p.X}, {"Y", p.Y}, {"L", p.L}, {"H", p.H}, {"Dessus", p.Dessus}, {"Verrou", p.Verrou}};
}

std::string fichierPlace(const std::string& dossierDonnees, const std::string& vue) {
  return dossierDonnees + (vue.empty() ? "/epingle-fenetre.json" : "/epingle-" + vue + ".json");
}

placeEpingle chargerPlace(const std::string& chemin, const std::string& vue,
                          const plateforme::Rectangle& principal,
                          const std::vector<plateforme::Rectangle>& ecrans) {
  placeEpingle p;
  Json j;
  bool lue = !lireJSON(chemin, j) && j.is_object();
  if (lue) {
    // Reading stops at the first key of the wrong type, with the earlier keys already copied into
    // p.
    lue = lireCle(j, "X", p.X) && lireCle(j, "Y", p.Y) && lireCle(j, "L", p.L) && lireCle(j, "H", p.H) &&
          lireCle(j, "Dessus", p.Dessus) && lireCle(j, "Verrou", p.Verrou);
  }
  // Plancher de hauteur : celui de kyvTaille, pour qu'une taille permise se relise.
  if (!lue || p.L < largeurMin || p.H < hauteurMin) {
    // Starts again from the defaults, which drops values copied from a half-read file, flags
    // included.
    p = placeEpingle{};
    positionCalculee(p, vue, principal);
    return p;
  }
  // Une fenêtre sans cadre hors de tout écran ne se rattrape pas.
  if (!visible(p, ecrans)) positionCalculee(p, vue, principal);
  return p;
}

std::string scriptEpingle(int port, const std::string& jeton) {
  // encoder() turns each value into a quoted literal, so a quote inside it cannot end the string
  // early. The port is compared as text because location.port is a string. The token is set only
  // in a top-level page on this host and port, not in a frame.
  return "window.KYV_PC = true;\n"
         "window.KYV_EPINGLE = true;\n"
         "window.KYV_VERSION = " +
         encoder(KYV_VERSION) +
         ";\n"
         "if (window.top === window && (location.hostname === \"127.0.0.1\" || location.hostname === "
         "\"localhost\") "
         "&& location.port === " +
         encoder(std::to_string(port)) + ") window.KYV_JETON = " + encoder(jeton) + ";\n";
}

void FenetreEpingle::retenir() {
  plateforme::Rectangle r = w_.Window().rectangle();
  place_.X = r.G;
  place_.Y = r.H;
  place_.L = r.largeur();
  place_.H = r.hauteur();
}

void FenetreEpingle::ecrire() {
  // Un échec d'écriture est ignoré : la fenêtre continue.
  (void)ecrireJSON(fichier_, versJson(place_));
}

void FenetreEpingle::appliquerDessus() {
  plateforme::FenetreWeb& f = w_.Window();
  f.garderDessus(place_.Dessus);
  f.deplacer(place_.X, place_.Y);
  f.redimensionner(place_.L, place_.H);
}

void FenetreEpingle::lier() {
  w_.Bind("kyvBouger", [this](int dx, int dy) {
    if (place_.Verrou) return;
    // Starts from the window's real position, not from place_, which is stale during a drag.
    // Nothing is saved until kyvRetenir.
    plateforme::Rectangle r = w_.Window().rectangle();
    w_.Window().deplacer(r.G + dx, r.H + dy);
  });
  w_.Bind("kyvTaille", [this](int dw, int dh) {
    if (place_.Verrou) return;
    plateforme::Rectangle r = w_.Window().rectangle();
    // Shrinking stops at the minimum: a width of 250 with dw = -30 gives 240, not 220.
    w_.Window().redimensionner(std::max(largeurMin, r.largeur() + dw),
                               std::max(hauteurMin, r.hauteur() + dh));
  });
  w_.Bind("kyvRetenir", [this] {
    if (place_.Verrou) return;
    retenir();
    ecrire();
  });
  w_.Bind("kyvDessus", [this](bool on) {
    // Needed first: appliquerDessus() moves the window to place_, so without this it would jump
    // back to the last place kept.
    retenir();
    place_.Dessus = on;
    appliquerDessus();
    ecrire();
    return place_.Dessus;
  });
  w_.Bind("kyvEstDessus", [this] { return place_.Dessus; });
  w_.Bind("kyvVerrou", [this](bool on) {
    // Locking keeps the place of that moment. When already locked, place_ is left alone, since
    // moves are refused anyway.
    if (!place_.Verrou) retenir();
    place_.Verrou = on;
    ecrire();
    return place_.Verrou;
  });
  w_.Bind("kyvEstVerrou", [this] { return place_.Verrou; });
  w_.Bind("kyvFermer", [this] {
    // The rectangle is read while the window still exists, and the place is saved even when
    // locked.
    retenir();
    ecrire();
    w_.Destroy();
  });
  w_.Bind("kyvOuvrirSOLK", [this] {
    if (ouvrirSOLK_) ouvrirSOLK_();
  });
}

std::string ligneCapture(const std::string& fond, bool reussie, int w, int h, const ImageRGBA& image) {
  char debut[96];
  std::snprintf(debut, sizeof debut, " printwindow=%d taille=%dx%d", reussie ? 1 : 0, w, h);
  // The points sit one pixel inside the corners: for 380 × 640 they are (1,1), (1,638) and the
  // middle (190,320).
  return "fond=" + fond + debut + " coinHG=" + pixel(image, 1, 1) + " coinBG=" + pixel(image, 1, h - 2) +
         " milieu=" + pixel(image, w / 2, h / 2);
}

int modeEpingle(const ContexteEpingle& ctx, const std::vector<std::string>& arguments) {
  Plateforme& p = ctx.plateforme;
  const std::string vue = vueEpingle(arguments);
  // at() cannot throw here, since vueEpingle() returns "" or a key of this map.
  const std::string titre = titresEpingle.at(vue);

  // The lock name carries the view, so different views can be open together. A second start of the
  // same view brings the first window forward and ends with code 0.
  if (!ctx.verrou("Kyv.Epingle" + (vue.empty() ? "" : "." + vue))) {
    if (auto f = p.fenetres.trouverFenetre("webview", titre)) p.fenetres.ramenerDevant(*f);
    return 0;
  }
  auto port = ctx.lancerServeur();
  if (!port) {
    ctx.messageErreur("SOLK n’a pas réussi à démarrer.");
    return 1;
  }
  ::setenv("WEBVIEW2_USER_DATA_FOLDER", (ctx.dossierRacine + "/WebView2-epingle").c_str(), 1);
  ::setenv("WEBVIEW2_DEFAULT_BACKGROUND_COLOR", "00000000", 1);

  const std::string donnees = ctx.dossierRacine + "/donnees";
  const std::string fichier = fichierPlace(donnees, vue);
  // With no primary screen reported, a 1920 × 1080 one is assumed so that a position can still be
  // computed.
  plateforme::Rectangle principal =
      p.fenetres.ecranPrincipal().value_or(plateforme::Rectangle{0, 0, 1920, 1080});
  placeEpingle place = chargerPlace(fichier, vue, principal, p.fenetres.ecrans());

  WindowExStyle = 0x200000;
  HostOptions o;
  o.debugMode = false;
  o.focusOnActivate = true;
  o.title = titre;
  o.width = unsigned(place.L);
  o.height = unsigned(place.H);
  o.iconResource = 1;
  o.centered = false;
  auto w = NewWithOptions(p.fenetres, o, *port);
  if (!w) {
    ctx.messageErreur(messageFenetre);
    return 1;
  }
  sansBarreDEtat(*w);
  // Fond transparent : la page arrondie se voit seule (avec un compositeur).
  std::string fond = "pas essayé";
  // La vue a toujours sa couleur de fond : la « seconde interface » ne manque jamais.
  fond = "controller2 ok, erreur=" + w->Window().poserCouleurFond({0, 0, 0, 0}).value_or("<nil>");
  if (auto c = w->Window().lireCouleurFond()) {
    char relu[64];
    std::snprintf(relu, sizeof relu, " relu A=%d R=%d G=%d B=%d", c->A, c->R, c->G, c->B);
    fond += relu;
  }
  w->Window().sansCadre();
  // Instance de test ou édition administrateur : pas de bouton dans la barre des tâches.
  w->Window().sansBarreDesTaches(instanceDeTest());

  // Without a main window to bring forward, the same executable is started with no arguments,
  // hence without the one that leads here.
  FenetreEpingle fenetre(*w, place, fichier, [&p] {
    if (auto f = p.fenetres.trouverFenetre("webview", titreFenetre()))
      p.fenetres.ramenerDevant(*f);
    else
      (void)p.processus.lancerDetache(p.processus.executable(), {});
  });
  fenetre.appliquerDessus();

  // Capture de diagnostic, quelques secondes après le départ, sur le fil de la fenêtre.
  std::mutex mu;
  std::condition_variable cv;
  bool fin = false;
  std::thread capture;
  const std::string photo = variable("KYV_EPINGLE_PHOTO");
  if (instanceDeTest() && !photo.empty()) {
    int64_t s = 7;
    std::string t = variable("KYV_EPINGLE_PHOTO_S");
    int64_t n = 0;
    auto [fin_, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole text must be a number of at least 1: "12" gives 12 seconds, while "12s", "0" or
    // nothing keeps 7.
    if (ec == std::errc() && fin_ == t.data() + t.size() && n >= 1) s = n;
    capture = std::thread([&, s] {
      std::unique_lock<std::mutex> v(mu);
      // True means fin was set before the delay ran out: the window has closed and there is
      // nothing to capture.
      if (horloge().attendreJusqua(v, cv, maintenant() + s * 1000, [&] { return fin; })) return;
      WebView* vue = w.get();
      // Strings are captured by copy because this thread may end before the window's thread runs
      // the block.
      vue->Dispatch([vue, photo, fond] {
        plateforme::Rectangle r = vue->Window().rectangle();
        vue->Window().capturer([photo, fond, r](std::optional<ImageRGBA> img) {
          bool reussie = img.has_value();
          // A failed capture still yields a zeroed image of the window's size, so both files are
          // attempted and the report says printwindow=0.
          ImageRGBA image = img.value_or(ImageRGBA{
              r.largeur(), r.hauteur(), std::vector<uint8_t>(size_t(r.largeur()) * r.hauteur() * 4)});
          (void)ecrireFichierAtomique(photo, encoderPNG(image));
          (void)ecrireFichierAtomique(photo + ".txt",
                                      ligneCapture(fond, reussie, r.largeur(), r.hauteur(), image) + "\n");
        });
      });
    });
  }

  // Script and bindings come before Navigate so that the page finds them when it loads.
  w->Init(scriptEpingle(*port, lireJetonLocal(donnees)));
  fenetre.lier();
  std::string page = "http://127.0.0.1:" + std::to_string(*port) + "/?epingle=1";
  if (!vue.empty()) page += "&vue=" + vue;
  w->Navigate(page);
  w->Run();
  {
    // Set under mu so that the change cannot fall between the thread's test of fin and its wait,
    // which would lose the wake-up.
    std::lock_guard<std::mutex> g(mu);
    fin = true;
  }
  cv.notify_all();
  // The thread uses the raw pointer from w, so it must have ended before the window is destroyed.
  if (capture.joinable()) capture.join();
  w->Destroy();
  return 0;
}

}  // namespace kyv
