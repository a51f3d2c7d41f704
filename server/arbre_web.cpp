/*
 * Gives read-only access to web files through one interface with two sources: a table linked into
 * the executable, or a folder on disk. Both filter paths with cheminWebValide before looking
 * anything up. The embedded source shares one sorted index across the process and fills etag,
 * leaving modifie at 0. The disk source opens the file again on each read, so edits show at once,
 * and it fills modifie but not etag.
 */
#include "server/arbre_web.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "core/empreinte.h"

// Table produite à la construction (cmake/arbre_web.cmake) : une entrée par
// fichier de web/, terminée par une entrée nulle.
struct EntreeArbreWeb {
  const char* nom;
  const char* debut;
  uint64_t taille;
};
// The null nom of the last entry is what stops the loop in indexEmbarque; no count is stored.
extern "C" const EntreeArbreWeb kyv_arbre_web[];

namespace kyv {

namespace fs = std::filesystem;

bool cheminWebValide(std::string_view chemin) {
  if (chemin.empty()) return false;
  if (chemin.find('\\') != std::string_view::npos || chemin.find('\0') != std::string_view::npos)
    return false;
  size_t debut = 0;
  while (true) {
    size_t fin = chemin.find('/', debut);
    std::string_view segment = chemin.substr(debut, fin == std::string_view::npos ? fin : fin - debut);
    // An empty segment covers a leading, doubled or final slash: "/a", "a//b" and "a/" are all
    // refused.
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (fin == std::string_view::npos) return true;
    debut = fin + 1;
  }
}

namespace {

// "" (la racine) ou un dossier valide, avec ou sans "/" final.
std::optional<std::string> dossierValide(std::string_view dossier) {
  // Only one slash is removed: "css/" becomes "css", "/" becomes the root, and "css//" is still
  // refused.
  if (!dossier.empty() && dossier.back() == '/') dossier.remove_suffix(1);
  if (dossier.empty()) return std::string();
  if (!cheminWebValide(dossier)) return std::nullopt;
  return std::string(dossier);
}

// 8 premiers octets du SHA-256 en hexadécimal : assez pour distinguer deux
// versions d'un fichier, court dans les en-têtes.
std::string empreinte(std::string_view octets) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // On failure the empty result reads as an unknown fingerprint in FichierWeb.
  if (EVP_Digest(octets.data(), octets.size(), md, &n, EVP_sha256(), nullptr) != 1) return {};
  return enHexa(md, std::min<unsigned int>(n, 8));
}

struct FichierEmbarque {
  std::string_view nom, octets;
  // mutable because the index is const while the fingerprint is filled in later, under this flag.
  mutable std::once_flag calcule;
  mutable std::string etag;
};

// Index trié de la table, bâti une fois pour le processus ; les empreintes
// sont calculées à la première lecture de chaque fichier.
const std::vector<FichierEmbarque>& indexEmbarque() {
  static const std::vector<FichierEmbarque> index = [] {
    std::vector<std::pair<std::string_view, std::string_view>> table;
    for (const EntreeArbreWeb* e = kyv_arbre_web; e->nom; ++e)
      table.emplace_back(e->nom, std::string_view(e->debut, e->taille));
    // lire's binary search and the sorted output of lister both depend on this order.
    std::sort(table.begin(), table.end());
    std::vector<FichierEmbarque> v(table.size());  // once_flag ne se déplace pas : remplie sur place
    for (size_t i = 0; i < table.size(); ++i) {
      v[i].nom = table[i].first;
      v[i].octets = table[i].second;
    }
    return v;
  }();
  return index;
}

class ArbreEmbarque : public ArbreWeb {
 public:
  std::optional<FichierWeb> lire(std::string_view chemin) const override {
    if (!cheminWebValide(chemin)) return std::nullopt;
    const auto& index = indexEmbarque();
    auto it = std::lower_bound(index.begin(), index.end(), chemin,
                               [](const FichierEmbarque& f, std::string_view c) { return f.nom < c; });
    // lower_bound gives the first name not below chemin, which may be a different file.
    if (it == index.end() || it->nom != chemin) return std::nullopt;
    // Concurrent readers of one file wait here until etag is written; it does not change
    // afterwards.
    std::call_once(it->calcule, [&] { it->etag = empreinte(it->octets); });
    FichierWeb f;
    f.octets = it->octets;
    f.etag = it->etag;
    return f;
  }

  std::vector<std::string> lister(std::string_view dossier) const override {
    std::vector<std::string> noms;
    auto d = dossierValide(dossier);
    if (!d) return noms;
    // The final slash keeps "css" from also matching "css2/a.css". The root's empty prefix matches
    // every name.
    std::string prefixe = d->empty() ? std::string() : *d + "/";
    for (const auto& f : indexEmbarque()) {
      if (f.nom.substr(0, prefixe.size()) != prefixe) continue;
      std::string_view reste = f.nom.substr(prefixe.size());
      // A slash in the remainder means a subfolder: "overlay/overlay.html" is listed under
      // "overlay" but not at the root.
      if (reste.find('/') == std::string_view::npos) noms.emplace_back(reste);
    }
    return noms;
  }
};

class ArbreDossier : public ArbreWeb {
 public:
  explicit ArbreDossier(std::string dossier) : racine_(std::move(dossier)) {}

  std::optional<FichierWeb> lire(std::string_view chemin) const override {
    if (!cheminWebValide(chemin)) return std::nullopt;
    // The check above matters here: joining a path with a leading slash would discard racine_.
    fs::path p = racine_ / fs::path(std::string(chemin));
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    // Taken before the content, so a file rewritten during the read carries the older date. An
    // error here only leaves modifie at 0.
    auto date = fs::last_write_time(p, ec);
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    auto octets =
        std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    FichierWeb f;
    // The view points into the shared string, so it must be set before the pointer is moved;
    // moving the pointer does not move the string.
    f.octets = *octets;
    f.possede = std::move(octets);
    if (!ec) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::file_clock::to_sys(date).time_since_epoch());
      // Dates before 1970 become 0, the same value as unknown.
      f.modifie = std::max<int64_t>(ms.count(), 0);
    }
    return f;
  }

  std::vector<std::string> lister(std::string_view dossier) const override {
    std::vector<std::string> noms;
    auto d = dossierValide(dossier);
    if (!d) return noms;
    std::error_code ec;
    // A missing folder gives an empty list; an error midway ends the loop and keeps the names
    // already found.
    for (fs::directory_iterator it(racine_ / fs::path(*d), ec), fin; !ec && it != fin; it.increment(ec)) {
      // Kept apart from ec so that one entry whose type cannot be read is skipped without ending
      // the loop.
      std::error_code ecType;
      if (it->is_regular_file(ecType)) noms.push_back(it->path().filename().string());
    }
    // Directory iteration has no guaranteed order, and the interface promises sorted names.
    std::sort(noms.begin(), noms.end());
    return noms;
  }

 private:
  fs::path racine_;
};

}  // namespace

std::unique_ptr<ArbreWeb> arbreEmbarque() {
  return std::make_unique<ArbreEmbarque>();
}

std::unique_ptr<ArbreWeb> arbreDossier(std::string dossier) {
  return std::make_unique<ArbreDossier>(std::move(dossier));
}

std::unique_ptr<ArbreWeb> arbreDuProcessus() {
  const char* web = std::getenv("KYV_WEB");
  // The folder's existence is not checked: with a wrong path, reads find nothing and there is no
  // fallback to the embedded tree.
  if (web && *web) return arbreDossier(web);
  return arbreEmbarque();
}

}  // namespace kyv
