// Touches : noms et combinaisons, séquence enfoncer-tenir-relâcher sur le faux
// clavier sous une horloge manuelle, réaction "clavier" dans l'exécuteur et
// route de test des touches.
#include "rules/clavier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/horloge.h"
#include "core/tache.h"
#include "fakes/plateforme.h"
#include "rules/calme_executeur.h"

namespace kyv::test {
namespace {

// Checks the keyboard path from text to key events: names and combinations become key codes, a
// combination becomes timed presses and releases on a fake keyboard, and the same sequence is then
// driven by a rule reaction and by an HTTP route. Time comes from a manual clock starting at this
// instant, so the event times in the traces are exact to the millisecond. The direct tests move
// that clock from inside the wait callback given to the Clavier. The Systeme tests leave tasks
// asleep on it and advance it from one deadline to the next. Each fixture installs its clock for
// the whole process and removes it at teardown.
constexpr int64_t depart = 1'700'000'000'000;

// "↓0x11@0" : touche enfoncée (↓) ou relâchée (↑), « e » si étendue, instant depuis `origine`.
std::vector<std::string> trace(const std::vector<FauxClavier::Envoi>& envois, int64_t origine = depart) {
  std::vector<std::string> r;
  for (const auto& e : envois) {
    // A 16-bit code prints at most as 0xFFFF, six characters plus the terminator, so eight bytes
    // are enough.
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", e.code);
    // Times are relative to origine, so a test whose clock has already moved can pass its own
    // starting instant and still compare small numbers.
    r.push_back(std::string(e.relachee ? "↑" : "↓") + code + (e.etendue ? "e" : "") + "@" +
                std::to_string(e.quand - origine));
  }
  return r;
}

TEST(CodeTouche, NomsDeLaTableEtFormesCalculees) {
  struct Cas {
    const char* nom;
    uint16_t code;
  } table[] = {
      {"espace", 0x20},
      {"space", 0x20},
      {"entree", 0x0D},
      {"entrée", 0x0D},
      {"enter", 0x0D},
      {"echap", 0x1B},
      {"échap", 0x1B},
      {"esc", 0x1B},
      {"escape", 0x1B},
      {"tab", 0x09},
      {"retour", 0x08},
      {"backspace", 0x08},
      {"suppr", 0x2E},
      {"delete", 0x2E},
      {"inser", 0x2D},
      {"insert", 0x2D},
      {"debut", 0x24},
      {"début", 0x24},
      {"home", 0x24},
      {"fin", 0x23},
      {"end", 0x23},
      {"pageup", 0x21},
      {"pgup", 0x21},
      {"pagedown", 0x22},
      {"pgdn", 0x22},
      {"haut", 0x26},
      {"up", 0x26},
      {"bas", 0x28},
      {"down", 0x28},
      {"gauche", 0x25},
      {"left", 0x25},
      {"droite", 0x27},
      {"right", 0x27},
      {"ctrl", 0x11},
      {"control", 0x11},
      {"shift", 0x10},
      {"maj", 0x10},
      {"alt", 0x12},
      {"win", 0x5B},
      {"windows", 0x5B},
      {"verrmaj", 0x14},
      {"capslock", 0x14},
      {"pause", 0x13},
      {"impr", 0x2C},
      {"printscreen", 0x2C},
      {"plus", 0xBB},
      {"moins", 0xBD},
      {"virgule", 0xBC},
      {"point", 0xBE},
      {"pave+", 0x6B},
      {"pave-", 0x6D},
      {"pave*", 0x6A},
      {"pave/", 0x6F},
      {"pave.", 0x6E},
      // Sans la casse ni les blancs autour, accents compris.
      {"  Entrée\t", 0x0D},
      {"ÉCHAP", 0x1B},
      {"PAVE+", 0x6B},
      {"Ctrl", 0x11},
      // Lettres, chiffres, touches de fonction, pavé numérique.
      {"a", 0x41},
      {"Z", 0x5A},
      {"0", 0x30},
      {"9", 0x39},
      {"f", 0x46},
      {"f1", 0x70},
      {"f5", 0x74},
      {"f12", 0x7B},
      {"F24", 0x87},
      {"f+3", 0x72},
      {"f1x", 0x70},  // la suite des chiffres est ignorée
      {"pave0", 0x60},
      {"pave7", 0x67},
      {"PAVE9", 0x69},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.nom);
    std::string erreur;
    auto code = codeTouche(c.nom, &erreur);
    // ASSERT rather than EXPECT, because the next check dereferences the optional.
    ASSERT_TRUE(code) << erreur;
    EXPECT_EQ(*code, c.code);
  }
}

TEST(CodeTouche, NomsInconnusAvecLeNomTelQueDonne) {
  // Two names in this list are valid on purpose: they show that the neighbouring failures come
  // from the exact spelling, not from a rule that rejects everything short or padded.
  for (const char* nom : {"f25", "f0", "f123", "f-1", "fa", "f", "pave10", "pave", "zz", " zz ", "", "é",
                          "pave+x", "ctrl ", "entree2"}) {
    std::string erreur;
    auto code = codeTouche(nom, &erreur);
    if (std::string(nom) == "f" || std::string(nom) == "ctrl ") {
      EXPECT_TRUE(code) << nom;  // témoins : une lettre, un nom entouré de blancs
      continue;
    }
    SCOPED_TRACE(nom);
    EXPECT_FALSE(code);
    // The message quotes the name untrimmed: " zz " is reported with its own blanks inside the
    // quotation marks.
    EXPECT_EQ(erreur, std::string("touche inconnue : « ") + nom + " »");
  }
}

// A plus separates keys, and empty pieces between separators are skipped, except that "pave+" is
// kept whole when the end, a blank or another plus follows. So "pave++a" reads as pave+, a
// separator, then a, while "pave+x" is one unknown name. Of several unknown names, the first is
// the one reported, blanks included.
TEST(CodeToucheCombinaison, DecoupageEtErreurs) {
  struct Cas {
    const char* combinaison;
    std::vector<uint16_t> codes;  // vide : échec attendu
    const char* erreur;
  } table[] = {
      {"Ctrl + Shift + A", {0x11, 0x10, 0x41}, ""},
      {"ctrl++a", {0x11, 0x41}, ""},
      {"ctrl+", {0x11}, ""},
      {"f5", {0x74}, ""},
      {"espace", {0x20}, ""},
      {"alt+pave+", {0x12, 0x6B}, ""},
      {"ALT+Pave+", {0x12, 0x6B}, ""},
      {"pave++a", {0x6B, 0x41}, ""},
      {"pave+ + pave-", {0x6B, 0x6D}, ""},
      {"a+zz", {}, "touche inconnue : « zz »"},
      {"ctrl + zz ", {}, "touche inconnue : «  zz  »"},
      {"zz+yy", {}, "touche inconnue : « zz »"},
      {"pave +", {}, "touche inconnue : « pave  »"},
      {"pave+x", {}, "touche inconnue : « pave+x »"},
      {"", {}, "aucune touche choisie"},
      {"   ", {}, "aucune touche choisie"},
      {"+", {}, "aucune touche choisie"},
      {"+ ++\t+", {}, "aucune touche choisie"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.combinaison);
    std::string erreur;
    auto codes = codeToucheCombinaison(c.combinaison, &erreur);
    // A combination made only of separators or blanks must fail with its own message, not succeed
    // with an empty list.
    if (c.codes.empty()) {
      EXPECT_FALSE(codes);
      EXPECT_EQ(erreur, c.erreur);
    } else {
      ASSERT_TRUE(codes) << erreur;
      EXPECT_EQ(*codes, c.codes);
    }
  }
}

TEST(ToucheEtendue, FlechesEtPaveDeNavigationSeulement) {
  // Besides the arrows and the navigation keys, the codes that the name table gives for win (0x5B)
  // and pave/ (0x6F) count as extended. Their keypad neighbours such as pave+ (0x6B) and pave7
  // (0x67) do not.
  for (uint16_t c : {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E, 0x5B, 0x6F})
    EXPECT_TRUE(toucheEtendue(c)) << c;
  for (uint16_t c : {0x20, 0x0D, 0x11, 0x10, 0x12, 0x41, 0x60, 0x67, 0x6B, 0x6E, 0x70, 0x2C})
    EXPECT_FALSE(toucheEtendue(c)) << c;
}

// Un Clavier sur le faux clavier ; chaque attente avance l'horloge manuelle
// jusqu'à son échéance et se note.
class BancClavier : public ::testing::Test {
 protected:
  BancClavier() : horloge_(std::make_shared<HorlogeManuelle>(depart)) { definirHorloge(horloge_); }
  ~BancClavier() override { definirHorloge(nullptr); }

