// Le vrai serveur avec le faux moteur des jeux (Node.js) : lancement, état,
// environnement, hook d'une règle, relance, arrêt, et aucun processus du
// moteur laissé derrière un SIGTERM ou un kill -9.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/fichiers.h"
#include "e2e/e2e.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

const char* const scenes = R"([
 {"id": "s1", "nom": "Scène", "regles": [
   {"id": "r1", "nom": "Cadeau", "actif": true, "declencheur": {"type": "gift"},
    "reactions": [{"type": "qvn", "jeu": "cloudfort", "action": "tir", "params": {"n": 2}}]}
 ]}
])";

bool attendre(const std::function<bool()>& f, int delaiMs = 20'000) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
  while (std::chrono::steady_clock::now() < fin) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return f();
}

bool vivant(pid_t pid) {
  return pid > 0 && ::kill(pid, 0) == 0;
}

// Un dossier du moteur copié du faux, sur des ports libres.
struct CopieMoteur {
  CopieMoteur() {
    fs::copy(std::string(KYV_SOURCES) + "/tests/fakes/moteur-jeux", racine, fs::copy_options::recursive);
    // Le port public et l'admin, un en dessous, puis leurs ports de verrou.
    for (;;) {
      port = portLibre();
      if (port > 2000 && port < 60000) break;
    }
  }
  pid_t pid(const char* quoi) const {
    auto t = lireFichier(racine + "/server/data/pid-" + quoi + ".txt");
    return t ? static_cast<pid_t>(std::stol(*t)) : -1;
  }
  DossierTemporaire dossier;
  std::string racine = dossier.chemin() + "/moteur";
  int port = 0;
};

class E2EMoteurJeux : public ::testing::Test {
 protected:
  static LancementKYV lancement(const CopieMoteur& m) {
    LancementKYV l;
    l.fichiers = {{"scenes.json", scenes}, {"reglages.json", R"({"sceneActive": "s1"})"}};
    l.variables = {"KYV_MOTEUR_JEUX=1", "KYV_QVN_RACINE=" + m.racine,
                   "KYV_MOTEUR_PORT=" + std::to_string(m.port)};
    return l;
  }
  EntetesHTTP page(const ServeurKYV& s) const {
    return {{"Host", s.hote()}, {"X-KYV-Jeton", s.jeton()}, {"Content-Type", "application/json"}};
  }
  Json moteur(const ServeurKYV& s) {
    auto r = requeteHTTP(s.port(), "GET", "/api/jeux/moteur", page(s));
    auto d = decoder(r.corps);
    return d ? *d : Json();
  }
  bool enMarche(const ServeurKYV& s) {
    Json m = moteur(s);
    return m.value("enMarche", false) && m.value("parKYV", false) && m.value("agent", false);
  }

  CopieMoteur copie;
};

TEST_F(E2EMoteurJeux, LanceRelieRelanceEtArrete) {
  std::optional<ServeurKYV> kyv;
  kyv.emplace(lancement(copie));
  ServeurKYV& s = *kyv;
  ASSERT_TRUE(s.attendrePret()) << s.sortie();
  ASSERT_TRUE(attendre([&] { return enMarche(s); })) << moteur(s).dump() << "\n" << s.sortie();
  Json m = moteur(s);
  EXPECT_EQ(m["port"], copie.port);
  EXPECT_EQ(m["edition"], "public");
  EXPECT_FALSE(m["journal"].empty());

  auto env = decoder(*lireFichier(copie.racine + "/server/data/environnement.json"));
  ASSERT_TRUE(env);
  EXPECT_EQ((*env)["QVN_EDITION"], "public");
  EXPECT_EQ((*env)["QVN_LOCAL"], "1");
  EXPECT_EQ((*env)["PORT"], std::to_string(copie.port));
  for (const auto& [k, v] : env->items()) EXPECT_FALSE(k.starts_with("KYV_")) << k;

  // Un cadeau sur la règle "qvn" arrive au hook du faux moteur avec son nombre.
  auto r = requeteHTTP(s.port(), "POST", "/api/simuler", page(s),
                       R"({"type":"gift","gift":{"name":"Rose","count":3}})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  ASSERT_TRUE(attendre([&] {
    auto t = lireFichier(copie.racine + "/server/data/requetes.jsonl");
    return t && t->find("/hook/cloudfort/tir?key=") != std::string::npos;
  })) << *lireFichier(copie.racine + "/server/data/requetes.jsonl");
  auto journal = decoder(requeteHTTP(s.port(), "GET", "/api/journal", page(s)).corps);
  ASSERT_TRUE(journal && journal->is_array() && !journal->empty()) << journal->dump();
  EXPECT_EQ(journal->back()["ok"], true) << journal->dump();

  // Tué du dehors : le passage suivant le relance.
  pid_t serveur = copie.pid("serveur");
  ASSERT_TRUE(vivant(serveur));
  ::kill(serveur, SIGKILL);
  ASSERT_TRUE(attendre([&] { return copie.pid("serveur") != serveur && enMarche(s); }));

  // "arreter" : serveur et agent s'arrêtent.
  pid_t agent = copie.pid("agent");
  serveur = copie.pid("serveur");
  r = requeteHTTP(s.port(), "POST", "/api/jeux/moteur", page(s), R"({"action":"arreter"})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_TRUE(attendre([&] { return !vivant(serveur) && !vivant(agent); }, 5'000));
  EXPECT_EQ(moteur(s)["parKYV"], false);

  // "demarrer" le relance, puis SIGTERM de kyv ne laisse aucun processus du moteur.
  requeteHTTP(s.port(), "POST", "/api/jeux/moteur", page(s), R"({"action":"demarrer"})");
  ASSERT_TRUE(attendre([&] { return enMarche(s); }));
  // Les fichiers de pid s'écrivent au démarrage de chacun.
  ASSERT_TRUE(attendre([&] {
    serveur = copie.pid("serveur");
    agent = copie.pid("agent");
    return vivant(serveur) && vivant(agent);
  }));
  kyv.reset();  // SIGTERM, puis attente de sa fin
  EXPECT_TRUE(attendre([&] { return !vivant(serveur) && !vivant(agent); }, 5'000));
}

TEST_F(E2EMoteurJeux, UnKillNeufDeKyvEmporteLeMoteur) {
  ServeurKYV s(lancement(copie));
  ASSERT_TRUE(s.attendrePret()) << s.sortie();
  ASSERT_TRUE(attendre([&] { return enMarche(s); })) << moteur(s).dump();
  pid_t serveur = -1, agent = -1;
  ASSERT_TRUE(attendre([&] {
    serveur = copie.pid("serveur");
    agent = copie.pid("agent");
    return vivant(serveur) && vivant(agent);
  }));
  s.tuer();
  EXPECT_TRUE(attendre([&] { return !vivant(serveur) && !vivant(agent); }, 5'000));
}

}  // namespace
}  // namespace kyv::test
