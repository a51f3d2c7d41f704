/*
 * Reads the quota windows of an Euler Stream key over HTTP and tells callers when to stop spending
 * requests. lireRateLimits sends the request, lireForfaitEuler turns the body into windows, and
 * ForfaitEuler::relire stores them under mu_. The exhaustion queries work from that stored state
 * alone, without network access, so until relire has run nothing counts as exhausted.
 * verifierCleEuler and etatCleEuler call a reader directly and touch no ForfaitEuler.
 */
#include "tiktok/euler.h"

#include <cstdlib>
#include <ctime>

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/environnement.h"
#include "core/format.h"
#include "core/horloge.h"
#include "core/texte.h"
#include "server/client_http.h"

namespace kyv {

namespace {

const char* const refusCle =
    "Euler Stream refuse cette clé. Vérifie que tu as copié TOUTE ta « API Key » (sur ton tableau de bord "
    "Euler "
    "Stream, bouton copier), sans espace, et qu'elle est toujours active.";

// Window lengths, used by epuiseSansVerrou when the service gave no usable reset time.
constexpr int64_t jourMs = 86'400'000, heureMs = 3'600'000, minuteMs = 60'000;

// Wants exactly n ASCII digits at i, so signs and blanks are refused. It checks its own bounds; v
// is only meaningful when it returns true.
bool chiffres(std::string_view s, size_t i, size_t n, int& v) {
  if (i + n > s.size()) return false;
  v = 0;
  for (size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  return true;
}

// Jours depuis 1970-01-01 d'une date civile (algorithme de H. Hinnant).
int64_t joursDepuisEpoque(int64_t a, int m, int j) {
  // Years are counted from March, which puts the leap day last. For 1970-01-01, a becomes 1969,
  // ere 4, ae 369, ja 306 and je 135080: 4 * 146097 + 135080 - 719468 = 0.
  a -= m <= 2;
  int64_t ere = (a >= 0 ? a : a - 399) / 400;
  int64_t ae = a - ere * 400;
  int64_t ja = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + j - 1;
  int64_t je = ae * 365 + ae / 4 - ae / 100 + ja;
  return ere * 146097 + je - 719468;
}

FenetreForfait fenetre(const Json& j, const char* cle) {
  FenetreForfait f;
  auto it = j.find(cle);
  // An absent window keeps max at 0, which epuiseSansVerrou reads as no limit.
  if (it == j.end() || !it->is_object()) return f;
  f.max = entier(*it, "max");
  f.restant = entier(*it, "remaining");
  f.reprise = lireRfc3339(texte(*it, "reset_at"));
  return f;
}

}  // namespace

void to_json(Json& j, const FenetreForfait& f) {
  j = Json{{"max", f.max}, {"restant", f.restant}, {"reprise", f.reprise}};
}

int64_t lireRfc3339(std::string_view t) {
  int a, mo, j, h, mi, s;
  // 20 is the 19 characters of date and time plus at least one for the zone. This test comes first
  // because the fixed positions after it are indexed directly.
  if (t.size() < 20 || !chiffres(t, 0, 4, a) || t[4] != '-' || !chiffres(t, 5, 2, mo) || t[7] != '-' ||
      !chiffres(t, 8, 2, j) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !chiffres(t, 11, 2, h) ||
      t[13] != ':' || !chiffres(t, 14, 2, mi) || t[16] != ':' || !chiffres(t, 17, 2, s))
    return 0;
  // Second 60 is let through for leap seconds; the sum below carries it into the next minute.
  if (mo < 1 || mo > 12 || j < 1 || j > 31 || h > 23 || mi > 59 || s > 60) return 0;
  size_t i = 19;
  int64_t ms = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    int64_t echelle = 100;
    size_t debut = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      // Only milliseconds are kept: ".5" gives 500 and ".123456" gives 123, since echelle falls to
      // 0 after the third digit.
      ms += (t[i] - '0') * echelle;
      echelle /= 10;
      ++i;
    }
    if (i == debut) return 0;
  }
  int64_t decalage = 0;
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
    ++i;
  } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    int dh, dm;
    if (!chiffres(t, i + 1, 2, dh) || i + 3 >= t.size() || t[i + 3] != ':' || !chiffres(t, i + 4, 2, dm))
      return 0;
    // The offset is subtracted at the end to get UTC: "+02:00" gives 7,200,000 ms, so 12:00 local
    // becomes 10:00.
    decalage = (dh * 60 + dm) * minuteMs * (t[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return 0;
  }
  // Trailing characters make the whole instant unreadable.
  if (i != t.size()) return 0;
  int64_t jours = joursDepuisEpoque(a, mo, j);
  return ((jours * 24 + h) * 60 + mi) * minuteMs + s * 1000 + ms - decalage;
}

