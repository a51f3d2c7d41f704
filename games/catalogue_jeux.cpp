/*
 * Finds the local game engine, keeps a short-lived copy of its game list, and relays commands and
 * webhook reactions to it. lireJeux is the way in: it asks each candidate address, then falls back
 * on the engine's files, and the other methods take the address, key and games from its result.
 * Published InfoJeux objects are never altered, only replaced, so readers can hold one without a
 * lock. The visibility methods combine a marker file on disk with a user-view switch to decide
 * what the page shows.
 */
#include "games/catalogue_jeux.h"

#include <filesystem>
#include <regex>

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "games/dossier_qvn.h"
#include "server/client_http.h"
#include "server/medias.h"
#include "server/proxy_image.h"

namespace kyv {

namespace {

// An answer 3,999 ms old is still served from the cache; at 4,000 ms the engine is asked again.
constexpr int64_t fraicheurMs = 4'000;
constexpr int64_t dureeOskaMs = 5'000;
const char* const pasEncore = "Le moteur des jeux ne répond pas encore.";
const char* const refuseJeux = "Le moteur des jeux répond mais refuse de donner ses jeux.";
const char* const silencieux = "le moteur des jeux ne répond pas";

// These ids are visible to everyone even when their family is "qvn", which otherwise hides a game
// outside the administrator view.
const std::vector<std::string> jeuxPublies = {"cloudfort", "pebble-rush", "moss-run", "rainvat"};
// Hidden in the user view whatever their family. This matters for one classed as "modde", which
// the family rule alone would show.
const std::vector<std::string> jeuxCachesVueUtilisateur = {"melonbay", "star-hop", "pile-doodle",
                                                           "belfry-one", "heap-one"};

bool dans(const std::vector<std::string>& t, const std::string& id) {
  return std::find(t.begin(), t.end(), id) != t.end();
}

// Client du moteur : 6 s, aucune redirection suivie.
RequeteSortante requeteMoteur(std::string methode, std::string url, size_t tailleMax) {
  RequeteSortante r;
  r.methode = std::move(methode);
  r.url = std::move(url);
  // Both limits are equal, so a slow connection eats into the time left for the answer.
  r.delaiConnexionMs = r.delaiTotalMs = 6'000;
  r.tailleMax = tailleMax;
  r.couperCorps = true;
  return r;
}

// Returns a pointer into o, or null for a missing key or a non-object, which lets lookups be
// chained with one test per level.
const Json* cle(const Json& o, const char* k) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

// "as text" : texte, nombre ou vrai/faux ; autre chose : vide.
std::string commeTexte(const Json& o, const char* k) {
  return cle(o, k) ? texte(o, {std::string_view(k)}) : std::string();
}
bool commeVrai(const Json& v) {
  // Wraps the bare value in an object because vrai looks values up by key; the same truth rule
  // then applies everywhere.
  return vrai(Json{{"v", v}}, "v");
}

// Makes a path from the engine absolute: "/img/a.png" gets base in front, while a full URL or an
// empty text is left alone.
std::string prefixer(std::string s, const std::string& base) {
  if (s.starts_with("/")) s = base + s;
  return s;
}

std::vector<Json> fiches(const Json& jeux, const std::string& base, const Json* etats) {
  std::vector<Json> r;
  if (!jeux.is_array()) return r;
  for (const Json& j : jeux) {
    const Json* etat = nullptr;
    // States are keyed by game id. The result points into etats, not into the temporary id text,
    // so it stays valid for the call below.
    if (etats && etats->is_object() && j.is_object()) etat = cle(*etats, commeTexte(j, "id").c_str());
    if (auto f = ficheJeu(j, base, etat)) r.push_back(std::move(*f));
  }
  return r;
}

}  // namespace

std::vector<std::string> adressesQVN(const std::string& reglage) {
  std::string a = reglage;
  while (a.ends_with("/")) a.pop_back();
  // A configured address is the only one tried, without its trailing slashes: "host:9000//"
  // becomes "host:9000". Otherwise the admin port comes before the public one.
  if (!reglage.empty()) return {a};
  return {"http://127.0.0.1:" + std::to_string(portAdminQVN()),
          "http://127.0.0.1:" + std::to_string(portPublicQVN())};
}

// Accepts 1 to 80 lowercase ASCII letters, digits and dashes, not starting with a dash: "star-hop"
// passes, "-hop" and "Star" do not. With no slash, dot or percent sign, the id stays a single path
// segment.
bool idJeuValide(std::string_view id) {
  if (id.empty() || id.size() > 80) return false;
  auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!ok(id[0])) return false;
  for (char c : id.substr(1))
    if (!ok(c) && c != '-') return false;
  return true;
}

