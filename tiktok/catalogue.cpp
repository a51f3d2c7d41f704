#include "tiktok/catalogue.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "server/arbre_web.h"
#include "tiktok/categories_cadeaux.h"
#include "tiktok/cle_nom.h"

namespace kyv {

namespace {

const char fichierCatalogue[] = "cadeaux-tiktok.json";

// Un nombre entier positif de la liste d'ids, tronqué s'il a une partie
// décimale ; 0 pour tout le reste (texte, négatif, hors bornes).
int64_t idPositif(const Json& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return std::max<int64_t>(v.get<int64_t>(), 0);
  if (v.is_number_float()) {
    double d = v.get<double>();
    return std::isfinite(d) && d >= 1 && d < 9223372036854775807.0 ? static_cast<int64_t>(d) : 0;
  }
  return 0;
}

std::vector<int64_t> listeIds(const Json& j) {
  std::vector<int64_t> ids;
  if (!j.is_array()) return ids;
  for (const Json& v : j)
    if (v.is_number_integer() || v.is_number_unsigned())
      if (int64_t id = idPositif(v); id > 0) ids.push_back(id);
  return ids;
}

std::vector<std::string> listeTextes(const Json& j) {
  std::vector<std::string> r;
  if (j.is_array())
    for (const Json& v : j)
      if (v.is_string()) r.push_back(v.get<std::string>());
  return r;
}

std::string texteSeul(const Json& j, const char* cle) {
  auto it = j.find(cle);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// La clé des index par nom : minuscules, et rognée pour les recherches qui le demandent.
std::string cleIndex(std::string_view nom) {
  return minuscules(nom);
}

// Un cadeau du fichier du catalogue : `id` y est le slug.
Cadeau cadeauDuFichier(const Json& j) {
  Cadeau c;
  c.slug = texteSeul(j, "id");
  c.nom = texteSeul(j, "nom");
  c.en = texteSeul(j, "en");
  c.coins = entier(j, "coins");
  c.img = texteSeul(j, "img");
  c.fr = vrai(j, "fr");
  c.ev = texteSeul(j, "ev");
  if (auto it = j.find("ids"); it != j.end()) c.ids = listeIds(*it);
  c.cats = categoriesCadeau(c.nom, c.en, c.ev, c.coins);
  return c;
}

}  // namespace

void to_json(Json& j, const Cadeau& c) {
  j = Json::object();
  if (c.id != 0) j["id"] = c.id;
  if (!c.slug.empty()) j["slug"] = c.slug;
  j["nom"] = c.nom;
  if (!c.en.empty()) j["en"] = c.en;
  j["coins"] = c.coins;
  j["img"] = c.img;
  if (c.recu != 0) j["recu"] = c.recu;
  if (c.fr) j["fr"] = true;
  if (!c.ev.empty()) j["ev"] = c.ev;
  if (!c.cats.empty()) j["cats"] = c.cats;
  if (!c.ids.empty()) j["ids"] = c.ids;
}

Cadeau lireCadeau(const Json& j) {
  Cadeau c;
  if (!j.is_object()) return c;
  c.id = entier(j, "id");
  c.slug = texteSeul(j, "slug");
  c.nom = texteSeul(j, "nom");
  c.en = texteSeul(j, "en");
  c.coins = entier(j, "coins");
  c.img = texteSeul(j, "img");
  c.recu = entier(j, "recu");
  c.fr = vrai(j, "fr");
  c.ev = texteSeul(j, "ev");
  if (auto it = j.find("cats"); it != j.end()) c.cats = listeTextes(*it);
  if (auto it = j.find("ids"); it != j.end()) c.ids = listeIds(*it);
  return c;
}

Catalogue::Catalogue(std::string dossierDonnees)
    : fichierAppris_(std::move(dossierDonnees) + "/cadeaux-appris.json"),
      tache_(
          "cadeaux appris", [this] { ecrire(); }, periodeEcritureMs, periodeEcritureMs) {}

void Catalogue::charger(const ArbreWeb& arbre) {
  // Lus et décodés hors du verrou ; seul l'échange se fait sous lui.
  std::vector<Cadeau> cadeaux;
  if (auto f = arbre.lire(fichierCatalogue)) {
    auto j = decoder(f->octets);
    if (j && j->is_object())
      if (auto it = j->find("cadeaux"); it != j->end() && it->is_array())
        for (const Json& g : *it)
          if (g.is_object()) cadeaux.push_back(cadeauDuFichier(g));
  }
  std::map<int64_t, Cadeau> appris;
  Json brut;
  if (!lireJSON(fichierAppris_, brut) && brut.is_array())
    for (const Json& g : brut) {
      Cadeau c = lireCadeau(g);
      if (c.id > 0) appris.emplace(c.id, std::move(c));
    }

  std::lock_guard<std::mutex> l(mu_);
  cadeaux_ = std::move(cadeaux);
  parNom_.clear();
  parCle_.clear();
  parId_.clear();
  for (size_t i = 0; i < cadeaux_.size(); ++i) {
    const Cadeau& c = cadeaux_[i];
    for (int64_t id : c.ids) parId_.emplace(id, i);
    // Un nom vide n'entre pas : il trouverait un cadeau pour tout nom vide reçu.
    for (const std::string* nom : {&c.nom, &c.en}) {
      if (nom->empty()) continue;
      parNom_.emplace(cleIndex(*nom), i);
      if (std::string cle = cleNom(*nom); !cle.empty()) parCle_.emplace(std::move(cle), i);
    }
  }
  appris_ = std::move(appris);
  sale_ = false;
}

const Cadeau* Catalogue::duCatalogue(std::string_view nom) const {
  if (auto it = parNom_.find(cleIndex(rogner(nom))); it != parNom_.end()) return &cadeaux_[it->second];
  std::string cle = cleNom(nom);
  if (cle.empty()) return nullptr;
  auto it = parCle_.find(cle);
  return it == parCle_.end() ? nullptr : &cadeaux_[it->second];
}

const Cadeau* Catalogue::parIdOfficiel(int64_t id) const {
  if (id <= 0) return nullptr;
  auto it = parId_.find(id);
  return it == parId_.end() ? nullptr : &cadeaux_[it->second];
}

void Catalogue::apprendre(CadeauEvt& g) {
  if (g.id <= 0 || g.name.empty()) return;
  const int64_t t = maintenant();
  std::lock_guard<std::mutex> l(mu_);
  auto [it, neuf] = appris_.try_emplace(g.id);
  Cadeau& c = it->second;
  if (neuf) {
    c.id = g.id;
    sale_ = true;
  }
  const bool change = c.nom != g.name || (!g.img.empty() && g.img != c.img);
  if (change || (g.coins > 0 && g.coins != c.coins)) {
    c.nom = c.en = g.name;
    if (!g.img.empty()) c.img = g.img;
    if (g.coins > 0) c.coins = g.coins;
    sale_ = true;
  }
  // Au plus une fois l'heure : un cadeau reçu chaque seconde ne réécrit pas le fichier.
  if (t - c.recu > intervalleRecuMs) {
    c.recu = t;
    sale_ = true;
  }
  if (g.coins == 0) g.coins = c.coins;
}

std::string Catalogue::image(const CadeauEvt& g) const {
  std::lock_guard<std::mutex> l(mu_);
  if (const Cadeau* k = parIdOfficiel(g.id); k && k->img.starts_with("/")) return k->img;
  if (auto it = appris_.find(g.id); g.id > 0 && it != appris_.end() && !it->second.img.empty())
    return it->second.img;
  // Un cadeau du catalogue sans image laisse chercher par la clé de nom.
  if (auto it = parNom_.find(cleIndex(rogner(g.name)));
      it != parNom_.end() && !cadeaux_[it->second].img.empty())
    return cadeaux_[it->second].img;
  if (std::string cle = cleNom(g.name); !cle.empty())
    if (auto it = parCle_.find(cle); it != parCle_.end()) return cadeaux_[it->second].img;
  return {};
}

void Catalogue::ecrire() {
  std::lock_guard<std::mutex> e(ecritureMu_);
  std::vector<Cadeau> copies;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!sale_) return;
    sale_ = false;
    copies.reserve(appris_.size());
    for (const auto& [id, c] : appris_) copies.push_back(c);  // déjà par id croissant
  }
  Json tableau = Json::array();
  for (const Cadeau& c : copies) tableau.push_back(c);
  if (auto echec = ecrireJSON(fichierAppris_, tableau)) {
    // Remis à écrire : sans cela, un échec attendrait le prochain cadeau nouveau.
    {
      std::lock_guard<std::mutex> l(mu_);
      sale_ = true;
    }
    if (!enEchec_) journal("cadeaux appris : %v", echec->message);
    enEchec_ = true;
    return;
  }
  enEchec_ = false;
}

