// Exécuteur des réactions sous une horloge manuelle : les back ends de test
// notent chaque exécution (type, multiplicité, instant virtuel) ; le banc
// avance l'horloge d'échéance en échéance jusqu'à ce que tout soit fini.
#include "rules/execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "core/horloge.h"
#include "core/tache.h"
#include "fakes/plateforme.h"
#include "rules/banc_regles.h"
#include "rules/calme_executeur.h"
#include "rules/hook.h"

namespace kyv::test {
namespace {

// Le départ par défaut de HorlogeManuelle, celui du banc.
constexpr int64_t depart = 1'700'000'000'000;

// Builds the smallest rule the executor accepts here. The name is derived from the id, so "r1"
// gives "Règle r1", which the journal test compares literally. `reactions` is taken by value and
// moved, so a caller may keep reusing its own copy.
Json regleAvec(Json reactions, const std::string& id = "r1") {
  return Json{{"id", id}, {"nom", "Règle " + id}, {"actif", true}, {"reactions", std::move(reactions)}};
}

// Puts fake back ends over the executor and records what reaches them. `sys_` and `horloge_` come
// from the base class. The types `points`, `regle` and `attente` get no fake here, so tests using
// them go through the executor's own handling.
class BancExecution : public SystemeSousHorloge {
 protected:
  // The names listed here become known to the executor before a test launches anything. A test
  // that needs a type without a back end has to disconnect it again, as TypesSansBackEnd does with
  // `obs`.
  BancExecution() {
    for (const char* type :
         {"son", "tts", "qvn", "obs", "rcon", "battle", "overlay", "webhook", "clavier", "programme"})
      enregistrer(type);
  }
  // Le Systeme part avant ce que ses back ends touchent.
  ~BancExecution() override { sys_.reset(); }

  // One recorded call. `fin` stays at -1 while the call is running, which is how the back end
  // finds the entry it has to close.
  struct Appel {
    std::string type;
    int64_t fois;
    int64_t debut;  // ms depuis le départ
    int64_t fin;
  };

  // Un back end qui note l'appel, dure `durees[type]` ms virtuelles (un son
  // seulement quand il faut l'attendre) et échoue à l'appel `echecA[type]`.
  void enregistrer(const std::string& type) {
    // Runs on the executor's side, possibly in several tasks at once, hence the lock around the
    // shared records. The entry is written before the virtual sleep, so a call still in progress,
    // or one that will fail, already appears in the trace.
    sys_->executeur.brancher(type, [this, type](const Json& reaction, const Evt&, int64_t fois) -> Issue {
      int64_t debut = horloge_->maintenant() - depart;
      int64_t duree = 0;
      size_t rang;
      {
        // Held just long enough to read the duration, take the rank and add the entry. Keeping it
        // during the sleep below would block the other back ends, and the bench could not see the
        // executor settle.
        std::lock_guard<std::mutex> g(mu_);
        duree = durees_[type];
        // Counts earlier calls of the same type before adding this one, so the first call has rank
        // 0. `echecA_` uses the same numbering: the value 2 makes the third call fail.
        rang = std::count_if(appels_.begin(), appels_.end(), [&](const Appel& a) { return a.type == type; });
        appels_.push_back({type, fois, debut, -1});
      }
      if (type == "son" && !vrai(reaction, "attendre")) duree = 0;
      // Sleeps on the manual clock, so the call ends when the bench moves the time forward and no
      // real time passes. A duration of 0 skips the sleep and the call ends at its starting
      // instant.
      if (duree > 0) sys_->executeur.dormirJusqua(horloge_->maintenant() + duree);
      std::lock_guard<std::mutex> g(mu_);
      for (auto& a : appels_)
        if (a.type == type && a.debut == debut && a.fin < 0) a.fin = horloge_->maintenant() - depart;
      // The `count` test must come first: `operator[]` alone would insert a 0 for a type with no
      // planned failure, and its first call would then fail. The failure is returned after the
      // virtual duration has elapsed.
      if (echecA_.count(type) && echecA_[type] == static_cast<int>(rang))
        return std::string("panne de " + type);
      return std::nullopt;
    });
  }

