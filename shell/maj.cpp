/*
 * Finds a newer signed release, downloads it, and starts its installer when the program is idle.
 * Each pass of the watch runs verifier when a check is due, which leaves a proven release in
 * prete_, then asks libre before going through installer and lancerMaj. Small files carry across
 * restarts the downloaded list, the last attempt, the announcement and the notes to show.
 * installerAuDemarrage has to run before demarrer, which uses the flag it sets. mu_ guards the
 * shared state and is let go during downloads and installer work.
 */
#include "shell/maj.h"

#include <algorithm>
#include <cstdio>

#include "core/accesseurs.h"
#include "core/activite.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "shell/signature.h"
#include "shell/telechargements.h"

namespace kyv {

// Le texte de shell/notes-version.json, embarqué à la construction.
extern const char notesVersionJSON[];

namespace {

constexpr int64_t minute = 60'000;

// Parses without exceptions: a missing file, broken JSON or anything but an object gives nullopt,
// so a damaged file counts as absent.
std::optional<Json> lireObjet(const std::string& chemin) {
  auto t = lireFichier(chemin);
  if (!t) return std::nullopt;
  Json j = Json::parse(*t, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

}  // namespace

std::string_view canalCompile() {
#ifdef KYV_CANAL
  return KYV_CANAL;
#else
  return "";
#endif
}

bool constructionTravail() {
  return canalCompile() == "travail";
}

// KYV_MAJ_ESSAI lets a test instance check for updates, but passe and lancerMaj still refuse to
// install there.
bool majVerifie() {
  if (constructionTravail()) return false;
  if (!instanceDeTest()) return true;
  return variable("KYV_MAJ_ESSAI") == "1";
}

std::string dossierMaj(const std::string& racine) {
  return racine + "/maj";
}

// Proves the release from disk on each call: the signature over the exact bytes of the list, then
// a version above this one by both code and number, then the installer's hash. The list names the
// file relative to the update folder, so fichier is replaced by the full path that lancerMaj
// opens.
std::optional<FicheMaj> majPrete(const std::string& racine) {
  const std::string d = dossierMaj(racine);
  auto liste = lireFichier(d + "/liste.json");
  auto sig = lireFichier(d + "/liste.json.sig");
  if (!liste || !sig || !signatureValide(*liste, *sig)) return std::nullopt;
  LectureFiche l = lireFicheKyv(*liste);
  if (!l.erreur.empty() || !l.fiche) return std::nullopt;
  FicheMaj f = *l.fiche;
  f.taille = l.taille;
  if (f.code <= codeKYV || !plusRecente(f.version, versionKYV)) return std::nullopt;
  const std::string chemin = d + "/" + f.fichier;
  if (fichierEmpreinte(chemin) != f.sha256) return std::nullopt;
  f.fichier = chemin;
  return f;
}

std::vector<std::string> notesVersion() {
  Json j = Json::parse(notesVersionJSON, nullptr, false);
  std::vector<std::string> r;
  // Entries that aren't strings are skipped without counting towards the five; unreadable text
  // gives an empty list.
  if (const Json* n = j.is_object() && j.contains("notes") ? &j["notes"] : nullptr; n && n->is_array())
    for (const Json& l : *n)
      if (l.is_string() && r.size() < 5) r.push_back(l.get<std::string>());
  return r;
}

std::string tamponBase36(int64_t n) {
  static const char chiffres[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (n <= 0) return "0";
  std::string r;
  // Digits come out lowest first: 71 gives "z" (35), then "1", and the reversal makes "1z".
  for (; n > 0; n /= 36) r += chiffres[n % 36];
  std::reverse(r.begin(), r.end());
  return r;
}

MajKYVT::MajKYVT(std::string racine, plateforme::Installateur& installateur, Liens liens)
    : veille(
          "maj", [this] { passe(); }, 45'000, 60'000),
      racine_(std::move(racine)),
      installateur_(installateur),
      liens_(std::move(liens)) {}

MajKYVT::~MajKYVT() {
  // The watch stops first, since its passes use this object. Once arret_ is set plusTard adds
  // nothing, so the threads can be joined without the lock; joining waits for an action already
  // running.
  veille.arreter();
  {
    std::lock_guard<std::mutex> g(plusTardMu_);
    arret_ = true;
  }
  plusTardCv_.notify_all();
  for (auto& t : plusTard_) t.join();
}

void MajKYVT::plusTard(int64_t ms, std::function<void()> action) {
  std::lock_guard<std::mutex> g(plusTardMu_);
  if (arret_) return;
  // L'échéance compte depuis l'appel : un fil lent à démarrer ne la repousse pas.
  const int64_t echeance = maintenant() + ms;
  plusTard_.emplace_back([this, echeance, action = std::move(action)] {
    std::unique_lock<std::mutex> l(plusTardMu_);
    if (horloge().attendreJusqua(l, plusTardCv_, echeance, [this] { return arret_; })) return;
    // Released before the action, which may itself call plusTard.
    l.unlock();
    action();
  });
}

std::string MajKYVT::fichierDonnees(std::string_view nom) const {
  return racine_ + "/donnees/" + std::string(nom);
}

bool MajKYVT::installerAuDemarrage(bool demarrageSession) {
  {
    std::lock_guard<std::mutex> g(mu_);
    // Recorded even when nothing will be installed: apresInstallation needs it to tell an older
    // setup from a first run.
    reglagesExistaient_ = fichierExiste(fichierDonnees("reglages.json"));
  }
  if (instanceDeTest() || constructionTravail() || !installateur_.peutLancer()) return false;
  if (!demarrageSession || liens_.processusDuLive()) return false;
  auto offre = majPrete(racine_);
  // lancerMaj returns an error or nothing, so true here means the installer was launched.
  return offre && !lancerMaj(*offre, false, "au démarrage de Windows");
}

void MajKYVT::demarrer() {
  apresInstallation();
  // A release downloaded in an earlier run becomes ready without asking the site.
  if (auto p = majPrete(racine_)) {
    std::lock_guard<std::mutex> g(mu_);
    prete_ = std::move(p);
  }
  if (majVerifie()) veille.demarrer();
}

void MajKYVT::reveiller() {
  std::lock_guard<std::mutex> g(mu_);
  if (reveil_) return;
  reveil_ = true;
  // Pendant le premier délai, le réveil attend la fin de la première passe.
  if (premierePasse_) veille.reveiller();
}

void MajKYVT::passe() {
  std::optional<int64_t> derniere;
  bool dejaCherche = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    // A wake-up is consumed only after a first pass has ended. An earlier one stays set through
    // that pass, whose last lines wake the watch again; the next pass then clears derniere_ and
    // checks at once.
    if (reveil_ && premierePasse_) {
      reveil_ = false;
      derniere_.reset();
    }
    derniere = derniere_;
    dejaCherche = cherche_ != 0;
  }
  const int64_t debut = maintenant();
  if (!dejaCherche || !derniere || debut - *derniere >= 30 * minute) {
    auto echec = verifier();
    std::lock_guard<std::mutex> g(mu_);
    // A failure is dated 20 minutes back to shorten the 30-minute wait: one at 12:00 is stored as
    // 11:40, so the next check is due at 12:10.
    derniere_ = echec ? maintenant() - 20 * minute : debut;
    if (echec) journal("mises à jour : %v", *echec);
  }
  bool prete;
  {
    std::lock_guard<std::mutex> g(mu_);
    prete = prete_.has_value();
  }
  // Doesn't depend on the check above: a release already in prete_ can be installed even when the
  // site fails to answer.
  if (prete && !instanceDeTest() && !constructionTravail() && installateur_.peutLancer()) {
    auto [estLibre, raison] = libre();
    if (estLibre) {
      installer("KYV est libre");
    } else {
      std::lock_guard<std::mutex> g(mu_);
      occupe_ = raison;
    }
  }
  std::lock_guard<std::mutex> g(mu_);
  premierePasse_ = true;
  if (reveil_) veille.reveiller();
}

std::optional<std::string> MajKYVT::verifier() {
  // Keeps the page and the watch from downloading to the same files at once, without making the
  // second caller wait.
  std::unique_lock<std::mutex> une(verifMu_, std::try_to_lock);
  // Une vérification tourne déjà (la veille ou la page) : son résultat arrivera dans l'état.
  if (!une.owns_lock()) return std::nullopt;
  {
    std::lock_guard<std::mutex> g(mu_);
    cherche_ = maintenant();
    erreur_.clear();
  }
  auto echec = verifierEnLigne();
  if (echec) {
    std::lock_guard<std::mutex> g(mu_);
    erreur_ = *echec;
  }
  return echec;
}

std::optional<std::string> MajKYVT::verifierEnLigne() {
  const std::string base = adresseTelechargements();
  // The changing value keeps a cache from answering with an old list; the list and its signature
  // share it.
  const std::string t = tamponBase36(maintenant() * 1'000'000);
  Telecharge liste = telechargerOctets(base + "/versions.json?t=" + t, 2 * 1024 * 1024);
  if (!liste.erreur.empty() && liste.statut == 0) return "le site ne répond pas";
  if (liste.statut != 200 || !liste.erreur.empty()) return formater("liste des versions : %d", liste.statut);
  Telecharge sig = telechargerOctets(base + "/versions.json.sig?t=" + t, 4096);
  if (!sig.erreur.empty() || sig.statut != 200 || !signatureValide(liste.octets, sig.octets))
    return "liste des versions sans signature valable (réessai plus tard)";
  LectureFiche l = lireFicheKyv(liste.octets);
  if (!l.erreur.empty()) return l.erreur;
  if (!l.fiche || l.fiche->code <= codeKYV || !plusRecente(l.fiche->version, versionKYV)) return std::nullopt;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Recorded before the download, so etat can already show the version, with prete false.
    connue_ = *l.fiche;
  }
  const std::string d = dossierMaj(racine_);
  creerDossiers(d);
  const FicheMaj& f = *l.fiche;
  // The installer is fetched before the list is replaced, so a failed download leaves the previous
  // list and signature in place. If the new list is written without its signature, the pair no
  // longer matches and majPrete finds nothing ready.
  std::string e = telechargerVerifie(base + "/" + f.fichier, d + "/" + f.fichier, l.taille, f.sha256);
  if (!e.empty()) return formater("%s : %v", f.fichier, e);
  if (auto e2 = ecrireBrut(d + "/liste.json", liste.octets); !e2.empty()) return e2;
  if (auto e3 = ecrireBrut(d + "/liste.json.sig", sig.octets); !e3.empty()) return e3;
  auto prete = majPrete(racine_);
  if (!prete) return std::nullopt;
  bool change;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Later checks find the same release again; only a different code is logged and announced.
    change = !prete_ || prete_->code != prete->code;
    prete_ = *prete;
  }
  if (change) {
    journal("nouvelle version d'KYV téléchargée et vérifiée : %s (s'installe dès qu'KYV est libre)",
            prete->version);
    liens_.annoncer(Json{{"version", prete->version}, {"notes", prete->notes}});
  }
  return std::nullopt;
}

// The first obstacle found gives the reason, so the order decides the wording, not the verdict.
// Times of zero or less skip their test. A live that ended at 12:00 blocks installation until
// 12:30.
std::pair<bool, std::string> MajKYVT::libre() {
  if (liens_.liveEnCours()) return {false, "un live est en cours"};
  std::string etat = liens_.etatConnexion();
  if (etat == "direct" || etat == "connexion") return {false, "SOLK est connecté à TikTok"};
  const int64_t maintenantMs = maintenant();
  if (int64_t fin = liens_.derniereFin(); fin > 0 && maintenantMs - fin < 30 * minute)
    return {false, "un live vient de finir"};
  if (liens_.processusDuLive()) return {false, "TikTok LIVE Studio est ouvert"};
  if (int64_t a = derniereActivite(); a > 0 && maintenantMs - a < 5 * minute)
    return {false, "SOLK a servi il y a moins de 5 min"};
  if (liens_.jeuLance()) return {false, "un jeu est lancé"};
  return {true, ""};
}

void MajKYVT::installer(const std::string& raison) {
  FicheMaj offre;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!prete_ || lancee_) return;
    offre = *prete_;
  }
  // mu_ is free while the installer is hashed and launched, so etat can still answer. lancee_ is
  // set only on success, leaving a later pass able to try again.
  if (auto echec = lancerMaj(offre, liens_.fenetreOuverte(), raison)) {
    std::lock_guard<std::mutex> g(mu_);
    erreur_ = *echec;
    return;
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    lancee_ = true;
  }
  // Quitting happens 400 ms later on another thread, so the caller can finish first.
  plusTard(400, liens_.quitter);
}

