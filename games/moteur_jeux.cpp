/*
 * Runs a Node.js game server and its agent as two child processes and keeps them alive. One
 * background thread runs a pass, tour(), at each deadline: it rereads the settings and the engine
 * folder, then leaves the pair running, relaunches what has died, or goes through the launch
 * checks and starts both. mu_ guards the process state for a whole pass, muBoucle_ the schedule
 * and muSortie_ the log descriptor. A pass may take muBoucle_ while it holds mu_, so the loop must
 * drop muBoucle_ before it starts one. The loop has to be joined before the final stop, or a late
 * pass could launch everything again.
 */
#include "games/moteur_jeux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "core/assainir.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "server/client_http.h"
#include "tiktok/connexion.h"

namespace kyv {

namespace fs = std::filesystem;

namespace {

constexpr int64_t premierTourMs = 1'500;
constexpr int64_t periodeMs = 5'000;
constexpr int64_t attenteRelanceMs = 1'500;
constexpr int64_t fenetreAgentMs = 60'000;
constexpr uintmax_t tailleMaxLog = 4u * 1024 * 1024;
// Adresse en ligne du serveur du moteur quand aucun domaine n'est réglé.
const char* const adresseEnLigne = "https://jeux.qvn-studio.com";

// The error_code overload makes a missing or unreadable path return false instead of throwing.
bool fichier(const std::string& chemin) {
  std::error_code ec;
  return fs::is_regular_file(chemin, ec);
}

// Nobody else can reach this condition variable and the predicate stays false, so the deadline on
// horloge() is what ends the wait.
void attendre(int64_t ms) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> g(m);
  horloge().attendreJusqua(g, cv, maintenant() + ms, [] { return false; });
}

}  // namespace

bool moteurPermis() {
  return !instanceDeTest() || variable("KYV_MOTEUR_JEUX") == "1";
}

// Nothing starts here: the thread is created by the first planifier() and the log is opened by the
// first fichierSortie().
MoteurJeux::MoteurJeux(Magasin& magasin, CatalogueJeux& catalogue, plateforme::Processus& processus,
                       plateforme::Dossiers& dossiers, std::string dossierDonnees)
    : magasin_(magasin),
      catalogue_(catalogue),
      processus_(processus),
      dossiers_(dossiers),
      journal_(std::move(dossierDonnees) + "/moteur-jeux.log") {}

MoteurJeux::~MoteurJeux() {
  fermer();
  std::lock_guard<std::mutex> g(mu_);
  arreterSansVerrou("SOLK s'arrête");
  // Taken after arreterSansVerrou(), which may log through noter() and so lock this same
  // non-recursive mutex.
  std::lock_guard<std::mutex> s(muSortie_);
  if (sortie_ >= 0) ::close(sortie_);
}

// Reads none of the fields guarded by mu_, so etat() can call it with the lock held and
// ouvrirFenetre() without it. The kyv:: prefix reaches the free function that this method hides.
std::string MoteurJeux::racineQVN() {
  std::string bureau = liens.bureau ? liens.bureau() : plateforme::dossierBureau();
  return kyv::racineQVN(dossiers_.donneesLocales(), bureau);
}

// A Node found inside the engine folder wins over the one trouverProgramme() finds. The empty-root
// test keeps the path from becoming /runtime/node/bin/node.
std::string MoteurJeux::nodeQVN(const std::string& racine) {
  if (std::string n = racine + "/runtime/node/bin/node"; !racine.empty() && fichier(n)) return n;
  return processus_.trouverProgramme("node");
}

// --- journal du moteur ---

