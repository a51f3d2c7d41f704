// Routes des overlays et des écrans, appelées sans réseau à travers le vrai
// routeur et ses gardes, sur le magasin d'un Systeme de test ; les envois aux
// pages sont lus dans l'ordre sur un hub qui les note.
#include "overlays/api_overlays.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aides/hub_enregistreur.h"
#include "aides/requete_page.h"
#include "overlays/casse.h"
#include "rules/banc_regles.h"

namespace kyv {
namespace {

using test::HubEnregistreur;

// Base instant in milliseconds. The tests never set the clock to it, they only compare with it, so
// it has to equal the time at which the fixture's manual clock starts.
constexpr int64_t t0 = 1'700'000'000'000;

// Carries a request from appeler through the router to the wrapped handlers, which work on
// sys_->magasin and hub_. A test can then check the same action three ways: by the response, by
// stocke for what was kept, and by hub_.prendre for what pages were sent.
class ApiOverlays : public test::SystemeSousHorloge {
 protected:
  // The port set here is the one the list route must give back under "adresses".
  ApiOverlays() : liens_{sys_->magasin, hub_, sys_->liensOverlays.remplir} {
    definirPortCourant(8850);
    definirJetonLocal("j");
    // Les « etat » se lisent dans le magasin quand une page les prend, comme dans Systeme.
    hub_.definirEtats([this](const std::string& id) { return etatPourPages(sys_->magasin, id); });
    // Handlers are registered through enveloppeAPI rather than bare, so what the tests read is the
    // wrapped response, status and error body included.
    routesOverlays(
        [this](const std::string& c, GestionnaireAPI g) { routeur_.ajouter(c, enveloppeAPI(std::move(g))); },
        liens_);
  }

  Reponse appeler(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    return test::servirPage(routeur_, methode, cible, corps);
  }
  // A null body is sent as an empty string, not as the text "null"; pass Json::object() to send
  // "{}". A wrong status is reported without stopping the test, and an unreadable response gives a
  // discarded value instead of throwing.
  Json json(const std::string& methode, const std::string& cible, const Json& corps = nullptr,
            int statut = 200) {
    Reponse r = appeler(methode, cible, corps.is_null() ? std::string() : corps.dump());
    EXPECT_EQ(r.statut(), statut) << methode << " " << cible << " : " << r.corps();
    return Json::parse(r.corps(), nullptr, false);
  }
  // Gives "" when the object has no "erreur" key. The body must be a JSON object, because value()
  // throws on anything else, and the status is not checked here.
  std::string erreurDe(const Reponse& r) {
    return Json::parse(r.corps(), nullptr, false).value("erreur", "");
  }

  // Un overlay rangé tel quel.
  void poser(const Json& o) {
    // Exclusive lock, since the vector is modified. Going round the creation route lets a test
    // choose the id and leaves no message on the hub to drain first.
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.overlays.push_back(overlayDepuis(o));
  }
  // Returns a JSON copy, so the result stays valid once the lock is released. Do not call it while
  // holding magasin.mu on the same thread: the mutex is not recursive.
  Json stocke(const std::string& id) {
    std::shared_lock g(sys_->magasin.mu);
    for (const Overlay& o : sys_->magasin.overlays)
      if (o.id == id) return o;
    // A null Json means the id is absent, which the deletion test relies on.
    return nullptr;
  }

