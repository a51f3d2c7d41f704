/*
 * Lists the sounds of a public web site and imports one of them into the media folder. A list
 * request goes from apiMyinstants to chercherMyinstants, which builds the page address, answers
 * from the cache or fetches the HTML, then hands it to lirePageSons. An import goes through
 * prendreMyinstants, which has cheminSonMyinstants check the address before any request leaves.
 * Both kinds of request start from requeteSite and share its limits. One MyInstants, built in
 * routesMyinstants, serves every route, and its cache is the only state that changes between
 * calls.
 */
#include "rules/myinstants.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <set>

#include "core/adresse.h"
#include "core/bornes.h"
#include "core/entites_html.h"
#include "core/environnement.h"
#include "core/erreur.h"
#include "core/format.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/motif.h"
#include "core/texte.h"
#include "server/client_http.h"
#include "server/medias.h"

namespace kyv {

namespace {

const char* const agentPages =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 "
    "Safari/537.36";
const char* const agentSons = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) KYV";
const char* const siteMuet = "MyInstants ne répond pas (vérifie internet)";
const char* const pasDuSite = "ce son ne vient pas de MyInstants";
// The pattern in motifSon spells out this same prefix, so the two must change together or listed
// sounds would be refused at import.
const char* const prefixeSons = "/media/sounds/";

// Plafond de chaque recherche : un lien de lecture trouve son titre à quelques
// dizaines de Kio au plus ; une page bâtie pour faire reculer la recherche sans fin
// s'arrête là (en millisecondes avec le JIT, deux secondes au pire sans lui), avec
// les sons déjà trouvés.
constexpr uint32_t limiteRecherche = 100'000;

// Group 1 is the sound path given to play(), group 2 the text of the first instant-link after it;
// the lazy gap lets other markup stand between them. The static local compiles the pattern once,
// and its initialisation is thread-safe.
const Motif& motifSon() {
  static const Motif m(
      R"re(onclick="play\('(/media/sounds/[^']+)'[^"]*"[\s\S]*?class="instant-link[^"]*">([^<]*)</a>)re",
      Motif::Options{.limite = limiteRecherche});
  return m;
}

RequeteSortante requeteSite(const SiteMyinstants& site, std::string url) {
  RequeteSortante r;
  r.url = std::move(url);
  r.delaiTotalMs = 15'000;
  r.redirectionsMax = 10;
  // Redirections comprises : le site ne peut pas mener le programme sur le réseau du streamer.
  r.publiquesSeulement = site.publiquesSeulement;
  // A body longer than tailleMax arrives cut instead of failing. Each caller sets tailleMax and
  // decides what a cut body means.
  r.couperCorps = true;
  return r;
}

// Without any "/", rfind gives npos and npos + 1 wraps to 0, so the whole string comes back.
std::string_view dernierElement(std::string_view chemin) {
  return chemin.substr(chemin.rfind('/') + 1);
}

bool finitSansCasse(std::string_view s, std::string_view fin) {
  return s.size() >= fin.size() && egalSansCasse(s.substr(s.size() - fin.size()), fin);
}

// Avec un segment "." ou "..", le chemin que le site résoudrait n'est plus celui vérifié.
bool segmentPoint(std::string_view chemin) {
  // Stepping to fin + 1 ends the loop even when no "/" remains. For "/a/.." the segments are "",
  // "a" and "..", and the last one makes it true.
  for (size_t i = 0; i <= chemin.size();) {
    size_t fin = std::min(chemin.find('/', i), chemin.size());
    std::string_view seg = chemin.substr(i, fin - i);
    if (seg == "." || seg == "..") return true;
    i = fin + 1;
  }
  return false;
}

std::string sansWww(std::string hote) {
  return hote.starts_with("www.") ? hote.substr(4) : hote;
}

}  // namespace

SiteMyinstants siteMyinstants() {
  // Trailing slashes go first: paths beginning with "/" are appended to the base, and the
  // comparison with the constant has to be exact.
  std::string base = adresseDeTest("KYV_MYINSTANTS_URL", baseMyinstants);
  while (base.ends_with('/')) base.pop_back();
  return SiteMyinstants{base, base == baseMyinstants};
}

