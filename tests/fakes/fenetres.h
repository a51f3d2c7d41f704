// Fausses fenêtres web : chaque appel noté, la page simulée par `recevoir`, les
// réveils tournés par `tourner` ou par la boucle.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fenetre.h"

namespace kyv::test {

// Stands in for web windows without any display: calls from the code under test become strings or
// values that a test reads back. Wake-ups go into one queue, which either boucle() or tourner()
// empties, running each function with the mutex released. FaussesFenetres builds these windows,
// keeps a raw pointer to the latest one, and copies a window's records into traces when it is
// destroyed. The factory must therefore outlive its windows. In a window, mu covers the queue, the
// wake-up counter and the end flags, while the recorded calls are written without it.
class FausseFenetreWeb : public plateforme::FenetreWeb {
 public:
  explicit FausseFenetreWeb(plateforme::OptionsFenetreWeb o) : options(std::move(o)) {
    rect = {0, 0, options.largeur, options.hauteur};
  }
  ~FausseFenetreWeb() override {
    // The members are still alive in the destructor body, so the callback can copy the recorded
    // lists.
    if (alaFin) alaFin(*this);
  }
  // Appelée à la destruction, pour qu'un test lise ce qui a été noté.
  std::function<void(const FausseFenetreWeb&)> alaFin;

  void naviguer(const std::string& a) override { navigations.push_back(a); }
  void montrerHtml(const std::string& h) override { navigations.push_back("html:" + h); }
  void executerScript(const std::string& s) override { scripts.push_back(s); }
  void ajouterScriptDemarrage(const std::string& s) override { demarrage.push_back(s); }
  void surMessage(std::function<void(const std::string&)> r) override { rappel = std::move(r); }
  void focus() override { appels.push_back("focus"); }
  void reglerDebogage(bool a) override { appels.push_back(a ? "debogage oui" : "debogage non"); }
  std::optional<std::string> poserCouleurFond(plateforme::COREWEBVIEW2_COLOR c) override {
    // A refusal leaves couleur as it was, and lireCouleurFond() then reports nothing, so one
    // switch simulates a window without background colour support.
    if (!couleurPossible) return "couleur refusée";
    couleur = c;
    return std::nullopt;
  }
  std::optional<plateforme::COREWEBVIEW2_COLOR> lireCouleurFond() override {
    if (!couleurPossible) return std::nullopt;
    return couleur;
  }
  // The callback runs before capturer() returns, on the caller's thread. With capture left empty
  // it receives nullopt, which plays a failed capture.
  void capturer(std::function<void(std::optional<ImageRGBA>)> fin) override { fin(capture); }

  plateforme::Rectangle rectangle() override { return rect; }
  void deplacer(int x, int y) override {
    appels.push_back("deplacer " + std::to_string(x) + " " + std::to_string(y));
    rect = {x, y, x + rect.largeur(), y + rect.hauteur()};
  }
  void redimensionner(int l, int h) override {
    appels.push_back("redimensionner " + std::to_string(l) + " " + std::to_string(h));
    // The top left corner stays in place and the far edges follow: with G = 10 and H = 20, a size
    // of 500 by 300 gives D = 510 and B = 320.
    rect.D = rect.G + l;
    rect.B = rect.H + h;
  }
  void tailleClient(int l, int h) override {
    appels.push_back("tailleClient " + std::to_string(l) + " " + std::to_string(h));
    rect.D = rect.G + l;
    rect.B = rect.H + h;
  }
  void limites(int a, int b, int c, int d) override {
    appels.push_back("limites " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                     " " + std::to_string(d));
  }
  void redimensionnable(bool o) override {
    appels.push_back(o ? "redimensionnable oui" : "redimensionnable non");
  }
  void sansCadre() override { appels.push_back("sansCadre"); }
  void garderDessus(bool o) override { appels.push_back(o ? "dessus oui" : "dessus non"); }
  void sansBarreDesTaches(bool o) override { appels.push_back(o ? "sansBarre oui" : "sansBarre non"); }
  void titre(const std::string& t) override { appels.push_back("titre " + t); }
  // The same number for all fake windows, so it cannot tell two of them apart.
  uint64_t identifiant() override { return 77; }

