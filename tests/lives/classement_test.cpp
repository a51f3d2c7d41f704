/*
 * Checks how spectators are ranked: bounds of a period, search, pages, sort orders, short top
 * lists and their cache. The clock is manual and the zone is Paris, so expected bounds can be
 * written as exact UTC instants, changes of hour included. The store tests record events in a
 * fresh StoreSpectateurs, then read them back through classement, calculerTop or top. Time moves
 * only when a test moves it, and donner adds one second per gift, which gives gifts dated by the
 * clock distinct times.
 */
#include "lives/classement.h"

#include <gtest/gtest.h>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "lives/spectateurs_aides.h"
#include "lives/store_spectateurs.h"

namespace kyv {
namespace {

using test::cadeau;
using test::evt;
using test::like;
using test::qui;
using test::utc;

class Periodes : public ::testing::Test {
 protected:
  void SetUp() override { definirHorloge(horloge_); }
  void TearDown() override { definirHorloge(nullptr); }

  // Pins the zone: the bounds are local midnights and would otherwise change with the machine.
  test::Fuseau paris_{"Europe/Paris"};
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
};

// Heures de Paris : minuit CET = 23:00 UTC la veille, minuit CEST = 22:00 UTC.
TEST_F(Periodes, BornesEnJoursCivilsAuChangementDHeure) {
  struct Cas {
    int64_t maintenant;
    const char* periode;
    int64_t debut, fin;
  };
  const int64_t dimancheEte = utc(2024, 3, 31, 10);  // jour de 23 h
  const int64_t lundi = utc(2024, 3, 25, 8);
  const int64_t dimancheHiver = utc(2024, 10, 27, 12);  // jour de 25 h
  // Periods are counted in calendar days, not in blocks of 24 hours. "7j" on 31 March runs from
  // midnight on the 25th to midnight on 1 April, 167 hours instead of 168. "30j" starts on 2
  // March, today being the thirtieth day. Weeks and months run to their own end, even when it is
  // still to come: the Monday already has the following Monday as its end.
  for (const Cas& c : std::vector<Cas>{
           {dimancheEte, "jour", utc(2024, 3, 30, 23), utc(2024, 3, 31, 22)},
           {dimancheEte, "7j", utc(2024, 3, 24, 23), utc(2024, 3, 31, 22)},
           {dimancheEte, "30j", utc(2024, 3, 1, 23), utc(2024, 3, 31, 22)},
           // Un dimanche : la semaine part du lundi six jours plus tôt.
           {dimancheEte, "semaine", utc(2024, 3, 24, 23), utc(2024, 3, 31, 22)},
           {dimancheEte, "mois", utc(2024, 2, 29, 23), utc(2024, 3, 31, 22)},
           // Un lundi : la semaine part du jour même.
           {lundi, "semaine", utc(2024, 3, 24, 23), utc(2024, 3, 31, 22)},
           {dimancheHiver, "jour", utc(2024, 10, 26, 22), utc(2024, 10, 27, 23)},
           {dimancheHiver, "semaine", utc(2024, 10, 20, 22), utc(2024, 10, 27, 23)},
           {dimancheHiver, "7j", utc(2024, 10, 20, 22), utc(2024, 10, 27, 23)},
           {utc(2024, 12, 15, 12), "mois", utc(2024, 11, 30, 23), utc(2024, 12, 31, 23)},
           // Juste avant minuit à Paris, c'est encore la veille.
           {utc(2024, 3, 30, 22, 59), "jour", utc(2024, 3, 29, 23), utc(2024, 3, 30, 23)},
       }) {
    // bornesPeriode receives nothing but the name of the period and takes the present from the
    // clock, so the clock must be set first.
    horloge_->regler(c.maintenant);
    auto [debut, fin] = bornesPeriode(c.periode);
    EXPECT_EQ(debut, c.debut) << c.periode << " à " << c.maintenant;
    EXPECT_EQ(fin, c.fin) << c.periode << " à " << c.maintenant;
  }
}

TEST_F(Periodes, IntervallesDuDansLesDeuxSensEtTextesRefuses) {
  struct Cas {
    const char* periode;
    int64_t debut, fin;
  };
  // Both days are included, so the end is the midnight after the last one: 15 March gives 23:00
  // UTC on the 15th. Days given in reverse are swapped. A refused text gives 0 and 0: a day that
  // does not exist, a month without its leading zero, something left over at the end. "toujours"
  // and "live" give the same pair because they have no calendar bounds.
  for (const Cas& c : std::vector<Cas>{
           {"du:2024-03-01:2024-03-15", utc(2024, 2, 29, 23), utc(2024, 3, 15, 23)},
           {"du:2024-03-15:2024-03-01", utc(2024, 2, 29, 23), utc(2024, 3, 15, 23)},
           {"du:2024-03-31:2024-03-30", utc(2024, 3, 29, 23), utc(2024, 3, 31, 22)},
           {"du:2024-02-29:2024-02-29", utc(2024, 2, 28, 23), utc(2024, 2, 29, 23)},
           {"du:2024-03-01", 0, 0},
           {"du:2024-02-30:2024-03-01", 0, 0},
           {"du:2023-02-29:2023-03-01", 0, 0},
           {"du:2024-3-01:2024-03-05", 0, 0},
           {"du:2024-03-01:2024-03-05:x", 0, 0},
           {"du:2024-13-01:2024-03-05", 0, 0},
           {"du:::", 0, 0},
           {"toujours", 0, 0},
           {"live", 0, 0},
           {"", 0, 0},
           {"annee", 0, 0},
       }) {
    auto [debut, fin] = bornesPeriode(c.periode);
    EXPECT_EQ(debut, c.debut) << c.periode;
    EXPECT_EQ(fin, c.fin) << c.periode;
  }
}

TEST_F(Periodes, JourCivilLocal) {
  // 22:59 UTC is 23:59 in Paris in winter, still the same day; one minute later the date changes.
  EXPECT_EQ(jourDe(utc(2024, 3, 30, 22, 59)), "2024-03-30");
  EXPECT_EQ(jourDe(utc(2024, 3, 30, 23)), "2024-03-31");
  // On the day of the change the offset is already two hours by evening, so the date turns at
  // 22:00 UTC and not at 23:00.
  EXPECT_EQ(jourDe(utc(2024, 3, 31, 21, 59)), "2024-03-31");
  EXPECT_EQ(jourDe(utc(2024, 3, 31, 22)), "2024-04-01");
  // The way back from jourDe: a day gives the instant at which it starts in Paris.
  EXPECT_EQ(minuitDe("2024-04-01"), utc(2024, 3, 31, 22));
  EXPECT_FALSE(minuitDe("2024-04-31"));
  // The whole text has to be a date, so one trailing space is enough to refuse it.
  EXPECT_FALSE(minuitDe("2024-04-01 "));
}

// Un store garni, l'heure à Paris un mercredi de mai.
class ClassementTest : public ::testing::Test {
 protected:
  // The clock comes first, so that the store already runs on manual time when it is built.
  void SetUp() override {
    definirHorloge(horloge_);
    store_ = std::make_unique<StoreSpectateurs>(dossier_.chemin());
  }
  void TearDown() override {
    // The store goes before the clock is removed, and before its temporary folder is destroyed
    // with the other members.
    store_.reset();
    definirHorloge(nullptr);
  }
  int64_t t() const { return horloge_->maintenant(); }
  // A ts of 0 means now; another value dates the gift elsewhere, for instance in an earlier month.
  // The clock moves on by one second in both cases.
  void donner(const Utilisateur& u, int64_t coins, int64_t ts = 0) {
    store_->enregistrer(cadeau(u, coins, 1, ts ? ts : t()));
    horloge_->avancer(1000);
  }
  // (id, rang) des lignes, dans l'ordre.
  static std::vector<std::pair<std::string, int64_t>> rangs(const Classement& c) {
    std::vector<std::pair<std::string, int64_t>> r;
    for (const auto& l : c.lignes) r.emplace_back(l.id, l.rang);
    return r;
  }
  static std::vector<std::string> ids(const std::vector<LigneTop>& l) {
    std::vector<std::string> r;
    for (const auto& x : l) r.push_back(x.id);
    return r;
  }

