// Transfert de scène : clés de doublon, refus dans leur ordre, essai, copie et
// déplacement, panneau des cadeaux, sauvegardes. Un Systeme de test sur une
// horloge manuelle, servi par le vrai routeur sans réseau.
#include "overlays/transfert_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

Json regleCadeaux(const Json& cadeaux, const char* touches = "a") {
  return {{"declencheur", {{"type", "gift"}, {"cadeaux", cadeaux}}},
          {"reactions", {{{"type", "clavier"}, {"touches", touches}}}}};
}

TEST(CleDoublon, Table) {
  struct Cas {
    const char* nom;
    Json a, b;
    bool egales;
  };
  Json rose = {{"id", 5655}, {"name", "Rose"}}, lion = {{"id", 6369}, {"name", "Lion"}};
  auto chat = [](const char* t) {
    return Json{{"declencheur", {{"type", "chat"}, {"mode", "contient"}, {"texte", t}}},
                {"reactions", {{{"type", "tts"}, {"texte", "x"}}}}};
  };
  auto avec = [](Json reactions) {
    return Json{{"declencheur", {{"type", "follow"}}}, {"reactions", std::move(reactions)}};
  };
  const Cas cas[] = {
      {"Rose+Lion et Lion+Rose", regleCadeaux({rose, lion}), regleCadeaux({lion, rose}), true},
      {"un cadeau de plus", regleCadeaux({rose, lion}), regleCadeaux({rose}), false},
      {"cadeau par nom, sans la casse", regleCadeaux({{{"name", "ROSE"}}}), regleCadeaux({{{"nom", "rose"}}}),
       true},
      {"chat : casse et blancs", chat("  Danse "), chat("danse"), true},
      {"chat : autre texte", chat("danse"), chat("saute"), false},
      {"son puis touche : la touche décide",
       avec({{{"type", "son"}, {"url", "/medias/a.mp3"}}, {{"type", "clavier"}, {"touches", "k"}}}),
       avec({{{"type", "clavier"}, {"touches", "k"}}}), true},
      {"seul le son", avec({{{"type", "son"}, {"url", "a"}}}), avec({{{"type", "son"}, {"url", "b"}}}),
       false},
      {"réaction éteinte seule : rien", avec({{{"type", "clavier"}, {"desactive", true}}}),
       avec(Json::array()), true},
      {"hook de jeu et qvn",
       avec({{{"type", "webhook"}, {"url", "http://10.0.0.9:3000/hook/Jeu/Action?key=x"}}}),
       avec({{{"type", "qvn"}, {"jeu", "jeu"}, {"action", "action"}}}), true},
      {"webhooks ordinaires, requêtes à part", avec({{{"type", "webhook"}, {"url", "https://a.fr/x?k=1"}}}),
       avec({{{"type", "webhook"}, {"url", "https://a.fr/x"}}}), true},
      {"like par palier", Json{{"declencheur", {{"type", "like"}, {"palier", 100}}}},
       Json{{"declencheur", {{"type", "like"}, {"palier", "100"}}}}, true},
      {"valeur min et max", Json{{"declencheur", {{"type", "gift"}, {"mode", "valeur"}, {"min", 10}}}},
       Json{{"declencheur", {{"type", "gift"}, {"mode", "valeur"}, {"min", 10}, {"max", 20}}}}, false},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(cleDoublon(c.a) == cleDoublon(c.b), c.egales)
        << c.nom << " : " << cleDoublon(c.a) << " / " << cleDoublon(c.b);
  EXPECT_EQ(cleAction(avec({{{"type", "clavier"}, {"desactive", true}}})), "rien");
  EXPECT_EQ(cleDeclencheur(regleCadeaux({rose, lion})), "gift|specifique|id5655,id6369");
  EXPECT_EQ(cleDeclencheur(Json::object()), "");
}

TEST(RemplacerIds, TextesSeulsJamaisLesCles) {
  CorrespondanceIds ids{{"r1", "rA"}, {"o1", "oA"}};
  Json v = {{"r1", "r1"}, {"liste", {"o1", "x", {{"regle", "r1"}}}}, {"n", 1}};
  remplacerIds(v, ids);
  EXPECT_EQ(v, (Json{{"r1", "rA"}, {"liste", {"oA", "x", {{"regle", "rA"}}}}, {"n", 1}}));
  Json t = "o1";
  EXPECT_EQ(remplacerIds(t, ids), "oA");
}

constexpr int64_t depart = 1'700'000'000'000;

class Transfert : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    sys_->liensEchange.jeuConnu = [](const std::string& id) -> std::optional<Json> {
      if (id == "mon-jeu") return Json{{"id", id}, {"nom", "Mon Jeu"}};
      return std::nullopt;
    };
    sys_->liensEchange.imageDuJeu = [this](const std::string& id) {
      imagesDemandees_.push_back(id);
      return "/medias/jeu-" + id + ".png";
    };
    routes_.emplace(*sys_);
  }
  void TearDown() override {
    sys_.reset();
    definirHorloge(nullptr);
  }

  Json json(const std::string& methode, const std::string& cible, const Json& corps = nullptr,
            int statut = 200) {
    Reponse r = routes_->servir(methode, cible, corps.is_null() ? std::string() : corps.dump());
    EXPECT_EQ(r.statut(), statut) << methode << " " << cible << " " << corps << " : " << r.corps();
    return Json::parse(r.corps(), nullptr, false);
  }
  Json transferer(const std::string& de, const Json& corps, int statut = 200) {
    return json("POST", "/api/scenes/" + de + "/transferer", corps, statut);
  }
  std::string creer(const std::string& nom) { return json("POST", "/api/scenes", {{"nom", nom}})["id"]; }
  Json regle(const std::string& scene, Json r) { return json("POST", "/api/scenes/" + scene + "/regles", r); }
  Json scene(const std::string& id) { return json("GET", "/api/scenes/" + id); }
  std::vector<std::string> noms(const std::string& id) {
    std::vector<std::string> r;
    Json s = scene(id);
    for (const Json& x : s["regles"]) r.push_back(x["nom"]);
    return r;
  }
  // Un overlay rangé directement : le test choisit sa scène et sa configuration.
  std::string overlay(const std::string& scene, Json config, const std::string& type = "planche-cadeaux") {
    std::unique_lock g(sys_->magasin.mu);
    Overlay o;
    o.id = sys_->magasin.nouvelIdCourt();
    o.type = type;
    o.nom = "ov";
    o.skin = "sobre";
    o.scene = scene;
    o.config = std::move(config);
    o.etat.valeurs["v"] = 3;
    sys_->magasin.overlays.push_back(o);
    return o.id;
  }
  std::vector<Overlay> overlays() {
    std::shared_lock g(sys_->magasin.mu);
    return sys_->magasin.overlays;
  }
  std::vector<std::string> sauvegardes() {
    std::vector<std::string> r;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(sys_->dossierDonnees() + "/sauvegardes-transfert", ec))
      r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(depart);
  test::DossierTemporaire dossier_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::optional<test::RoutesDePage> routes_;
  std::vector<std::string> imagesDemandees_;
};