std::optional<Json> ficheJeu(const Json& g, const std::string& base, const Json* etat) {
  if (!g.is_object()) return std::nullopt;
  // A missing "enabled" means enabled. A disabled game is dropped altogether, whereas a disabled
  // action below is kept with actif set to false.
  if (const Json* en = cle(g, "enabled"); en && !commeVrai(*en)) return std::nullopt;
  Json f = Json::object();
  f["id"] = commeTexte(g, "id");
  f["nom"] = commeTexte(g, "name");
  f["description"] = commeTexte(g, "description");
  f["developpeur"] = commeTexte(g, "developer");
  f["couleur"] = commeTexte(g, "color");
  f["image"] = prefixer(commeTexte(g, "image"), base);
  f["imageSecours"] = commeTexte(g, "imageFallback");
  f["imagePortrait"] = prefixer(commeTexte(g, "imagePortrait"), base);
  const Json* interne = cle(g, "interne");
  f["interne"] = interne && commeVrai(*interne);
  // Any family other than "qvn", a missing one included, becomes "modde", so later tests have just
  // two values to consider.
  f["famille"] = commeTexte(g, "famille") == "qvn" ? "qvn" : "modde";
  if (etat && etat->is_object()) f["etat"] = *etat;
  Json actions = Json::array();
  if (const Json* as = cle(g, "actions"); as && as->is_array()) {
    for (const Json& a : *as) {
      if (!a.is_object()) continue;
      Json r = Json::object();
      r["id"] = commeTexte(a, "id");
      r["nom"] = commeTexte(a, "name");
      r["groupe"] = commeTexte(a, "group");
      r["description"] = commeTexte(a, "description");
      const Json* en = cle(a, "enabled");
      r["actif"] = !en || commeVrai(*en);
      // Optional keys are written only when they hold something, so their absence tells the reader
      // there is none.
      if (std::string v = commeTexte(a, "vignette"); !v.empty()) r["vignette"] = prefixer(v, base);
      if (std::string v = commeTexte(a, "vip"); !v.empty()) r["vip"] = v;
      if (const Json* p = cle(a, "params"); p && p->is_object()) r["params"] = *p;
      if (const Json* p = cle(a, "fields"); p && p->is_object()) r["fields"] = *p;
      actions.push_back(std::move(r));
    }
  }
  // Written even when empty; jeuxPourLaPage counts on the key being there.
  f["actions"] = std::move(actions);
  return f;
}

CatalogueJeux::CatalogueJeux(Magasin& magasin, std::string dossierRacine, std::string dossierDonnees)
    : magasin_(magasin), racine_(std::move(dossierRacine)), donnees_(std::move(dossierDonnees)) {}

CatalogueJeux::Resultat CatalogueJeux::lireJeux(bool forcer) {
  // Held during the network calls, so simultaneous callers do not each query the engine. The time
  // is taken after the lock, so a caller that waited can use the answer just fetched.
  std::lock_guard<std::mutex> g(mu_);
  const int64_t t = maintenant();
  if (!forcer && cache_ && !cache_->adresse.empty() && cache_->quand != 0 && t - cache_->quand < fraicheurMs)
    return {cache_, ""};
  std::string echec = pasEncore;
  for (const std::string& a : adressesQVN(magasin_.reglageTexte("plugins.qvn.adresse"))) {
    auto r = envoyerRequete(requeteMoteur("GET", a + "/api/state", 64u * 1024 * 1024));
    // An address that does not answer leaves echec as it was, so a refusal seen at an earlier
    // address is still the one reported.
    if (!r) continue;
    auto doc = decoder(r->corps);
    const Json* jeux = doc ? cle(*doc, "games") : nullptr;
    // An empty game list is handled like a refusal, and the next address is tried.
    if (!doc || !doc->is_object() || r->statut != 200 || !jeux || !jeux->is_array() || jeux->empty()) {
      echec = refuseJeux;
      continue;
    }
    auto info = std::make_shared<InfoJeux>();
    info->adresse = a;
    if (const Json* s = cle(*doc, "server")) info->cle = commeTexte(*s, "webhookKey");
    const Json* sys = cle(*doc, "system");
    info->jeux = fiches(*jeux, a, sys ? cle(*sys, "jeux") : nullptr);
    if (const Json* ag = cle(*doc, "agents"); ag && ag->is_array())
      info->agents = static_cast<int64_t>(ag->size());
    // Taken after the answer arrived, so the time spent waiting does not shorten the freshness
    // period.
    info->quand = maintenant();
    poserCache(info);
    return {cache_, ""};
  }
  auto [fichiers, _] = depuisFichiers();
  if (fichiers) {
    poserCache(fichiers);
    // The error is left out when the files could be read, although no engine answered; callers get
    // a usable list, address and key.
    return {cache_, ""};
  }
  poserCache(nullptr);
  // Callers dereference the result without a test, so total failure gives an empty object, not
  // null. The cache itself does become null, and so does what dernierLu returns.
  return {std::make_shared<InfoJeux>(), echec};
}

