/*
 * Downloads a signed game package, unpacks it into the engine folder and records its version in a
 * marker file. installer() lets one pass run at a time, whether it comes from the periodic watcher
 * or from the HTTP route. passe() then checks the signature of the description sheet, compares
 * versions, downloads, stops the engine, extracts and writes the marker. The marker is removed
 * before extraction and written last, so a broken install isn't mistaken for a finished one.
 * Progress lives in fields under mu_ that publique() copies for the page, while arret_ cuts a
 * running download so that arreter() can join the threads.
 */
#include "games/paquet_jeux.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/accesseurs.h"
#include "core/edition.h"
#include "core/empreinte.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "games/dossier_qvn.h"
#include "server/client_http.h"

namespace kyv {

namespace fs = std::filesystem;

namespace {

constexpr int64_t premiereVeilleMs = 20'000;
constexpr int64_t periodeVeilleMs = 3'600'000;
constexpr int64_t attenteArretMs = 1'500;
constexpr int64_t attenteRouteMs = 300;
constexpr size_t limiteFiche = 65'536;
constexpr size_t limiteSignature = 4096;
// Le site suit ses propres renvois (miroirs), comme pour ses autres fichiers.
constexpr int redirectionsSite = 10;
// Digits stop being added once the number reaches this value, so it stays below 1 000 000 000 and
// can't overflow: "1234567890123" reads as 123456789.
constexpr uint64_t plafondVersion = 100'000'000;

const char* const nomMarqueur = "version-paquet.txt";
const char* const refuseIci = "Le moteur des jeux de ce PC est géré à part";

// e is either an errno or the value of a filesystem error_code.
std::string erreurSysteme(const char* quoi, const std::string& chemin, int e) {
  return std::string(quoi) + " " + chemin + " : " + std::strerror(e);
}

// Each run of digits is one number and everything else separates: "v1.12-b3" gives 1, 12, 3, and a
// text without digits gives an empty list.
std::vector<uint64_t> nombresDe(std::string_view s) {
  std::vector<uint64_t> r;
  for (size_t i = 0; i < s.size();) {
    if (s[i] < '0' || s[i] > '9') {
      ++i;
      continue;
    }
    uint64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (n < plafondVersion) n = n * 10 + static_cast<uint64_t>(s[i] - '0');
    r.push_back(n);
  }
  return r;
}

// Le chemin propre, sans "/" final (sauf la racine).
std::string cheminPropre(const std::string& p) {
  // Works on the text alone: "/a/b/../c/" becomes "/a/c", links aren't resolved and the path need
  // not exist.
  std::string s = fs::path(p).lexically_normal().generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A file that can't be opened gives "", which telechargerPaquet() sees as a different hash and so
// downloads.
std::string empreinteChemin(const std::string& chemin) {
  int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string e = empreinteDescripteur(fd);
  ::close(fd);
  return e;
}

void attendreHorloge(int64_t ms) {
  attendrePendant(ms);
}

// --- lecture du ZIP par le descripteur revérifié ---

struct FluxZip {
  // The read position is kept here and passed to pread(), so the descriptor's own offset, which
  // hashing may have moved, plays no part.
  int fd = -1;
  uint64_t taille = 0;
  uint64_t position = 0;
  int erreur = 0;
};

// Ignores the file name minizip passes and returns the prepared FluxZip, so the archive isn't
// reopened by path and the bytes read come from the hashed descriptor.
voidpf ouvrirFlux(voidpf opaque, const void*, int) {
  return opaque;
}

// Loops because pread() may return less than asked. A short result means end of file or an error,
// and erreurFlux() tells minizip which.
uLong lireFlux(voidpf, voidpf flux, void* tampon, uLong n) {
  auto* f = static_cast<FluxZip*>(flux);
  uLong lus = 0;
  while (lus < n) {
    ssize_t r = ::pread(f->fd, static_cast<char*>(tampon) + lus, n - lus, static_cast<off_t>(f->position));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) f->erreur = errno;
    if (r <= 0) break;
    lus += static_cast<uLong>(r);
    f->position += static_cast<uint64_t>(r);
  }
  return lus;
}

uLong ecrireFlux(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T positionFlux(voidpf, voidpf flux) {
  return static_cast<FluxZip*>(flux)->position;
}

// The offset is unsigned, so from the end it counts backwards: with a size of 1000, an offset of
// 22 gives position 978.
long placerFlux(voidpf, voidpf flux, ZPOS64_T decalage, int origine) {
  auto* f = static_cast<FluxZip*>(flux);
  uint64_t base = origine == ZLIB_FILEFUNC_SEEK_SET   ? 0
                  : origine == ZLIB_FILEFUNC_SEEK_CUR ? f->position
                                                      : f->taille;
  // La taille est celle qui a été vérifiée, pas celle que le fichier aurait prise depuis.
  if (origine == ZLIB_FILEFUNC_SEEK_END && decalage > f->taille) return -1;
  f->position = origine == ZLIB_FILEFUNC_SEEK_END ? base - decalage : base + decalage;
  return 0;
}

int fermerFlux(voidpf, voidpf) {
  return 0;  // le descripteur appartient au paquet vérifié
}

int erreurFlux(voidpf, voidpf flux) {
  return static_cast<FluxZip*>(flux)->erreur;
}

// Le ZIP ouvert en lecture, revérifié, tenu pendant tout le déballage.
class PaquetVerifie {
 public:
  // Failures are stored, not thrown: the caller must see an empty erreur() before using fd().
  PaquetVerifie(const std::string& fichier, int64_t taille, const std::string& sha256) {
    if (taille < 1 || !empreinteValide(sha256)) {
      erreur_ = "taille ou empreinte du paquet absente : refusé";
      return;
    }
    // Sous Linux, rien n'interdit à un autre écrivain du même utilisateur
    // d'écrire pendant qu'on le tient : le déballage lit ce qui a été haché, par
    // ce même descripteur.
    fd_ = ::open(fichier.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
      erreur_ = std::string("paquet des jeux introuvable ou en cours d'écriture : ") + std::strerror(errno);
      return;
    }
    struct stat st {};
    // Checks the open descriptor, not the path, so type, size and hash all concern the same file.
    // Size goes first because it is cheaper than hashing.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != taille) {
      erreur_ = "la taille du paquet des jeux a changé depuis sa vérification : refusé";
      return;
    }
    if (empreinteDescripteur(fd_) != minusculesAscii(sha256))
      erreur_ = "l'empreinte du paquet des jeux a changé depuis sa vérification : refusé";
  }
  ~PaquetVerifie() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns the descriptor; a copy would close it twice.
  PaquetVerifie(const PaquetVerifie&) = delete;
  PaquetVerifie& operator=(const PaquetVerifie&) = delete;

  const std::string& erreur() const { return erreur_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string erreur_;
};

// The high byte of version tells which system wrote the entry. For 3 and 19 the upper 16 bits of
// external_fa hold the Unix mode: 0x41ED0000 gives 040755, a directory. Failing that, a trailing
// slash or backslash decides.
bool dossierDeEntree(const std::string& nom, const unz_file_info64& info) {
  const uLong systeme = info.version >> 8;
  const bool unix = systeme == 3 || systeme == 19;
  if (unix && S_ISDIR(static_cast<mode_t>(info.external_fa >> 16))) return true;
  if ((info.external_fa & 0x10) != 0 && !unix) return true;  // attribut dossier de MS-DOS
  return !nom.empty() && (nom.back() == '/' || nom.back() == '\\');
}

// Un programme du paquet (node, scripts) garde ses droits d'exécution ; rien d'autre.
mode_t modeDeEntree(const unz_file_info64& info) {
  const uLong systeme = info.version >> 8;
  // Just the owner's execute bit is taken from the archive: 0x81ED0000 (0100755) gives 0755 and
  // 0x81A40000 (0100644) gives 0644. Other bits, such as set-uid, are dropped.
  if ((systeme == 3 || systeme == 19) && ((info.external_fa >> 16) & S_IXUSR)) return 0755;
  return 0644;
}

// Copies the entry the archive is currently placed on and returns "" on success. On failure the
// first error is kept and a partly written file stays, to be overwritten by a later pass.
std::string copierEntree(unzFile zip, const std::string& destination, mode_t mode) {
  if (int e = unzOpenCurrentFile(zip); e != UNZ_OK)
    return "entrée illisible dans le paquet (" + std::to_string(e) + ") : " + destination;
  // Une entrée n'est jamais un lien : un lien déjà là est remplacé par un fichier.
  struct stat st {};
  // lstat() looks at the link itself, so the link is removed, not its target. O_NOFOLLOW then
  // makes the open fail if a link is put back in between.
  if (::lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(destination.c_str());
  int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    // The message is built before closing the entry, which could change errno.
    std::string e = erreurSysteme("écriture de", destination, errno);
    unzCloseCurrentFile(zip);
    return e;
  }
  std::vector<char> tampon(1 << 18);
  std::string erreur;
  for (;;) {
    int n = unzReadCurrentFile(zip, tampon.data(), static_cast<unsigned>(tampon.size()));
    if (n < 0) {
      erreur = "lecture du paquet (" + std::to_string(n) + ") : " + destination;
      break;
    }
    if (n == 0) break;
    if (!ecrireToutFd(fd, std::string_view(tampon.data(), static_cast<size_t>(n)))) {
      erreur = erreurSysteme("écriture de", destination, errno);
      break;
    }
  }
  // Some write errors show up only at close(), so its result counts too, unless an earlier error
  // explains the failure.
  if (::close(fd) != 0 && erreur.empty()) erreur = erreurSysteme("écriture de", destination, errno);
  // La fermeture contrôle le CRC de l'entrée entière.
  if (int e = unzCloseCurrentFile(zip); e != UNZ_OK && erreur.empty())
    erreur = "entrée abîmée dans le paquet (" + std::to_string(e) + ") : " + destination;
  return erreur;
}

// Also catches drive forms such as "C:/x" and "C:x". The cast is needed because isalpha() is
// undefined for negative char values.
bool absolu(const std::string& nom) {
  if (!nom.empty() && nom[0] == '/') return true;
  return nom.size() >= 2 && nom[1] == ':' && std::isalpha(static_cast<unsigned char>(nom[0]));
}

}  // namespace

std::optional<FichePaquetJeux> lireFichePaquetJeux(std::string_view octets) {
  // With false as third argument, bad JSON gives a discarded value instead of an exception.
  Json j = Json::parse(octets, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto texteDe = [&](const char* cle) -> std::optional<std::string> {
    auto it = j.find(cle);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  FichePaquetJeux f;
  auto version = texteDe("version"), fichier = texteDe("fichier"), sha = texteDe("sha256");
  auto taille = j.find("taille");
  // The size must be a JSON integer: "12" in quotes or 12.0 is refused.
  if (!version || !fichier || !sha || taille == j.end() || !taille->is_number_integer()) return std::nullopt;
  f.version = *version;
  f.fichier = *fichier;
  f.sha256 = *sha;
  f.taille = taille->get<int64_t>();
  // The file name is joined to the site's base address, so a slash or backslash, which could lead
  // elsewhere, is refused.
  if (f.version.empty() || f.fichier.empty() || f.fichier.find_first_of("/\\") != std::string::npos ||
      f.taille <= 0 || !empreinteValide(f.sha256))
    return std::nullopt;
  return f;
}

// Compares number by number, missing ones counting as 0: "1.10" beats "1.9", and "1.2" equals
// "1.2.0", which gives false. Without digits a is never newer, while "1" is newer than an empty b.
bool versionPlusRecente(std::string_view a, std::string_view b) {
  std::vector<uint64_t> x = nombresDe(a), y = nombresDe(b);
  if (x.empty()) return false;
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    uint64_t u = i < x.size() ? x[i] : 0, v = i < y.size() ? y[i] : 0;
    if (u != v) return u > v;
  }
  return false;
}

// A missing marker and a blank one both give "", which passe() takes as a reason to install.
std::string versionPaquetInstallee(const std::string& dossier) {
  auto t = lireFichier(dossier + "/" + nomMarqueur);
  return t ? std::string(rogner(*t)) : std::string();
}

std::string renommerPatient(const std::string& de, const std::string& vers,
                            const std::function<void(int64_t)>& pause) {
  std::string erreur;
  for (int essai = 0; essai < essaisRenommage; ++essai) {
    // The pause comes before each retry, so there is none after the first success or the last
    // failure, whose error is the one returned.
    if (essai > 0) pause(pauseRenommageMs);
    if (std::rename(de.c_str(), vers.c_str()) == 0) return "";
    erreur = erreurSysteme("renommage de", de, errno);
  }
  return erreur;
}

std::string telechargerPaquet(const std::string& url, const std::string& fichier, int64_t taille,
                              const std::string& sha256, const std::function<bool(int64_t)>& compteur,
                              const std::function<void(int64_t)>& pause, int64_t delaiMs) {
  const std::string attendue = minusculesAscii(sha256);
  // A file already complete from an earlier pass is reused without a request, and compteur isn't
  // called.
  if (empreinteChemin(fichier) == attendue) return "";

  // The data takes its final name only after its size and hash match.
  const std::string partiel = fichier + ".partiel";
  const int64_t plafond = taille + 1;  // un octet de trop suffit à refuser
  int fd = -1;
  std::string erreurCreation;
  bool copieRatee = false;
  int64_t copies = 0;
  Sha256 hache;
  RequeteSortante rq;
  rq.url = url;
  rq.entetes = {{"User-Agent", "KYV/" KYV_VERSION}};
  rq.delaiTotalMs = delaiMs;
  rq.redirectionsMax = redirectionsSite;
  // The partial file is created on a 200 answer alone, so an error page isn't written to disk.
  rq.debutCorps = [&](int statut) {
    if (statut != 200) return false;
    fd = ::open(partiel.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) erreurCreation = erreurSysteme("écriture de", partiel, errno);
    return fd >= 0;
  };
  rq.puitsCorps = [&](std::string_view morceau) {
    // With a size of 1000 the cap is 1001: after 990 bytes, a block of 50 is cut to 11, the
    // transfer stops, and 1001 bytes don't match.
    morceau = morceau.substr(0, static_cast<size_t>(plafond - copies));
    if (!ecrireToutFd(fd, morceau)) {
      copieRatee = true;
      return false;
    }
    hache.ajouter(morceau.data(), morceau.size());
    copies += static_cast<int64_t>(morceau.size());
    // A false from compteur is a request to stop, handled like a cut connection.
    if (!compteur(copies)) {
      copieRatee = true;
      return false;
    }
    return copies < plafond;
  };
  std::string erreurReseau;
  auto rep = envoyerRequete(rq, &erreurReseau);
  // Pas de fsync : un fichier abîmé par un arrêt brutal n'a pas l'empreinte et se retélécharge.
  if (fd >= 0 && ::close(fd) != 0) copieRatee = true;
  auto echec = [&](std::string e) {
    if (fd >= 0) ::unlink(partiel.c_str());
    return e;
  };
  // Tested first because refusing the body may also leave rep empty, and the real cause would then
  // read as a cut connection.
  if (!erreurCreation.empty()) return echec(erreurCreation);
  if (!rep || copieRatee) return echec("connexion coupée");
  if (rep->statut != 200) return echec("le site répond " + std::to_string(rep->statut));
  if (copies != taille || hache.hexa() != attendue) return echec("fichier abîmé pendant le téléchargement");
  std::error_code ec;
  fs::remove(fichier, ec);
  return renommerPatient(partiel, fichier, pause);
}

// Returns "" once the whole archive is extracted. On error, files already written stay in place,
// which is why the caller removes the marker beforehand.
std::string extraireZip(const std::string& fichier, int64_t taille, const std::string& sha256,
                        const std::string& cible) {
  PaquetVerifie paquet(fichier, taille, sha256);
  if (!paquet.erreur().empty()) return paquet.erreur();
  FluxZip flux{paquet.fd(), static_cast<uint64_t>(taille)};
  zlib_filefunc64_def fonctions{ouvrirFlux, lireFlux,   ecrireFlux, positionFlux,
                                placerFlux, fermerFlux, erreurFlux, &flux};
  unzFile zip = unzOpen2_64(fichier.c_str(), &fonctions);
  if (!zip) return "paquet des jeux illisible : ce n'est pas une archive ZIP";
  // Declared after paquet and flux, so it is destroyed before them: unzClose() still finds its
  // stream and open descriptor.
  std::unique_ptr<void, int (*)(unzFile)> tenu(zip, unzClose);

  std::error_code ec;
  const std::string base = cheminPropre(fs::absolute(cible, ec).string());
  int e = unzGoToFirstFile(zip);
  for (; e == UNZ_OK; e = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    // The first call gives the length of the name, the second fills it, with one more byte for the
    // terminator.
    if ((e = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0)) != UNZ_OK) break;
    std::string nom(info.size_filename, '\0');
    if ((e = unzGetCurrentFileInfo64(zip, &info, nom.data(), static_cast<uLong>(nom.size() + 1), nullptr, 0,
                                     nullptr, 0)) != UNZ_OK)
      break;
    nom.resize(std::strlen(nom.c_str()));
    // Backslashes become slashes before the checks, so "a\..\..\b" is seen as a path that climbs
    // out.
    std::string barres = nom;
    for (char& c : barres)
      if (c == '\\') c = '/';
    std::string_view coeur = barres;
    while (!coeur.empty() && coeur.front() == '/') coeur.remove_prefix(1);
    while (!coeur.empty() && coeur.back() == '/') coeur.remove_suffix(1);
    // Le marqueur ne vient jamais que du programme.
    if (minusculesAscii(coeur) == nomMarqueur) continue;
    // Joint en texte : un nom absolu ne remplace pas la cible, il est refusé.
    const std::string destination = cheminPropre(base + "/" + barres);
    // With base "/d/jeux", "a/../b" gives "/d/jeux/b" and passes, while "../x" gives "/d/x" and is
    // refused. Adding "/" to the prefix also refuses the neighbour "/d/jeux2/x".
    if (absolu(barres) || (destination != base && !destination.starts_with(base + "/")))
      return "chemin refusé dans le paquet : " + nom;
    if (dossierDeEntree(nom, info)) {
      fs::create_directories(destination, ec);
      if (ec) return erreurSysteme("création de", destination, ec.value());
      continue;
    }
    // An archive may list a file without an entry for its folder.
    fs::create_directories(fs::path(destination).parent_path(), ec);
    if (ec) return erreurSysteme("création de", destination, ec.value());
    if (std::string r = copierEntree(zip, destination, modeDeEntree(info)); !r.empty()) return r;
  }
  // The normal end has its own code; any other value means that reading or moving on failed.
  if (e != UNZ_END_OF_LIST_OF_FILE) return "paquet des jeux illisible (" + std::to_string(e) + ")";
  return "";
}

// --- l'installeur ---

PaquetJeux::PaquetJeux(std::string racine, plateforme::Dossiers& dossiers, Liens l)
    : liens([&l] {
        // Filled in before liens is stored, so the code below can call liens.pause without testing
        // it.
        if (!l.pause) l.pause = attendreHorloge;
        return std::move(l);
      }()),
      veille(
          "paquet-jeux", [this] { installer(false); }, premiereVeilleMs, periodeVeilleMs),
      racine_(std::move(racine)),
      dossiers_(dossiers) {}

// The threads use this object, so they must be joined before its members go.
PaquetJeux::~PaquetJeux() {
  arreter();
}

void PaquetJeux::arreter() {
  // Set first: compteur then returns false, so a running download ends early and the joins below
  // are shorter.
  arret_ = true;
  veille.arreter();
  std::vector<std::thread> fils;
  {
    // The threads are taken out under the lock and joined outside it; a second call finds an empty
    // list.
    std::lock_guard<std::mutex> g(filsMu_);
    fils.swap(fils_);
  }
  for (auto& f : fils)
    if (f.joinable()) f.join();
}

std::string PaquetJeux::cible() {
  if (instanceDeTest())
    if (std::string r = variable("KYV_QVN_RACINE"); !r.empty()) return r;
  return dossiers_.donneesLocales() + "/QVN Studio/QVN Playhouse";
}

std::string PaquetJeux::fichierPaquet() const {
  return racine_ + "/jeux/SOLK-Jeux.zip";
}

// No engine found means yes, and an admin folder means no. Any other engine must carry the marker
// or sit at cible(); that second test lets a broken install, whose marker is gone, be repaired.
bool PaquetJeux::permis() {
  if (editionAdmin()) return false;
  if (instanceDeTest() && variable("KYV_JEUX_ESSAI") != "1") return false;
  const std::string r = liens.racineTrouvee();
  if (r.empty() || !estRacineQVN(r)) return true;
  if (editionQVN(r).nom == "admin") return false;
  // Un moteur installé autrement (sans marqueur, ailleurs) n'est pas le nôtre.
  return !versionPaquetInstallee(r).empty() || cheminPropre(r) == cheminPropre(cible());
}

bool PaquetJeux::demarrer() {
  if (!permis()) return false;
  veille.demarrer();
  return true;
}

// Takes mu_, so it must not be called with that lock held.
void PaquetJeux::poser(const std::string& etat, const std::string& message) {
  {
    std::lock_guard<std::mutex> g(mu_);
    etat_ = etat;
    message_ = message;
  }
  if (etat == "erreur") journal("jeux : %s", message);
}

bool PaquetJeux::installationEnCours() {
  std::lock_guard<std::mutex> g(mu_);
  // The checking stage isn't counted: nothing on disk has changed yet.
  return enCours_ && (etat_ == "installation" || etat_ == "telechargement");
}

Json PaquetJeux::publique() {
  Json v;
  {
    std::lock_guard<std::mutex> g(mu_);
    v = Json{{"etat", etat_},   {"message", message_}, {"fait", fait_},
             {"total", total_}, {"version", version_}, {"enCours", enCours_}};
  }
  // Le disque après l'état : un "pret" lu ne va jamais avec l'ancien marqueur.
  v["installe"] = versionPaquetInstallee(cible());
  // Done with mu_ released, since this and permis() call functions supplied through liens.
  const std::string r = liens.racineTrouvee();
  v["present"] = !r.empty() && estRacineQVN(r);
  v["permis"] = permis();
  return v;
}

// An empty result doesn't prove an installation: it also means another pass is running, the
// version is current, or the update was put off.
std::string PaquetJeux::installer(bool force) {
  if (!permis()) return "le moteur des jeux de ce PC est géré à part";
  {
    std::lock_guard<std::mutex> g(mu_);
    if (enCours_) return "";
    enCours_ = true;
  }
  // Run without mu_, which poser() and the download counter lock; enCours_ alone keeps a second
  // pass out.
  std::string r = passe(force);
  std::lock_guard<std::mutex> g(mu_);
  enCours_ = false;
  return r;
}

void PaquetJeux::installerEnFond() {
  // The lock covers both the test and the addition, so arreter() either finds the new thread in
  // the list or prevents it. The pass is forced, so it doesn't wait for the end of a live.
  std::lock_guard<std::mutex> g(filsMu_);
  if (arret_) return;
  // Les passes finies laissent leur fil : on ne les garde pas au-delà.
  fils_.emplace_back([this] { installer(true); });
}

std::string PaquetJeux::passe(bool force) {
  poser("verification", "Je cherche le paquet des jeux…");
  const std::string base = liens.base();
  std::string fiche;
  if (std::string e = liens.lireDocument(base + "/solk-jeux.json", limiteFiche, fiche); !e.empty()) {
    poser(
        "erreur",
        "Le site de téléchargement des jeux ne répond pas : vérifie ta connexion à internet, puis réessaie");
    return e;
  }
  std::string signature;
  // The signature covers the raw bytes received, so it is checked before they are parsed. A
  // signature that can't be fetched is treated like a wrong one.
  if (!liens.lireDocument(base + "/solk-jeux.json.sig", limiteSignature, signature).empty() ||
      !liens.signatureValide(fiche, signature)) {
    poser("erreur", "Le paquet des jeux n'est pas signé correctement : rien n'a été installé");
    return "signature invalide";
  }
  auto f = lireFichePaquetJeux(fiche);
  if (!f) {
    poser("erreur", "La fiche du paquet des jeux est illisible");
    return "fiche illisible";
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    version_ = f->version;
  }
  const std::string c = cible();
  const std::string marqueur = versionPaquetInstallee(c);
  const bool moteur = estRacineQVN(c);
  // A missing server script or marker leads to a new install whatever the version. With both
  // present, sheet "1.4.0" against marker "1.4" changes nothing.
  if (moteur && !marqueur.empty() && !versionPlusRecente(f->version, marqueur)) {
    poser("pret", "Les jeux sont installés");
    return "";
  }
  // Just an update waits, and a later watcher pass tries again. A first install goes ahead during
  // a live, as there is no engine to interrupt.
  if (moteur && !force && (liens.enDirect() || liens.jeuLance())) {
    poser("pret", "Une mise à jour des jeux attend la fin de ton live");
    return "";
  }
  creerDossiers(racine_ + "/jeux");
  {
    std::lock_guard<std::mutex> g(mu_);
    // Reset before the state changes, so the page doesn't show the previous pass's amounts as this
    // download's.
    fait_ = 0;
    total_ = f->taille;
  }
  poser("telechargement", "Téléchargement des jeux…");
  const std::string zip = fichierPaquet();
  auto compteur = [this](int64_t n) {
    std::lock_guard<std::mutex> g(mu_);
    fait_ = n;
    return !arret_.load();
  };
  if (std::string e =
          telechargerPaquet(base + "/" + f->fichier, zip, f->taille, f->sha256, compteur, liens.pause);
      !e.empty()) {
    poser("erreur", "Le téléchargement des jeux a échoué : " + e);
    return e;
  }
  poser("installation", "Installation des jeux…");
  // installationEnCours() has been true since the download began, so a supervisor that consults it
  // won't restart the engine. The pause leaves the processes time to end before their files are
  // replaced.
  if (moteur) {
    liens.arreterMoteur("mise à jour du moteur des jeux");
    liens.pause(attenteArretMs);
  }
  std::error_code ec;
  // From here until the marker is rewritten, any failure leaves the folder without a version and
  // the next permitted pass installs again.
  fs::remove(c + "/" + nomMarqueur, ec);
  if (std::string e = extraireZip(zip, f->taille, f->sha256, c); !e.empty()) {
    poser("erreur", "L'installation des jeux a échoué : " + e);
    return e;
  }
  if (auto e = ecrireFichierAtomique(c + "/" + nomMarqueur, f->version)) {
    poser("erreur", "L'installation des jeux a échoué : " + e->message);
    return e->message;
  }
  // Deleted after success alone: when extraction fails, the next pass finds the archive by its
  // hash and skips the download.
  fs::remove(zip, ec);
  journal("jeux : paquet %s installé dans %s", f->version, c);
  // Set before liens.tour(): with the state still at "installation", a supervisor pass that
  // consults installationEnCours() would return without launching the engine.
  poser("pret", "Les jeux sont installés");
  liens.tour();
  return "";
}

void routesPaquetJeux(const AjouterRoute& api, PaquetJeux& paquet) {
  // Holds paquet by reference, so it must outlive the routes. Requests other than the install POST
  // just read the state.
  auto route = [&paquet](Reponse& rep, const Requete& req, const std::vector<std::string>& s) {
    if (s.size() == 2 && s[1] == "installer" && req.methode == "POST") {
      // Tested here as well because the background thread drops the text installer() returns, and
      // the page would not learn of the refusal.
      if (!paquet.permis()) return erreur(rep, 409, refuseIci);
      paquet.installerEnFond();
      // La réponse montre déjà le premier état de la passe.
      paquet.liens.pause(attenteRouteMs);
    }
    repondre(rep, paquet.publique());
  };
  api("/api/jeux-paquet", route);
  api("/api/jeux-paquet/", route);
}

}  // namespace kyv