  // Tourne les réveils jusqu'à la fermeture ou à terminer ; attend ceux des autres fils.
  void boucle() override {
    std::unique_lock<std::mutex> v(mu);
    while (!fermee && !terminee) {
      // The wait releases mu, so other threads can queue work meanwhile. terminee is part of the
      // condition because terminer() queues nothing and would otherwise not end an idle loop.
      cv.wait(v, [&] { return !file.empty() || terminee; });
      while (!file.empty() && !fermee && !terminee) {
        auto f = std::move(file.front());
        file.pop_front();
        // The function runs unlocked because it may call reveiller(), fermer() or terminer(),
        // which take this same non-recursive mutex. The flags are checked again after each one:
        // with A, a close and B queued, A runs, the close ends the loop and B stays in the queue.
        v.unlock();
        f();
        v.lock();
      }
    }
  }
  void fermer() override {
    // Closing goes through the queue, so work queued earlier still runs first and fermee stays
    // false until boucle() or tourner() reaches it. It also adds one to reveils.
    reveiller([this] {
      std::lock_guard<std::mutex> g(mu);
      fermee = true;
    });
  }
  void terminer() override {
    // Unlike fermer(), this takes effect without queuing: functions still waiting are left unrun
    // once the current one returns.
    std::lock_guard<std::mutex> g(mu);
    terminee = true;
    cv.notify_all();
  }
  void reveiller(std::function<void()> r) override {
    std::lock_guard<std::mutex> g(mu);
    ++reveils;
    file.push_back(std::move(r));
    cv.notify_all();
  }

  // La page envoie un message.
  void recevoir(const std::string& texte) {
    if (rappel) rappel(texte);
  }
  // Tourne les réveils en attente, sur ce fil.
  void tourner() {
    // Goes on until the queue is empty, including functions added by those it runs, and does not
    // stop on fermee or terminee. The lock covers just the removal, so a function may queue
    // another.
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard<std::mutex> g(mu);
        if (file.empty()) return;
        f = std::move(file.front());
        file.pop_front();
      }
      f();
    }
  }

  plateforme::OptionsFenetreWeb options;
  std::vector<std::string> navigations, scripts, demarrage, appels;
  std::function<void(const std::string&)> rappel;
  plateforme::Rectangle rect;
  bool couleurPossible = true;
  plateforme::COREWEBVIEW2_COLOR couleur{255, 255, 255, 255};
  std::optional<ImageRGBA> capture;

  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> file;
  int reveils = 0;
  bool fermee = false, terminee = false;
};

class FaussesFenetres : public plateforme::Fenetres {
 public:
  std::unique_ptr<plateforme::FenetreWeb> creer(const plateforme::OptionsFenetreWeb& o) override {
    // Recorded before the success check, so a test can see the requested options even when
    // creation fails.
    creations.push_back(o);
    if (!creationReussie) return nullptr;
    auto f = std::make_unique<FausseFenetreWeb>(o);
    derniere = f.get();
    // Fills traces at destruction. derniere is cleared only if it still points to this window, so
    // destroying an older window does not lose the newer one. A test that replaces alaFin loses
    // both effects.
    f->alaFin = [this](const FausseFenetreWeb& w) {
      traces.push_back({w.appels, w.demarrage, w.navigations, w.scripts, w.couleur});
      if (derniere == &w) derniere = nullptr;
    };
    // Last chance to prepare the window, for example its colour support or its capture, before the
    // code under test receives it.
    if (avantRetour) avantRetour(*f);
    return f;
  }
  std::optional<plateforme::Rectangle> ecranPrincipal() override { return ecran; }
  std::vector<plateforme::Rectangle> ecrans() override {
    // An explicit list wins; otherwise the main screen stands alone, and resetting ecran as well
    // gives an empty list, as with no screen.
    if (!tousLesEcrans.empty()) return tousLesEcrans;
    if (ecran) return {*ecran};
    return {};
  }
  std::vector<plateforme::Rectangle> tousLesEcrans;
  std::optional<uint64_t> trouverFenetre(const std::string& classe, const std::string& titre) override {
    std::lock_guard<std::mutex> g(mu);
    // Noted before the lookup, so unsuccessful searches are recorded too. The key joins class and
    // title with a bar, the form that ouvertes must use.
    recherches.push_back(classe + "|" + titre);
    auto it = ouvertes.find(classe + "|" + titre);
    if (it == ouvertes.end()) return std::nullopt;
    return it->second;
  }
  bool ramenerDevant(uint64_t f) override {
    std::lock_guard<std::mutex> g(mu);
    ramenees.push_back(f);
    return true;
  }
  bool fermerFenetre(uint64_t f) override {
    std::lock_guard<std::mutex> g(mu);
    fermees.push_back(f);
    return true;
  }

  bool creationReussie = false;  // comme sans affichage
  std::function<void(FausseFenetreWeb&)> avantRetour;
  std::vector<plateforme::OptionsFenetreWeb> creations;
  FausseFenetreWeb* derniere = nullptr;  // nul une fois détruite
  // Ce que chaque fenêtre détruite avait noté.
  struct Trace {
    std::vector<std::string> appels, demarrage, navigations, scripts;
    plateforme::COREWEBVIEW2_COLOR couleur;
  };
  std::vector<Trace> traces;
  std::optional<plateforme::Rectangle> ecran = plateforme::Rectangle{0, 0, 1920, 1080};
  std::mutex mu;
  std::map<std::string, uint64_t> ouvertes;  // "classe|titre" → identifiant
  std::vector<std::string> recherches;
  std::vector<uint64_t> ramenees, fermees;
};

}  // namespace kyv::test
