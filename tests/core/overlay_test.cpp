/*
 * Passes overlays, screens and users through their JSON form and compares what comes back, then
 * checks the revision number each Overlay carries. Writing goes through the conversion to Json,
 * reading through overlayDepuis, etatOverlayDepuis and ecranDepuis, which answer the malformed
 * inputs tried here with defaults or dropped entries. Most comparisons are made on JSON, so a
 * value is read and then written again before it is judged. The tests share builders but no state,
 * and can run in any order.
 */
#include "core/overlay.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kyv {
namespace {

// Keeps the key names and ignores the values, so a missing key and an unexpected one both make the
// set comparison fail.
std::set<std::string> cles(const Json& j) {
  std::set<std::string> r;
  for (const auto& [k, v] : j.items()) r.insert(k);
  return r;
}

// Sets the four identity fields and leaves the rest at their defaults; the thin copy test uses
// this result as its expected value, so another field set here would change what that test
// demands.
Utilisateur spectateur(const std::string& id) {
  Utilisateur u;
  u.id = id;
  u.unique = id + "_u";
  u.nick = "Nick " + id;
  u.pic = "https://img/" + id;
  return u;
}

// A field lost on reading shows up only if it differs from its default, so a field added to
// Overlay needs a non-default value here.
Overlay overlayPlein() {
  Overlay o;
  o.id = "abc";
  o.type = "enchainement-objectifs";
  o.nom = "Objectifs";
  o.skin = "neon";
  o.config = Json{{"titre", "Go"}};
  o.complete = Json{{"titre", "Go"}, {"couleur", "#fff"}};
  o.scene = "s1";
  o.dossier = "Live";
  // These values exceed 2'147'483'647, so passing through a 32-bit integer would alter them.
  o.cree = 1'700'000'000'123;
  o.maj = 1'700'000'000'456;
  o.etat.valeurs = {{"etape", 2}, {"a.b", 1.5}};
  o.etat.minuteurs["temps"] = Minuteur{1'700'000'060'000, 0, true};
  Palier p;
  p.etape = 1;
  p.nom = "Rose";
  p.img = "rose.png";
  p.quoi = "cadeau";
  p.user = spectateur("u1");
  p.ts = 1'700'000'000'789;
  p.equipe = {spectateur("u2")};
  p.possesseurs = {spectateur("u3")};
  // Differs on purpose from the single entry in possesseurs: a reader that recomputed the count
  // from the list would give 1 and break the round trip.
  p.nbPossesseurs = 4;
  p.joueurs = {Frappeur{spectateur("u4"), 12.5, "bleu", "ahri"}};
  o.etat.paliers = {p};
  o.etat.barre = {0, -1, 0};
  o.etat.barreGens = {spectateur("u1")};
  o.etat.frappeurs = {Frappeur{spectateur("u5"), 3, "", ""}};
  o.etat.fans = {Frappeur{spectateur("u6"), 7, "rouge", ""}};
  // Unknown keys are written beside the known ones, so "futur" appears at the top level of the
  // JSON and not under "autres".
  o.autres = Json{{"futur", {{"x", 1}}}};
  return o;
}

// A field the writer forgets would be absent from both sides and still compare equal, which is why
// a few values are also checked directly in the first JSON.
TEST(OverlayJson, AllerRetourGardeTout) {
  Json premier = overlayPlein();
  Json second = overlayDepuis(premier);
  EXPECT_EQ(premier, second);
  EXPECT_EQ(premier["cree"].get<int64_t>(), 1'700'000'000'123);
  EXPECT_EQ(premier["futur"], (Json{{"x", 1}}));
  EXPECT_EQ(premier["etat"]["valeurs"]["a.b"], 1.5);
}

TEST(OverlayJson, ChampsVidesOmis) {
  struct Cas {
    const char* nom;
    Json j;
    std::set<std::string> attendues;
  };
  // Each row converts a default-built value, so the expected set is what gets written even when
  // empty; keys outside it appear only once they hold something.
  const Cas cas[] = {
      {"overlay", Overlay{}, {"id", "type", "nom", "skin", "config", "etat", "cree", "maj"}},
      {"etat", EtatOverlay{}, {"valeurs", "minuteurs"}},
      {"palier", Palier{}, {"etape", "nom", "ts"}},
      {"frappeur", Frappeur{}, {"user", "coups"}},
      {"minuteur", Minuteur{}, {"fin", "restant", "marche"}},
      {"ecran", Ecran{}, {"id", "nom", "l", "h", "fond", "elements", "cree", "maj"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(cles(c.j), c.attendues);
  }
  // The key sets cannot tell {} from null, so the empty containers are checked by value.
  Json o = Overlay{};
  EXPECT_EQ(o["config"], Json::object());
  EXPECT_EQ(o["etat"]["valeurs"], Json::object());
  EXPECT_EQ(Json(Ecran{})["elements"], Json::array());
}

// The filter goes by known names, not by keys already written: "scene" is empty and therefore
// omitted, and the "s9" held in autres must not bring it back.
TEST(OverlayJson, AutresNeRemplacePasUneCleConnue) {
  Overlay o;
  o.id = "neuf";
  o.autres = Json{{"id", "vieux"}, {"scene", "s9"}, {"inconnue", true}};
  Json j = o;
  EXPECT_EQ(j["id"], "neuf");
  EXPECT_FALSE(j.contains("scene"));
  EXPECT_EQ(j["inconnue"], true);
}

TEST(OverlayLecture, MauvaisTypeDonneLaValeurNulle) {
  struct Cas {
    const char* nom;
    Json entree;
    Json attendu;  // sous-ensemble de la forme JSON relue
  };
  const Cas cas[] = {
      {"config pas un objet", Json{{"config", "x"}}, Json{{"config", Json::object()}}},
      {"texte numerique", Json{{"nom", 5}}, Json{{"nom", "5"}}},
      {"liste pour un texte", Json{{"type", Json::array()}}, Json{{"type", ""}}},
      {"cree illisible", Json{{"cree", "abc"}}, Json{{"cree", 0}}},
      {"etat pas un objet", Json{{"etat", 3}},
       Json{{"etat", {{"valeurs", Json::object()}, {"minuteurs", Json::object()}}}}},
      {"valeurs pas un objet", Json{{"etat", {{"valeurs", Json::array({1})}}}},
       Json{{"etat", {{"valeurs", Json::object()}, {"minuteurs", Json::object()}}}}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Json relu = overlayDepuis(c.entree);
    // Only the keys listed in the row are compared; the other defaults in the reread overlay are
    // ignored.
    for (const auto& [k, v] : c.attendu.items()) EXPECT_EQ(relu[k], v) << k;
  }
  EXPECT_FALSE(Json(overlayDepuis(Json{{"complete", Json::array()}})).contains("complete"));
  EXPECT_FALSE(Json(overlayDepuis(Json{{"complete", Json::object()}})).contains("complete"));
  EXPECT_EQ(Json(overlayDepuis(Json("pas un objet"))), Json(Overlay{}));
}

// An unreadable value keeps its key and becomes 0, as for "b", while "12" and true convert to 12
// and 1. The dot in "c.d" is part of the name, not a path.
TEST(OverlayLecture, ValeursLuesParCle) {
  EtatOverlay e = etatOverlayDepuis(Json::parse(R"({"valeurs": {"a": "12", "b": {}, "c.d": 3, "e": true}})"));
  EXPECT_EQ(e.valeurs, (std::map<std::string, double>{{"a", 12}, {"b", 0}, {"c.d", 3}, {"e", 1}}));
}

TEST(OverlayLecture, EntreeAbimeeSauteeSansViderLaListe) {
  EtatOverlay e = etatOverlayDepuis(Json::parse(R"({
    "minuteurs": {"t": 5, "u": {"fin": 10, "marche": true}},
    "paliers": [1, {"etape": 2, "nom": "B", "equipe": ["x", {"id": "u1"}]}, "x"],
    "barre": [0, "x", 2, null],
    "barreGens": [{"id": "u1"}, 7],
    "frappeurs": [null, {"user": {"id": "u2"}, "coups": "4"}],
    "fans": {"pas": "une liste"}
  })"));
  // The timer "t" is dropped because 5 is not an object. Sizes are asserted before indexing, since
  // a short list would otherwise be read out of bounds.
  ASSERT_EQ(e.minuteurs.size(), 1u);
  EXPECT_TRUE(e.minuteurs["u"].marche);
  ASSERT_EQ(e.paliers.size(), 1u);
  EXPECT_EQ(e.paliers[0].etape, 2);
  ASSERT_EQ(e.paliers[0].equipe.size(), 1u);
  EXPECT_EQ(e.paliers[0].equipe[0].id, "u1");
  // Position matters in this list, so unreadable entries become -1 instead of being removed: four
  // entries in, four out.
  EXPECT_EQ(e.barre, (std::vector<int>{0, -1, 2, -1}));
  ASSERT_EQ(e.barreGens.size(), 1u);
  ASSERT_EQ(e.frappeurs.size(), 1u);
  EXPECT_EQ(e.frappeurs[0].user.id, "u2");
  EXPECT_EQ(e.frappeurs[0].coups, 4);
  EXPECT_TRUE(e.fans.empty());
}

TEST(OverlayEcran, AllerRetourEtElementsAbimes) {
  Json j = Json::parse(R"({
    "id": "e1", "nom": "Ecran", "l": 1080, "h": 1920, "fond": "#000",
    "elements": [{"overlay": "o1", "x": 10}, 3, {"overlay": "o2"}],
    "cree": 1700000000001, "maj": 1700000000002, "grille": {"pas": 8}
  })");
  Ecran e = ecranDepuis(j);
  ASSERT_EQ(e.elements.size(), 2u);
  EXPECT_EQ(e.elements[1]["overlay"], "o2");
  Json relu = e;
  // Removing the stray 3 from the input gives the expected output, which also requires the unknown
  // key "grille" to survive.
  j["elements"].erase(1);
  EXPECT_EQ(relu, j);
}

TEST(OverlayUtilisateur, CopieMinceNeGardeQueLIdentite) {
  Utilisateur u = spectateur("u1");
  u.follower = true;
  u.niveau = 12;
  u.stats = StatsUtil{};
  Json mince = utilisateurMince(u);
  Json attendu = spectateur("u1");
  EXPECT_EQ(mince, attendu);
}

// Deux overlays ne partagent jamais une révision : une copie, qu'on peut
// modifier puis remettre en place, en prend une neuve ; un déplacement la garde.
TEST(OverlayRevision, NeuveACopieGardeeAuDeplacement) {
  // The number is saved apart because a is moved from later and must then show a different one.
  Overlay a;
  const uint64_t r = a.revision.valeur();
  EXPECT_NE(r, 0u);
  Overlay copie = a;
  EXPECT_NE(copie.revision.valeur(), r);
  Overlay b;
  b = a;
  EXPECT_NE(b.revision.valeur(), r);
  EXPECT_NE(b.revision.valeur(), copie.revision.valeur());
  Overlay deplace = std::move(a);
  EXPECT_EQ(deplace.revision.valeur(), r);
  EXPECT_NE(a.revision.valeur(), r) << "l'overlay vidé ne garde pas la révision";
  b = std::move(deplace);
  EXPECT_EQ(b.revision.valeur(), r);
  b.revision.changer();
  EXPECT_NE(b.revision.valeur(), r);
  // Une liste qui grandit déplace ses overlays : les révisions restent.
  std::vector<Overlay> liste(1);
  // std::vector moves its elements on reallocation only if their move constructor is noexcept, and
  // otherwise copies them when it can. A copy would take a new revision, so this also guards that
  // noexcept.
  const uint64_t premiere = liste[0].revision.valeur();
  for (int i = 0; i < 20; ++i) liste.emplace_back();
  EXPECT_EQ(liste[0].revision.valeur(), premiere);
}

}  // namespace
}  // namespace kyv