  // Waits until the executor has nothing left to do at the present instant, without moving the
  // clock. The result gives the number of active tasks and the next deadline.
  Executeur::Repos calme() { return test::attendreCalme(sys_->executeur); }
  void derouler() { test::deroulerTaches(sys_->executeur, *horloge_); }

  // Launches and then runs everything to its end, so the calls and the journal can be read
  // straight after. The clock stays wherever the last deadline left it; a test that needs absolute
  // instants again must reset it.
  void tirer(const Json& regle, Evt e, int64_t n) {
    sys_->executeur.lancer(regle, std::move(e), n);
    derouler();
  }

  // "type×fois@debut" dans l'ordre des débuts (l'ordre des appels à instant égal).
  std::vector<std::string> trace() {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Appel> a = appels_;
    // The sort has to be stable: calls with the same start keep the order in which they were
    // recorded, and this is the one trace of their order that remains.
    std::stable_sort(a.begin(), a.end(), [](const Appel& x, const Appel& y) { return x.debut < y.debut; });
    std::vector<std::string> r;
    for (auto& x : a) r.push_back(x.type + "×" + std::to_string(x.fois) + "@" + std::to_string(x.debut));
    return r;
  }

  std::vector<Appel> appels() {
    std::lock_guard<std::mutex> g(mu_);
    return appels_;
  }

  void poserScenes(std::vector<Json> regles) {
    // Exclusive lock, because executor tasks may read the scenes to find a chained rule. The whole
    // list is replaced by a single scene, so an id not passed here cannot be found afterwards.
    std::unique_lock<std::shared_mutex> g(sys_->magasin.mu);
    Scene s;
    s.id = "s1";
    s.nom = "Scène";
    s.regles = std::move(regles);
    sys_->magasin.scenes = {s};
  }

  Json journal() { return sys_->moteur.journalReactions(); }

