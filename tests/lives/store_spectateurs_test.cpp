#include "lives/store_spectateurs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "lives/spectateurs_aides.h"

namespace kyv {
namespace {

using test::cadeau;
using test::evt;
using test::like;
using test::qui;

class StoreSpectateursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    ouvrir();
  }
  void TearDown() override {
    store_.reset();
    definirHorloge(nullptr);
  }

  // Un store neuf sur le dossier, chargé ; l'ancien disparaît sans écrire (comme un plantage).
  void ouvrir() {
    store_.reset();
    store_ = std::make_unique<StoreSpectateurs>(dossier_.chemin());
    store_->charger();
  }

  int64_t t() const { return horloge_->maintenant(); }
  // Chaque cadeau a son instant : les premiers cadeaux ne sont jamais à égalité.
  void donner(const std::string& id, int64_t coins, int64_t count = 1) {
    store_->enregistrer(cadeau(qui(id), coins, count, t()));
    horloge_->avancer(1000);
  }
  int64_t rang(const std::string& id) {
    auto s = store_->stats(id);
    return s ? s->rang : -1;
  }
  Json fichierJSON(const std::string& nom) {
    Json j;
    if (lireJSON(dossier_ / nom, j)) return nullptr;
    return j;
  }
  std::vector<std::string> idsDeLaListe() {
    std::vector<std::string> ids;
    Json l = fichierJSON("spectateurs.json");
    if (l.is_array())
      for (const Json& r : l) ids.push_back(r.value("id", ""));
    return ids;
  }
  // Avance jusqu'à la prochaine passe de l'écrivain et la joue.
  void passeEcrivain() {
    horloge_->regler(std::max(t(), store_->tache().echeance()));
    ASSERT_TRUE(store_->tache().passerSiEchue());
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(test::utc(2024, 5, 15, 10));
  test::DossierTemporaire dossier_;
  std::unique_ptr<StoreSpectateurs> store_;
};

// Les rangs après chaque opération ; l'ordre est rendu valable avant chacune,
// pour que les cadeaux passent par la remontée et non par un tri complet.
TEST_F(StoreSpectateursTest, RangsTenusAJourCadeauParCadeau) {
  struct Pas {
    const char* op;  // "don", "aj", "chat", "oubli"
    const char* id;
    int64_t valeur;
    std::map<std::string, int64_t> rangs;
    int64_t donateurs;
  };
  const std::vector<Pas> pas = {
      {"don", "A", 100, {{"A", 1}}, 1},
      {"don", "B", 50, {{"A", 1}, {"B", 2}}, 2},
      // Un nouveau donateur passe devant deux autres d'un coup.
      {"don", "C", 200, {{"C", 1}, {"A", 2}, {"B", 3}}, 3},
      // À égalité, le premier cadeau le plus ancien passe devant.
      {"don", "B", 50, {{"C", 1}, {"A", 2}, {"B", 3}}, 3},
      {"don", "B", 1, {{"C", 1}, {"B", 2}, {"A", 3}}, 3},
      {"chat", "D", 0, {{"D", 0}}, 3},
      // Des points d'ajustement seul (premier cadeau 0) passent devant l'égalité.
      {"aj", "D", 101, {{"C", 1}, {"D", 2}, {"B", 3}, {"A", 4}}, 4},
      {"don", "E", 101, {{"C", 1}, {"D", 2}, {"B", 3}, {"E", 4}, {"A", 5}}, 5},
      // À 0 point ou moins, plus de rang.
      {"aj", "C", -200, {{"C", 0}, {"D", 1}, {"B", 2}, {"E", 3}, {"A", 4}}, 4},
      {"aj", "C", -5, {{"C", 0}, {"D", 1}}, 4},
      // Revenu au-dessus de 0 par un cadeau : rajouté en bout puis remonté.
      {"don", "C", 10, {{"D", 1}, {"B", 2}, {"E", 3}, {"A", 4}, {"C", 5}}, 5},
      {"oubli", "B", 0, {{"B", -1}, {"D", 1}, {"E", 2}, {"A", 3}, {"C", 4}}, 4},
      {"don", "A", 2, {{"A", 1}, {"D", 2}, {"E", 3}, {"C", 4}}, 4},
  };
  for (size_t i = 0; i < pas.size(); ++i) {
    const Pas& p = pas[i];
    store_->nombres();
    std::string op = p.op;
    if (op == "don") {
      donner(p.id, p.valeur);
    } else if (op == "aj") {
      ASSERT_TRUE(store_->ajuster(p.id, p.valeur, std::nullopt));
    } else if (op == "chat") {
      store_->enregistrer(evt("chat", qui(p.id), t()));
    } else {
      ASSERT_TRUE(store_->oublier(p.id));
    }
    for (const auto& [id, r] : p.rangs) EXPECT_EQ(rang(id), r) << "pas " << i << " : " << id;
    EXPECT_EQ(store_->nombres().donateurs, p.donateurs) << "pas " << i;
  }
}

// Des cadeaux au hasard, lus ou non entre deux : les rangs valent ceux d'un tri neuf.
TEST_F(StoreSpectateursTest, RemonteeEgaleAuTriComplet) {
  std::mt19937 hasard(42);
  std::map<std::string, std::pair<int64_t, int64_t>> reference;  // id → (points, premier cadeau)
  for (int i = 0; i < 400; ++i) {
    std::string id = "v" + std::to_string(hasard() % 40);
    if (hasard() % 10 == 0 && reference.count(id)) {
      int64_t delta = static_cast<int64_t>(hasard() % 60) - 40;
      store_->ajuster(id, delta, std::nullopt);
      reference[id].first += delta;
    } else {
      int64_t coins = 1 + hasard() % 30, count = 1 + hasard() % 3;
      auto& r = reference[id];
      if (r.second == 0) r.second = t();
      r.first += coins * count;
      donner(id, coins, count);
    }
    if (hasard() % 3 != 0) continue;
    std::vector<std::pair<int64_t, int64_t>> donateurs;
    for (const auto& [id2, r] : reference)
      if (r.first > 0) donateurs.push_back(r);
    std::sort(donateurs.begin(), donateurs.end(),
              [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (const auto& [id2, r] : reference) {
      auto it = std::find(donateurs.begin(), donateurs.end(), r);
      int64_t attendu = r.first > 0 ? (it - donateurs.begin()) + 1 : 0;
      ASSERT_EQ(rang(id2), attendu) << "opération " << i << " : " << id2;
    }
  }
}

TEST(AvantDans, PointsPuisPremierCadeau) {
  struct Cas {
    int64_t ptsA, premA, ptsB, premB;
    bool attendu;
  };
  for (const Cas& c : std::vector<Cas>{{10, 5, 9, 1, true},
                                       {9, 1, 10, 5, false},
                                       {10, 1, 10, 5, true},
                                       {10, 5, 10, 1, false},
                                       {10, 0, 10, 1, true},  // ajustement seul : 0 passe devant
                                       {10, 3, 10, 3, false}}) {
    EXPECT_EQ(avantDans(c.ptsA, c.premA, c.ptsB, c.premB), c.attendu)
        << c.ptsA << "/" << c.premA << " contre " << c.ptsB << "/" << c.premB;
  }
}

// Le rang du live suit chaque cadeau sans tri complet : à égalité, qui a
// atteint le total le premier reste devant ; sur une longue suite de cadeaux
// (oubli et nouveau live compris), les rangs restent 1..k, dans l'ordre des
// points, 0 sans point.
TEST_F(StoreSpectateursTest, RangDuLiveSuitChaqueCadeau) {
  auto rangLive = [&](const std::string& id) { return store_->stats(id)->rangLive; };
  donner("A", 5);
  EXPECT_EQ(rangLive("A"), 1);
  donner("B", 5);
  EXPECT_EQ(rangLive("A"), 1);
  EXPECT_EQ(rangLive("B"), 2);
  donner("B", 1);
  EXPECT_EQ(rangLive("B"), 1);
  EXPECT_EQ(rangLive("A"), 2);
  donner("C", 0);  // un cadeau à 0 pièce ne classe pas
  EXPECT_EQ(rangLive("C"), 0);

  std::mt19937 alea(7);
  const int64_t pieces[] = {0, 1, 1, 2, 5, 50};
  std::vector<std::string> ids = {"A", "B", "C"};
  for (int i = 0; i < 40; ++i) ids.push_back("v" + std::to_string(i));
  auto verifier = [&](int pas) {
    std::vector<std::pair<int, int64_t>> rangs;  // (rang, points) des classés
    for (const auto& id : ids) {
      auto st = store_->stats(id);
      if (!st) continue;
      if (st->pointsLive <= 0) {
        ASSERT_EQ(st->rangLive, 0) << id << " au pas " << pas;
        continue;
      }
      rangs.emplace_back(st->rangLive, st->pointsLive);
    }
    std::sort(rangs.begin(), rangs.end());
    for (size_t i = 0; i < rangs.size(); ++i) {
      ASSERT_EQ(rangs[i].first, static_cast<int>(i) + 1) << "au pas " << pas;
      if (i > 0) ASSERT_GE(rangs[i - 1].second, rangs[i].second) << "au pas " << pas;
    }
  };
  for (int pas = 0; pas < 1500; ++pas) {
    const std::string& id = ids[alea() % ids.size()];
    donner(id, pieces[alea() % std::size(pieces)], 1 + alea() % 3);
    store_->stats(id);
    if (pas == 500) ASSERT_TRUE(store_->oublier(ids[3]));
    if (pas == 1000) store_->debutLive("L9");
    if (pas % 25 == 0) verifier(pas);
  }
  verifier(1500);
}

TEST_F(StoreSpectateursTest, TotauxDuLiveAutourDuDebutDesLives) {
  auto st = [&](const std::string& id) { return *store_->stats(id); };
  // Avant tout live : compté dans le live, jamais dans les lives.
  donner("X", 10);
  EXPECT_EQ(st("X").pointsLive, 10);
  EXPECT_EQ(st("X").rangLive, 1);
  EXPECT_EQ(st("X").lives, 0);

  store_->debutLive("L1");
  EXPECT_EQ(st("X").pointsLive, 0);
  EXPECT_EQ(st("X").rangLive, 0);
  donner("X", 5);
  donner("X", 5);
  donner("Y", 20);
  EXPECT_EQ(st("X").lives, 1);
  EXPECT_EQ(st("X").pointsLive, 10);
  EXPECT_EQ(st("X").rangLive, 2);
  EXPECT_EQ(st("Y").rangLive, 1);

  // Le même live repris garde ses totaux.
  store_->debutLive("L1");
  EXPECT_EQ(st("X").pointsLive, 10);
  EXPECT_EQ(st("Y").rangLive, 1);

  store_->debutLive("L2");
  store_->enregistrer(like(qui("X"), 30, t()));
  EXPECT_EQ(st("X").pointsLive, 0);
  EXPECT_EQ(st("X").rangLive, 0);
  EXPECT_EQ(st("X").lives, 1);
  donner("X", 1);
  EXPECT_EQ(st("X").lives, 2);
  EXPECT_EQ(st("X").rangLive, 1);
  EXPECT_EQ(st("X").points, 21);

  Json fx = *store_->fiche("X");
  EXPECT_EQ(fx["live"], (Json{{"Pts", 1}, {"Cad", 1}, {"Lk", 30}, {"Msg", 0}}));
  EXPECT_EQ(fx["spectateur"]["dl"], "L2");
  EXPECT_FALSE(store_->fiche("Y")->contains("live"));  // absent du live en cours
}

TEST_F(StoreSpectateursTest, EvenementsSansCadeauCreentLeSpectateurSansRang) {
  struct Cas {
    const char* type;
    int64_t msg;
  };
  for (const Cas& c :
       std::vector<Cas>{{"follow", 0}, {"share", 0}, {"join", 0}, {"chat", 1}, {"gift", 0}, {"like", 0}}) {
    // Un cadeau sans détail, un like sans partie likes : rien de compté.
    std::string id = std::string("u-") + c.type;
    Utilisateur u = qui(id, "Pseudo", "handle");
    u.pic = "https://photo/x.jpg";
    u.follower = true;
    u.niveau = 7;
    store_->enregistrer(evt(c.type, u, t()));
    Json s = (*store_->fiche(id))["spectateur"];
    EXPECT_EQ(s["vu"], t()) << c.type;
    EXPECT_EQ(s["n"], "Pseudo") << c.type;
    EXPECT_EQ(s["u"], "handle") << c.type;
    EXPECT_EQ(s["p"], "https://photo/x.jpg") << c.type;
    EXPECT_EQ(s["fol"], true) << c.type;
    EXPECT_EQ(s["niv"], 7) << c.type;
    EXPECT_EQ(s["msg"], c.msg) << c.type;
    EXPECT_EQ(s["pts"], 0) << c.type;
    EXPECT_EQ(s["lk"], 0) << c.type;
    EXPECT_EQ(rang(id), 0) << c.type;
  }
  Evt sansUtilisateur;
  sansUtilisateur.type = "gift";
  sansUtilisateur.gift = CadeauEvt{};
  sansUtilisateur.gift->coins = sansUtilisateur.gift->count = 5;
  store_->enregistrer(sansUtilisateur);
  store_->enregistrer(cadeau(qui(""), 5, 5, t()));
  EXPECT_EQ(store_->nombres().spectateurs, 6);
  EXPECT_EQ(store_->nombres().donateurs, 0);
}

TEST_F(StoreSpectateursTest, IdentiteGardeLesDernieresValeursNonVides) {
  Utilisateur u = qui("v", "Avant", "avant");
  u.pic = "p1";
  u.follower = u.sub = u.mod = true;
  u.niveau = 12;
  u.fan = 3;
  store_->enregistrer(evt("chat", u, t()));
  Utilisateur vide;
  vide.id = "v";
  store_->enregistrer(evt("chat", vide, t() + 5));
  Json s = (*store_->fiche("v"))["spectateur"];
  EXPECT_EQ(s["n"], "Avant");
  EXPECT_EQ(s["u"], "avant");
  EXPECT_EQ(s["p"], "p1");
  EXPECT_EQ(s["fol"], true);
  EXPECT_EQ(s["sub"], true);
  EXPECT_EQ(s["mod"], true);
  EXPECT_EQ(s["niv"], 12);
  EXPECT_EQ(s["fan"], 3);
  EXPECT_EQ(s["vu"], t() + 5);
  EXPECT_EQ(s["msg"], 2);
}

TEST_F(StoreSpectateursTest, CarteJoursDesTrenteDerniersJoursSeulement) {
  // Un seau importé aujourd'hui ne se montre pas sur la carte.
  ASSERT_FALSE(ecrireJSON(dossier_ / "jours-tik360.json", Json{{jourDe(t()), {{"v", {5, 1, 0}}}}}));
  ouvrir();
  const int64_t jour = 24 * 3600 * 1000LL;
  store_->enregistrer(cadeau(qui("v"), 7, 2, t() - 40 * jour));
  store_->enregistrer(cadeau(qui("v"), 3, 1, t() - 29 * jour));
  store_->enregistrer(like(qui("v"), 4, t() - 29 * jour));
  store_->enregistrer(cadeau(qui("v"), 1, 1, t()));
  Json jours = (*store_->fiche("v"))["jours"];
  EXPECT_EQ(jours, (Json::array({{{"jour", jourDe(t() - 29 * jour)}, {"pts", 3}, {"cad", 1}, {"lk", 4}},
                                 {{"jour", jourDe(t())}, {"pts", 1}, {"cad", 1}, {"lk", 0}}})));

  store_->enregistrer(evt("chat", qui("muet"), t()));
  Json f = *store_->fiche("muet");
  EXPECT_TRUE(f["jours"].is_null());
  EXPECT_EQ(f["rang"], 0);
  EXPECT_FALSE(store_->fiche("inconnu"));
  EXPECT_FALSE(store_->stats("inconnu"));
}

// La base importée s'ajoute partout, reste telle quelle dans le fichier, et les
// clés inconnues survivent ; un enregistrement sans id est écarté.
TEST_F(StoreSpectateursTest, BaseImporteeEtClesInconnuesGardees) {
  Json base = {{"pts", 100}, {"cad", 7}, {"lk", 50}, {"msg", 4}, {"lives", 2}, {"prem", 4000}, {"der", 3000}};
  Json v = {{"id", "v"},  {"u", "vv"}, {"n", "V"},     {"pts", 10},       {"cad", 2},
            {"lk", 5},    {"msg", 1},  {"lives", 1},   {"prem", 5000},    {"der", 6000},
            {"vu", 7000}, {"aj", 3},   {"t360", base}, {"src", "tik360"}, {"futur", {{"x", 1}}}};
  ASSERT_FALSE(
      ecrireFichier(dossier_ / "spectateurs.json",
                    encoder(Json::array({v, {{"n", "sans id"}, {"pts", 99}}, {{"id", "w"}, {"pts", 1}}}))));
  ouvrir();
  EXPECT_EQ(store_->nombres().spectateurs, 2);
  StatsUtil s = *store_->stats("v");
  EXPECT_EQ(s.points, 113);
  EXPECT_EQ(s.cadeaux, 9);
  EXPECT_EQ(s.likes, 55);
  EXPECT_EQ(s.lives, 3);
  EXPECT_EQ(s.premier, 4000);  // le plus ancien des deux
  EXPECT_EQ(s.rang, 1);

  Classement c = store_->classement("toujours", "points", "", "", 0, 10);
  ASSERT_EQ(c.lignes.size(), 2u);
  EXPECT_EQ(c.lignes[0].msg, 5);
  EXPECT_EQ(c.lignes[0].der, 6000);
  EXPECT_EQ(c.lignes[0].src, "tik360");
  // Le top de toujours montre les cadeaux propres, sans la base.
  auto top = store_->calculerTop("toujours", "points", 5);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].valeur, 113);
  EXPECT_EQ(top[0].cadeaux, 2);

  store_->enregistrer(evt("chat", qui("v"), 8000));
  store_->ecrire();
  Json l = fichierJSON("spectateurs.json");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0]["t360"], base);
  EXPECT_EQ(l[0]["futur"], (Json{{"x", 1}}));
  EXPECT_EQ(l[0]["src"], "tik360");
  EXPECT_EQ(l[0]["msg"], 2);
}