  // Declaration order matters: liens_ is built from hub_, so hub_ must come first. Destruction
  // runs the other way, starting with the router and its handlers.
  HubEnregistreur hub_;
  LiensOverlays liens_;
  Routeur routeur_;
};

TEST_F(ApiOverlays, CreationEtListe) {
  EXPECT_EQ(erreurDe(appeler("POST", "/api/overlays", "{}")), "type d'overlay manquant");
  EXPECT_EQ(erreurDe(appeler("POST", "/api/overlays", "{pas du json")), "type d'overlay manquant");
  // Keys are matched whatever their case ("TYPE", "Nom"). The scene keeps its blanks here, whereas
  // duplication trims it.
  Json a = json("POST", "/api/overlays", {{"TYPE", "minuteur"}, {"Nom", "Chrono"}, {"scene", " s1 "}});
  EXPECT_EQ(a["type"], "minuteur");
  EXPECT_EQ(a["nom"], "Chrono");
  EXPECT_EQ(a["scene"], " s1 ");
  EXPECT_EQ(a["config"], Json::object());
  EXPECT_EQ(a["etat"], (Json{{"valeurs", Json::object()}, {"minuteurs", Json::object()}}));
  EXPECT_EQ(a["cree"], t0);
  EXPECT_EQ(a["maj"], t0);
  EXPECT_EQ(a["id"].get<std::string>().size(), 26u);
  // "complete" is stored beside "config" and may hold more keys; neither is merged into the other.
  Json b = json("POST", "/api/overlays",
                {{"type", "compteur"}, {"config", {{"x", 1}}}, {"complete", {{"x", 1}, {"y", 2}}}});
  EXPECT_EQ(b["complete"], (Json{{"x", 1}, {"y", 2}}));
  Json e = json("POST", "/api/ecrans", Json::object());
  // A set drops duplicates, so a size of 3 proves that the ids differ, between overlays and
  // screens as well.
  EXPECT_EQ((std::set<std::string>{a["id"], b["id"], e["id"]}).size(), 3u);

  // Two subscribers on the same overlay, the second flagged as a preview. Both count in "ouverts",
  // hence 2, but only the first one's size appears in "tailles".
  auto page = std::make_shared<Abonne>(a["id"].get<std::string>(), "1080x1920");
  auto apercu = std::make_shared<Abonne>(a["id"].get<std::string>(), "800x450", true);
  hub_.inscrire(page);
  hub_.inscrire(apercu);
  Json liste = json("GET", "/api/overlays");
  ASSERT_EQ(liste["overlays"].size(), 2u);
  EXPECT_EQ(liste["overlays"][0]["id"], a["id"]);
  EXPECT_EQ(liste["overlays"][1]["id"], b["id"]);
  EXPECT_EQ(liste["ouverts"], (Json{{a["id"], 2}}));
  EXPECT_EQ(liste["tailles"], (Json{{a["id"], {"1080x1920"}}}));
  EXPECT_EQ(liste["adresses"]["port"], 8850);
  hub_.retirer(page);
  hub_.retirer(apercu);
  // Once the last subscriber leaves, the overlay's key disappears rather than staying with a count
  // of 0.
  EXPECT_EQ(json("GET", "/api/overlays")["ouverts"], Json::object());

  EXPECT_EQ(json("GET", "/api/overlays/" + b["id"].get<std::string>())["type"], "compteur");
  EXPECT_EQ(erreurDe(appeler("GET", "/api/overlays/inconnu")), "overlay introuvable");
}

// Shows which edits touch the running state. Changing the solidity rewrites that value and leaves
// "degats" alone; changing the rank's starting point zeroes "ecart" and "pts" and leaves "autre"
// alone.
TEST_F(ApiOverlays, EditionsQuiRemettentLEtat) {
  poser({{"id", "cs"},
         {"type", "casse-structure"},
         {"config", {{"solidite", 100}}},
         {"etat", {{"valeurs", {{"solidite", 100}, {"degats", 40}}}}}});
  poser({{"id", "rw"},
         {"type", "rang-wild-rift"},
         {"config", {{"palier", "or"}, {"division", 2}, {"marques", 1}, {"points", 10}}},
         {"etat", {{"valeurs", {{"ecart", 5}, {"pts", 7}, {"autre", 1}}}}}});
  // The rows run in order on the same two overlays, so each starts from what the previous one
  // left: the last row expects 0 for "ecart" because the row before it reset it. In the third row
  // the config says 400, but the lot in the "complete" sent with it costs 500, so 500 is drawn.
  struct Cas {
    std::string nom;
    std::string id;
    Json corps;
    std::vector<std::string> envois;
    Json valeurs;
  } table[] = {
      {"même solidité",
       "cs",
       {{"config", {{"solidite", 100}, {"couleur", "#fff"}}}},
       {"config"},
       {{"solidite", 100}, {"degats", 40}}},
      {"nouvelle solidité",
       "cs",
       {{"config", {{"solidite", 300}}}},
       {"etat", "config"},
       {{"solidite", 300}, {"degats", 40}}},
      {"tirée du complete envoyé",
       "cs",
       {{"config", {{"solidite", 400}}}, {"complete", {{"solidite", 400}, {"cadeauLot", {{"coins", 500}}}}}},
       {"etat", "config"},
       {{"solidite", 500}, {"degats", 40}}},
      {"rang : autre chose que le départ",
       "rw",
       {{"config", {{"palier", "or"}, {"division", 2}, {"marques", 1}, {"points", 10}, {"x", 1}}}},
       {"config"},
       {{"ecart", 5}, {"pts", 7}, {"autre", 1}}},
      {"rang : points changés",
       "rw",
       {{"config", {{"palier", "or"}, {"division", 2}, {"marques", 1}, {"points", 20}}}},
       {"etat", "config"},
       {{"ecart", 0}, {"pts", 0}, {"autre", 1}}},
      {"sans config", "rw", {{"nom", "Rang"}}, {"config"}, {{"ecart", 0}, {"pts", 0}, {"autre", 1}}},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.nom);
    Json r = json("PUT", "/api/overlays/" + c.id, c.corps);
    auto envois = hub_.prendre();
    std::vector<std::string> types;
    for (auto& e : envois) types.push_back(e.type);
    // Order counts: when the state is reset, "etat" has to go out before "config".
    EXPECT_EQ(types, c.envois);
    EXPECT_EQ(r["etat"]["valeurs"], c.valeurs);
    EXPECT_EQ(stocke(c.id)["etat"]["valeurs"], c.valeurs);
    if (c.envois.size() == 2) EXPECT_EQ(envois[0].d["valeurs"], c.valeurs);
    // Le message "config" porte la configuration de l'utilisateur, pas le complete.
    Json config = envois.back().d;
    EXPECT_EQ(config, (Json{{"t", "config"}, {"d", r["config"]}, {"skin", ""}, {"type", r["type"]}}));
  }
}

TEST_F(ApiOverlays, ChampsDeLEdition) {
  poser({{"id", "ov"}, {"type", "compteur"}, {"nom", "A"}, {"skin", "s"}, {"scene", "s1"}});
  // Seventy two-byte letters make 140 bytes, enough to tell a limit in characters from one in
  // bytes. The blanks around them must be trimmed before the cut, or they would use up part of the
  // 60 characters.
  std::string e70;
  for (int i = 0; i < 70; ++i) e70 += "é";
  Json r = json("PUT", "/api/overlays/ov",
                {{"nom", ""},
                 {"type", ""},
                 {"scene", " s2 "},
                 {"dossier", "  " + e70 + "\t"},
                 {"complete", {{"k", 1}}}});
  // An empty name is a real value and replaces the old one, unlike the empty type below. The skin,
  // absent from the body, keeps its value.
  EXPECT_EQ(r["nom"], "");
  EXPECT_EQ(r["type"], "compteur");  // un type vide ne remplace rien
  EXPECT_EQ(r["skin"], "s");
  EXPECT_EQ(r["scene"], " s2 ");
  EXPECT_EQ(r["dossier"], e70.substr(0, 120));  // 60 caractères de 2 octets
  EXPECT_EQ(r["complete"], (Json{{"k", 1}}));
  EXPECT_EQ(stocke("ov")["dossier"], r["dossier"]);

  EXPECT_EQ(erreurDe(appeler("PUT", "/api/overlays/ov", "{pas du json")), "overlay illisible");
  // Valid JSON that is not an object is refused just like broken text.
  EXPECT_EQ(erreurDe(appeler("PUT", "/api/overlays/ov", "[1]")), "overlay illisible");
  EXPECT_EQ(erreurDe(appeler("PUT", "/api/overlays/inconnu", "{}")), "overlay introuvable");
  // Un PUT sur une troisième partie inconnue est une édition.
  EXPECT_EQ(json("PUT", "/api/overlays/ov/autre", {{"nom", "B"}})["nom"], "B");
}

TEST_F(ApiOverlays, Duplication) {
  poser({{"id", "roue"},
         {"type", "roue"},
         {"nom", "Ma roue"},
         {"config", {{"parts", {{{"nom", "a"}}}}}},
         {"complete", {{"parts", {{{"nom", "a"}}}}, {"duree", 4}}},
         {"scene", "s1"},
         {"etat",
          {{"valeurs", {{"v", 3}}},
           {"minuteurs", {{"t", {{"fin", t0 + 9'000}, {"restant", 0}, {"marche", true}}}}}}},
         {"cree", 5}});
  poser({{"id", "tab"},
         {"type", "tableau-cadeaux"},
         {"config", {{"scene", "s9"}, {"signature", "abc"}, {"auto", true}, {"x", 1}}}});
  // Moves the clock so that the copy's dates can be told apart from the source's "cree" of 5.
  horloge_->avancer(1'000);

  Json c = json("POST", "/api/overlays/roue/dupliquer");
  EXPECT_NE(c["id"], "roue");
  EXPECT_EQ(c["nom"], "Ma roue (copie)");
  EXPECT_EQ(c["scene"], "s1");
  EXPECT_EQ(c["cree"], t0 + 1'000);
  EXPECT_EQ(c["maj"], t0 + 1'000);
  // The state is copied as it is, running timer included: "fin" stays at t0 + 9 000 and is not
  // pushed back by the second that has passed.
  EXPECT_EQ(c["etat"], stocke("roue")["etat"]);
  EXPECT_EQ(c["etat"]["minuteurs"]["t"]["marche"], true);
  EXPECT_EQ(c["complete"], stocke("roue")["complete"]);
  EXPECT_EQ(stocke(c["id"])["nom"], "Ma roue (copie)");

  // The copy loses "scene" and "signature" from its config and keeps the other keys. The scene in
  // the body is trimmed and goes to the overlay's own field.
  Json t = json("POST", "/api/overlays/tab/dupliquer", {{"scene", "  s2  "}});
  EXPECT_EQ(t["config"], (Json{{"auto", true}, {"x", 1}}));
  EXPECT_EQ(t["scene"], "s2");
  EXPECT_EQ(stocke("tab")["config"]["signature"], "abc");  // la source garde tout

  // Length is measured after trimming: 66 characters come down to 64, which is accepted. With 65,
  // the scene is neither cut nor taken from the source's "s1"; it ends up empty.
  EXPECT_EQ(
      json("POST", "/api/overlays/roue/dupliquer", {{"scene", " " + std::string(64, 's') + " "}})["scene"],
      std::string(64, 's'));
  EXPECT_EQ(
      json("POST", "/api/overlays/roue/dupliquer", {{"scene", std::string(65, 's')}}).value("scene", ""), "");
  EXPECT_EQ(erreurDe(appeler("POST", "/api/overlays/inconnu/dupliquer")), "overlay introuvable");
  std::shared_lock g(sys_->magasin.mu);
  // Two overlays placed plus four successful copies; the request on an unknown id adds nothing.
  // The lock is held to the end of the test, so keep any further request above it.
  EXPECT_EQ(sys_->magasin.overlays.size(), 6u);
}

TEST_F(ApiOverlays, EssaiEtatEtCommande) {
  poser({{"id", "ov"}, {"type", "compteur"}, {"etat", {{"valeurs", {{"v", 1}}}}}});
  // Anything outside the range above 0 and up to 60 falls back to 10 instead of being clamped: 61
  // gives 10, not 60. Fractions pass unchanged, and an empty or broken body also gives 10.
  struct Cas {
    std::string corps;
    double envoye;
  } table[] = {{R"({"secondes":0})", 10},
               {R"({"secondes":-5})", 10},
               {R"({"secondes":61})", 10},
               {R"({"secondes":60})", 60},
               {R"({"secondes":2.5})", 2.5},
               {"", 10},
               {"{cassé", 10}};
  for (const Cas& c : table) {
    SCOPED_TRACE(c.corps);
    Reponse r = appeler("POST", "/api/overlays/ov/tester", c.corps);
    EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}, {"ouverts", 0}}));
    auto envois = hub_.prendre();
    ASSERT_EQ(envois.size(), 1u);
    EXPECT_EQ(envois[0].type, "test");
    EXPECT_EQ(envois[0].d, (Json{{"secondes", c.envoye}}));
  }
  EXPECT_EQ(erreurDe(appeler("POST", "/api/overlays/inconnu/tester")), "overlay introuvable");
  EXPECT_EQ(appeler("GET", "/api/overlays/ov/tester").statut(), 405);

  // L'état remplacé : un corps illisible donne un état vide.
  EXPECT_EQ(json("POST", "/api/overlays/ov/etat", {{"valeurs", {{"a", 2}}}}), (Json{{"ok", true}}));
  EXPECT_EQ(stocke("ov")["etat"], (Json{{"valeurs", {{"a", 2}}}, {"minuteurs", Json::object()}}));
  EXPECT_EQ(hub_.types(), (std::vector<std::string>{"etat"}));
  EXPECT_EQ(Json::parse(appeler("POST", "/api/overlays/ov/etat", "{cassé").corps()), (Json{{"ok", true}}));
  EXPECT_EQ(stocke("ov")["etat"], (Json{{"valeurs", Json::object()}, {"minuteurs", Json::object()}}));
  // Unlike the "tester" route, this one answers ok for an unknown overlay.
  EXPECT_EQ(json("POST", "/api/overlays/inconnu/etat", {{"valeurs", {{"a", 2}}}}), (Json{{"ok", true}}));
  // Empties the hub so that the three messages counted below come from the command alone.
  hub_.prendre();

  // La commande : l'événement d'essai, un compte de 1.
  EXPECT_EQ(json("POST", "/api/overlays/ov/commande",
                 {{"action", "plus"},
                  {"op", "valeur.ajouter"},
                  {"cle", "a"},
                  {"params", {{"valeur", 2}, {"qui", "{pseudo}"}}}}),
            (Json{{"ok", true}}));
  // The state was emptied by the unreadable body above, so "a" starts from nothing and 2 added
  // once gives 2.
  EXPECT_EQ(stocke("ov")["etat"]["valeurs"]["a"], 2);
  auto envois = hub_.prendre();
  ASSERT_EQ(envois.size(), 3u);
  // The second of the three messages carries the command, with {pseudo} already replaced by the
  // test viewer's name.
  const Json& m = envois[1].d;
  EXPECT_EQ(m["params"]["qui"], "QVN Studio Test");
  EXPECT_EQ(m["fois"], 1);
  EXPECT_EQ(m["evt"]["type"], "manual");
  EXPECT_EQ(m["evt"]["test"], true);
  EXPECT_EQ(m["evt"]["ts"], t0);
  EXPECT_EQ(m["evt"]["user"]["id"], "test-kyv");
  EXPECT_EQ(m["evt"]["user"]["fan"], 3);
  EXPECT_FALSE(m["evt"]["id"].get<std::string>().empty());
  // An operation that cannot be carried out answers 400 with its reason.
  Reponse r = appeler("POST", "/api/overlays/ov/commande", R"({"op":"roue.tourner"})");
  EXPECT_EQ(r.statut(), 400);
  EXPECT_EQ(erreurDe(r), "la roue n'a aucune part");
  EXPECT_EQ(erreurDe(appeler("POST", "/api/overlays/inconnu/commande", "{}")), "cet overlay n'existe plus");
}

TEST_F(ApiOverlays, SuppressionEnCascade) {
  poser({{"id", "a"}, {"type", "compteur"}});
  poser({{"id", "b"}, {"type", "compteur"}});
  {
    // The inner block releases the exclusive lock before the requests and before stocke, which
    // takes the same mutex.
    std::unique_lock g(sys_->magasin.mu);
    // Covers an overlay placed twice on one screen, another overlay's element, and an element with
    // no overlay at all; only the first kind may go.
    Ecran e1 = ecranDepuis(Json::parse(R"({"id": "e1", "elements": [
      {"id": "1", "overlay": "a"}, {"id": "2", "overlay": "b"}, {"id": "3", "overlay": "a"}, {"id": "4"}]})"));
    Ecran e2 = ecranDepuis(Json::parse(R"({"id": "e2", "elements": [{"id": "5", "overlay": "a"}]})"));
    sys_->magasin.ecrans = {e1, e2};
  }
  EXPECT_EQ(json("DELETE", "/api/overlays/a"), (Json{{"ok", true}}));
  auto envois = hub_.prendre();
  // Only the overlay's own key gets a message; the two screens that lost elements send none.
  ASSERT_EQ(envois.size(), 1u);
  EXPECT_EQ(envois[0].cle, "a");
  EXPECT_EQ(envois[0].type, "supprime");
  Json ecrans = json("GET", "/api/ecrans");
  EXPECT_EQ(ecrans[0]["elements"], (Json{{{"id", "2"}, {"overlay", "b"}}, {{"id", "4"}}}));
  EXPECT_EQ(ecrans[1]["elements"], Json::array());
  EXPECT_TRUE(stocke("a").is_null());
  EXPECT_FALSE(stocke("b").is_null());
  // Deleting an overlay that is already gone still answers ok.
  EXPECT_EQ(json("DELETE", "/api/overlays/a"), (Json{{"ok", true}}));
}

TEST_F(ApiOverlays, Ecrans) {
  // The id supplied by the caller is ignored. Width and height stand or fall together: with "l" at
  // 0, the valid 500 is dropped too and the screen becomes 1080 by 1920.
  Json e = json("POST", "/api/ecrans", {{"id", "choisi"}, {"l", 0}, {"h", 500}, {"fond", "#000"}});
  std::string id = e["id"];
  EXPECT_NE(id, "choisi");
  EXPECT_EQ(e["l"], 1080);
  EXPECT_EQ(e["h"], 1920);
  EXPECT_EQ(e["nom"], "Nouvel écran");
  EXPECT_EQ(e["elements"], Json::array());
  EXPECT_EQ(e["cree"], t0);

  horloge_->avancer(5);
  Json m = json("PUT", "/api/ecrans/" + id,
                {{"l", 1920}, {"h", 0}, {"nom", ""}, {"elements", {{{"overlay", "x"}}}}});
  EXPECT_EQ(m["l"], 1080);
  EXPECT_EQ(m["h"], 1920);
  EXPECT_EQ(m["nom"], "Nouvel écran");
  // A "fond" missing from the body is cleared, whereas missing elements are kept, as checked
  // further down.
  EXPECT_EQ(m["fond"], "");
  EXPECT_EQ(m["elements"], (Json{{{"overlay", "x"}}}));
  EXPECT_EQ(m["maj"], t0 + 5);
  auto envois = hub_.prendre();
  ASSERT_EQ(envois.size(), 1u);
  // Screens use the hub under an "ecran:" prefix, while overlays use their bare id. The message
  // holds the same object as the response.
  EXPECT_EQ(envois[0].cle, "ecran:" + id);
  EXPECT_EQ(envois[0].type, "ecran");
  EXPECT_EQ(envois[0].d, m);

  m = json("PUT", "/api/ecrans/" + id, {{"l", 1280}, {"h", 720}, {"nom", "Jeu"}, {"fond", "red"}});
  EXPECT_EQ(m["l"], 1280);
  EXPECT_EQ(m["h"], 720);
  EXPECT_EQ(m["nom"], "Jeu");
  EXPECT_EQ(m["elements"], (Json{{{"overlay", "x"}}}));  // absents : gardés
  // An empty list given explicitly does remove the elements; only leaving the key out preserves
  // them.
  EXPECT_EQ(json("PUT", "/api/ecrans/" + id, {{"elements", Json::array()}})["elements"], Json::array());
  EXPECT_EQ(erreurDe(appeler("PUT", "/api/ecrans/" + id, "{cassé")), "écran illisible");
  for (const char* methode : {"GET", "PUT", "DELETE"})
    EXPECT_EQ(erreurDe(appeler(methode, "/api/ecrans/inconnu", "{}")), "écran introuvable") << methode;

  EXPECT_EQ(json("GET", "/api/ecrans/" + id)["nom"], "Jeu");
  EXPECT_EQ(json("DELETE", "/api/ecrans/" + id), (Json{{"ok", true}}));
  EXPECT_EQ(json("GET", "/api/ecrans"), Json::array());
}

// Calls both functions directly, without a store. The solidity drawn is the larger of "solidite"
// and the lot's price, never under 1: 100 with a lot at 500 gives 500, and 0 without a lot gives
// 1. Numeric text such as "250.5" is read as a number.
TEST(SoliditeCasse, TirageEtCle) {
  struct Cas {
    std::string nom;
    std::optional<Json> config;
    double solidite;
    std::string cle;
  } table[] = {
      {"prix du lot au-dessus", Json{{"solidite", 100}, {"cadeauLot", {{"coins", 500}}}}, 500, "500"},
      {"solidité 0 sans lot", Json{{"solidite", 0}}, 1, "1"},
      {"sans la clé", Json::object(), 5000, "5000"},
      {"texte", Json{{"solidite", "250.5"}}, 250.5, "250.5"},
      {"sans configuration", std::nullopt, 5000, ""},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.nom);
    // A null pointer stands for no configuration, which differs from an empty one: both draw 5000,
    // but the key is "" for the first and "5000" for the second.
    const Json* config = c.config ? &*c.config : nullptr;
    EXPECT_EQ(tirerSolidite(config), c.solidite);
    EXPECT_EQ(cleSolidite(config), c.cle);
  }
}

}  // namespace
}  // namespace kyv