  // Guards the three containers below against the back ends, which run in other threads. Tests
  // fill `durees_` and `echecA_` while nothing is running, before the launch that uses them.
  std::mutex mu_;
  std::vector<Appel> appels_;
  std::map<std::string, int64_t> durees_;
  std::map<std::string, int> echecA_;
};

// Répétitions, partage du compte sous le plafond et lots des crochets de jeu.
TEST(PlanExecutions, RepetitionsPlafondEtLots) {
  // An empty `attendu` means that the loop computes the distribution for a ceiling of 30.
  // Otherwise the values are literal: 1001 over three batches gives 333 with 2 left over, so the
  // first two batches carry 334.
  struct Cas {
    const char* nom;
    std::string type, repetition;
    int64_t n;
    bool regroupable;
    double plafond;
    std::vector<int64_t> attendu;  // multiplicités, dans l'ordre
    bool regroupees;
  } table[] = {
      {"un webhook par cadeau, 40 sous 30 : 10 doubles", "webhook", "", 40, false, 30, {}, false},
      {"plafond 1 : un appel porte tout", "webhook", "", 40, false, 1, {40}, false},
      {"plafond 0 ou moins : 30", "clavier", "", 31, false, 0, {}, false},
      {"plafond tronqué (0,9 vaut 0, donc 30)", "rcon", "", 31, false, 0.9, {}, false},
      {"crochet de jeu : un appel pour 40", "webhook", "", 40, true, 30, {40}, true},
      {"crochet de jeu : 1200 en trois de 400", "webhook", "", 1200, true, 30, {400, 400, 400}, true},
      {"crochet de jeu : 1001 en 334, 334, 333", "webhook", "", 1001, true, 30, {334, 334, 333}, true},
      {"un lot seulement sans répétition écrite", "webhook", "fois", 3, true, 30, {1, 1, 1}, false},
      {"points : une exécution de multiplicité n", "points", "", 3, false, 30, {3}, false},
      {"une : une exécution de multiplicité n", "rcon", "une", 7, false, 30, {7}, false},
      {"fois : une exécution par compte", "tts", "fois", 4, false, 30, {1, 1, 1, 1}, false},
      {"répétition inconnue : celle du type", "clavier", "souvent", 2, false, 30, {1, 1}, false},
      {"son : une exécution", "son", "", 5, false, 30, {5}, false},
      {"compte 1", "webhook", "", 1, true, 30, {1}, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.nom);
    Executions p = planExecutions(c.type, c.repetition, c.n, c.regroupable, c.plafond);
    std::vector<int64_t> fois;
    for (int64_t i = 0; i < p.nombre; ++i) fois.push_back(p.foisDe(i));
    std::vector<int64_t> attendu = c.attendu;
    // For n = 40, 40 % 30 = 10 and 40 / 30 = 1: ten executions carry 2 and twenty carry 1, which
    // makes 40. For n = 31, one carries 2 and twenty-nine carry 1.
    if (attendu.empty()) {
      // Les cas plafonnés à 30 : r mod 30 exécutions doubles d'abord.
      int64_t plus = c.n % 30;
      for (int64_t i = 0; i < 30; ++i) attendu.push_back(c.n / 30 + (i < plus ? 1 : 0));
    }
    EXPECT_EQ(fois, attendu);
    EXPECT_EQ(p.regroupees, c.regroupees);
    // Checked separately from the distribution: however the count is split, no unit may be lost or
    // added, otherwise a gift would be worth more or less than what was sent.
    int64_t somme = 0;
    for (int64_t f : fois) somme += f;
    EXPECT_EQ(somme, c.n) << "les multiplicités font le compte";
  }
}

// The default applies when the key is missing or when the value is not an object. A key that is
// present but null or unreadable gives 0, so a caller cannot use the default to catch bad text.
TEST(NombreOuDefaut, AbsentDiffereDeZero) {
  Json o = {{"zero", 0}, {"texte", "12.5"}, {"nul", nullptr}, {"mot", "abc"}};
  EXPECT_EQ(nombreOuDefaut(o, "absente", 7), 7);
  EXPECT_EQ(nombreOuDefaut(o, "zero", 7), 0);
  EXPECT_EQ(nombreOuDefaut(o, "texte", 7), 12.5);
  EXPECT_EQ(nombreOuDefaut(o, "nul", 7), 0) << "présente, même nulle";
  EXPECT_EQ(nombreOuDefaut(o, "mot", 7), 0);
  EXPECT_EQ(nombreOuDefaut(Json::array(), "zero", 7), 7);
}

TEST(JeuDuHook, SeulementLesCrochetsLocaux) {
  struct Cas {
    const char* adresse;
    const char* jeu;
  } table[] = {
      {"http://localhost:8832/hook/tetris/pluie", "tetris"},
      {"http://127.0.0.1:1/hook/tetris/pluie?x=1", "tetris"},
      {"http://[::1]:8832/hook/mon%20jeu/a/b", "mon jeu"},
      {"http://127.0.0.1/hook/tetris/pluie/", "tetris"},
      {"http://exemple.test/hook/tetris/pluie", ""},
      {"http://127.0.0.2/hook/tetris/pluie", ""},
      {"http://localhost:8832/hook/tetris", ""},
      {"http://localhost:8832/hook//pluie", ""},
      {"http://localhost:8832/crochet/tetris/pluie", ""},
      {"http://localhost:8832/hook/%ZZ/pluie", ""},
      {"pas une adresse", ""},
      {"", ""},
  };
  for (const auto& c : table) EXPECT_EQ(jeuDuHook(c.adresse), c.jeu) << c.adresse;
}

// L'ordre et les instants d'un déclenchement, à la milliseconde virtuelle près.
TEST_F(BancExecution, OrdreEtInstants) {
  // Delays accumulate along the list. With a 1500 ms awaited sound and a 2 s delay on the webhook,
  // both the webhook and the voice written after it start at 3500. With a 100 ms press and an
  // interval of 250.9, the next press starts at 100 + 250 = 350.
  struct Cas {
    const char* nom;
    Json reactions;
    int64_t n;
    std::map<std::string, int64_t> durees;
    std::vector<std::string> attendu;
  } table[] = {
      {"touche répétée : 120 ms entre deux appuis",
       Json::array({{{"type", "clavier"}, {"touches", "F1"}}}),
       4,
       {},
       {"clavier×1@0", "clavier×1@120", "clavier×1@240", "clavier×1@360"}},
      {"webhook répété : 60 ms entre deux appels",
       Json::array({{{"type", "webhook"}, {"url", "http://exemple.test/x"}}}),
       3,
       {},
       {"webhook×1@0", "webhook×1@60", "webhook×1@120"}},
      {"la pause compte depuis la fin de l'appui (intervalle tronqué)",
       Json::array({{{"type", "clavier"}, {"intervalle", 250.9}}}),
       3,
       {{"clavier", 100}},
       {"clavier×1@0", "clavier×1@350", "clavier×1@700"}},
      {"son attendu puis webhook retardé : tout compte depuis la fin du son",
       Json::array(
           {{{"type", "son"}, {"attendre", true}}, {{"type", "webhook"}, {"delai", 2}}, {{"type", "tts"}}}),
       1,
       {{"son", 1500}},
       {"son×1@0", "tts×1@3500", "webhook×1@3500"}},
      {"le délai sur la voix : le webhook part à la fin du son",
       Json::array(
           {{{"type", "son"}, {"attendre", true}}, {{"type", "webhook"}}, {{"type", "tts"}, {"delai", 2}}}),
       1,
       {{"son", 1500}},
       {"son×1@0", "webhook×1@1500", "tts×1@3500"}},
      {"un son sans attente ne retient rien",
       Json::array({{{"type", "son"}}, {{"type", "clavier"}}}),
       1,
       {{"son", 1500}},
       {"clavier×1@0", "son×1@0"}},
      {"attente entre deux touches",
       Json::array({{{"type", "clavier"}}, {{"type", "attente"}, {"secondes", 5}}, {{"type", "clavier"}}}),
       1,
       {},
       {"clavier×1@0", "clavier×1@5000"}},
      {"la seconde touche ne part jamais avant la fin de la première",
       Json::array({{{"type", "clavier"}}, {{"type", "attente"}, {"secondes", 5}}, {{"type", "clavier"}}}),
       1,
       {{"clavier", 6000}},
       {"clavier×1@0", "clavier×1@6000"}},
      {"une attente négative avance la suite, la file garde l'ordre",
       Json::array({{{"type", "webhook"}, {"delai", 3}},
                    {{"type", "attente"}, {"secondes", -3}},
                    {{"type", "clavier"}},
                    {{"type", "tts"}}}),
       1,
       {},
       {"tts×1@0", "webhook×1@3000", "clavier×1@3000"}},
      {"les délais s'additionnent, un délai négatif ne compte pas",
       Json::array({{{"type", "overlay"}, {"delai", 1.5}},
                    {{"type", "obs"}, {"delai", -4}},
                    {{"type", "qvn"}, {"delai", "0.5"}}}),
       1,
       {},
       {"obs×1@1500", "overlay×1@1500", "qvn×1@2000"}},
      {"entrées désactivées et non-objets sautées, leur délai aussi",
       Json::array(
           {{{"type", "clavier"}, {"desactive", true}, {"delai", 9}}, "texte", 3, {{"type", "rcon"}}}),
       1,
       {},
       {"rcon×1@0"}},
      {"des attentes démesurées s'additionnent sans déborder",
       [] {
         // 1e13 s is 1e16 ms, and ten thousand of them make 1e20 ms, beyond the 9.2e18 or so that
         // an int64_t holds. The negative half then brings the total back to zero, so the voice is
         // expected at 0.
         Json r = Json::array({{{"type", "clavier"}}});
         for (double s : {1e13, -1e13})
           for (int i = 0; i < 10'000; ++i) r.push_back({{"type", "attente"}, {"secondes", s}});
         r.push_back({{"type", "tts"}});
         return r;
       }(),
       1,
       {},
       {"clavier×1@0", "tts×1@0"}},
      {"multiplicité : la voix une fois pour n, le jeu une fois pour n",
       Json::array({{{"type", "tts"}}, {{"type", "qvn"}}}),
       6,
       {},
       {"qvn×6@0", "tts×6@0"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.nom);
    {
      // Each case starts from an empty record and its own durations. Without the clear, calls of
      // the previous case would appear in this trace.
      std::lock_guard<std::mutex> g(mu_);
      appels_.clear();
      durees_ = c.durees;
    }
    // The previous case left the clock at its last deadline, while expected instants count from
    // `depart`. The reset must come before the launch, which computes its deadlines from the
    // present time.
    horloge_->regler(depart);
    tirer(regleAvec(c.reactions), evtDe("chat", "v1"), c.n);
    auto t = trace();
    // À instant égal, les tâches à part se croisent librement : on compare sans leur ordre.
    auto cle = [](const std::string& s) { return std::make_pair(std::stoll(s.substr(s.find('@') + 1)), s); };
    // Sorts by the number after "@" and then by text, so that 500 would come before 3500. Applied
    // to both sides, it hides the order of calls sharing an instant, including those on the queue;
    // the next test checks that order.
    auto trie = [&](std::vector<std::string> v) {
      std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) { return cle(a) < cle(b); });
      return v;
    };
    EXPECT_EQ(trie(t), trie(c.attendu));
  }
}

// Sur la file, l'ordre écrit tient même à instant égal.
TEST_F(BancExecution, LaFileGardeLOrdreEcrit) {
  // Keys and webhooks alternate with no delay, so the six calls are due at the same instant.
  // Getting them back alternating shows that the two types share one queue instead of having one
  // each.
  Json reactions = Json::array();
  for (int i = 0; i < 6; ++i)
    reactions.push_back({{"type", i % 2 ? "webhook" : "clavier"}, {"touches", std::to_string(i)}});
  tirer(regleAvec(reactions), evtDe("chat"), 1);
  std::vector<std::string> types;
  for (auto& a : appels()) types.push_back(a.type);
  EXPECT_EQ(types,
            (std::vector<std::string>{"clavier", "webhook", "clavier", "webhook", "clavier", "webhook"}));
}

// 64 places : la programmation attend que l'ouvrier en libère une.
TEST_F(BancExecution, FileDeSoixanteQuatrePlaces) {
  durees_["clavier"] = 1000;
  Json reactions = Json::array();
  for (int i = 0; i < 70; ++i) reactions.push_back({{"type", "clavier"}});
  // Uses `lancer` and not `tirer`, because the state to observe exists before the clock moves: the
  // first press is still lasting its 1000 virtual milliseconds and the queue is full.
  sys_->executeur.lancer(regleAvec(reactions), evtDe("chat"), 1);
  auto r = calme();
  // L'ouvrier presse la première touche, 64 attendent, le déclenchement attend une place.
  EXPECT_EQ(r.actives, 2);
  derouler();
  auto a = appels();
  // Stops the test here if a press was lost while the launch was waiting for a place. The starts
  // then follow one another without a gap, from 0 to 69000, since a press without repetition adds
  // no pause.
  ASSERT_EQ(a.size(), 70u);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].debut, static_cast<int64_t>(i) * 1000);
}

