// Import de scènes : le document de SOLK et les fichiers de règles d'autres outils.
#include "overlays/import_scene.h"

#include <gtest/gtest.h>

#include <string>

#include "core/horloge.h"

namespace kyv {
namespace {

// The optional may be empty, so the check is an EXPECT (an ASSERT cannot be used in a function
// that returns a value) and a null Json stands in for the missing rule. Reading "declencheur" from
// that null gives null, so the caller's comparison fails with its own message instead of
// dereferencing nothing.
Json convertie(const Json& etrangere) {
  auto [regle, perdues] = regleEtrangere(etrangere);
  EXPECT_TRUE(regle.has_value()) << etrangere;
  return regle.value_or(Json());
}

TEST(ImportScene, FichierEtrangerObjetOuListe) {
  auto [s, rapport] = importerScene(Json::parse(R"({"name": "Autre outil", "rules": [
      {"name": "Merci", "trigger": {"type": "follow"}, "actions": [{"type": "tts", "text": "Merci {pseudo}"}]},
      "pas un objet",
      {"trigger": {"type": "battle"}}]})"));
  EXPECT_EQ(s.nom, "Autre outil");
  EXPECT_EQ(s.origine, "import");
  // The input carries no id, so the import generates one and just its first letter can be checked.
  EXPECT_EQ(s.id[0], 's');
  ASSERT_EQ(s.regles.size(), 1u);
  EXPECT_EQ(rapport.regles, 1);
  EXPECT_EQ(rapport.ignorees, 1) << "le déclencheur inconnu compte ; l'entrée qui n'est pas un objet non";
  const Json& r = s.regles[0];
  EXPECT_EQ(r["nom"], "Merci");
  EXPECT_EQ(r["declencheur"], (Json{{"type", "follow"}}));
  EXPECT_EQ(r["actif"], true);
  EXPECT_EQ(r["visible"], true);
  EXPECT_EQ(r["conditions"], Json::array());
  ASSERT_EQ(r["reactions"].size(), 1u);
  EXPECT_EQ(r["reactions"][0]["type"], "tts");
  EXPECT_EQ(r["reactions"][0]["texte"], "Merci {pseudo}");
  EXPECT_EQ(r["reactions"][0]["id"].get<std::string>()[0], 'a');
  // The three keys are type, texte and id. Counting them catches a default that would be written
  // although the source did not give it.
  EXPECT_EQ(r["reactions"][0].size(), 3u) << "ni desactive, ni delai";

  // Une liste nue d'objets à `trigger` est la liste des règles ; sans nom, le nom par défaut.
  auto [nue, r2] =
      importerScene(Json::parse(R"([{"trigger": {"event": "share"}}, {"trigger": {"event": "like"}}])"));
  EXPECT_EQ(nue.nom, "Scène importée");
  EXPECT_EQ(r2.regles, 2);
  EXPECT_EQ(nue.regles[0]["nom"], "Règle importée");

  // Rien d'utile : une scène vide, un rapport à zéro.
  auto [vide, r3] = importerScene(Json(42));
  EXPECT_TRUE(vide.regles.empty());
  // One sum covers three counters: as counts do not go below zero, it is 0 when each of them is 0.
  EXPECT_EQ(r3.regles + r3.ignorees + r3.reactionsIgnorees, 0);
}

// La liste dont le parent est à six niveaux sous la racine est trouvée, pas à sept.
TEST(ImportScene, ProfondeurDeRecherche) {
  // Wraps the rule list in `niveaux` one-key objects, from the inside out. With 6, the root holds
  // "n5", which leads down to "n0", and the object that owns "rules" sits six steps under the
  // root.
  auto enfoui = [](int niveaux) {
    // The extra pair of braces matters: it makes "rules" an array holding one object. With one
    // pair fewer, the initializer list would be read as the object itself.
    Json v = {{"rules", {{{"trigger", {{"type", "follow"}}}}}}};
    for (int i = 0; i < niveaux; ++i) v = Json{{"n" + std::to_string(i), v}};
    return v;
  };
  EXPECT_EQ(importerScene(enfoui(6)).second.regles, 1);
  EXPECT_EQ(importerScene(enfoui(7)).second.regles, 0);
  // Le nom vient du premier objet examiné qui en a un.
  Json nomme = {{"title", "Haut"}, {"z", {{"name", "Bas"}, {"items", {{{"trigger", {{"type", "join"}}}}}}}}};
  // "title" counts as a name, and the root is examined before "z", so "Haut" wins although "Bas"
  // is nearer to the rules.
  EXPECT_EQ(importerScene(nomme).first.nom, "Haut");
}

TEST(ImportScene, Declencheurs) {
  struct Cas {
    const char* regle;
    const char* attendu;
  };
  // A lone giftName still yields a full gift entry, with id 0, an empty img and 0 coins. A minimum
  // of 100 coins selects the mode "valeur" instead. A type holding both words, followGift,
  // resolves to gift, and unsubscribe lands on subscribe. A like step of 50 becomes palier 50,
  // while a count of 1 leaves no palier.
  const Cas cas[] = {
      {R"({"trigger": {"type": "GiftReceived", "giftName": "Rose"}})",
       R"({"type": "gift", "mode": "specifique", "cadeaux": [{"id": 0, "name": "Rose", "img": "", "coins": 0}]})"},
      {R"({"trigger": {"type": "gift", "gift": {"id": 5655, "name": "Rose", "image": "r.png", "diamondCount": 1}, "combo": 5}})",
       R"({"type": "gift", "mode": "specifique", "comboMin": 5,
           "cadeaux": [{"id": 5655, "name": "Rose", "img": "r.png", "coins": 1}]})"},
      {R"({"trigger": {"type": "GiftReceived", "minCoins": 100}})",
       R"({"type": "gift", "mode": "valeur", "min": 100})"},
      {R"({"trigger": {"type": "cadeau"}})", R"({"type": "gift"})"},
      {R"({"trigger": {"type": "followGift"}})", R"({"type": "gift"})"},
      {R"({"trigger": {"kind": "unsubscribe"}})", R"({"type": "subscribe"})"},
      {R"({"trigger": {"eventType": "Like", "every": 50}})", R"({"type": "like", "palier": 50})"},
      {R"({"trigger": {"type": "like", "count": 1}})", R"({"type": "like"})"},
      {R"({"declencheur": {"type": "member"}})", R"({"type": "join"})"},
      {R"({"type": "comment", "keyword": "!danse"})",
       R"({"type": "chat", "mode": "commence", "texte": "!danse"})"},
      {R"({"trigger": {"type": "chat"}})", R"({"type": "chat"})"},
      {R"({"trigger": {"type": "ManualTrigger"}})", R"({"type": "manuel"})"},
  };
  for (const Cas& c : cas) {
    Json r = convertie(Json::parse(c.regle));
    // Whole objects are compared, so a leftover key, such as a palier on the plain like, fails as
    // surely as a wrong value.
    EXPECT_EQ(r["declencheur"], Json::parse(c.attendu)) << c.regle;
  }
  EXPECT_FALSE(regleEtrangere(Json::parse(R"({"trigger": {"type": "raid"}})")).first.has_value());
  // An empty trigger is refused like an unknown type: no default trigger is invented.
  EXPECT_FALSE(regleEtrangere(Json::parse(R"({"trigger": {}})")).first.has_value());
}