// Applies to one code: after a try at 10:00 the same release is held until 12:00, but another is
// not. A missing or malformed file counts as no attempt.
bool MajKYVT::tentativeRecente(int64_t code) {
  auto t = lireObjet(dossierMaj(racine_) + "/tentative.json");
  if (!t) return false;
  const Json* c = t->contains("code") ? &(*t)["code"] : nullptr;
  const Json* q = t->contains("quand") ? &(*t)["quand"] : nullptr;
  if (!c || !q || !c->is_number_integer() || !q->is_number()) return false;
  return c->get<int64_t>() == code && maintenant() - q->get<int64_t>() < 2 * 60 * minute;
}

std::optional<std::string> MajKYVT::lancerMaj(const FicheMaj& offre, bool rouvrir,
                                              const std::string& raison) {
  if (instanceDeTest() || constructionTravail()) return "KYV d'essai : jamais d'installation";
  if (tentativeRecente(offre.code)) return "installation déjà tentée il y a moins de 2 h";
  const std::string d = dossierMaj(racine_);
  creerDossiers(d);
  // Written before the checks and the launch, so a refused or failing installer also waits two
  // hours instead of being tried at each pass.
  ecrireBrut(d + "/tentative.json", encoder(Json{{"code", offre.code}, {"quand", maintenant()}}));
  const std::string annonce = fichierDonnees("maj-annonce.json");
  // Left for apresInstallation in the next version, and removed when the launch fails so that it
  // announces nothing.
  ecrireFichierAtomique(
      annonce,
      encoder(Json{
          {"depuis", versionKYV}, {"vers", offre.version}, {"rouvrir", rouvrir}, {"quand", maintenant()}}));

  // installateurVerifie : le fichier tenu jusqu'au lancement est celui qui a été vérifié.
  std::string echec;
  std::unique_ptr<plateforme::FichierTenu> tenu;
  if (!empreinteValide(offre.sha256)) {
    echec = "empreinte de l'installateur absente : refusé";
  } else {
    std::string e;
    tenu = installateur_.ouvrirSansEcrivain(offre.fichier, &e);
    if (!tenu) {
      echec = "installateur introuvable ou en cours d'écriture : " + e;
    } else if (auto t = tenu->taille(); !t || (offre.taille > 0 && *t != offre.taille)) {
      echec = "la taille de l'installateur a changé depuis sa vérification : refusé";
    } else if (std::string h = tenu->empreinte(); h.empty() || h != minusculesAscii(offre.sha256)) {
      echec = "l'empreinte de l'installateur a changé depuis sa vérification : refusé";
    }
  }
  if (!echec.empty()) {
    journal("mise à jour refusée : %v", echec);
    std::remove(annonce.c_str());
    return echec;
  }
  journal("mise à jour d'KYV %s → %s (%s)", versionKYV, offre.version, raison);
  auto lancement = installateur_.lancer(offre.fichier);
  tenu.reset();
  if (lancement) {
    journal("installateur impossible à lancer : %v", *lancement);
    std::remove(annonce.c_str());
    return lancement;
  }
  return std::nullopt;
}

