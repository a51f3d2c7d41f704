/*
 * Starts an Xvfb server, reads its window tree through Xlib, and runs programs whose output goes
 * to a file. The screen constructor blocks until the server has written its number on a pipe; each
 * window query then opens its own X connection to that number and closes it before returning. A
 * launched process sees that screen only if the caller passes DISPLAY, because the inherited one
 * is filtered out. Its exit code is kept in fin_ once waitpid has reported it, and later calls
 * read fin_ instead of waiting on a pid that is already reaped.
 */
#include "aides/ecran_virtuel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/fichiers.h"

// Après nos en-têtes : Xlib définit des macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace kyv::test {

namespace {

// Shell convention: exit(3) gives 3, death by SIGKILL (9) gives 137. The status must be that of a
// process that has ended.
int codeDe(int statut) {
  return WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
}

// Gives "" when the property is absent, has another type or is not made of 8-bit items. The length
// 4096 counts 32-bit units, so a value is cut at 16384 bytes.
std::string proprieteTexte(Display* d, Window w, const char* nom, const char* type) {
  Atom t = 0;
  int f = 0;
  unsigned long n = 0, reste = 0;
  unsigned char* p = nullptr;
  std::string r;
  if (XGetWindowProperty(d, w, XInternAtom(d, nom, False), 0, 4096, False, XInternAtom(d, type, False), &t,
                         &f, &n, &reste, &p) == Success &&
      p && f == 8)
    r.assign(reinterpret_cast<char*>(p), n);
  // Freed outside the test above, since Xlib can hand back a buffer even when the type or format
  // does not match.
  if (p) XFree(p);
  return r;
}

// Depth-first walk: a window that matches is recorded and its children are not visited, the others
// are searched until `profondeur` runs out. Starting from the root with 3, it sees three levels,
// enough to reach a client window that a window manager has wrapped in a frame.
void parcourir(Display* d, Window w, int profondeur, const std::string& classe,
               std::vector<EcranVirtuel::Fenetre>& r) {
  Window racine = 0, parent = 0, *filles = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &racine, &parent, &filles, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    Window f = filles[i];
    XClassHint h{};
    bool ok = false;
    if (XGetClassHint(d, f, &h)) {
      ok = h.res_class && classe == h.res_class;
      XFree(h.res_name);
      XFree(h.res_class);
    }
    std::string titre = ok ? proprieteTexte(d, f, "_NET_WM_NAME", "UTF8_STRING") : "";
    // A window of the right class but without a title takes the other branch, so its children are
    // still searched.
    if (ok && !titre.empty()) {
      EcranVirtuel::Fenetre e;
      e.id = f;
      e.titre = titre;
      XWindowAttributes a{};
      XGetWindowAttributes(d, f, &a);
      Window enfant = 0;
      // Converts the window's own corner (0, 0) to root coordinates; a.x and a.y would be relative
      // to the parent, which may be a frame.
      XTranslateCoordinates(d, f, DefaultRootWindow(d), 0, 0, &e.x, &e.y, &enfant);
      e.largeur = a.width;
      e.hauteur = a.height;
      // IsViewable also requires mapped ancestors: a window mapped inside a hidden frame does not
      // count as shown.
      e.montree = a.map_state == IsViewable;
      Atom t = 0;
      int fmt = 0;
      unsigned long k = 0, reste = 0;
      unsigned char* p = nullptr;
      if (XGetWindowProperty(d, f, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &t, &fmt,
                             &k, &reste, &p) == Success &&
          p && fmt == 32) {
        for (unsigned long j = 0; j < k; ++j) {
          // Xlib returns format 32 items as C longs, 8 bytes each on 64-bit Linux, which is why
          // the array is read as Atom and not as 32-bit integers.
          char* nom = XGetAtomName(d, reinterpret_cast<Atom*>(p)[j]);
          e.etats.emplace_back(nom);
          XFree(nom);
        }
      }
      if (p) XFree(p);
      r.push_back(e);
    } else if (profondeur > 1) {
      parcourir(d, f, profondeur - 1, classe, r);
    }
  }
  if (filles) XFree(filles);
}

}  // namespace

EcranVirtuel::EcranVirtuel(int largeur, int hauteur) {
  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0) return;
  std::string ecran = std::to_string(largeur) + "x" + std::to_string(hauteur) + "x24";
  std::string fd = std::to_string(tube[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                   ecran,  "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Le bout d'écriture passe au serveur, sans CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, tube[1], tube[1]);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(tube[1]);
  std::string lu;
  pollfd p{tube[0], POLLIN, 0};
  // The parent's write end is already closed, so a server that exits early makes read() return 0
  // and ends the loop at once. The 10 s limit applies to each wait, not to the whole loop.
  while (pid_ > 0 && ::poll(&p, 1, 10'000) > 0) {
    char c[16];
    ssize_t n = ::read(tube[0], c, sizeof c);
    if (n <= 0) break;
    lu.append(c, size_t(n));
    if (lu.find('\n') != std::string::npos) break;
  }
  ::close(tube[0]);
  // Only a complete line counts: "99\n" gives ":99", while a lone "9" leaves the display empty and
  // pret() false.
  if (!lu.empty() && lu.back() == '\n') affichage_ = ":" + lu.substr(0, lu.size() - 1);
}

EcranVirtuel::~EcranVirtuel() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::vector<EcranVirtuel::Fenetre> EcranVirtuel::fenetres(const std::string& classe) const {
  std::vector<Fenetre> r;
  Display* d = XOpenDisplay(affichage_.c_str());
  if (!d) return r;
  // Une fenêtre qui se ferme pendant la lecture : l'erreur X est ignorée.
  auto ancien = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  parcourir(d, DefaultRootWindow(d), 3, classe, r);
  // Waits for the server to handle what was sent, so that late errors still reach the silent
  // handler; Xlib's default one would end the test process.
  XSync(d, False);
  XSetErrorHandler(ancien);
  XCloseDisplay(d);
  return r;
}

std::optional<EcranVirtuel::Fenetre> EcranVirtuel::attendreFenetre(const std::string& titre,
                                                                   int delaiMs) const {
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
  while (std::chrono::steady_clock::now() < limite) {
    for (const auto& f : fenetres())
      if (f.titre == titre && f.montree) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

ProcessusLance::ProcessusLance(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& variables, const std::string& sortie)
    : sortie_(sortie) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool retiree = false;
    // A prefix without "=" removes a whole family of variables, one with "=" a single name.
    for (const char* p : {"KYV_", "HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=", "WEBVIEW2_"})
      retiree |= v.starts_with(p);
    if (!retiree) env.push_back(v);
  }
  env.insert(env.end(), variables.begin(), variables.end());
  std::vector<std::string> args = arguments;
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // O_APPEND lets several launches share one output file without erasing each other's text.
  posix_spawn_file_actions_addopen(&actions, 1, sortie.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
    // With fin_ set, vivant() stops before waitpid, where a pid of -1 would mean any child of the
    // test.
    fin_ = 127;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ProcessusLance::~ProcessusLance() {
  if (!vivant()) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool ProcessusLance::vivant() {
  if (fin_) return false;
  int statut = 0;
  if (::waitpid(pid_, &statut, WNOHANG) == pid_) fin_ = codeDe(statut);
  return !fin_;
}

std::optional<int> ProcessusLance::attendreFin(int delaiMs) {
  // Un processus à part : une attente réelle par petits pas.
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
  // vivant() is tested first, so even a zero delay collects a process that has already ended.
  while (vivant() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fin_;
}

std::string ProcessusLance::sortie() const {
  return lireFichier(sortie_).value_or("");
}

}  // namespace kyv::test