std::vector<Cadeau> Catalogue::liste() const {
  std::lock_guard<std::mutex> l(mu_);
  // 1. Chaque cadeau du catalogue reçoit au plus un cadeau appris : le dernier
  //    reçu, dont l'id est celui que TikTok envoie en ce moment.
  std::unordered_map<const Cadeau*, const Cadeau*> lie;
  for (const auto& [id, a] : appris_) {
    const Cadeau* k = duCatalogue(a.nom);
    if (!k) continue;
    auto [it, neuf] = lie.try_emplace(k, &a);
    if (!neuf && a.recu > it->second->recu) it->second = &a;
  }
  // 2. et 3. Les cadeaux du catalogue, complétés par leur cadeau appris.
  std::vector<Cadeau> r;
  r.reserve(cadeaux_.size() + appris_.size());
  std::unordered_set<int64_t> vus;
  for (const Cadeau& k : cadeaux_) {
    Cadeau c = k;
    if (auto it = lie.find(&k); it != lie.end()) {
      const Cadeau& a = *it->second;
      c.id = a.id;
      c.recu = a.recu;
      if (!a.img.empty() && !k.img.starts_with("/")) c.img = a.img;
      if (a.coins > 0) c.coins = a.coins;
    }
    if (c.id > 0) vus.insert(c.id);
    r.push_back(std::move(c));
  }
  // 4. Les cadeaux appris qui n'ont pas trouvé de place, avec leurs étiquettes.
  for (const auto& [id, a] : appris_) {
    if (vus.count(id)) continue;
    Cadeau c = a;
    if (c.img.empty())
      if (const Cadeau* k = duCatalogue(c.nom)) c.img = k->img;
    c.cats = categoriesCadeau(c.nom, c.en, "", c.coins);
    r.push_back(std::move(c));
  }
  // 5. Prix croissant, puis nom dans l'ordre des octets.
  std::stable_sort(r.begin(), r.end(), [](const Cadeau& a, const Cadeau& b) {
    if (a.coins != b.coins) return a.coins < b.coins;
    return a.nom < b.nom;
  });
  return r;
}