void MajKYVT::apresInstallation() {
  const std::string vue = fichierDonnees("version-vue");
  auto lu = lireFichier(vue);
  // Stays empty on a first run, which shows no notes; "?" differs from versionKYV and does show
  // them.
  std::string avant;
  if (lu)
    avant = std::string(rogner(*lu));
  else if (reglagesExistaient_ && !instanceDeTest())
    avant = "?";  // une version d'avant ce fichier
  creerDossiers(racine_ + "/donnees");
  ecrireFichierAtomique(vue, versionKYV);
  const std::string montrer = fichierDonnees("maj-a-montrer.json");
  if (!avant.empty() && avant != versionKYV) {
    journal("KYV mis à jour : %s → %s", avant, versionKYV);
    ecrireFichierAtomique(montrer, encoder(Json{{"notes", notesVersion()}, {"version", versionKYV}}));
  }
  // The file stays until vu removes it, so the notes come back after a restart. Notes for another
  // version are ignored.
  if (auto m = lireObjet(montrer); m && texte(*m, "version") == versionKYV) {
    std::vector<std::string> notes;
    if (auto n = m->find("notes"); n != m->end() && n->is_array())
      for (const Json& l : *n)
        if (l.is_string()) notes.push_back(l.get<std::string>());
    std::lock_guard<std::mutex> g(mu_);
    notes_ = std::move(notes);
  }
  const std::string annonce = fichierDonnees("maj-annonce.json");
  auto a = lireObjet(annonce);
  if (!a) return;
  const bool pourMoi = texte(*a, "vers") == versionKYV;
  const int64_t quand = entier(*a, "quand");
  const int64_t age = maintenant() - quand;
  // An announcement for this version is used once; one for another version is kept up to an hour.
  // Reopening has a shorter limit: at 45 minutes the file is removed and no window opens.
  if (pourMoi || age > 60 * minute) std::remove(annonce.c_str());
  if (pourMoi && vrai(*a, "rouvrir") && !instanceDeTest() && age < 30 * minute)
    plusTard(1500, [this] {
      // Asked again after the delay, since the window may have been opened meanwhile.
      if (liens_.fenetreOuverte()) return;
      liens_.rouvrirFenetre();
      journal("fenêtre d'KYV rouverte après la mise à jour");
    });
}