TEST_F(Transfert, RefusDansLeurOrdreSansRienChanger) {
  std::string a = creer("A");
  std::string b = creer("B");
  regle(a, {{"nom", "R"}});
  struct Cas {
    std::string de;
    std::string corps;
    int statut;
    const char* message;
  };
  const Cas cas[] = {
      {a, "{", 400, "demande de transfert illisible"},
      {a, "[1]", 400, "demande de transfert illisible"},
      {a, "", 400, "coche au moins une chose à transférer"},
      {a, R"({"quoi": ["tout", 3]})", 400, "coche au moins une chose à transférer"},
      {a, R"({"quoi": ["reglages"], "doublons": "Sauter", "nouvelle": {}})", 400,
       "choix des doublons inconnu"},
      {"sinconnue", R"({"quoi": ["regles"], "nouvelle": {"nom": "  "}})", 400,
       "donne un nom à la nouvelle scène"},
      {a, R"({"quoi": ["regles"], "nouvelle": {"jeu": "Mon-Jeu"}})", 400, "donne un nom à la nouvelle scène"},
      {"sinconnue", R"({"quoi": ["regles"], "vers": "sautre"})", 404, "scène de départ introuvable"},
      {a, R"({"quoi": ["regles"], "vers": "sautre"})", 404, "scène d'arrivée introuvable"},
      {a, R"({"quoi": ["regles"], "vers": ")" + a + R"("})", 400, "choisis une AUTRE scène d'arrivée"},
  };
  Json avant = json("GET", "/api/scenes");
  for (const Cas& c : cas) {
    Reponse r = routes_->servir("POST", "/api/scenes/" + c.de + "/transferer", c.corps);
    EXPECT_EQ(r.statut(), c.statut) << c.corps;
    EXPECT_EQ(Json::parse(r.corps(), nullptr, false), (Json{{"erreur", c.message}})) << c.corps;
  }
  EXPECT_EQ(routes_->servir("GET", "/api/scenes/" + a + "/transferer").statut(), 404);
  EXPECT_EQ(json("GET", "/api/scenes"), avant);
  EXPECT_TRUE(sauvegardes().empty());
  EXPECT_TRUE(imagesDemandees_.empty());
  // Seuls les réglages : accepté.
  EXPECT_EQ(transferer(a, {{"quoi", {"reglages"}}, {"vers", b}})["ok"], true);
}