PageSons lirePageSons(std::string_view html, int64_t page, std::string_view base) {
  PageSons r;
  std::set<std::string, std::less<>> vus;
  bool complet = motifSon().pourChaque(html, [&](const Motif::Groupes& g) {
    std::string_view chemin = g[1];
    // The first appearance of a path wins, with its title; returning here only skips to the next
    // match.
    if (!vus.insert(std::string(chemin)).second) return;
    std::string nom(rogner(decoderEntitesHTML(g[2])));
    if (nom.empty()) {
      // A link with a blank title takes its file name: "/media/sounds/rire.mp3" gives "rire".
      nom = dernierElement(chemin);
      if (nom.ends_with(".mp3")) nom.resize(nom.size() - 4);
    }
    r.sons.push_back(Json{{"nom", nom}, {"url", std::string(base) + std::string(chemin)}});
  });
  if (!complet) journal("myinstants : page trop lourde, %d sons gardés", r.sons.size());
  // Page 1 looks for "page=2". The page number comes from the query string and may be the largest
  // int64, where a plain + 1 would overflow.
  r.suite = html.find("page=" + std::to_string(sommeBornee(page, 1))) != std::string_view::npos;
  return r;
}

std::optional<std::string> cheminSonMyinstants(std::string_view base, std::string_view adresse) {
  auto origine = adresseHTTP(base);
  auto a = adresseHTTP(adresse);
  if (!origine || !a || a->schema != origine->schema) return std::nullopt;
  if (sansWww(enMinuscules(a->hote)) != sansWww(enMinuscules(origine->hote))) return std::nullopt;
  // The checks run on the decoded path, so "%2e%2e" is seen as "..". The bare folder, with no file
  // name after the prefix, is refused too.
  auto chemin = desechapper(a->chemin, false);
  if (!chemin || !chemin->starts_with(prefixeSons) ||
      chemin->size() == std::string_view(prefixeSons).size() || segmentPoint(*chemin))
    return std::nullopt;
  return chemin;
}

MyInstants::MyInstants(SiteMyinstants site) : site_(std::move(site)) {}

// The result is also the cache key, so " rire " and "rire" share one entry, as do pages -3 and 1.
std::string MyInstants::adressePage(std::string_view texte, int64_t page) const {
  const std::string n = std::to_string(page < 1 ? 1 : page);
  std::string_view q = rogner(texte);
  if (q.empty()) return site_.base + "/fr/index/fr/?page=" + n;
  return site_.base + "/fr/search/?name=" + echapperRequete(q) + "&page=" + n;
}

std::string MyInstants::lireMyinstants(const std::string& adresse) const {
  RequeteSortante r = requeteSite(site_, adresse);
  r.entetes = {{"User-Agent", agentPages}, {"Accept-Language", "fr-FR,fr;q=0.9"}};
  r.tailleMax = tailleMaxPageMyinstants;
  std::string e;
  auto rep = envoyerRequete(r, &e);
  if (!rep) {
    journal("myinstants : %s : %s", adresse, e);
    throw Erreur(502, siteMuet);
  }
  // An empty body parses to no sounds and no next page, so a page past the end becomes an ordinary
  // empty result, cached like the others.
  if (rep->statut == 404) return {};
  if (rep->statut != 200) throw Erreur(502, formater("MyInstants a répondu %d", rep->statut));
  return std::move(rep->corps);
}

PageSons MyInstants::chercherMyinstants(std::string_view texte, int64_t page) {
  if (page < 1) page = 1;
  const std::string adresse = adressePage(texte, page);
  {
    // The lock is released before the fetch. Two threads missing the same page may both fetch it,
    // and the later one overwrites the entry.
    std::lock_guard<std::mutex> g(mu_);
    auto it = cache_.find(adresse);
    if (it != cache_.end() && maintenant() - it->second.quand < dureeCacheMyinstantsMs)
      return it->second.page;
  }
  PageSons r = lirePageSons(lireMyinstants(adresse), page, site_.base);
  std::lock_guard<std::mutex> g(mu_);
  // The cache is emptied whole rather than entry by entry. The test comes before the insertion, so
  // it can hold 201 pages at most. Expired entries stay until they are fetched again or cleared
  // here.
  if (cache_.size() > pagesMaxCacheMyinstants) cache_.clear();
  cache_[adresse] = CacheInstant{maintenant(), r};
  return r;
}

