/*
 * Stores uploaded media under names derived from their content and serves them back. An upload
 * arrives as Base64 text, raw bytes or a stream; its name is cleaned by nomMedia and its SHA-1
 * becomes the start of the file name. The bytes go to a temporary file in the media folder, which
 * is renamed only once complete, so a final name never shows a half-written file. Since new
 * content means a new name, servirMedia can let browsers cache a file for a year. Bad uploads are
 * reported by throwing Erreur with status 400.
 */
#include "server/medias.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/base64.h"
#include "core/empreinte.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/identifiants.h"
#include "core/texte.h"
#include "server/arbre_web.h"
#include "server/fichiers_statiques.h"
#include "server/gardes.h"

namespace kyv {

// The only extensions accepted, in lower case with their dot, as nomMedia compares them after
// lowering the given one.
const std::vector<std::string_view> extensionsMedias = {".mp3", ".mp4",  ".jpg",  ".jpeg", ".mov",
                                                        ".svg", ".ogg",  ".png",  ".wav",  ".gif",
                                                        ".m4a", ".webm", ".webp", ".apng", ".avif"};

namespace {

// Counted in bytes, without the hash prefix or the extension.
constexpr size_t longueurSouche = 40;

std::string dossierMedias(const std::string& dossierDonnees) {
  return dossierDonnees + "/medias";
}

bool caractereSouche(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// `quoi` is a set of characters, not a suffix: with "-." the text "a.-." becomes "a".
void rognerFin(std::string& s, std::string_view quoi) {
  while (!s.empty() && quoi.find(s.back()) != std::string_view::npos) s.pop_back();
}

// SHA-1 calculé au fil de la copie.
class Empreinte {
 public:
  Empreinte() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr) != 1)
      throw Erreur(400, "SHA-1 indisponible");
  }
  void ajouter(const char* p, size_t n) { EVP_DigestUpdate(ctx_.get(), p, n); }
  // To be called once, after the last ajouter: finalising ends the computation of this context.
  std::string hexaFinal() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), md, &n);
    return enHexa(md, n);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

std::string messageSysteme(const std::string& quoi, const std::string& chemin, int e) {
  return quoi + " " + chemin + " : " + std::strerror(e);
}

// Vide le dossier sur disque : le renommage survit à une coupure.
void synchroniserDossier(const std::string& dossier) {
  int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the file already has its final name, so a failure here does not fail the upload.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Any stat error counts as absent.
bool existe(const std::string& chemin) {
  struct stat st {};
  return ::stat(chemin.c_str(), &st) == 0;
}

// Fichier temporaire propre à un envoi : deux envois simultanés ne s'écrivent
// jamais l'un dans l'autre. Supprimé à la destruction s'il n'a pas été placé.
class Temporaire {
 public:
  explicit Temporaire(const std::string& dossier) {
    if (!creerDossiers(dossier)) throw Erreur(400, "création du dossier " + dossier + " impossible");
    // Same folder as the final file, so the rename stays within one file system and is atomic.
    chemin_ = dossier + "/envoi-" + idAleatoire() + ".tmp";
    // O_EXCL makes the open fail on an existing name instead of sharing that file. If it fails,
    // the constructor throws and the destructor does not run, so the other file is not deleted.
    fd_ = ::open(chemin_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Erreur(400, messageSysteme("écriture de", chemin_, errno));
  }
  ~Temporaire() {
    if (fd_ >= 0) ::close(fd_);
    // A non-empty path means the file was not placed, whether through an error or because the
    // target already existed.
    if (!chemin_.empty()) ::unlink(chemin_.c_str());
  }
  // A copy would close the descriptor and delete the file a second time.
  Temporaire(const Temporaire&) = delete;
  Temporaire& operator=(const Temporaire&) = delete;

  void ecrire(const char* p, size_t n) {
    while (n > 0) {
      // write() may take only part of the data: if it takes 60 bytes of 100, the next turn sends
      // the remaining 40. An interruption by a signal is simply retried.
      ssize_t e = ::write(fd_, p, n);
      if (e < 0) {
        if (errno == EINTR) continue;
        throw Erreur(400, messageSysteme("écriture de", chemin_, errno));
      }
      p += e;
      n -= static_cast<size_t>(e);
    }
  }

  // Vide sur disque puis renomme en `cible` ; un fichier déjà là est gardé tel quel.
  void placer(const std::string& cible, const std::string& dossier) {
    // The data must be on disk before the rename, or a power cut could leave the final name on an
    // empty or partial file. close() is checked because it can also report a write error.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      fd_ = -1;
      throw Erreur(400, messageSysteme("écriture de", chemin_, errno));
    }
    // The number may be reused by another open at once, so the destructor must not close it again.
    fd_ = -1;
    // The name carries the content's hash, so an existing file is taken as the same one. chemin_
    // stays set, and the destructor removes the temporary.
    if (existe(cible)) return;
    if (std::rename(chemin_.c_str(), cible.c_str()) != 0)
      throw Erreur(400, messageSysteme("renommage de", chemin_, errno));
    // Disarms the destructor: the temporary name no longer exists.
    chemin_.clear();
    synchroniserDossier(dossier);
  }

 private:
  std::string chemin_;
  int fd_ = -1;
};

NomMedia verifierNom(std::string_view nomDonne) {
  auto nom = nomMedia(nomDonne);
  if (!nom) throw Erreur(400, "type de fichier non accepté");
  return *nom;
}

// Types que la table des extensions du service de fichiers ne connaît pas.
std::string typeMedia(std::string_view nom) {
  if (nom.ends_with(".mov")) return "video/quicktime";
  if (nom.ends_with(".m4a")) return "audio/mp4";
  if (nom.ends_with(".apng")) return "image/apng";
  return {};
}

// Null for an absent or null field, an error for any type but text. The result points into the
// Json, which must outlive it.
const std::string* texteDuCorps(const Json& corps, std::string_view cle) {
  const Json* v = champ(corps, cle);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_string()) throw Erreur(400, "fichier illisible");
  return v->get_ptr<const std::string*>();
}

}  // namespace

