/*
 * Holds the settings, scenes, overlays and screens in memory and mirrors them to JSON files.
 * charger() fills memory from disk, with factory settings under the saved ones; afterwards memory
 * is the reference and the files follow it. A change is made under `mu`, then marquer() records
 * the part's name in sale_ and pushes back the background task, which runs ecrire(). That takes
 * the marked names, writes those parts, and puts failed ones back with a growing delay. Readers
 * get copies, so they can work on them without holding `mu`.
 */
#include "core/magasin.h"

#include <algorithm>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/identifiants.h"
#include "core/journal.h"

namespace kyv {

namespace {

constexpr int64_t delaiEcritureMs = 400;
// Sous des changements continus, un changement attend au plus cela son écriture.
constexpr int64_t attenteMaxEcritureMs = 2'000;
// Reprise d'une écriture ratée : quelques secondes, puis jusqu'à une minute
// tant que l'échec dure, pour ne pas attendre le prochain changement.
constexpr int64_t repriseMinMs = 2'000;
constexpr int64_t repriseMaxMs = 60'000;

// ecrire() goes through these names only: a mark under another name is taken out of sale_ and
// written nowhere. Its last branch stands for "ecrans", so a new part needs its own branch there
// too.
constexpr const char* partiesConnues[] = {"reglages", "scenes", "overlays", "ecrans"};

// Shared by to_json() and sceneDepuis() to tell fields from unknown keys. A key listed here but
// not handled by both would vanish at the next rewrite, since it no longer goes through `autres`.
constexpr const char* clesScene[] = {"id",       "nom",  "image", "jeu",    "overlays",
                                     "toujours", "cree", "maj",   "regles", "origine"};

bool estCleScene(const std::string& k) {
  return std::any_of(std::begin(clesScene), std::end(clesScene), [&](const char* c) { return k == c; });
}

// Les valeurs d'usine comblent les clés absentes ; une valeur enregistrée qui
// n'est pas un objet (null compris) reste telle quelle.
void fusionnerUsineSous(Json& enregistre, const Json& usine) {
  // Saved {"sons": {"volume": 50}} keeps 50 and gains "file": false. Lists are not merged: a saved
  // "equipes" stays whole, even when empty.
  for (const auto& [k, v] : usine.items()) {
    auto it = enregistre.find(k);
    if (it == enregistre.end()) {
      enregistre[k] = v;
    } else if (it->is_object() && v.is_object()) {
      fusionnerUsineSous(*it, v);
    }
  }
}

// {"sons": {"volume": 50}} leaves sons.file alone, while a list such as "equipes" replaces the old
// one entirely. A null is stored as a value, which reglage() then reports as absent.
void fusionnerChangements(Json& cible, const Json& changements) {
  for (const auto& [k, v] : changements.items()) {
    auto it = cible.find(k);
    if (v.is_object() && it != cible.end() && it->is_object()) {
      fusionnerChangements(*it, v);
    } else {
      cible[k] = v;
    }
  }
}

// Lit un fichier de liste ; une absence est normale, le reste se journalise.
Json lireListe(const std::string& chemin, std::string_view nom) {
  Json v;
  if (Echec e = lireJSON(chemin, v)) {
    if (!e->absent) journal("lecture de %s impossible : %s", nom, e->message);
    return Json::array();
  }
  // A file holding just null counts as an empty list, without a journal line.
  if (v.is_null()) return Json::array();
  if (!v.is_array()) {
    journal("%s ignoré : ce n'est pas une liste", nom);
    return Json::array();
  }
  return v;
}

Json avecScene(const Json& regle, const std::string& idScene) {
  Json r = regle;  // copie profonde : l'arbre est copié, rien n'est partagé avec le store
  // Set on the copy only, so the rule held in the store, and written from it, is left as it was.
  r["_scene"] = idScene;
  return r;
}

}  // namespace

void to_json(Json& j, const Scene& s) {
  j = Json::object();
  // Unknown keys go in first and known ones are filtered out, so `autres` can never override a
  // field.
  if (s.autres.is_object()) {
    for (const auto& [k, v] : s.autres.items()) {
      if (!estCleScene(k)) j[k] = v;
    }
  }
  j["id"] = s.id;
  j["nom"] = s.nom;
  j["image"] = s.image;
  if (!s.jeu.empty()) j["jeu"] = s.jeu;
  if (!s.overlays.empty()) j["overlays"] = s.overlays;
  j["toujours"] = s.toujours;
  j["cree"] = s.cree;
  j["maj"] = s.maj;
  // Without this, a scene with no rules would be written with null instead of [].
  j["regles"] = Json::array();
  for (const Json& r : s.regles) j["regles"].push_back(r);
  if (!s.origine.empty()) j["origine"] = s.origine;
}

Scene sceneDepuis(const Json& j) {
  Scene s;
  s.id = texte(j, "id");
  s.nom = texte(j, "nom");
  s.image = texte(j, "image");
  s.jeu = texte(j, "jeu");
  if (const Json* l = chemin(j, "overlays"); l && l->is_array()) {
    for (const Json& id : *l) {
      if (id.is_string() && !id.get_ref<const std::string&>().empty()) {
        s.overlays.push_back(id.get<std::string>());
      } else {
        journal("scène %s : id d'overlay ignoré, ce n'est pas un texte", s.id);
      }
    }
  }
  s.toujours = vrai(j, "toujours");
  s.cree = entier(j, "cree");
  s.maj = entier(j, "maj");
  if (const Json* l = chemin(j, "regles")) {
    pourChaqueObjet(*l, "regles", [&](const Json& r) { s.regles.push_back(r); });
  }
  s.origine = texte(j, "origine");
  // What this code does not know is carried over to `autres`, so that reading and rewriting a
  // scene keeps it.
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      if (!estCleScene(k)) s.autres[k] = v;
    }
  }
  return s;
}

