/*
 * Plays sounds through plateforme::Son, whose calls all go through one dedicated thread by way of
 * surLeFil(). jouer() turns a reference into a local file, downloading web addresses into a cache,
 * waits for its turn if sounds are queued, then starts the sound under a fresh alias. From there
 * surveiller() polls the alias, closes it when finished, returns the queue token and wakes whoever
 * waits for the end. mu_ guards aliases, tickets and the stop, filMu_ the thread's work, telMu_
 * the downloads; none is held while a sound call or a download runs.
 */
#include "rules/lecteur.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <shared_mutex>

#include "core/accesseurs.h"
#include "core/empreinte.h"
#include "core/environnement.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/magasin.h"
#include "core/texte.h"
#include "rules/contexte.h"
#include "server/client_http.h"

namespace kyv {

namespace {

constexpr size_t placesFil = 64;
// Limits only how long jouer() waits for the end, not the sound itself.
constexpr int64_t attenteMaxMs = 300'000;

const char sonPartage[] = "un son sur un autre ordinateur (\\\\serveur\\…) n'est pas permis";
const char sonInvalide[] = "adresse du son invalide";
const char sonIntrouvable[] = "le fichier son est introuvable";
const char sonPasTelecharge[] = "le son ne se télécharge pas";
const char lecteurArrete[] = "le lecteur de sons est arrêté";

bool adresseWeb(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

// Extension du fichier en cache : celle du dernier élément de l'adresse, ou .mp3.
std::string extensionSon(std::string_view adresse) {
  // The query goes first, so a dot or slash inside it cannot mislead the search: "/a/b.OGG?v=1.2"
  // gives ".ogg".
  adresse = adresse.substr(0, adresse.find('?'));
  size_t point = adresse.rfind('.');
  size_t barre = adresse.rfind('/');
  // A dot before the last slash belongs to the host or a folder, not to the file name.
  if (point == std::string_view::npos || (barre != std::string_view::npos && point < barre)) return ".mp3";
  std::string ext = minusculesAscii(adresse.substr(point));
  // The dot counts: ".flac" has 5 characters and is kept, a longer extension becomes ".mp3".
  if (ext.size() > 5) return ".mp3";
  return ext;
}

// Succeeds for whatever stat can reach, a folder included; `taille` is written only on success.
bool existe(const std::string& chemin, off_t* taille = nullptr) {
  struct stat st;
  if (::stat(chemin.c_str(), &st) != 0) return false;
  if (taille) *taille = st.st_size;
  return true;
}

// 0.5 gives 500; below 0 gives 0 and above 1 gives 1000. NaN must be caught before the cast to
// int, which is undefined for it.
int niveauDe(double volume) {
  double v = std::trunc(volume * 1000);
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, 0.0, 1000.0));
}

}  // namespace

Lecteur::Lecteur(std::string dossierDonnees, const Magasin& magasin, plateforme::Son& son)
    : dossier_(std::move(dossierDonnees)),
      magasin_(magasin),
      son_(son),
      surveillance_(
          "surveillance des sons", [this] { surveiller(); }, 150, 150),
      prechargement_(
          "préchargement des sons", [this] { prechargerSons(); }, 20'000, 180'000) {}

Lecteur::~Lecteur() {
  arreter();
}

void Lecteur::demarrer() {
  {
    std::lock_guard<std::mutex> g(filMu_);
    // A second call, or a call after arreter(), changes nothing and does not restart the two
    // periodic tasks either.
    if (fil_.joinable() || filArret_) return;
    fil_ = std::thread([this] { boucleFil(); });
  }
  surveillance_.demarrer();
  prechargement_.demarrer();
}

void Lecteur::arreterPrechargement() {
  prechargement_.arreter();
}

// The order matters: refuse new sounds, stop the surveillance while the sound thread can still
// answer it, close the open sounds on that thread, and only then end it.
void Lecteur::arreter() {
  std::vector<std::string> ouverts;
  {
    std::lock_guard<std::mutex> g(mu_);
    arret_ = true;
    for (const auto& [alias, a] : actifs_) ouverts.push_back(alias);
    actifs_.clear();
    cv_.notify_all();
  }
  surveillance_.arreter();
  bool filLance;
  {
    std::lock_guard<std::mutex> g(filMu_);
    filLance = fil_.joinable();
  }
  // If the thread was never started, surLeFil() would wait for work that nobody runs.
  if (filLance && !ouverts.empty())
    surLeFil([&] {
      for (const auto& alias : ouverts) {
        son_.arreter(alias);
        son_.fermer(alias);
      }
    });
  std::thread fil;  // un seul appelant le rejoint
  {
    std::lock_guard<std::mutex> g(filMu_);
    filArret_ = true;
    if (fil_.joinable()) {
      fil = std::move(fil_);
    } else {
      // Jamais démarré : ce qui attendait le fil rend la main sans avoir couru.
      for (auto& t : travaux_) *t.fait = true;
      travaux_.clear();
    }
    filCv_.notify_all();
  }
  // Joined without filMu_, which boucleFil() needs in order to finish.
  if (fil.joinable()) fil.join();
}