std::string baseEulerAPI() {
  return adresseDeTest("KYV_EULER_API_URL", "https://tiktok.eulerstream.com");
}

std::string agentEuler() {
  return std::string("KYV/") + KYV_VERSION + " (QVN Studio)";
}

ResultatForfait lireForfaitEuler(std::string_view corps) {
  ResultatForfait r;
  auto lu = decoder(corps);
  if (!lu || !lu->is_object()) {
    r.erreur = "forfait Euler Stream illisible";
    return r;
  }
  const Json& j = *lu;
  // "day" is the key that marks a quota reply; "hour" and "minute" may be missing and then give
  // empty windows.
  if (!j.contains("day")) {
    r.erreur = "forfait Euler Stream sans « day »";
    return r;
  }
  r.fenetres = {fenetre(j, "day"), fenetre(j, "hour"), fenetre(j, "minute")};
  r.statut = 200;
  return r;
}

ResultatForfait lireRateLimits(const std::string& cleBrute) {
  std::string cle(rogner(cleBrute));
  ResultatForfait r;
  // An empty key is reported as a 401 without sending anything, so callers handle it like a
  // refused key.
  if (cle.empty()) {
    r.statut = 401;
    r.erreur = "clé vide";
    return r;
  }
  RequeteSortante rq;
  rq.url = baseEulerAPI() + "/accounts/me/rate_limits?apiKey=" + echapperRequete(cle);
  rq.entetes = {{"User-Agent", agentEuler()}};
  rq.delaiTotalMs = 12'000;
  rq.redirectionsMax = 10;
  rq.tailleMax = 65'536;
  // Le texte d'échec du client n'est pas gardé : il ne doit jamais porter la clé.
  auto rep = envoyerRequete(rq, nullptr);
  if (!rep) {
    r.erreur = "Euler Stream injoignable";
    return r;
  }
  if (rep->statut != 200) {
    r.statut = rep->statut;
    r.erreur = formater("Euler Stream répond %d", rep->statut);
    return r;
  }
  r = lireForfaitEuler(rep->corps);
  // A 200 reply with an unreadable body ends as statut 0, the same as no reply, so relire keeps
  // the windows it had.
  if (!r.erreur.empty()) r.statut = 0;
  return r;
}

void ForfaitEuler::remplacerLecteur(Lecteur l) {
  std::lock_guard v(mu_);
  lecteur_ = std::move(l);
}