TEST_F(Transfert, EssaiNeChangeRien) {
  std::string a = creer("A");
  std::string b = creer("B");
  Json ra =
      regle(a, {{"nom", "Rose ici"}, {"declencheur", {{"type", "gift"}, {"cadeaux", {{{"id", 5655}}}}}}});
  regle(a, {{"nom", "Follow"}, {"declencheur", {{"type", "follow"}}}});
  regle(b, {{"nom", "Rose là"}, {"declencheur", {{"type", "gift"}, {"cadeaux", {{{"id", 5655}}}}}}});
  overlay(a, {{"scene", a}});  // son panneau
  overlay(a, Json::object(), "compteur-likes");
  sys_->magasin.ecrireMaintenant();
  auto fichier = [&] { return lireFichier(sys_->dossierDonnees() + "/scenes.json").value_or(""); };
  std::string avant = fichier();
  Json plan = transferer(a, {{"quoi", {"regles", "overlays", "panneau"}}, {"vers", b}, {"essai", true}});
  EXPECT_EQ(plan, (Json{{"vers", {{"id", b}, {"nom", "B"}, {"nouvelle", false}}},
                        {"mode", "copier"},
                        {"regles", 2},
                        {"overlays", 1},
                        {"panneau", true},
                        {"reglages", false},
                        {"doublons", {{{"id", ra["id"]}, {"nom", "Rose ici"}, {"avec", {"Rose là"}}}}},
                        {"nbDoublons", 1}}));
  Json neuve = transferer(a, {{"quoi", {"regles"}}, {"nouvelle", {{"nom", "N"}}}, {"essai", true}});
  EXPECT_EQ(neuve["vers"]["nouvelle"], true);
  EXPECT_EQ(neuve["doublons"], Json::array());
  EXPECT_EQ(fichier(), avant);
  EXPECT_EQ(json("GET", "/api/scenes")["scenes"].size(), 2u);
  EXPECT_EQ(overlays().size(), 2u);
  EXPECT_TRUE(sauvegardes().empty());
}

TEST_F(Transfert, DeplacerEnSautantLesDoublons) {
  std::string a = creer("A");
  std::string b = creer("B");
  regle(a, {{"nom", "Double"}, {"declencheur", {{"type", "follow"}}}});
  Json seule = regle(a, {{"nom", "Seule"}, {"declencheur", {{"type", "share"}}}});
  regle(b, {{"nom", "Déjà"}, {"declencheur", {{"type", "follow"}}}});
  std::string ov = overlay(a, Json::object(), "compteur-likes");
  horloge_->avancer(5000);
  Json r = transferer(a, {{"quoi", {"regles", "overlays"}}, {"vers", b}, {"mode", "deplacer"}});
  EXPECT_EQ(r["regles"], 1);
  EXPECT_EQ(r["sautees"], 1);
  EXPECT_EQ(r["remplacees"], 0);
  EXPECT_EQ(r["overlays"], 1);
  EXPECT_EQ(r["mode"], "deplacer");
  EXPECT_EQ(noms(a), (std::vector<std::string>{"Double"}));
  EXPECT_EQ(noms(b), (std::vector<std::string>{"Déjà", "Seule"}));
  EXPECT_EQ(scene(b)["regles"][1]["id"], seule["id"]) << "un déplacement garde les ids";
  EXPECT_EQ(scene(a)["maj"], depart + 5000);
  EXPECT_EQ(scene(b)["maj"], depart + 5000);
  auto ovs = overlays();
  ASSERT_EQ(ovs.size(), 1u);
  EXPECT_EQ(ovs[0].id, ov);
  EXPECT_EQ(ovs[0].scene, b);
  EXPECT_EQ(ovs[0].maj, depart + 5000);
  EXPECT_EQ(r["sauvegarde"].get<std::string>().size(), 17u) << r["sauvegarde"];  // AAAA-MM-JJ-hhmmss
  EXPECT_EQ(sauvegardes().size(), 2u);
  // Écrit tout de suite.
  Json fichier = Json::parse(lireFichier(sys_->dossierDonnees() + "/scenes.json").value_or("[]"));
  EXPECT_EQ(fichier.size(), 2u);
}