// Runs under mu_, held by lireJeux, and so must not call anything that locks it again. It rebuilds
// the address, key and games from the engine's folder, without the live state of each game.
CatalogueJeux::Resultat CatalogueJeux::depuisFichiers() {
  std::string racine = liens.racine ? liens.racine() : std::string();
  if (racine.empty()) return {nullptr, "aucun dossier"};
  const int port = editionQVN(racine).port;
  Json secrets;
  if (lireJSON(racine + "/server/data/secrets.json", secrets) || !secrets.is_object())
    return {nullptr, "secrets"};
  std::string cleSecrets = commeTexte(secrets, "webhookKeyRegeneree");
  if (cleSecrets.empty()) cleSecrets = commeTexte(secrets, "webhookKey");
  auto env = envServeurQVN(racine);
  Json jeux;
  if (lireJSON(racine + "/server/data/games.json", jeux) || !jeux.is_object()) return {nullptr, "jeux"};
  // Order of preference for the key: the environment value, then the regenerated key, then the
  // first one. Without any of them no hook could be called, so the files are refused.
  std::string cleHook = env["QVN_WEBHOOK_KEY"];
  if (cleHook.empty()) cleHook = cleSecrets;
  if (cleHook.empty()) return {nullptr, "clé"};
  auto info = std::make_shared<InfoJeux>();
  info->adresse = "http://127.0.0.1:" + std::to_string(port);
  info->cle = cleHook;
  const Json* liste = cle(jeux, "games");
  if (liste) info->jeux = fiches(*liste, info->adresse, nullptr);
  return {info, ""};
}

// May query the engine if the cache has expired. The game is returned as a copy, independent of
// later cache changes.
std::optional<Json> CatalogueJeux::jeuConnu(const std::string& id) {
  auto [info, _] = lireJeux(false);
  for (const Json& j : info->jeux)
    if (texte(j, "id") == id) return j;
  return std::nullopt;
}

void CatalogueJeux::oublierJeux() {
  std::lock_guard<std::mutex> g(mu_);
  if (!cache_) return;
  // Works on a copy because other threads may be reading the shared object. A zero quand forces
  // the next lireJeux to ask again, while dernierLu can still offer the old list.
  auto c = std::make_shared<InfoJeux>(*cache_);
  c->quand = 0;
  poserCache(std::move(c));
}

// Callers hold mu_. The second lock is always taken inside the first; taking them the other way
// round elsewhere could deadlock.
void CatalogueJeux::poserCache(std::shared_ptr<const InfoJeux> c) {
  cache_ = std::move(c);
  std::lock_guard<std::mutex> g(dernierMu_);
  dernier_ = cache_;
}

// Takes only dernierMu_, so it does not wait for a lireJeux that is holding mu_ during a slow
// request. The result may be stale or null.
std::shared_ptr<const InfoJeux> CatalogueJeux::dernierLu() const {
  std::lock_guard<std::mutex> g(dernierMu_);
  return dernier_;
}

bool CatalogueJeux::jeuVisibleId(const std::string& id) {
  // Published ids are settled without reading the catalogue, so they stay visible while the engine
  // is down.
  if (dans(jeuxPublies, id)) return true;
  auto j = jeuConnu(id);
  return j && texte(*j, "famille") != "qvn";
}

