/*
 * Finds a follower count in the raw text of a profile page and keeps it as a base plus a delta. A
 * background pass calls lire, which hands the number to poser. There the base is replaced, the
 * delta cleared, abonnes.json written and a second task woken to send the view through the hub.
 * bouger moves only the delta, so its steps last until the next reading. demarrer loads the file
 * before it starts either task.
 */
#include "tiktok/abonnes.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/bornes.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/journal.h"
#include "server/client_http.h"

namespace kyv {

namespace {

constexpr const char* hotePage = "www.tiktok.com";
constexpr size_t taillePageMax = 6u * 1024 * 1024;

// Direct comparisons accept a char of any value, whereas std::isspace is undefined for the
// negative ones that UTF-8 bytes can give.
bool blancAscii(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool chiffre(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string adresseAbonnes(const std::string& pseudo) {
  // Returned as it stands: the pseudo is not appended to an address set this way.
  std::string v = variable("KYV_ABONNES_URL");
  if (!v.empty()) return v;
  // Le pseudo dans le chemin : tout ce qui n'est pas sûr tel quel est encodé.
  return std::string("https://") + hotePage + "/@" + encoderComposant(pseudo);
}

std::optional<int64_t> followersDansPage(std::string_view page, std::string* erreur) {
  static constexpr std::string_view cle = "\"followerCount\"";
  // A plain text search, with no JSON parsing. An occurrence without a colon right after it, or
  // without digits, is skipped and the search resumes one character further.
  for (size_t p = page.find(cle); p != std::string_view::npos; p = page.find(cle, p + 1)) {
    size_t i = p + cle.size();
    if (i >= page.size() || page[i] != ':') continue;
    ++i;
    while (i < page.size() && blancAscii(page[i])) ++i;
    // The number may be quoted: both :1234 and : "1234" give 1234.
    if (i < page.size() && page[i] == '"') ++i;
    const size_t debut = i;
    while (i < page.size() && chiffre(page[i])) ++i;
    if (i == debut) continue;
    // Lu en entier signé 64 bits : trop de chiffres ou zéro ne donnent rien.
    int64_t n = 0;
    bool deborde = false;
    for (size_t k = debut; k < i; ++k) {
      const int d = page[k] - '0';
      // Tested before multiplying, since signed overflow is undefined. With n =
      // 922337203685477580, a next digit of 7 gives exactly the maximum and passes, while 8 is
      // refused.
      if (n > (std::numeric_limits<int64_t>::max() - d) / 10) {
        deborde = true;
        break;
      }
      n = n * 10 + d;
    }
    // Zero or an overflow ends the search here; later occurrences are not tried.
    if (deborde || n <= 0) {
      if (erreur) *erreur = "followerCount illisible";
      return std::nullopt;
    }
    return n;
  }
  if (erreur) *erreur = "pas de followerCount dans la page";
  return std::nullopt;
}

std::optional<int64_t> lireFollowersTikTok(const std::string& pseudo, std::string* erreur) {
  RequeteSortante r;
  r.url = adresseAbonnes(pseudo);
  r.entetes = {{"User-Agent",
                "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                "Chrome/131.0.0.0 Safari/537.36"},
               {"Accept-Language", "fr-FR,fr;q=0.9,en;q=0.5"},
               {"Accept", "text/html,application/xhtml+xml"}};
  r.delaiTotalMs = 20'000;
  r.tailleMax = taillePageMax;
  r.redirectionsMax = 10;
  // Hors instance de test, même l'adresse de KYV_ABONNES_URL doit être publique.
  r.publiquesSeulement = !instanceDeTest();
  std::string e;
  auto rep = envoyerRequete(r, &e);
  if (!rep) {
    if (erreur) *erreur = e;
    return std::nullopt;
  }
  if (rep->statut != 200) {
    if (erreur) *erreur = "réponse " + std::to_string(rep->statut);
    return std::nullopt;
  }
  return followersDansPage(rep->corps, erreur);
}

CompteAbonnes::CompteAbonnes(std::string dossierDonnees, Hub& hub, std::function<std::string()> pseudo,
                             std::function<bool()> enDirect, Lecteur lecteur)
    : dossier_(std::move(dossierDonnees)),
      hub_(hub),
      pseudo_(std::move(pseudo)),
      enDirect_(std::move(enDirect)),
      lecteur_(std::move(lecteur)),
      annonce_(
          "abonnes-annonce", [this] { hub_.versApp("monlive-abonnes", publique()); }, Tache::jamais, 0),
      tache_(
          "abonnes", [this] { passe(); }, premierDelaiMs, 0) {}

namespace {
// The floor applies to the result, not to the stored delta. With base 2 and delta -3 the total is
// 0, and one more follow (delta -2) still shows 0.
int64_t totalDe(int64_t base, int64_t delta) {
  return base <= 0 ? 0 : std::max<int64_t>(0, sommeBornee(base, delta));
}
}  // namespace

int64_t CompteAbonnes::total() const {
  std::lock_guard<std::mutex> g(mu_);
  return totalDe(base_, delta_);
}

Json CompteAbonnes::publique() const {
  std::lock_guard<std::mutex> g(mu_);
  return Json{{"total", totalDe(base_, delta_)},
              {"base", base_},
              {"delta", delta_},
              {"quand", quand_},
              {"pseudo", pseudoLu_},
              {"source", source_}};
}

void CompteAbonnes::poser(int64_t nombre, const std::string& pseudo, const std::string& source) {
  if (nombre <= 0) return;
  // Held until the return, so a second reading cannot change the base between this one's update
  // and its write.
  std::lock_guard<std::mutex> e(ecritureMu_);
  int64_t avant;
  Json fichier;
  {
    std::lock_guard<std::mutex> g(mu_);
    avant = totalDe(base_, delta_);
    base_ = nombre;
    delta_ = 0;
    quand_ = maintenant();
    pseudoLu_ = pseudo;
    source_ = source;
    fichier =
        Json{{"base", base_}, {"delta", 0}, {"quand", quand_}, {"pseudo", pseudoLu_}, {"source", source_}};
  }
  // A failed write is only logged: the new base stays in memory and is still announced.
  if (auto echec = ecrireJSON(dossier_ + "/abonnes.json", fichier))
    journal("followers : écriture de abonnes.json impossible (%s)", echec->message);
  // Compared with the displayed total, not the old base: from base 100 and delta 3, a reading of
  // 103 is saved but wakes no announcement.
  if (avant != nombre) annoncer();
}

void CompteAbonnes::bouger(int64_t pas) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (base_ <= 0) return;
    // One call counts for one follower at most: 5 becomes 1 and -4 becomes -1.
    delta_ = sommeBornee(delta_, std::clamp<int64_t>(pas, -1, 1));
  }
  annoncer();
}

void CompteAbonnes::annoncer() {
  annonce_.reveiller();
}

void CompteAbonnes::charger() {
  Json j;
  if (lireJSON(dossier_ + "/abonnes.json", j) || !j.is_object()) return;
  const int64_t base = entier(j, "base");
  if (base <= 0) return;
  std::lock_guard<std::mutex> g(mu_);
  // Une lecture du live arrivée avant le chargement est plus fraîche que le fichier.
  if (base_ > 0) return;
  base_ = base;
  delta_ = entier(j, "delta");
  quand_ = entier(j, "quand");
  pseudoLu_ = texte(j, "pseudo");
  source_ = "fichier";
}

void CompteAbonnes::lire() {
  // Taken once, so the number is stored under the same pseudo that was used to fetch it, even if
  // the settings change meanwhile.
  const std::string pseudo = pseudoActuel();
  if (pseudo.empty()) return;
  std::string erreur;
  std::optional<int64_t> n = lecteur_(pseudo, &erreur);
  if (!n) {
    journal("followers : lecture de %s/@%s impossible (%s)", hotePage, pseudo, erreur);
    return;
  }
  const int64_t avant = total();
  poser(*n, pseudo, "page");
  if (*n != avant) journal("followers : %d sur %s/@%s (avant : %d)", *n, hotePage, pseudo, avant);
}

void CompteAbonnes::reveiller() {
  {
    std::lock_guard<std::mutex> g(reveilMu_);
    // Un réveil en attente, ou une lecture déjà prévue dans 2 s, suffit.
    if (reveilEnAttente_ || differe_) return;
    reveilEnAttente_ = true;
  }
  tache_.reveiller();
}

void CompteAbonnes::passe() {
  {
    std::lock_guard<std::mutex> g(reveilMu_);
    // First pass after a wake-up: it reads nothing and only sets the 2 s delay. The next pass
    // finds the flag cleared and does the reading.
    if (reveilEnAttente_) {
      reveilEnAttente_ = false;
      differe_ = true;
      tache_.programmer(apresReveilMs);
      return;
    }
    // Cleared before the reading, so a wake-up arriving during the fetch is recorded rather than
    // ignored.
    differe_ = false;
  }
  lire();
  // Reached after a failed reading or an empty pseudo too, so the cycle goes on: 5 minutes during
  // a live, 30 otherwise.
  tache_.programmer(enDirect_() ? periodeDirectMs : periodeHorsDirectMs);
}

void CompteAbonnes::demarrer() {
  charger();
  annonce_.demarrer();
  // The announcement task is already running here, so changes coming through poser or bouger still
  // go out when page reading is off.
  if (!variable("KYV_SANS_TIKTOK").empty() && variable("KYV_ABONNES_URL").empty()) return;
  tache_.demarrer();
}

void CompteAbonnes::arreter() {
  // The reader stops first because its pass can wake the announcement task through poser.
  tache_.arreter();
  annonce_.arreter();
}

}  // namespace kyv