TEST_F(BancExecution, LotsDesCrochetsDeJeu) {
  // The method is in lower case on purpose: the three batches below are obtained only if "post" is
  // recognised as POST.
  Json hook = {{"type", "webhook"}, {"url", "http://127.0.0.1:8832/hook/tetris/pluie"}, {"methode", "post"}};
  tirer(regleAvec(Json::array({hook})), cadeau("v1", 1200), 1200);
  // 1200 gives three batches of 400 at the same instant. Batches do not get the 60 ms pause that
  // separates ordinary webhook repetitions.
  EXPECT_EQ(trace(), (std::vector<std::string>{"webhook×400@0", "webhook×400@0", "webhook×400@0"}));

  // The base case is a local hook with an empty body and a real gift; the following ones vary the
  // method, body, address or event. Grouping needs them to agree together, and a body made of
  // blanks counts as empty. The predicate is called directly, so nothing is launched.
  struct Cas {
    const char* nom;
    Json reaction;
    Evt e;
    bool regroupable;
  } table[] = {
      {"crochet local, corps vide", hook, cadeau("v1", 40), true},
      {"PUT", Json{{"type", "webhook"}, {"url", hook["url"]}, {"methode", "PUT"}}, cadeau("v1", 40), true},
      {"méthode absente", Json{{"type", "webhook"}, {"url", hook["url"]}}, cadeau("v1", 40), true},
      {"corps blanc", Json{{"type", "webhook"}, {"url", hook["url"]}, {"corps", "  \n"}}, cadeau("v1", 40),
       true},
      {"GET", Json{{"type", "webhook"}, {"url", hook["url"]}, {"methode", "GET"}}, cadeau("v1", 40), false},
      {"corps écrit", Json{{"type", "webhook"}, {"url", hook["url"]}, {"corps", "{}"}}, cadeau("v1", 40),
       false},
      {"autre hôte", Json{{"type", "webhook"}, {"url", "http://exemple.test/hook/tetris/pluie"}},
       cadeau("v1", 40), false},
      {"pas un cadeau", hook, evtDe("like", "v1"), false},
      {"cadeau sans partie cadeau", hook, evtDe("gift", "v1"), false},
  };
  for (const auto& c : table) EXPECT_EQ(webhookRegroupable(sys_->contexteRegles, c.reaction, c.e), c.regroupable) << c.nom;
}

