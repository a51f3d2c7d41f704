// Lecteur de sons sur un faux périphérique et une horloge manuelle : la
// surveillance est menée à la main (surveiller()), les sons web viennent d'un
// faux serveur sur 127.0.0.1.
#include "rules/lecteur.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "aides/serveur_factice.h"
#include "app/systeme.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "platform/linux/son_sdl.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// Starting instant given to the manual clock. The device journal stores absolute instants, so
// tests subtract this value to get milliseconds since the start.
constexpr int64_t depart = 1'700'000'000'000;

// Attend qu'un autre fil ait fait son chemin (sans vrai sommeil : le fil cède la main).
bool bientot(const std::function<bool()>& condition) {
  // The limit is measured on the real clock because the manual one stands still while the test
  // waits. After 20 seconds the function returns false, which gives a failed test instead of a
  // hang. The condition is evaluated repeatedly while other threads work, so it must read atomics
  // or locked accessors.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::yield();
  }
  return true;
}

// Computes the cache name independently of the reader. Each byte gives two lower-case digits, high
// half first: 0xAF becomes "af". The 20 bytes of the digest therefore give 40 characters.
std::string sha1(const std::string& texte) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(texte.data(), texte.size(), md, &n, EVP_sha1(), nullptr);
  std::string r;
  for (unsigned int i = 0; i < n; ++i) {
    static const char h[] = "0123456789abcdef";
    r += h[md[i] >> 4];
    r += h[md[i] & 15];
  }
  return r;
}

// The error code keeps a missing folder from throwing: the list is then empty, which is what tests
// expect before anything has been cached. The sort is needed because directory order is
// unspecified.
std::vector<std::string> fichiersDe(const std::string& dossier) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dossier, ec)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// Assembles a complete system over a fake sound device, a temporary folder and a manual clock.
// Nothing watches the sounds by itself at a known moment, so a test moves the clock, calls
// `surveiller()`, then waits with `bientot` for the threads to react.
class BancLecteur : public ::testing::Test {
 protected:
  // The clock is installed before the system is built, so that no component starts on real time.
  // The folder and the fake platform are declared before `sys_`, hence already constructed when
  // they are passed to it.
  BancLecteur() : horloge_(std::make_shared<HorlogeManuelle>(depart)) {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
  }
  ~BancLecteur() override {
    // The order matters. Stopping the reader wakes threads blocked in `jouer`, which makes the
    // joins possible; the joins come before the reset because those threads use `sys_`; the global
    // clock is removed last, when nothing of the system remains to read it.
    sys_->lecteur.arreter();  // libère un fil resté bloqué par un test en échec
    for (auto& f : fils_) f.join();
    sys_.reset();
    definirHorloge(nullptr);
  }

  Lecteur& lecteur() { return sys_->lecteur; }
  FauxSon& son() { return faux_.son; }
  std::string donnees() const { return dossier_.chemin() + "/donnees"; }

  // Un son des médias (contenu quelconque : le faux périphérique ne le lit pas).
  std::string media(const std::string& nom, int64_t dureeMs = 0) {
    // The file has to exist because `jouer` checks it before opening the device. Its duration is
    // registered under the full path, since that is what the device receives, while the caller
    // gets the "/medias/…" reference used in rules. Without a duration, the test ends the sound
    // itself.
    ecrireFichier(donnees() + "/medias/" + nom, "RIFF");
    if (dureeMs > 0) {
      std::lock_guard<std::mutex> g(son().mu);
      son().durees[donnees() + "/medias/" + nom] = dureeMs;
    }
    return "/medias/" + nom;
  }

  // Returns the error text, or an empty string if the reference was accepted. A case that expects
  // a refusal therefore fails when nothing is thrown.
  std::string echec(const std::string& reference) {
    try {
      lecteur().fichierSon(reference);
      return "";
    } catch (const Erreur& e) {
      return e.what();
    }
  }

  // jouer() dans un fil à lui ; `rendus` compte ceux qui ont rendu la main.
  void jouerDansUnFil(const std::string& reference, bool attendre, double volume = 1.0) {
    // `jouer` can block, either for the token in queue mode or until the end of the sound, so it
    // must not run on the test's thread. The arguments are captured by value because the thread
    // outlives this call.
    fils_.emplace_back([this, reference, attendre, volume] {
      auto e = lecteur().jouer(reference, attendre, volume);
      std::lock_guard<std::mutex> g(mu_);
      // The result is stored before `rendus_` rises. A test that has seen the expected count, with
      // no other call pending, can thus read `issues_` without taking the lock.
      issues_.push_back(e.value_or("ok"));
      ++rendus_;
    });
  }

  // Empties the device's command list but leaves sounds playing and alias numbering untouched.
  // Later checks then see just what follows.
  void viderCommandes() {
    std::lock_guard<std::mutex> g(son().mu);
    son().commandes.clear();
  }