Magasin::Magasin(std::string dossierDonnees)
    : dossier_(std::move(dossierDonnees)),
      // Pas de passe avant le premier marquer() : seul programmer() arme la tâche.
      tache_(
          "écriture du magasin", [this] { ecrire(); }, Tache::jamais, 0) {}

Magasin::~Magasin() {
  tache_.arreter();
}

std::string Magasin::fichier(std::string_view partie) const {
  return dossier_ + "/" + std::string(partie) + ".json";
}

// charger() lays this under the saved settings, so a key added here also reaches existing
// installations at their next load; changing a value here does not touch one already saved.
Json Magasin::reglagesUsine() {
  auto equipe = [](const char* id, const char* nom, const char* couleur) {
    return Json{{"id", id},    {"nom", nom},   {"couleur", couleur},
                {"image", ""}, {"motCle", id}, {"cadeaux", Json::array()}};
  };
  // Des entiers JSON : reglages.json les écrit 80, pas 80.0.
  return Json{
      {"connexion", {{"pseudo", ""}, {"auto", true}}},
      {"sceneActive", ""},
      {"sons", {{"volume", 80}, {"file", false}}},
      {"tts",
       {{"actif", false},
        {"voix", ""},
        {"vitesse", 0},
        {"volume", 100},
        {"chat", true},
        {"commande", ""},
        {"seulement", "tous"},
        {"lirePseudo", true},
        {"longueurMax", 120},
        {"liens", false},
        {"attenteMax", 8},
        {"cadeaux", false},
        {"texteCadeau", "Merci {pseudo} pour {nombre} {cadeau} !"},
        {"follows", false},
        {"texteFollow", "Merci {pseudo} pour le follow !"},
        {"motsInterdits", ""}}},
      {"points", {{"libelle", "points"}}},
      {"regles", {{"maxRepetitions", 30}}},
      {"apparence", {{"animations", true}, {"reduite", false}, {"intro", true}}},
      {"overlays", {{"animationsRepos", "pause"}, {"reposSecondes", 6}}},
      {"plugins",
       {{"qvn", {{"actif", true}, {"adresse", ""}}},
        {"rcon", {{"actif", false}, {"hote", "127.0.0.1"}, {"port", 25575}, {"motdepasse", ""}}},
        {"obs", {{"actif", false}, {"hote", "127.0.0.1"}, {"port", 4455}, {"motdepasse", ""}}}}},
      {"battle",
       {{"duree", 180},
        {"rejoindreParChat", true},
        {"rejoindreParCadeau", true},
        {"pointsParLike", 0},
        {"equipes", Json::array({equipe("bleu", "Équipe Bleue", "#3ee6ff"),
                                 equipe("rose", "Équipe Rose", "#ff5bd6")})}}},
      {"jeux",
       {{"moteur", true},
        // Bases des services de Steam que la veille des jeux moddés interroge.
        {"steam",
         {{"info", "https://api.steamcmd.net"},
          {"api", "https://api.steampowered.com"},
          {"magasin", "https://store.steampowered.com"}}}}},
      {"premierLancement", true},
  };
}