TEST_F(BancExecution, PlafondDesRepetitions) {
  // With a ceiling of 4, a count of 10 gives four executions: 10 / 4 = 2 with 2 left over, hence
  // 3, 3, 2, 2. The ceiling is read from the settings, and the address is not a local hook, so the
  // usual 60 ms pauses apply.
  sys_->magasin.changerReglages({{"regles", {{"maxRepetitions", 4}}}});
  tirer(regleAvec(Json::array({{{"type", "webhook"}, {"url", "http://exemple.test/x"}}})), cadeau("v1", 10),
        10);
  EXPECT_EQ(trace(),
            (std::vector<std::string>{"webhook×3@0", "webhook×3@60", "webhook×2@120", "webhook×2@180"}));
}

// Une répétition réussie écrit une entrée ; un échec écrit la sienne et arrête.
TEST_F(BancExecution, JournalDesRepetitions) {
  Evt e = evtDe("chat", "v1");
  e.user->nick = "Pseudo v1";  // le journal porte le pseudo, pas l'identifiant
  e.test = true;
  tirer(regleAvec(Json::array({{{"type", "clavier"}}})), e, 10);
  // Ten presses took place, yet the journal below holds a single entry: successes of one
  // repetition are merged, so a large count does not flood the journal.
  EXPECT_EQ(appels().size(), 10u);
  Json j = journal();
  ASSERT_EQ(j.size(), 1u) << j.dump();
  EXPECT_EQ(j[0]["regle"], "Règle r1");
  EXPECT_EQ(j[0]["regleId"], "r1");
  EXPECT_EQ(j[0]["type"], "clavier");
  EXPECT_EQ(j[0]["ok"], true);
  EXPECT_EQ(j[0]["test"], true);
  EXPECT_EQ(j[0]["pseudo"], "Pseudo v1");
  EXPECT_FALSE(j[0].contains("message"));
  EXPECT_TRUE(j[0].contains("ts"));

  // Ranks 0 and 1 succeed and rank 2 fails, so the seven remaining executions do not start. The
  // journal gains two entries, one for the successes and one for the failure, which makes three
  // with the keyboard entry above.
  echecA_["rcon"] = 2;
  tirer(regleAvec(Json::array({{{"type", "rcon"}}}), "r2"), evtDe("chat"), 10);
  int rcon = 0;
  // Filters by type because `appels_` still holds the ten keyboard calls of the first launch.
  for (auto& a : appels()) rcon += a.type == "rcon";
  EXPECT_EQ(rcon, 3) << "l'échec arrête la répétition";
  j = journal();
  ASSERT_EQ(j.size(), 3u) << j.dump();
  EXPECT_EQ(j[1]["ok"], true);
  EXPECT_EQ(j[2]["ok"], false);
  EXPECT_EQ(j[2]["message"], "panne de rcon");
  EXPECT_FALSE(j[2].contains("pseudo")) << "pas de spectateur";
}