// Runs f on the sound thread and waits for it, so f may capture the caller's locals by reference.
// False means that f never ran; an exception in f is logged and still gives true. Calling this
// from the sound thread itself would block forever.
bool Lecteur::surLeFil(std::function<void()> f) {
  bool fait = false, couru = false;
  std::unique_lock<std::mutex> l(filMu_);
  filCv_.wait(l, [&] { return filArret_ || travaux_.size() < placesFil; });
  if (filArret_) return false;
  travaux_.push_back({[&, f = std::move(f)] {
                        try {
                          f();
                        } catch (const std::exception& ex) {
                          journal("son : %s", ex.what());
                        }
                        couru = true;
                      },
                      &fait});
  filCv_.notify_all();
  filCv_.wait(l, [&] { return fait; });
  return couru;
}

void Lecteur::boucleFil() {
  std::unique_lock<std::mutex> l(filMu_);
  while (true) {
    filCv_.wait(l, [&] { return filArret_ || !travaux_.empty(); });
    // Leaves only once the queue is empty, so work accepted before the stop still runs.
    if (travaux_.empty()) break;  // arrêt, et plus rien d'attendu
    Travail t = std::move(travaux_.front());
    travaux_.pop_front();
    l.unlock();
    t.f();
    // `fait` lives on the caller's stack: it is set under filMu_ and not touched afterwards, since
    // the caller may then return.
    l.lock();
    *t.fait = true;
    filCv_.notify_all();
  }
}

// Called with mu_ held. ticketServi_ moved on when the token was taken, so the next ticket can go
// as soon as this flag drops.
void Lecteur::rendreJeton() {
  jetonPris_ = false;
  cv_.notify_all();
}

// Returns the failure text, or nothing once the sound has started.
std::optional<std::string> Lecteur::jouer(const std::string& reference, bool attendre, double volume) {
  std::string fichier;
  try {
    // Resolved before taking mu_ or a ticket, so a slow download holds up neither the queue nor
    // the surveillance.
    fichier = fichierSon(reference);
  } catch (const Erreur& e) {
    return std::string(e.what());
  }
  if (!existe(fichier)) return std::string(sonIntrouvable);
  // Read once and kept in Actif: changing the setting during a sound can neither lose a token nor
  // return one that was not taken.
  const bool file = magasin_.reglageVrai("sons.file");
  std::string alias;
  {
    std::unique_lock<std::mutex> l(mu_);
    if (arret_) return std::string(lecteurArrete);
    if (file) {
      // Un seul son à la fois, sans limite d'attente, dans l'ordre des demandes.
      uint64_t ticket = ticketSuivant_++;
      ++enFile_;
      // If A asks before B, B needs both A's ticket to be served and A's token to be returned.
      // This keeps the order even though notify_all wakes everyone.
      cv_.wait(l, [&] { return arret_ || (!jetonPris_ && ticketServi_ == ticket); });
      --enFile_;
      if (arret_) return std::string(lecteurArrete);
      jetonPris_ = true;
      ++ticketServi_;
    }
    alias = "kyv" + std::to_string(++n_);
  }
  std::optional<std::string> echec;
  const int niveau = niveauDe(volume);
  bool couru = surLeFil([&] {
    if (!son_.ouvrir(alias, fichier)) {
      echec = "Windows n'arrive pas à lire ce son";
      return;
    }
    son_.volume(alias, niveau);  // refusé : le son joue au volume du périphérique
    if (!son_.jouer(alias)) {
      // This alias never reaches actifs_, so surveiller() would not close it.
      son_.fermer(alias);
      echec = "Windows n'arrive pas à jouer ce son";
    }
  });
  if (!couru) echec = lecteurArrete;
  std::unique_lock<std::mutex> l(mu_);
  if (echec) {
    // No surveillance will return the token for a sound that failed to start; keeping it would
    // block the queue.
    if (file) rendreJeton();
    return echec;
  }
  if (arret_) return std::string(lecteurArrete);
  // From here on, surveiller() is in charge of closing the sound and returning its token.
  actifs_[alias] = Actif{file};
  if (attendre) {
    int64_t echeance = horloge().maintenant() + attenteMaxMs;
    // Fini quand la surveillance l'a fermé ; après 300 s le son continue sans nous.
    ++attendentFin_;
    horloge().attendreJusqua(l, cv_, echeance, [&] { return arret_ || !actifs_.count(alias); });
    --attendentFin_;
  }
  return std::nullopt;
}