void Magasin::charger() {
  Json enregistre;
  Echec e = lireJSON(fichier("reglages"), enregistre);
  if (e && !e->absent) journal("lecture de reglages.json impossible : %s", e->message);
  // A missing, unreadable or non-object file ends as an empty object, which the merge below turns
  // into the full factory settings.
  if (e || !enregistre.is_object()) {
    if (!e && !enregistre.is_null()) journal("reglages.json ignoré : ce n'est pas un objet");
    enregistre = Json::object();
  }
  fusionnerUsineSous(enregistre, reglagesUsine());

  std::vector<Scene> sc;
  pourChaqueObjet(lireListe(fichier("scenes"), "scenes.json"), "scenes.json",
                  [&](const Json& j) { sc.push_back(sceneDepuis(j)); });
  std::vector<Overlay> ov;
  pourChaqueObjet(lireListe(fichier("overlays"), "overlays.json"), "overlays.json",
                  [&](const Json& j) { ov.push_back(overlayDepuis(j)); });
  std::vector<Ecran> ec;
  pourChaqueObjet(lireListe(fichier("ecrans"), "ecrans.json"), "ecrans.json",
                  [&](const Json& j) { ec.push_back(ecranDepuis(j)); });

  // Les anciennes chaînes d'objectifs en habit « collection » sont devenues un
  // type à part ; réécrites avec la prochaine écriture des overlays.
  for (Overlay& o : ov) {
    // The skin is kept; since the type has changed, the test no longer matches once the file has
    // been rewritten.
    if (o.type == "enchainement-objectifs" && o.skin == "collection") o.type = "collection-cartes";
  }

  // Files are read and decoded before locking; `mu` covers only the moves, so a reader sees all
  // four parts old or all four new.
  std::unique_lock<std::shared_mutex> g(mu);
  reglages = std::move(enregistre);
  scenes = std::move(sc);
  overlays = std::move(ov);
  ecrans = std::move(ec);
}

void Magasin::demarrer() {
  tache_.demarrer();
}
void Magasin::arreter() {
  tache_.arreter();
}

void Magasin::marquer(std::initializer_list<std::string_view> parties) {
  // This local hides the member `scenes`, which must not be read here without `mu`.
  bool scenes = false;
  {
    std::lock_guard<std::mutex> g(saleMu_);
    for (auto p : parties) {
      sale_.emplace(p);
      scenes = scenes || p == "scenes";
    }
    // Done under saleMu_ so that ecrire(), when it compares deadlines after a failure, cannot miss
    // or overwrite this one.
    tache_.repousser(delaiEcritureMs, attenteMaxEcritureMs);
  }
  if (scenes && surScenes) surScenes();
}

void Magasin::ecrire() {
  std::lock_guard<std::mutex> ecriture(ecritureMu_);
  std::set<std::string> prises;
  {
    std::lock_guard<std::mutex> g(saleMu_);
    // Taken before the data is read: a change marked during the write lands in the new set and
    // gets another pass. As callers modify first and mark afterwards, a part found here already
    // has its change in memory.
    prises.swap(sale_);
  }
  if (prises.empty()) return;

  std::vector<std::pair<std::string, std::string>> echecs;  // partie, message
  {
    // Held while the files are written: readers carry on, but whoever wants to change something
    // waits for the disk.
    std::shared_lock<std::shared_mutex> g(mu);
    for (const char* partie : partiesConnues) {
      if (!prises.count(partie)) continue;
      Json v;
      if (partie == std::string_view("reglages")) {
        v = reglages;
      } else if (partie == std::string_view("scenes")) {
        // The vector is converted through to_json(), scene by scene.
        v = scenes;
      } else if (partie == std::string_view("overlays")) {
        v = overlays;
      } else {
        v = ecrans;
      }
      if (Echec e = ecrireJSON(fichier(partie), v)) echecs.emplace_back(partie, e->message);
    }
  }

  // A part that was written leaves the failed set, so its next failure is journalled again.
  for (const char* partie : partiesConnues) {
    bool rate = std::any_of(echecs.begin(), echecs.end(), [&](const auto& e) { return e.first == partie; });
    if (!rate && prises.count(partie)) partiesEnEchec_.erase(partie);
  }
  if (echecs.empty()) {
    echecsDeSuite_ = 0;
    return;
  }
  for (const auto& [partie, message] : echecs) {
    // insert() reports true only for a part not already failing, which keeps retries from
    // repeating the line.
    if (partiesEnEchec_.insert(partie).second)
      journal("écriture de %s.json impossible : %s", partie, message);
  }
  int64_t delai = repriseMinMs;
  // Successive failures wait 2, 4, 8, 16 and 32 s; the sixth reaches 64 s and is cut to 60.
  for (int i = 0; i < echecsDeSuite_ && delai < repriseMaxMs; ++i) delai *= 2;
  delai = std::min(delai, repriseMaxMs);
  // The delay is at its ceiling long before 32; the bound just stops the counter from growing.
  if (echecsDeSuite_ < 32) ++echecsDeSuite_;

  // La partie ratée reste à écrire et la reprise est programmée : le
  // changement n'attend ni le suivant ni l'arrêt. Une échéance plus proche
  // (un marquer() pendant l'écriture) est gardée.
  std::lock_guard<std::mutex> g(saleMu_);
  // `mu` has been released by now, which respects the lock order.
  for (const auto& e : echecs) sale_.insert(e.first);
  int64_t prevue = tache_.echeance();
  // With a 2 s delay, a deadline 300 ms away is kept and one 5 s away is brought forward.
  if (prevue == Tache::jamais || prevue - maintenant() > delai) tache_.programmer(delai);
}

