/*
 * Finds the engine's folder on this PC and reads the small files kept in it: edition marker,
 * server settings, local token. racineQVN tries the candidate folders in order and returns the
 * first that holds the server's entry script; the functions taking a racine work from such a
 * folder. Nothing is cached, so each call sees the disk as it is, and only jetonLocalQVN writes to
 * it.
 */
#include "games/dossier_qvn.h"

#include <openssl/rand.h>

#include <charconv>
#include <filesystem>

#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/texte.h"

namespace kyv {

namespace fs = std::filesystem;

int portPublicQVN() {
  std::string v = instanceDeTest() ? variable("KYV_MOTEUR_PORT") : std::string();
  int p = 0;
  if (!v.empty()) {
    auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), p);
    // The whole text must be a number from 2 to 65235. from_chars fills p even for "8100x", so p
    // is put back to 0 to select 8099.
    if (ec != std::errc() || fin != v.data() + v.size() || p < 2 || p > 65535 - 300) p = 0;
  }
  return p ? p : 8099;
}

// An empty folder is refused first, as the path would otherwise be looked up from the current
// directory. With ec, a disk error gives false instead of an exception.
bool estRacineQVN(const std::string& dossier) {
  std::error_code ec;
  return !dossier.empty() && fs::is_regular_file(fs::path(dossier) / "server" / "src" / "index.js", ec);
}

namespace {

// Rogne les blancs, puis les marques d'ordre, espaces, tabulations, retours et
// guillemets des deux bouts, puis les blancs encore.
std::string rognerLigne(std::string_view l) {
  l = rogner(l);
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  // Repeats until nothing changes, because removing one mark can uncover another: a quote followed
  // by a byte order mark takes two rounds.
  for (bool change = true; change;) {
    change = false;
    if (l.starts_with(bom)) l.remove_prefix(3), change = true;
    if (l.ends_with(bom)) l.remove_suffix(3), change = true;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t' || l.front() == '\r' || l.front() == '"'))
      l.remove_prefix(1), change = true;
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r' || l.back() == '"'))
      l.remove_suffix(1), change = true;
  }
  return std::string(rogner(l));
}

template <class F>
void chaqueLigne(std::string_view texte, F f) {
  // The last piece is passed on even without a final newline, so "a\n" gives "a" and then an empty
  // line, which the callers skip.
  for (size_t debut = 0;;) {
    size_t fin = texte.find('\n', debut);
    f(texte.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
    if (fin == std::string_view::npos) break;
    debut = fin + 1;
  }
}

}  // namespace

std::vector<std::string> lireLignesChemin(const std::string& fichier) {
  std::vector<std::string> lignes;
  auto texte = lireFichier(fichier);
  if (!texte) return lignes;
  chaqueLigne(*texte, [&](std::string_view l) {
    std::string r = rognerLigne(l);
    if (!r.empty() && r[0] != '#') lignes.push_back(std::move(r));
  });
  return lignes;
}

// The order is the priority: lines of racine.txt come first, the programs folder last. An empty
// bureau is left out, or it would yield a path at the root of the disk.
std::vector<std::string> candidatsRacineQVN(const std::string& donneesLocales, const std::string& bureau) {
  const std::string programmes = donneesLocales + "/Programs/QVN Playhouse";
  std::vector<std::string> c = lireLignesChemin(programmes + "/racine.txt");
  c.push_back(donneesLocales + "/QVN Studio/QVN Playhouse");
  if (!bureau.empty()) c.push_back(bureau + "/QVN Playhouse");
  c.push_back(programmes);
  return c;
}

std::string racineQVN(const std::string& donneesLocales, const std::string& bureau) {
  if (instanceDeTest()) {
    // Returned as it is, without the estRacineQVN test applied to the candidates.
    if (std::string r = variable("KYV_QVN_RACINE"); !r.empty()) return r;
  }
  for (const std::string& c : candidatsRacineQVN(donneesLocales, bureau))
    if (estRacineQVN(c)) return c;
  return "";
}

EditionQVN editionQVN(const std::string& racine) {
  std::error_code ec;
  fs::path deploy = fs::path(racine) / "deploy";
  // Either file is enough, whatever it contains. symlink_status doesn't follow links, so a link
  // whose target is gone still counts.
  bool admin = !racine.empty() && (fs::exists(fs::symlink_status(deploy / "mode-administrateur.txt", ec)) ||
                                   fs::exists(fs::symlink_status(deploy / "mode-developpeur.txt", ec)));
  return admin ? EditionQVN{"admin", portAdminQVN()} : EditionQVN{"public", portPublicQVN()};
}

std::map<std::string, std::string> envServeurQVN(const std::string& racine) {
  std::map<std::string, std::string> table;
  auto texte = lireFichier(racine + "/deploy/serveur.env");
  if (!texte) return table;
  chaqueLigne(*texte, [&](std::string_view l) {
    if (l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
    l = rogner(l);
    if (l.empty() || l[0] == '#') return;
    // Cuts at the first "=", so "A=b=c" gives "b=c" for A. A repeated key keeps its last value.
    size_t egal = l.find('=');
    if (egal == std::string_view::npos || egal == 0) return;
    table[std::string(rogner(l.substr(0, egal)))] = std::string(rogner(l.substr(egal + 1)));
  });
  return table;
}

std::string nomDomaineQVN(std::string_view texte) {
  if (texte.starts_with("\xEF\xBB\xBF")) texte.remove_prefix(3);
  std::string d = minuscules(rogner(texte));
  std::string_view v = d;
  if (v.starts_with("https://")) v.remove_prefix(8);
  if (v.starts_with("http://")) v.remove_prefix(7);
  if (v.ends_with("/")) v.remove_suffix(1);
  if (v.empty() || v.find_first_of(" \t/\\:\"'") != std::string_view::npos ||
      v.find('.') == std::string_view::npos)
    return "";
  return std::string(v);
}

std::optional<std::string> jetonLocalQVN(const std::string& racine) {
  const std::string fichier = racine + "/deploy/jeton-local.txt";
  if (auto t = lireFichier(fichier)) {
    std::string j(rogner(*t));
    // A shorter text is not reused: a new token of 16 random bytes, or 32 hex digits, replaces it.
    if (j.size() >= 16) return j;
  }
  unsigned char octets[16];
  if (RAND_bytes(octets, sizeof octets) != 1) return std::nullopt;
  static const char* hexa = "0123456789abcdef";
  std::string j;
  for (unsigned char o : octets) j += {hexa[o >> 4], hexa[o & 15]};
  std::error_code ec;
  fs::create_directories(fs::path(racine) / "deploy", ec);
  fs::permissions(fs::path(racine) / "deploy", fs::perms(0755), ec);
  ecrireFichierPrive(fichier, j);  // un jeton non écrit sert quand même à ce lancement
  return j;
}

}  // namespace kyv