// Un échec n'arrête pas les autres entrées du déclenchement.
TEST_F(BancExecution, UnEchecNArretePasLesAutres) {
  // Rank 0 fails the first webhook. Its call still shows in the trace, as it is recorded before
  // failing, and the key keeps its own deadline of 1000 ms.
  echecA_["webhook"] = 0;
  tirer(regleAvec(Json::array({{{"type", "webhook"}}, {{"type", "clavier"}, {"delai", 1}}})), evtDe("chat"),
        1);
  EXPECT_EQ(trace(), (std::vector<std::string>{"webhook×1@0", "clavier×1@1000"}));
}

// Aucune réaction n'est perdue en silence.
TEST_F(BancExecution, TypesSansBackEnd) {
  // Removes the fake that the constructor connected. The executor still knows the type, so it must
  // answer with a different message from the one for a type it does not know.
  sys_->executeur.brancher("obs", nullptr);
  struct Cas {
    Json reaction;
    std::string message;
  } table[] = {
      {{{"type", "danse"}}, "réaction inconnue"},
      {{{"type", ""}}, "réaction inconnue"},
      {{{"nom", "sans type"}}, "réaction inconnue"},
      {{{"type", "obs"}}, "réaction « obs » pas encore prise en charge par cette version"},
  };
  for (const auto& c : table) {
    tirer(regleAvec(Json::array({c.reaction})), evtDe("chat"), 1);
    Json j = journal();
    ASSERT_FALSE(j.empty());
    // The journal grows from one case to the next, so the last entry is the one that belongs to
    // this case.
    EXPECT_EQ(j.back()["ok"], false) << c.reaction.dump();
    EXPECT_EQ(j.back()["message"], c.message) << c.reaction.dump();
  }
}