int MoteurJeux::fichierSortie() {
  std::lock_guard<std::mutex> g(muSortie_);
  if (sortie_ >= 0) return sortie_;
  std::error_code ec;
  // The size is checked just before opening, so a log over 4 MiB is set aside at the next opening,
  // not while it is in use. On error file_size() returns the largest value, which would pass the
  // comparison; hence the test of ec.
  if (fs::file_size(journal_, ec) > tailleMaxLog && !ec) fs::rename(journal_, journal_ + ".1", ec);
  // The same descriptor also goes to both child launches. O_APPEND puts each write at the current
  // end, so the writers don't overwrite one another.
  sortie_ = ::open(journal_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return sortie_;
}

void MoteurJeux::noter(const std::string& message) {
  int fd = fichierSortie();
  if (fd < 0) return;
  std::tm t = heureLocale(maintenant());
  char quand[32];
  std::snprintf(quand, sizeof quand, "%02d/%02d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_hour, t.tm_min,
                t.tm_sec);
  std::string ligne = std::string(quand) + " [KYV] " + message + "\r\n";
  (void)!::write(fd, ligne.data(), ligne.size());  // une ligne, une écriture
}

// Reads the current log from the start but keeps a sliding window of n lines; n = 0 gives an empty
// list. Lines set aside in the ".1" file are not included.
std::vector<std::string> MoteurJeux::derniersMessages(size_t n) {
  std::vector<std::string> r;
  std::ifstream f(journal_, std::ios::binary);
  if (!f) return r;
  std::deque<std::string> fin;
  std::string l;
  while (std::getline(f, l)) {
    if (l.size() > 1024 * 1024) l.resize(1024 * 1024);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    fin.push_back(std::move(l));
    if (fin.size() > n) fin.pop_front();
  }
  return {fin.begin(), fin.end()};
}

// --- environnement ---

std::string MoteurJeux::tiktokMoteur() {
  // Both the launch and the change test in tour() use this filtered form, so a change of letter
  // case alone doesn't restart the engine.
  std::string p = minuscules(normaliserPseudo(magasin_.reglageTexte("connexion.pseudo")));
  std::string r;
  for (char c : p)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_') r += c;
  return r;
}

// Reads racine_, port_, edition_ and tiktok_, so tour() must set them first. The server and the
// agent each get their list from a separate call.
MoteurJeux::Envs MoteurJeux::environnement(bool admin) {
  Envs e;
  // Inherited KYV_ and QVN_ variables are dropped, so the children see just the values set below
  // under those prefixes.
  std::vector<std::string> base = sansVariables(processus_.environnement(), {"KYV_", "QVN_"});
  auto env = envServeurQVN(racine_);
  std::string domaine;
  // The file wins as soon as it can be read. If nomDomaineQVN() refuses its content, the default
  // address is used and QVN_DOMAIN is not consulted.
  if (auto d = lireFichier(racine_ + "/deploy/domaine.txt"))
    domaine = nomDomaineQVN(*d);
  else
    domaine = nomDomaineQVN(env["QVN_DOMAIN"]);
  const std::string enLigne = domaine.empty() ? adresseEnLigne : "https://" + domaine;
  const bool dev = edition_ == "admin" && admin;
  const std::string p = std::to_string(port_);
  e.serveur = base;
  e.serveur.push_back("QVN_LOCAL=1");
  e.serveur.push_back("PORT=" + p);
  e.serveur.push_back("QVN_DATA_DIR=" + racine_ + "/server/data");
  e.serveur.push_back("QVN_PUBLIC_URL=http://127.0.0.1:" + p);
  e.serveur.push_back("QVN_ONLINE_URL=" + enLigne);
  e.serveur.push_back(std::string("QVN_DEV=") + (dev ? "1" : "0"));
  e.serveur.push_back(std::string("QVN_EDITION=") + (dev ? "admin" : "public"));
  e.serveur.push_back("QVN_TIKTOK=" + tiktok_);
  if (!env["QVN_WEBHOOK_KEY"].empty()) e.serveur.push_back("QVN_WEBHOOK_KEY=" + env["QVN_WEBHOOK_KEY"]);
  // Server and agent must get the same token although this runs once for each. It therefore comes
  // from serveur.env or from the file jetonLocalQVN() keeps, and is left out when neither gives
  // one.
  std::optional<std::string> jeton = env["QVN_AGENT_TOKEN"];
  if (jeton->empty()) jeton = jetonLocalQVN(racine_);
  if (jeton) e.serveur.push_back("QVN_AGENT_TOKEN=" + *jeton);
  e.agent = e.serveur;
  e.agent.push_back("QVN_SERVER_URL=ws://127.0.0.1:" + p + "/ws/agent");
  std::string hote = liens.nomHote ? liens.nomHote() : plateforme::nomHote();
  // The admin edition gives "PC de jeu (local)"; otherwise host "salon" gives "PC salon" and an
  // empty host "PC local".
  std::string nom = edition_ == "admin" ? "PC de jeu (local)" : hote.empty() ? "PC local" : "PC " + hote;
  e.agent.push_back("QVN_AGENT_NAME=" + nom);
  return e;
}

// Any program answering 200 on the port counts, not just our own child; tour() relies on this to
// notice an engine opened elsewhere.
bool MoteurJeux::repond(int port) {
  if (liens.repond) return liens.repond(port);
  RequeteSortante q;
  q.url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
  // Callers hold mu_ during this request, so the 900 ms also limits how long they block others.
  q.delaiConnexionMs = q.delaiTotalMs = 900;
  q.tailleMax = 64 * 1024;
  q.couperCorps = true;
  auto r = envoyerRequete(q);
  return r && r->statut == 200;
}

// --- processus ---

void MoteurJeux::lancerAgent() {
  const bool admin = catalogue_.accesOska();
  Envs e = environnement(admin);
  plateforme::LancementFils l{
      node_, {racine_ + "/agent/agent.js"}, racine_ + "/agent", e.agent, fichierSortie()};
  std::string erreur;
  agent_ = processus_.lancerFils(l, &erreur);
  if (!agent_) noter("l'agent ne démarre pas : " + erreur);
}

void MoteurJeux::relancerAgent() {
  if (agentBloque_) return;
  const int64_t t = maintenant();
  // Sliding window: relaunches at 0, 5, 10, 15 and 20 s are allowed, and a sixth at 25 s blocks
  // the agent. Had the first been 60 s old, it would have been dropped and the sixth allowed.
  std::erase_if(relances_, [&](int64_t r) { return t - r >= fenetreAgentMs; });
  relances_.push_back(t);
  if (relances_.size() <= 5) return lancerAgent();
  agentBloque_ = true;
  message_ = "L'agent des jeux s'arrête en boucle : un autre moteur des jeux est peut-être ouvert";
  noter("agent arrêté 5 fois en une minute : relances stoppées");
}

// The caller must hold mu_. Calling it with nothing running is harmless, and releasing verrou_
// makes the next launch take the guard port again.
void MoteurJeux::arreterSansVerrou(const std::string& raison) {
  if (agent_) agent_->tuer();
  if (serveur_) {
    serveur_->tuer();
    noter("moteur des jeux arrêté : " + raison);
  }
  agent_.reset();
  serveur_.reset();
  verrou_.reset();
}

void MoteurJeux::arreter(const std::string& raison) {
  std::lock_guard<std::mutex> g(mu_);
  arreterSansVerrou(raison);
}

void MoteurJeux::redemarrer() {
  bool avait;
  {
    std::lock_guard<std::mutex> g(mu_);
    avait = serveur_ != nullptr;
    arreterSansVerrou("redémarrage demandé");
    relances_.clear();
    agentBloque_ = false;
  }
  // Waits with mu_ released so etat() isn't held up, and just when a server was running, to let
  // its port come free before tour() tests it.
  if (avait) attendre(attenteRelanceMs);
  tour();
}

// The order of the tests matters: setting, installation, folder, running server, foreign server,
// permission, Node, ports, launch. An early return leaves its reason in message_ for etat().
void MoteurJeux::tour() {
  std::lock_guard<std::mutex> g(mu_);
  if (!magasin_.reglageVrai("jeux.moteur")) {
    if (serveur_ || agent_) arreterSansVerrou("le moteur des jeux est éteint dans les réglages d'SOLK");
    message_ = "Éteint dans les réglages";
    return;
  }
  racine_ = racineQVN();
  // While files are being replaced the pass touches nothing; otherwise it would relaunch the
  // server the installer has just stopped.
  if (liens.installationEnCours && liens.installationEnCours()) {
    message_ = "Installation des jeux…";
    return;
  }
  if (racine_.empty() || !estRacineQVN(racine_)) {
    message_ = "Le moteur des jeux est introuvable sur ce PC";
    return;
  }
  const EditionQVN dossier = editionQVN(racine_);
  // The port follows the folder, not the edition launched: with public port 8099, an admin folder
  // without admin access runs as "public" on 8098.
  port_ = dossier.port;
  node_ = nodeQVN(racine_);
  const bool admin = catalogue_.accesOska();
  const std::string voulue = dossier.nom == "admin" && admin ? "admin" : "public";
  // Holds back the restarts made by choice, for admin mode or a new account. A crashed server is
  // relaunched without asking it.
  auto libre = [&] { return !(liens.enDirect && liens.enDirect()) && !catalogue_.jeuLance(); };

  if (serveur_ && !serveur_->fini()) {
    // relanceAdmin_ is not reset, so this switch happens at most once per object. Losing admin
    // access doesn't restart a running server.
    if (voulue == "admin" && edition_ != "admin" && !relanceAdmin_ && libre()) {
      relanceAdmin_ = true;
      arreterSansVerrou("le mode administrateur est là : relance en édition admin");
      message_ = "Relance du moteur des jeux en édition admin…";
      // Brings the next pass forward to 1.5 s instead of the usual 5 s, leaving the old server
      // time to free its port.
      planifier(maintenant() + attenteRelanceMs, false);
      return;
    }
    if (tiktokMoteur() != tiktok_ && libre()) {
      arreterSansVerrou("le compte TikTok a changé : relance du moteur des jeux");
      message_ = "Relance du moteur des jeux (nouveau compte TikTok)…";
      planifier(maintenant() + attenteRelanceMs, false);
      return;
    }
    if (!agent_ || agent_->fini()) relancerAgent();
    if (repond(port_)) message_.clear();
    return;
  }
  // The server has ended by itself. Its agent goes too, since the launch below starts a new one;
  // verrou_ is still held and is reused.
  if (serveur_) {
    noter("le serveur des jeux s'est arrêté : je le relance");
    serveur_.reset();
    if (agent_) agent_->tuer();
    agent_.reset();
  }
  // serveur_ is null here, so an answer comes from an engine we didn't start, and the port is left
  // to it.
  if (repond(port_)) {
    message_ = "Tenu par une autre fenêtre du moteur des jeux";
    edition_ = voulue;
    return;
  }
  if (!moteurPermis()) {
    message_ = "Moteur non lancé (SOLK d'essai)";
    return;
  }
  if (node_.empty()) {
    message_ = "Node.js est introuvable : le moteur des jeux ne peut pas démarrer";
    return;
  }
  // Holding port_ + 300 (8399 for 8099) marks the launch as ours, so a second supervisor stops
  // here. It is kept after a failed try, until arreterSansVerrou().
  if (!verrou_) {
    verrou_ = liens.tenirPort ? liens.tenirPort(port_ + 300) : plateforme::tenirPort(port_ + 300);
    if (!verrou_) {
      message_ = "Le moteur des jeux est en train de démarrer…";
      return;
    }
  }
  // p lives just for this if statement: the port is tested, then let go so the server can bind it.
  if (auto p = liens.tenirPort ? liens.tenirPort(port_) : plateforme::tenirPort(port_); !p) {
    message_ = "Le port " + std::to_string(port_) + " est pris par un autre programme";
    return;
  }
  // Set before environnement(), which reads both.
  edition_ = voulue;
  tiktok_ = tiktokMoteur();
  if (edition_ == "admin") relanceAdmin_ = true;
  Envs e = environnement(admin);
  plateforme::LancementFils l{
      node_, {racine_ + "/server/src/index.js"}, racine_ + "/server", e.serveur, fichierSortie()};
  std::string erreur;
  serveur_ = processus_.lancerFils(l, &erreur);
  if (!serveur_) {
    message_ = "Le moteur des jeux ne démarre pas";
    noter("le serveur ne démarre pas : " + erreur);
    return;
  }
  // The first agent launch isn't counted, so a new server's agent has five relaunches ahead of it.
  relances_.clear();
  agentBloque_ = false;
  lancerAgent();
  depuis_ = maintenant();
  message_ = "Démarrage…";
  noter("moteur des jeux lancé par SOLK (" + racine_ + ", édition " + edition_ + ", port " +
        std::to_string(port_) + ")");
  journal("moteur des jeux lancé (%s, port %d)", racine_, port_);
}

Json MoteurJeux::etat() {
  std::lock_guard<std::mutex> g(mu_);
  int port = port_;
  bool present = false;
  // No pass has found the folder yet, so the port is worked out for this answer without being
  // stored.
  if (port == 0) {
    std::string r = racineQVN();
    present = !r.empty() && estRacineQVN(r);
    port = present ? editionQVN(r).port : portPublicQVN();
  } else {
    present = estRacineQVN(racine_);
  }
  const bool enMarche = repond(port);
  const bool parKYV = serveur_ != nullptr;
  return Json{{"actif", magasin_.reglageVrai("jeux.moteur")},
              {"racine", racine_},
              {"edition", edition_},
              {"port", port},
              {"enMarche", enMarche},
              {"parKYV", parKYV},
              {"agent", agent_ && !agent_->fini()},
              {"message", enMarche && parKYV ? std::string() : message_},
              {"depuis", depuis_},
              {"present", enMarche || present}};
}

std::optional<std::string> MoteurJeux::ouvrirFenetre() {
  const std::string dossier = dossiers_.donneesLocales() + "/Programs/QVN Playhouse";
  std::vector<std::string> candidats = {"QVN Playhouse", "Playhouse Admin"};
  std::string racine = racineQVN();
  if (!racine.empty() && editionQVN(racine).nom == "admin") std::swap(candidats[0], candidats[1]);
  // The first name that exists decides: if it fails to launch, the other one isn't tried.
  for (const std::string& c : candidats) {
    if (!fichier(dossier + "/" + c)) continue;
    if (!processus_.lancerDetacheDans(dossier + "/" + c, dossier))
      return "la fenêtre du moteur des jeux ne s'ouvre pas";
    return std::nullopt;
  }
  return "le moteur des jeux n'a pas de fenêtre sur ce PC";
}

// --- boucle ---

void MoteurJeux::planifier(int64_t echeance, bool redemarrage) {
  std::lock_guard<std::mutex> g(muBoucle_);
  if (fin_) return;
  // The earliest deadline wins: with 5000 pending, a request for 1500 replaces it and one for 9000
  // changes nothing. The restart flag sticks until the loop takes it.
  if (!prochain_ || echeance < prochain_) prochain_ = echeance;
  redemarrage_ = redemarrage_ || redemarrage;
  if (!fil_.joinable()) fil_ = std::thread([this] { boucle(); });
  cvBoucle_.notify_all();
}

void MoteurJeux::demarrer() {
  {
    // Released before planifier(), which locks the same mutex.
    std::lock_guard<std::mutex> g(muBoucle_);
    if (demarre_) return;
    demarre_ = true;
  }
  planifier(maintenant() + premierTourMs, false);
}

void MoteurJeux::tourEnFond() {
  planifier(maintenant(), false);
}
void MoteurJeux::redemarrerEnFond() {
  planifier(maintenant(), true);
}

void MoteurJeux::boucle() {
  std::unique_lock<std::mutex> g(muBoucle_);
  for (;;) {
    int64_t echeance = prochain_ ? prochain_ : maintenant() + 3'600'000;
    horloge().attendreJusqua(g, cvBoucle_, echeance,
                             [&] { return fin_ || (prochain_ && maintenant() >= prochain_); });
    if (fin_) return;
    // A wake-up can come from the one-hour limit, with no pass due.
    if (!prochain_ || maintenant() < prochain_) continue;
    bool r = std::exchange(redemarrage_, false);
    // Set before unlocking, so requests made during the pass are kept and can move it earlier. The
    // period runs from the start of the pass: one begun at 10 000 gives 15 000. Without demarrer()
    // a requested pass runs once.
    prochain_ = demarre_ ? maintenant() + periodeMs : 0;
    g.unlock();
    if (r)
      redemarrer();
    else
      tour();
    g.lock();
  }
}

void MoteurJeux::fermer() {
  std::thread f;
  {
    std::lock_guard<std::mutex> g(muBoucle_);
    fin_ = true;
    cvBoucle_.notify_all();
    // Moved out under the lock but joined outside it, because boucle() needs muBoucle_ to see
    // fin_. A second call finds no thread. The caller must not hold mu_, which the pass being
    // waited for may need.
    f = std::move(fil_);
  }
  if (f.joinable()) f.join();
}

}  // namespace kyv