Json CatalogueJeux::jeuxPourLaPage(const InfoJeux& info) {
  const bool admin = vueAdministrateur();
  const bool vueUtil = enVueUtilisateur();
  Json liste = Json::array();
  for (const Json& j : info.jeux) {
    std::string id = texte(j, "id");
    bool visible = dans(jeuxPublies, id) || texte(j, "famille") != "qvn";
    if (!admin && !visible) continue;
    if (vueUtil && dans(jeuxCachesVueUtilisateur, id)) continue;
    // The administrator gets every action, plus the Steam update details for games outside the
    // "qvn" family.
    if (admin) {
      Json c = j;
      if (texte(j, "famille") != "qvn" && liens.steamMaj)
        if (auto m = liens.steamMaj(id)) c["steamMaj"] = std::move(*m);
      liste.push_back(std::move(c));
      continue;
    }
    Json c = j;
    Json actions = Json::array();
    for (const Json& a : j["actions"])
      if (texte(a, "id") != "vip") actions.push_back(a);
    c["actions"] = std::move(actions);
    liste.push_back(std::move(c));
  }
  return liste;
}

std::pair<Json, CatalogueJeux::Issue> CatalogueJeux::appelQVN(const std::string& methode,
                                                              const std::string& chemin,
                                                              const std::optional<Json>& corps) {
  auto [info, echec] = lireJeux(false);
  // Without an address nothing is sent, and the reason given by lireJeux becomes the error.
  if (info->adresse.empty()) return {nullptr, echec};
  RequeteSortante q = requeteMoteur(methode, info->adresse + chemin, 8u * 1024 * 1024);
  if (corps) {
    q.corps = encoder(*corps);
    q.entetes.emplace_back("Content-Type", "application/json");
  }
  auto r = envoyerRequete(q);
  if (!r) {
    oublierJeux();
    return {nullptr, silencieux};
  }
  Json objet = nullptr;
  // A body that is not a JSON object leaves objet null, which is not a failure in itself: the
  // status alone decides.
  if (auto d = decoder(r->corps); d && d->is_object()) objet = std::move(*d);
  if (r->statut < 400) {
    // Any accepted call may have changed the games, so the list is marked stale. This has to come
    // after lireJeux has returned, since both lock mu_.
    oublierJeux();
    return {objet, std::nullopt};
  }
  // The engine's own message is preferred, under either key; the status number is used when there
  // is none.
  std::string texteEchec = commeTexte(objet, "error");
  if (texteEchec.empty()) texteEchec = commeTexte(objet, "erreur");
  if (texteEchec.empty()) texteEchec = "le moteur des jeux a répondu " + std::to_string(r->statut);
  return {objet, texteEchec};
}

// Nothing returned means the hook accepted the reaction; otherwise the text says why it did not.
CatalogueJeux::Issue CatalogueJeux::reactionQVN(const Json& reaction, const Evt& e, int64_t fois) {
  auto [info, echec] = lireJeux(false);
  if (info->adresse.empty()) return echec;
  std::string jeu = commeTexte(reaction, "jeu");
  std::string action = commeTexte(reaction, "action");
  if (jeu.empty() || action.empty()) return "aucune action de jeu choisie";
  Json corps = liens.corps ? liens.corps(e, fois) : Json::object();
  if (const Json* p = cle(reaction, "params"); p && p->is_object()) {
    // Parameters are laid over the event's fields, replacing those of the same name. Only strings
    // go through remplir; numbers, booleans and nested values are copied as they are.
    for (const auto& [k, v] : p->items())
      corps[k] = v.is_string() && liens.remplir ? Json(liens.remplir(v.get<std::string>(), e, fois)) : v;
  }
  // Comes after the parameters, so it works on the body as they left it and has the last word.
  if (liens.ajouterVIP) liens.ajouterVIP(corps, jeu, e);
  RequeteSortante q;
  q.methode = "POST";
  q.url = info->adresse + "/hook/" + encoderComposant(jeu) + "/" + encoderComposant(action) +
          "?key=" + encoderComposant(info->cle);
  q.corps = encoder(corps);
  q.entetes.emplace_back("Content-Type", "application/json");
  q.delaiConnexionMs = q.delaiTotalMs = 10'000;
  q.redirectionsMax = 10;
  q.tailleMax = 64 * 1024;
  q.couperCorps = true;
  auto r = envoyerRequete(q);
  if (!r) {
    oublierJeux();
    return silencieux;
  }
  if (r->statut == 401) {
    // The key came from the cached list, so that list is marked stale and the next reaction reads
    // the key again. This one is not retried.
    oublierJeux();
    return "le moteur des jeux a refusé la clé (elle a changé ?)";
  }
  if (r->statut < 400) return std::nullopt;
  return "le moteur des jeux a répondu " + std::to_string(r->statut);
}