  // Keeps the levels sent to the device, in order. A sound refused before it reaches the device
  // leaves nothing here, which lets tests tell a refusal from a play at level 0.
  std::vector<std::string> volumes() {
    std::vector<std::string> r;
    for (const auto& c : son().journal())
      if (c.quoi == "volume") r.push_back(c.detail);
    return r;
  }

  DossierTemporaire dossier_;
  std::shared_ptr<HorlogeManuelle> horloge_;
  FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::vector<std::thread> fils_;
  std::mutex mu_;
  std::vector<std::string> issues_;
  std::atomic<int> rendus_{0};
};

TEST_F(BancLecteur, ReferencesRefuseesEtCheminsLocaux) {
  const std::string partage = "un son sur un autre ordinateur (\\\\serveur\\…) n'est pas permis";
  const std::string invalide = "adresse du son invalide";
  const std::string introuvable = "le fichier son est introuvable";
  struct Cas {
    std::string reference;
    std::string erreur;
  };
  for (const Cas& c : std::vector<Cas>{
           {"\\\\pc\\son.mp3", partage},
           {"//pc/son.mp3", partage},
           {"/\\pc\\a.mp3", partage},
           {"\\/pc/a.mp3", partage},
           {"  //pc/son.mp3 ", partage},
           {"/tmp/a\".mp3", invalide},
           {"/tmp/a\r.mp3", invalide},
           {"/tmp/a\n.mp3", invalide},
           {std::string("/tmp/a\0.mp3", 11), invalide},
           {"https://exemple.test/\"a.mp3", invalide},
           {"", "aucun son choisi"},
           {" \t ", "aucun son choisi"},
           {"/medias/", invalide},
           {"/medias/..", invalide},
           {"/medias/a/.", invalide},
           {"/medias/a:b.mp3", invalide},
           {"/medias/a\\b.mp3", invalide},
           {"/medias/?x=1", invalide},
           {"file:///tmp/a.mp3", invalide},
           {"FILE:/tmp/a.mp3", invalide},
           {"ftp://x/a.mp3", invalide},
           {"HTTP://exemple.test/a.mp3", invalide},
           {"/tmp/x://a.mp3", invalide},
           {"sons\\a.mp3", introuvable},
           {"sons/a.mp3", introuvable},
           {"C:\\sons\\a.mp3", introuvable},
           {"../a.mp3", introuvable},
           {"~/a.mp3", introuvable},
       })
    EXPECT_EQ(echec(c.reference), c.erreur) << c.reference;

  struct Bon {
    std::string reference;
    std::string fichier;
  };
  // None of these files exists: `fichierSon` resolves a reference without checking presence. For
  // media, the query is dropped and only the last name is kept, so "/medias/sous/b.ogg" leads to
  // "medias/b.ogg". Absolute paths are normalised, "x/.." disappearing from the result.
  for (const Bon& b : std::vector<Bon>{
           {"/medias/a.mp3?x=1", donnees() + "/medias/a.mp3"},
           {"/medias/sous/b.ogg", donnees() + "/medias/b.ogg"},
           {"  /tmp/a.mp3 ", "/tmp/a.mp3"},
           {"/tmp/./sons//a.mp3", "/tmp/sons/a.mp3"},
           {"/tmp/x/../a.mp3", "/tmp/a.mp3"},
       })
    EXPECT_EQ(lecteur().fichierSon(b.reference), b.fichier) << b.reference;

  // Un fichier absent ne s'ouvre jamais.
  lecteur().demarrer();
  EXPECT_EQ(lecteur().jouer("/medias/absent.mp3", false, 1), introuvable);
  EXPECT_EQ(lecteur().jouer("/tmp/a\".mp3", false, 1), invalide);
  // Both refusals must happen before the device is involved, so its journal holds no command.
  EXPECT_TRUE(son().journal().empty());
}

TEST_F(BancLecteur, NiveauDuVolume) {
  lecteur().demarrer();
  std::string ref = media("a.mp3");
  struct Cas {
    double volume;
    const char* niveau;
  };
  // The level runs from 0 to 1000. Values outside 0 to 1 are brought back to the bounds, and the
  // product is truncated: 0.0019 gives 1.9, then 1.
  for (const Cas& c :
       std::vector<Cas>{{1.0, "1000"}, {0.5, "500"}, {1.5, "1000"}, {-0.2, "0"}, {0.0019, "1"}, {0, "0"}}) {
    viderCommandes();
    ASSERT_EQ(lecteur().jouer(ref, false, c.volume), std::nullopt);
    EXPECT_EQ(volumes(), std::vector<std::string>{c.niveau}) << c.volume;
  }
  // Chaque son a son alias, jamais réutilisé ; un seul fil parle au périphérique.
  EXPECT_EQ(lecteur().actifs(), 6u);
  // Numbering starts at kyv1, so six sounds lead to kyv6. They have no duration and thus still
  // count as active together, which is why a reused alias would cut one of them.
  EXPECT_EQ(son().journal().back().alias, "kyv6");
  EXPECT_EQ(son().fils.size(), 1u);
  // The device is driven from the reader's own thread, even though `jouer` was called from this
  // one.
  EXPECT_NE(*son().fils.begin(), std::this_thread::get_id());
}

