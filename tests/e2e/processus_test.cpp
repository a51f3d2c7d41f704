// Rôles du vrai exécutable : un serveur par édition, la fenêtre qui remplace
// un serveur d'une autre version, la demande d'arrêt.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aides/cle_signature.h"
#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "aides/serveur_kyv.h"
#include "core/base64.h"
#include "core/fichiers.h"
#include "core/json.h"

extern char** environ;

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

struct Fin {
  std::optional<int> code;  // absent : tué au délai
  std::string sortie;       // sorties standard et d'erreur
};

// Un processus lancé avec ces variables (par-dessus celles du lanceur, sans
// ses KYV_, HOME, XDG_ ni affichage), ses deux sorties dans un fichier.
struct Lance {
  pid_t pid = -1;
  std::string erreur;
  std::shared_ptr<DossierTemporaire> dossier = std::make_shared<DossierTemporaire>();
  std::string sortie() const { return lireFichier(*dossier / "sortie.txt").value_or(""); }
};

Lance lancer(const std::string& programme, std::vector<std::string> args, const std::vector<std::string>& variables) {
  Lance l;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool remplacee = false;
    for (const char* p : {"KYV_", "HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY="})
      remplacee |= v.starts_with(p);
    if (!remplacee) env.push_back(v);
  }
  env.insert(env.end(), variables.begin(), variables.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string sortie = *l.dossier / "sortie.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int e = posix_spawn(&l.pid, programme.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) {
    l.pid = -1;
    l.erreur = std::strerror(e);
  }
  return l;
}

