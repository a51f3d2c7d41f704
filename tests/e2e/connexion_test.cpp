// Bout en bout de la connexion au live : le vrai serveur, dans une instance de
// test, suit un live servi par le faux Euler Stream (flux, forfait) et la fausse
// recherche de salle de TikTok, tous sur 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aides/client_http.h"
#include "aides/serveur_factice.h"
#include "aides/serveur_kyv.h"
#include "core/json.h"
#include "fakes/euler.h"
#include "server/http.h"

namespace kyv::test {
namespace {

const char* const cleEuler = "CLE-EULER-TRES-SECRETE-4242";

// Une règle sur la Rose dans la scène active : son entrée de journal doit
// arriver sur le flux de l'application.
const char* const scenes = R"([
 {"id": "s1", "nom": "Scène", "regles": [
   {"id": "r1", "nom": "Rose reçue", "actif": true,
    "declencheur": {"type": "gift", "cadeau": {"id": 5655}},
    "reactions": [{"type": "points", "valeur": 5}]}
 ]}
])";

Json utilisateur(const std::string& id, const std::string& unique) {
  return {{"userId", id}, {"uniqueId", unique}, {"nickname", unique}};
}

std::string trame(const std::string& type, Json data, const std::string& msgId) {
  data["common"] = {{"msgId", msgId}, {"roomId", "R77"}};
  return Json{{"type", type}, {"data", data}}.dump();
}

std::vector<std::string> tramesDuLive(const std::string& prefixe) {
  return {
      Json{{"type", "roomInfo"}, {"data", {{"roomId", "R77"}, {"status", 2}, {"user_count", 12}}}}.dump(),
      trame("WebcastChatMessage", {{"user", utilisateur("11", "ana")}, {"comment", "salut"}}, prefixe + "1"),
      trame("WebcastGiftMessage",
            {{"user", utilisateur("12", "bob")},
             {"repeatCount", 0},
             {"gift", {{"id", 5655}, {"name", "Rose"}, {"diamond_count", 1}}}},
            prefixe + "2"),
      trame("WebcastLikeMessage",
            {{"user", utilisateur("11", "ana")}, {"likeCount", 5}, {"totalLikeCount", 5}}, prefixe + "3"),
  };
}

// La recherche de salle, le forfait Euler Stream et la page de profil.
void servirTikTok(Reponse& rep, const Requete& req) {
  if (req.chemin == "/api-live/user/room/") return rep.ecrire(200, R"({"data": {"user": {"status": 2}}})");
  if (req.chemin == "/accounts/me/rate_limits") {
    if (req.parametre("apiKey") != cleEuler) return rep.ecrire(401, R"({"message": "bad key"})");
    return rep.ecrire(200, R"({"day": {"max": 1000, "remaining": 900, "reset_at": "2099-01-01T00:00:00Z"},
                               "hour": {"max": 100, "remaining": 90, "reset_at": "2099-01-01T00:00:00Z"},
                               "minute": {"max": 10, "remaining": 9, "reset_at": "2099-01-01T00:00:00Z"}})");
  }
  if (req.chemin == "/@lina") return rep.ecrire(200, R"(<script>{"followerCount": 321}</script>)");
  rep.ecrire(404, "?");
}

class ConnexionBoutEnBout : public ::testing::Test {
 protected:
  LancementKYV lancement(const FauxEuler& euler, const std::string& base = "") {
    LancementKYV l;
    l.tiktok = true;
    l.base = base;
    l.variables = {"KYV_EULER_URL=" + euler.adresse(), "KYV_EULER_API_URL=" + tiktok.base(),
                   "KYV_TIKTOK_URL=" + tiktok.url("/api-live/user/room/"),
                   "KYV_ABONNES_URL=" + tiktok.url("/@lina")};
    if (base.empty())
      l.fichiers = {{"scenes.json", scenes},
                    {"reglages.json", R"({"sceneActive": "s1", "connexion": {"auto": true}})"}};
    return l;
  }

  // Donne le pseudo et la clé comme la page de connexion : la clé est vérifiée auprès du forfait.
  void connecter(const ServeurKYV& s) {
    ReponseHTTP r = requeteHTTP(s.port(), "POST", "/api/connexion", {{"X-KYV-Jeton", s.jeton()}},
                                Json{{"pseudo", "@lina"}, {"cle", cleEuler}}.dump());
    ASSERT_EQ(r.statut, 200) << r.corps;
  }

