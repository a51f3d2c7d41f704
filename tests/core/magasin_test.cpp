#include "core/magasin.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/journal.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

class MagasinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    horloge_ = std::make_shared<HorlogeManuelle>();
    definirHorloge(horloge_);
    char modele[] = "/tmp/magasin-test-XXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    racine_ = modele;
    dossier_ = racine_ + "/donnees";
    fs::create_directories(dossier_);
  }
  void TearDown() override {
    definirDossierJournal("");
    definirHorloge(std::make_shared<HorlogeReelle>());
    fs::remove_all(racine_);
  }

  void poser(const std::string& nom, const std::string& contenu) {
    std::ofstream(dossier_ + "/" + nom) << contenu;
  }
  bool existe(const std::string& nom) const { return fs::exists(dossier_ + "/" + nom); }
  Json lire(const std::string& nom) const {
    std::ifstream f(dossier_ + "/" + nom);
    std::stringstream s;
    s << f.rdbuf();
    return Json::parse(s.str());
  }
  std::unique_ptr<Magasin> charge() {
    auto m = std::make_unique<Magasin>(dossier_);
    m->charger();
    return m;
  }
  // Fait avancer le temps virtuel puis laisse la tâche d'écriture passer si elle est due.
  bool avancerEtPasser(Magasin& m, int64_t ms) {
    horloge_->avancer(ms);
    return m.tacheEcriture().passerSiEchue();
  }
  int64_t delaiRestant(Magasin& m) const { return m.tacheEcriture().echeance() - horloge_->maintenant(); }

  std::shared_ptr<HorlogeManuelle> horloge_;
  std::string racine_;
  std::string dossier_;
};

// --- Chargement ---------------------------------------------------------------

TEST_F(MagasinTest, PremierDemarrageSansFichiers) {
  auto m = charge();
  EXPECT_EQ(m->reglages, Magasin::reglagesUsine());
  EXPECT_TRUE(m->scenes.empty());
  EXPECT_TRUE(m->overlays.empty());
  EXPECT_TRUE(m->ecrans.empty());
  EXPECT_EQ(m->tacheEcriture().echeance(), Tache::jamais);
  m->tacheEcriture().executerPasse();
  EXPECT_TRUE(fs::is_empty(dossier_));
}