TEST_F(StoreSpectateursTest, FichiersCompactsTriesEtMoisIndentes) {
  donner("b", 3, 2);
  store_->enregistrer(like(qui("a"), 9, t()));
  store_->enregistrer(evt("chat", qui("c"), t()));
  store_->ecrire();
  auto octets = lireFichier(dossier_ / "spectateurs.json");
  ASSERT_TRUE(octets);
  EXPECT_EQ(octets->find('\n'), std::string::npos);
  EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"a", "b", "c"}));
  // Les clés vides ou fausses sont omises.
  Json c = fichierJSON("spectateurs.json")[2];
  EXPECT_FALSE(c.contains("p") || c.contains("fol") || c.contains("aj") || c.contains("t360") ||
               c.contains("dl"));

  const std::string mois = jourDe(t()).substr(0, 7);
  auto m = lireFichier(dossier_ / ("jours/" + mois + ".json"));
  ASSERT_TRUE(m);
  EXPECT_NE(m->find("\n "), std::string::npos);
  EXPECT_EQ(Json::parse(*m), (Json{{jourDe(t()), {{"a", {0, 0, 9}}, {"b", {6, 2, 0}}}}}));
}

// Les mois changés partent toutes les 8 s, la liste au plus une fois par minute,
// et tout de suite quand l'écriture est forcée.
TEST_F(StoreSpectateursTest, CadencesDEcriture) {
  const std::string mois = "jours/" + jourDe(t()).substr(0, 7) + ".json";
  donner("A", 1);
  horloge_->regler(test::utc(2024, 5, 15, 10) + 7'999);
  EXPECT_FALSE(store_->tache().passerSiEchue());
  passeEcrivain();  // 8 s : la première liste part tout de suite
  EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"A"}));

  horloge_->avancer(10'000);
  donner("B", 1);
  passeEcrivain();  // 19 s, en retard sur l'échéance de 16 s
  EXPECT_TRUE(fichierJSON(mois).dump().find("\"B\"") != std::string::npos);
  EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"A"}));  // 11 s après la liste : pas encore

  store_->ecrire();
  EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"A", "B"}));
  const int64_t forcee = t();

  donner("C", 1);
  while (store_->tache().echeance() - forcee < StoreSpectateurs::periodeListeMs) {
    passeEcrivain();
    EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"A", "B"})) << t() - forcee;
  }
  passeEcrivain();
  EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"A", "B", "C"}));
}