TEST_F(Transfert, RemplacerDeuxDoublons) {
  std::string a = creer("A");
  std::string b = creer("B");
  regle(b, {{"nom", "Avant"}, {"declencheur", {{"type", "share"}}}});
  regle(b, {{"nom", "D1"}, {"declencheur", {{"type", "follow"}}}});
  regle(b, {{"nom", "Milieu"}, {"declencheur", {{"type", "join"}}}});
  regle(b, {{"nom", "D2"}, {"declencheur", {{"type", "follow"}}}});
  regle(a, {{"nom", "Nouvelle"}, {"declencheur", {{"type", "follow"}}}});
  Json r = transferer(a, {{"quoi", {"regles"}}, {"vers", b}, {"doublons", "remplacer"}});
  EXPECT_EQ(r["regles"], 1);
  EXPECT_EQ(r["remplacees"], 1);
  EXPECT_EQ(noms(b), (std::vector<std::string>{"Avant", "Nouvelle", "Milieu"}));
  EXPECT_EQ(noms(a), (std::vector<std::string>{"Nouvelle"})) << "une copie laisse le départ";
  // Garder : les deux restent.
  Json g = transferer(a, {{"quoi", {"regles"}}, {"vers", b}, {"doublons", "garder"}});
  EXPECT_EQ(g["remplacees"], 0);
  EXPECT_EQ(noms(b), (std::vector<std::string>{"Avant", "Nouvelle", "Milieu", "Nouvelle"}));
}

TEST_F(Transfert, CopieRefaitLesReferences) {
  std::string a = creer("A");
  std::string b = creer("B");
  std::string ov = overlay(a, Json::object(), "compteur-likes");
  Json cible = regle(a, {{"nom", "Cible"}, {"declencheur", {{"type", "share"}}}});
  Json doublon = regle(a, {{"nom", "Doublon"}, {"declencheur", {{"type", "join"}}}});
  Json dehors = regle(b, {{"nom", "Dehors"}, {"declencheur", {{"type", "join"}}}});
  Json appelante = regle(a, {{"nom", "Appelante"},
                             {"declencheur", {{"type", "minuteur"}, {"overlay", ov}}},
                             {"reactions",
                              {{{"type", "regle"}, {"regle", cible["id"]}},
                               {{"type", "regle"}, {"regle", doublon["id"]}},
                               {{"type", "regle"}, {"regle", "rinconnue"}},
                               {{"type", "overlay"}, {"overlay", ov}, {"action", "ajouter"}}}}});
  std::string panneau = overlay(a, {{"scene", a},
                                    {"signature", "sig"},
                                    {"auto", {{"nomAuto", "A"}, {"sigReglages", "s"}}},
                                    {"cases", {{{"regle", cible["id"]}}, {{"regle", doublon["id"]}}}}});
  Json r = transferer(a, {{"quoi", {"regles", "overlays", "panneau"}}, {"vers", b}});
  EXPECT_EQ(r["regles"], 2);
  EXPECT_EQ(r["sautees"], 1);
  EXPECT_EQ(r["panneau"], true);
  Json regles = scene(b)["regles"];
  ASSERT_EQ(regles.size(), 3u);
  EXPECT_EQ(regles[0]["id"], dehors["id"]);
  const Json& copieCible = regles[1];
  const Json& copieAppel = regles[2];
  EXPECT_NE(copieCible["id"], cible["id"]);
  EXPECT_EQ(copieCible["id"].get<std::string>()[0], 'r');

  auto ovs = overlays();
  ASSERT_EQ(ovs.size(), 4u);
  const Overlay& copieOv = ovs[2];
  EXPECT_NE(copieOv.id, ov);
  EXPECT_EQ(copieOv.scene, b);
  EXPECT_EQ(copieOv.etat.valeurs.at("v"), 3) << "l'état suit la copie";
  EXPECT_EQ(copieAppel["declencheur"]["overlay"], copieOv.id);
  const Json& ra = copieAppel["reactions"];
  EXPECT_EQ(ra[0]["regle"], copieCible["id"]) << "la copie appelle la copie";
  EXPECT_EQ(ra[1]["regle"], doublon["id"]) << "une règle sautée garde son id";
  EXPECT_EQ(ra[2]["regle"], "rinconnue");
  EXPECT_EQ(ra[3]["overlay"], copieOv.id);
  EXPECT_NE(ra[0]["id"], appelante["reactions"][0]["id"]);

  // Le panneau : un nouveau pour B, son look gardé, ses liens vers les copies.
  const Overlay& p = ovs[3];
  EXPECT_NE(p.id, panneau);
  EXPECT_EQ(p.scene, b);
  EXPECT_EQ(p.nom, "B");
  EXPECT_EQ(p.type, "planche-cadeaux");
  EXPECT_EQ(p.skin, "sobre");
  EXPECT_TRUE(p.etat.valeurs.empty());
  EXPECT_EQ(p.config, (Json{{"scene", b},
                            {"auto", {{"nomAuto", "B"}}},
                            {"cases", {{{"regle", copieCible["id"]}}, {{"regle", doublon["id"]}}}}}));
  // Un second transfert met à jour ce panneau au lieu d'en faire un autre.
  auto revisionPanneau = [this] {
    std::shared_lock g(sys_->magasin.mu);
    return sys_->magasin.overlays.at(3).revision.valeur();
  };
  const uint64_t revision = revisionPanneau();
  transferer(a, {{"quoi", {"panneau"}}, {"vers", b}});
  EXPECT_EQ(overlays().size(), 4u);
  EXPECT_NE(revisionPanneau(), revision) << "sa configuration remplacée sur place";
}