std::string MyInstants::prendreMyinstants(const std::string& dossierDonnees, const std::string& adresse,
                                          std::string_view nom) const {
  auto son = cheminSonMyinstants(site_.base, adresse);
  if (!son) throw Erreur(400, pasDuSite);
  const std::string& chemin = *son;
  RequeteSortante r = requeteSite(site_, adresse);
  r.entetes = {{"User-Agent", agentSons}};
  // Un octet de plus que permis suffit à savoir que le son est trop long.
  r.tailleMax = tailleMaxSonMyinstants + 1;
  std::string e;
  auto rep = envoyerRequete(r, &e);
  if (!rep) {
    journal("myinstants : %s : %s", adresse, e);
    throw Erreur(400, siteMuet);
  }
  if (rep->statut != 200) throw Erreur(400, "son introuvable sur MyInstants");
  // Jamais gardé coupé : un son tronqué se jouerait à moitié.
  if (rep->corps.size() > tailleMaxSonMyinstants) throw Erreur(400, "le son dépasse 15 Mio");
  if (rep->corps.size() < 200) throw Erreur(400, "son illisible");

  // An extension outside the four listed falls back to ".mp3": "a.ogg" keeps ".ogg", while "a.xyz"
  // is stored as "a.xyz.mp3".
  std::string extension = ".mp3";
  if (size_t point = chemin.rfind('.'); point != std::string::npos) {
    std::string e = minusculesAscii(chemin.substr(point));
    if (e == ".mp3" || e == ".wav" || e == ".ogg" || e == ".m4a") extension = e;
  }
  std::string base(rogner(nom));
  if (base.empty()) {
    base = dernierElement(chemin);
    // The extension is removed here because it is added back below: "RIRE.MP3" becomes "RIRE",
    // then "RIRE.mp3".
    if (finitSansCasse(base, extension)) base.resize(base.size() - extension.size());
  }
  return enregistrerMediaOctets(dossierDonnees, base + extension, rep->corps);
}

size_t MyInstants::pagesEnCache() const {
  std::lock_guard<std::mutex> g(mu_);
  return cache_.size();
}

void apiMyinstants(Reponse& rep, const Requete& req, const std::vector<std::string>& segments,
                   MyInstants& site, const std::string& dossierDonnees) {
  if (segments.size() >= 2 && segments[1] == "prendre") {
    Json corps;
    if (lireCorps(req, corps) || !corps.is_object()) return erreur(rep, 400, "demande illisible");
    std::string url =
        site.prendreMyinstants(dossierDonnees, texteChamp(corps, "url"), texteChamp(corps, "nom"));
    return repondre(rep, Json{{"url", url}});
  }
  // Une page absente ou qui n'est pas un nombre entier : la première.
  const std::string p = req.parametre("page");
  int64_t page = 1;
  // The whole text must be consumed: "3x" reads 3 but stops early, so it gives page 1. A negative
  // number parses and is brought back to 1 by chercherMyinstants.
  if (auto [fin, ec] = std::from_chars(p.data(), p.data() + p.size(), page);
      ec != std::errc() || fin != p.data() + p.size())
    page = 1;
  PageSons r = site.chercherMyinstants(req.parametre("q"), page);
  repondre(rep, Json{{"sons", std::move(r.sons)}, {"suite", r.suite}});
}

void routesMyinstants(const AjouterRoute& api, const std::string& dossierDonnees) {
  // Both routes copy the same shared_ptr, so they share one cache; the folder name is captured by
  // value and does not depend on the caller's string.
  auto site = std::make_shared<MyInstants>(siteMyinstants());
  auto route = [site, dossierDonnees](Reponse& rep, const Requete& req,
                                      const std::vector<std::string>& segments) {
    apiMyinstants(rep, req, segments, *site, dossierDonnees);
  };
  api("/api/myinstants", route);
  api("/api/myinstants/", route);
}

}  // namespace kyv