TEST_F(BancLecteur, PeripheriqueQuiRefuse) {
  lecteur().demarrer();
  std::string illisible = media("illisible.mp3"), muet = media("muet.mp3");
  // Two different failures: this file cannot be opened, the next one opens but does not start.
  // Keys are full paths, as the device receives them.
  son().illisibles.insert(donnees() + "/medias/illisible.mp3");
  son().injouables.insert(donnees() + "/medias/muet.mp3");
  EXPECT_EQ(lecteur().jouer(illisible, false, 1), "Windows n'arrive pas à lire ce son");
  // Called with waiting enabled and on the test's own thread: a failed start must return at once,
  // since no end of sound would ever release it.
  EXPECT_EQ(lecteur().jouer(muet, true, 1), "Windows n'arrive pas à jouer ce son");
  // The failed opening uses up kyv1 without a close, because nothing was opened. The second sound
  // was opened, so it must be closed after its failed start or the alias would remain held.
  EXPECT_EQ(son().suite(),
            (std::vector<std::string>{"ouvrir kyv1", "ouvrir kyv2", "jouer kyv2", "fermer kyv2"}));
  EXPECT_EQ(lecteur().actifs(), 0u);
  // En mode file, un échec rend le jeton : le son suivant part.
  sys_->magasin.changerReglages(Json{{"sons", {{"file", true}}}});
  EXPECT_EQ(lecteur().jouer(muet, false, 1), "Windows n'arrive pas à jouer ce son");
  // Runs on the test's thread, with nobody left to free a token. If the failed start above had
  // kept it, this call would block.
  EXPECT_EQ(lecteur().jouer(media("bon.mp3"), false, 1), std::nullopt);
}

TEST_F(BancLecteur, ModeFileUnSonALaFois) {
  sys_->magasin.changerReglages(Json{{"sons", {{"file", true}}}});
  lecteur().demarrer();
  std::vector<std::string> refs = {media("a.mp3", 1000), media("b.mp3", 1000), media("c.mp3", 1000)};
  // The three threads race for the token, so which file plays first is unknown. The checks below
  // therefore follow the aliases, numbered in opening order, and not the file names. Even without
  // waiting for the end, a call blocks here until it gets the token.
  for (const auto& r : refs) jouerDansUnFil(r, false);
  // Un son joue, deux attendent le jeton ; ceux-là ne rendent pas la main.
  ASSERT_TRUE(bientot([&] { return rendus_ == 1 && lecteur().enFile() == 2; }));
  // Moves in steps of 150 ms. The first sound ends at 1000 and is seen at 1050, the second ends at
  // 2050 and is seen at 2100, the third ends at 3100 and is seen at 3150: 21 turns. The limit of
  // 40 turns keeps a stuck queue from looping forever.
  for (int tour = 0; tour < 40 && (lecteur().actifs() > 0 || lecteur().enFile() > 0); ++tour) {
    horloge_->avancer(150);
    lecteur().surveiller();
    // Le son joue encore, ou le suivant a pris le jeton et joue, ou tout est fini.
    ASSERT_TRUE(
        bientot([&] { return lecteur().actifs() == 1 || (lecteur().enFile() == 0 && rendus_ == 3); }));
    EXPECT_LE(son().enCours().size(), 1u);
  }
  // Joined and cleared here because the destructor joins whatever is still in the list, and
  // joining a thread twice is an error. After the joins, `issues_` can be read without its lock.
  for (auto& f : fils_) f.join();
  fils_.clear();
  EXPECT_EQ(issues_, (std::vector<std::string>{"ok", "ok", "ok"}));

  // Chaque son s'ouvre après la fermeture du précédent, au plus 150 ms après sa fin.
  std::map<std::string, int64_t> jouer, fermer;
  std::vector<std::string> suite;
  for (const auto& c : son().journal()) {
    // Volume commands are left out, since just the order of opening, playing and closing matters
    // for the ranks compared below.
    if (c.quoi == "volume") continue;
    suite.push_back(c.quoi + " " + c.alias);
    if (c.quoi == "jouer") jouer[c.alias] = c.instant - depart;
    if (c.quoi == "fermer" && !fermer.count(c.alias)) fermer[c.alias] = c.instant - depart;
  }
  auto rang = [&](const std::string& s) { return std::find(suite.begin(), suite.end(), s) - suite.begin(); };
  EXPECT_LT(rang("fermer kyv1"), rang("ouvrir kyv2"));
  EXPECT_LT(rang("fermer kyv2"), rang("ouvrir kyv3"));
  EXPECT_EQ(jouer["kyv1"], 0);
  for (const char* a : {"kyv2", "kyv3"}) {
    // Gets the previous alias by lowering its last character: "kyv3" gives "kyv2". This works for
    // numbers of one digit.
    std::string avant = std::string("kyv") + char(a[3] - 1);
    int64_t fin = jouer[avant] + 1000;
    // The next sound must not start before the previous one ends, nor later than one surveillance
    // step afterwards. With kyv1 started at 0, kyv2 has to start between 1000 and 1150.
    EXPECT_GE(jouer[a], fin) << a;
    EXPECT_LE(jouer[a], fin + 150) << a;
  }
  EXPECT_EQ(lecteur().actifs(), 0u);
}