  // Builds the wait callback for a Clavier. It receives an absolute deadline, not a duration, and
  // returns true to carry on; false means stop. It captures the fixture, which must outlive the
  // Clavier.
  Clavier::Dormir avancer() {
    return [this](int64_t echeance) {
      // Noted before the clock moves, since the remaining time would read as zero afterwards.
      attentes.push_back(echeance - horloge_->maintenant());
      // The clock is only ever moved forward, so a deadline already reached leaves it where it is.
      if (echeance > horloge_->maintenant()) horloge_->regler(echeance);
      return true;
    };
  }

  std::shared_ptr<HorlogeManuelle> horloge_;
  FauxClavier faux;
  std::vector<int64_t> attentes;
};

// Each press is followed by 12 ms and each release by 8 ms. Presses fall at 0, 12 and 24, the hold
// runs from 36 to 136, and releases follow at 136, 144 and 152. The keyboard is opened and closed
// once for the whole combination.
TEST_F(BancClavier, EnfonceDansLOrdreTientPuisRelacheALEnvers) {
  Clavier clavier(faux, avancer());
  EXPECT_EQ(clavier.appuyer("Ctrl + Shift + A", 100), std::nullopt);
  EXPECT_EQ(trace(faux.envois()), (std::vector<std::string>{"↓0x11@0", "↓0x10@12", "↓0x41@24", "↑0x41@136",
                                                            "↑0x10@144", "↑0x11@152"}));
  EXPECT_EQ(attentes, (std::vector<int64_t>{12, 12, 12, 100, 8, 8, 8}));
  EXPECT_EQ(faux.ouvertures, 1);
  EXPECT_EQ(faux.fermetures, 1);
}

// A hold of zero or less becomes the default 60 ms, and anything above 30 000 ms is cut to that
// limit, INT64_MAX included.
TEST_F(BancClavier, TenueBornee) {
  struct Cas {
    int64_t maintien, tenue;
  } table[] = {{0, 60}, {-5, 60}, {1, 1}, {30'000, 30'000}, {60'000, 30'000}, {INT64_MAX, 30'000}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.maintien);
    // The fixture is shared by all the cases, so the waits of the previous one must go. The clock
    // keeps running on, which is harmless because durations are compared.
    attentes.clear();
    Clavier clavier(faux, avancer());
    EXPECT_EQ(clavier.appuyer("espace", c.maintien), std::nullopt);
    EXPECT_EQ(attentes, (std::vector<int64_t>{12, c.tenue, 8}));
  }
}

TEST_F(BancClavier, FlechesEtenduesChiffresDuPaveNon) {
  // With the default hold, the third press at 24 gives a first release at 24 + 12 + 60 = 96.
  Clavier clavier(faux, avancer());
  EXPECT_EQ(clavier.appuyer("haut+pave7+pave/", 0), std::nullopt);
  EXPECT_EQ(trace(faux.envois()), (std::vector<std::string>{"↓0x26e@0", "↓0x67@12", "↓0x6Fe@24", "↑0x6Fe@96",
                                                            "↑0x67@104", "↑0x26e@112"}));
}

TEST_F(BancClavier, RienNestEnvoyeQuandLaCombinaisonOuLaSortieEchoue) {
  Clavier clavier(faux, avancer());
  EXPECT_EQ(clavier.appuyer("a+zz", 0), "touche inconnue : « zz »");
  EXPECT_EQ(clavier.appuyer("+", 0), "aucune touche choisie");
  // The whole combination is resolved before the keyboard is opened, so even the valid "a" in
  // "a+zz" is never pressed.
  EXPECT_EQ(faux.ouvertures, 0);

  faux.echecOuverture = "aucun affichage";
  EXPECT_EQ(clavier.appuyer("a", 0), "aucun affichage");
  EXPECT_TRUE(faux.envois().empty());
  // An opening that failed must not be paired with a closing.
  EXPECT_EQ(faux.fermetures, 0);
  EXPECT_TRUE(attentes.empty());
}

// Shift is refused at 12, so Ctrl is released at that same instant without the 500 ms hold, and A
// is not tried. The keyboard is still closed, and the refusal comes back as the error.
TEST_F(BancClavier, UneToucheRefuseeRelacheCellesDejaEnfoncees) {
  faux.refusee = 0x10;
  Clavier clavier(faux, avancer());
  EXPECT_EQ(clavier.appuyer("ctrl+shift+a", 500), "touche refusée");
  EXPECT_EQ(trace(faux.envois()), (std::vector<std::string>{"↓0x11@0", "↑0x11@12"}));
  EXPECT_EQ(faux.fermetures, 1);
}

TEST_F(BancClavier, ALArretToutSeRelacheSansTenir) {
  int appels = 0;
  // The first wait succeeds and the second reports a stop. The clock is never moved here, which is
  // why every event is at 0. A stop is not an error: appuyer returns nullopt.
  Clavier clavier(faux, [&](int64_t) { return ++appels > 1 ? false : true; });
  EXPECT_EQ(clavier.appuyer("ctrl+shift+a", 30'000), std::nullopt);
  // Ctrl, puis Shift ; l'arrêt tombe pendant la pause de Shift : A ne descend pas.
  EXPECT_EQ(trace(faux.envois()), (std::vector<std::string>{"↓0x11@0", "↓0x10@0", "↑0x10@0", "↑0x11@0"}));
}

// The first thread is frozen in the middle of its hold while a second one tries to press another
// key on the same Clavier. The first releases at 5024 and 5032 and pauses until 5040, where b goes
// down; b comes up at 5040 + 12 + 60 = 5112.
TEST_F(BancClavier, DeuxCombinaisonsNeSeMelangentJamais) {
  std::mutex mu;
  std::condition_variable cv;
  bool tenue = false, lachee = false;
  Clavier clavier(faux, [&](int64_t echeance) {
    std::unique_lock<std::mutex> l(mu);
    // Only the first combination has a 5 000 ms wait; the second waits 12, 60 and 8 ms, so it
    // never enters this branch.
    if (echeance - horloge_->maintenant() == 5'000) {  // la tenue de la première
      tenue = true;
      cv.notify_all();
      // Waiting gives up mu, which lets the main thread see tenue and later set lachee.
      cv.wait(l, [&] { return lachee; });
    }
    if (echeance > horloge_->maintenant()) horloge_->regler(echeance);
    return true;
  });
  std::thread premiere([&] { clavier.appuyer("ctrl+a", 5'000); });
  {
    std::unique_lock<std::mutex> l(mu);
    // The second thread starts only once the first is known to be holding its keys, otherwise the
    // order of the two would be left to chance.
    cv.wait(l, [&] { return tenue; });
  }
  std::atomic<bool> finie{false};
  std::thread seconde([&] {
    clavier.appuyer("b", 0);
    finie = true;
  });
  // Le temps de laisser la seconde tenter sa chance : elle doit attendre.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(finie);
  EXPECT_EQ(faux.envois().size(), 2u);
  {
    // Changed under the mutex, so the notification cannot slip between the first thread's test of
    // lachee and its going to sleep.
    std::lock_guard<std::mutex> g(mu);
    lachee = true;
  }
  cv.notify_all();
  premiere.join();
  seconde.join();
  // La seconde part quand la première a tout relâché (sa dernière pause comprise).
  EXPECT_EQ(trace(faux.envois()), (std::vector<std::string>{"↓0x11@0", "↓0x41@12", "↑0x41@5024", "↑0x11@5032",
                                                            "↓0x42@5040", "↑0x42@5112"}));
}

// Fractions are dropped towards zero, NaN gives 0, and values too large for an integer keep their
// sign. A plain C++ cast would be undefined for NaN and for those large values.
TEST(MillisecondesEntieres, TronqueEtBorne) {
  EXPECT_EQ(millisecondesEntieres(250.9), 250);
  EXPECT_EQ(millisecondesEntieres(-3.7), -3);
  EXPECT_EQ(millisecondesEntieres(std::nan("")), 0);
  EXPECT_GT(millisecondesEntieres(1e300), 0);
  EXPECT_LT(millisecondesEntieres(-1e300), 0);
}

// Un Systeme sur le faux clavier de la plateforme ; l'exécuteur dort sur
// l'horloge manuelle, que le banc avance d'échéance en échéance.
class BancSysteme : public ::testing::Test {
 protected:
  BancSysteme() : horloge_(std::make_shared<HorlogeManuelle>(depart)) {
    // The clock is installed before the Systeme is built, so whatever reads the time during
    // construction already sees the manual one.
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    routes_.emplace(*sys_);
  }
  ~BancSysteme() override {
    // The Systeme goes first, while the clock its tasks sleep on is still installed.
    sys_.reset();
    definirHorloge(nullptr);
  }

  Executeur::Repos calme() { return test::attendreCalme(sys_->executeur); }
  void derouler() { test::deroulerTaches(sys_->executeur, *horloge_, 10'000); }

  Reponse tester(const std::string& corps, const std::string& methode = "POST") {
    return routes_->servir(methode, "/api/clavier/tester", corps);
  }

  // Declared ahead of sys_, so the folder and the fake platform outlive the Systeme that uses
  // them.
  DossierTemporaire dossier_;
  FaussePlateforme faux_;
  std::shared_ptr<HorlogeManuelle> horloge_;
  std::unique_ptr<Systeme> sys_;
  std::optional<test::RoutesDePage> routes_;
};

TEST_F(BancSysteme, ReactionRepeteeA120msDIntervalle) {
  Json regle = {
      {"id", "r1"},
      {"nom", "Touches"},
      {"reactions", Json::array({{{"type", "clavier"}, {"touches", "ctrl+a"}, {"maintien", 50.9}}})}};
  Evt e;
  e.type = "gift";
  // The last argument is the number of repetitions: three presses. The 50.9 ms hold is truncated
  // to 50, so A comes up at 12 + 12 + 50 = 74.
  sys_->executeur.lancer(regle, e, 3);
  derouler();
  // Chaque appui : 12 + 12 + 50 + 8 + 8 = 90 ms, puis 120 ms de pause.
  EXPECT_EQ(trace(faux_.clavier.envois()),
            (std::vector<std::string>{"↓0x11@0", "↓0x41@12", "↑0x41@74", "↑0x11@82",       //
                                      "↓0x11@210", "↓0x41@222", "↑0x41@284", "↑0x11@292",  //
                                      "↓0x11@420", "↓0x41@432", "↑0x41@494", "↑0x11@502"}));
  Json journal = sys_->moteur.journalReactions();
  // The three repetitions leave a single journal entry.
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["type"], "clavier");
  EXPECT_EQ(journal[0]["ok"], true);
}

TEST_F(BancSysteme, ReactionEnEchecAuJournal) {
  Json regle = {{"id", "r1"},
                {"nom", "Touches"},
                {"reactions", Json::array({{{"type", "clavier"}, {"touches", "a+zz"}}})}};
  sys_->executeur.lancer(regle, Evt{}, 1);
  derouler();
  EXPECT_TRUE(faux_.clavier.envois().empty());
  Json journal = sys_->moteur.journalReactions();
  // A failed reaction is journalled too, with the key error as its message.
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["ok"], false);
  EXPECT_EQ(journal[0]["message"], "touche inconnue : « zz »");
}

TEST_F(BancSysteme, TesterRefuseUneMauvaiseCombinaisonSansRienEnfoncer) {
  struct Cas {
    const char* corps;
    const char* erreur;
  } table[] = {
      {R"({"touches":"+"})", "aucune touche choisie"},
      {R"({"touches":"a+zz","delai":0.1})", "touche inconnue : « zz »"},
      {"pas du json", "aucune touche choisie"},
      {R"({"touches":42})", "aucune touche choisie"},
      {"", "aucune touche choisie"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.corps);
    // Unreadable JSON, an empty body and a non-text value all end up as "no key chosen", answered
    // with 400.
    Reponse r = tester(c.corps);
    EXPECT_EQ(r.statut(), 400);
    EXPECT_EQ(Json::parse(r.corps()).value("erreur", ""), c.erreur);
  }
  // The body is valid here, so the refusal can only come from the method.
  Reponse r = tester(R"({"touches":"a"})", "GET");
  EXPECT_EQ(r.statut(), 405);
  EXPECT_EQ(Json::parse(r.corps()).value("erreur", ""), "POST seulement");
  // Combinations are checked before a task is created, so a refusal leaves nothing pending in the
  // executor.
  EXPECT_EQ(sys_->executeur.repos().actives, 0);
  EXPECT_TRUE(faux_.clavier.envois().empty());
}

// The delay is given in seconds: 1.5 becomes 1 500 ms, zero or a negative value falls back to 3
// 000, and 3 600 is capped at 10 000. The hold keeps its own limits: 45 000 is cut to 30 000, so
// the release comes at 3 000 + 12 + 30 000 = 33 012. The last case also shows that "Touches" is
// accepted for "touches".
TEST_F(BancSysteme, TesterAttendLeDelaiPuisAppuie) {
  struct Cas {
    const char* corps;
    int64_t delai;
    std::vector<std::string> trace;  // depuis la réponse
  } table[] = {
      {R"({"touches":"alt+pave+","maintien":0,"delai":0})",
       3'000,
       {"↓0x12@3000", "↓0x6B@3012", "↑0x6B@3084", "↑0x12@3092"}},
      {R"({"touches":"ctrl+","maintien":200,"delai":1.5})", 1'500, {"↓0x11@1500", "↑0x11@1712"}},
      {R"({"touches":"a","maintien":45000,"delai":-2})", 3'000, {"↓0x41@3000", "↑0x41@33012"}},
      {R"({"Touches":"a","delai":3600})", 10'000, {"↓0x41@10000", "↑0x41@10072"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.corps);
    faux_.clavier.journal.clear();
    // The clock carries over from one case to the next, so each case measures from its own start.
    int64_t t0 = horloge_->maintenant();
    Reponse r = tester(c.corps);
    ASSERT_EQ(r.statut(), 200) << r.corps();
    EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}}));
    // The reply arrives before any key moves. Once the task is asleep, its next deadline is the
    // delay itself, which is checked before time is advanced.
    auto repos = calme();
    EXPECT_EQ(repos.prochaine - t0, c.delai);
    EXPECT_TRUE(faux_.clavier.envois().empty());
    derouler();
    EXPECT_EQ(trace(faux_.clavier.envois(), t0), c.trace);
  }
}

}  // namespace
}  // namespace kyv::test