TEST(ImportScene, ActionsEtEtat) {
  // Parameters are found directly on the action or nested under "config" or "params". The tts in
  // "effects" appears neither in the result nor among the losses: once "actions" is there, the
  // second list is not read.
  auto [regle, perdues] = regleEtrangere(Json::parse(R"({"title": "Éteinte", "enabled": false,
      "trigger": {"type": "follow"},
      "actions": [
        {"type": "obs", "scene": "x"}, {"type": "overlay"}, 7,
        {"type": "PlaySound", "config": {"soundUrl": "https://exemple.fr/a.mp3"}},
        {"type": "sound", "params": {"file": "b.mp3", "volume": 40}},
        {"action": "webhook", "url": "https://exemple.fr/h", "method": "post"},
        {"kind": "speak", "message": "Salut"},
        {"type": "KeyPress", "keys": "ctrl+a"}],
      "effects": [{"type": "tts"}]})"));
  ASSERT_TRUE(regle);
  EXPECT_EQ(perdues, 2) << "obs et overlay ; l'entrée qui n'est pas un objet ne compte pas";
  EXPECT_EQ((*regle)["actif"], false);
  EXPECT_EQ((*regle)["nom"], "Éteinte");
  Json sans = Json::array();
  // The loop works on copies: generated ids must go before the comparison, and the converted rule
  // itself stays intact.
  for (Json a : (*regle)["reactions"]) {
    a.erase("id");
    sans.push_back(a);
  }
  // Order follows the source. A missing volume becomes 100, a given 40 is kept, and the method is
  // put in capitals.
  EXPECT_EQ(sans, Json::parse(R"([
      {"type": "son", "url": "https://exemple.fr/a.mp3", "volume": 100},
      {"type": "son", "url": "b.mp3", "volume": 40},
      {"type": "webhook", "url": "https://exemple.fr/h", "methode": "POST"},
      {"type": "tts", "texte": "Salut"},
      {"type": "clavier", "touches": "ctrl+a"}])"));
}

TEST(ImportScene, DocumentNatif) {
  // The scene carries a game and the flag `toujours`, yet both come out unset, while name and
  // image are kept.
  auto [s, rapport] = importerScene(Json::parse(R"({"kyv": 1, "scene": {"id": "sancien", "nom": "Soirée",
      "image": "/medias/x.png", "jeu": "j", "toujours": true,
      "regles": [{"id": "r1", "nom": "A", "reactions": [{"id": "a1", "type": "son"}, 3]}, "x"]}})"));
  EXPECT_EQ(s.origine, "kyv");
  EXPECT_EQ(s.nom, "Soirée");
  EXPECT_EQ(s.image, "/medias/x.png");
  EXPECT_NE(s.id, "sancien");
  EXPECT_TRUE(s.jeu.empty());
  EXPECT_FALSE(s.toujours);
  ASSERT_EQ(s.regles.size(), 1u);
  EXPECT_EQ(rapport.regles, 1);
  // Ids are renewed at each level, scene, rule and reaction, so the imported copy does not share
  // them with the source.
  EXPECT_NE(s.regles[0]["id"], "r1");
  EXPECT_NE(s.regles[0]["reactions"][0]["id"], "a1");
  // Entries that are not objects are treated differently by level: "x" is dropped from the rules,
  // but the 3 stays in its place among the reactions.
  EXPECT_EQ(s.regles[0]["reactions"][1], 3);
  EXPECT_FALSE(s.regles[0].contains("actif")) << "pas normalisée";
}

}  // namespace
}  // namespace kyv