TEST_F(BancExecution, Points) {
  Evt connu = evtDe("chat", "v1");
  connu.ts = horloge_->maintenant();
  // The viewer has to exist before the reaction can credit points. The balance is read afterwards,
  // so whatever this recording may give is already in `avant` and the difference measures the
  // reaction alone.
  sys_->spectateurs.enregistrer(connu);
  int64_t avant = sys_->spectateurs.stats("v1")->points;
  Json points = Json::array({{{"type", "points"}, {"valeur", 5}}});
  tirer(regleAvec(points), connu, 3);
  EXPECT_EQ(sys_->spectateurs.stats("v1")->points, avant + 15) << "une exécution de 3 × 5";

  // Two distinct refusals: an event that names a viewer who is not recorded, then an event with no
  // viewer. Both are written to the journal, which therefore ends with three entries.
  tirer(regleAvec(points), evtDe("chat", "inconnu"), 1);
  EXPECT_EQ(journal().back()["message"], "spectateur inconnu");
  tirer(regleAvec(points), evtDe("chat"), 1);
  EXPECT_EQ(journal().back()["message"], "pas de spectateur");
  Json j = journal();
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["ok"], true);
}

TEST_F(BancExecution, ChainageDeRegles) {
  Json eteinte = regleAvec(Json::array({{{"type", "clavier"}, {"touches", "F2"}}}), "r-eteinte");
  eteinte["actif"] = false;
  // Stores the disabled rule and not "r-partie", whose lookup must fail. The rule launched below
  // is not stored either: the executor works on the rule it is given and uses the scenes for
  // chained ids.
  poserScenes({eteinte});
  tirer(regleAvec(Json::array(
            {{{"type", "regle"}, {"regle", "r-eteinte"}}, {{"type", "regle"}, {"regle", "r-partie"}}})),
        evtDe("chat", "v1"), 5);
  EXPECT_EQ(trace(), (std::vector<std::string>{"clavier×1@0"}))
      << "une règle éteinte se lance, avec le compte 1";
  Json j = journal();
  // One entry for the successful chaining, one for the key it triggered and one for the refusal.
  // The loop looks for the refusal by its content, so the order in which the tasks wrote does not
  // matter.
  ASSERT_EQ(j.size(), 3u) << j.dump();
  bool refus = false;
  for (auto& x : j)
    if (x["ok"] == false) {
      refus = true;
      EXPECT_EQ(x["message"], "la règle à lancer n'existe plus");
    }
  EXPECT_TRUE(refus);
}

