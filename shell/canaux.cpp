/*
 * Lets two builds of the program live side by side and decides which one runs. At start,
 * aiguillerCanal() compares the choice kept in canal.txt with the running build and launches the
 * other one when it is wanted and present. Later, the API route answers with etat(), and a POST
 * goes through changer(), which saves the choice, stores the target under mu_ and schedules
 * relance. That task runs relancer(), which launches the target and then stops this process.
 * VersionEnLigne feeds etat() with the published version, read from a signed list behind a
 * ten-minute cache.
 */
#include "shell/canaux.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/accesseurs.h"
#include "core/edition.h"
#include "core/environnement.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "shell/signature.h"
#include "shell/telechargements.h"
#include "shell/versions.h"

namespace kyv {

namespace {

namespace fs = std::filesystem;

constexpr int64_t dixMinutes = 600'000;

// Le chemin résolu (liens suivis) ; tel quel quand il ne se résout pas.
std::string resolu(const std::string& chemin) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist, and the error code keeps a failure
  // from throwing.
  fs::path p = fs::weakly_canonical(fs::path(chemin), ec);
  return ec ? chemin : p.string();
}

// Dernière modification en ms Unix ; rien quand elle ne se lit pas.
std::optional<int64_t> modifieLe(const std::string& chemin) {
  std::error_code ec;
  auto t = fs::last_write_time(chemin, ec);
  if (ec) return std::nullopt;
  // The file clock's epoch is left to the implementation, so the time moves to the system clock
  // before it is counted from the Unix epoch.
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

}  // namespace

CheminsCanal cheminsCanal(const std::string& dossierLocal) {
  CheminsCanal c;
  c.fichier = dossierLocal + "/KYV/canal.txt";
  c.dossierTravail = dossierLocal + "/KYV/travail";
  c.exeTravail = c.dossierTravail + "/kyv";
  c.dossierPublie = dossierLocal + "/Programs/KYV";
  c.exePublie = c.dossierPublie + "/kyv";
  return c;
}

std::string canalVoulu(const std::string& dossierLocal) {
  auto t = lireFichier(cheminsCanal(dossierLocal).fichier);
  // A missing file, an empty one or any other word all mean the published build.
  return t && rogner(*t) == "travail" ? "travail" : "";
}

VersionConstruction versionDe(const std::string& dossier) {
  auto t = lireFichier(dossier + "/version.json");
  auto j = t ? decoder(*t) : std::nullopt;
  if (!j || !j->is_object()) return {};
  return {texte(*j, "version"), entier(*j, "code")};
}

VersionConstruction VersionEnLigne::lire() {
  // Tenu pendant les deux requêtes : les demandes simultanées attendent la même lecture.
  std::lock_guard<std::mutex> g(mu_);
  const int64_t t = maintenant();
  // After an attempt at 1,000,000 ms, a call at 1,599,999 returns connue_ and one at 1,600,000
  // asks again. Until a first success connue_ is empty with code 0.
  if (essai_ && t - *essai_ < dixMinutes) return connue_;
  // Avant toute requête : un échec aussi attend 10 min.
  essai_ = t;
  const std::string base = adresseTelechargementsFixe();
  // The time in seconds changes the address from one read to the next, so an HTTP cache does not
  // answer with an older copy.
  const std::string tampon = std::to_string(t / 1000);
  Telecharge liste = telechargerOctets(base + "/versions.json?t=" + tampon, 1024 * 1024);
  if (!liste.erreur.empty() || liste.statut != 200) return connue_;
  Telecharge sig = telechargerOctets(base + "/versions.json.sig?t=" + tampon, 4096);
  // The signature covers the raw bytes and is checked before they are decoded. A failure at this
  // point keeps the last known version.
  if (!sig.erreur.empty() || sig.statut != 200 || !signatureValide(liste.octets, sig.octets)) return connue_;
  auto j = decoder(liste.octets);
  if (j && j->is_object())
    if (std::string v = texte(*j, "applis.kyv.version"); !v.empty())
      connue_ = {v, entier(*j, "applis.kyv.code")};
  return connue_;
}

VersionConstruction versionEnLigneKYV() {
  // One static cache for the process, so its callers share the same ten-minute limit.
  static VersionEnLigne cache;
  return cache.lire();
}

bool aiguillerCanal(plateforme::Processus& processus, const std::string& dossierLocal,
                    const std::vector<std::string>& arguments, bool enTravail) {
  if (instanceDeTest() || editionAdmin()) return false;
  // These two arguments keep the start in this executable, whatever canal.txt says.
  for (const std::string& a : arguments)
    if (a == "--quitter" || a == "--epingle") return false;
  const CheminsCanal c = cheminsCanal(dossierLocal);
  const bool travailVoulu = canalVoulu(dossierLocal) == "travail";
  std::string cible;
  // When the wanted build is not on disk, cible stays empty and the current build goes on
  // starting.
  if (travailVoulu && !enTravail && fichierExiste(c.exeTravail)) cible = c.exeTravail;
  if (!travailVoulu && enTravail && fichierExiste(c.exePublie)) cible = c.exePublie;
  if (cible.empty()) return false;
  // Sous Linux les chemins distinguent la casse : comparés exactement, une fois résolus.
  if (resolu(cible) == resolu(processus.executable())) return false;
  // A failed launch returns false, so the caller carries on in this build instead of exiting with
  // nothing running.
  return processus.lancerDetache(cible, arguments);
}

CanalKYV::CanalKYV(plateforme::Processus& processus, std::string dossierLocal, Liens liens, bool enTravail)
    : relance(
          "canal", [this] { relancer(); }, Tache::jamais, 0),
      processus_(processus),
      local_(std::move(dossierLocal)),
      liens_(std::move(liens)),
      travail_(enTravail) {}

Json CanalKYV::etat() {
  const CheminsCanal c = cheminsCanal(local_);
  const bool travail = travail_;
  Json t{{"present", fichierExiste(c.exeTravail)}};
  VersionConstruction vt = versionDe(c.dossierTravail);
  t["version"] = vt.version;
  t["code"] = vt.code;
  if (t["present"].get<bool>())
    if (auto m = modifieLe(c.exeTravail)) t["fabrique"] = *m;
  VersionConstruction vp = liens_.versionEnLigne();
  // Sources in order: the signed online list, the version.json of the published folder, then this
  // process's own numbers, which are right only when it is itself the published build.
  if (vp.version.empty()) vp = versionDe(c.dossierPublie);
  if (vp.version.empty() && !travail) vp = {std::string(versionKYV), codeKYV};
  return Json{{"oska", liens_.oska() && !instanceDeTest()},
              {"canal", travail ? "travail" : "publie"},
              {"version", versionKYV},
              {"travail", t},
              {"publie", {{"version", vp.version}, {"code", vp.code}}}};
}

Json CanalKYV::changer(const Requete& req) {
  if (!liens_.oska() || instanceDeTest()) throw Erreur(403, "réservé à QVN Studio");
  Json corps = Json::object();
  std::string voulu;
  // Only the exact text "travail" selects the working build; an unreadable body or another value
  // selects the published one.
  if (!lireCorps(req, corps) && corps.is_object()) voulu = texteChamp(corps, "canal");
  const bool travail = voulu == "travail";
  const CheminsCanal c = cheminsCanal(local_);
  if (travail && !fichierExiste(c.exeTravail))
    throw Erreur(409, "Pas encore de version en travail sur ce PC.");
  // Tested before anything is written, so a refusal leaves canal.txt and cible_ as they were.
  if (liens_.enDirect()) throw Erreur(409, "Tu es en live : change de version après ton live.");
  creerDossiers(local_ + "/KYV");
  // The published choice is stored as an empty file, which canalVoulu() reads back as "".
  if (ecrireFichier(c.fichier, travail ? "travail" : ""))
    throw Erreur(500, "impossible d'enregistrer le choix");
  journal("canal : passage à la version %s", travail ? "en travail" : "des utilisateurs");
  {
    std::lock_guard<std::mutex> g(mu_);
    cible_ = travail ? c.exeTravail : c.exePublie;
  }
  // The 400 ms leave time for the reply below to reach the page before the process stops.
  relance.programmer(400);
  relance.demarrer();
  return Json{{"ok", true}, {"redemarre", true}};
}

void CanalKYV::relancer() {
  std::string cible;
  {
    // The target is copied out so that mu_ is not held during the launch and the stop.
    std::lock_guard<std::mutex> g(mu_);
    cible = cible_;
  }
  // With no choice recorded by changer(), nothing is launched and the process is not stopped
  // either.
  if (cible.empty()) return;
  if (!processus_.lancerDetache(cible, {"--relance"})) journal("canal : relance impossible de %s", cible);
  // Relancée ou non, celle-ci s'arrête : le streamer rouvre SOLK à la main au besoin.
  liens_.quitter();
}

void routesCanal(const AjouterRoute& api, CanalKYV& canal) {
  api("/api/canal", [&canal](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
    // L'état est lu à chaque demande, un POST compris.
    Json etat = canal.etat();
    if (req.methode != "POST") return repondre(rep, etat);
    repondre(rep, canal.changer(req));
  });
}

}  // namespace kyv