TEST_F(BancLecteur, ArreterToutLaisseLaFileRepartir) {
  sys_->magasin.changerReglages(Json{{"sons", {{"file", true}}}});
  lecteur().demarrer();
  // Started alone and awaited until it plays, so that it surely holds the token and is kyv1.
  // Launching both sounds together would leave their order to chance.
  jouerDansUnFil(media("long.mp3"), false);
  ASSERT_TRUE(bientot([&] { return rendus_ == 1; }));
  jouerDansUnFil(media("suivant.mp3"), false);
  ASSERT_TRUE(bientot([&] { return lecteur().enFile() == 1; }));
  lecteur().toutArreter();
  EXPECT_EQ(son().enCours(), std::vector<std::string>{});
  EXPECT_EQ(lecteur().enFile(), 1u);  // arrêté, pas encore fermé : le jeton reste pris
  // Stopping silenced the device, but it is the surveillance that closes the finished sound and
  // hands over the token. Without this call the second thread would stay blocked.
  lecteur().surveiller();
  ASSERT_TRUE(bientot([&] { return rendus_ == 2; }));
  EXPECT_EQ(son().enCours(), std::vector<std::string>{"kyv2"});
  EXPECT_EQ(son().suite(), (std::vector<std::string>{"ouvrir kyv1", "jouer kyv1", "arreter kyv1",
                                                     "fermer kyv1", "ouvrir kyv2", "jouer kyv2"}));
}