// Une règle qui se relance elle-même s'arrête au huitième chaînage.
TEST_F(BancExecution, ChaineBornee) {
  Json boucle = regleAvec(
      Json::array({{{"type", "clavier"}}, {{"type", "regle"}, {"regle", "r-boucle"}, {"delai", 1}}}),
      "r-boucle");
  // The rule must be stored because it finds itself again by its id at each link. The first launch
  // alone would not need it.
  poserScenes({boucle});
  tirer(boucle, evtDe("chat"), 1);
  // The first launch presses once and each of the 8 accepted links presses once more, so 9 in
  // total. The key comes before the link in the list, so the last level still presses before its
  // own link is refused.
  EXPECT_EQ(appels().size(), static_cast<size_t>(profondeurMaxChaine + 1));
  int refus = 0;
  for (auto& x : journal())
    if (x["ok"] == false) {
      ++refus;
      EXPECT_EQ(x["message"], "chaîne de règles trop longue : 8 niveaux au plus");
      EXPECT_EQ(x["type"], "regle");
    }
  EXPECT_EQ(refus, 1);
}

// À l'arrêt, ce qui dort est abandonné sans attendre l'heure.
TEST_F(BancExecution, ArretAbandonneLesAttentes) {
  sys_->executeur.lancer(
      regleAvec(Json::array({{{"type", "clavier"}, {"delai", 3600}}, {{"type", "tts"}, {"delai", 1}}})),
      evtDe("chat"), 1);
  auto r = calme();
  // Delays add up, so the key is due at 3600 s and the voice at 3601 s. The next deadline is the
  // key's, even though the voice has the shorter delay of its own.
  EXPECT_EQ(r.prochaine, depart + 3'600'000);
  // The clock is not moved, so both sleeps have to be interrupted by the stop itself. Neither back
  // end may be called on that way out.
  sys_->executeur.arreter();
  EXPECT_EQ(sys_->executeur.repos().actives, 0);
  EXPECT_TRUE(appels().empty());
  sys_->executeur.lancer(regleAvec(Json::array({{{"type", "clavier"}}})), evtDe("chat"), 1);
  EXPECT_EQ(sys_->executeur.repos().actives, 0) << "plus rien ne part après l'arrêt";
}

}  // namespace
}  // namespace kyv::test
