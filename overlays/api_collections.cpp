/*
 * Builds two views of the cards: the album of one overlay, and the cards reached during each live.
 * The album joins the steps in the overlay's current settings, read under the store's lock, with
 * the cards already won, read from the binders once that lock is released. The list of lives walks
 * the result folders, gathers the results of one live into a group, then sorts the groups and
 * their cards. The routes share one copy of the links and check the overlay id before passing it
 * on.
 */
#include "overlays/api_collections.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "server/gardes.h"

namespace kyv {

namespace {

namespace fs = std::filesystem;
using Segments = std::vector<std::string>;

// ^[A-Za-z0-9-]{1,40}$, vérifié avant qu'aucun chemin ne soit fait.
bool idOverlayValide(const std::string& id) {
  // The length is counted in bytes, which here equals characters, since each accepted character is
  // one ASCII byte.
  if (id.empty() || id.size() > 40) return false;
  // '.' and '/' match no range, so an accepted id is a single plain name. The bytes of an accented
  // letter are refused too.
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Gives nothing for an absent, undecodable or non-object file, and also for one with an empty
// "cle": cartesObtenues uses that field to name the group of a result that has no live.
std::optional<Json> lireBilanFichier(const std::string& donnees, const std::string& overlay,
                                     const std::string& cle) {
  auto octets = lireFichier(donnees + "/bilans-objectifs/" + overlay + "/" + cle + ".json");
  if (!octets) return std::nullopt;
  auto j = decoder(*octets);
  if (!j || !j->is_object() || texte(*j, "cle").empty()) return std::nullopt;
  return j;
}

// Les noms d'un dossier, triés ; vide quand il ne se lit pas.
std::vector<std::string> lister(const std::string& dossier, bool dossiers) {
  std::vector<std::string> r;
  std::error_code ec;
  // The error_code forms don't throw: a folder that can't be opened gives no turn of the loop, and
  // an error while advancing stops it, keeping the names read so far.
  for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    // e2 is separate from ec so that one entry whose type can't be read doesn't stop the walk;
    // is_directory is then false and the entry counts as a file.
    if (it->is_directory(e2) == dossiers) r.push_back(it->path().filename().string());
  }
  // The system gives entries in no set order. Sorting makes the order of the groups, and which
  // result opens a group, the same at each call.
  std::sort(r.begin(), r.end());
  return r;
}

// The result is a reference, either into j, which must outlive it, or to the static empty array,
// so a caller can loop over it without testing the key.
const Json& listeOuVide(const Json& j, const char* cle) {
  static const Json vide = Json::array();
  auto it = j.find(cle);
  return it != j.end() && it->is_array() ? *it : vide;
}

}  // namespace

// Runs in two passes over one set of keys: the configured steps first, then the cards won. A card
// present in both keeps its configured version, with its number, and appears once.
Json albumCollection(LiensCollections& l, const std::string& overlay) {
  std::vector<Json> cartes;
  std::set<std::string> cles;
  {
    std::shared_lock<std::shared_mutex> g(l.magasin.mu);
    for (const Overlay& o : l.magasin.overlays) {
      if (o.id != overlay) continue;
      const Json& config = configOverlay(o);
      const Json* etapes = chemin(config, "etapes");
      if (!etapes || !etapes->is_array()) break;
      int n = 0;
      for (const Json& brute : *etapes) {
        // Counted before the duplicate test, so a number is the position in the settings: steps A,
        // A, B give A the number 1 and B the number 3.
        ++n;
        const Json etape = brute.is_object() ? brute : Json::object();
        // Le même nom que l'étape atteinte : la carte de l'album montre alors ses possesseurs.
        Palier provisoire;
        provisoire.nom = libelleEtape(etape);
        // The fallback name must be set before carteDeEtape, which receives it through the
        // provisional step.
        if (provisoire.nom.empty()) provisoire.nom = "Objectif " + std::to_string(n);
        provisoire.img = texte(etape, "cadeau.img");
        const CarteEtape c = carteDeEtape(etape, provisoire);
        if (!cles.insert(c.cle).second) continue;
        cartes.push_back(Json{{"cle", c.cle},
                              {"nom", c.nom},
                              {"img", c.img},
                              {"rarete", rareteDeEtape(etape, &config)},
                              {"numero", n},
                              {"quoi", texte(etape, "quoi")}});
      }
      break;
    }
  }
  // Verrou du magasin relâché : l'album ne tient jamais les deux.
  Classeurs::Vue vue = l.classeurs.vue(overlay);
  // What is left here was won but matches no current step, for instance after the settings
  // changed. These cards carry "ancienne" and no number.
  for (const CarteGagnee& c : vue.cartes) {
    if (!cles.insert(c.cle).second) continue;
    cartes.push_back(Json{{"cle", c.cle},
                          {"nom", c.nom},
                          {"img", c.img},
                          {"rarete", c.rarete},
                          {"quoi", c.quoi},
                          {"ancienne", true}});
  }
  // Owners are counted at the end for both kinds of card; a key that nobody holds is absent from
  // the map and gives 0.
  for (Json& c : cartes) {
    auto it = vue.nbParCle.find(c["cle"].get<std::string>());
    c["proprietaires"] = it == vue.nbParCle.end() ? 0 : it->second;
  }
  return Json{{"cartes", std::move(cartes)}, {"gens", std::move(vue.gens)}};
}

// Results are saved first so that the reading below sees the latest changes. Each result then
// joins the group of its live, and groups left without a card are dropped.
Json cartesObtenues(LiensCollections& l) {
  if (l.sauverBilans) l.sauverBilans();
  struct Groupe {
    Json live;
    std::vector<Json> cartes;
  };
  std::vector<Groupe> groupes;
  // Maps a group key to an index in groupes rather than to a pointer, because the vector may move
  // its elements when it grows.
  std::map<std::string, size_t> parCle;
  const std::string enCours = l.liveEnCours ? l.liveEnCours() : std::string();
  const std::string racine = l.dossierDonnees + "/bilans-objectifs";
  for (const std::string& dossier : lister(racine, true)) {
    for (const std::string& f : lister(racine + "/" + dossier, false)) {
      if (!f.ends_with(".json")) continue;
      const std::string cle = f.substr(0, f.size() - 5);
      std::optional<Json> b =
          l.lireBilan ? l.lireBilan(dossier, cle) : lireBilanFichier(l.dossierDonnees, dossier, cle);
      if (!b || !b->is_object()) continue;
      const std::string live = texte(*b, "live");
      // A result without a live is grouped under its own "cle", so such results aren't all thrown
      // together under an empty key.
      const std::string cleGroupe = live.empty() ? texte(*b, "cle") : live;
      const int64_t debut = entier(*b, "debut"), fin = entier(*b, "fin");
      auto [it, neuf] = parCle.try_emplace(cleGroupe, groupes.size());
      if (neuf)
        groupes.push_back({Json{{"cle", cleGroupe},
                                {"live", live},
                                {"pseudo", texte(*b, "pseudo")},
                                {"debut", debut},
                                {"fin", fin}},
                           {}});
      Groupe& g = groupes[it->second];
      // Keeps the earliest known start, where 0 means unknown: starts 0, 500, 300 give 0, then
      // 500, then 300.
      if (debut > 0 && (g.live["debut"].get<int64_t>() <= 0 || debut < g.live["debut"].get<int64_t>()))
        g.live["debut"] = debut;
      if (fin > g.live["fin"].get<int64_t>()) g.live["fin"] = fin;
      // An empty live is excluded because enCours is empty too when no live is running, and the
      // two would compare equal.
      if (fin == 0 && !live.empty() && live == enCours) g.live["enCours"] = true;

      const Json& etapes = listeOuVide(*b, "etapes");
      for (const Json& p : listeOuVide(*b, "paliers")) {
        // Steps of the like gauge are left out of the cards.
        if (!p.is_object() || texte(p, "quoi") == "jauge-likes") continue;
        const int64_t index = entier(p, "etape");
        static const Json vide = Json::object();
        // An index outside the list, or a step that isn't an object, falls back to an empty
        // object, so the card is kept with its default rarity. The static object keeps the
        // reference valid.
        const Json& etape = index >= 0 && index < static_cast<int64_t>(etapes.size()) &&
                                    etapes[static_cast<size_t>(index)].is_object()
                                ? etapes[static_cast<size_t>(index)]
                                : vide;
        std::string rarete = texte(etape, "rarete");
        if (rarete.empty()) rarete = "rare";
        Json equipe = Json::array();
        if (auto e = p.find("equipe"); e != p.end() && e->is_array()) equipe = *e;
        // A step with no team but a single "user" is shown as a team of one.
        if (equipe.empty())
          if (auto u = p.find("user"); u != p.end() && u->is_object()) equipe.push_back(*u);
        g.cartes.push_back(Json{{"nom", texte(p, "nom")},
                                {"img", texte(etape, "carte")},
                                {"cadeau", texte(p, "img")},
                                {"quoi", texte(p, "quoi")},
                                {"rarete", rarete},
                                {"numero", nombre(etape, "numero")},
                                {"etape", index},
                                {"ts", entier(p, "ts")},
                                {"overlay", dossier},
                                {"nomOverlay", texte(*b, "nomOverlay")},
                                {"equipe", std::move(equipe)}});
      }
    }
  }
  // Pointers are fine from here on, since groupes no longer grows.
  std::vector<Groupe*> gardes;
  for (Groupe& g : groupes)
    if (!g.cartes.empty()) gardes.push_back(&g);
  // Latest start first; groups with equal starts keep the order of the sorted folders.
  std::stable_sort(gardes.begin(), gardes.end(), [](const Groupe* a, const Groupe* b) {
    return a->live["debut"].get<int64_t>() > b->live["debut"].get<int64_t>();
  });
  Json lives = Json::array();
  for (Groupe* g : gardes) {
    std::stable_sort(g->cartes.begin(), g->cartes.end(), [](const Json& a, const Json& b) {
      return a["ts"].get<int64_t>() < b["ts"].get<int64_t>();
    });
    Json r = std::move(g->live);
    // These three keys are left out of the answer when empty, rather than sent as empty strings.
    for (const char* cle : {"cle", "live", "pseudo"})
      if (r[cle].get_ref<const std::string&>().empty()) r.erase(cle);
    r["cartes"] = std::move(g->cartes);
    lives.push_back(std::move(r));
  }
  return Json{{"lives", std::move(lives)}};
}

void routesCollections(const AjouterRoute& api, LiensCollections liens) {
  // The handlers outlive this call, so both hold the links through a shared pointer.
  auto l = std::make_shared<LiensCollections>(std::move(liens));
  auto collections = [l](Reponse& rep, const Requete& req, const Segments& p) {
    if (p.size() < 2 || !idOverlayValide(p[1])) return erreur(rep, 400, "overlay inconnu");
    if (p.size() >= 3 && p[2] == "vider") {
      // On false the handler just stops: no album is sent and nothing is emptied.
      if (!postSeulement(rep, req)) return;
      l->classeurs.vider(p[1]);
      return repondre(rep, Json{{"ok", true}});
    }
    repondre(rep, albumCollection(*l, p[1]));
  };
  api("/api/collections/", collections);
  api("/api/cartes-obtenues",
      [l](Reponse& rep, const Requete&, const Segments&) { repondre(rep, cartesObtenues(*l)); });
}

}  // namespace kyv