void Lecteur::toutArreter() {
  std::vector<std::string> aliases;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (const auto& [alias, a] : actifs_) aliases.push_back(alias);
  }
  // Only stops the sounds: closing them and returning the token are left to surveiller(). Requests
  // waiting in the queue are not cancelled and take their turn afterwards.
  for (const auto& alias : aliases) surLeFil([&] { son_.arreter(alias); });
}

void Lecteur::surveiller() {
  std::vector<std::string> aliases;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (const auto& [alias, a] : actifs_) aliases.push_back(alias);
  }
  for (const auto& alias : aliases) {
    bool joue = false;
    // The check and the close share one job, so no other sound call slips in between.
    if (!surLeFil([&] {
          joue = son_.joue(alias);
          if (!joue) son_.fermer(alias);
        }))
      return;
    if (joue) continue;
    std::lock_guard<std::mutex> g(mu_);
    // Looked up again because mu_ was released meanwhile and arreter() may have emptied the map.
    auto it = actifs_.find(alias);
    if (it == actifs_.end()) continue;
    if (it->second.jeton) rendreJeton();
    actifs_.erase(it);
    cv_.notify_all();
  }
}

size_t Lecteur::actifs() const {
  std::lock_guard<std::mutex> g(mu_);
  return actifs_.size();
}

// Counts the requests waiting for the token, not the sound that holds it.
size_t Lecteur::enFile() const {
  std::lock_guard<std::mutex> g(mu_);
  return enFile_;
}

size_t Lecteur::attendentLaFin() const {
  std::lock_guard<std::mutex> g(mu_);
  return attendentFin_;
}

size_t Lecteur::attendentUnTelechargement() const {
  std::lock_guard<std::mutex> g(telMu_);
  return attendentTel_;
}

// Accepts a "/medias/" name, an absolute local path or a web address, and throws Erreur for the
// rest. Only the web case checks for the file; jouer() does so for the others.
std::string Lecteur::fichierSon(const std::string& reference) {
  const std::string ref(rogner(reference));
  if (ref.starts_with("\\\\") || ref.starts_with("//") || ref.starts_with("/\\") || ref.starts_with("\\/"))
    throw Erreur(400, sonPartage);
  // The explicit length 4 keeps the final NUL in the set; without it the view would end just
  // before.
  if (ref.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string::npos) throw Erreur(400, sonInvalide);
  if (ref.empty()) throw Erreur(400, "aucun son choisi");
  if (ref.starts_with("/medias/")) {
    std::string nom = ref.substr(8);
    // "/medias/a/b.mp3?v=2" becomes "a/b.mp3", then "b.mp3": only the last element counts, so the
    // path stays directly in the medias folder.
    nom = nom.substr(0, nom.find('?'));
    nom = nom.substr(nom.rfind('/') + 1);  // rfind npos + 1 = 0
    if (nom.empty() || nom == "." || nom == ".." || nom.find_first_of("\\/:") != std::string::npos)
      throw Erreur(400, sonInvalide);
    return dossier_ + "/medias/" + nom;
  }
  if (!adresseWeb(ref)) {
    if (ref.find("://") != std::string::npos || minusculesAscii(ref).starts_with("file:"))
      throw Erreur(400, sonInvalide);
    // Sous Linux, seul un chemin absolu désigne un fichier de ce PC.
    std::filesystem::path p = std::filesystem::path(ref).lexically_normal();
    if (!p.is_absolute()) throw Erreur(400, sonIntrouvable);
    return p.string();
  }
  const std::string dossierCache = dossier_ + "/cache/sons";
  // The hash covers the whole address, query included, so two addresses that differ only there get
  // separate files.
  const std::string cache = dossierCache + "/" + sha1Hexa(ref) + extensionSon(ref);
  off_t taille = 0;
  // An empty file counts as missing; any other is used without asking the server again.
  if (existe(cache, &taille) && taille > 0) return cache;

  // Un téléchargement par adresse à la fois : les autres demandes attendent son issue.
  std::shared_ptr<Telechargement> t;
  bool moi = false;
  {
    std::lock_guard<std::mutex> g(telMu_);
    // The first to arrive finds a null entry, fills it and does the download. The others keep the
    // shared pointer, which stays valid after the entry is erased.
    auto& place = telechargements_[cache];
    if (!place) {
      place = std::make_shared<Telechargement>();
      moi = true;
    }
    t = place;
  }
  if (!moi) {
    std::unique_lock<std::mutex> l(telMu_);
    ++attendentTel_;
    telCv_.wait(l, [&] { return t->fini; });
    --attendentTel_;
    if (!t->erreur.empty()) throw Erreur(400, t->erreur);
    return t->chemin;
  }
  // The error is kept rather than thrown at once, so that the waiting requests are released first.
  std::string erreur;
  try {
    // Un autre vient peut-être de finir avant notre inscription.
    if (!(existe(cache, &taille) && taille > 0)) telecharger(ref, cache);
  } catch (const Erreur& ex) {
    erreur = ex.what();
  } catch (const std::exception& ex) {
    journal("son : téléchargement de %s : %s", ref, ex.what());
    erreur = sonPasTelecharge;
  }
  {
    std::lock_guard<std::mutex> g(telMu_);
    t->fini = true;
    t->chemin = cache;
    t->erreur = erreur;
    // Erased after a failure too, so the next request tries again.
    telechargements_.erase(cache);
  }
  telCv_.notify_all();
  if (!erreur.empty()) throw Erreur(400, erreur);
  return cache;
}

