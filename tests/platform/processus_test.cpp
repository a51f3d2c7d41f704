// Lancement de programmes : attendu (outils du bureau) ou détaché (serveur).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

extern char** environ;

namespace kyv::plateforme {
namespace {

TEST(Executer, CodeEntreeEtSortie) {
  std::string sortie;
  EXPECT_EQ(executer({"sh", "-c", "tr a-z A-Z; exit 3"}, "bonjour", &sortie), 3);
  EXPECT_EQ(sortie, "BONJOUR");
  EXPECT_EQ(executer({"programme-qui-n-existe-pas"}), -1);
  EXPECT_EQ(executer({"sh", "-c", "kill -9 $$"}), -1);
}

TEST(Executer, UnProgrammeQuiNeLitPasSonEntreeNeTuePasLAppelant) {
  EXPECT_EQ(executer({"true"}, std::string(1 << 20, 'x')), 0);
}

TEST(Executer, RienNestHeriteQueLesTroisFlux) {
  int fd = ::open("/dev/null", O_RDONLY);  // sans O_CLOEXEC, comme un oubli
  ASSERT_GE(fd, 3);
  std::string sortie;
  EXPECT_EQ(executer({"sh", "-c", "ls /proc/$$/fd"}, {}, &sortie), 0);
  ::close(fd);
  std::istringstream lignes(sortie);
  std::string l;
  while (lignes >> l) EXPECT_LE(std::stoi(l), 2) << sortie;
}

// Champs de /proc/<pid>/stat après le nom : état, parent, groupe, session.
struct Stat {
  long pid = 0, groupe = 0, session = 0;
};
Stat lireStat(const std::string& trace) {
  Stat s;
  std::string texte = trace.substr(0, trace.find('\n'));
  std::istringstream debut(texte);
  debut >> s.pid;
  std::istringstream reste(texte.substr(texte.rfind(')') + 1));
  std::string etat;
  long parent = 0;
  reste >> etat >> parent >> s.groupe >> s.session;
  return s;
}

std::optional<std::string> attendreFichier(const std::string& chemin) {
  // Un processus détaché : on attend sa trace par petits pas.
  for (int i = 0; i < 250; ++i) {
    auto t = lireFichier(chemin);
    if (t && t->find("SigBlk") != std::string::npos) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(ProcessusLinux, LanceDetacheDansUneSessionASoiSansSignauxBloques) {
  test::DossierTemporaire dossier;
  ProcessusLinux processus;
  // Le serveur bloque SIGTERM : ce qu'il lance ne doit pas en hériter.
  sigset_t terme, avant;
  sigemptyset(&terme);
  sigaddset(&terme, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terme, &avant);
  std::string trace = dossier / "trace";
  bool lance =
      processus.lancerDetache("/bin/sh", {"-c", "exec cat /proc/self/stat /proc/self/status > " + trace});
  pthread_sigmask(SIG_SETMASK, &avant, nullptr);
  ASSERT_TRUE(lance);

  auto texte = attendreFichier(trace);
  ASSERT_TRUE(texte);
  Stat s = lireStat(*texte);
  EXPECT_EQ(s.session, s.pid);
  EXPECT_EQ(s.groupe, s.pid);
  EXPECT_NE(s.session, ::getsid(0));
  EXPECT_NE(texte->find("SigBlk:\t0000000000000000"), std::string::npos) << *texte;
}

TEST(ProcessusLinux, FilsSurveilleDansSonGroupeAvecSonSeulEnvironnementEtSaSortie) {
  test::DossierTemporaire dossier;
  ProcessusLinux processus;
  int oubli = ::open("/dev/null", O_RDONLY);  // sans O_CLOEXEC : le fils ne doit pas l'avoir
  std::string journal = dossier / "journal";
  int sortie = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  sigset_t terme, avant;
  sigemptyset(&terme);
  sigaddset(&terme, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terme, &avant);
  std::string erreur;
  // Les descripteurs du shell lus sans tube ni redirection : le shell ouvre
  // les siens pour l'un (3 et plus) comme pour l'autre (copie en 10).
  auto fils = processus.lancerFils({"/bin/sh",
                                    {"-c",
                                     "pwd; echo \"V=$V\"; echo $$; ls -x -w 0 /proc/$$/fd; "
                                     "cat /proc/self/stat; grep SigBlk /proc/self/status; "
                                     "sh -c 'sleep 30' & wait"},
                                    dossier.chemin(),
                                    {"V=1", "PATH=/usr/bin:/bin"},
                                    sortie},
                                   &erreur);
  pthread_sigmask(SIG_SETMASK, &avant, nullptr);
  ::close(oubli);
  ::close(sortie);
  ASSERT_TRUE(fils) << erreur;
  std::optional<std::string> texte;
  for (int i = 0; i < 250 && !(texte && texte->find("SigBlk") != std::string::npos); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    texte = lireFichier(journal);
  }
  ASSERT_TRUE(texte && texte->find("SigBlk:\t0000000000000000") != std::string::npos) << texte.value_or("");
  std::istringstream lignes(*texte);
  std::string dossierFils, v, pid, fds, stat;
  std::getline(lignes, dossierFils);
  std::getline(lignes, v);
  std::getline(lignes, pid);
  std::getline(lignes, fds);
  std::getline(lignes, stat);
  EXPECT_EQ(dossierFils, dossier.chemin());
  EXPECT_EQ(v, "V=1");
  std::istringstream listeFds(fds);
  for (std::string fd; listeFds >> fd;) EXPECT_LE(std::stoi(fd), 2) << fds;
  Stat s = lireStat(stat);
  EXPECT_EQ(s.groupe, std::stol(pid));
  EXPECT_FALSE(fils->fini());
  // Tuer emporte le groupe, le petit-fils compris, et attend la fin.
  fils->tuer();
  EXPECT_TRUE(fils->fini());
  // Plus aucun membre vivant du groupe (un zombie pas encore récolté ne compte pas).
  auto vivants = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      auto st = lireFichier(e.path().string() + "/stat");
      if (!st || st->find(')') == std::string::npos) continue;
      std::istringstream r(st->substr(st->rfind(')') + 1));
      std::string etat;
      long parent = 0, groupe = 0;
      r >> etat >> parent >> groupe;
      n += groupe == s.groupe && etat != "Z";
    }
    return n;
  };
  for (int i = 0; i < 100 && vivants() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(vivants(), 0);

  EXPECT_FALSE(processus.lancerFils({"/nulle/part", {}, "", {}, -1}, &erreur));
  EXPECT_EQ(erreur, "No such file or directory");
}

// La liste par nom d'exécutable sur le vrai /proc : un sh copié sous un nom
// à lui, avec un fils ; la fin forcée emporte les deux, et le zombie qui reste
// avant sa récolte ne compte plus.
TEST(ProcessusLinux, ListeParNomEtFinForceeAvecLesDescendants) {
  test::DossierTemporaire dossier;
  const std::string nom = "Faux Studio " + std::to_string(std::random_device{}()) + ".EXE";
  const std::string exe = dossier / nom;
  std::filesystem::copy_file("/bin/sh", exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  const std::string pidFils = dossier / "fils";
  std::vector<std::string> argv{nom, "-c", "sleep 60 & echo $! > '" + pidFils + "'; wait"};
  const int64_t avant = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, pointeurs(argv).data(), environ), 0);
  std::optional<std::string> fils;
  for (int i = 0; i < 250 && !(fils && fils->ends_with("\n")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fils = lireFichier(pidFils);
  }
  ASSERT_TRUE(fils);
  const pid_t enfant = std::stoi(*fils);

  ProcessusLinux processus;
  std::string bas = nom;
  for (char& c : bas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto liste = processus.processusNommes(bas);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].pid, static_cast<uint32_t>(pid));
  EXPECT_EQ(liste[0].exe, exe);
  // Le départ se lit en tops d'horloge depuis un démarrage compté en secondes.
  EXPECT_NEAR(static_cast<double>(liste[0].debut), static_cast<double>(avant), 2000.0);
  EXPECT_TRUE(processus.processusNommes(nom).empty());  // le nom se donne en minuscules
  EXPECT_TRUE(processus.fenetresVisibles({static_cast<uint32_t>(pid)}).empty());

  processus.terminerNommes(bas);
  bool enfantFini = false;
  for (int i = 0; i < 250 && !enfantFini; ++i) {
    std::string stat = lireFichier("/proc/" + std::to_string(enfant) + "/stat").value_or("");
    enfantFini = stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z";
    if (!enfantFini) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(enfantFini);
  // Pas encore récolté : un zombie, qui ne tourne plus.
  EXPECT_TRUE(processus.processusNommes(bas).empty());
  int statut = 0;
  ASSERT_EQ(::waitpid(pid, &statut, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL);
}

TEST(ProcessusLinux, ExecutableEtEchecDeLancement) {
  ProcessusLinux processus;
  EXPECT_TRUE(processus.executable().ends_with("/tests_platform")) << processus.executable();
  EXPECT_FALSE(processus.lancerDetache("/chemin/absent/kyv", {"--serveur"}));
}

TEST(ProcessusLinux, LaDemandeArretAppelleLAction) {
  // Dans un processus à part : SIGTERM y est envoyé pour de vrai.
  pid_t pid = ::fork();
  if (pid == 0) {
    ProcessusLinux processus;
    processus.retenirArret();
    std::mutex mu;
    std::condition_variable cv;
    bool appelee = false;
    processus.surDemandeArret([&] {
      std::lock_guard<std::mutex> g(mu);
      appelee = true;
      cv.notify_all();
    });
    ::kill(::getpid(), SIGTERM);
    std::unique_lock<std::mutex> l(mu);
    bool ok = cv.wait_for(l, std::chrono::seconds(10), [&] { return appelee; });
    ::_exit(ok ? 7 : 1);
  }
  int statut = 0;
  ::waitpid(pid, &statut, 0);
  ASSERT_TRUE(WIFEXITED(statut)) << "fini par le signal " << WTERMSIG(statut);
  EXPECT_EQ(WEXITSTATUS(statut), 7);
}

}  // namespace
}  // namespace kyv::plateforme