Json MajKYVT::etat() const {
  std::lock_guard<std::mutex> g(mu_);
  Json r{{"version", versionKYV},
         {"code", codeKYV},
         {"auto", !instanceDeTest() && !constructionTravail() && installateur_.peutLancer()}};
  if (!notes_.empty()) r["notesMaj"] = notes_;
  // A release proven on disk comes before one only seen in the list.
  const std::optional<FicheMaj>& offre = prete_ ? prete_ : connue_;
  if (offre && plusRecente(offre->version, versionKYV)) {
    Json n{{"version", offre->version}, {"notes", offre->notes}, {"prete", prete_.has_value()}};
    if (!occupe_.empty()) n["attend"] = occupe_;
    r["nouvelle"] = n;
  }
  if (cherche_ != 0) r["verifie"] = cherche_;
  if (!erreur_.empty()) r["erreur"] = erreur_;
  return r;
}

void MajKYVT::vu() {
  {
    std::lock_guard<std::mutex> g(mu_);
    notes_.clear();
  }
  // Without this removal the next start would load the same notes again.
  std::remove(fichierDonnees("maj-a-montrer.json").c_str());
}

void routesMaj(const AjouterRoute& api, MajKYVT& maj) {
  auto route = [&maj](Reponse& rep, const Requete& req, const std::vector<std::string>& s) {
    if (s.size() == 1) return repondre(rep, maj.etat());
    if (s.size() == 2 && s[1] == "verifier") {
      // Runs inside the request, so the reply carries the outcome; if a check is already running,
      // the reply shows the state so far.
      if (majVerifie()) maj.verifier();
      return repondre(rep, maj.etat());
    }
    if (s.size() == 2 && s[1] == "vu") {
      maj.vu();
      return repondre(rep, Json{{"ok", true}});
    }
    introuvable(rep);
  };
  api("/api/maj", route);
  api("/api/maj/", route);
}

}  // namespace kyv
