/*
 * Finds go-live markers in the newest log of TikTok LIVE Studio, and closes then restarts Studio
 * on an HTTP request. GuetteurGoLive::passe() runs from its task, picks the log through
 * dernierJournalStudio, reads the bytes added since its previous pass with lireMorceau and calls
 * the wake callback on a match. EtatStudio::relancer lists the processes, closes them, waits and
 * launches again, in that order, and posts its progress in relance_, which etat() reports to the
 * routes. The two classes share no state.
 */
#include "tiktok/studio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/horloge.h"
#include "core/journal.h"

namespace kyv {

const char exeStudio[] = "tiktok live studio.exe";

namespace {

constexpr int64_t quatreMio = 4 * 1024 * 1024;

int64_t enNs(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::string dossierStudio(const std::string& itinerantes) {
  return itinerantes + "/TikTok LIVE Studio";
}

std::string dossierJournauxStudio(const std::string& itinerantes) {
  return dossierStudio(itinerantes) + "/logs";
}

std::string dernierJournalStudio(const std::string& dossierJournaux) {
  DIR* d = ::opendir(dossierJournaux.c_str());
  if (!d) return "";
  std::string meilleur;
  int64_t meilleurNs = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view nom = e->d_name;
    // 11 is 7 for "LS-main" plus 4 for ".log", so "LS-main.log" is the shortest name accepted.
    if (nom.size() < 11 || !nom.starts_with("LS-main") || !nom.ends_with(".log")) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
    int64_t ns = enNs(st.st_mtim);
    // Le premier par nom gagne une égalité, quel que soit l'ordre du dossier.
    if (meilleur.empty() || ns > meilleurNs || (ns == meilleurNs && nom < meilleur)) {
      meilleur = nom;
      meilleurNs = ns;
    }
  }
  ::closedir(d);
  return meilleur.empty() ? "" : dossierJournaux + "/" + meilleur;
}

std::string lireMorceau(const std::string& chemin, int64_t debut, int64_t fin) {
  // The end of the range is what survives: 0 to 10 MiB becomes 6 to 10 MiB.
  if (fin - debut > quatreMio) debut = fin - quatreMio;
  // Must come before the cast to size_t below, where a negative length would turn into a huge one.
  if (debut < 0 || fin <= debut) return "";
  int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string r(static_cast<size_t>(fin - debut), '\0');
  size_t lu = 0;
  while (lu < r.size()) {
    ssize_t n =
        ::pread(fd, r.data() + lu, r.size() - lu, static_cast<off_t>(debut + static_cast<int64_t>(lu)));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ends before fin, for example because it shrank after its size was taken.
    if (n <= 0) break;
    lu += static_cast<size_t>(n);
  }
  ::close(fd);
  // Cuts the zero bytes that were allocated but not filled.
  r.resize(lu);
  return r;
}

GuetteurGoLive::GuetteurGoLive(std::function<std::string()> dossierJournaux,
                               std::function<void(int64_t)> reveiller)
    : tache(
          "go-live", [this] { passe(); }, 400, 400),
      dossier_(std::move(dossierJournaux)),
      reveiller_(std::move(reveiller)) {}

void GuetteurGoLive::passe() {
  std::string f = dernierJournalStudio(dossier_());
  if (f.empty()) return;
  struct stat st {};
  if (::stat(f.c_str(), &st) != 0) return;
  const int64_t taille = st.st_size;
  if (f != suivi_) {
    // Un journal tout juste créé se lit depuis son début ; un ancien, depuis sa fin.
    suivi_ = f;
    int64_t modifie = enNs(st.st_mtim) / 1'000'000;
    // A small log modified 1 s ago starts at 0, so the next pass finds a marker it already holds;
    // one modified 10 s ago starts at its size, so an old go-live wakes nothing.
    position_ = (maintenant() - modifie < 3000 && taille < 1'048'576) ? 0 : taille;
    return;
  }
  // A log shorter than the saved position was truncated or rewritten, so that position no longer
  // means anything.
  if (taille < position_) position_ = 0;
  if (taille == position_) return;
  std::string morceau = lireMorceau(f, position_, taille);
  position_ = taille;
  if (morceau.find("collectKeyEvent,go_live") == std::string::npos &&
      morceau.find("liveStatus goLive") == std::string::npos)
    return;
  journal("tiktok : TikTok LIVE Studio vient de passer en live : SOLK se branche tout de suite");
  reveiller_(300'000);
}

std::vector<plateforme::ProcessusNomme> processusStudio(plateforme::Processus& processus) {
  auto liste = processus.processusNommes(exeStudio);
  // The order matters to relancer, which takes the executable path from the first entry.
  std::stable_sort(liste.begin(), liste.end(),
                   [](const auto& a, const auto& b) { return a.debut < b.debut; });
  return liste;
}

std::vector<uint64_t> fenetresDuProcessus(plateforme::Processus& processus, const std::set<uint32_t>& pids) {
  return processus.fenetresVisibles(pids);
}

EtatStudio::EtatStudio(plateforme::Processus& processus, std::function<bool()> enDirect)
    : processus_(processus), enDirect_(std::move(enDirect)) {}

void EtatStudio::poser(const std::string& relance) {
  std::lock_guard<std::mutex> g(mu_);
  relance_ = relance;
}

std::pair<bool, std::string> EtatStudio::relancer(bool force) {
  static const std::string rouvre =
      "Rouvre TikTok LIVE Studio toi-même : tes overlays seront de nouveau en place.";
  // This refusal and the next return before poser, so relance_ keeps the result of the previous
  // restart.
  if (enDirect_()) return {false, "Tu es en direct : relance TikTok LIVE Studio après ton live."};
  auto liste = processusStudio(processus_);
  if (liste.empty()) return {false, "TikTok LIVE Studio n'est pas ouvert."};
  // Copied before closing, since no process is left to give the path afterwards.
  const std::string chemin = liste.front().exe;
  std::set<uint32_t> pids;
  for (const auto& p : liste) pids.insert(p.pid);
  poser("en-cours");

  if (force)
    processus_.terminerNommes(exeStudio);
  else
    for (uint64_t f : fenetresDuProcessus(processus_, pids)) processus_.demanderFermeture(f);

  bool ferme = false;
  for (int i = 0; i < 40 && !ferme; ++i) {
    attendrePendant(500);
    ferme = processusStudio(processus_).empty();
  }
  if (!ferme) {
    poser("rate");
    return {false, "ferme"};
  }
  attendrePendant(1500);
  // "/a/b/x.exe" starts in "/a/b"; "/x.exe" has its slash at 0, where substr would give an empty
  // folder, hence "/".
  size_t barre = chemin.find_last_of('/');
  if (chemin.empty() || barre == std::string::npos ||
      !processus_.lancerDetacheDans(chemin, barre == 0 ? "/" : chemin.substr(0, barre))) {
    poser("rate");
    return {false, rouvre};
  }
  journal("TikTok LIVE Studio relancé par SOLK (overlays qui n'avaient pas chargé)");
  poser("fait");
  return {true, ""};
}

Json EtatStudio::etat() const {
  // Called before taking mu_, so the lock is not held while the callback runs.
  bool direct = enDirect_();
  std::lock_guard<std::mutex> g(mu_);
  return Json{{"relance", relance_}, {"direct", direct}};
}

void routesStudio(const AjouterRoute& api, EtatStudio& etat) {
  // Captured by reference: etat must outlive the registered routes.
  auto studio = [&etat](Reponse& rep, const Requete& req, const std::vector<std::string>& segments) {
    if (req.methode == "POST" && segments.size() >= 2 && segments[1] == "relancer") {
      Json corps;
      lireCorps(req, corps);  // un corps illisible vaut sans force
      const Json* f = corps.is_object() ? champ(corps, "force") : nullptr;
      // Only a JSON true forces; a missing field, 1 or "true" counts as false.
      auto [ok, message] = etat.relancer(f && f->is_boolean() && f->get<bool>());
      return repondre(rep, Json{{"ok", ok}, {"message", message}});
    }
    repondre(rep, etat.etat());
  };
  api("/api/studio", studio);
  api("/api/studio/", studio);
}

}  // namespace kyv
