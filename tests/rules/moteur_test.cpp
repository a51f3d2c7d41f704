/*
 * Checks how the engine decides that an event fires a rule, and how many times. Most tests call
 * correspond, conditionsOK or attenteOK directly; others go through surEvt, which applies them to
 * the rules of the scenes in play, and read the firings back with tirs(). Counters, series, ranks
 * and delays stay in the engine between calls, so the order of events in a test matters and a new
 * rule id starts from a clean state. The last tests follow the reaction journal to the hub and to
 * the HTTP route.
 */
#include "rules/moteur.h"

#include <gtest/gtest.h>

#include <limits>

#include "aides/requete_page.h"
#include "app/traiter.h"
#include "core/hub.h"
#include "lives/spectateurs_aides.h"
#include "rules/banc_regles.h"

namespace kyv::test {
namespace {

// Builds an active rule with no reactions, enough for the engine to evaluate it. The id is more
// than a label: engine state is kept under it, so two rules built with the same id share their
// counters and delays.
Json regle(const std::string& id, Json declencheur, Json conditions = Json::array()) {
  return Json{{"id", id},
              {"nom", "R " + id},
              {"actif", true},
              {"declencheur", std::move(declencheur)},
              {"conditions", std::move(conditions)},
              {"reactions", Json::array()}};
}

using MoteurRegles = BancRegles;

// Compteurs à paliers : chaque ligne envoie ses événements à une règle neuve.
TEST_F(MoteurRegles, CompteursAPaliers) {
  // These limits feed the extreme rows. For points with a step of 10, the first gift saturates the
  // counter at max and gives max / 10; the second cannot raise it, hence 0. The third saturates at
  // min, and max + min = -1, which divides to 0: the result is 0 - max / 10, so correspond can
  // return a negative number.
  constexpr int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
  struct Cas {
    const char* nom;
    Json declencheur;
    std::vector<Evt> evts;
    // One expected firing count per event, in sending order. It is not a running total.
    std::vector<int64_t> attendus;
  };
  // Each call returns the multiples of the step passed by that event. In the first row the live
  // total goes 60, 120, 210, 460, so with a step of 100 the results are 0, 1, 1 and 2. Likes are
  // counted for the whole live unless "portee" says otherwise, whereas gifts are counted per
  // viewer by default. A step of 1 also differs: 60 likes fire once, but 4 gifts fire 4 times.
  const std::vector<Cas> cas = {
      {"likes palier 100 pour le live",
       {{"type", "like"}, {"palier", 100}},
       {likes("a", 60), likes("b", 60), likes("a", 90), likes("c", 250)},
       {0, 1, 1, 2}},
      {"likes palier 100 par spectateur",
       {{"type", "like"}, {"palier", 100}, {"portee", "spectateur"}},
       {likes("a", 60), likes("b", 60), likes("a", 60)},
       {0, 0, 1}},
      {"likes sans palier", {{"type", "like"}, {"palier", 1}}, {likes("a", 60)}, {1}},
      {"palier en texte", {{"type", "like"}, {"palier", "100"}}, {likes("a", 150)}, {1}},
      {"cadeau palier 5 par spectateur",
       {{"type", "gift"}, {"quantite", "palier"}, {"palier", 5}},
       {cadeau("a", 3), cadeau("b", 4), cadeau("a", 4)},
       {0, 0, 1}},
      {"cadeau palier 5 pour le live",
       {{"type", "gift"}, {"quantite", "palier"}, {"palier", 5}, {"portee", "live"}},
       {cadeau("a", 3), cadeau("b", 4)},
       {0, 1}},
      {"cadeau sans spectateur compte sous ?",
       {{"type", "gift"}, {"quantite", "palier"}, {"palier", 5}},
       {cadeau("", 3), cadeau("", 3)},
       {0, 1}},
      {"palier 1 : chaque unité",
       {{"type", "gift"}, {"quantite", "palier"}, {"palier", 1}},
       {cadeau("a", 4)},
       {4}},
      {"envoi : une fois par événement", {{"type", "gift"}, {"quantite", "envoi"}}, {cadeau("a", 5)}, {1}},
      {"chaque : une fois par unité", {{"type", "gift"}, {"quantite", "chaque"}}, {cadeau("a", 5)}, {5}},
      {"sans quantité : une fois par unité", {{"type", "gift"}}, {cadeau("a", 5)}, {5}},
      {"points palier 10, par spectateur",
       {{"type", "gift"}, {"quantite", "points"}, {"palier", 10}},
       {cadeau("a", 2, 3), cadeau("b", 2, 3), cadeau("a", 2, 3), cadeau("a", 10, 3)},
       {0, 0, 1, 3}},
      {"points sans palier", {{"type", "gift"}, {"quantite", "points"}}, {cadeau("a", 7, 3)}, {1}},
      // Des valeurs absurdes saturent le compteur au lieu de déborder.
      {"points aux valeurs extrêmes",
       {{"type", "gift"}, {"quantite", "points"}, {"palier", 10}},
       {cadeau("a", max, max), cadeau("a", max, max), cadeau("a", 3, min)},
       {max / 10, 0, -(max / 10)}},
      {"likes aux valeurs extrêmes",
       {{"type", "like"}, {"palier", 100}},
       {likes("a", max), likes("a", max)},
       {max / 100, 0}},
      {"cadeaux aux valeurs extrêmes",
       {{"type", "gift"}, {"quantite", "palier"}, {"palier", 5}},
       {cadeau("a", max), cadeau("a", max)},
       {max / 5, 0}},
  };
  int i = 0;
  for (const Cas& c : cas) {
    // The engine is shared by the whole table, so each row needs its own id or it would inherit
    // the counter of the row before.
    Json r = regle("r" + std::to_string(i++), c.declencheur);
    std::vector<int64_t> obtenus;
    for (const Evt& e : c.evts) obtenus.push_back(moteur().correspond(r, e));
    EXPECT_EQ(obtenus, c.attendus) << c.nom;
  }
}

// The three calls on "k" add up: 250 passes 2 multiples of 100, 300 passes a third, and 399 passes
// none. The other key starts from zero, so 99 is not enough.
TEST_F(MoteurRegles, FranchirCompteLesMultiplesPasses) {
  EXPECT_EQ(moteur().franchir("k", 250, 100), 2);
  EXPECT_EQ(moteur().franchir("k", 50, 100), 1);
  EXPECT_EQ(moteur().franchir("k", 99, 100), 0);
  EXPECT_EQ(moteur().franchir("autre", 99, 100), 0);
}

TEST_F(MoteurRegles, FiltresDesCadeaux) {
  struct Cas {
    const char* nom;
    Json declencheur;
    Evt evt;
    int64_t attendu;
  };
  // This is also the id that the cadeau helper gives when none is passed, so rows that omit it
  // send the matching gift, and rows with 7 send another one.
  const Json rose = {{"id", 5655}};
  // Without a mode, a list or a single "cadeau" restricts the rule, and either one may match: in
  // "liste puis cadeau" the list holds id 1 yet the gift passes. Mode "tous" ignores the list.
  // Value bounds are inclusive, since min 5 and max 5 accept a value of 5, and a missing bound
  // does not restrict.
  const std::vector<Cas> cas = {
      {"liste implicite : spécifique, bon cadeau",
       {{"type", "gift"}, {"cadeaux", {rose}}},
       cadeau("a", 2),
       2},
      {"liste implicite : autre cadeau", {{"type", "gift"}, {"cadeaux", {rose}}}, cadeau("a", 2, 1, 7), 0},
      {"cadeau seul", {{"type", "gift"}, {"cadeau", rose}}, cadeau("a", 1), 1},
      {"liste puis cadeau",
       {{"type", "gift"}, {"cadeaux", {{{"id", 1}}}}, {"cadeau", rose}},
       cadeau("a", 1),
       1},
      {"tous", {{"type", "gift"}, {"mode", "tous"}, {"cadeaux", {rose}}}, cadeau("a", 1, 1, 7), 1},
      {"valeur sous le min", {{"type", "gift"}, {"mode", "valeur"}, {"min", 10}}, cadeau("a", 1, 5), 0},
      {"valeur dans les bornes",
       {{"type", "gift"}, {"mode", "valeur"}, {"min", 5}, {"max", 5}},
       cadeau("a", 1, 5),
       1},
      {"valeur au-dessus du max", {{"type", "gift"}, {"mode", "valeur"}, {"max", 4}}, cadeau("a", 1, 5), 0},
      {"événement sans partie cadeau", {{"type", "gift"}}, evtDe("gift", "a"), 0},
      {"autre type d'événement", {{"type", "gift"}}, likes("a", 3), 0},
  };
  int i = 0;
  for (const Cas& c : cas)
    EXPECT_EQ(moteur().correspond(regle("g" + std::to_string(i++), c.declencheur), c.evt), c.attendu)
        << c.nom;
}

TEST_F(MoteurRegles, ComboUneFoisParSerie) {
  Json r = regle("c", {{"type", "gift"}, {"comboMin", 10}, {"quantite", "envoi"}});
  // Each gift counts 5, but the combo looks at the running total of the series. The last flag
  // marks the gift that ends it.
  auto serie = [](int64_t total, bool fin = false) { return cadeau("a", 5, 1, 5655, total, true, fin); };
  std::vector<int64_t> obtenus;
  for (const Evt& e : {serie(5), serie(10), serie(15), serie(20, true), serie(5), serie(10, true), serie(12)})
    obtenus.push_back(moteur().correspond(r, e));
  // The rule fires when the total first reaches 10, then stays silent at 15 and 20. The gift at 20
  // closes the series, so the next one starts again: 5 is too low and 10 fires. That gift is also
  // a closing one, so 12 belongs to a third series and fires at once.
  EXPECT_EQ(obtenus, (std::vector<int64_t>{0, 1, 0, 0, 0, 1, 1}));
  // Un cadeau hors série n'est pas retenu : chacun atteint le minimum seul.
  Evt seul = cadeau("b", 10, 1, 5655, 10, false);
  EXPECT_EQ(moteur().correspond(r, seul), 1);
  EXPECT_EQ(moteur().correspond(r, seul), 1);
  // Autre spectateur, ou spectateur absent : sa propre série.
  EXPECT_EQ(moteur().correspond(r, cadeau("c", 10, 1, 5655, 10, true)), 1);
  EXPECT_EQ(moteur().correspond(r, cadeau("", 10, 1, 5655, 10, true)), 1);
  // Gifts without a viewer share one series, which already fired at 10, so reaching 12 adds
  // nothing.
  EXPECT_EQ(moteur().correspond(r, cadeau("", 12, 1, 5655, 12, true)), 0);
}

// La clôture d'une série sans cadeau (count 0) : aucun tir, quel que soit le
// mode, mais la série est finie pour le combo.
TEST_F(MoteurRegles, ClotureSansCadeauNeTireRien) {
  // The count is 0 while the total is still 5, so a mode that looked at the total, or fired once
  // per event, would wrongly react to it.
  const Evt cloture = cadeau("a", 0, 1, 5655, 5, false, true);
  int i = 0;
  for (const Json& d : {Json{{"type", "gift"}, {"quantite", "envoi"}},
                        Json{{"type", "gift"}, {"quantite", "points"}, {"palier", 0}},
                        Json{{"type", "gift"}, {"quantite", "points"}, {"palier", 5}},
                        Json{{"type", "gift"}, {"quantite", "palier"}, {"palier", 2}},
                        Json{{"type", "gift"}}})
    EXPECT_EQ(moteur().correspond(regle("m" + std::to_string(i++), d), cloture), 0) << d.dump();
  Json combo = regle("c", {{"type", "gift"}, {"comboMin", 3}, {"quantite", "envoi"}});
  EXPECT_EQ(moteur().correspond(combo, cadeau("a", 3, 1, 5655, 3, true)), 1);
  EXPECT_EQ(moteur().correspond(combo, cloture), 0);
  // This fires only because the closing event cleared the mark left by the first gift. With the
  // mark still there, the same total would count as already rewarded.
  EXPECT_EQ(moteur().correspond(combo, cadeau("a", 3, 1, 5655, 3, true)), 1);
}

TEST_F(MoteurRegles, RangEntreeDansLeHautEtPremier) {
  regles({regle("premier", {{"type", "rang"}, {"top", 3}, {"quand", "premier"}}),
          regle("entre", {{"type", "rang"}, {"top", 3}, {"quand", "entre"}}),
          regle("defaut", {{"type", "rang"}})});
  // The viewer is the same each time, so the ranks read as one person's moves.
  auto au = [](int rang) {
    Evt e = evtDe("chat");
    e.user = spectateur("a", rang);
    return e;
  };
  std::vector<std::vector<Tir>> obtenus;
  // From 5 to 2 the viewer enters the top 3 and the three rules fire. From 2 to 1 "entre" is
  // silent, because the viewer was already inside, while "premier" fires again. Staying at 1 fires
  // nothing. The rule without options behaves like "entre" on this sequence.
  for (int r : {5, 2, 1, 1, 0, 3}) {
    moteur().surEvt(au(r));
    // Reading tirs() also empties it, so it is read after each event to keep the firings of one
    // step apart from the next.
    obtenus.push_back(tirs());
  }
  EXPECT_EQ(obtenus, (std::vector<std::vector<Tir>>{
                         {},
                         {{"premier", 1}, {"entre", 1}, {"defaut", 1}},
                         {{"premier", 1}},
                         {},
                         {},  // rang 0 : pas classé, mais retenu
                         {{"premier", 1}, {"entre", 1}, {"defaut", 1}},
                     }));
}

TEST_F(MoteurRegles, SeuilDeSpectateursUneFoisParLive) {
  // The second rule has no threshold and is expected to stay silent, so the sizes below come from
  // the first rule.
  regles({regle("v", {{"type", "viewers"}, {"seuil", 100}}), regle("sans", {{"type", "viewers"}})});
  auto vus = [](int64_t n) {
    Evt e = evtDe("viewers");
    e.viewers = n;
    return e;
  };
  Evt debut = evtDe("live");
  debut.live = {{"etat", "debut"}};
  std::vector<size_t> obtenus;
  // Falling to 90 and climbing back to 200 does not rearm the threshold; the start of a live does.
  // Hence 150 fires, 200 does not, and 120 fires again after the start before 130 stays silent.
  for (const Evt& e : {vus(150), vus(90), vus(200), debut, vus(120), vus(130)}) {
    moteur().surEvt(e);
    obtenus.push_back(tirs().size());
  }
  EXPECT_EQ(obtenus, (std::vector<size_t>{1, 0, 0, 0, 1, 0}));
}

TEST_F(MoteurRegles, DebutDeLiveRemetLesCompteursAZero) {
  regles({regle("l", {{"type", "like"}, {"palier", 100}})});
  Evt debut = evtDe("live");
  debut.live = {{"etat", "debut"}};
  Evt fin = evtDe("live");
  fin.live = {{"etat", "fin"}};
  std::vector<size_t> obtenus;
  // The end of a live leaves the counter in place: 60 likes before it and 60 after make 120, which
  // passes the step of 100.
  for (const Evt& e : {likes("a", 60), fin, likes("a", 60), debut, likes("a", 60), likes("a", 60)}) {
    moteur().surEvt(e);
    obtenus.push_back(tirs().size());
  }
  EXPECT_EQ(obtenus, (std::vector<size_t>{0, 0, 1, 0, 0, 1}));
}

TEST_F(MoteurRegles, DeclencheursSimples) {
  struct Cas {
    Json declencheur;
    Evt evt;
    int64_t attendu;
  };
  Evt debut = evtDe("live");
  debut.live = {{"etat", "debut"}};
  Evt score = evtDe("battle");
  score.battle = {{"etat", "score"}};
  Evt minuteur = evtDe("minuteur");
  // A timer event carries its overlay id in the "live" part, which is where the trigger's
  // "overlay" option is compared.
  minuteur.live = {{"overlay", "ov1"}};
  Evt niveau = evtDe("levelup", "a");
  niveau.levelup = {{"apres", 20}};
  // An option left out of the trigger does not filter: "live" without "etat" accepts the start.
  // The level threshold is inclusive, so 20 passes for a minimum of 20. Types "manuel" and
  // "inconnu" give 0 even when the event has the very same type, so equal names are not enough to
  // fire.
  const std::vector<Cas> cas = {
      {{{"type", "live"}}, debut, 1},
      {{{"type", "live"}, {"etat", "debut"}}, debut, 1},
      {{{"type", "live"}, {"etat", "fin"}}, debut, 0},
      {{{"type", "battle"}, {"etat", "score"}}, score, 1},
      {{{"type", "battle"}, {"etat", "debut"}}, score, 0},
      {{{"type", "minuteur"}}, minuteur, 1},
      {{{"type", "minuteur"}, {"overlay", "ov1"}}, minuteur, 1},
      {{{"type", "minuteur"}, {"overlay", "ov2"}}, minuteur, 0},
      {{{"type", "levelup"}, {"niveauMin", 20}}, niveau, 1},
      {{{"type", "levelup"}, {"niveauMin", 21}}, niveau, 0},
      {{{"type", "follow"}}, evtDe("follow", "a"), 1},
      {{{"type", "follow"}}, evtDe("share", "a"), 0},
      {{{"type", "subscribe"}}, evtDe("subscribe"), 1},
      {{{"type", "chat"}, {"mode", "exact"}, {"texte", "go"}}, chat("a", "Go"), 1},
      {{{"type", "chat"}, {"mode", "exact"}, {"texte", "go"}}, chat("a", "no"), 0},
      {{{"type", "manuel"}}, evtDe("manuel"), 0},
      {{{"type", "inconnu"}}, evtDe("inconnu"), 0},
      {Json::object(), evtDe(""), 0},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(moteur().correspond(regle("s", c.declencheur), c.evt), c.attendu) << c.declencheur.dump();
  // Une règle sans déclencheur objet ne répond jamais.
  EXPECT_EQ(moteur().correspond(Json{{"id", "x"}, {"declencheur", "gift"}}, cadeau("a", 1)), 0);
}

TEST(ChatCorrespond, ModesPliageEtSeparateurs) {
  struct Cas {
    const char* mode;
    const char* mots;
    const char* message;
    bool attendu;
  };
  // Case and accents are folded on both sides, so "elan" finds "Élan", and the words form a
  // comma-separated list in which blank items are dropped. In mode "mot", punctuation such as a
  // comma, dot or question mark ends a word but a hyphen does not: "spin-off" is not "spin". An
  // unknown mode matches nothing.
  const std::vector<Cas> cas = {
      {"", "", "n'importe quoi", true},
      {"tous", "x", "autre", true},
      {"mot", "spin", "Spin!", true},
      {"mot", "spin", "spinning", false},
      {"mot", "spin", "ok,spin.go", true},
      {"mot", "spin", "allez?spin", true},
      {"mot", "spin", "spin-off", false},
      {"commence", "elan", "Élan vital", true},
      {"commence", "elan", "un élan", false},
      {"exact", "bonjour", "  Bonjour \n", true},
      {"exact", "bonjour", "bonjour toi", false},
      {"exact", " Café , thé", "CAFE", true},
      {"exact", "café", "the", false},
      {"contient", "zo", "Salut ZOÉ", true},
      {"contient", "xy", "Salut", false},
      {"exact", " , ,", "", false},
      {"exact", "", "", false},
      {"inconnu", "a", "a", false},
  };
  for (const Cas& c : cas) {
    Json d{{"type", "chat"}, {"mode", c.mode}, {"texte", c.mots}};
    EXPECT_EQ(chatCorrespond(d, c.message), c.attendu) << c.mode << " « " << c.mots << " » / " << c.message;
  }
}

class Conditions : public BancRegles {
 protected:
  // Wraps a single condition in a rule. The id is a parameter because delays and once-only marks
  // are kept per rule: tests reuse an id to find a mark again, or change it to start without one.
  bool ok(const Json& c, const Evt& e, const std::string& id = "r") {
    return moteur().conditionsOK(regle(id, {{"type", "chat"}}, Json::array({c})), e);
  }
};

TEST_F(Conditions, ChaqueType) {
  // A fixed draw makes the chance condition predictable. The draw, scaled to 50, must be strictly
  // below the percentage, so 50 fails and 51 passes.
  moteur().definirHasard([] { return 0.5; });
  Utilisateur u = spectateur("zoe");
  u.nick = "Zoé Lune";
  u.fan = 3;
  u.niveau = 12;
  u.follower = true;
  Evt avec = evtDe("chat");
  avec.user = u;
  // The copy is taken before the statistics are added, so "avec" keeps a viewer without any and
  // the points condition can be tried both ways.
  Evt avecStats = avec;
  avecStats.user->stats = StatsUtil{};
  avecStats.user->stats->points = 500;
  const Evt sans = evtDe("chat");
  Evt test = sans;
  test.test = true;

  struct Cas {
    Json condition;
    // Points to the local events above, which therefore have to outlive the table.
    const Evt* evt;
    bool attendu;
  };
  // One matching role is enough, and "sauf" inverts the answer, but an event without a viewer
  // fails in both modes. Names are compared with the folded id or display name after removing one
  // leading @, so "@ZOE" matches and "@@zoe" does not. A test event counts as being live. A
  // condition whose type is unknown or missing lets the event through instead of blocking the
  // rule.
  const std::vector<Cas> cas = {
      {{{"type", "fan"}, {"min", 3}}, &avec, true},
      {{{"type", "fan"}, {"min", 4}}, &avec, false},
      {{{"type", "fan"}}, &sans, false},
      {{{"type", "niveau"}, {"min", "12"}}, &avec, true},
      {{{"type", "niveau"}, {"min", 13}}, &avec, false},
      {{{"type", "points"}, {"min", 500}}, &avecStats, true},
      {{{"type", "points"}, {"min", 0}}, &avec, false},  // sans statistiques
      {{{"type", "role"}, {"roles", {"follower"}}}, &avec, true},
      {{{"type", "role"}, {"roles", {"abonne", "fan"}}}, &avec, true},
      {{{"type", "role"}, {"roles", {"moderateur", "ami", "donateur", "vip"}}}, &avec, false},
      {{{"type", "role"}, {"roles", {"follower"}}, {"mode", "sauf"}}, &avec, false},
      {{{"type", "role"}, {"roles", {"abonne"}}, {"mode", "sauf"}}, &avec, true},
      {{{"type", "role"}, {"roles", Json::array()}}, &avec, false},
      {{{"type", "role"}, {"roles", Json::array()}, {"mode", "sauf"}}, &avec, true},
      {{{"type", "role"}, {"roles", {"follower"}}, {"mode", "sauf"}}, &sans, false},
      {{{"type", "pseudos"}, {"liste", "bob, @ZOE"}}, &avec, true},
      {{{"type", "pseudos"}, {"liste", ",zoé lune,"}}, &avec, true},
      {{{"type", "pseudos"}, {"liste", "bob,,@@zoe"}}, &avec, false},
      {{{"type", "pseudos"}, {"liste", "bob"}, {"mode", "sauf"}}, &avec, true},
      {{{"type", "pseudos"}, {"liste", "@zoe"}, {"mode", "sauf"}}, &avec, false},
      {{{"type", "pseudos"}, {"liste", "zoe"}}, &sans, false},
      {{{"type", "hasard"}}, &avec, false},
      {{{"type", "hasard"}, {"pourcent", 50}}, &avec, false},
      {{{"type", "hasard"}, {"pourcent", 51}}, &avec, true},
      {{{"type", "horaire"}, {"de", ""}, {"a", "02:00"}}, &avec, true},
      {{{"type", "enDirect"}}, &test, true},
      {{{"type", "enDirect"}}, &sans, false},
      {{{"type", "delai"}, {"secondes", 0}}, &sans, true},
      {{{"type", "meteo"}, {"min", 99}}, &sans, true},
      {{{"min", 99}}, &sans, true},
  };
  for (const Cas& c : cas) EXPECT_EQ(ok(c.condition, *c.evt), c.attendu) << c.condition.dump();

  moteur().definirEnDirect([] { return true; });
  EXPECT_TRUE(ok({{"type", "enDirect"}}, sans));
  // A draw just under 1 is the worst case: 99.9999 is still below 100, so 100 percent holds, but
  // it is not below 99.
  moteur().definirHasard([] { return 0.999999; });
  EXPECT_TRUE(ok({{"type", "hasard"}, {"pourcent", 100}}, sans));
  EXPECT_FALSE(ok({{"type", "hasard"}, {"pourcent", 99}}, sans));
}

TEST_F(Conditions, DelaiMarqueMemeQuandLaSuiteEchoue) {
  const Json delai{{"type", "delai"}, {"secondes", 10}};
  const Json jamais{{"type", "hasard"}, {"pourcent", 0}};
  Evt e = chat("a", "x");
  Json r = regle("d", {{"type", "chat"}}, Json::array({delai, jamais}));
  EXPECT_FALSE(moteur().conditionsOK(r, e));
  // One millisecond short of the 10 seconds. The next step reaches exactly 10,000 ms and passes,
  // which shows that the limit is inclusive and that the refused attempt in between did not
  // restart the delay.
  avancer(9'999);
  EXPECT_FALSE(ok(delai, e, "d"));  // marqué par l'essai précédent
  avancer(1);
  EXPECT_TRUE(ok(delai, e, "d"));
  // La première condition qui échoue arrête tout : le délai placé après n'est pas marqué.
  Json r2 = regle("d2", {{"type", "chat"}}, Json::array({jamais, delai}));
  EXPECT_FALSE(moteur().conditionsOK(r2, e));
  EXPECT_TRUE(ok(delai, e, "d2"));
}

TEST_F(Conditions, DelaiEtUneFoisParSpectateurOuPourTous) {
  // Without "portee", the delay is shared by everyone, as in the next condition. The ids "p", "t",
  // "u" and "v" keep the marks of the four conditions apart.
  const Json parSpectateur{{"type", "delai"}, {"secondes", 5}, {"portee", "spectateur"}};
  const Json pourTous{{"type", "delai"}, {"secondes", 5}};
  EXPECT_TRUE(ok(parSpectateur, chat("a", "x"), "p"));
  EXPECT_TRUE(ok(parSpectateur, chat("b", "x"), "p"));
  EXPECT_FALSE(ok(parSpectateur, chat("a", "x"), "p"));
  EXPECT_TRUE(ok(pourTous, chat("a", "x"), "t"));
  EXPECT_FALSE(ok(pourTous, chat("b", "x"), "t"));

  const Json unefoisSpectateur{{"type", "unefois"}, {"portee", "spectateur"}};
  const Json unefois{{"type", "unefois"}};
  EXPECT_TRUE(ok(unefoisSpectateur, chat("a", "x"), "u"));
  EXPECT_TRUE(ok(unefoisSpectateur, chat("b", "x"), "u"));
  EXPECT_FALSE(ok(unefoisSpectateur, chat("a", "x"), "u"));
  EXPECT_TRUE(ok(unefois, chat("a", "x"), "v"));
  EXPECT_FALSE(ok(unefois, chat("b", "x"), "v"));
  // Un nouveau live renouvelle les marques.
  sys().lives.commencer("salle", "moi");
  EXPECT_TRUE(ok(unefois, chat("b", "x"), "v"));
  EXPECT_FALSE(ok(unefois, chat("b", "x"), "v"));
}

TEST(DansHoraire, BornesEtMinuit) {
  // Times of day are compared in local time, so the zone is pinned to UTC for the instants built
  // by utc() to read as the hours in the table.
  Fuseau fuseau("UTC0");
  auto horloge = std::make_shared<HorlogeManuelle>();
  definirHorloge(horloge);
  struct Cas {
    const char* de;
    const char* a;
    int heure, minute;
    bool attendu;
  };
  // The start is included and the end is not. When the start is later than the end, the range
  // crosses midnight: 22:00 to 02:00 holds at 23:30 and 1:00, not at 2:00. Equal bounds make an
  // empty range. A bound without a colon, such as "10", disables the check, while "x:00" reads as
  // hour 0, hence true at 1:00 and false at 12:00. Seconds are ignored.
  const std::vector<Cas> cas = {
      {"22:00", "02:00", 23, 30, true},   {"22:00", "02:00", 1, 0, true},  {"22:00", "02:00", 12, 0, false},
      {"22:00", "02:00", 2, 0, false},    {"22:00", "02:00", 22, 0, true}, {"10:00", "10:00", 10, 0, false},
      {"10:00", "10:00", 3, 0, false},    {"", "02:00", 12, 0, true},      {"10", "11:00", 12, 0, true},
      {"9:5", "9:06", 9, 5, true},        {"x:00", "02:00", 1, 0, true},   {"x:00", "02:00", 12, 0, false},
      {"08:00:00", "09:00", 8, 30, true},
  };
  for (const Cas& c : cas) {
    horloge->regler(utc(2025, 6, 15, c.heure, c.minute));
    EXPECT_EQ(dansHoraire(c.de, c.a), c.attendu) << c.de << "–" << c.a << " à " << c.heure << ":" << c.minute;
  }
  definirHorloge(nullptr);
}

// A successful attenteOK also starts the wait, so it is not a plain query: calling it twice in a
// row gives true, then false. The wait is in seconds while the clock moves in milliseconds, and it
// ends at exactly 30,000 ms. Being refused at 29,999 does not prolong it.
TEST_F(MoteurRegles, AttenteParSpectateurOuPourTous) {
  Json parSpectateur = regle("p", {{"type", "chat"}, {"attente", 30}});
  Json pourTous = regle("t", {{"type", "chat"}, {"attente", 30}, {"attentePortee", "tous"}});
  Json sansAttente = regle("z", {{"type", "chat"}});
  EXPECT_TRUE(moteur().attenteOK(parSpectateur, chat("a", "")));
  EXPECT_TRUE(moteur().attenteOK(parSpectateur, chat("b", "")));
  EXPECT_TRUE(moteur().attenteOK(pourTous, chat("a", "")));
  EXPECT_FALSE(moteur().attenteOK(pourTous, chat("b", "")));
  avancer(29'999);
  EXPECT_FALSE(moteur().attenteOK(parSpectateur, chat("a", "")));
  avancer(1);
  EXPECT_TRUE(moteur().attenteOK(parSpectateur, chat("a", "")));
  EXPECT_TRUE(moteur().attenteOK(pourTous, chat("b", "")));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(moteur().attenteOK(sansAttente, chat("a", "")));
  // Sans spectateur, la clé "?" : une attente commune aux anonymes.
  EXPECT_TRUE(moteur().attenteOK(parSpectateur, evtDe("chat")));
  EXPECT_FALSE(moteur().attenteOK(parSpectateur, evtDe("chat")));
}

// Une attente démesurée tient comme une très longue attente.
TEST_F(MoteurRegles, AttenteDemesureeBorneeSansDebordement) {
  // So many seconds cannot be held in a 64-bit integer, and converting an out-of-range double is
  // undefined in C++, so the value has to be bounded before the conversion. One day later the wait
  // must still hold.
  Json r = regle("d", {{"type", "chat"}, {"attente", 1e300}});
  EXPECT_TRUE(moteur().attenteOK(r, chat("a", "")));
  avancer(86'400'000);
  EXPECT_FALSE(moteur().attenteOK(r, chat("a", "")));
}

TEST_F(MoteurRegles, AttenteUneFoisParLive) {
  // A wait of -1 means once per live and per viewer. What is remembered is the live in which the
  // viewer last fired the rule, compared with liveActuel(), so time plays no part. Outside a live,
  // "hors-live" serves as the live's id.
  Json r = regle("u", {{"type", "chat"}, {"attente", -1}});
  EXPECT_EQ(moteur().liveActuel(), "hors-live");
  EXPECT_TRUE(moteur().attenteOK(r, chat("a", "")));
  EXPECT_FALSE(moteur().attenteOK(r, chat("a", "")));
  EXPECT_TRUE(moteur().attenteOK(r, chat("b", "")));
  sys().lives.commencer("salle", "moi");
  EXPECT_NE(moteur().liveActuel(), "hors-live");
  EXPECT_TRUE(moteur().attenteOK(r, chat("a", "")));
  EXPECT_FALSE(moteur().attenteOK(r, chat("a", "")));
  sys().lives.terminer("fin");
  // Marqué dans le live : hors live, la marque diffère de nouveau.
  EXPECT_TRUE(moteur().attenteOK(r, chat("a", "")));
  // Jamais déclenchée dans le live : la marque hors live tient encore.
  EXPECT_FALSE(moteur().attenteOK(r, chat("b", "")));
}

TEST_F(MoteurRegles, SurEvtSuitScenesActivesEtToujoursDansLOrdre) {
  Scene active, toujours, autre;
  active.id = "s1";
  toujours.id = "s2";
  toujours.toujours = true;
  autre.id = "s3";
  Json inactive = regle("off", {{"type", "gift"}});
  inactive["actif"] = false;
  // Each rule tests one stage: "off" is skipped as inactive, "a2" matches but its condition can
  // never hold, and "a3" passes once and then has to wait.
  active.regles = {regle("a1", {{"type", "gift"}}), inactive,
                   regle("a2", {{"type", "gift"}}, Json::array({{{"type", "hasard"}, {"pourcent", 0}}})),
                   regle("a3", {{"type", "gift"}, {"attente", 60}})};
  toujours.regles = {regle("t1", {{"type", "gift"}, {"quantite", "envoi"}})};
  autre.regles = {regle("x1", {{"type", "gift"}})};
  scenes({active, autre, toujours});
  moteur().surEvt(cadeau("a", 3));
  // The firing count of 3 reaches "a3" in one go: the wait is spent by the event, not by each
  // unit. "x1" is missing because its scene is neither active nor permanent.
  EXPECT_EQ(tirs(), (std::vector<Tir>{{"a1", 3}, {"a3", 3}, {"t1", 1}}));
  moteur().surEvt(cadeau("a", 2));
  // The clock has not moved, so the 60-second wait of "a3" still holds while the other two fire
  // again.
  EXPECT_EQ(tirs(), (std::vector<Tir>{{"a1", 2}, {"t1", 1}}));
  moteur().surEvt(likes("a", 2));
  EXPECT_TRUE(tirs().empty());
}

TEST_F(MoteurRegles, JournalDes300DernieresVersLApplication) {
  auto page = std::make_shared<Abonne>("");
  auto overlay = std::make_shared<Abonne>("ov");
  sys().hub.inscrire(page);
  sys().hub.inscrire(overlay);
  for (int i = 0; i < 305; ++i) {
    // Gives each entry its own timestamp, so the last one can be compared with the current time.
    avancer(1);
    moteur().noter({{"regle", std::to_string(i)}, {"type", "son"}, {"ok", true}});
  }
  Json j = moteur().journalReactions();
  ASSERT_EQ(j.size(), 300u);
  // Of the 305 entries, numbered 0 to 304, the five oldest were dropped. The limit concerns the
  // journal alone: the page still has 305 messages queued, and the first one taken is entry 0.
  EXPECT_EQ(j.front()["regle"], "5");
  EXPECT_EQ(j.back()["regle"], "304");
  EXPECT_EQ(j.back()["ts"], maintenant());
  EXPECT_EQ(page->enFile(), 305u);
  EXPECT_EQ(overlay->enFile(), 0u);
  Json m = Json::parse(*page->prendreMessage());
  EXPECT_EQ(m["t"], "reaction");
  EXPECT_EQ(m["d"]["regle"], "0");
  EXPECT_TRUE(m["d"].contains("ts"));
}

TEST_F(MoteurRegles, TraiterPasseParLeMoteurApresLaPublication) {
  regles({regle("r", {{"type", "gift"}, {"cadeau", {{"id", 5655}}}})});
  auto page = std::make_shared<Abonne>("");
  sys().hub.inscrire(page);
  Evt e = cadeau("a", 2);
  e.test = true;
  traiter(sys(), e);
  EXPECT_EQ(tirs(), (std::vector<Tir>{{"r", 2}}));
  // The oldest message in the queue is the event itself, so it was published before anything the
  // engine might send.
  EXPECT_EQ(Json::parse(*page->prendreMessage())["t"], "evt");
}

TEST_F(MoteurRegles, JournalServiParLAPI) {
  RoutesDePage routes(sys());
  // The route is called again each time, so the result reflects the journal at that moment. EXPECT
  // is used because ASSERT returns without a value, which a lambda returning Json cannot do.
  auto journal = [&] {
    Reponse rep = routes.servir("GET", "/api/journal");
    EXPECT_EQ(rep.statut(), 200);
    return Json::parse(rep.corps());
  };
  EXPECT_EQ(journal(), Json::array());
  moteur().noter({{"regle", "a"}, {"ok", true}});
  moteur().noter({{"regle", "b"}, {"ok", false}, {"message", "non"}});
  Json j = journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["regle"], "a");
  EXPECT_EQ(j[1]["message"], "non");
}

}  // namespace
}  // namespace kyv::test