std::string CatalogueJeux::imageDuJeu(const std::string& id) {
  auto j = jeuConnu(id);
  if (!j) return "";
  const std::string reglage = magasin_.reglageTexte("plugins.qvn.adresse");
  // The main image is tried first. Each failure below moves on to the fallback, and an empty
  // result means neither could be used.
  for (const char* k : {"image", "imageSecours"}) {
    std::string url = texte(*j, k);
    if (url.empty()) continue;
    auto a = adresseHTTP(url);
    if (!a) continue;
    RequeteSortante q;
    // Images from the engine use its short-delay client. Others must be https and on a public
    // address; plain http elsewhere is skipped.
    if (imageQVN(*a, reglage)) {
      q = requeteMoteur("GET", url, tailleMaxImage);
    } else if (a->schema == "https") {
      q.url = url;
      q.delaiConnexionMs = q.delaiTLSMs = q.delaiTotalMs = 10'000;
      q.redirectionsMax = 10;
      q.publiquesSeulement = true;
      q.tailleMax = tailleMaxImage;
      q.couperCorps = true;
    } else {
      continue;
    }
    auto r = envoyerRequete(q);
    if (!r || r->statut != 200 || r->corps.size() < 64) continue;
    // The type is judged from the header and the bytes together, and it sets the file extension; a
    // type outside these four counts as a failure.
    std::string type = typeImageSur(r->entetes.valeur("Content-Type"), r->corps);
    std::string ext = type == "image/gif"    ? ".gif"
                      : type == "image/png"  ? ".png"
                      : type == "image/jpeg" ? ".jpg"
                      : type == "image/webp" ? ".webp"
                                             : "";
    if (ext.empty()) continue;
    try {
      return enregistrerMediaOctets(donnees_, "jeu-" + id + ext, r->corps);
    } catch (const Erreur&) {
      continue;
    }
  }
  return "";
}

// One sign on one game is enough: enCours is true, etat is "ok", or the button offers
// "fermer-jeu". A list rebuilt from the files carries no state, so it gives false.
bool CatalogueJeux::jeuLance() {
  auto [info, _] = lireJeux(false);
  for (const Json& j : info->jeux) {
    const Json* etat = cle(j, "etat");
    const Json* jeu = etat ? cle(*etat, "jeu") : nullptr;
    if (!jeu || !jeu->is_object()) continue;
    if (vrai(*jeu, "enCours")) return true;
    if (const Json* e = cle(*jeu, "etat"); e && e->is_string() && *e == "ok") return true;
    const Json* b = cle(*jeu, "bouton");
    if (const Json* a = b ? cle(*b, "action") : nullptr; a && a->is_string() && *a == "fermer-jeu")
      return true;
  }
  return false;
}

bool CatalogueJeux::accesOska() {
  {
    std::lock_guard<std::mutex> g(muOska_);
    if (oska_ && maintenant() - oskaQuand_ < dureeOskaMs) return *oska_;
  }
  // Calculé hors du verrou : deux appelants peuvent le faire en même temps.
  std::error_code ec;
  // The error code overload does not throw; a path that cannot be examined counts as absent.
  bool v = std::filesystem::exists(racine_ + "/mode-administrateur.txt", ec);
  std::lock_guard<std::mutex> g(muOska_);
  oska_ = v;
  oskaQuand_ = maintenant();
  return v;
}

void CatalogueJeux::oublierAccesOska() {
  std::lock_guard<std::mutex> g(muOska_);
  oska_.reset();
}

bool CatalogueJeux::enVueUtilisateur() {
  std::lock_guard<std::mutex> g(muVue_);
  // Takes muOska_ while holding muVue_, so accesOska must never lock muVue_. The switch may stay
  // on after the marker file has gone, but then has no effect.
  return vue_ && accesOska();
}

void CatalogueJeux::poserVueUtilisateur(bool actif) {
  std::lock_guard<std::mutex> g(muVue_);
  vue_ = actif;
}

bool CatalogueJeux::vueAdministrateur() {
  // With the marker file present, switching the user view on makes this false, which is how an
  // administrator sees the page as others do.
  return accesOska() && !enVueUtilisateur();
}

}  // namespace kyv
