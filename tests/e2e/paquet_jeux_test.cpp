// Le vrai serveur installe le paquet des jeux du faux site sur le faux moteur
// qui tourne : téléchargement suivi par la vue, moteur arrêté avant le
// déballage et relancé après, ZIP retiré, ligne du journal.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "aides/zip_essai.h"
#include "core/empreinte.h"
#include "core/fichiers.h"
#include "e2e/e2e.h"
#include "fakes/telechargements.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

bool attendre(const std::function<bool()>& f, int delaiMs = 20'000, int pasMs = 100) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
  while (std::chrono::steady_clock::now() < fin) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(pasMs));
  }
  // One last try after the deadline, so a condition that became true during the final sleep still
  // counts. `f` may run many times, which matters when it records what it sees.
  return f();
}

// Les fichiers du faux moteur, plus un fichier neuf et du lest (qui se télécharge en plusieurs morceaux).
std::vector<EntreeZip> paquetDuFauxMoteur() {
  const fs::path source = std::string(KYV_SOURCES) + "/tests/fakes/moteur-jeux";
  std::vector<EntreeZip> e;
  // Names are stored relative to the source folder and with forward slashes, so the archive
  // unpacks straight over the engine's root.
  for (const auto& f : fs::recursive_directory_iterator(source))
    if (f.is_regular_file())
      e.push_back({fs::relative(f.path(), source).generic_string(), *lireFichier(f.path().string())});
  e.push_back({"jeux/nouveau.txt", "du paquet"});
  // The fixed seed gives the same bytes on each run. Random bytes hardly compress, so the archive
  // stays near 1 MiB and its download lasts long enough to be observed.
  std::mt19937 hasard(7);
  std::string lest(1 << 20, '\0');
  for (char& c : lest) c = static_cast<char>(hasard());
  e.push_back({"lest.bin", lest});
  return e;
}

