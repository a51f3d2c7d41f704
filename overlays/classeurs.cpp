/*
 * Gives a card to the viewers behind each step an overlay reaches, and keeps one album per overlay
 * in memory and on disk. collectionPalier derives the card and its rarity from the step, updates
 * the cached album and marks it changed, without writing a file. sauverClasseurs later encodes the
 * marked albums under the cache lock, then writes them with that lock released. classeurDe loads
 * an album at its first use and keeps it for later calls, while vue and possesseursDe build sorted
 * copies from it for display.
 */
#include "overlays/classeurs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"

namespace kyv {

namespace {

constexpr size_t maxPossesseurs = 500;

// A step without `quoi` counts as a gift step, so its label and its price are read from `cadeau`.
bool etapeCadeau(const std::string& quoi) {
  return quoi.empty() || quoi == "cadeau";
}

// Un texte du fichier : vide pour un autre type.
std::string champTexte(const Json& j, const char* cle) {
  auto it = j.find(cle);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

CarteGagnee carteDepuis(const Json& j) {
  CarteGagnee c;
  c.cle = champTexte(j, "cle");
  c.nom = champTexte(j, "nom");
  c.img = champTexte(j, "img");
  c.rarete = champTexte(j, "rarete");
  c.quoi = champTexte(j, "quoi");
  c.n = static_cast<int>(entier(j, "n"));
  c.premier = entier(j, "premier");
  c.dernier = entier(j, "dernier");
  return c;
}

}  // namespace

// Texts left out here come back empty through champTexte, so writing then reading gives the same
// card.
void to_json(Json& j, const CarteGagnee& c) {
  j = Json{{"cle", c.cle}, {"nom", c.nom}, {"n", c.n}, {"premier", c.premier}, {"dernier", c.dernier}};
  if (!c.img.empty()) j["img"] = c.img;
  if (!c.rarete.empty()) j["rarete"] = c.rarete;
  if (!c.quoi.empty()) j["quoi"] = c.quoi;
}

void to_json(Json& j, const Collectionneur& c) {
  Json cartes = Json::object();
  for (const auto& [cle, carte] : c.cartes) cartes[cle] = carte;
  j = Json{{"user", c.user}, {"cartes", std::move(cartes)}, {"maj", c.maj}};
}

void to_json(Json& j, const Classeur& c) {
  Json gens = Json::object();
  for (const auto& [cle, g] : c.gens) gens[cle] = g;
  j = Json{{"overlay", c.overlay}, {"gens", std::move(gens)}};
}

// The overlay id comes from the caller, not from the file. Entries that are not objects are
// skipped, and a collector without a readable `user` keeps the cards with an empty identity.
Classeur classeurDepuis(const Json& j, const std::string& overlay) {
  Classeur c;
  c.overlay = overlay;
  const Json* gens = objet(j, "gens");
  if (!gens) return c;
  for (auto it = gens->begin(); it != gens->end(); ++it) {
    if (!it->is_object()) continue;
    Collectionneur g;
    if (const Json* u = objet(*it, "user")) g.user = utilisateurMince(utilisateurDepuis(*u));
    g.maj = entier(*it, "maj");
    if (const Json* cartes = objet(*it, "cartes"))
      for (auto k = cartes->begin(); k != cartes->end(); ++k)
        if (k->is_object()) g.cartes[k.key()] = carteDepuis(*k);
    c.gens[it.key()] = std::move(g);
  }
  return c;
}

// The "@" keeps a unique name apart from an id spelled the same way. The result is the key of
// `gens`, so changing its form would detach viewers from the cards already saved.
std::string cleContributeur(const Utilisateur& u) {
  if (!u.id.empty()) return u.id;
  if (!u.unique.empty()) return "@" + u.unique;
  return u.nick;
}

const Json& configOverlay(const Overlay& o) {
  return o.complete.is_object() && !o.complete.empty() ? o.complete : o.config;
}

// The step's own title wins, then the gift name for a gift step, then the table of kinds. An
// unknown kind, or a "cadeau" step whose gift has no name, gives an empty text.
std::string libelleEtape(const Json& etape) {
  std::string label = texte(etape, {"titre", "nom"});
  if (!label.empty()) return label;
  const std::string quoi = texte(etape, "quoi");
  if (etapeCadeau(quoi)) {
    label = texte(etape, {"cadeau.nom", "cadeau.name"});
    if (!label.empty()) return label;
  }
  static const std::pair<const char*, const char*> genres[] = {{"cadeaux", "Cadeaux"},
                                                               {"points", "Points"},
                                                               {"likes", "Likes"},
                                                               {"abonnes", "Abonnés"},
                                                               {"partages", "Partages"}};
  for (const auto& [q, l] : genres)
    if (quoi == q) return l;
  return {};
}

CarteEtape carteDeEtape(const Json& etape, const Palier& palier) {
  CarteEtape c;
  c.nom = texte(etape, {"titre", "nom"});
  if (c.nom.empty()) c.nom = palier.nom;
  c.img = texte(etape, "image");
  if (c.img.empty()) c.img = palier.img;
  // The key comes from the name after the fallback, so "Rose " and "rose" are the same card,
  // whereas renaming a step starts a new one. The image plays no part in it.
  c.cle = minuscules(rogner(c.nom));
  if (c.cle.empty()) c.cle = "objectif";
  return c;
}

// A known level is returned as it stands and only "auto" looks at prices; a missing or unknown
// value gives "rare".
std::string rareteDeEtape(const Json& etape, const Json* config) {
  const std::string r = texte(etape, "rarete");
  for (const char* connue : {"commune", "rare", "legendaire", "brillante", "ultra"})
    if (r == connue) return r;
  if (r != "auto") return "rare";
  // A threshold of zero or less falls back to its default, so a level cannot be turned off by
  // setting it to 0.
  auto seuil = [config](const char* cle, double defaut) {
    double s = config ? nombre(*config, cle) : 0;
    return s > 0 ? s : defaut;
  };
  const double rare = seuil("seuilRare", 30), legendaire = seuil("seuilLegendaire", 500),
               brillante = seuil("seuilBrillante", 5000), ultra = seuil("seuilUltra", 20000);
  double prix = 0;
  if (etapeCadeau(texte(etape, "quoi")))
    prix = nombre(etape, {"cadeau.coins", "cadeau.diamond_count", "cadeau.diamants", "cadeau.pts"});
  // Tested from the highest down: with the defaults, 600 misses 20000 and 5000 but reaches 500,
  // hence "legendaire". A step that is not a gift keeps a price of 0 and ends as "commune".
  if (prix >= ultra) return "ultra";
  if (prix >= brillante) return "brillante";
  if (prix >= legendaire) return "legendaire";
  if (prix >= rare) return "rare";
  return "commune";
}

Classeurs::Classeurs(std::string dossierDonnees) : dossier_(std::move(dossierDonnees)) {}

std::string Classeurs::fichierClasseur(const std::string& overlay) const {
  return dossier_ + "/collections/" + nomPropre(overlay, "overlay") + ".json";
}

// The caller holds `verrou_`, and must keep it while using the reference. The album sits behind a
// pointer and is not removed from the cache, so adding other overlays does not move it.
Classeur& Classeurs::classeurDe(const std::string& overlay) {
  auto it = classeurs_.find(overlay);
  if (it != classeurs_.end()) return *it->second;
  auto c = std::make_unique<Classeur>();
  c->overlay = overlay;
  const std::string f = fichierClasseur(overlay);
  ErreurFichier err;
  if (auto octets = lireFichier(f, &err)) {
    if (auto j = decoder(*octets); j && j->is_object()) {
      *c = classeurDepuis(*j, overlay);
    } else {
      // La seule copie des cartes ne doit pas disparaître sous la prochaine carte gagnée.
      const std::string aCote = f + ".illisible";
      std::rename(f.c_str(), aCote.c_str());
      journal("cartes : classeur illisible mis de côté : %s", aCote);
    }
  }
  return *classeurs_.emplace(overlay, std::move(c)).first->second;
}

// `nombre` counts the owners before the cut: 800 owners with a maximum of 500 give 800 and a list
// of 500.
Classeurs::Possesseurs Classeurs::possesseursDe(const Classeur& c, const std::string& cle, size_t maximum) {
  std::vector<std::pair<int64_t, const Collectionneur*>> p;
  for (const auto& [k, g] : c.gens) {
    auto it = g.cartes.find(cle);
    // Collectors without a usable identity are neither listed nor counted.
    if (it != g.cartes.end() && !cleContributeur(g.user).empty()) p.emplace_back(it->second.premier, &g);
  }
  // Stable, so owners who won the card at the same instant stay in key order.
  std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Possesseurs r;
  r.nombre = static_cast<int>(p.size());
  for (size_t i = 0; i < p.size() && i < maximum; ++i)
    r.premiers.push_back(utilisateurMince(p[i].second->user));
  return r;
}

std::optional<Classeurs::Possesseurs> Classeurs::collectionPalier(const Overlay& o, const Json& etape,
                                                                  const Palier& p) {
  const Json& config = configOverlay(o);
  // Only an explicit false turns cards off; a missing key or another type leaves them on.
  if (const Json* col = chemin(config, "collection"); col && col->is_boolean() && !col->get<bool>())
    return std::nullopt;
  const CarteEtape carte = carteDeEtape(etape, p);
  const std::string rarete = rareteDeEtape(etape, &config);
  // The team takes precedence, and the single user is rewarded only when the team is empty.
  std::vector<Utilisateur> gagnants = p.equipe;
  if (gagnants.empty() && p.user) gagnants.push_back(*p.user);
  if (gagnants.empty()) return std::nullopt;

  const int64_t now = maintenant();
  std::lock_guard<std::mutex> g(verrou_);
  Classeur& c = classeurDe(o.id);
  for (const Utilisateur& u : gagnants) {
    const std::string cle = cleContributeur(u);
    if (cle.empty()) continue;
    Collectionneur& col = c.gens[cle];
    col.user = utilisateurMince(u);
    col.maj = now;
    // try_emplace leaves an owned card untouched and tells whether it is new, so `premier` is set
    // once and keeps the order of owners steady.
    auto [it, neuve] = col.cartes.try_emplace(carte.cle);
    CarteGagnee& cg = it->second;
    if (neuve) {
      cg.cle = carte.cle;
      cg.premier = now;
    }
    // Name, image and rarity follow the latest win, so a card already owned picks up edits made to
    // the step under the same key.
    cg.nom = carte.nom;
    cg.img = carte.img;
    cg.rarete = rarete;
    cg.quoi = p.quoi;
    cg.n += 1;
    cg.dernier = now;
  }
  c.change = true;
  return possesseursDe(c, carte.cle, maxPossesseurs);
}

// `ecritureMu_` is held from the encoding to the last write: otherwise a slower call could put an
// older state over a newer one.
void Classeurs::sauverClasseurs() {
  std::lock_guard<std::mutex> e(ecritureMu_);
  struct AEcrire {
    std::string overlay, fichier, octets;
  };
  std::vector<AEcrire> fichiers;
  {
    std::lock_guard<std::mutex> g(verrou_);
    for (auto& [id, c] : classeurs_) {
      if (!c->change) continue;
      try {
        fichiers.push_back({id, fichierClasseur(id), encoder(Json(*c))});
        // Lowered under the same lock as the encoding, so a card won during the file writes raises
        // it again and goes out with the next pass.
        c->change = false;
      } catch (const std::exception& ex) {
        // La marque reste : la prochaine passe réessaie.
        journal("cartes : classeur %s non encodé : %v", id, ex.what());
      }
    }
  }
  if (fichiers.empty()) return;
  // The result of mkdir is ignored because the folder usually exists already; if it cannot be
  // created, the writes below fail and their albums stay marked.
  const std::string dossier = dossier_ + "/collections";
  ::mkdir(dossier.c_str(), 0755);
  std::vector<std::string> echecs;
  for (const AEcrire& f : fichiers)
    if (ecrireFichierAtomique(f.fichier, f.octets)) echecs.push_back(f.overlay);
  if (echecs.empty()) return;
  // Un classeur non écrit reste à écrire : ses cartes ne se perdent pas.
  std::lock_guard<std::mutex> g(verrou_);
  for (const std::string& id : echecs) classeurs_[id]->change = true;
}

// The inner block releases `verrou_` before saving, since sauverClasseurs locks it again and this
// mutex is not recursive. Other albums waiting to be saved are written at the same time.
void Classeurs::vider(const std::string& overlay) {
  {
    std::lock_guard<std::mutex> g(verrou_);
    Classeur& c = classeurDe(overlay);
    c.gens.clear();
    c.change = true;
  }
  sauverClasseurs();
}

Classeurs::Vue Classeurs::vue(const std::string& overlay) {
  Vue v;
  std::lock_guard<std::mutex> g(verrou_);
  const Classeur& c = classeurDe(overlay);
  struct Entree {
    Json j;
    int nb;
    int64_t maj;
  };
  std::vector<Entree> gens;
  std::map<std::string, bool> vues;
  for (const auto& [cle, col] : c.gens) {
    std::vector<const CarteGagnee*> cartes;
    for (const auto& [k, carte] : col.cartes) {
      cartes.push_back(&carte);
      // Counts owners, not copies: a viewer who won the card four times adds 1.
      ++v.nbParCle[k];
      // When collectors hold different versions of a card, the one shown comes from the first
      // collector in key order.
      if (vues.emplace(k, true).second) v.cartes.push_back(carte);
    }
    // The map yields cards by key; this puts them in the order the viewer first won them.
    std::stable_sort(cartes.begin(), cartes.end(),
                     [](const CarteGagnee* a, const CarteGagnee* b) { return a->premier < b->premier; });
    Json liste = Json::array();
    for (const CarteGagnee* carte : cartes) liste.push_back(*carte);
    const int nb = static_cast<int>(cartes.size());
    gens.push_back(
        {Json{{"user", col.user}, {"cartes", std::move(liste)}, {"nb", nb}, {"maj", col.maj}}, nb, col.maj});
  }
  // Ranks by number of distinct cards, so 12 comes before 9 whatever the dates; on a tie, the most
  // recently updated collector goes first.
  std::stable_sort(gens.begin(), gens.end(), [](const Entree& a, const Entree& b) {
    return a.nb != b.nb ? a.nb > b.nb : a.maj > b.maj;
  });
  for (Entree& e : gens) v.gens.push_back(std::move(e.j));
  return v;
}

}  // namespace kyv