std::optional<NomMedia> nomMedia(std::string_view nomDonne) {
  // Both separators count, so a Windows path also loses its folders.
  size_t barre = nomDonne.find_last_of("/\\");
  std::string_view base = barre == std::string_view::npos ? nomDonne : nomDonne.substr(barre + 1);
  size_t point = base.rfind('.');
  // A name without a dot has no extension to check and is refused.
  if (point == std::string_view::npos) return std::nullopt;
  NomMedia r;
  r.extension = minusculesAscii(base.substr(point));
  bool acceptee = false;
  for (auto e : extensionsMedias) acceptee = acceptee || e == r.extension;
  if (!acceptee) return std::nullopt;

  // Accents are folded first, so that an accented letter is kept as a letter and not turned into a
  // dash.
  std::string plie = sansAccents(base.substr(0, point));
  std::string& s = r.souche;
  bool dansSuite = false;
  // A run of refused characters gives one dash: "Mon  logo!" becomes "Mon-logo-", and the last
  // dash is trimmed further down.
  for (char c : plie) {
    if (caractereSouche(c)) {
      s += c;
      dansSuite = false;
    } else if (!dansSuite) {
      s += '-';
      dansSuite = true;
    }
  }
  // ".." dans un nom le rend introuvable au service : les points se tassent,
  // et aucun ne finit la souche (il toucherait celui de l'extension).
  std::string tasse;
  // A dot is kept only if the previous kept character is not one: "a...b" becomes "a.b".
  for (char c : s)
    if (c != '.' || tasse.empty() || tasse.back() != '.') tasse += c;
  s = std::move(tasse);
  size_t debut = s.find_first_not_of('-');
  s = debut == std::string::npos ? std::string() : s.substr(debut);
  rognerFin(s, "-.");
  // Only ASCII is left, so the cut cannot split a character. It can leave a dot at the end, for
  // instance when the 40th character is one, hence the second trim.
  if (s.size() > longueurSouche) s.resize(longueurSouche);
  rognerFin(s, ".");
  // "!!!.png" comes here: its stem becomes "-", then nothing, and the file is called "media".
  if (s.empty()) s = "media";
  return r;
}

std::string nomFichierMedia(std::string_view sha1Hexa, const NomMedia& nom) {
  // Ten hex digits keep 40 bits of the hash. The bytes "abc" sent as "logo.png" give
  // "a9993e3647-logo.png".
  return std::string(sha1Hexa.substr(0, 10)) + "-" + nom.souche + nom.extension;
}

std::string enregistrerMediaOctets(const std::string& dossierDonnees, std::string_view nomDonne,
                                   std::string_view octets) {
  NomMedia nom = verifierNom(nomDonne);
  if (octets.empty()) throw Erreur(400, "fichier vide");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(octets.data(), octets.size(), md, &n, EVP_sha1(), nullptr) != 1)
    throw Erreur(400, "SHA-1 indisponible");
  const std::string dossier = dossierMedias(dossierDonnees);
  const std::string fichier = nomFichierMedia(enHexa(md, n), nom);
  // Sending the same bytes under the same name again writes nothing and returns the same URL. Two
  // simultaneous uploads may both get past this test; placer() checks again.
  if (!existe(dossier + "/" + fichier)) {
    Temporaire tmp(dossier);
    tmp.ecrire(octets.data(), octets.size());
    tmp.placer(dossier + "/" + fichier, dossier);
  }
  return "/medias/" + fichier;
}

std::string enregistrerMedia(const std::string& dossierDonnees, std::string_view nomDonne,
                             std::string_view texte) {
  // Called only for its exception, so a refused type costs no decoding.
  verifierNom(nomDonne);
  // For a data: URL only what follows the first comma is Base64: "data:image/png;base64,AAAA"
  // leaves "AAAA".
  if (texte.starts_with("data:"))
    if (size_t virgule = texte.find(','); virgule != std::string_view::npos) texte.remove_prefix(virgule + 1);
  auto octets = decoderBase64(texte);
  if (!octets) throw Erreur(400, "fichier illisible");
  return enregistrerMediaOctets(dossierDonnees, nomDonne, *octets);
}