// Le store perdu sans ses écritures d'arrêt, puis relu : rien de plus vieux que
// les cadences n'est perdu.
TEST_F(StoreSpectateursTest, PlantageNePerdQueLeTropRecent) {
  const int64_t t0 = t();
  const std::string mois = "jours/" + jourDe(t0).substr(0, 7) + ".json";
  store_->debutLive("L1");
  donner("A", 5, 3);
  store_->enregistrer(like(qui("B"), 40, t()));
  store_->enregistrer(evt("chat", qui("C"), t()));
  ASSERT_TRUE(store_->ajuster("A", 2, std::string("fidèle")));
  horloge_->regler(t0 + 20'000);
  donner("E", 9);  // 20 s : son seau part à la passe suivante, sa fiche pas avant la minute
  while (store_->tache().echeance() < t0 + 65'000) passeEcrivain();
  horloge_->regler(t0 + 66'000);
  donner("D", 4);  // trop récent : peut se perdre
  horloge_->regler(t0 + 70'000);

  ouvrir();
  StatsUtil a = *store_->stats("A");
  EXPECT_EQ(a.points, 17);
  EXPECT_EQ(a.cadeaux, 3);
  EXPECT_EQ(a.lives, 1);
  EXPECT_EQ(a.rang, 1);
  EXPECT_EQ((*store_->fiche("A"))["spectateur"]["note"], "fidèle");
  EXPECT_EQ(store_->stats("B")->likes, 40);
  EXPECT_EQ((*store_->fiche("C"))["spectateur"]["msg"], 1);
  Json jours = fichierJSON(mois)[jourDe(t0)];
  EXPECT_EQ(jours["A"], Json::array({15, 3, 0}));
  EXPECT_EQ(jours["B"], Json::array({0, 0, 40}));
  EXPECT_EQ(jours["E"], Json::array({9, 1, 0}));
}

// Un fichier manqué est réécrit sans attendre un autre changement, même à l'arrêt.
TEST_F(StoreSpectateursTest, EcritureRateeRetenteeSansNouveauChangement) {
  const std::string mois = "jours/" + jourDe(t()).substr(0, 7) + ".json";
  donner("A", 1);
  // Un dossier à la place du fichier temporaire fait échouer l'écriture.
  ASSERT_TRUE(creerDossiers(dossier_ / "spectateurs.json.tmp"));
  ASSERT_TRUE(creerDossiers(dossier_ / (mois + ".tmp")));
  passeEcrivain();
  EXPECT_TRUE(idsDeLaListe().empty());
  EXPECT_TRUE(fichierJSON(mois).is_null());

  std::filesystem::remove(dossier_ / (mois + ".tmp"));
  passeEcrivain();
  EXPECT_EQ(fichierJSON(mois)[jourDe(t())]["A"], Json::array({1, 1, 0}));

  std::filesystem::remove(dossier_ / "spectateurs.json.tmp");
  store_->ecrire();
  EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"A"}));
}

TEST_F(StoreSpectateursTest, OublierEffacePartoutEtReecritTout) {
  ASSERT_FALSE(ecrireFichier(dossier_ / "spectateurs.json",
                             encoder(Json::array({{{"id", "A"}, {"pts", 10}, {"prem", 1}},
                                                  {{"id", "B"}, {"pts", 5}, {"prem", 2}}}))));
  ASSERT_FALSE(ecrireJSON(dossier_ / "jours/2024-04.json",
                          Json{{"2024-04-02", {{"A", {10, 1, 0}}, {"B", {5, 1, 0}}}}}));
  ASSERT_FALSE(ecrireJSON(dossier_ / "jours/2024-03.json", Json{{"2024-03-09", {{"B", {0, 0, 3}}}}}));
  ASSERT_FALSE(
      ecrireJSON(dossier_ / "jours-tik360.json", Json{{"2023-01-01", {{"A", {1, 1, 1}}, {"B", {2, 2, 2}}}}}));
  ouvrir();
  store_->debutLive("L");
  donner("A", 1);
  store_->ecrire();
  ASSERT_EQ(store_->top("toujours", "points", 5).size(), 2u);
  auto mars = lireFichier(dossier_ / "jours/2024-03.json");

  EXPECT_FALSE(store_->oublier("inconnu"));
  EXPECT_FALSE(store_->tache().passerSiEchue());  // rien à écrire, aucun réveil

  ASSERT_TRUE(store_->oublier("A"));
  EXPECT_FALSE(store_->stats("A"));
  EXPECT_EQ(store_->nombres().donateurs, 1);
  // Le cache des tops est vidé tout de suite.
  auto top = store_->top("toujours", "points", 5);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].id, "B");
  EXPECT_TRUE(store_->classement("live", "", "", "", 0, 10).lignes.empty());

  // L'écrivain est réveillé : la liste part sans attendre la minute.
  EXPECT_TRUE(store_->tache().passerSiEchue());
  EXPECT_EQ(idsDeLaListe(), (std::vector<std::string>{"B"}));
  EXPECT_EQ(fichierJSON("jours/2024-04.json"), (Json{{"2024-04-02", {{"B", {5, 1, 0}}}}}));
  EXPECT_EQ(fichierJSON("jours-tik360.json"), (Json{{"2023-01-01", {{"B", {2, 2, 2}}}}}));
  EXPECT_FALSE(fichierJSON("jours/" + jourDe(t()).substr(0, 7) + ".json").dump().find("\"A\"") !=
               std::string::npos);
  EXPECT_EQ(lireFichier(dossier_ / "jours/2024-03.json"), mars);  // sans seau de A : pas réécrit
}

