// Lancement de programmes : attendu (outils du bureau) ou détaché (serveur).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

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
