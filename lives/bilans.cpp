/*
 * Tallies what each person brought to each overlay during one live or one day, in memory first and
 * then in one JSON file per overlay and moment. For an event, `preparerMoment` loads what is
 * missing without holding the lock, `evenement` computes what all overlays share, and `bilanEvt`
 * adds the amounts overlay by overlay. Changes only set a dirty flag; `sauverBilans` encodes the
 * flagged entries under the lock and writes them once it is released. The reading side works on
 * JSON, so an entry still in the cache and one found only on disk take the same path to the page.
 */
#include "lives/bilans.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"

namespace kyv {

namespace {

// When a bilan holds more reached steps than this, the oldest ones are dropped.
constexpr size_t maxPaliers = 500;
constexpr size_t maxPersonnesPage = 1500;
constexpr int64_t oubliMs = 7'200'000;  // 2 h sans changement : le bilan quitte le cache

// A step that names no kind counts as a gift step.
bool etapeCadeau(const std::string& quoi) {
  return quoi.empty() || quoi == "cadeau";
}

// The "@" keeps a handle from matching an id made of the same characters. The result is empty when
// all three fields are, and `bilanEvt` then ignores the event.
std::string clePersonne(const Utilisateur& u) {
  if (!u.id.empty()) return u.id;
  if (!u.unique.empty()) return "@" + u.unique;
  return u.nick;
}

Utilisateur mince(const Utilisateur& u) {
  Utilisateur m;
  m.id = u.id;
  m.unique = u.unique;
  m.nick = u.nick;
  m.pic = u.pic;
  return m;
}

// Returns a reference to one of the overlay's own members, never a copy: `bilanDe` recognises
// these two by address to skip rereading the steps.
const Json& configDe(const Overlay& o) {
  return o.complete.is_object() && !o.complete.empty() ? o.complete : o.config;
}

// Both path segments of the route end up in a file path, so "/" and "." are refused along with
// everything else outside letters, digits and "-". A day key such as "hors-live-20240305" passes.
bool idValide(const std::string& id) {
  if (id.empty() || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

Json etapeJson(const EtapeBilan& e) {
  return Json{{"nom", e.nom},     {"objectif", e.objectif}, {"quoi", e.quoi},    {"img", e.img},
              {"carte", e.carte}, {"rarete", e.rarete},     {"numero", e.numero}};
}

EtapeBilan etapeDepuis(const Json& j) {
  return EtapeBilan{texte(j, "nom"),   nombre(j, "objectif"), texte(j, "quoi"),   texte(j, "img"),
                    texte(j, "carte"), texte(j, "rarete"),    nombre(j, "numero")};
}

// Only a string is accepted: a number or null reads as empty, so a document whose `cle` is 12 is
// refused by `bilanDepuis`.
std::string champTexte(const Json& j, const char* cle) {
  auto it = j.find(cle);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void to_json(Json& j, const Bilan& b) {
  j = Json::object();
  j["cle"] = b.cle;
  j["overlay"] = b.overlay;
  j["nomOverlay"] = b.nomOverlay;
  if (!b.live.empty()) j["live"] = b.live;
  if (!b.pseudo.empty()) j["pseudo"] = b.pseudo;
  j["debut"] = b.debut;
  j["fin"] = b.fin;
  j["maj"] = b.maj;
  Json etapes = Json::array();
  for (const EtapeBilan& e : b.etapes) etapes.push_back(etapeJson(e));
  j["etapes"] = std::move(etapes);
  // People are written as an object under their key, which `bilanDepuis` reads back from the entry
  // name; the key is not repeated inside the entry.
  Json personnes = Json::object();
  for (size_t i = 0; i < b.personnes.size(); ++i) {
    const PersonneBilan& p = b.personnes[i];
    Json q{{"user", p.user},     {"cadeaux", p.cadeaux},   {"points", p.points},   {"likes", p.likes},
           {"abonne", p.abonne}, {"partages", p.partages}, {"premier", p.premier}, {"dernier", p.dernier}};
    if (!p.parEtape.empty()) q["parEtape"] = p.parEtape;
    if (!p.detail.empty()) {
      Json d = Json::object();
      for (const auto& [nom, c] : p.detail) {
        d[nom] = Json{{"nom", c.nom}, {"n", c.n}};
        if (!c.img.empty()) d[nom]["img"] = c.img;
      }
      q["detail"] = std::move(d);
    }
    personnes[p.cle] = std::move(q);
  }
  j["personnes"] = std::move(personnes);
  if (b.paliers.empty()) {
    j["paliers"] = nullptr;
  } else {
    j["paliers"] = Json::array();
    for (const Palier& p : b.paliers) j["paliers"].push_back(p);
  }
  j["likes"] = b.likes;
  j["points"] = b.points;
  j["cadeaux"] = b.cadeaux;
  j["abonnes"] = b.abonnes;
  j["partages"] = b.partages;
}

// Rebuilds the entry that `to_json` wrote. `sourceEtapes` and `configSource` stay null, so the
// first `bilanDe` on the result rebuilds the steps from the current configuration. Until then the
// steps from the file stand.
std::optional<Bilan> bilanDepuis(const Json& j) {
  if (!j.is_object() || champTexte(j, "cle").empty()) return std::nullopt;
  Bilan b;
  b.cle = champTexte(j, "cle");
  b.overlay = champTexte(j, "overlay");
  b.nomOverlay = champTexte(j, "nomOverlay");
  b.live = champTexte(j, "live");
  b.pseudo = champTexte(j, "pseudo");
  b.debut = entier(j, "debut");
  b.fin = entier(j, "fin");
  b.maj = entier(j, "maj");
  pourChaqueObjet(j.value("etapes", Json()), "étape de bilan",
                  [&b](const Json& e) { b.etapes.push_back(etapeDepuis(e)); });
  if (const Json* ps = objet(j, "personnes"))
    for (auto it = ps->begin(); it != ps->end(); ++it) {
      if (!it->is_object()) continue;
      PersonneBilan p;
      if (const Json* u = objet(*it, "user")) p.user = mince(utilisateurDepuis(*u));
      p.cadeaux = entier(*it, "cadeaux");
      p.points = entier(*it, "points");
      p.likes = entier(*it, "likes");
      p.abonne = vrai(*it, "abonne");
      p.partages = entier(*it, "partages");
      p.premier = entier(*it, "premier");
      p.dernier = entier(*it, "dernier");
      if (const Json* pe = objet(*it, "parEtape"))
        for (auto k = pe->begin(); k != pe->end(); ++k)
          if (k->is_number()) p.parEtape[k.key()] = k->get<double>();
      if (const Json* d = objet(*it, "detail"))
        for (auto k = d->begin(); k != d->end(); ++k)
          if (k->is_object())
            p.detail[k.key()] = CadeauBilan{texte(*k, "nom"), texte(*k, "img"), entier(*k, "n")};
      p.cle = it.key();
      // The size before the push is the slot the person is about to take: the first gets 0, the
      // second 1. Swapping these two lines would shift every index by one, and `p.cle` would
      // already have been moved away.
      b.indexPersonnes.emplace(p.cle, static_cast<uint32_t>(b.personnes.size()));
      b.personnes.push_back(std::move(p));
    }
  pourChaqueObjet(j.value("paliers", Json()), "étape atteinte",
                  [&b](const Json& p) { b.paliers.push_back(palierDepuis(p)); });
  // Totals come from their own fields and are not summed again from the people.
  b.likes = entier(j, "likes");
  b.points = entier(j, "points");
  b.cadeaux = entier(j, "cadeaux");
  b.abonnes = entier(j, "abonnes");
  b.partages = entier(j, "partages");
  return b;
}

Bilans::Bilans(std::string dossierDonnees, Liens liens)
    : dossier_(std::move(dossierDonnees)),
      liens_(std::move(liens)),
      tache_(
          "bilans", [this] { sauverBilans(false); }, 15'000, 15'000) {}

// Bilans can enter the cache before permission is given, in which case the task starts here;
// otherwise `ajouter` starts it with the first one. `lancee_` keeps the two from starting it
// twice.
void Bilans::permettreTache() {
  std::lock_guard<std::mutex> g(mu_);
  permis_ = true;
  if (!cache_.empty() && !lancee_) {
    lancee_ = true;
    tache_.demarrer();
  }
}

// Publishes a new immutable snapshot in one atomic store, so readers get id, pseudo and start from
// the same live without taking `mu_`. With no live in progress the snapshot is empty, which
// switches the key to the day.
void Bilans::majLiveBilan() {
  auto id = liens_.identite ? liens_.identite() : std::nullopt;
  auto info = std::make_shared<const InfoLive>(id ? InfoLive{id->id, id->pseudo, id->debut} : InfoLive{});
  std::atomic_store(&info_, std::move(info));
}

InfoLive Bilans::infoLive() const {
  return *std::atomic_load(&info_);
}

// The live id serves as key when there is one. Otherwise the local date does: on 5 March 2024,
// `tm_year` 124 and `tm_mon` 2 give "hors-live-20240305".
Bilans::Moment Bilans::cleDuMoment() const {
  Moment m{{}, infoLive()};
  if (!m.live.id.empty()) {
    m.cle = m.live.id;
    return m;
  }
  std::tm h = heureLocale(maintenant());
  char jour[40];
  std::snprintf(jour, sizeof jour, "%04d%02d%02d", h.tm_year + 1900, h.tm_mon + 1, h.tm_mday);
  m.cle = std::string("hors-live-") + jour;
  return m;
}

std::string Bilans::dossierBilans(const std::string& overlay) const {
  return dossier_ + "/bilans-objectifs/" + nomPropre(overlay, "overlay");
}

Bilans::Moment Bilans::momentSousVerrou() {
  Moment m{{}, infoLive()};
  if (!m.live.id.empty()) {
    m.cle = m.live.id;
    return m;
  }
  // L'heure locale coûte : la clé du jour n'est refaite qu'une fois par minute.
  const int64_t minute = maintenant() / 60'000;
  // `minuteJour_` starts at -1, so the first call computes the key. Midnight also begins a new
  // minute, so the cached key does not outlive its day.
  if (minute != minuteJour_) {
    minuteJour_ = minute;
    cleJour_ = cleDuMoment().cle;
  }
  m.cle = cleJour_;
  return m;
}

// Touches no member but the constant folder name, which is why it can run without `mu_`. A file
// that yields a bilan is taken with the values it holds; the fields from `m` only serve a new one.
std::unique_ptr<Bilan> Bilans::charger(const std::string& overlay, const Moment& m, int64_t now) const {
  const std::string f = dossierBilans(overlay) + "/" + m.cle + ".json";
  std::optional<Bilan> lu;
  if (auto octets = lireFichier(f)) {
    if (auto j = decoder(*octets)) lu = bilanDepuis(*j);
    if (!lu) {
      // Le fichier ne donne pas de bilan : mis de côté avant que le nouveau ne s'écrive à sa place.
      const std::string aCote = f + ".illisible";
      if (std::rename(f.c_str(), aCote.c_str()) == 0)
        journal("bilans : fichier illisible mis de côté : %s", aCote);
    }
  }
  // Reached when the file is absent or unusable. Outside a live `debut` is 0, so the bilan starts
  // at the moment it is created.
  if (!lu) {
    lu = Bilan{};
    lu->cle = m.cle;
    lu->overlay = overlay;
    lu->live = m.live.id;
    lu->pseudo = m.live.pseudo;
    lu->debut = m.live.debut ? m.live.debut : now;
  }
  return std::make_unique<Bilan>(std::move(*lu));
}

// `emplace` leaves an existing entry in place and discards the new one, so callers check for
// absence first.
std::map<std::string, std::unique_ptr<Bilan>>::iterator Bilans::ajouter(const std::string& cle,
                                                                        std::unique_ptr<Bilan> b) {
  auto it = cache_.emplace(cle, std::move(b)).first;
  if (permis_ && !lancee_) {
    lancee_ = true;
    tache_.demarrer();
  }
  return it;
}

void Bilans::preparerMoment(const std::vector<std::string>& overlays) {
  Moment m;
  std::vector<std::string> manquants;
  {
    std::lock_guard<std::mutex> g(mu_);
    m = momentSousVerrou();
    // Le cas de chaque like : le même moment et les mêmes chaînes qu'au précédent.
    if (m.cle == momentPrepare_ && overlays == overlaysPrepares_) return;
    // An overlay is missing when the cache has no entry for this exact moment; a change of live or
    // day therefore makes all of them missing at once.
    for (const std::string& id : overlays) {
      cleCache_.assign(id).append("|").append(m.cle);
      if (!cache_.count(cleCache_)) manquants.push_back(id);
    }
    if (manquants.empty()) {
      momentPrepare_ = m.cle;
      overlaysPrepares_ = overlays;
      return;
    }
  }
  // Les fichiers se lisent sans aucun verrou ; un bilan venu entre-temps garde sa place.
  const int64_t now = maintenant();
  std::vector<std::unique_ptr<Bilan>> lus;
  lus.reserve(manquants.size());
  for (const std::string& id : manquants) lus.push_back(charger(id, m, now));
  std::lock_guard<std::mutex> g(mu_);
  for (size_t i = 0; i < manquants.size(); ++i) {
    const std::string cle = manquants[i] + "|" + m.cle;
    if (!cache_.count(cle)) ajouter(cle, std::move(lus[i]));
  }
  // Remembering both values lets the next call return early. That shortcut holds only while the
  // entries stay cached, which is why eviction in `sauverBilans` clears `momentPrepare_`;
  // otherwise `bilanDe` would have to read the file under the lock.
  momentPrepare_ = m.cle;
  overlaysPrepares_ = overlays;
}

// For callers without a prepared event, such as `bilanPalier`: moment and time are taken on the
// spot.
Bilan& Bilans::bilanDe(const Overlay& o, const Json& config) {
  const Moment m = momentSousVerrou();
  return bilanDe(o, config, m, maintenant());
}

// Finds or loads the entry, refreshes its steps if needed and marks it as changed, so calling it
// is already a modification. The reference holds only while `mu_` is kept, since a save may evict
// the entry afterwards.
Bilan& Bilans::bilanDe(const Overlay& o, const Json& config, const Moment& m, int64_t now) {
  // Le tampon garde sa place : pas d'allocation par chaîne et par événement.
  cleCache_.assign(o.id).append("|").append(m.cle);
  auto it = cache_.find(cleCache_);
  // Fallback for an entry that `preparerMoment` has not loaded; here the file is read with `mu_`
  // held.
  if (it == cache_.end()) it = ajouter(cleCache_, charger(o.id, m, now));
  Bilan& b = *it->second;
  if (b.nomOverlay != o.nom) b.nomOverlay = o.nom;
  // Les étapes ne se refont que si la configuration propre ou sa révision a changé.
  const bool propre = &config == &o.config || &config == &o.complete;
  if (!propre || b.configSource != &config || b.revisionSource != o.revision.valeur()) {
    b.configSource = propre ? &config : nullptr;
    b.revisionSource = o.revision.valeur();
    static const Json aucune = Json::array();
    const Json* liste = chemin(config, "etapes");
    const Json& source = liste && liste->is_array() ? *liste : aucune;
    const std::array<double, 4> seuils{nombre(config, "seuilRare"), nombre(config, "seuilLegendaire"),
                                       nombre(config, "seuilBrillante"), nombre(config, "seuilUltra")};
    // Refaites seulement quand la liste ou les seuils ont changé : le résultat serait le même.
    if (b.sourceEtapes.is_null() || seuils != b.seuils || b.sourceEtapes != source) {
      b.sourceEtapes = source;
      b.seuils = seuils;
      b.etapes.clear();
      const Json* etapes = &source;
      b.etapes.reserve(etapes->size());
      for (const Json& brute : *etapes) {
        static const Json vide = Json::object();
        // An entry that is not an object still produces an empty step, so the steps after it keep
        // their index.
        const Json& e = brute.is_object() ? brute : vide;
        EtapeBilan s;
        s.nom = texte(e, {"titre", "nom"});
        s.quoi = texte(e, "quoi");
        if (etapeCadeau(s.quoi)) {
          // A gift step without a title of its own takes the name of its gift.
          if (s.nom.empty()) s.nom = texte(e, {"cadeau.nom", "cadeau.name"});
          s.img = texte(e, "cadeau.img");
        }
        s.objectif = nombre(e, "objectif");
        s.carte = texte(e, "image");
        s.rarete = liens_.rarete ? liens_.rarete(e, &config) : std::string();
        s.numero = nombre(e, "numeroCarte");
        b.etapes.push_back(std::move(s));
      }
    }
  }
  b.maj = now;
  b.sale = true;
  return b;
}

// Clears the old preparation first, so an event without a user leaves nothing ready, and sets
// `evt` last. `bilanEvt` compares only the address, hence the call with nullptr once the overlays
// are done: a later event at the same address would otherwise inherit this person and time.
void Bilans::evenement(const Evt* e) {
  std::lock_guard<std::mutex> g(mu_);
  prepare_.evt = nullptr;
  if (!e || !e->user) return;
  prepare_.personne = clePersonne(*e->user);
  prepare_.now = maintenant();
  prepare_.moment = momentSousVerrou();
  prepare_.evt = e;
}

void Bilans::bilanEvt(const Overlay& o, const Json& config, const Evt& e, int etape, double montant) {
  if (!e.user) return;
  if (e.type != "gift" && e.type != "like" && e.type != "follow" && e.type != "share") return;
  std::lock_guard<std::mutex> g(mu_);
  // Without a matching preparation the values are computed here and `evt` stays null, so the next
  // overlay computes them again.
  if (prepare_.evt != &e) {
    prepare_.evt = nullptr;  // ce qui était prêt était pour un autre événement
    prepare_.personne = clePersonne(*e.user);
    prepare_.now = maintenant();
    prepare_.moment = momentSousVerrou();
  }
  const std::string& cle = prepare_.personne;
  // Leaving before `bilanDe` means an event without a usable person neither creates a bilan nor
  // marks one as changed.
  if (cle.empty()) return;
  const int64_t now = prepare_.now;
  Bilan& b = bilanDe(o, config, prepare_.moment, now);
  // One lookup serves both cases: a known person gives their slot, a new one registers the slot
  // that the push below fills. Nothing may be added to `personnes` in between.
  auto [it, neuve] = b.indexPersonnes.try_emplace(cle, static_cast<uint32_t>(b.personnes.size()));
  if (neuve) {
    PersonneBilan& neuf = b.personnes.push_back({});
    neuf.cle = cle;
    neuf.premier = now;
  }
  PersonneBilan& p = b.personnes[it->second];
  // Les champs recopiés un à un gardent leur place : pas d'allocation à chaque événement.
  p.user.id = e.user->id;
  p.user.unique = e.user->unique;
  p.user.nick = e.user->nick;
  p.user.pic = e.user->pic;
  p.dernier = now;
  if (e.type == "gift" && e.gift) {
    // A count of 0 still counts as one gift but brings no points. With 5 gifts at 10 coins, `n` is
    // 5 and `d` is 50.
    const int64_t n = e.gift->count > 0 ? e.gift->count : 1;
    const int64_t d = e.gift->coins * e.gift->count;
    p.cadeaux += n;
    p.points += d;
    b.cadeaux += n;
    b.points += d;
    auto [c, nouveau] = p.detail.try_emplace(e.gift->name);
    // Details are grouped by gift name, and the image of the first gift seen under that name is
    // kept.
    if (nouveau) c->second = CadeauBilan{e.gift->name, e.gift->img, 0};
    c->second.n += n;
  } else if (e.type == "like" && e.likes) {
    p.likes += e.likes->count;
    b.likes += e.likes->count;
  } else if (e.type == "share") {
    p.partages += 1;
    b.partages += 1;
  } else if (e.type == "follow" && !p.abonne) {
    // Reached only on a person's first follow in this bilan, so following again does not raise
    // `abonnes`.
    p.abonne = true;
    b.abonnes += 1;
  }
  // The amount credited to a step is separate from the points above: step 2 with an amount of 50
  // adds 50 to `parEtape["2"]`. A negative step or an amount of 0 leaves no entry.
  if (montant > 0 && etape >= 0) p.parEtape[std::to_string(etape)] += montant;
}

void Bilans::bilanPalier(const Overlay& o, const Palier& p) {
  std::lock_guard<std::mutex> g(mu_);
  Bilan& b = bilanDe(o, configDe(o));
  b.paliers.push_back(p);
  // Keeps the tail: at 501 entries the first one goes and the latest 500 remain.
  if (b.paliers.size() > maxPaliers) b.paliers.erase(b.paliers.begin(), b.paliers.end() - maxPaliers);
}

// Every live event refreshes the snapshot, before `mu_` is taken, as the lock order requires. Only
// the end of a live goes further: it closes each cached live bilan still open, while day bilans,
// whose `live` is empty, keep `fin` at 0.
void Bilans::bilanLive(const Evt& e) {
  majLiveBilan();
  if (texte(e.live, "etat") != "fin") return;
  {
    const int64_t now = maintenant();
    std::lock_guard<std::mutex> g(mu_);
    for (auto& [cle, b] : cache_)
      if (!b->live.empty() && b->fin == 0) {
        b->fin = now;
        b->sale = true;
      }
  }
  // Must stay outside the block above: the save takes `ecritureMu_` and then `mu_`, which is not
  // recursive.
  sauverBilans(true);
}

void Bilans::sauverBilans(bool force) {
  {
    // Held through the writing as well, so two saves cannot overlap and leave an older state on
    // top of a newer one.
    std::lock_guard<std::mutex> e(ecritureMu_);
    struct AEcrire {
      std::string cle, dossier, fichier, octets;
    };
    std::vector<AEcrire> fichiers;
    const int64_t now = maintenant();
    {
      std::lock_guard<std::mutex> g(mu_);
      for (auto it = cache_.begin(); it != cache_.end();) {
        Bilan& b = *it->second;
        if (b.sale || force) {
          const std::string dossier = dossierBilans(b.overlay);
          try {
            fichiers.push_back({it->first, dossier, dossier + "/" + b.cle + ".json", encoder(Json(b))});
          } catch (const std::exception& ex) {
            journal("bilans : %s non encodé : %v", it->first, ex.what());
          }
          // Cleared under the same lock as the encoding: an event arriving while the files are
          // being written sets it again, and the next pass picks up the change.
          b.sale = false;
          ++it;
        } else if (now - b.maj > oubliMs) {
          // A changed bilan takes the first branch, so eviction waits for a later pass with
          // nothing new to write. With `force`, nothing is evicted.
          it = cache_.erase(it);
          momentPrepare_.clear();  // la préparation suivante le relira, hors du verrou du magasin
        } else {
          ++it;
        }
      }
    }
    std::vector<std::string> echecs;
    for (const AEcrire& f : fichiers) {
      ::mkdir((dossier_ + "/bilans-objectifs").c_str(), 0755);
      ::mkdir(f.dossier.c_str(), 0755);
      // A result that tests true means the write failed.
      if (ecrireFichierAtomique(f.fichier, f.octets)) echecs.push_back(f.cle);
    }
    if (!echecs.empty()) {
      // Un bilan non écrit reste à écrire : la passe suivante réessaie.
      std::lock_guard<std::mutex> g(mu_);
      for (const std::string& c : echecs)
        if (auto it = cache_.find(c); it != cache_.end()) it->second->sale = true;
    }
  }
  // Runs on each save, even when nothing was written, and after both locks have been released.
  if (liens_.apresSauvegarde) liens_.apresSauvegarde();
}

// The cache comes first because the file may lag behind it until the next save. Encoding and
// decoding the cached entry gives callers the same JSON form as reading the file.
std::optional<Json> Bilans::lireBilan(const std::string& overlay, const std::string& cle) {
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = cache_.find(overlay + "|" + cle);
    if (it != cache_.end()) return decoder(encoder(Json(*it->second)));
  }
  auto octets = lireFichier(dossierBilans(overlay) + "/" + cle + ".json");
  if (!octets) return std::nullopt;
  auto j = decoder(*octets);
  if (!j || !j->is_object() || texte(*j, "cle").empty()) return std::nullopt;
  return j;
}

Json Bilans::listeBilans(const std::string& overlay) {
  // Writes pending changes first, because the list is built from file names: a bilan that existed
  // only in memory would not appear.
  sauverBilans(false);
  std::vector<std::string> cles;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dossierBilans(overlay), ec), fin; !ec && it != fin;
       it.increment(ec)) {
    const std::string n = it->path().filename().string();
    // Files set aside end in ".json.illisible" and so are not listed.
    if (n.ends_with(".json")) cles.push_back(n.substr(0, n.size() - 5));
  }
  std::sort(cles.begin(), cles.end());
  const std::string enCours = infoLive().id;
  std::vector<Json> liste;
  for (const std::string& c : cles) {
    auto b = lireBilan(overlay, c);
    if (!b) continue;
    const Json vide = Json::array();
    const Json& etapes = b->contains("etapes") && (*b)["etapes"].is_array() ? (*b)["etapes"] : vide;
    const Json& paliers = b->contains("paliers") && (*b)["paliers"].is_array() ? (*b)["paliers"] : vide;
    std::vector<int64_t> indexes;
    int64_t likes = 0;
    for (const Json& p : paliers) {
      // Reached like gauges are counted apart, since they are not steps of the chain.
      if (texte(p, "quoi") == "jauge-likes") {
        ++likes;
        continue;
      }
      indexes.push_back(entier(p, "etape"));
    }
    std::sort(indexes.begin(), indexes.end());
    // Counts distinct steps: indexes 0, 1, 1, 2 give 3. The cap below brings that to 2 if the
    // bilan now lists only two steps; an empty list sets no cap.
    int64_t n = std::unique(indexes.begin(), indexes.end()) - indexes.begin();
    if (!etapes.empty()) n = std::min<int64_t>(n, static_cast<int64_t>(etapes.size()));
    const Json* personnes = objet(*b, "personnes");
    const std::string live = texte(*b, "live");
    liste.push_back(Json{{"cle", texte(*b, "cle")},
                         {"live", live},
                         {"pseudo", texte(*b, "pseudo")},
                         {"debut", entier(*b, "debut")},
                         {"fin", entier(*b, "fin")},
                         {"maj", entier(*b, "maj")},
                         {"paliers", n},
                         {"paliersLikes", likes},
                         {"etapes", etapes.size()},
                         {"personnes", personnes ? personnes->size() : 0},
                         {"likes", entier(*b, "likes")},
                         {"points", entier(*b, "points")},
                         {"enCours", entier(*b, "fin") == 0 && !live.empty() && live == enCours}});
  }
  // Most recent first; bilans with the same start keep the key order of the earlier sort.
  std::stable_sort(liste.begin(), liste.end(), [](const Json& a, const Json& b) {
    return a["debut"].get<int64_t>() > b["debut"].get<int64_t>();
  });
  // An empty list is sent as null, not as an empty array.
  if (liste.empty()) return nullptr;
  return liste;
}

// Shapes one bilan for the page, with people ranked by a score that is not itself sent. For 5
// points, 40 likes, 1 share and a follow it is 50 + 40 + 20 + 30 = 140. The entries point into
// `b`, which must stay unchanged until they have been copied.
Json Bilans::donneesPage(const Json& b) {
  struct Entree {
    const Json* p;
    double score;
  };
  std::vector<Entree> ps;
  if (const Json* personnes = objet(b, "personnes"))
    for (const Json& p : *personnes) {
      if (!p.is_object()) continue;
      double score = 10 * nombre(p, "points") + nombre(p, "likes") + 20 * nombre(p, "partages") +
                     (vrai(p, "abonne") ? 30 : 0);
      ps.push_back({&p, score});
    }
  // Taken before the cut, so the total covers everyone even when only the first 1500 are listed.
  const size_t participants = ps.size();
  std::sort(ps.begin(), ps.end(), [](const Entree& a, const Entree& c) { return a.score > c.score; });
  if (ps.size() > maxPersonnesPage) ps.resize(maxPersonnesPage);
  Json personnes = Json::array();
  for (const Entree& e : ps) {
    const Json& p = *e.p;
    Json detail = nullptr;
    if (const Json* d = objet(p, "detail"); d && !d->empty()) {
      std::vector<Json> kinds;
      for (const Json& c : *d)
        if (c.is_object())
          kinds.push_back(Json{{"nom", texte(c, "nom")}, {"img", texte(c, "img")}, {"n", entier(c, "n")}});
      std::stable_sort(kinds.begin(), kinds.end(), [](const Json& a, const Json& c) {
        return a["n"].get<int64_t>() > c["n"].get<int64_t>();
      });
      detail = kinds;
    }
    const Json* parEtape = objet(p, "parEtape");
    personnes.push_back(Json{{"user", p.value("user", Json::object())},
                             {"cadeaux", entier(p, "cadeaux")},
                             {"points", entier(p, "points")},
                             {"likes", entier(p, "likes")},
                             {"abonne", vrai(p, "abonne")},
                             {"partages", entier(p, "partages")},
                             {"parEtape", parEtape && !parEtape->empty() ? *parEtape : Json()},
                             {"detail", std::move(detail)},
                             {"premier", entier(p, "premier")},
                             {"dernier", entier(p, "dernier")}});
  }
  auto champ = [&b](const char* c) { return b.contains(c) ? b[c] : Json(); };
  return Json{{"titre", texte(b, "nomOverlay")},
              {"pseudo", texte(b, "pseudo")},
              {"live", texte(b, "live")},
              {"debut", entier(b, "debut")},
              {"fin", entier(b, "fin")},
              {"maj", entier(b, "maj")},
              {"etapes", champ("etapes")},
              {"paliers", champ("paliers")},
              {"personnes", personnes.empty() ? Json() : std::move(personnes)},
              {"totaux",
               {{"likes", entier(b, "likes")},
                {"points", entier(b, "points")},
                {"cadeaux", entier(b, "cadeaux")},
                {"abonnes", entier(b, "abonnes")},
                {"partages", entier(b, "partages")},
                {"participants", participants}}}};
}

// Segment 1 is the overlay and segment 2 the bilan key; without a key the answer is the list. Both
// are checked before they reach a path, and `bilans` is held by reference, so it must outlive the
// route.
void routesBilans(const AjouterRoute& api, Bilans& bilans) {
  api("/api/bilans-objectifs/", [&bilans](Reponse& rep, const Requete&, const std::vector<std::string>& p) {
    if (p.size() < 2 || !idValide(p[1])) return erreur(rep, 400, "overlay inconnu");
    if (p.size() == 2) return repondre(rep, Json{{"bilans", bilans.listeBilans(p[1])}});
    if (!idValide(p[2])) return erreur(rep, 400, "live inconnu");
    auto b = bilans.lireBilan(p[1], p[2]);
    if (!b) return erreur(rep, 404, "pas de bilan pour ce live");
    if (p.size() > 3) return erreur(rep, 404, "introuvable");
    repondre(rep, Bilans::donneesPage(*b));
  });
}

}  // namespace kyv