TEST(E2EPaquetJeux, InstalleSurLeMoteurQuiTourneEtLeRelance) {
  DossierTemporaire dossier;
  const std::string racine = dossier.chemin() + "/moteur";
  fs::copy(std::string(KYV_SOURCES) + "/tests/fakes/moteur-jeux", racine, fs::copy_options::recursive);
  // Starting at 0 makes the loop run at least once; it accepts ports 2001 to 59999.
  int portMoteur = 0;
  while (portMoteur <= 2000 || portMoteur >= 60000) portMoteur = portLibre();

  FauxTelechargements site;
  const std::string zip = octetsZip(dossier.chemin() + "/p.zip", paquetDuFauxMoteur());
  // The hash and the size in solk-jeux.json are taken from the very bytes deposited, and must be
  // computed again if the archive changes.
  Sha256 h;
  h.ajouter(zip.data(), zip.size());
  site.deposer("SOLK-Jeux-3.1.0.zip", zip);
  site.deposer("solk-jeux.json", Json{{"version", "3.1.0"},
                                      {"fichier", "SOLK-Jeux-3.1.0.zip"},
                                      {"taille", zip.size()},
                                      {"sha256", h.hexa()}}
                                     .dump());
  // Slow serving lets the polling below catch "fait" at several values; the ballast alone is 32
  // times the 32 KiB given here.
  site.servir("SOLK-Jeux-3.1.0.zip", {200, FauxTelechargements::Corps::Lent, 32 * 1024});

  LancementKYV l;
  l.variables = {"KYV_MOTEUR_JEUX=1",
                 "KYV_JEUX_ESSAI=1",
                 "KYV_QVN_RACINE=" + racine,
                 "KYV_MOTEUR_PORT=" + std::to_string(portMoteur),
                 "KYV_TELECHARGEMENTS=" + site.base(),
                 "KYV_CLE_MAJ_ESSAI=" + site.cle().publique()};
  ServeurKYV s(l);
  ASSERT_TRUE(s.attendrePret()) << s.sortie();
  EntetesHTTP page{{"Host", s.hote()}, {"X-KYV-Jeton", s.jeton()}, {"Content-Type", "application/json"}};
  auto lire = [&](const char* methode, const char* chemin) {
    auto d = decoder(requeteHTTP(s.port(), methode, chemin, page).corps);
    return d ? *d : Json();
  };
  auto pid = [&] {
    auto t = lireFichier(racine + "/server/data/pid-serveur.txt");
    // Check for a result above 0 before passing it to kill: there, -1 stands for every process
    // that may be signalled, not for a missing one.
    return t ? static_cast<pid_t>(std::stol(*t)) : -1;
  };
  ASSERT_TRUE(attendre([&] {
    Json m = lire("GET", "/api/jeux/moteur");
    return m.value("enMarche", false) && m.value("parKYV", false) && pid() > 0 && ::kill(pid(), 0) == 0;
  })) << s.sortie();
  // Taken before the installation, this pid later shows both that the old engine ended and that
  // another took its place.
  const pid_t ancien = pid();
  EXPECT_EQ(lire("GET", "/api/jeux-paquet")["permis"], true);

  // The request returns while the work is still in progress, so the rest is followed by polling
  // the view.
  Json v = lire("POST", "/api/jeux-paquet/installer");
  EXPECT_EQ(v["enCours"], true) << v.dump();
  std::set<std::string> etats;
  std::vector<std::string> vues;
  std::vector<int64_t> faits;
  bool ancienVivantAuDeballage = false;
  // Polls every 20 ms instead of the default 100, so that short states are less likely to pass
  // unseen. The lambda fills the lists above and leaves in `v` the final view, which the later
  // checks read.
  ASSERT_TRUE(attendre(
      [&] {
        v = lire("GET", "/api/jeux-paquet");
        etats.insert(v.value("etat", ""));
        // Only a view that differs from the previous one is kept, which keeps the failure output
        // readable.
        if (vues.empty() || vues.back() != v.dump()) vues.push_back(v.dump());
        if (v["etat"] == "telechargement") faits.push_back(v["fait"]);
        // Le moteur est arrêté avant que le neuf n'arrive sur le disque.
        if (fs::exists(racine + "/jeux/nouveau.txt") && ::kill(ancien, 0) == 0)
          ancienVivantAuDeballage = true;
        // Both conditions are needed: the state must be "pret" and the work must be over.
        return v["etat"] == "pret" && v["enCours"] == false;
      },
      60'000, 20))
      << v.dump();
  EXPECT_TRUE(etats.count("telechargement") && etats.count("installation")) << ::testing::PrintToString(vues);
  ASSERT_GE(faits.size(), 2u);
  // Equal neighbours are allowed, since two polls can read the same value; the next check requires
  // real progress between the first and the last.
  EXPECT_TRUE(std::is_sorted(faits.begin(), faits.end()));
  EXPECT_LT(faits.front(), faits.back());
  EXPECT_EQ(v["fait"], zip.size());
  EXPECT_EQ(v["total"], zip.size());
  EXPECT_EQ(v["installe"], "3.1.0");
  EXPECT_EQ(v["message"], "Les jeux sont installés");
  EXPECT_FALSE(ancienVivantAuDeballage);
  EXPECT_EQ(lireFichier(racine + "/jeux/nouveau.txt"), "du paquet");
  EXPECT_EQ(lireFichier(racine + "/version-paquet.txt"), "3.1.0");
  const std::string racineKYV = fs::path(s.donnees()).parent_path().string();
  EXPECT_FALSE(fs::exists(racineKYV + "/jeux/SOLK-Jeux.zip"));
  EXPECT_NE(s.journal().find("jeux : paquet 3.1.0 installé dans " + racine), std::string::npos)
      << s.journal();

  // Le passage qui suit l'installation relance le moteur.
  EXPECT_TRUE(attendre([&] {
    Json m = lire("GET", "/api/jeux/moteur");
    return m.value("enMarche", false) && pid() != ancien && ::kill(pid(), 0) == 0;
  })) << lire("GET", "/api/jeux/moteur").dump();
  // Signal 0 sends nothing and only tests existence. An ended process that nobody has waited for
  // still exists, so this also requires the old engine to have been reaped.
  EXPECT_NE(::kill(ancien, 0), 0);
  auto log = s.fichier("moteur-jeux.log");
  ASSERT_TRUE(log);
  size_t arret = log->find("moteur des jeux arrêté : mise à jour du moteur des jeux");
  ASSERT_NE(arret, std::string::npos) << *log;
  // The search starts at the stop message, so a launch line from the first start does not count.
  EXPECT_NE(log->find("moteur des jeux lancé par SOLK", arret), std::string::npos) << *log;
}

}  // namespace
}  // namespace kyv::test