std::string Catalogue::nomFrancais(const std::string& nom) const {
  std::lock_guard<std::mutex> l(mu_);
  auto it = parNom_.find(cleIndex(nom));
  if (it != parNom_.end() && !cadeaux_[it->second].nom.empty()) return cadeaux_[it->second].nom;
  return nom;
}

std::optional<Cadeau> Catalogue::trouverParNom(std::string_view nom) const {
  std::lock_guard<std::mutex> l(mu_);
  const Cadeau* k = duCatalogue(nom);
  return k ? std::optional<Cadeau>(*k) : std::nullopt;
}

bool cadeauCorrespond(const Catalogue& catalogue, const Json& condition, const CadeauEvt& g) {
  const Json& c = condition;
  if (c.is_null()) return false;
  const int64_t idC = entier(c, "id");
  if (idC > 0 && g.id > 0 && idC == g.id) return true;
  if (g.id > 0 && c.is_object())
    if (auto it = c.find("ids"); it != c.end() && it->is_array())
      for (const Json& v : *it)
        if (idPositif(v) == g.id) return true;

  // Les textes de la condition sont lus hors du verrou, qui ne sert qu'aux recherches.
  const std::string en = texte(c, "en"), name = texte(c, "name"), nom = texte(c, "nom");
  std::optional<Cadeau> k;  // le cadeau du catalogue que nomme la condition
  bool kEstR = false;       // ... est aussi celui du cadeau reçu
  {
    std::lock_guard<std::mutex> l(catalogue.mu_);
    const Cadeau* pk = catalogue.parIdOfficiel(idC);
    for (const std::string* t : {&en, &name, &nom})
      if (!pk && !t->empty()) pk = catalogue.duCatalogue(*t);
    const Cadeau* pr = catalogue.parIdOfficiel(g.id);
    if (!pr) pr = catalogue.duCatalogue(g.name);
    if (pk) {
      k = *pk;
      kEstR = pk == pr;
    }
  }

  // Une condition d'un autre prix que son cadeau du catalogue ne se fie qu'à ses propres noms.
  const int64_t prixC = entier(c, "coins");
  if (prixC > 0 && k && k->coins > 0 && k->coins != prixC) {
    k.reset();
    kEstR = false;
  }
  if (k && g.id > 0 && std::find(k->ids.begin(), k->ids.end(), g.id) != k->ids.end()) return true;

  const std::string n = cleNom(g.name);
  bool accord = k && kEstR;
  for (const std::string* t : {&name, &en, &nom}) {
    if (accord) break;
    std::string cle = cleNom(*t);
    accord = !cle.empty() && cle == n;
  }
  if (!accord && !(k && !n.empty() && (cleNom(k->en) == n || cleNom(k->nom) == n))) return false;

  // Le prix ne départage que lorsqu'il est connu des deux côtés.
  int64_t prix = prixC;
  if (prix < 1 && k) prix = k->coins;
  if (prix > 0 && g.coins > 0) return prix == g.coins;
  return true;
}

bool cadeauCorrespond(const Catalogue& catalogue, const Json& condition,
                      const std::optional<CadeauEvt>& recu) {
  return recu && cadeauCorrespond(catalogue, condition, *recu);
}

}  // namespace kyv