// Takes mu_ twice, around the request but never during it, so readers of the state don't wait on
// the network. An empty key returns before lu_ is touched.
int ForfaitEuler::relire(const std::string& cle, bool force) {
  if (cle.empty()) return 0;
  Lecteur lecteur;
  {
    std::lock_guard l(mu_);
    int64_t now = maintenant();
    if (!force && lu_ != 0 && now - lu_ < 60'000) return 0;
    // Set before the request, so a second unforced call arriving meanwhile returns 0 instead of
    // sending its own. A failed attempt counts too: the next unforced one waits 60 s.
    lu_ = now;
    // Copied under the lock, because remplacerLecteur may swap lecteur_ while the copy runs.
    lecteur = lecteur_;
  }
  ResultatForfait r = lecteur(cle);
  std::lock_guard l(mu_);
  if (r.statut == 401 || r.statut == 403) {
    // A refused key has no quota; clearing the windows stops old figures from reporting an
    // exhaustion.
    f_ = Fenetres{};
    erreur_ = "clé refusée par Euler Stream";
    return r.statut;
  }
  if (r.statut == 200 && r.erreur.empty()) {
    f_ = r.fenetres;
    erreur_.clear();
    return 200;
  }
  // Other failures change only the error text: the last windows read still apply.
  erreur_ = r.erreur;
  return 0;
}

void ForfaitEuler::noterErreur(const std::string& texte) {
  std::lock_guard l(mu_);
  erreur_ = texte;
}

Epuisement ForfaitEuler::epuiseSansVerrou() const {
  if (lu_ == 0) return {};
  int64_t now = maintenant();
  // Longest window first: when day and minute are both used up, the day is reported, as it blocks
  // for longer.
  const std::pair<const FenetreForfait*, std::pair<const char*, int64_t>> fen[] = {
      {&f_.jour, {"jour", jourMs}}, {&f_.heure, {"heure", heureMs}}, {&f_.minute, {"minute", minuteMs}}};
  for (const auto& [f, nom] : fen) {
    if (f->max <= 0 || f->restant > 0) continue;
    // Without a reset time, the wait runs from lu_: an hour window read at 10:20 holds until
    // 11:20. Once that moment passes, the window stops blocking even though restant is still 0.
    int64_t jusqua = f->reprise != 0 ? f->reprise : lu_ + nom.second;
    if (now < jusqua) return {true, jusqua, nom.first};
  }
  return {};
}

Epuisement ForfaitEuler::epuise() const {
  std::lock_guard l(mu_);
  return epuiseSansVerrou();
}

std::string ForfaitEuler::messageEpuise() const {
  Epuisement e;
  Fenetres f;
  {
    std::lock_guard l(mu_);
    // Both copies come from one lock, so the limit quoted belongs to the exhaustion reported.
    // Formatting happens after release.
    e = epuiseSansVerrou();
    f = f_;
  }
  if (!e.epuise) return "";
  std::tm reprise = heureLocale(e.jusqua), now = heureLocale(maintenant());
  char hm[8];
  std::snprintf(hm, sizeof hm, "%02d:%02d", reprise.tm_hour, reprise.tm_min);
  bool memeJour = reprise.tm_yday == now.tm_yday && reprise.tm_year == now.tm_year;
  std::string quand = (memeJour ? "à " : "demain à ") + std::string(hm);
  if (e.quoi == "heure")
    return formater(
        "Le forfait Euler Stream de ta clé est dépassé pour cette heure (%d requêtes par heure). SOLK se "
        "branchera à "
        "ton live dès la reprise, %s, et n'en dépense plus d'ici là.",
        f.heure.max, quand);
  if (e.quoi == "minute")
    return formater(
        "Le forfait Euler Stream de ta clé est dépassé pour cette minute (%d connexions par minute). SOLK "
        "réessaie %s.",
        f.minute.max, quand);
  return formater(
      "Le forfait Euler Stream de ta clé est épuisé pour aujourd'hui (%d requêtes par jour sur ce plan). "
      "Jusqu'à la "
      "reprise, %s, Euler refuse toute connexion : SOLK n'en dépense plus et se branchera à ton live dès que "
      "possible.",
      f.jour.max, quand);
}

Json ForfaitEuler::publique() const {
  std::lock_guard l(mu_);
  // Uses the variant without a lock: epuise() would lock mu_ again, and std::mutex is not
  // recursive.
  Epuisement e = epuiseSansVerrou();
  return Json{{"lu", lu_},          {"jour", f_.jour},     {"heure", f_.heure}, {"minute", f_.minute},
              {"epuise", e.epuise}, {"reprise", e.jusqua}, {"quoi", e.quoi},    {"erreur", erreur_}};
}

VerificationCle verifierCleEuler(const std::string& cle, const ForfaitEuler::Lecteur& lecteur) {
  ResultatForfait r = lecteur(cle);
  if (r.statut == 200) return {200, ""};
  if (r.statut == 401 || r.statut == 403) return {r.statut, refusCle};
  // 0 covers both an unreachable service and an unreadable reply.
  if (r.statut == 0) return {0, "Euler Stream ne répond pas : la clé n'a pas pu être vérifiée."};
  return {r.statut, formater("Euler Stream répond %d : la clé n'a pas pu être vérifiée.", r.statut)};
}

Json etatCleEuler(const std::string& cle, const ForfaitEuler::Lecteur& lecteur) {
  ResultatForfait r = lecteur(cle);
  if (r.statut == 200)
    return Json{{"etat", "bonne"},
                {"message", "Clé vérifiée par Euler Stream."},
                {"jour", r.fenetres.jour},
                {"heure", r.fenetres.heure},
                {"minute", r.fenetres.minute}};
  if (r.statut == 401 || r.statut == 403) return Json{{"etat", "refusee"}, {"message", refusCle}};
  // Every other status lands here, a 500 as much as a 0, so only 401 and 403 are shown as a
  // refusal.
  return Json{
      {"etat", "injoignable"},
      {"message",
       "Euler Stream ne répond pas pour l'instant : la clé n'a pas pu être vérifiée (elle est gardée)."}};
}

}  // namespace kyv
