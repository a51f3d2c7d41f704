/*
 * Keeps a table, one entry per game, comparing the newest Steam build seen with the last one
 * marked as checked, and flags the games where they differ. A turn reads the local manifests and,
 * on complete passes, the published branch, then raises the known build, fetches a news title and
 * sends a notice. The HTTP answer reads the same table and can mark builds as checked or ask for a
 * complete pass. The table is loaded on first use and saved after each pass and each accepted
 * POST.
 */
#include "games/steam_maj.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/motif.h"
#include "core/texte.h"

namespace kyv {

namespace {

int64_t entierJson(const Json& j, const char* cle) {
  auto it = j.find(cle);
  if (it == j.end() || !it->is_number_integer()) return 0;
  return it->get<int64_t>();
}
std::string texteJson(const Json& j, const char* cle) {
  auto it = j.find(cle);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The whole text must be a number: "12a", an empty text or an overflow all give 0, which callers
// treat as unknown.
int64_t decimal(std::string_view s) {
  int64_t v = 0;
  auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && fin == s.data() + s.size() ? v : 0;
}

// Purely textual: "a/../b" becomes "b", and symbolic links are not resolved.
std::string nettoyer(const std::string& chemin) {
  return std::filesystem::path(chemin).lexically_normal().string();
}

// The later of installation and publication, in milliseconds; the detection time serves only when
// both are unknown.
int64_t quand(const majSteam& m) {
  int64_t q = std::max(m.installe, m.publie);
  return q == 0 ? m.detecte : q;
}

}  // namespace

// Optional fields are left out when zero or empty; reading them back gives the same zero or empty
// value, so nothing is lost.
Json versJson(const majSteam& m) {
  Json j{{"jeu", m.jeu}, {"nom", m.nom}, {"appid", m.appid}, {"build", m.build}, {"verifie", m.verifie}};
  if (m.publie) j["publie"] = m.publie;
  if (m.installe) j["installe"] = m.installe;
  if (m.buildPC) j["buildPC"] = m.buildPC;
  if (m.detecte) j["detecte"] = m.detecte;
  if (!m.titre.empty()) j["titre"] = m.titre;
  if (!m.lien.empty()) j["lien"] = m.lien;
  if (m.vu) j["vu"] = m.vu;
  return j;
}

std::optional<majSteam> majSteamDe(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  majSteam m;
  m.jeu = texteJson(j, "jeu");
  if (m.jeu.empty()) return std::nullopt;
  m.nom = texteJson(j, "nom");
  m.appid = entierJson(j, "appid");
  m.build = entierJson(j, "build");
  m.verifie = entierJson(j, "verifie");
  m.publie = entierJson(j, "publie");
  m.installe = entierJson(j, "installe");
  m.buildPC = entierJson(j, "buildPC");
  m.detecte = entierJson(j, "detecte");
  m.titre = texteJson(j, "titre");
  m.lien = texteJson(j, "lien");
  m.vu = entierJson(j, "vu");
  return m;
}

bool enAttente(const majSteam& m) {
  return m.build > 0 && m.build != m.verifie;
}

Json steamVersM(const majSteam& m) {
  // The buildPC > 0 test keeps two unknown builds (0 and 0) from passing for an up-to-date
  // installation.
  return Json{{"jeu", m.jeu},           {"nom", m.nom},
              {"appid", m.appid},       {"build", m.build},
              {"quand", quand(m)},      {"publie", m.publie},
              {"installe", m.installe}, {"surCePC", m.buildPC > 0 && m.buildPC == m.build},
              {"titre", m.titre},       {"lien", m.lien},
              {"detecte", m.detecte}};
}

int64_t appidDuJeu(const Json& jeu) {
  static const Motif motif(R"(steam(?:/|%2[Ff])apps(?:/|%2[Ff])(\d{3,9})(?:/|%2[Ff]))");
  Json images = Json::object();
  for (const char* cle : {"image", "imageSecours", "imagePortrait"})
    if (jeu.is_object() && jeu.contains(cle)) images[cle] = jeu[cle];
  // Dans l'ordre des clés écrites : image, imageSecours, imagePortrait.
  std::string texte;
  // Encoding one key at a time fixes the search order, so an id in "image" wins over one in
  // "imagePortrait". For example, "steam/apps/620/" gives 620, while a two-digit id does not
  // match.
  for (const char* cle : {"image", "imageSecours", "imagePortrait"})
    if (images.contains(cle)) texte += encoder(Json{{cle, images[cle]}});
  auto id = motif.capturer(texte);
  return id ? decimal(*id) : 0;
}

std::string dossierSteam(const std::string& maison) {
  std::string steam = maison + "/.steam/steam";
  std::error_code ec;
  // The error_code overload does not throw for a file system error; the fallback folder is then
  // used.
  if (std::filesystem::exists(steam, ec)) return nettoyer(steam);
  return nettoyer(maison + "/.local/share/Steam");
}

std::vector<std::string> bibliothequesSteam(const std::string& steam) {
  std::vector<std::string> r{steam};
  auto vdf = lireFichier(steam + "/steamapps/libraryfolders.vdf");
  if (!vdf) return r;
  static const Motif chemin(R"#("path"\s+"([^"]+)")#");
  chemin.pourChaque(*vdf, [&](const Motif::Groupes& g) {
    std::string p(g[1]);
    // Turns each doubled backslash of the VDF text into one. The search resumes at i + 1, past the
    // backslash just kept, so it is not paired with the next one.
    for (size_t i = p.find("\\\\"); i != std::string::npos; i = p.find("\\\\", i + 1)) p.erase(i, 1);
    p = nettoyer(p);
    // The main folder is already first in the list; the comparison ignores ASCII case so that it
    // is not added twice.
    if (minusculesAscii(p) != minusculesAscii(steam)) r.push_back(p);
  });
  return r;
}

std::pair<int64_t, int64_t> manifesteSteam(const std::vector<std::string>& dossiers, int64_t appid) {
  static const Motif build(R"#("buildid"\s+"(\d+)")#"), quandMaj(R"#("LastUpdated"\s+"(\d+)")#");
  for (const auto& d : dossiers) {
    auto t = lireFichier(d + "/steamapps/appmanifest_" + std::to_string(appid) + ".acf");
    if (!t) continue;
    auto b = build.capturer(*t), q = quandMaj.capturer(*t);
    // The first manifest that can be read ends the search, even if it lacks a build number.
    // LastUpdated is in seconds, hence the factor of 1000.
    return {b ? decimal(*b) : 0, q ? decimal(*q) * 1000 : 0};
  }
  return {0, 0};
}

VeilleSteam::VeilleSteam(std::string dossierDonnees, Liens liens)
    : fichier_(std::move(dossierDonnees) + "/steam-maj.json"), liens_(std::move(liens)) {}

void VeilleSteam::charger() {
  if (charge_) return;
  // Set before reading, so a missing or unreadable file is tried only once and the table then
  // starts empty.
  charge_ = true;
  Json j;
  if (lireJSON(fichier_, j) || !j.is_array()) return;
  // Deux entrées d'un même jeu : la dernière l'emporte.
  for (const auto& e : j)
    if (auto m = majSteamDe(e)) table_[m->jeu] = *m;
}

void VeilleSteam::ecrire() {
  Json a = Json::array();
  for (const auto& [jeu, m] : table_) a.push_back(versJson(m));  // triés par jeu (octets)
  if (auto e = ecrireJSON(fichier_, a)) journal("steam : %v", e->message);
}

// Returns the error text, or nothing on success; `destination` is written only on success.
std::optional<std::string> VeilleSteam::getJSONSteam(const std::string& adresse, Json& destination) {
  RequeteSortante r;
  r.url = adresse;
  r.entetes = {{"User-Agent", std::string("SOLK/") + KYV_VERSION + " (QVN Studio)"}};
  r.delaiConnexionMs = r.delaiTotalMs = 20'000;
  r.tailleMax = 8u * 1024 * 1024;
  r.couperCorps = true;
  std::string erreur;
  auto rep = liens_.http(r, &erreur);
  if (!rep) return erreur.empty() ? "échec" : erreur;
  if (rep->statut != 200) return "réponse " + std::to_string(rep->statut);
  auto j = decoder(rep->corps);
  if (!j) return "réponse illisible";
  destination = std::move(*j);
  return std::nullopt;
}

std::pair<int64_t, int64_t> VeilleSteam::versionPubliee(int64_t appid, std::string* erreur) {
  Json j;
  if (auto e = getJSONSteam(liens_.baseInfo() + "/v1/info/" + std::to_string(appid), j)) {
    if (erreur) *erreur = *e;
    return {0, 0};
  }
  // Walks data, then the app id, depots, branches and public, checking each level first, because
  // the const operator[] must not be given an absent key.
  const Json* p = &j;
  for (std::string cle : {std::string("data"), std::to_string(appid), std::string("depots"),
                          std::string("branches"), std::string("public")}) {
    if (!p->is_object() || !p->contains(cle)) {
      p = nullptr;
      break;
    }
    p = &(*p)[cle];
  }
  int64_t build = p && p->is_object() ? decimal(texteJson(*p, "buildid")) : 0;
  if (build == 0) {
    if (erreur) *erreur = "version introuvable";
    return {0, 0};
  }
  // `p` cannot be null here, since a null one gives build 0 and has already returned. A missing
  // time gives 0.
  return {build, decimal(texteJson(*p, "timeupdated")) * 1000};
}

std::string VeilleSteam::annonceSteam(int64_t appid, int64_t publieMs) {
  Json j;
  if (getJSONSteam(liens_.baseApi() + "/ISteamNews/GetNewsForApp/v2/?appid=" + std::to_string(appid) +
                       "&count=10&maxlength=1&format=json",
                   j))
    return "";
  if (!j.is_object() || !j.contains("appnews") || !j["appnews"].is_object()) return "";
  const Json& items = j["appnews"]["newsitems"];
  if (!items.is_array()) return "";
  std::string titre;
  // In seconds: 4 × 24 × 3600 = 345600. The strict comparison rejects a gap of exactly that, and
  // on a tie keeps the announcement listed first.
  int64_t meilleur = 345600;  // 96 heures, exclues
  for (const auto& it : items) {
    if (!it.is_object() || texteJson(it, "feedname") != "steam_community_announcements") continue;
    // With no publication time there is nothing to compare with, so the first announcement in the
    // list is taken.
    if (publieMs == 0) return std::string(rogner(texteJson(it, "title")));
    int64_t ecart = std::llabs(entierJson(it, "date") - publieMs / 1000);
    if (ecart < meilleur) {
      meilleur = ecart;
      titre = texteJson(it, "title");
    }
  }
  return std::string(rogner(titre));
}

// Works in two stages: update every entry, then fetch titles and notify for the builds that rose.
// The lock is retaken for each short step, so answers are not held up by the network. Games gone
// from the catalogue stay in the table.
void VeilleSteam::regarderSteam(bool complete) {
  std::vector<Json> jeux = liens_.jeux ? liens_.jeux() : std::vector<Json>{};
  std::vector<std::string> dossiers = liens_.bibliotheques();
  std::vector<std::string> aNoter;
  for (const Json& jeu : jeux) {
    if (!jeu.is_object() || texteJson(jeu, "famille") == "qvn") continue;
    std::string id = texteJson(jeu, "id");
    int64_t appid = appidDuJeu(jeu);
    if (id.empty() || appid == 0) continue;
    auto [buildPC, installe] = manifesteSteam(dossiers, appid);
    int64_t buildPublie = 0, publie = 0;
    if (complete) {
      std::tie(buildPublie, publie) = versionPubliee(appid, nullptr);
      liens_.pause(700);
    }
    std::lock_guard<std::mutex> g(mu_);
    charger();
    auto it = table_.find(id);
    bool existait = it != table_.end();
    if (!existait) it = table_.emplace(id, majSteam{id}).first;
    majSteam& m = it->second;
    m.nom = texteJson(jeu, "nom");
    if (m.nom.empty()) m.nom = texteJson(jeu, "name");
    m.appid = appid;
    m.lien = liens_.baseMagasin() + "/news/app/" + std::to_string(appid);
    // Without a manifest build, the last known installed build and time are kept rather than
    // erased.
    if (buildPC > 0) {
      m.buildPC = buildPC;
      m.installe = installe;
    }
    if (buildPublie > 0) {
      m.publie = publie;
      m.vu = maintenant();
    }
    // Either source can reveal a new build. With 120 published and 110 installed, the candidate is
    // 120; when the PC later reaches 120, nothing rises and no second notice goes out.
    int64_t candidat = std::max(buildPC, buildPublie);
    if (candidat == 0) continue;
    // An entry whose build is still 0 counts as a first sighting, even if an earlier pass created
    // it.
    if (existait && m.build != 0) {
      // From build 100 checked at 100, a candidate of 120 sets build to 120 and leaves the checked
      // one at 100, so the game becomes pending. The old title is cleared because it described the
      // previous build.
      if (candidat > m.build) {
        m.build = candidat;
        m.detecte = maintenant();
        m.titre.clear();
        if (candidat != m.verifie) aNoter.push_back(id);
      }
    } else {
      // Première vue : prise pour vérifiée, sans avis.
      m.build = m.verifie = candidat;
    }
  }
  for (const auto& id : aNoter) {
    int64_t appid = 0, publie = 0;
    std::string nom;
    {
      // Values are copied out because the entry may only be read under the lock, which must be
      // released before the request below.
      std::lock_guard<std::mutex> g(mu_);
      const majSteam& m = table_[id];
      appid = m.appid;
      publie = m.publie;
      nom = m.nom;
    }
    std::string titre = annonceSteam(appid, publie);
    {
      std::lock_guard<std::mutex> g(mu_);
      table_[id].titre = titre;
    }
    journal("steam : %s a été mis à jour sur Steam (à vérifier)", nom);
    // During a live the bubble is dropped, not postponed; the journal line and the pending state
    // remain.
    if (!(liens_.enDirect && liens_.enDirect()) && liens_.bulle)
      liens_.bulle("Mise à jour Steam : " + nom,
                   "Le jeu a été mis à jour. Vérifie que le mod QVN marche toujours (SOLK › Jeux).");
  }
  std::lock_guard<std::mutex> g(mu_);
  // Needed when no game reached the loop's own load: otherwise an empty table would overwrite the
  // saved file.
  charger();
  ecrire();
}

std::optional<Json> VeilleSteam::steamAVerifier(const std::string& jeu) {
  std::lock_guard<std::mutex> g(mu_);
  charger();
  auto it = table_.find(jeu);
  if (it == table_.end() || !enAttente(it->second)) return std::nullopt;
  return steamVersM(it->second);
}

Json VeilleSteam::repondre(const std::string& methode, const std::optional<Json>& corps) {
  // This comes before the POST handling, so a refused caller changes nothing either.
  if (!liens_.accesOska() || liens_.enVueUtilisateur())
    return Json{{"oska", false}, {"attente", Json::array()}};
  std::lock_guard<std::mutex> g(mu_);
  charger();
  if (methode == "POST") {
    Json c = corps && corps->is_object() ? *corps : Json::object();
    auto vrai = [&c](const char* cle) {
      auto it = c.find(cle);
      return it != c.end() && it->is_boolean() && it->get<bool>();
    };
    bool tous = vrai("tous"), regarder = vrai("regarder");
    // Called with mu_ held, so the order is mu_ then muReveil_, and the wake callback must not
    // re-enter a method that takes mu_ on this thread.
    if (regarder) demanderReveil();
    std::string jeu = texteJson(c, "jeu");
    // An absent `jeu` gives an empty text, which matches no entry since empty ids never enter the
    // table.
    for (auto& [id, m] : table_)
      if (tous || id == jeu) m.verifie = m.build;
    ecrire();
  }
  std::vector<majSteam> attente;
  for (const auto& [id, m] : table_)
    if (enAttente(m)) attente.push_back(m);
  // Most recent first; the stable sort keeps equal times in the id order of the map.
  std::stable_sort(attente.begin(), attente.end(),
                   [](const majSteam& a, const majSteam& b) { return quand(a) > quand(b); });
  Json liste = Json::array();
  for (const auto& m : attente) liste.push_back(steamVersM(m));
  return Json{{"oska", true}, {"attente", liste}, {"suivis", table_.size()}};
}

void VeilleSteam::demanderReveil() {
  {
    std::lock_guard<std::mutex> g(muReveil_);
    // Raised before the task is woken, so the pass it starts finds the request. Several requests
    // before a pass merge into one.
    reveil_ = true;
  }
  if (liens_.reveillerTache) liens_.reveillerTache();
}

bool VeilleSteam::prendreReveil() {
  std::lock_guard<std::mutex> g(muReveil_);
  return std::exchange(reveil_, false);
}

void VeilleSteam::tour(bool instanceDeTest) {
  // Taken before the checks below, so a request is consumed even when this turn makes no pass.
  bool reveille = prendreReveil();
  if (instanceDeTest || !liens_.accesOska()) return;
  int64_t t = maintenant();
  // dejaComplete_ makes the first pass complete whatever the clock says. These two fields have no
  // lock, so turns must not overlap.
  bool complete = reveille || !dejaComplete_ || t - derniereComplete_ > 30 * 60'000;
  if (complete) {
    dejaComplete_ = true;
    // Stamped before the pass: the 30 minutes run from its start, and failed requests also wait
    // for the next complete pass.
    derniereComplete_ = t;
  }
  regarderSteam(complete);
}

}  // namespace kyv