  test::Fuseau paris_{"Europe/Paris"};
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(utc(2024, 5, 15, 10));
  test::DossierTemporaire dossier_;
  std::unique_ptr<StoreSpectateurs> store_;
};

TEST_F(ClassementTest, RechercheSansArobaseNiCasseNiAccentsGardeLesRangs) {
  donner(qui("bob", "Bob", "bobby"), 300);
  donner(qui("elo", "Élodie", "elodie_75"), 200);
  donner(qui("zoe", "Zoé", "zozo"), 150);
  donner(qui("leo", "ÉLÉONORE", "leonore"), 100);
  using R = std::vector<std::pair<std::string, int64_t>>;
  struct Cas {
    const char* q;
    R attendu;
  };
  // Ranks are those of the full ranking, so a single result can bear rank 4. The "@" in front is
  // removed, and a lone "@" therefore filters nothing. "@ÉLo" finds Élodie but not ÉLÉONORE, whose
  // name reads "eleo" once the accents are gone.
  for (const Cas& c : std::vector<Cas>{
           {"@ÉLo", R{{"elo", 2}}},
           {"  zoé ", R{{"zoe", 3}}},
           {"@BOBBY", R{{"bob", 1}}},  // par le pseudo unique
           {"ÉLÉ", R{{"leo", 4}}},     // capitales accentuées des deux côtés
           {"o", R{{"bob", 1}, {"elo", 2}, {"zoe", 3}, {"leo", 4}}},
           {"@", R{{"bob", 1}, {"elo", 2}, {"zoe", 3}, {"leo", 4}}},
           {"xyz", R{}},
       }) {
    Classement r = store_->classement("toujours", "points", "", c.q, 0, 100);
    EXPECT_EQ(rangs(r), c.attendu) << c.q;
    // The total counts the lines found, while the sum below stays at 300 + 200 + 150 + 100 = 750.
    EXPECT_EQ(r.total, static_cast<int64_t>(c.attendu.size())) << c.q;
    EXPECT_EQ(r.somme, 750) << c.q;  // toute la période, recherche ignorée
  }
}

TEST_F(ClassementTest, Pages) {
  for (int i = 0; i < 5; ++i) donner(qui("v" + std::to_string(i)), 100 - i);
  struct Cas {
    int64_t debut, n;
    std::vector<int64_t> rangs;
  };
  // Starting at or past the end gives an empty page, a negative start is brought back to 0, and a
  // size of 0 gives no lines. The total remains 5 throughout, so a reader can still work out the
  // number of pages.
  for (const Cas& c : std::vector<Cas>{
           {0, 2, {1, 2}}, {3, 10, {4, 5}}, {5, 10, {}}, {99, 10, {}}, {-4, 2, {1, 2}}, {1, 0, {}}}) {
    Classement r = store_->classement("", "", "", "", c.debut, c.n);
    std::vector<int64_t> vus;
    for (const auto& l : r.lignes) vus.push_back(l.rang);
    EXPECT_EQ(vus, c.rangs) << c.debut << "/" << c.n;
    EXPECT_EQ(r.total, 5);
  }
}

TEST_F(ClassementTest, TrisSensEtEgalites) {
  // "nul" n'a que des likes : premier cadeau 0.
  store_->enregistrer(like(qui("nul"), 50, t()));
  // Arrival order is a, b, c while points give b, c, a, which keeps a sort by date distinct from a
  // sort by points.
  donner(qui("a"), 10);
  donner(qui("b"), 30);
  donner(qui("c"), 20);
  using V = std::vector<std::string>;
  struct Cas {
    const char* tri;
    const char* sens;
    V attendu;
  };
  // An empty direction means descending, and an empty or unknown sort falls back on points. Ties
  // are broken by points from high to low whatever the direction: by rising "cadeaux", "nul" comes
  // first with 0, then b, c and a, who have one gift each, follow at 30, 20 and 10.
  for (const Cas& c : std::vector<Cas>{
           {"points", "", V{"b", "c", "a", "nul"}},
           {"", "asc", V{"nul", "a", "c", "b"}},
           {"premier", "asc", V{"nul", "a", "b", "c"}},
           {"premier", "desc", V{"c", "b", "a", "nul"}},
           {"dernier", "", V{"c", "b", "a", "nul"}},
           {"likes", "", V{"nul", "b", "c", "a"}},     // égalité à 0 : les points départagent
           {"likes", "asc", V{"b", "c", "a", "nul"}},  // même en montant
           {"cadeaux", "asc", V{"nul", "b", "c", "a"}},
           {"inconnu", "", V{"b", "c", "a", "nul"}},
       }) {
    V vus;
    for (const auto& l : store_->classement("toujours", c.tri, c.sens, "", 0, 10).lignes) vus.push_back(l.id);
    EXPECT_EQ(vus, c.attendu) << c.tri << " " << c.sens;
  }
}

TEST_F(ClassementTest, QuiFigureSelonLaPeriode) {
  donner(qui("don"), 10);
  store_->enregistrer(like(qui("likeur"), 5, t()));
  store_->enregistrer(evt("chat", qui("bavard"), t()));
  store_->enregistrer(evt("follow", qui("muet"), t()));
  using V = std::vector<std::string>;
  // The ids are sorted here, so these checks say who appears and nothing about the order.
  auto lignes = [&](const char* periode, const char* tri) {
    V v;
    for (const auto& l : store_->classement(periode, tri, "", "", 0, 10).lignes) v.push_back(l.id);
    std::sort(v.begin(), v.end());
    return v;
  };
  // The live accepts gifts, likes or messages. A follow alone does not make a line, hence no
  // "muet".
  EXPECT_EQ(lignes("live", ""), (V{"bavard", "don", "likeur"}));
  EXPECT_EQ(lignes("toujours", "points"), (V{"don", "likeur"}));
  // Over all time the sort decides who is admitted: someone who has only written appears when
  // sorting by messages, not when sorting by points.
  EXPECT_EQ(lignes("toujours", "messages"), (V{"bavard", "don", "likeur"}));
  EXPECT_EQ(lignes("jour", ""), (V{"don", "likeur"}));
  // An unknown period gives an empty ranking, not the one of all time.
  EXPECT_EQ(lignes("annee", ""), V{});
  Classement live = store_->classement("live", "messages", "", "", 0, 10);
  ASSERT_EQ(live.lignes.size(), 3u);
  EXPECT_EQ(live.lignes[0].id, "bavard");
  EXPECT_EQ(live.lignes[0].pts, 0);
  EXPECT_EQ(live.lignes[0].msg, 1);
}

// Une période du calendrier : pts, cad et lk de la période, seaux propres et
// importés ensemble ; msg, lives, prem et der de toujours.
TEST_F(ClassementTest, PeriodeDuCalendrier) {
  // Written before charger, which reads it. Each entry holds points, gifts and likes, in that
  // order. The April day lies outside the month, and "2024-05-1x" is not a date, so its 5 000
  // points must never appear.
  ASSERT_FALSE(ecrireJSON(dossier_ / "jours-tik360.json",
                          Json{{"2024-05-14", {{"v", {100, 4, 10}}, {"inconnu", {999, 1, 1}}}},
                               {"2024-04-30", {{"v", {1000, 1, 0}}}},
                               {"2024-05-1x", {{"v", {5000, 1, 0}}}}}));
  store_->charger();
  donner(qui("v"), 7, utc(2024, 3, 2, 12));  // hors du mois
  store_->enregistrer(evt("chat", qui("v"), t()));
  donner(qui("v"), 3);
  store_->enregistrer(like(qui("v"), 2, t()));
  Classement mois = store_->classement("mois", "", "", "", 0, 10);
  ASSERT_EQ(mois.lignes.size(), 1u);  // "inconnu" n'est qu'un seau : pas de ligne
  const LigneClassement& l = mois.lignes[0];
  // 100 imported and 3 recorded make 103; the 7 points of March are left out. Gifts give 4 + 1 = 5
  // and likes 10 + 2 = 12 in the same way.
  EXPECT_EQ(l.pts, 103);
  EXPECT_EQ(l.cad, 5);
  EXPECT_EQ(l.lk, 12);
  EXPECT_EQ(l.msg, 1);
  // The first gift is the one of March although it lies outside the month, because this field
  // covers all time.
  EXPECT_EQ(l.prem, utc(2024, 3, 2, 12));
  // The last gift came one second after the start. The like recorded at two seconds does not move
  // this date.
  EXPECT_EQ(l.der, utc(2024, 5, 15, 10, 0) + 1000);
  EXPECT_EQ(l.rangTotal, 1);
  // The 999 points of "inconnu" are missing from the sum as well as from the lines.
  EXPECT_EQ(mois.somme, 103);

  Classement du = store_->classement("du:2024-05-14:2024-04-30", "", "", "", 0, 10);
  ASSERT_EQ(du.lignes.size(), 1u);
  // The reversed days become 30 April to 14 May: 1 000 + 100 = 1 100, without the 3 points of 15
  // May.
  EXPECT_EQ(du.lignes[0].pts, 1100);
  EXPECT_EQ(store_->classement("du:2024-03-02:2024-03-02", "", "", "", 0, 10).lignes[0].pts, 7);
  // A date that does not exist empties the ranking; it does not widen it to all time.
  EXPECT_TRUE(store_->classement("du:2024-02-30:2024-03-02", "", "", "", 0, 10).lignes.empty());
}

TEST_F(ClassementTest, ListesTop) {
  store_->charger();
  Utilisateur a = qui("a", "Alice", "alice");
  a.pic = "https://p/a.jpg";
  donner(a, 10);
  donner(a, 10);
  donner(qui("b"), 5);
  store_->enregistrer(like(qui("b"), 80, t()));
  store_->enregistrer(like(qui("c"), 20, t()));
  donner(qui("ancien"), 50, utc(2024, 4, 1, 12));
  // The border between the two sets of events: the live lists count what follows, the others count
  // both sides.
  store_->debutLive("L");
  donner(qui("b"), 1);
  store_->enregistrer(like(qui("c"), 3, t()));

  auto pts = store_->calculerTop("toujours", "points", 20);
  // 50, then 10 + 10 = 20, then 5 + 1 = 6. "c" gave nothing and is absent, not listed with 0.
  EXPECT_EQ(ids(pts), (std::vector<std::string>{"ancien", "a", "b"}));
  EXPECT_EQ(pts[1].valeur, 20);
  EXPECT_EQ(pts[1].cadeaux, 2);
  // The structure is flat but its JSON groups the identity under "user", so both directions of the
  // conversion must agree on that shape.
  EXPECT_EQ(Json(pts[1]),
            (Json{{"rang", 2},
                  {"user", {{"id", "a"}, {"unique", "alice"}, {"nick", "Alice"}, {"pic", "https://p/a.jpg"}}},
                  {"valeur", 20},
                  {"cadeaux", 2}}));
  auto likes = store_->calculerTop("toujours", "likes", 20);
  EXPECT_EQ(ids(likes), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(likes[1].valeur, 23);
  // In a list of likes the number of gifts is 0, even for "b", who gave two.
  EXPECT_EQ(likes[0].cadeaux, 0);
  EXPECT_EQ(ids(store_->calculerTop("toujours", "points", 2)), (std::vector<std::string>{"ancien", "a"}));

  auto jour = store_->calculerTop("jour", "points", 20);
  // "ancien" led the list of all time with 50 points, but they date from 1 April.
  EXPECT_EQ(ids(jour), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(jour[1].valeur, 6);
  EXPECT_EQ(jour[1].cadeaux, 2);
  EXPECT_EQ(ids(store_->calculerTop("mois", "likes", 20)), (std::vector<std::string>{"b", "c"}));

  auto live = store_->calculerTop("live", "points", 10);
  EXPECT_EQ(ids(live), (std::vector<std::string>{"b"}));
  EXPECT_EQ(live[0].valeur, 1);
  EXPECT_EQ(ids(store_->calculerTop("live", "likes", 10)), (std::vector<std::string>{"c"}));

  EXPECT_TRUE(store_->calculerTop("toujours", "points", 0).empty());
  // An empty period gives nothing here, while classement accepts one and lists everybody in the
  // Pages test.
  EXPECT_TRUE(store_->calculerTop("", "points", 10).empty());
  EXPECT_TRUE(store_->calculerTop("annee", "points", 10).empty());

  // Une liste gardée en fichier se relit telle quelle.
  EXPECT_EQ(Json(pts).get<std::vector<LigneTop>>()[1].pic, "https://p/a.jpg");
}

TEST_F(ClassementTest, CacheDesTops) {
  donner(qui("a"), 10);
  EXPECT_EQ(ids(store_->top("live", "points", 10)), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ids(store_->top("toujours", "points", 10)), (std::vector<std::string>{"a"}));
  // The clock has not moved since the two calls to top, so both lists share this age. The gift of
  // "b" recorded next is what tells an old list from a new one.
  const int64_t depuis = t();  // instant des deux premiers calculs
  store_->enregistrer(cadeau(qui("b"), 50, 1, t()));

  horloge_->regler(depuis + StoreSpectateurs::vieTopLiveMs - 1);
  EXPECT_EQ(ids(store_->top("live", "points", 10)), (std::vector<std::string>{"a"}));
  // The size asked for is part of the key: 9 instead of 10 is a new calculation and sees "b" at
  // once.
  EXPECT_EQ(ids(store_->top("live", "points", 9)), (std::vector<std::string>{"b", "a"}));  // autre clé
  // At the exact limit the list is already out of date; one millisecond earlier it was still
  // served.
  horloge_->regler(depuis + StoreSpectateurs::vieTopLiveMs);
  EXPECT_EQ(ids(store_->top("live", "points", 10)), (std::vector<std::string>{"b", "a"}));
  // The list of all time lives longer than that of the live, so it still lacks "b" at this
  // instant.
  EXPECT_EQ(ids(store_->top("toujours", "points", 10)), (std::vector<std::string>{"a"}));

  horloge_->regler(depuis + StoreSpectateurs::vieTopMs);
  EXPECT_EQ(ids(store_->top("toujours", "points", 10)), (std::vector<std::string>{"b", "a"}));

  // Un ajustement ne vide pas le cache ; un oubli, si.
  ASSERT_TRUE(store_->ajuster("a", 100, std::nullopt));
  // The 100 given to "a" is more than the 50 of "b", yet the kept order stands until the list
  // expires.
  EXPECT_EQ(ids(store_->top("toujours", "points", 10)), (std::vector<std::string>{"b", "a"}));
  ASSERT_TRUE(store_->oublier("b"));
  // The clock has not moved since the previous check, so only an emptied cache can make "b"
  // disappear.
  EXPECT_EQ(ids(store_->top("toujours", "points", 10)), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace kyv