void Lecteur::telecharger(const std::string& adresse, const std::string& chemin) {
  creerDossiers(chemin.substr(0, chemin.rfind('/')));
  RequeteSortante r;
  r.url = adresse;
  r.delaiConnexionMs = 6'000;
  r.delaiTLSMs = 6'000;
  r.delaiEntetesMs = 8'000;
  r.delaiTotalMs = 15'000;
  r.tailleMax = tailleMaxSon;
  // Hors instance de test, seules les adresses publiques se téléchargent.
  r.publiquesSeulement = !instanceDeTest();
  r.redirectionsMax = 2;
  std::string e;
  // The oversize case is recognised by the exact text left in `e`; if that wording changes, the
  // general message is given instead.
  auto rep = envoyerRequete(r, &e);
  if (!rep) {
    // Un son trop gros est refusé : jamais gardé coupé dans le cache.
    if (e == "réponse trop grosse") throw Erreur(400, "le son dépasse 30 Mio");
    throw Erreur(400, sonPasTelecharge);
  }
  if (rep->statut != 200) throw Erreur(400, formater("le son est introuvable (%d)", rep->statut));
  if (!ecrireCache(chemin, rep->corps)) throw Erreur(400, sonPasTelecharge);
}

// Addresses are collected under the store's shared lock and downloaded after its release, as each
// download may take up to 15 s. Duplicates are dropped and disabled reactions are included.
void Lecteur::prechargerSons() {
  std::vector<std::string> adresses;
  {
    std::set<std::string> vues;
    std::shared_lock<std::shared_mutex> g(magasin_.mu);
    for (const Scene& s : magasin_.scenes)
      for (const Json& regle : s.regles) {
        const Json* reactions = chemin(regle, "reactions");
        if (!reactions || !reactions->is_array()) continue;
        for (const Json& r : *reactions) {
          if (!r.is_object() || texte(r, "type") != "son") continue;
          std::string url(rogner(texte(r, "url")));
          if (adresseWeb(url) && vues.insert(url).second) adresses.push_back(url);
        }
      }
  }
  for (const auto& url : adresses) {
    {
      // Checked between two downloads; the one in progress runs to its end.
      std::lock_guard<std::mutex> g(mu_);
      if (arret_) return;
    }
    try {
      fichierSon(url);
    } catch (const std::exception&) {
      // réessayé au prochain tour
    }
  }
}

void brancherSon(ContexteRegles& ctx) {
  // The multiplicity is ignored: one execution plays the sound once, whatever the count.
  ctx.executeur.brancher("son", [&ctx](const Json& reaction, const Evt&, int64_t) -> Issue {
    double v = nombre(reaction, "volume");
    if (v <= 0) v = 100;
    // A reaction at 50 with "sons.volume" at 80 gives 0.4, which is level 400.
    double volume = v / 100 * ctx.magasin.reglageNombre("sons.volume") / 100;
    return ctx.lecteur.jouer(texte(reaction, "url"), vrai(reaction, "attendre"), volume);
  });
}

void routesSons(const AjouterRoute& api, ContexteRegles& ctx) {
  api("/api/sons/", [&ctx](Reponse& rep, const Requete& req, const std::vector<std::string>& segments) {
    if (segments.size() >= 2 && segments[1] == "arreter") {
      ctx.lecteur.toutArreter();
      return repondre(rep, Json{{"ok", true}});
    }
    Json corps;
    lireCorps(req, corps);  // un corps illisible laisse l'adresse vide
    std::string url = texteChamp(corps, "url");
    double volume = nombreChamp(corps, "volume");
    // Only 0 becomes 100 here; a negative volume ends up as silence in niveauDe().
    if (volume == 0) volume = 100;
    // Does not wait for the end of the sound, but with "sons.file" on, the reply still waits for
    // the sound's turn.
    auto echec =
        ctx.lecteur.jouer(url, false, ctx.magasin.reglageNombre("sons.volume") * (volume / 100) / 100);
    if (echec) return erreur(rep, 400, *echec);
    repondre(rep, Json{{"ok", true}});
  });
}

}  // namespace kyv