TEST_F(Transfert, NouvelleScene) {
  std::string a = creer("A");
  json("PUT", "/api/scenes/" + a,
       {{"jeu", "autre-jeu"}, {"image", "/medias/a.png"}, {"overlays", {"j:autre-jeu", "o:x1"}}});
  std::string long70 = "é" + std::string(69, 'x');  // 70 caractères, 71 octets
  Json r = transferer(a, {{"quoi", {"regles"}}, {"nouvelle", {{"nom", long70}, {"jeu", "Jeu"}}}});
  std::string id = r["vers"]["id"];
  Json s = scene(id);
  EXPECT_EQ(s["nom"], "é" + std::string(59, 'x'));
  EXPECT_FALSE(s.contains("jeu"));
  EXPECT_EQ(json("GET", "/api/scenes")["scenes"][0]["id"], id) << "en tête de liste";
  EXPECT_TRUE(imagesDemandees_.empty());

  // Sans nom : celui du jeu, et son image.
  Json j = transferer(a, {{"quoi", {"regles"}}, {"nouvelle", {{"jeu", " mon-jeu "}}}});
  Json sj = scene(j["vers"]["id"]);
  EXPECT_EQ(sj["nom"], "Mon Jeu");
  EXPECT_EQ(sj["jeu"], "mon-jeu");
  EXPECT_EQ(sj["image"], "/medias/jeu-mon-jeu.png");
  // Avec les réglages : ceux du départ, pas d'image de jeu demandée.
  imagesDemandees_.clear();
  Json rg = transferer(a, {{"quoi", {"reglages"}}, {"nouvelle", {{"jeu", "mon-jeu"}}}});
  Json sr = scene(rg["vers"]["id"]);
  EXPECT_TRUE(imagesDemandees_.empty());
  EXPECT_EQ(sr["jeu"], "autre-jeu");
  EXPECT_EQ(sr["image"], "/medias/a.png");
  EXPECT_EQ(sr["overlays"], (Json{"j:autre-jeu"}));
}

TEST_F(Transfert, SauvegardesGardeesEtEchec) {
  std::string a = creer("A");
  std::string b = creer("B");
  std::vector<std::string> stamps;
  for (int i = 0; i < 13; ++i) {
    horloge_->avancer(1000);
    stamps.push_back(transferer(a, {{"quoi", {"reglages"}}, {"vers", b}})["sauvegarde"]);
  }
  std::vector<std::string> attendus;
  for (int i = 1; i < 13; ++i) {
    attendus.push_back(stamps[i] + "-overlays.json");
    attendus.push_back(stamps[i] + "-scenes.json");
  }
  std::sort(attendus.begin(), attendus.end());
  std::vector<std::string> presents;
  for (const std::string& f : sauvegardes())
    if (!f.ends_with(".bak")) presents.push_back(f);
  EXPECT_EQ(presents, attendus);
  Json lu = Json::parse(
      lireFichier(sys_->dossierDonnees() + "/sauvegardes-transfert/" + stamps[12] + "-scenes.json").value());
  EXPECT_EQ(lu.size(), 2u);

  // Un dossier qui ne se crée pas : le transfert passe, sans sauvegarde annoncée.
  fs::remove_all(sys_->dossierDonnees() + "/sauvegardes-transfert");
  ASSERT_FALSE(ecrireFichier(sys_->dossierDonnees() + "/sauvegardes-transfert", "x"));
  Json r = transferer(a, {{"quoi", {"reglages"}}, {"vers", b}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["sauvegarde"], "");
}

}  // namespace
}  // namespace kyv