// Attend la fin d'un processus lancé, au plus `delaiMs`, puis le tue.
Fin attendreFin(const Lance& l, int delaiMs = 30'000) {
  if (l.pid < 0) return {std::nullopt, l.erreur};
  Fin fin;
  // Un processus à part : une attente réelle par petits pas.
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
  int statut = 0;
  while (::waitpid(l.pid, &statut, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limite) {
      ::kill(l.pid, SIGKILL);
      ::waitpid(l.pid, &statut, 0);
      fin.sortie = l.sortie();
      return fin;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fin.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
  fin.sortie = l.sortie();
  return fin;
}

// L'exécutable construit avec ces arguments et ces variables, jusqu'à sa fin.
Fin executerKyv(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
                int delaiMs = 30'000) {
  std::vector<std::string> args{"kyv"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return attendreFin(lancer(KYV_BINAIRE, std::move(args), variables), delaiMs);
}

// Un serveur d'une version plus ancienne : répond au ping, note la demande
// d'arrêt et son jeton, puis ne répond plus (port fermé).
class AncienServeur {
 public:
  AncienServeur() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) != 0)
      return;
    port_ = ntohs(a.sin_port);
    fil_ = std::thread([this] { servir(); });
  }
  ~AncienServeur() {
    ::shutdown(fd_, SHUT_RDWR);
    if (fil_.joinable()) fil_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  // Le jeton de la demande d'arrêt, absent tant qu'elle n'est pas venue.
  std::optional<std::string> jetonRecu() {
    std::lock_guard<std::mutex> g(mu_);
    return jeton_;
  }

 private:
  void servir() {
    while (true) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      timeval t{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
      std::string requete = lire(c);
      bool quitter = requete.starts_with("POST /api/quitter ");
      std::string corps =
          quitter ? R"({"ok":true})" : R"({"app":"kyv","code":"100","pid":1,"version":"1.0.0"})";
      std::string reponse = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(corps.size()) + "\r\nConnection: close\r\n\r\n" + corps;
      ::send(c, reponse.data(), reponse.size(), MSG_NOSIGNAL);
      ::close(c);
      if (quitter) {
        std::lock_guard<std::mutex> g(mu_);
        jeton_ = entete(requete, "x-kyv-jeton");
        ::shutdown(fd_, SHUT_RDWR);
        return;
      }
    }
  }

  // Les en-têtes et le corps annoncé.
  static std::string lire(int c) {
    std::string r;
    char tampon[4096];
    size_t fin = std::string::npos;
    while (fin == std::string::npos) {
      ssize_t n = ::recv(c, tampon, sizeof tampon, 0);
      if (n <= 0) return r;
      r.append(tampon, static_cast<size_t>(n));
      fin = r.find("\r\n\r\n");
    }
    size_t longueur = std::stoul("0" + entete(r, "content-length"));
    while (r.size() < fin + 4 + longueur) {
      ssize_t n = ::recv(c, tampon, sizeof tampon, 0);
      if (n <= 0) break;
      r.append(tampon, static_cast<size_t>(n));
    }
    return r;
  }

  static std::string entete(const std::string& requete, const std::string& nomMinuscule) {
    size_t debut = 0;
    while (true) {
      size_t fin = requete.find("\r\n", debut);
      if (fin == std::string::npos || fin == debut) return "";
      std::string ligne = requete.substr(debut, fin - debut);
      size_t deux = ligne.find(':');
      std::string nom = ligne.substr(0, deux);
      for (char& ch : nom) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (deux != std::string::npos && nom == nomMinuscule) {
        size_t v = ligne.find_first_not_of(' ', deux + 1);
        return v == std::string::npos ? "" : ligne.substr(v);
      }
      debut = fin + 2;
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread fil_;
  std::mutex mu_;
  std::optional<std::string> jeton_;
};

// Dossiers d'une instance de test pour les processus lancés ici.
class E2EFenetre : public ::testing::Test {
 protected:
  E2EFenetre() {
    fs::create_directories(donnees);
    for (const char* d : {"maison/config", "maison/partage", "run"}) fs::create_directories(base / d);
    ::chmod((base / "run").c_str(), 0700);
  }
  ~E2EFenetre() override {
    // Un serveur détaché qu'un échec aurait laissé vivre.
    if (pidServeur > 0) ::kill(pidServeur, SIGKILL);
  }

  std::vector<std::string> variables() const {
    return {"KYV_DOSSIER=" + racine,
            "KYV_SANS_ICONE=1",
            "KYV_SANS_TIKTOK=1",
            "HOME=" + (base / "maison"),
            "XDG_CONFIG_HOME=" + (base / "maison/config"),
            "XDG_DATA_HOME=" + (base / "maison/partage"),
            "XDG_RUNTIME_DIR=" + (base / "run"),
            "KYV_OUVERTURES=" + ouvertures};
  }
  // Les variables du test, KYV_PORT sur ce port, déjà noté dans port.txt.
  std::vector<std::string> surLePort(int port) {
    poser("port.txt", std::to_string(port));
    auto vars = variables();
    vars.push_back("KYV_PORT=" + std::to_string(port));
    return vars;
  }
  void poser(const std::string& nom, const std::string& contenu) {
    ASSERT_FALSE(ecrireFichier(donnees + "/" + nom, contenu));
  }
  // Le pid du serveur qui répond au ping, 0 sinon.
  static pid_t pidDe(int port) {
    ReponseHTTP r = requeteHTTP(port, "GET", "/api/ping");
    auto j = decoder(r.corps);
    return r.statut == 200 && j && (*j)["pid"].is_number_integer() ? (*j)["pid"].get<pid_t>() : 0;
  }
  static bool disparu(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  DossierTemporaire base;
  std::string racine = base / "kyv";
  std::string donnees = racine + "/donnees";
  std::string ouvertures = base / "ouvertures.txt";
  pid_t pidServeur = 0;
};

TEST_F(E2EFenetre, UneAncienneVersionEstCongedieeEtRemplacee) {
  AncienServeur ancien;
  ASSERT_GT(ancien.port(), 0);
  poser("port.txt", std::to_string(ancien.port()));
  poser("jeton-local.txt", "jeton-de-l-ancien\n");
  int port = portLibre();
  auto vars = variables();
  vars.push_back("KYV_PORT=" + std::to_string(port));

  Fin fenetre = executerKyv({}, vars);
  pidServeur = pidDe(port);

  ASSERT_EQ(fenetre.code, 0) << fenetre.sortie;
  EXPECT_EQ(ancien.jetonRecu(), "jeton-de-l-ancien");
  EXPECT_EQ(lireFichier(ouvertures), "http://127.0.0.1:" + std::to_string(port) + "/\n");
  ReponseHTTP ping = requeteHTTP(port, "GET", "/api/ping");
  ASSERT_EQ(ping.statut, 200);
  EXPECT_EQ((*decoder(ping.corps))["version"], KYV_VERSION);
  EXPECT_GT(pidServeur, 0);

  // La demande d'arrêt arrête ce serveur détaché, qui n'est pas un enfant du test.
  Fin quitter = executerKyv({"--quitter"}, variables());
  EXPECT_EQ(quitter.code, 0) << quitter.sortie;
  EXPECT_EQ(requeteHTTP(port, "GET", "/api/ping").statut, 0);
  EXPECT_TRUE(disparu(pidServeur));
  EXPECT_NE(lireFichier(donnees + "/kyv.log").value_or("").find("KYV s'arrête"), std::string::npos);
}

TEST_F(E2EFenetre, UnServeurDeCetteVersionDejaLaEstRepris) {
  int port = portLibre();
  // Sans port.txt, 8850 serait essayé, qu'un autre test peut tenir.
  poser("port.txt", std::to_string(port));
  auto vars = variables();
  vars.push_back("KYV_PORT=" + std::to_string(port));
  ASSERT_EQ(executerKyv({}, vars).code, 0);
  pidServeur = pidDe(port);
  ASSERT_GT(pidServeur, 0);

  // Une seconde fenêtre, le premier processus fini : même serveur, même page.
  Fin seconde = executerKyv({}, vars);
  EXPECT_EQ(seconde.code, 0) << seconde.sortie;
  EXPECT_EQ(pidDe(port), pidServeur);
  std::string page = "http://127.0.0.1:" + std::to_string(port) + "/\n";
  EXPECT_EQ(lireFichier(ouvertures), page + page);
  EXPECT_EQ(executerKyv({"--quitter"}, variables()).code, 0);
  EXPECT_TRUE(disparu(pidServeur));
}

// Lancé d'un terminal sans affichage : l'adresse de la page, puis qu'aucun
// navigateur ne s'est ouvert ; un second lancement la redit sans second serveur.
TEST_F(E2EFenetre, AdresseAnnonceeQuandAucunNavigateurNeSOuvre) {
  const int port = portLibre();
  auto vars = surLePort(port);
  const std::string ecoute = "SOLK écoute sur http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string repli = "Aucun navigateur ne s'est ouvert : ouvre cette adresse dans le tien.";
  for (int i = 0; i < 2; ++i) {
    Fin f = executerKyv({}, vars);
    ASSERT_EQ(f.code, 0) << f.sortie;
    EXPECT_EQ(f.sortie, ecoute + "\n" + repli + "\n") << i;
    if (i == 0) pidServeur = pidDe(port);
    ASSERT_GT(pidServeur, 0);
    EXPECT_EQ(pidDe(port), pidServeur) << i;
  }
  EXPECT_NE(lireFichier(donnees + "/kyv.log").value_or("").find(ecoute), std::string::npos);
  EXPECT_EQ(executerKyv({"--quitter"}, variables()).code, 0);
  EXPECT_TRUE(disparu(pidServeur));
}

// make run : Ctrl-C sur le lanceur arrête le serveur, qui ne reste pas derrière.
TEST_F(E2EFenetre, CtrlCSurLeLanceurNeLaissePasDeServeur) {
  const int port = portLibre();
  auto vars = surLePort(port);
  Lance lanceur = lancer("/bin/bash", {"bash", KYV_SOURCES "/scripts/lancer-solk.sh", KYV_BINAIRE}, vars);
  ASSERT_GT(lanceur.pid, 0) << lanceur.erreur;
  // Le journal suivi : le lanceur a fini de démarrer SOLK.
  for (int i = 0; i < 1500 && lanceur.sortie().find("Ctrl-C") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pidServeur = pidDe(port);
  ASSERT_GT(pidServeur, 0) << lanceur.sortie();

  ::kill(lanceur.pid, SIGINT);
  Fin fin = attendreFin(lanceur);
  EXPECT_EQ(fin.code, 0) << fin.sortie;
  EXPECT_TRUE(disparu(pidServeur));
  EXPECT_EQ(requeteHTTP(port, "GET", "/api/ping").statut, 0);
}

TEST(E2EProcessus, UnSecondServeurDeLaMemeEditionSEfface) {
  ServeurKYV premier;
  ASSERT_TRUE(premier.attendrePret()) << premier.sortie();
  // Le lanceur range la racine au-dessus des données et le dossier d'exécution à côté.
  fs::path racine = fs::path(premier.donnees()).parent_path();
  fs::path run = racine.parent_path() / "run";
  ASSERT_TRUE(fs::exists(run / "Kyv.Serveur.essai.verrou"));

  Fin second =
      executerKyv({"--serveur"}, {"KYV_DOSSIER=" + racine.string(), "XDG_RUNTIME_DIR=" + run.string(),
                                  "HOME=" + (racine.parent_path() / "maison").string(),
                                  "KYV_PORT=" + std::to_string(portLibre())});

  EXPECT_EQ(second.code, 0) << second.sortie;
  EXPECT_EQ(second.sortie, "");
  EXPECT_EQ(requeteHTTP(premier.port(), "GET", "/api/ping").statut, 200);
  std::string journal = premier.journal();
  EXPECT_EQ(journal.find("démarre sur le port"), journal.rfind("démarre sur le port")) << journal;
}

TEST(E2EProcessus, QuitterArreteLeServeurEtRevient) {
  ServeurKYV serveur;
  ASSERT_TRUE(serveur.attendrePret()) << serveur.sortie();
  std::string racine = fs::path(serveur.donnees()).parent_path().string();

  Fin quitter = executerKyv({"--quitter"}, {"KYV_DOSSIER=" + racine});

  EXPECT_EQ(quitter.code, 0) << quitter.sortie;
  EXPECT_EQ(serveur.attendreFin(), 0);
  EXPECT_NE(serveur.journal().find("KYV s'arrête"), std::string::npos);
}

TEST(E2EProcessus, QuitterSansServeurRevient) {
  DossierTemporaire vide;
  // Un port où rien n'écoute, plutôt que 8850 qu'un autre test peut tenir.
  ASSERT_FALSE(ecrireFichier(vide / "donnees/port.txt", std::to_string(portLibre())));
  Fin quitter = executerKyv({"--quitter"}, {"KYV_DOSSIER=" + vide.chemin()});
  EXPECT_EQ(quitter.code, 0) << quitter.sortie;
}

TEST(E2EProcessus, CleDesMisesAJourInvalideArreteAuDemarrage) {
  DossierTemporaire essai, installe;
  const std::string port = std::to_string(portLibre());
  ASSERT_FALSE(ecrireFichier(essai / "donnees/port.txt", port));
  ASSERT_FALSE(ecrireFichier(installe / "KYV/donnees/port.txt", port));
  const std::string essaiDe31 = "KYV_CLE_MAJ_ESSAI=" + encoderBase64(std::string(31, 'k'));
  struct Cas {
    const char* nom;
    std::vector<std::string> variables;
    int code;
  } table[] = {
      {"pas du Base64", {"KYV_DOSSIER=" + essai.chemin(), "KYV_CLE_MAJ_ESSAI=pas une clé"}, 1},
      {"31 octets", {"KYV_DOSSIER=" + essai.chemin(), essaiDe31}, 1},
      {"clé d'essai valide",
       {"KYV_DOSSIER=" + essai.chemin(), "KYV_CLE_MAJ_ESSAI=" + CleSignature().publique()},
       0},
      // Hors instance de test, la variable n'est pas lue : la clé de la construction vaut.
      {"installation normale", {"LOCALAPPDATA=" + installe.chemin(), essaiDe31}, 0},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    Fin f = executerKyv({"--quitter"}, cas.variables);
    EXPECT_EQ(f.code, cas.code) << f.sortie;
    EXPECT_EQ(f.sortie, cas.code ? "clé publique des mises à jour invalide\n" : "");
  }
}

}  // namespace
}  // namespace kyv::test