  Json get(const ServeurKYV& s, const std::string& cible) {
    ReponseHTTP r = requeteHTTP(s.port(), "GET", cible, {{"X-KYV-Jeton", s.jeton()}});
    EXPECT_EQ(r.statut, 200) << cible << " " << r.corps;
    return decoder(r.corps).value_or(Json());
  }

  // Attend que `ok` soit vrai (un processus à part : une attente réelle par petits pas).
  template <class F>
  bool attendre(F ok, int delaiMs) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
    while (std::chrono::steady_clock::now() < limite) {
      if (ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ok();
  }

  void pasDeCleDansLeJournal(const ServeurKYV& s) {
    EXPECT_EQ(s.journal().find(cleEuler), std::string::npos) << s.journal();
    EXPECT_EQ(s.sortie().find(cleEuler), std::string::npos) << s.sortie();
  }

  ServeurFactice tiktok{servirTikTok};
};

TEST_F(ConnexionBoutEnBout, LiveNourriParLeFauxEuler) {
  FauxEuler::Scenario sc;
  sc.trames = tramesDuLive("a");
  sc.code = 4005;  // le live est fini
  FauxEuler euler(sc);
  ServeurKYV s(lancement(euler));
  ASSERT_TRUE(s.attendrePret()) << s.sortie();

  ConnexionHTTP flux(s.port(), 20'000);
  ASSERT_TRUE(flux.envoyerRequete("GET", "/api/flux", {{"X-KYV-Jeton", s.jeton()}}));
  ASSERT_EQ(flux.lireEntetes().statut, 200);
  connecter(s);

  std::vector<std::string> types;
  bool reactionVue = false;
  while (!(reactionVue && types.size() >= 3)) {
    auto ev = flux.lireEvenementSSE();
    if (!ev) break;
    auto m = donneesSSE(ev);
    if (!m) continue;
    if ((*m)["t"] == "evt" && (*m)["d"]["type"] != "live" && (*m)["d"]["type"] != "viewers")
      types.push_back((*m)["d"]["type"]);
    if ((*m)["t"] == "reaction") {
      reactionVue = true;
      EXPECT_EQ((*m)["d"]["regleId"], "r1");
      EXPECT_EQ((*m)["d"]["type"], "points");
      EXPECT_EQ((*m)["d"]["pseudo"], "bob");
    }
  }
  EXPECT_EQ(types, (std::vector<std::string>{"chat", "gift", "like"}));
  EXPECT_TRUE(reactionVue);

  // 4005 : le live est clos et la connexion attend le prochain.
  ASSERT_TRUE(attendre([&] { return get(s, "/api/etat")["connexion"]["etat"] == "attente"; }, 10'000))
      << get(s, "/api/etat").dump();
  EXPECT_EQ(get(s, "/api/etat")["connexion"]["message"], "Le live est terminé. SOLK attend le prochain.");
  Json lives = get(s, "/api/lives");
  ASSERT_EQ(lives.size(), 1u) << lives.dump();
  EXPECT_EQ(lives[0]["salle"], "R77");
  EXPECT_NE(lives[0]["fin"], 0);
  EXPECT_EQ(lives[0]["cadeaux"], 1);
  EXPECT_EQ(lives[0]["messages"], 1);
  EXPECT_EQ(lives[0]["likes"], 5);
  Json sp = get(s, "/api/spectateurs?periode=tout");
  EXPECT_EQ(sp["spectateurs"], 2) << sp.dump();
  EXPECT_EQ(sp["donateurs"], 1) << sp.dump();

  // La clé n'apparaît que dans l'adresse du flux, jamais au journal.
  ASSERT_FALSE(euler.cibles().empty());
  EXPECT_NE(euler.cibles()[0].find("uniqueId=lina"), std::string::npos);
  pasDeCleDansLeJournal(s);
}

TEST_F(ConnexionBoutEnBout, CleRefuseeParLeServiceArreteEnErreur) {
  FauxEuler::Scenario sc;
  sc.code = 4401;
  FauxEuler euler(sc);
  ServeurKYV s(lancement(euler));
  ASSERT_TRUE(s.attendrePret()) << s.sortie();
  // La route de la clé : vide ou refusée par le forfait, rien n'est gardé.
  auto poserCle = [&](const std::string& cle) {
    return requeteHTTP(s.port(), "POST", "/api/connexion/cle", {{"X-KYV-Jeton", s.jeton()}},
                       Json{{"cle", cle}}.dump());
  };
  ReponseHTTP r = poserCle("  ");
  EXPECT_EQ(r.statut, 400);
  EXPECT_NE(r.corps.find("Colle ta clé Euler Stream"), std::string::npos) << r.corps;
  EXPECT_EQ(poserCle("mauvaise-cle").statut, 400);
  EXPECT_EQ(get(s, "/api/connexion/cle")["enregistree"], false);
  // La route de la connexion : une clé refusée ne laisse pas non plus le pseudo.
  r = requeteHTTP(s.port(), "POST", "/api/connexion", {{"X-KYV-Jeton", s.jeton()}},
                  Json{{"pseudo", "@autre"}, {"cle", "mauvaise-cle"}}.dump());
  EXPECT_EQ(r.statut, 400) << r.corps;
  EXPECT_EQ(get(s, "/api/reglages")["connexion"]["pseudo"], "");
  EXPECT_EQ(get(s, "/api/connexion/cle")["enregistree"], false);
  r = poserCle(cleEuler);
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(decoder(r.corps).value_or(Json())["enregistree"], true);
  EXPECT_EQ(get(s, "/api/connexion/cle")["enregistree"], true);
  connecter(s);
  ASSERT_TRUE(attendre([&] { return get(s, "/api/etat")["connexion"]["etat"] == "erreur"; }, 10'000))
      << get(s, "/api/etat").dump();
  std::string message = get(s, "/api/etat")["connexion"]["message"];
  EXPECT_NE(message.find("Euler Stream"), std::string::npos) << message;
  // Arrêtée : plus aucune connexion au flux.
  const size_t vues = euler.cibles().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(euler.cibles().size(), vues);
  pasDeCleDansLeJournal(s);
}

// Un arrêt brutal au milieu d'un live, puis une relance sur le même dossier : ce
// qui était écrit reste, et le live repris est le même.
TEST_F(ConnexionBoutEnBout, ArretBrutalPuisRepriseDuMemeLive) {
  FauxEuler::Scenario avant;
  avant.trames = tramesDuLive("a");
  avant.tenirMs = 150'000;
  FauxEuler::Scenario apres;
  apres.trames = {
      Json{{"type", "roomInfo"}, {"data", {{"roomId", "R77"}, {"status", 2}}}}.dump(),
      trame("WebcastChatMessage", {{"user", utilisateur("13", "carla")}, {"comment", "re"}}, "b1")};
  apres.tenirMs = 150'000;
  FauxEuler euler({avant, apres});

  std::string id;
  std::string base;
  auto premier = std::make_unique<ServeurKYV>(lancement(euler));
  ASSERT_TRUE(premier->attendrePret()) << premier->sortie();
  connecter(*premier);
  // L'écriture du live en cours passe toutes les 60 s : on attend qu'elle ait eu lieu.
  ASSERT_TRUE(attendre(
      [&] {
        Json l = decoder(premier->fichier("lives.json").value_or("[]")).value_or(Json());
        if (!l.is_array()) return false;
        for (const Json& e : l)
          if (e.is_object() && e.value("fin", int64_t{-1}) == 0 && e.value("cadeaux", 0) == 1) {
            id = e.value("id", "");
            return true;
          }
        return false;
      },
      90'000))
      << premier->fichier("lives.json").value_or("(absent)");
  // Les spectateurs s'écrivent toutes les 8 s.
  std::this_thread::sleep_for(std::chrono::seconds(9));
  base = premier->base();
  premier->tuer();

  // La relance reprend le dossier du premier, qui l'efface à la fin du test.
  ServeurKYV second(lancement(euler, base));
  ASSERT_TRUE(second.attendrePret()) << second.sortie();
  // Connexion automatique : pseudo et clé sont déjà enregistrés.
  ASSERT_TRUE(attendre(
      [&] {
        Json l = get(second, "/api/lives");
        return l.size() == 1 && l[0]["fin"] == 0 && l[0]["messages"] == 2;
      },
      20'000))
      << get(second, "/api/lives").dump() << "\n"
      << second.journal();
  Json l = get(second, "/api/lives");
  EXPECT_EQ(l[0]["id"], id);
  EXPECT_EQ(l[0]["cadeaux"], 1);
  EXPECT_EQ(l[0]["likes"], 5);
  Json sp = get(second, "/api/spectateurs?periode=tout");
  EXPECT_EQ(sp["spectateurs"], 3) << sp.dump();
  EXPECT_NE(second.journal().find("live repris : " + id), std::string::npos) << second.journal();
  pasDeCleDansLeJournal(second);
}

}  // namespace
}  // namespace kyv::test