TEST_F(MagasinTest, UsineFusionneeSousLesReglagesEnregistres) {
  struct Cas {
    const char* nom;
    std::string fichier;
    std::function<void(Json&)> attendu;  // appliqué à l'arbre d'usine
  };
  const Cas cas[] = {
      {"membre manquant comblé", R"({"sons": {"volume": 40}})", [](Json& u) { u["sons"]["volume"] = 40; }},
      {"null gardé", R"({"sons": null})", [](Json& u) { u["sons"] = nullptr; }},
      {"liste gardée entière", R"({"battle": {"equipes": []}})",
       [](Json& u) { u["battle"]["equipes"] = Json::array(); }},
      {"texte à la place d'un objet", R"({"tts": "non"})", [](Json& u) { u["tts"] = "non"; }},
      {"clés inconnues gardées",
       R"({"jetonEntrant": "j", "tiktok": {"netteteAuto": true}, "sons": {"x": 1}})",
       [](Json& u) {
         u["jetonEntrant"] = "j";
         u["tiktok"] = {{"netteteAuto", true}};
         u["sons"]["x"] = 1;
       }},
      {"JSON illisible", "{", [](Json&) {}},
      {"pas un objet", "[1, 2]", [](Json&) {}},
      {"null", "null", [](Json&) {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    poser("reglages.json", c.fichier);
    auto m = charge();
    Json attendu = Magasin::reglagesUsine();
    c.attendu(attendu);
    EXPECT_EQ(m->reglages, attendu);
  }
}

// Les valeurs d'usine entières s'écrivent en entiers ; une valeur donnée avec
// une fraction la garde.
TEST_F(MagasinTest, EntiersDUsineEcritsEnEntiers) {
  auto m = charge();
  m->changerReglages(Json{{"tts", {{"volume", 72.5}}}, {"battle", {{"duree", 90}}}});
  m->ecrireMaintenant();
  std::ifstream f(dossier_ + "/reglages.json");
  std::stringstream s;
  s << f.rdbuf();
  const std::string texte = s.str();
  // Chaque nombre attendu tel quel, sans suite (ni « .0 », ni autre chiffre).
  for (const char* attendu :
       {R"("volume": 80)", R"("port": 4455)", R"("port": 25575)", R"("longueurMax": 120)", R"("vitesse": 0)",
        R"("volume": 72\.5)", R"("duree": 90)"})
    EXPECT_TRUE(std::regex_search(texte, std::regex(std::string(attendu) + "[^.0-9]"))) << attendu << "\n"
                                                                                        << texte;
  // Aucun nombre en « .0 » (l'adresse 127.0.0.1 n'en est pas un).
  EXPECT_FALSE(std::regex_search(texte, std::regex(R"([0-9]\.0+[^.0-9])"))) << texte;
}

TEST_F(MagasinTest, SonsNullSeLitCommeAbsent) {
  poser("reglages.json", R"({"sons": null})");
  auto m = charge();
  EXPECT_EQ(m->reglage("sons"), std::nullopt);
  EXPECT_EQ(m->reglageNombre("sons.volume"), 0);
  EXPECT_EQ(m->reglage("sons.volume"), std::nullopt);
  EXPECT_EQ(m->reglage("tts.volume"), Json(100.0));
  EXPECT_EQ(m->reglageTexte("tts.seulement"), "tous");
  EXPECT_TRUE(m->reglageVrai("connexion.auto"));
}

TEST_F(MagasinTest, RepliSurLeBakDUnFichierCorrompu) {
  poser("scenes.json", "[{\"id\": \"s1\"");
  poser("scenes.json.bak", R"([{"id": "s0", "nom": "Ancienne"}])");
  auto m = charge();
  ASSERT_EQ(m->scenes.size(), 1u);
  EXPECT_EQ(m->scenes[0].nom, "Ancienne");
}

TEST_F(MagasinTest, ApresUnRepliSurLeBakUneSecondePanneNeVidePasLeMagasin) {
  poser("scenes.json.bak", R"([{"id": "s0", "nom": "Bonne"}])");
  poser("scenes.json", R"([{"id": "s1")");  // abîmé
  auto m = charge();
  ASSERT_EQ(m->scenes.size(), 1u);
  EXPECT_TRUE(existe("scenes.json.illisible"));
  {
    std::unique_lock<std::shared_mutex> g(m->mu);
    m->scenes[0].nom = "Changée";
  }
  m->marquer({"scenes"});
  EXPECT_TRUE(avancerEtPasser(*m, 400));
  m.reset();                  // arrêt brutal
  poser("scenes.json", "[");  // seconde panne
  auto relu = charge();
  ASSERT_EQ(relu->scenes.size(), 1u);
  EXPECT_EQ(relu->scenes[0].nom, "Bonne");
}

TEST_F(MagasinTest, FichierDeListeInvalideDonneUneListeVide) {
  for (const char* contenu : {"{\"id\": \"a\"}", "12", "[", "null"}) {
    SCOPED_TRACE(contenu);
    poser("overlays.json", contenu);
    EXPECT_TRUE(charge()->overlays.empty());
  }
}

TEST_F(MagasinTest, EntreeAbimeeGardeLesAutres) {
  poser("overlays.json", R"([{"id": "a"}, 5, "x", null, {"id": "b", "etat": "casse", "nom": 7}])");
  poser("scenes.json", R"([{"id": "s1", "regles": [{"id": "r1"}, 3, {"id": "r2"}]}, []])");
  auto m = charge();
  ASSERT_EQ(m->overlays.size(), 2u);
  EXPECT_EQ(m->overlays[0].id, "a");
  EXPECT_EQ(m->overlays[1].id, "b");
  EXPECT_EQ(m->overlays[1].nom, "7");
  ASSERT_EQ(m->scenes.size(), 1u);
  ASSERT_EQ(m->scenes[0].regles.size(), 2u);
  EXPECT_EQ(m->scenes[0].regles[1]["id"], "r2");
}

TEST_F(MagasinTest, MigrationDesOverlaysCollection) {
  struct Cas {
    const char* type;
    const char* skin;
    const char* attendu;
  };
  const Cas cas[] = {
      {"enchainement-objectifs", "collection", "collection-cartes"},
      {"enchainement-objectifs", "classique", "enchainement-objectifs"},
      {"minuteur", "collection", "minuteur"},
  };
  Json liste = Json::array();
  for (const auto& c : cas)
    liste.push_back({{"id", c.type + std::string("/") + c.skin}, {"type", c.type}, {"skin", c.skin}});
  poser("overlays.json", liste.dump());
  auto m = charge();
  ASSERT_EQ(m->overlays.size(), std::size(cas));
  m->ecrireMaintenant();
  Json ecrit = lire("overlays.json");
  for (size_t i = 0; i < std::size(cas); ++i) {
    SCOPED_TRACE(cas[i].type + std::string(" ") + cas[i].skin);
    EXPECT_EQ(m->overlays[i].type, cas[i].attendu);
    EXPECT_EQ(m->overlays[i].skin, cas[i].skin);
    EXPECT_EQ(ecrit[i]["type"], cas[i].attendu);
  }
}

TEST_F(MagasinTest, CartesManquantesRemplies) {
  poser("overlays.json", R"([{"id": "a", "type": "minuteur"}, {"id": "b", "etat": {"valeurs": {"v": 2}}}])");
  poser("scenes.json", R"([{"id": "s1"}])");
  auto m = charge();
  m->ecrireMaintenant();
  Json ov = lire("overlays.json");
  for (const Json& o : ov) {
    EXPECT_TRUE(o["etat"]["valeurs"].is_object());
    EXPECT_TRUE(o["etat"]["minuteurs"].is_object());
    EXPECT_EQ(o["config"], Json::object());
  }
  EXPECT_EQ(ov[1]["etat"]["valeurs"], (Json{{"v", 2.0}}));
  EXPECT_EQ(lire("scenes.json")[0]["regles"], Json::array());
}

TEST_F(MagasinTest, ClesInconnuesSurviventAuChargementEtALEcriture) {
  poser("reglages.json", R"({"pagesApp": {"theme": "nuit"}})");
  poser("scenes.json", R"([{"id": "s1", "futur": [1, 2], "regles": [{"id": "r1", "neuve": {"a": 1}}]}])");
  poser("overlays.json", R"([{"id": "o1", "futur": {"b": true}, "config": {"libre": "x"}}])");
  poser("ecrans.json", R"([{"id": "e1", "futur": "oui", "elements": [{"overlay": "o1", "maison": 3}]}])");
  auto m = charge();
  m->ecrireMaintenant();
  auto relu = charge();
  relu->ecrireMaintenant();
  EXPECT_EQ(lire("reglages.json")["pagesApp"]["theme"], "nuit");
  EXPECT_EQ(lire("scenes.json")[0]["futur"], Json::array({1, 2}));
  EXPECT_EQ(lire("scenes.json")[0]["regles"][0]["neuve"]["a"], 1);
  EXPECT_EQ(lire("overlays.json")[0]["futur"]["b"], true);
  EXPECT_EQ(lire("overlays.json")[0]["config"]["libre"], "x");
  EXPECT_EQ(lire("ecrans.json")[0]["futur"], "oui");
  EXPECT_EQ(lire("ecrans.json")[0]["elements"][0]["maison"], 3);
}

TEST(MagasinScene, ChampsVidesOmisEtMauvaisTypes) {
  Json vide = Scene{};
  std::set<std::string> cles;
  for (const auto& [k, v] : vide.items()) cles.insert(k);
  EXPECT_EQ(cles, (std::set<std::string>{"id", "nom", "image", "toujours", "cree", "maj", "regles"}));

  Scene s =
      sceneDepuis(Json::parse(R"({"id": 12, "toujours": "1", "overlays": ["o1", 3, ""], "regles": {"a": 1},
                                        "cree": "x", "maj": 1700000000123})"));
  EXPECT_EQ(s.id, "12");
  EXPECT_TRUE(s.toujours);
  EXPECT_EQ(s.overlays, std::vector<std::string>{"o1"});
  EXPECT_TRUE(s.regles.empty());
  EXPECT_EQ(s.cree, 0);
  EXPECT_EQ(s.maj, 1'700'000'000'123);
}

// --- Réglages -----------------------------------------------------------------

TEST_F(MagasinTest, ChangerReglages) {
  struct Cas {
    const char* nom;
    Json changement;
    std::function<void(Json&)> attendu;  // appliqué à l'arbre d'usine
  };
  const Cas cas[] = {
      {"un port seul", Json{{"plugins", {{"obs", {{"port", 4456}}}}}},
       [](Json& u) { u["plugins"]["obs"]["port"] = 4456; }},
      {"liste vidée", Json{{"battle", {{"equipes", Json::array()}}}},
       [](Json& u) { u["battle"]["equipes"] = Json::array(); }},
      {"null remplace", Json{{"sons", nullptr}}, [](Json& u) { u["sons"] = nullptr; }},
      {"valeur à la place d'un objet", Json{{"tts", 5}}, [](Json& u) { u["tts"] = 5; }},
      {"objet à la place d'une valeur", Json{{"sceneActive", {{"a", 1}}}},
       [](Json& u) {
         u["sceneActive"] = {{"a", 1}};
       }},
      {"clé nouvelle", Json{{"tiktok", {{"netteteAuto", true}}}},
       [](Json& u) {
         u["tiktok"] = {{"netteteAuto", true}};
       }},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    auto m = charge();
    m->changerReglages(c.changement);
    Json attendu = Magasin::reglagesUsine();
    c.attendu(attendu);
    EXPECT_EQ(m->copieReglages(), attendu);
    EXPECT_EQ(delaiRestant(*m), 400);
  }
}

// --- Écriture -----------------------------------------------------------------

TEST_F(MagasinTest, DeuxChangementsRapprochesUneSeuleEcriture) {
  auto m = charge();
  m->changerReglages(Json{{"sceneActive", "a"}});
  EXPECT_FALSE(avancerEtPasser(*m, 300));
  m->changerReglages(Json{{"sceneActive", "b"}});
  EXPECT_FALSE(avancerEtPasser(*m, 399));
  EXPECT_FALSE(existe("reglages.json"));
  EXPECT_TRUE(avancerEtPasser(*m, 1));
  EXPECT_EQ(lire("reglages.json")["sceneActive"], "b");
  EXPECT_FALSE(existe("reglages.json.bak"));  // une seule écriture
  EXPECT_FALSE(existe("scenes.json"));        // seules les parties marquées
  EXPECT_FALSE(avancerEtPasser(*m, 60'000));
  EXPECT_FALSE(existe("reglages.json.bak"));
}

TEST_F(MagasinTest, ChangementsContinusEcritsAuPlusDeuxSecondesApres) {
  auto m = charge();
  // Un changement toutes les 300 ms pendant 10 s, l'horloge par pas de 100 ms.
  int64_t premierNonEcrit = -1;      // instant du premier changement pas encore écrit
  int64_t vieuxDeDeuxSecondes = -1;  // dernier changement fait 2 s ou plus avant l'arrêt
  int ecritures = 0;
  for (int pas = 0; pas < 100; ++pas) {
    const int64_t t = pas * 100;
    if (pas % 3 == 0) {
      m->changerReglages(Json{{"sons", {{"volume", pas}}}});
      if (premierNonEcrit < 0) premierNonEcrit = t;
      if (t <= 10'000 - 2'000) vieuxDeDeuxSecondes = pas;
    }
    if (!avancerEtPasser(*m, 100)) continue;
    ++ecritures;
    EXPECT_LE(t + 100 - premierNonEcrit, 2'000) << "pas " << pas;
    // Le fichier porte le dernier changement fait avant l'écriture.
    EXPECT_EQ(lire("reglages.json")["sons"]["volume"], pas - pas % 3) << "pas " << pas;
    premierNonEcrit = -1;
  }
  EXPECT_EQ(ecritures, 4);  // groupées : pas une écriture par changement

  // Arrêt brutal : rien de ce qui a 2 s n'est perdu.
  m.reset();
  auto relu = charge();
  EXPECT_GE(relu->reglageNombre("sons.volume"), vieuxDeDeuxSecondes);

  // Un changement isolé part toujours 400 ms après lui.
  horloge_->avancer(60'000);
  relu->changerReglages(Json{{"sceneActive", "seul"}});
  EXPECT_FALSE(avancerEtPasser(*relu, 399));
  EXPECT_TRUE(avancerEtPasser(*relu, 1));
  EXPECT_EQ(lire("reglages.json")["sceneActive"], "seul");
}

TEST_F(MagasinTest, PasseSansMarqueNEcritRien) {
  auto m = charge();
  m->changerReglages(Json{{"sceneActive", "a"}});
  EXPECT_TRUE(avancerEtPasser(*m, 400));
  m->tacheEcriture().executerPasse();
  EXPECT_FALSE(existe("reglages.json.bak"));
}

TEST_F(MagasinTest, MarquerEcritLesPartiesNommees) {
  auto m = charge();
  {
    std::unique_lock<std::shared_mutex> g(m->mu);
    Ecran e;
    e.id = m->nouvelIdCourt();
    m->ecrans.push_back(e);
  }
  m->marquer({"ecrans", "overlays"});
  EXPECT_TRUE(avancerEtPasser(*m, 400));
  EXPECT_EQ(lire("ecrans.json")[0]["id"], m->ecrans[0].id);
  EXPECT_EQ(lire("overlays.json"), Json::array());
  EXPECT_FALSE(existe("reglages.json"));
  EXPECT_FALSE(existe("scenes.json"));
}

TEST_F(MagasinTest, EcritureRateeRepriseSansNouveauChangement) {
  definirDossierJournal(racine_);
  auto m = charge();
  // Un dossier à la place du .tmp : seule l'écriture de scenes.json échoue.
  fs::create_directories(dossier_ + "/scenes.json.tmp");
  {
    std::unique_lock<std::shared_mutex> g(m->mu);
    m->scenes.push_back(sceneDepuis(Json{{"id", "s1"}}));
  }
  m->ecrireMaintenant();
  EXPECT_TRUE(existe("reglages.json"));
  EXPECT_FALSE(existe("scenes.json"));

  // La reprise est programmée, plus espacée à chaque échec, jusqu'à une minute.
  int64_t precedent = delaiRestant(*m);
  EXPECT_GE(precedent, 1000);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(avancerEtPasser(*m, delaiRestant(*m)));
    int64_t delai = delaiRestant(*m);
    EXPECT_GE(delai, precedent);
    EXPECT_LE(delai, 60'000);
    precedent = delai;
  }
  EXPECT_EQ(precedent, 60'000);

  std::ifstream f(racine_ + "/kyv.log");
  std::string ligne;
  int lignes = 0;
  while (std::getline(f, ligne))
    lignes += ligne.find("écriture de scenes.json impossible") != std::string::npos;
  EXPECT_EQ(lignes, 1);  // une ligne par série d'échecs

  fs::remove(dossier_ + "/scenes.json.tmp");
  EXPECT_TRUE(avancerEtPasser(*m, delaiRestant(*m)));
  EXPECT_EQ(lire("scenes.json")[0]["id"], "s1");
  EXPECT_FALSE(existe("reglages.json.bak"));  // la partie réussie n'est pas réécrite
  EXPECT_EQ(m->tacheEcriture().echeance(), Tache::jamais);
}

TEST_F(MagasinTest, EchecNeRepoussePasUneEcheancePlusProche) {
  auto m = charge();
  fs::create_directories(dossier_ + "/scenes.json.tmp");
  m->marquer({"overlays"});
  m->ecrireMaintenant();  // hors de la tâche, l'échéance de 400 ms court encore
  EXPECT_EQ(delaiRestant(*m), 400);
}

TEST_F(MagasinTest, EcrireMaintenantPuisRechargerRendLeMemeEtat) {
  poser("scenes.json", R"([{"id": "s1", "nom": "Jeu", "jeu": "wild", "overlays": ["o1"], "toujours": true,
                            "cree": 1700000000001, "maj": 1700000000002, "origine": "kyv",
                            "regles": [{"id": "r1", "actif": true}]}])");
  poser("overlays.json", Json::array({overlayDepuis(Json{{"id", "o1"}, {"type", "minuteur"}})}).dump());
  auto m = charge();
  m->changerReglages(Json{{"sons", {{"volume", 10}}}});
  m->ecrireMaintenant();
  auto relu = charge();
  EXPECT_EQ(relu->reglages, m->reglages);
  EXPECT_EQ(Json(relu->scenes), Json(m->scenes));
  EXPECT_EQ(Json(relu->overlays), Json(m->overlays));
  EXPECT_EQ(Json(relu->ecrans), Json::array());
}

// Une règle aussi profonde qu'un corps peut l'être, rangée au quatrième niveau de
// scenes.json, se relit au prochain démarrage.
TEST_F(MagasinTest, RegleLaPlusProfondeSeRelit) {
  std::string corps = R"({"id": "r1", "actif": true, "x": )";
  const size_t listes = profondeurJsonMax - 1;
  corps += std::string(listes, '[') + std::string(listes, ']') + "}";
  std::optional<Json> regle = decoder(corps);
  ASSERT_TRUE(regle);
  auto m = charge();
  Scene s;
  s.id = "s1";
  s.regles.push_back(*regle);
  m->scenes.push_back(s);
  m->ecrireMaintenant();
  auto relu = charge();
  ASSERT_EQ(relu->scenes.size(), 1u);
  ASSERT_EQ(relu->scenes[0].regles.size(), 1u);
  EXPECT_EQ(relu->scenes[0].regles[0], *regle);
}

// --- Règles -------------------------------------------------------------------

class MagasinReglesTest : public MagasinTest {
 protected:
  void SetUp() override {
    MagasinTest::SetUp();
    poser("scenes.json", R"([
      {"id": "s1", "toujours": true, "regles": [{"id": "r1", "actif": true}, {"id": "r2", "actif": false}]},
      {"id": "s2", "regles": [{"id": "r3", "actif": 1}, {"id": "r4", "actif": "0"}, {"id": "r5"},
                              {"id": "r6", "actif": "1"}, {"id": "r7", "actif": 0}, {"id": "r1", "actif": true}]},
      {"id": "", "regles": [{"id": "r8", "actif": true}]},
      {"id": "s3", "regles": [{"id": 9, "actif": true}]}
    ])");
  }
  std::vector<std::string> idsActifs(const std::string& sceneActive) {
    poser("reglages.json", Json{{"sceneActive", sceneActive}}.dump());
    auto m = charge();
    std::vector<std::string> r;
    for (const Json& regle : m->reglesActives())
      r.push_back(texte(regle, "id") + "@" + texte(regle, "_scene"));
    return r;
  }
};

TEST_F(MagasinReglesTest, ReglesActivesSelonLaSceneActive) {
  struct Cas {
    const char* sceneActive;
    std::vector<std::string> attendus;
  };
  const Cas cas[] = {
      {"inconnue", {"r1@s1"}},
      {"", {"r1@s1"}},
      {"s2", {"r1@s1", "r3@s2", "r6@s2", "r1@s2"}},
      {"s3", {"r1@s1", "9@s3"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.sceneActive);
    EXPECT_EQ(idsActifs(c.sceneActive), c.attendus);
  }
}

TEST_F(MagasinReglesTest, ReglesActivesSontDesCopies) {
  auto m = charge();
  auto regles = m->reglesActives();
  ASSERT_FALSE(regles.empty());
  regles[0]["actif"] = false;
  EXPECT_FALSE(m->scenes[0].regles[0].contains("_scene"));
  EXPECT_EQ(m->scenes[0].regles[0]["actif"], true);
}

TEST_F(MagasinReglesTest, RegleRendLaPremiereDeCetId) {
  auto m = charge();
  struct Cas {
    const char* id;
    const char* scene;  // nullptr : aucune
  };
  const Cas cas[] = {{"r1", "s1"}, {"r2", "s1"},         {"r7", "s2"},
                     {"9", "s3"},  {"absente", nullptr}, {"", nullptr}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.id);
    auto r = m->regle(c.id);
    if (!c.scene) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->first["_scene"], c.scene);
    EXPECT_EQ(r->second.id, c.scene);
  }
  EXPECT_FALSE(m->scenes[0].regles[0].contains("_scene"));
}

}  // namespace
}  // namespace kyv