TEST_F(BancLecteur, AttendreLaFinOuTroisCentsSecondes) {
  lecteur().demarrer();
  // Un son court : la main revient quand la surveillance le voit fini.
  jouerDansUnFil(media("court.mp3", 2000), true);
  // The sound must have started and its thread must be waiting before the clock moves. Otherwise
  // the 2000 ms would count from a later instant and the figures below would be wrong.
  ASSERT_TRUE(bientot([&] { return lecteur().attendentLaFin() == 1; }));
  // At 1900 the 2000 ms sound is still playing, so the surveillance must not release the thread.
  // The next step brings the time to 2050, past its end.
  horloge_->avancer(1900);
  lecteur().surveiller();
  EXPECT_EQ(rendus_, 0);
  horloge_->avancer(150);
  lecteur().surveiller();
  ASSERT_TRUE(bientot([&] { return rendus_ == 1; }));

  // Dix minutes de son : la main revient après 300 s, le son continue.
  jouerDansUnFil(media("dix-minutes.mp3", 600'000), true);
  ASSERT_TRUE(bientot([&] { return lecteur().attendentLaFin() == 1; }));
  // Stops one millisecond short of the 300,000 ms limit, where the call must still be waiting
  // although the surveillance has run.
  horloge_->avancer(299'999);
  lecteur().surveiller();
  EXPECT_EQ(rendus_, 1);
  // No call to `surveiller()` here: reaching the deadline on the clock is enough to wake the
  // waiting thread. The sound itself has 300 s left and is not stopped.
  horloge_->avancer(1);
  ASSERT_TRUE(bientot([&] { return rendus_ == 2; }));
  EXPECT_EQ(son().enCours(), std::vector<std::string>{"kyv2"});
  EXPECT_EQ(issues_, (std::vector<std::string>{"ok", "ok"}));

  // L'arrêt du lecteur libère une attente et coupe le son.
  jouerDansUnFil(media("encore.mp3"), true);
  ASSERT_TRUE(bientot([&] { return lecteur().attendentLaFin() == 1; }));
  // Two sounds are playing at this point, the ten-minute one and the one being waited for. Both
  // must be silent afterwards, and the waiting thread must return although its sound has no
  // duration.
  lecteur().arreter();
  ASSERT_TRUE(bientot([&] { return rendus_ == 3; }));
  EXPECT_EQ(son().enCours(), std::vector<std::string>{});
  // Once stopped, the reader refuses a valid, existing file with an error, so a late caller gets
  // an answer instead of blocking.
  EXPECT_EQ(lecteur().jouer(media("apres.mp3"), false, 1), "le lecteur de sons est arrêté");
}

// Réaction "son" de l'exécuteur : volume, journal, et la suite de la règle qui
// attend la fin du son.
TEST_F(BancLecteur, ReactionSonDansLExecuteur) {
  lecteur().demarrer();
  // Atomic because the back end below increments it from an executor thread while the test reads
  // it.
  std::atomic<int> voix{0};
  sys_->executeur.brancher("tts", [&](const Json&, const Evt&, int64_t) -> Issue {
    ++voix;
    return std::nullopt;
  });
  Json regle = {{"id", "r1"},
                {"nom", "Règle"},
                {"reactions",
                 Json::array({{{"type", "son"}, {"url", media("a.mp3")}, {"volume", 50}, {"attendre", true}},
                              {{"type", "tts"}, {"texte", "merci"}}})}};
  Evt e;
  e.type = "chat";
  sys_->executeur.lancer(regle, e, 1);
  // `lancer` has already returned; the executor is what waits for the sound. Checking the voice
  // counter before this point would prove nothing, as the rule might not have reached its sound
  // yet.
  ASSERT_TRUE(bientot([&] { return lecteur().attendentLaFin() == 1; }));
  EXPECT_EQ(voix, 0);
  EXPECT_EQ(volumes(), std::vector<std::string>{"400"});  // 50 % × sons.volume 80 %
  // The file was given no duration, so the test declares it finished. The reader learns of it at
  // the next `surveiller()`, and only then can the voice follow.
  son().finir("kyv1");
  lecteur().surveiller();
  ASSERT_TRUE(bientot([&] { return voix == 1; }));

  // Sans volume, celui du réglage ; un échec va au journal des réactions.
  Json sansVolume = {{"id", "r2"},
                     {"nom", "Absent"},
                     {"reactions", Json::array({{{"type", "son"}, {"url", media("b.mp3")}},
                                                {{"type", "son"}, {"url", "/medias/absent.mp3"}}})}};
  sys_->executeur.lancer(sansVolume, e, 1);
  // Four entries: sound and voice from the first rule, then the two sounds of the second, one of
  // which fails. Waiting for the count ensures that both have been handled before the volumes are
  // read.
  ASSERT_TRUE(bientot([&] { return sys_->moteur.journalReactions().size() == 4; }));
  // Without its own volume, the reaction plays at the setting of 80 %, hence 800. The missing file
  // adds no third value because it does not reach the device.
  EXPECT_EQ(volumes(), (std::vector<std::string>{"400", "800"}));
  bool echec = false;
  for (const Json& j : sys_->moteur.journalReactions())
    if (j["ok"] == false) {
      echec = true;
      EXPECT_EQ(j["message"], "le fichier son est introuvable");
      EXPECT_EQ(j["type"], "son");
    }
  EXPECT_TRUE(echec);
}

TEST_F(BancLecteur, RoutesDuTestDeSon) {
  lecteur().demarrer();
  test::RoutesDePage routes(*sys_);
  auto appeler = [&](const std::string& methode, const std::string& chemin, const std::string& corps) {
    return routes.servir(methode, chemin, corps);
  };
  std::string ref = media("a.mp3");
  struct Cas {
    std::string chemin, corps;
    int statut;
    std::string reponse;
    std::vector<std::string> volumes;
  };
  // Field names are read without regard to case, since "URL" works. A volume that is missing or 0
  // falls back to the setting, hence 800. Another last segment, such as "autre", plays too. A body
  // that is not JSON counts as empty, which explains the "no sound chosen" message.
  for (const Cas& c : std::vector<Cas>{
           {"/api/sons/tester", R"({"url":")" + ref + R"(","volume":50})", 200, R"({"ok":true})", {"400"}},
           {"/api/sons/tester", R"({"URL":")" + ref + R"("})", 200, R"({"ok":true})", {"800"}},
           {"/api/sons/autre", R"({"url":")" + ref + R"(","volume":0})", 200, R"({"ok":true})", {"800"}},
           {"/api/sons/tester", "pas du json", 400, R"({"erreur":"aucun son choisi"})", {}},
           {"/api/sons/tester",
            R"({"url":"//pc/a.mp3"})",
            400,
            R"({"erreur":"un son sur un autre ordinateur (\\\\serveur\\…) n'est pas permis"})",
            {}},
       }) {
    // The commands of the previous case must go first, so that the levels compared below belong to
    // this request alone.
    viderCommandes();
    Reponse r = appeler("POST", c.chemin, c.corps);
    EXPECT_EQ(r.statut(), c.statut) << c.corps;
    // Both sides are parsed before the comparison, so spacing and the way characters are escaped
    // do not matter.
    EXPECT_EQ(Json::parse(r.corps()), Json::parse(c.reponse)) << c.corps;
    EXPECT_EQ(volumes(), c.volumes) << c.corps;
  }
  EXPECT_EQ(appeler("GET", "/api/sons/tester", "").statut(), 405);
  viderCommandes();
  Reponse r = appeler("POST", "/api/sons/arreter", "");
  EXPECT_EQ(r.statut(), 200);
  EXPECT_EQ(Json::parse(r.corps()), Json::parse(R"({"ok":true})"));
  // The three accepted requests left three sounds without a duration, still playing. The stop
  // reaches them in alias order; the refused requests left nothing to stop.
  EXPECT_EQ(son().suite(), (std::vector<std::string>{"arreter kyv1", "arreter kyv2", "arreter kyv3"}));
}

// Faux site de sons : compte les requêtes ; `retenir` bloque les réponses
// jusqu'à relacher().
class SiteDeSons {
 public:
  std::string url(const std::string& cible) const { return serveur_.url(cible); }
  // Counts by full target, query included. A target that was not requested gives 0.
  int requetes(const std::string& cible) {
    std::lock_guard<std::mutex> g(mu_);
    return compte_[cible];
  }
  // To be called before the requests that must be held. Those already answered are unaffected.
  void retenir() {
    std::lock_guard<std::mutex> g(mu_);
    retenu_ = true;
  }
  void relacher() {
    std::lock_guard<std::mutex> g(mu_);
    retenu_ = false;
    cv_.notify_all();
  }
  static std::string corps(const std::string& cible) { return "son de " + cible; }

 private:
  // Runs on the server's side, outside the test's thread.
  void repondre(Reponse& rep, const Requete& req) {
    {
      std::unique_lock<std::mutex> l(mu_);
      // Counted before the wait, so a test can see that a request has arrived while its answer is
      // still held back. The wait releases the mutex, which leaves `requetes()` and `relacher()`
      // usable in the meantime.
      ++compte_[req.cible];
      cv_.wait(l, [&] { return !retenu_; });
    }
    if (req.chemin == "/absent.mp3") return rep.ecrire(404, "non");
    // One byte over the limit, while the next path serves exactly the limit: together they fix the
    // boundary as inclusive.
    if (req.chemin == "/grand.mp3") return rep.ecrire(200, std::string(tailleMaxSon + 1, 'x'));
    if (req.chemin == "/juste.mp3") return rep.ecrire(200, std::string(tailleMaxSon, 'x'));
    // Redirects to a scheme that is not HTTP, which the reader has to treat as a failed download.
    if (req.chemin == "/ailleurs.mp3") {
      rep.entetes().definir("Location", "ftp://exemple.test/a.mp3");
      return rep.ecrire(302, "");
    }
    rep.ecrire(200, corps(req.cible));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, int> compte_;
  bool retenu_ = false;
  // Declared last, so the mutex, the condition and the counters its handler uses exist before it
  // and are destroyed after it.
  ServeurFactice serveur_{[this](Reponse& rep, const Requete& req) { repondre(rep, req); }};
};

class BancTelechargement : public BancLecteur {
 protected:
  std::string cache() const { return donnees() + "/cache/sons"; }
  // The hash covers the address as text, query included, and the extension is added in clear. The
  // address must be given without surrounding blanks, because the reader trims them before
  // hashing.
  std::string fichierAttendu(const std::string& url, const std::string& ext) const {
    return cache() + "/" + sha1(url) + ext;
  }

  // Les adresses de 127.0.0.1 ne se téléchargent que dans une instance de test.
  VariablePosee instance_{"KYV_DOSSIER", "/tmp/kyv-test-sons"};
  SiteDeSons site_;
};

TEST_F(BancTelechargement, CacheNommeParLAdresse) {
  struct Cas {
    std::string cible, extension;
  };
  // The extension comes from the last path segment, without the query and in lower case. It falls
  // back to ".mp3" when absent or too long, as with ".abcdefg"; the dot in "/s.d/son" belongs to a
  // folder and does not count.
  for (const Cas& c : std::vector<Cas>{{"/s/a.jpeg?x", ".jpeg"},
                                       {"/s/son", ".mp3"},
                                       {"/s/a.abcdefg", ".mp3"},
                                       {"/s.d/son", ".mp3"},
                                       {"/s/A.WAV", ".wav"},
                                       {"/s/a.mp3?v=1", ".mp3"},
                                       {"/s/a.mp3?v=2", ".mp3"}}) {
    std::string url = site_.url(c.cible);
    std::string f = fichierAttendu(url, c.extension);
    // Asked with blanks around the address, then without: both must lead to the same file. The
    // content differs by target, so a mixed-up entry would show.
    EXPECT_EQ(lecteur().fichierSon("  " + url + " "), f) << c.cible;
    EXPECT_EQ(lireFichier(f), SiteDeSons::corps(c.cible)) << c.cible;
    // Le même texte d'adresse ne se télécharge qu'une fois.
    EXPECT_EQ(lecteur().fichierSon(url), f);
    EXPECT_EQ(site_.requetes(c.cible), 1) << c.cible;
  }
  // Deux requêtes différentes pour le même fichier : deux entrées du cache.
  EXPECT_EQ(fichiersDe(cache()).size(), 7u);
}

TEST_F(BancTelechargement, EchecsSansRienLaisser) {
  struct Cas {
    std::string cible, erreur;
  };
  for (const Cas& c : std::vector<Cas>{
           {"/absent.mp3", "le son est introuvable (404)"},
           // Trop gros : refusé, jamais gardé coupé à 30 Mio.
           {"/grand.mp3", "le son dépasse 30 Mio"},
           {"/ailleurs.mp3", "le son ne se télécharge pas"},
       }) {
    // Run for each kind of failure against a cache that must stay empty, temporary files included.
    // A leftover could otherwise be served later as a valid sound.
    EXPECT_EQ(echec(site_.url(c.cible)), c.erreur) << c.cible;
    EXPECT_EQ(fichiersDe(cache()), std::vector<std::string>{}) << c.cible;
  }
  // Personne n'écoute : échec du réseau.
  EXPECT_EQ(echec("http://127.0.0.1:1/a.mp3"), "le son ne se télécharge pas");
  // Exactement 30 Mio passent.
  std::string juste = site_.url("/juste.mp3");
  EXPECT_EQ(fs::file_size(lecteur().fichierSon(juste)), tailleMaxSon);
  // This is the only entry after the whole series, so the earlier failures left nothing behind
  // either.
  EXPECT_EQ(fichiersDe(cache()), std::vector<std::string>{sha1(juste) + ".mp3"});
}

TEST_F(BancTelechargement, HorsInstanceDeTestSeulesLesAdressesPubliques) {
  // Removes the variable after the system was built, so the test passes only if the reader looks
  // at it when asked to download.
  VariablePosee horsTest("KYV_DOSSIER", std::nullopt);
  EXPECT_EQ(echec(site_.url("/s/a.mp3")), "le son ne se télécharge pas");
  // The message is the same as for a network failure, so the request count is what shows that the
  // loopback address was refused before anything was sent.
  EXPECT_EQ(site_.requetes("/s/a.mp3"), 0);
}

TEST_F(BancTelechargement, DeuxDemandesUnSeulTelechargement) {
  for (const std::string cible : {"/ensemble.mp3", "/absent.mp3"}) {
    std::string url = site_.url(cible);
    // Holding the answers first keeps the initial download in progress long enough for the second
    // request to find it. One pass covers a success and the other a 404, since both outcomes have
    // to be shared.
    site_.retenir();
    std::vector<std::string> resultats(2);
    // Each thread writes its own slot, so no lock is needed. An error is kept as text, which lets
    // the two outcomes be compared in the same way as two paths.
    auto demander = [&](int i) {
      try {
        resultats[i] = lecteur().fichierSon(url);
      } catch (const Erreur& e) {
        resultats[i] = e.what();
      }
    };
    std::thread premier(demander, 0);
    // The second thread starts once the first request has reached the site, so the roles are
    // certain. These waits use EXPECT because an ASSERT would leave the function with threads not
    // yet joined, and destroying them would end the program.
    EXPECT_TRUE(bientot([&] { return site_.requetes(cible) == 1; }));
    std::thread second(demander, 1);
    // Le second attend le téléchargement du premier au lieu d'en lancer un.
    EXPECT_TRUE(bientot([&] { return lecteur().attendentUnTelechargement() == 1; })) << cible;
    // Released once the second caller is known to be waiting. Doing it sooner could let that
    // caller find a finished file, and the sharing would not be tested.
    site_.relacher();
    premier.join();
    second.join();
    EXPECT_EQ(site_.requetes(cible), 1) << cible;
    EXPECT_EQ(resultats[0], resultats[1]) << cible;
  }
  std::string f = fichierAttendu(site_.url("/ensemble.mp3"), ".mp3");
  EXPECT_EQ(lireFichier(f), SiteDeSons::corps("/ensemble.mp3"));
  // Aucun .partiel ne reste, et le 404 n'a rien laissé.
  EXPECT_EQ(fichiersDe(cache()), std::vector<std::string>{fs::path(f).filename().string()});
}

TEST_F(BancTelechargement, PrechargementDesSonsDesRegles) {
  auto reactionSon = [](const std::string& url) { return Json{{"type", "son"}, {"url", url}}; };
  {
    // The exclusive lock ends with the block, before `prechargerSons()` reads the same scenes from
    // this thread.
    std::unique_lock<std::shared_mutex> g(sys_->magasin.mu);
    Scene s1, s2;
    s1.id = "s1";
    s1.regles = {Json{
        {"id", "r1"},
        {"actif", false},
        {"reactions", Json::array({reactionSon(" " + site_.url("/p/a.mp3") + " "),
                                   reactionSon(site_.url("/p/a.mp3")), reactionSon("/medias/x.mp3"),
                                   Json{{"type", "tts"}, {"url", site_.url("/p/t.mp3")}}, "pas un objet"})}}};
    s2.id = "s2";
    s2.regles = {Json{{"id", "r2"},
                      {"reactions", Json::array({reactionSon(site_.url("/p/b.mp3")),
                                                 reactionSon(site_.url("/absent.mp3"))})}},
                 Json{{"id", "r3"}, {"reactions", "pas une liste"}}};
    sys_->magasin.scenes = {s1, s2};
  }
  lecteur().prechargerSons();
  // The address appears twice, once with blanks, in a disabled rule: it is still fetched, and once
  // only. Local media, other reaction types, entries that are not objects and a `reactions` that
  // is not a list are passed over.
  EXPECT_EQ(site_.requetes("/p/a.mp3"), 1);
  EXPECT_EQ(site_.requetes("/p/b.mp3"), 1);
  EXPECT_EQ(site_.requetes("/p/t.mp3"), 0);
  EXPECT_EQ(site_.requetes("/absent.mp3"), 1);
  EXPECT_EQ(fichiersDe(cache()).size(), 2u);
  // Le cache sert ensuite sans réseau.
  lecteur().prechargerSons();
  EXPECT_EQ(site_.requetes("/p/a.mp3"), 1);
  // A failure is not remembered: the missing sound is asked for again on the second pass, whereas
  // cached ones cost no request.
  EXPECT_EQ(site_.requetes("/absent.mp3"), 2);
}

// Un WAV de `ms` millisecondes de silence, mono 8 bits à 8000 Hz.
std::string wavSilence(int ms) {
  // At 8000 samples per second and one byte per sample, a millisecond takes 8 bytes: 50 ms give
  // 400. The size field adds 36, the header bytes that follow it (4 + 24 + 8). The filler is 0x80
  // because 8-bit WAV samples are unsigned and silence is their midpoint.
  const uint32_t n = 8 * ms;
  // WAV numbers are little-endian, so the lowest byte goes first. Writing the bytes one by one
  // makes the result independent of the machine.
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + le32(36 + n) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) +
         le16(1) + le16(8) + "data" + le32(n) + std::string(n, char(0x80));
}

TEST(SonSDL, OuvreJoueArreteUnWav) {
  // Set before the device is created. A driver already chosen in the environment is kept;
  // otherwise SDL's "dummy" driver lets the test run on a machine without sound hardware.
  VariablePosee pilote("SDL_AUDIODRIVER",
                       std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy");
  DossierTemporaire d;
  ecrireFichier(d / "long.wav", wavSilence(5000));
  ecrireFichier(d / "court.wav", wavSilence(50));
  ecrireFichier(d / "texte.wav", "ceci n'est pas un son");
  plateforme::SonSDL son;
  EXPECT_FALSE(son.ouvrir("x", d / "absent.wav"));
  EXPECT_FALSE(son.ouvrir("x", d / "texte.wav"));
  ASSERT_TRUE(son.ouvrir("long", d / "long.wav"));
  EXPECT_FALSE(son.ouvrir("long", d / "long.wav"));  // alias déjà pris
  // Opening prepares the sound without starting it. The volume can already be set at this stage,
  // as the next line checks.
  EXPECT_FALSE(son.joue("long"));
  EXPECT_TRUE(son.volume("long", 500));
  EXPECT_FALSE(son.volume("inconnu", 500));
  ASSERT_TRUE(son.jouer("long"));
  EXPECT_TRUE(son.joue("long"));
  son.arreter("long");
  EXPECT_FALSE(son.joue("long"));
  son.fermer("long");
  // Stopping kept the alias; closing releases it, so playing it again has to fail.
  EXPECT_FALSE(son.jouer("long"));
  // Un son court finit de lui-même.
  ASSERT_TRUE(son.ouvrir("court", d / "court.wav"));
  ASSERT_TRUE(son.jouer("court"));
  // Here the sound advances in real time, not on the manual clock, so the test waits for its 50 ms
  // to pass.
  EXPECT_TRUE(bientot([&] { return !son.joue("court"); }));
  son.fermer("court");

  // Deux alias d'un même fichier : un seul décodage, mais chacun sa voie.
  ASSERT_TRUE(son.ouvrir("a", d / "long.wav"));
  ASSERT_TRUE(son.ouvrir("b", d / "long.wav"));
  ASSERT_TRUE(son.jouer("a"));
  ASSERT_TRUE(son.jouer("b"));
  EXPECT_TRUE(son.joue("a"));
  EXPECT_TRUE(son.joue("b"));
  // Stopping must affect this alias's channel and leave the other one playing, although both share
  // the decoded sound.
  son.arreter("a");
  EXPECT_FALSE(son.joue("a"));
  EXPECT_TRUE(son.joue("b"));
  // Fermer « a » ne libère pas le morceau que « b » joue encore.
  son.fermer("a");
  EXPECT_TRUE(son.joue("b"));
  // The last user of the file is gone, so its decoded data can be released. Opening it once more
  // under a new alias must then load it afresh.
  son.fermer("b");
  EXPECT_FALSE(son.joue("b"));
  ASSERT_TRUE(son.ouvrir("c", d / "long.wav"));  // rechargé après la libération
  ASSERT_TRUE(son.jouer("c"));
  EXPECT_TRUE(son.joue("c"));
}

}  // namespace
}  // namespace kyv::test
