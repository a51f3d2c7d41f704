/*
 * Relays images: an address taken from the query is classed as refused, public or game engine, and
 * the reply is then read from a disk cache filled on demand. Control goes from the guards in the
 * route to ProxyImage::servir, which tries the cache, lets one thread per key download while the
 * others wait, then reads the cache again. The download therefore reports only success or failure,
 * and the bytes always travel through the disk. Their type is judged twice, before storing and
 * before serving.
 */
#include "server/proxy_image.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/empreinte.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/identifiants.h"
#include "core/journal.h"
#include "core/magasin.h"
#include "core/texte.h"
#include "server/client_http.h"
#include "server/fichiers_statiques.h"
#include "server/gardes.h"
#include "server/serveur.h"

namespace kyv {

// Compared byte for byte with the output of typeMedia, so entries must be in lower case and
// without parameters.
const std::vector<std::string_view> typesImagesAcceptes = {
    "image/png",  "image/jpeg", "image/gif",    "image/webp",
    "image/avif", "image/bmp",  "image/x-icon", "image/vnd.microsoft.icon",
    "image/apng"};

const std::vector<std::string> domainesImages = {
    // Sites et livraison d'images de TikTok.
    "tiktok.com", "tiktokcdn.com", "tiktokcdn-us.com", "tiktokcdn-eu.com", "tiktokv.com", "tiktokv.us",
    "tiktokv.eu", "ttwstatic.com", "ibyteimg.com", "byteimg.com",
    // Réseau de livraison qui sert aussi les images de TikTok.
    "akamaized.net",
    // Euler Stream, contenus statiques de Steam, site du studio QVN.
    "eulerstream.com", "steamstatic.com", "qvn-studio.com"};

namespace {

const char agentUtilisateur[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) KYV";

// Type de média : sans paramètres, sans blancs, en minuscules.
std::string typeMedia(std::string_view type) {
  // Without a ';', find gives npos and the whole text is kept. "image/PNG ; q=1" becomes
  // "image/PNG ", then "image/png".
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return enMinuscules(type);
}

bool typeAccepte(std::string_view type) {
  for (auto t : typesImagesAcceptes)
    if (t == type) return true;
  return false;
}

bool adresseIP(const std::string& hote) {
  unsigned char tampon[16];
  return inet_pton(AF_INET, hote.c_str(), tampon) == 1 || inet_pton(AF_INET6, hote.c_str(), tampon) == 1;
}

// The redirection callback keeps a reference to domaines, so the list must outlive the returned
// request. telechargerImage respects this by sending the request within its own call.
RequeteSortante clientPublic(const Adresse& adresse, const std::vector<std::string>& domaines) {
  RequeteSortante r;
  r.url = adresse.texte();
  r.entetes = {{"User-Agent", agentUtilisateur}};
  r.delaiConnexionMs = 6'000;
  r.delaiTLSMs = 6'000;
  r.delaiEntetesMs = 8'000;
  r.delaiTotalMs = 12'000;
  r.tailleMax = tailleMaxImage;
  r.publiquesSeulement = true;
  r.redirectionsMax = 2;
  r.redirectionPermise = [&domaines](const std::string& url) {
    return imageAutorisee(lireAdresse(url), "", domaines) == ClasseImage::publique;
  };
  return r;
}

// Le moteur de jeux, en http simple sur ce PC : ni TLS, ni redirections suivies.
RequeteSortante clientLocal(const Adresse& adresse) {
  RequeteSortante r;
  r.url = adresse.texte();
  r.entetes = {{"User-Agent", agentUtilisateur}};
  r.delaiConnexionMs = 3'000;
  r.delaiTotalMs = 6'000;
  r.tailleMax = tailleMaxImage;
  return r;
}

}  // namespace

bool imageQVN(const Adresse& a, std::string_view adresseMoteur) {
  if (a.schema != "http" || !a.autorite || a.utilisateur) return false;
  const std::string hote = minusculesAscii(a.hote);
  // Both fixed ports pass without looking at the setting; a local host on another port must match
  // the setting like any other host.
  bool local = (hote == "127.0.0.1" || hote == "localhost") && (a.port == "8098" || a.port == "8099");
  if (!local) {
    std::string_view reglage = adresseMoteur;
    while (reglage.ends_with('/')) reglage.remove_suffix(1);
    auto moteur = lireAdresse(reglage);
    if (!moteur || moteur->schema != "http" || !moteur->autorite || moteur->hote.empty()) return false;
    if (!egalSansCasse(a.hotePort(), moteur->hotePort())) return false;
  }
  // Le chemin tel que le moteur le lira : décodé, et ses "//" réduits.
  auto decode = desechapper(a.chemin, false);
  if (!decode) return false;
  std::string chemin;
  // Lower case and single slashes come before the prefix tests, so "//API/x.png" is seen as
  // "/api/x.png" and refused. Decoding first also turns "%2e%2e" into "..".
  for (char c : minusculesAscii(*decode))
    if (c != '/' || chemin.empty() || chemin.back() != '/') chemin += c;
  // These are plain prefixes: "/hooks.png" is refused too, as is a name such as "a..b.png". This
  // test must stay ahead of the "/jeux/" one, which accepts any extension.
  if (chemin.find("..") != std::string::npos || chemin.starts_with("/api") || chemin.starts_with("/hook"))
    return false;
  if (chemin.starts_with("/jeux/")) return true;
  std::string_view nom = chemin;
  // With no '/', npos + 1 wraps to 0 and the whole text is the name. Only the last segment counts:
  // "/v1.png/image" has no extension and is refused.
  nom.remove_prefix(std::min(nom.size(), nom.rfind('/') + 1));
  size_t point = nom.rfind('.');
  if (point == std::string_view::npos) return false;
  std::string_view ext = nom.substr(point);
  return ext == ".gif" || ext == ".jpg" || ext == ".png" || ext == ".avif" || ext == ".jpeg" ||
         ext == ".webp";
}

ClasseImage imageAutorisee(const std::optional<Adresse>& a, std::string_view adresseMoteur,
                           const std::vector<std::string>& domaines) {
  if (!a || (a->schema != "https" && a->schema != "http") || a->utilisateur || !a->opaque.empty() ||
      !a->autorite)
    return ClasseImage::refusee;
  if (imageQVN(*a, adresseMoteur)) return ClasseImage::moteur;
  const std::string hote = minusculesAscii(a->hote);
  if (hote.empty() || adresseIP(hote)) return ClasseImage::refusee;
  if (!a->port.empty() && a->port != "80" && a->port != "443") return ClasseImage::refusee;
  for (const auto& d : domaines)
    if (hote == d || (hote.size() > d.size() && hote.ends_with(d) && hote[hote.size() - d.size() - 1] == '.'))
      return ClasseImage::publique;
  return ClasseImage::refusee;
}

std::string typeImageSur(std::string_view typeDeclare, std::string_view octets) {
  std::string declare = typeMedia(typeDeclare);
  std::string renifle = typeMedia(typeSelonContenu(octets));
  if (renifle.starts_with("text/") || renifle.find("xml") != std::string::npos ||
      renifle.find("html") != std::string::npos)
    return {};
  // An accepted declared type wins over the sniffed one, which serves when the declaration is
  // missing or not on the list: "application/octet-stream" with bytes sniffed as PNG gives
  // "image/png".
  if (typeAccepte(declare)) return declare;
  if (typeAccepte(renifle)) return renifle;
  return {};
}

// The key is the hash of the address exactly as written, so two spellings of one address make two
// entries. A hash starting with "ab12" goes under "ab/".
std::string cheminCacheImage(const std::string& dossierDonnees, std::string_view adresse) {
  std::string k = sha1Hexa(adresse);
  return dossierDonnees + "/cache/img/" + k.substr(0, 2) + "/" + k;
}

bool telechargerImage(const Adresse& adresse, ClasseImage classe, const std::string& chemin,
                      const std::vector<std::string>& domaines, std::string* erreur) {
  auto echec = [&](std::string message) {
    if (erreur) *erreur = std::move(message);
    return false;
  };
  std::string e;
  auto r = envoyerRequete(
      classe == ClasseImage::moteur ? clientLocal(adresse) : clientPublic(adresse, domaines), &e);
  if (!r) return echec(e);
  if (r->statut != 200) return echec("statut " + std::to_string(r->statut));
  if (r->corps.empty()) return echec("image vide");
  std::string type = typeImageSur(r->entetes.valeur("Content-Type"), r->corps);
  if (type.empty()) return echec("pas une image");
  std::string dossier = chemin.substr(0, chemin.rfind('/'));
  if (!creerDossiers(dossier)) return echec("création du dossier " + dossier + " impossible");
  // Le type d'abord : une image présente a toujours son type à côté.
  if (!ecrireCache(chemin + ".type", type) || !ecrireCache(chemin, r->corps))
    return echec("écriture de " + chemin + " impossible");
  return true;
}

// Every false return happens before rep is touched, so the caller can still download or send
// another reply.
bool servirImageCache(Reponse& rep, const std::string& chemin) {
  auto octets = lireFichier(chemin);
  if (!octets || octets->empty()) return false;
  // A missing ".type" reads as an empty declaration, leaving the decision to the bytes.
  std::string type = typeImageSur(lireFichier(chemin + ".type").value_or(""), *octets);
  if (type.empty()) return false;
  rep.entetes().definir("Content-Type", type);
  rep.entetes().definir("X-Content-Type-Options", "nosniff");
  rep.entetes().definir("Content-Security-Policy", "default-src 'none'; sandbox");
  rep.entetes().definir("Cache-Control", "public, max-age=86400");
  rep.ecrire(200, std::move(*octets));
  return true;
}

// magasin is kept by reference and must outlive this object.
ProxyImage::ProxyImage(std::string dossierDonnees, const Magasin& magasin, Options options)
    : dossier_(std::move(dossierDonnees)), magasin_(magasin), options_(std::move(options)) {}

size_t ProxyImage::attentes() const {
  std::lock_guard<std::mutex> l(mu_);
  return attentes_;
}

void ProxyImage::indisponible(Reponse& rep) {
  // The browser may reuse this 404 for 600 seconds, less than the 30 minutes a failure is
  // remembered here; "private" keeps it out of shared caches.
  rep.entetes().definir("Cache-Control", "private, max-age=600");
  texteBrut(rep, 404, "image indisponible");
}

void ProxyImage::servir(Reponse& rep, const Requete& req) {
  const std::string texte = req.parametre("u");
  auto adresse = lireAdresse(texte);
  ClasseImage classe =
      imageAutorisee(adresse, magasin_.reglageTexte("plugins.qvn.adresse"), options_.domaines);
  // Decided before the cache is read, so a stored file does not get round the address rules.
  if (classe == ClasseImage::refusee) return texteBrut(rep, 400, "adresse refusée");

  const std::string chemin = cheminCacheImage(dossier_, texte);
  // Read before the failure table: an image stored since by the preloading is served even if a
  // recent failure is noted for it.
  if (servirImageCache(rep, chemin)) return;
  const std::string cle = chemin.substr(chemin.rfind('/') + 1);

  std::unique_lock<std::mutex> l(mu_);
  if (auto it = echecs_.find(cle); it != echecs_.end() && maintenant() - it->second < dureeEchecImageMs) {
    l.unlock();
    return indisponible(rep);
  }
  // Waiters do not download. They share one condition variable across all keys, so the predicate
  // checks their own key again at each wake-up, then they read the cache below like the thread
  // that downloaded.
  if (enCours_.count(cle)) {
    ++attentes_;
    fini_.wait(l, [&] { return !enCours_.count(cle); });
    --attentes_;
    l.unlock();
  } else {
    enCours_.insert(cle);
    l.unlock();
    bool ok = false;
    std::string erreur;
    try {
      // A supplied telecharger has no way to fill erreur, so its failure is logged only when it
      // throws.
      ok = options_.telecharger ? options_.telecharger(*adresse, classe, chemin)
                                : telechargerImage(*adresse, classe, chemin, options_.domaines, &erreur);
    } catch (const std::exception& e) {
      erreur = e.what();
    } catch (...) {
      // Quoi qu'il arrive, la clé doit quitter les récupérations en cours : d'autres l'attendent.
      erreur = "exception inconnue";
    }
    if (!ok && !erreur.empty()) journal("image %s indisponible : %s", texte, erreur);
    l.lock();
    // Removed under the lock and before the notification, otherwise a waiter could wake, still
    // find the key and sleep on.
    enCours_.erase(cle);
    fini_.notify_all();
    l.unlock();
  }

  // The cache decides the reply, not ok: a download reported as successful but unreadable here
  // counts as a failure.
  if (servirImageCache(rep, chemin)) return;
  l.lock();
  const int64_t t = maintenant();
  // Les échecs expirés partent de temps en temps : la table ne grossit pas sans fin.
  if (echecs_.size() >= 1024)
    std::erase_if(echecs_, [&](const auto& e) { return t - e.second >= dureeEchecImageMs; });
  // Waiters of a failed download write here too, which merely renews the time. A later success
  // need not erase the entry, since the cache is read first.
  echecs_[cle] = t;
  l.unlock();
  indisponible(rep);
}

Gestionnaire routeImage(const std::string& dossierDonnees, const Magasin& magasin) {
  // Shared by every copy of the handler, so all requests see the same failures and downloads in
  // progress.
  auto proxy = std::make_shared<ProxyImage>(dossierDonnees, magasin);
  return [proxy](Reponse& rep, const Requete& req) {
    std::string site = enMinuscules(req.entete("Sec-Fetch-Site"));
    // "same-site" is refused as well because it ignores the port: a page on another port of the
    // same host falls under it. A missing header, "none" and "same-origin" go on to gardeLecture.
    if (site == "cross-site" || site == "same-site") return refuse(rep);
    if (!gardeLecture(rep, req)) return;
    proxy->servir(rep, req);
  };
}

}  // namespace kyv