std::string enregistrerMediaFlux(const std::string& dossierDonnees, std::string_view nomDonne,
                                 const SourceOctets& source) {
  NomMedia nom = verifierNom(nomDonne);
  const std::string dossier = dossierMedias(dossierDonnees);
  // The final name needs the hash of the whole content, so the bytes go to a temporary first. Any
  // exception below destroys it and deletes the file.
  Temporaire tmp(dossier);
  Empreinte empreinte;
  std::vector<char> tampon(256 * 1024);
  size_t total = 0;
  while (true) {
    size_t n;
    try {
      n = source(tampon.data(), tampon.size());
    } catch (const std::exception& e) {
      // A failure of the source, such as a cut connection, becomes a 400 carrying its message
      // instead of the general 500 of enveloppeAPI.
      throw Erreur(400, e.what());
    }
    if (n == 0) break;
    empreinte.ajouter(tampon.data(), n);
    tmp.ecrire(tampon.data(), n);
    total += n;
  }
  // Known only at the end, since a stream need not announce its length.
  if (total == 0) throw Erreur(400, "fichier vide");
  std::string fichier = nomFichierMedia(empreinte.hexaFinal(), nom);
  tmp.placer(dossier + "/" + fichier, dossier);
  return "/medias/" + fichier;
}

void servirMedia(Reponse& rep, const Requete& req, const std::string& dossierDonnees) {
  std::string_view nom = req.chemin;
  // The path is already decoded, so an encoded slash is seen here too and only the last segment is
  // used as a file name.
  if (size_t barre = nom.rfind('/'); barre != std::string_view::npos) nom.remove_prefix(barre + 1);
  if (nom.empty() || nom == "." || nom.find("..") != std::string_view::npos) return introuvable(rep);
  const std::string dossier = dossierMedias(dossierDonnees);
  // Un 404 ne doit pas partir avec la durée d'un an d'un fichier immuable.
  if (!existe(dossier + "/" + std::string(nom))) return introuvable(rep);
  rep.entetes().definir("Cache-Control", "public, max-age=31536000, immutable");
  rep.entetes().definir("X-Content-Type-Options", "nosniff");
  // An SVG opened as a page could run scripts; this policy forbids them, along with outside loads,
  // but leaves inline styles and data: images working.
  rep.entetes().definir(
      "Content-Security-Policy",
      "default-src 'none'; img-src data:; style-src 'unsafe-inline'; media-src 'self'; sandbox");
  if (std::string type = typeMedia(nom); !type.empty()) rep.entetes().definir("Content-Type", type);
  servirFichierStatique(rep, req, *arbreDossier(dossier), nom);
}

Gestionnaire routeMedias(std::string dossierDonnees) {
  // The handler outlives this call, so it owns its copy of the folder path.
  return [dossierDonnees = std::move(dossierDonnees)](Reponse& rep, const Requete& req) {
    if (!gardeLecture(rep, req)) return;
    servirMedia(rep, req, dossierDonnees);
  };
}

void monterRoutesMedias(const std::function<void(const std::string&, GestionnaireAPI)>& api,
                        const std::string& dossierDonnees) {
  api("/api/medias", [dossierDonnees](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
    Json corps = Json::object();
    // lireCorps returns true on failure; a body that is valid JSON but not an object gets the same
    // error.
    if (lireCorps(req, corps) || !corps.is_object()) throw Erreur(400, "fichier illisible");
    const std::string* nom = texteDuCorps(corps, "nom");
    const std::string* donnees = texteDuCorps(corps, "donnees");
    std::string url =
        enregistrerMedia(dossierDonnees, nom ? *nom : std::string(), donnees ? *donnees : std::string());
    repondre(rep, Json{{"url", url}});
  });
  api("/api/medias/brut", [dossierDonnees](Reponse& rep, const Requete& req,
                                           const std::vector<std::string>&) {
    if (!postSeulement(rep, req)) return;
    // Un corps coupé à une limite ne doit jamais donner un fichier tronqué.
    if (req.corpsTropLong) throw Erreur(400, "fichier trop gros : l'envoi est limité à 120 Mio");
    // Position in req.corps, kept from one call of the source to the next. With the 256 KiB
    // buffer, a 300 KiB body gives 262144 bytes, then 45056, then 0, which ends the copy.
    size_t lu = 0;
    std::string url =
        enregistrerMediaFlux(dossierDonnees, req.parametre("nom"), [&](char* tampon, size_t n) {
          // Copié vers le fichier au fil de l'arrivée, sans limite de taille ;
          // une coupure devient l'erreur de l'envoi.
          if (req.entrant) return req.entrant->lire(tampon, n);
          size_t k = std::min(n, req.corps.size() - lu);
          std::memcpy(tampon, req.corps.data() + lu, k);
          lu += k;
          return k;
        });
    repondre(rep, Json{{"url", url}});
  });
}

}  // namespace kyv