// Waits on ecritureMu_ if the background task is writing. A failure is not returned to the caller:
// it is journalled and the part stays marked for a retry.
void Magasin::ecrireMaintenant() {
  {
    std::lock_guard<std::mutex> g(saleMu_);
    for (const char* p : partiesConnues) sale_.insert(p);
  }
  ecrire();
}

std::optional<Json> Magasin::reglage(std::string_view c) const {
  std::shared_lock<std::shared_mutex> g(mu);
  const Json* v = chemin(reglages, c);
  if (!v || v->is_null()) return std::nullopt;
  // The pointer leads into `reglages` and holds only under the lock, hence the copy before
  // returning.
  return copieProfonde(*v);
}

std::string Magasin::reglageTexte(std::string_view c) const {
  std::shared_lock<std::shared_mutex> g(mu);
  return texte(reglages, c);
}

double Magasin::reglageNombre(std::string_view c) const {
  std::shared_lock<std::shared_mutex> g(mu);
  return nombre(reglages, c);
}

bool Magasin::reglageVrai(std::string_view c) const {
  std::shared_lock<std::shared_mutex> g(mu);
  return vrai(reglages, c);
}

void Magasin::changerReglages(const Json& changements) {
  if (!changements.is_object()) return;
  {
    std::unique_lock<std::shared_mutex> g(mu);
    if (!reglages.is_object()) reglages = Json::object();
    fusionnerChangements(reglages, changements);
  }
  // Called once `mu` is released: marquer() takes saleMu_.
  marquer({"reglages"});
}

Json Magasin::copieReglages() const {
  std::shared_lock<std::shared_mutex> g(mu);
  return copieProfonde(reglages);
}

// With A active, B marked `toujours` and C neither, the result holds the rules of A and B whose
// "actif" is true, in scene order.
std::vector<Json> Magasin::reglesActives() const {
  std::shared_lock<std::shared_mutex> g(mu);
  std::string active = texte(reglages, "sceneActive");
  std::vector<Json> r;
  for (const Scene& s : scenes) {
    // sceneActive vide veut dire « aucune scène » : une scène sans id ne compte pas pour autant.
    if (!s.toujours && (active.empty() || s.id != active)) continue;
    for (const Json& regle : s.regles) {
      if (vrai(regle, "actif")) r.push_back(avecScene(regle, s.id));
    }
  }
  return r;
}

// Searches every scene, active or not, and also finds rules that are switched off.
std::optional<std::pair<Json, Scene>> Magasin::regle(const std::string& id) const {
  if (id.empty()) return std::nullopt;  // une règle sans id ne se désigne pas
  std::shared_lock<std::shared_mutex> g(mu);
  for (const Scene& s : scenes) {
    for (const Json& r : s.regles) {
      if (texte(r, "id") == id) return std::make_pair(avecScene(r, s.id), s);
    }
  }
  return std::nullopt;
}

// Takes no lock itself: the caller already holds `mu` for writing, and locking a shared_mutex
// again from the same thread is undefined. Overlays and screens are checked together, so an id
// designates one or the other.
std::string Magasin::nouvelIdCourt() const {
  while (true) {
    std::string id = idAleatoire();
    bool pris = std::any_of(overlays.begin(), overlays.end(), [&](const Overlay& o) { return o.id == id; }) ||
                std::any_of(ecrans.begin(), ecrans.end(), [&](const Ecran& e) { return e.id == id; });
    if (!pris) return id;
  }
}

}  // namespace kyv