TEST_F(StoreSpectateursTest, AjusterChangeLesPointsEtLaNote) {
  EXPECT_FALSE(store_->ajuster("inconnu", 5, std::nullopt));
  donner("v", 10);
  ASSERT_TRUE(store_->ajuster("v", 5, std::string("note")));
  EXPECT_EQ(store_->stats("v")->points, 15);
  ASSERT_TRUE(store_->ajuster("v", -3, std::nullopt));
  Json f = *store_->fiche("v");
  EXPECT_EQ(f["points"], 12);
  EXPECT_EQ(f["spectateur"]["aj"], 2);
  EXPECT_EQ(f["spectateur"]["note"], "note");
  ASSERT_TRUE(store_->ajuster("v", 0, std::string()));
  EXPECT_FALSE((*store_->fiche("v"))["spectateur"].contains("note"));
}

// Des fils qui enregistrent, lisent, ajustent et écrivent en même temps : aucun
// cadeau perdu, et les fichiers relus disent la même chose que la mémoire.
TEST_F(StoreSpectateursTest, AccesConcurrents) {
  constexpr int fils = 4, parFil = 500;
  std::vector<std::thread> t;
  for (int f = 0; f < fils; ++f) {
    t.emplace_back([this, f] {
      for (int i = 0; i < parFil; ++i) {
        std::string id = "v" + std::to_string((f * 7 + i) % 25);
        store_->enregistrer(cadeau(qui(id), 2, 1, 1000 + i));
        store_->enregistrer(like(qui(id), 1, 1000 + i));
        if (i % 5 == 0) store_->stats(id);
        if (i % 50 == 0) store_->classement("jour", "likes", "", "v1", 0, 10);
        if (i % 20 == 0) store_->top("live", "points", 10);
      }
    });
  }
  t.emplace_back([this] {
    for (int i = 0; i < 50; ++i) {
      store_->ecrireAvec(i % 2 == 0);
      store_->oublier("absent");
    }
  });
  for (auto& x : t) x.join();
  int64_t cadeaux = 0;
  for (const auto& l : store_->classement("toujours", "", "", "", 0, 100).lignes) cadeaux += l.cad;
  EXPECT_EQ(cadeaux, fils * parFil);
  store_->ecrire();
  ouvrir();
  int64_t relus = 0;
  for (const auto& l : store_->classement("toujours", "", "", "", 0, 100).lignes) relus += l.cad;
  EXPECT_EQ(relus, fils * parFil);
}

}  // namespace
}  // namespace kyv
