/*
 * Keeps the state of the current live and the index of finished ones. A live is opened or resumed
 * by commencer, fed by enregistrer and spectateurs, saved by a periodic task and moved to the
 * index by terminer. The state in memory is guarded by mu_, while ecritureMu_ orders the file
 * writes, which work on numbered copies taken under mu_ so that saving does not hold up incoming
 * events. Start and end events and messages to the hub go out once mu_ is released.
 */
#include "lives/store_lives.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/journal.h"
#include "core/magasin.h"
#include "core/texte.h"
#include "lives/journal_live.h"
#include "lives/store_spectateurs.h"
#include "tiktok/abonnes.h"
#include "tiktok/classement_tiktok.h"

namespace kyv {

namespace {

constexpr size_t maxCadeauxRecents = 20;
constexpr size_t maxMessagesRecents = 30;
constexpr size_t maxFollowsRecents = 10;
constexpr size_t maxPopulaires = 12;
constexpr int64_t minuteMs = 60'000;

// Positions in a minute row, which is also the order stored on disk: liveDepuis reads the 7 cells
// by position, so moving a column would misread saved lives.
enum Colonne { cMinute = 0, cSpectateurs, cDiamants, cLikes, cFollows, cMessages, cCadeaux };

void pousser(std::deque<Evt>& liste, const Evt& e, size_t max) {
  liste.push_back(e);
  while (liste.size() > max) liste.pop_front();
}

Json versJson(const std::deque<Evt>& liste) {
  if (liste.empty()) return nullptr;
  Json j = Json::array();
  for (const Evt& e : liste) j.push_back(e);
  return j;
}

std::vector<CadeauCompte> meilleurs(const std::map<std::string, CadeauCompte>& compteurs, size_t n) {
  std::vector<CadeauCompte> l;
  l.reserve(compteurs.size());
  for (const auto& [cle, c] : compteurs) l.push_back(c);
  std::stable_sort(l.begin(), l.end(),
                   [](const CadeauCompte& a, const CadeauCompte& b) { return a.pts > b.pts; });
  if (l.size() > n) l.resize(n);
  return l;
}

// Un id de spectateur vide ne désigne personne : il ne compte dans aucun ensemble.
const std::string* idSpectateur(const Evt& e) {
  if (!e.user || e.user->id.empty()) return nullptr;
  return &e.user->id;
}

// Only the EnteteLive part is copied; what Live adds to it keeps its default value. This keeps the
// index light, since its entries stay in memory and are rewritten at each save.
Live sansSerie(const Live& l) {
  Live c;
  static_cast<EnteteLive&>(c) = l;
  return c;
}

// Takes integers only: 3.5 or a string is refused rather than rounded. An unsigned value above the
// int64_t maximum is brought down to that maximum, where a plain cast would turn it negative.
bool entierExact(const Json& v, int64_t& r) {
  if (v.is_number_unsigned()) {
    r = static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), std::numeric_limits<int64_t>::max()));
    return true;
  }
  if (!v.is_number_integer()) return false;
  r = v.get<int64_t>();
  return true;
}

ListeLives parDebutDecroissant(ListeLives l) {
  std::stable_sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a->debut > b->debut; });
  return l;
}

}  // namespace

// The id becomes part of a file name, so a slash or a dot is refused along with anything else
// outside letters, digits and the hyphen; the length goes from 1 to 40.
bool idLiveValide(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

void to_json(Json& j, const CadeauCompte& c) {
  j = Json{{"nom", c.nom}, {"img", c.img}, {"count", c.count}, {"pts", c.pts}};
}

void to_json(Json& j, const Live& l) {
  j = Json::object();
  j["id"] = l.id;
  j["pseudo"] = l.pseudo;
  if (!l.salle.empty()) j["salle"] = l.salle;
  j["debut"] = l.debut;
  j["fin"] = l.fin;
  if (!l.scene.empty()) j["scene"] = l.scene;
  if (!l.src.empty()) j["src"] = l.src;
  j["specMax"] = l.specMax;
  j["pts"] = l.pts;
  j["cadeaux"] = l.cadeaux;
  j["follows"] = l.follows;
  if (l.unfollows != 0) j["unfollows"] = l.unfollows;
  j["likes"] = l.likes;
  j["partages"] = l.partages;
  j["messages"] = l.messages;
  j["arrivees"] = l.arrivees;
  j["chatteurs"] = l.chatteurs;
  j["donateurs"] = l.donateurs;
  if (!l.serie.empty()) j["serie"] = l.serie;
  if (!l.top.empty()) j["top"] = l.top;
  if (!l.populaires.empty()) j["populaires"] = l.populaires;
}

Live liveDepuis(const Json& j) {
  Live l;
  if (!j.is_object()) return l;
  l.id = texte(j, "id");
  l.pseudo = texte(j, "pseudo");
  l.salle = texte(j, "salle");
  l.debut = entier(j, "debut");
  l.fin = entier(j, "fin");
  l.scene = texte(j, "scene");
  l.src = texte(j, "src");
  l.specMax = entier(j, "specMax");
  l.pts = entier(j, "pts");
  l.cadeaux = entier(j, "cadeaux");
  l.follows = entier(j, "follows");
  l.unfollows = entier(j, "unfollows");
  l.likes = entier(j, "likes");
  l.partages = entier(j, "partages");
  l.messages = entier(j, "messages");
  l.arrivees = entier(j, "arrivees");
  l.chatteurs = entier(j, "chatteurs");
  l.donateurs = entier(j, "donateurs");
  if (const Json* s = chemin(j, "serie"); s && s->is_array()) {
    for (const Json& r : *s) {
      // A row is kept whole or dropped whole: with 6 cells, or 7 with a text among them, it goes,
      // while its neighbours stay.
      if (!r.is_array() || r.size() != 7) continue;
      LigneMinute m{};
      bool ok = true;
      for (size_t k = 0; k < 7 && ok; ++k) ok = entierExact(r[k], m[k]);
      if (ok) l.serie.push_back(m);
    }
  }
  if (const Json* t = chemin(j, "top"); t && t->is_array()) {
    for (const Json& e : *t) {
      if (!e.is_object()) continue;
      LigneTop lt;
      from_json(e, lt);
      l.top.push_back(std::move(lt));
    }
  }
  if (const Json* p = chemin(j, "populaires"); p && p->is_array()) {
    for (const Json& e : *p) {
      if (!e.is_object()) continue;
      l.populaires.push_back(
          CadeauCompte{texte(e, "nom"), texte(e, "img"), entier(e, "count"), entier(e, "pts")});
    }
  }
  return l;
}

Json versJson(const ListeLives& lives) {
  Json j = Json::array();
  for (const auto& l : lives) j.push_back(*l);
  return j;
}

StoreLives::StoreLives(std::string dossierDonnees, Voisins voisins, StoreSpectateurs& spectateurs,
                       JournalLive& journal)
    : dossier_(std::move(dossierDonnees)),
      voisins_(std::move(voisins)),
      spectateurs_(spectateurs),
      journal_(journal),
      tache_(
          "lives", [this] { sauver(); }, periodeSauvegardeMs, periodeSauvegardeMs) {}

StoreLives::~StoreLives() {
  tache_.arreter();
}

std::string StoreLives::fichierLive(const std::string& id) const {
  return dossier_ + "/lives/" + id + ".json";
}

std::optional<Live> StoreLives::lireLive(const std::string& id) const {
  if (!idLiveValide(id)) return std::nullopt;
  Json j;
  if (lireJSON(fichierLive(id), j) || !j.is_object()) return std::nullopt;
  return liveDepuis(j);
}

void StoreLives::charger() {
  Json j;
  ListeLives index;
  if (!lireJSON(dossier_ + "/lives.json", j) && j.is_array()) {
    for (const Json& e : j) {
      if (!e.is_object()) continue;
      auto l = std::make_shared<Live>(liveDepuis(e));
      l->serie.clear();
      // Arrêté pendant ce live : sa fin est la dernière minute enregistrée.
      if (l->fin == 0) {
        std::optional<Live> complet = lireLive(l->id);
        // A row covers a full minute, hence the added minute: a last row at 1'200'000 gives an end
        // at 1'260'000. With no rows to go by, the live gets a length of zero.
        l->fin = complet && !complet->serie.empty() ? complet->serie.back()[cMinute] + minuteMs : l->debut;
      }
      index.push_back(std::move(l));
    }
  }
  std::lock_guard<std::mutex> g(mu_);
  index_ = std::move(index);
}

bool StoreLives::enCours() const {
  std::lock_guard<std::mutex> g(mu_);
  return cours_.has_value();
}

int64_t StoreLives::derniereFin() const {
  std::lock_guard<std::mutex> g(mu_);
  int64_t fin = 0;
  for (const auto& l : index_)
    if (l->src.empty()) fin = std::max(fin, l->fin);
  return fin;
}

std::string StoreLives::idEnCours() const {
  std::lock_guard<std::mutex> g(mu_);
  return cours_ ? cours_->id : std::string();
}

std::optional<StoreLives::Identite> StoreLives::identiteEnCours() const {
  std::lock_guard<std::mutex> g(mu_);
  if (!cours_) return std::nullopt;
  return Identite{cours_->id, cours_->pseudo, cours_->debut};
}

// Needs mu_ held, as it reads index_. The second live of a minute gets the suffix -2, the next -3.
// A journal or live file left on disk is enough to take an id, even when the index does not list
// it; otherwise two lives would mix their lines in one journal.
std::string StoreLives::idNeuf(int64_t t) const {
  std::tm h = heureLocale(t);
  char base[32];
  std::snprintf(base, sizeof base, "%04d%02d%02d-%02d%02d", h.tm_year + 1900, h.tm_mon + 1, h.tm_mday,
                h.tm_hour, h.tm_min);
  // Deux lives ouverts dans la même minute ne partagent ni fichier ni journal.
  auto pris = [this](const std::string& id) {
    for (const auto& l : index_)
      if (l->id == id) return true;
    std::error_code ec;
    return std::filesystem::exists(fichierLive(id), ec) ||
           std::filesystem::exists(cheminJournalLive(dossier_, id), ec);
  };
  std::string id = base;
  for (int k = 2; pris(id); ++k) id = std::string(base) + "-" + std::to_string(k);
  return id;
}

// Needs a current live. A new one has no populaires, so everything just starts empty; a resumed
// one gets its gift counters from that list, names that differ only in case being added together.
void StoreLives::reprendreEnsembles() {
  chatteurs_.clear();
  donateurs_.clear();
  follows_.clear();
  followQuand_.clear();
  cadeauxC_.clear();
  for (const CadeauCompte& c : cours_->populaires) {
    auto [it, neuf] = cadeauxC_.try_emplace(minuscules(c.nom), c);
    if (!neuf) {
      it->second.count = sommeBornee(it->second.count, c.count);
      it->second.pts = sommeBornee(it->second.pts, c.pts);
    }
  }
}

void StoreLives::commencer(const std::string& salle, const std::string& pseudo) {
  // Lu avant `mu_` : le verrou des réglages n'est jamais pris sous celui des lives.
  const std::string scene = voisins_.magasin.reglageTexte("sceneActive");
  std::string id;
  bool repris = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (cours_) return;
    const int64_t t = maintenant();
    if (!index_.empty()) {
      const Live& dernier = *index_.back();
      const int64_t depuis = t - dernier.fin;
      const bool memeSalle = !salle.empty() && salle == dernier.salle;
      // Resuming needs one of two signs, the same non-empty room or a gap under repriseToujoursMs,
      // and the repriseSalleMs limit applies to both. A last entry with a src is never resumed.
      if (dernier.src.empty() && (memeSalle || depuis < repriseToujoursMs) && depuis < repriseSalleMs) {
        std::optional<Live> l;
        // The index entry is not the full live, so it has to be fetched. The copy in memory comes
        // first: terminer writes the file after releasing mu_, so the disk may still lag behind.
        if (dernierFini_ && dernierFini_->id == dernier.id)
          l = *dernierFini_;
        else
          l = lireLive(dernier.id);
        if (l) {
          // An end of 0 marks a running live. Its index entry is removed too, or liste() would
          // show it twice.
          l->fin = 0;
          cours_ = std::move(*l);
          index_.pop_back();
          dernierFini_.reset();
          reprendreEnsembles();
          repris = true;
        }
      }
    }
    if (!repris) {
      Live l;
      l.id = idNeuf(t);
      l.pseudo = pseudo;
      l.salle = salle;
      l.debut = t;
      l.scene = scene;
      cours_ = std::move(l);
      reprendreEnsembles();
      // Records and recent lists restart with a new live only; a resumed one keeps them.
      recordCadeau_.reset();
      recordCombo_.reset();
      derniersCadeaux_.clear();
      derniersMessages_.clear();
      derniersFollows_.clear();
    }
    id = cours_->id;
  }
  spectateurs_.debutLive(id);
  if (repris) {
    journal("live repris : %s", id);
    return;
  }
  journal("live commencé : %s", id);
  Evt e;
  e.type = "live";
  e.live = Json{{"etat", "debut"}};
  voisins_.traiter(e);
}

// Needs mu_ and a current live. The clock is cut to the minute: 125'000 gives 120'000. A minute
// with no activity gets no row, and a new row starts from the last known viewer count because that
// is a level, not a sum. The reference is valid only until the next row is added.
LigneMinute& StoreLives::minute() {
  const int64_t m = maintenant() / minuteMs * minuteMs;
  auto& serie = cours_->serie;
  if (!serie.empty() && serie.back()[cMinute] == m) return serie.back();
  const int64_t vus = serie.empty() ? 0 : serie.back()[cSpectateurs];
  serie.push_back(LigneMinute{m, vus, 0, 0, 0, 0, 0});
  return serie.back();
}

void StoreLives::spectateurs(int64_t n) {
  std::lock_guard<std::mutex> g(mu_);
  if (!cours_) return;
  cours_->specMax = std::max(cours_->specMax, n);
  minute()[cSpectateurs] = n;
}

void StoreLives::enregistrer(const Evt& e) {
  // Le départ d'un follower : annoncé et journalisé une fois le verrou rendu.
  std::optional<Json> desabonnement;
  int64_t secondes = 0;
  // La clôture d'une série (count 0) n'apporte aucun cadeau : ni record, ni
  // ligne du journal, ni donateur, ni minute.
  if (e.type == "gift" && e.gift && e.gift->count <= 0) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Records et listes récentes : ceux du store, avec ou sans live.
    if (e.type == "chat") {
      pousser(derniersMessages_, e, maxMessagesRecents);
    } else if (e.type == "gift") {
      pousser(derniersCadeaux_, e, maxCadeauxRecents);
      if (e.gift && e.user) {
        const int64_t v = produitBorne(e.gift->coins, e.gift->count);
        // Strictly greater, so a tie leaves the record with whoever set it first. The combo record
        // compares the total carried by the event, not its value in coins.
        if (!recordCadeau_ || v > recordCadeau_->valeur) recordCadeau_ = Record{*e.user, *e.gift, v};
        if (!recordCombo_ || e.gift->total > recordCombo_->valeur)
          recordCombo_ = Record{*e.user, *e.gift, e.gift->total};
      }
    } else if (e.type == "follow") {
      pousser(derniersFollows_, e, maxFollowsRecents);
    }
    if (!cours_) return;

    Live& l = *cours_;
    // Can be called under mu_ because it only queues the line. A call that takes the journal's own
    // lock must not be made here: that lock can be held while the journal waits for enCours(),
    // which needs mu_, and the two would block each other.
    journal_.journaliser(l.id, e);
    LigneMinute& ligne = minute();
    const std::string* qui = idSpectateur(e);

    // Un follower de ce live signalé comme ne suivant plus, passé le délai.
    auto suivi =
        qui && e.user->plusAbonne && e.type != "follow" ? followQuand_.find(*qui) : followQuand_.end();
    if (suivi != followQuand_.end() && follows_.count(*qui)) {
      const int64_t depuis = e.ts - suivi->second;
      // Up to and including the delay the signal is ignored and the follow stays known, so a later
      // event can still trigger the departure. Past it, the viewer is erased from both
      // collections, and a new follow will count again.
      if (depuis > delaiDesabonnementMs) {
        follows_.erase(*qui);
        followQuand_.erase(suivi);
        if (l.follows > 0) --l.follows;
        ++l.unfollows;
        voisins_.abonnes.bouger(-1);
        Evt u;
        u.type = "unfollow";
        u.ts = e.ts;
        u.user = e.user;
        journal_.journaliser(l.id, u);
        secondes = depuis / 1000;
        desabonnement = Json{{"i", e.user->id},
                             {"u", e.user->unique},
                             {"n", e.user->nick},
                             {"p", e.user->pic},
                             {"t", e.ts},
                             {"follows", l.follows},
                             {"unfollows", l.unfollows},
                             {"abonnesTotal", voisins_.abonnes.total()}};
      }
    }

    if (e.type == "join") {
      ++l.arrivees;
    } else if (e.type == "like") {
      if (e.likes) {
        l.likes = sommeBornee(l.likes, e.likes->count);
        ligne[cLikes] = sommeBornee(ligne[cLikes], e.likes->count);
      }
    } else if (e.type == "chat") {
      ++l.messages;
      ++ligne[cMessages];
      if (qui) chatteurs_.insert(*qui);
    } else if (e.type == "gift") {
      if (e.gift) {
        const int64_t v = produitBorne(e.gift->coins, e.gift->count);
        l.pts = sommeBornee(l.pts, v);
        l.cadeaux = sommeBornee(l.cadeaux, e.gift->count);
        // A test gift still counts in the live's own totals, but not in the ranking.
        if (!e.test) voisins_.classementTikTok.cadeau(v);
        ligne[cDiamants] = sommeBornee(ligne[cDiamants], v);
        ligne[cCadeaux] = sommeBornee(ligne[cCadeaux], e.gift->count);
        if (qui) donateurs_.insert(*qui);
        // Gifts are grouped by lower-case name; the name and image shown come from the first
        // event. At 5 coins each, counts of 2 then 3 leave count 5 and pts 25.
        auto [it, neuf] =
            cadeauxC_.try_emplace(minuscules(e.gift->name), CadeauCompte{e.gift->name, e.gift->img});
        it->second.count = sommeBornee(it->second.count, e.gift->count);
        it->second.pts = sommeBornee(it->second.pts, v);
      }
    } else if (e.type == "share") {
      ++l.partages;
    } else if (e.type == "follow") {
      // A follow with no viewer id is not counted, and a repeat from the same viewer changes
      // nothing here, not even the time from which the delay runs.
      if (qui && follows_.insert(*qui).second) {
        followQuand_[*qui] = e.ts;
        ++l.follows;
        ++ligne[cFollows];
        voisins_.abonnes.bouger(+1);
      }
    }
  }
  if (!desabonnement) return;
  journal("désabonné pendant le live : @%s (%s), %d s après son follow", e.user->unique, e.user->nick,
          secondes);
  voisins_.hub.versApp("monlive-unfollow", *desabonnement);
}

// Needs mu_ and a current live. These four fields are derived and not kept up to date by each
// event, so the methods that hand out or save the whole live call this first.
void StoreLives::figer() {
  cours_->top = spectateurs_.top("live", "points", 10);
  cours_->populaires = meilleurs(cadeauxC_, maxPopulaires);
  cours_->chatteurs = static_cast<int64_t>(chatteurs_.size());
  cours_->donateurs = static_cast<int64_t>(donateurs_.size());
}

StoreLives::Instantane StoreLives::instantane(bool avecLiveDansIndex) {
  Instantane s;
  s.numero = ++numero_;
  s.live = *cours_;
  s.index = index_;
  // A periodic save lists the running live in the index with an end of 0, which is how charger
  // recognises one cut short by a stop. For terminer the flag is false, as it has already added
  // the entry.
  if (avecLiveDansIndex) s.index.push_back(std::make_shared<const Live>(sansSerie(*cours_)));
  return s;
}

// If the periodic save takes number 7, then terminer takes 8 and writes first, 7 is dropped;
// otherwise the files would show the ended live as still running.
void StoreLives::ecrireInstantane(const Instantane& s) {
  std::lock_guard<std::mutex> g(ecritureMu_);
  // Un instantané plus récent est déjà sur disque : celui-ci ramènerait un état passé.
  if (s.numero <= ecrit_) return;
  ecrit_ = s.numero;
  // Échecs non signalés : l'état en mémoire reste, la prochaine écriture réessaie.
  ecrireJSON(fichierLive(s.live.id), s.live);
  ecrireJSON(dossier_ + "/lives.json", versJson(s.index));
}

std::optional<StoreLives::Instantane> StoreLives::instantaneSauvegarde() {
  std::lock_guard<std::mutex> g(mu_);
  if (!cours_) return std::nullopt;
  figer();
  return instantane(true);
}

void StoreLives::sauver() {
  if (std::optional<Instantane> s = instantaneSauvegarde()) ecrireInstantane(*s);
}

void StoreLives::terminer(const std::string& raison) {
  Instantane s;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!cours_) return;
    // The order matters: the end time and derived fields are set before the copies are made, the
    // snapshot is taken while cours_ still exists, and only then is the live moved away.
    cours_->fin = maintenant();
    figer();
    index_.push_back(std::make_shared<const Live>(sansSerie(*cours_)));
    s = instantane(false);
    // Kept in full so that detail() and a quick resume work before the file is on disk.
    dernierFini_ = std::make_shared<const Live>(std::move(*cours_));
    cours_.reset();
  }
  ecrireInstantane(s);
  journal("live terminé (%s) : %s", raison, s.live.id);
  Evt e;
  e.type = "live";
  e.live = Json{{"etat", "fin"}};
  voisins_.traiter(e);
  voisins_.hub.versApp("etat", voisins_.etatGeneral());
}

ListeLives StoreLives::liste() const {
  ListeLives l;
  {
    std::lock_guard<std::mutex> g(mu_);
    l = index_;
    if (cours_) {
      // The running live is copied, with the two counts taken from the sets because its own fields
      // date from the last figer().
      auto c = std::make_shared<Live>(sansSerie(*cours_));
      c->chatteurs = static_cast<int64_t>(chatteurs_.size());
      c->donateurs = static_cast<int64_t>(donateurs_.size());
      l.push_back(std::move(c));
    }
  }
  return parDebutDecroissant(std::move(l));
}

std::optional<Live> StoreLives::detail(const std::string& id) {
  if (!idLiveValide(id)) return std::nullopt;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (cours_ && cours_->id == id) {
      figer();
      return *cours_;
    }
    if (dernierFini_ && dernierFini_->id == id) return *dernierFini_;
  }
  return lireLive(id);
}

Json StoreLives::statsMois() const {
  const int64_t debutMois = bornesPeriode("mois").first;
  const int64_t t = maintenant();
  int64_t n = 0, points = 0, pic = 0, cadeaux = 0, follows = 0, likes = 0, dureeMs = 0;
  for (const auto& l : liste()) {
    // A live that began before the month is left out whole, even if it ended within it.
    if (l->debut < debutMois) continue;
    ++n;
    points = sommeBornee(points, l->pts);
    pic = std::max(pic, l->specMax);
    cadeaux = sommeBornee(cadeaux, l->cadeaux);
    follows = sommeBornee(follows, l->follows);
    likes = sommeBornee(likes, l->likes);
    // A live still running is measured up to now. Lengths add up in milliseconds and go out in
    // whole seconds: 90'000 and 30'500 give 120.
    dureeMs = sommeBornee(dureeMs, (l->fin == 0 ? t : l->fin) - l->debut);
  }
  return Json{{"lives", n},         {"points", points}, {"picSpectateurs", pic},  {"cadeaux", cadeaux},
              {"follows", follows}, {"likes", likes},   {"duree", dureeMs / 1000}};
}

Json StoreLives::resumeEnCours() const {
  std::lock_guard<std::mutex> g(mu_);
  if (!cours_) return nullptr;
  const Live& l = *cours_;
  return Json{{"id", l.id},
              {"debut", l.debut},
              {"spectateursMax", l.specMax},
              {"points", l.pts},
              {"cadeaux", l.cadeaux},
              {"follows", l.follows},
              {"unfollows", l.unfollows},
              {"likes", l.likes},
              {"partages", l.partages},
              {"messages", l.messages},
              {"chatteurs", static_cast<int64_t>(chatteurs_.size())},
              {"donateurs", static_cast<int64_t>(donateurs_.size())}};
}

Json StoreLives::populairesEnCours(size_t n) const {
  std::lock_guard<std::mutex> g(mu_);
  // These counters are only cleared by commencer, so after a live ends this still returns its
  // gifts.
  return meilleurs(cadeauxC_, n);
}

Json StoreLives::donneesOverlay() const {
  std::lock_guard<std::mutex> g(mu_);
  auto record = [](const std::optional<Record>& r) -> Json {
    if (!r) return nullptr;
    return Json{{"user", r->user}, {"gift", r->gift}, {"valeur", r->valeur}};
  };
  Json live = Json{{"enDirect", cours_.has_value()}};
  // Without a live this part holds only enDirect, while the records and recent lists are still
  // sent.
  if (cours_) {
    live["debut"] = cours_->debut;
    live["likes"] = cours_->likes;
    live["followers"] = cours_->follows;
    live["partages"] = cours_->partages;
    live["points"] = cours_->pts;
    live["cadeaux"] = cours_->cadeaux;
    live["messages"] = cours_->messages;
  }
  return Json{{"records", {{"cadeau", record(recordCadeau_)}, {"combo", record(recordCombo_)}}},
              {"derniers",
               {{"cadeaux", versJson(derniersCadeaux_)},
                {"messages", versJson(derniersMessages_)},
                {"follows", versJson(derniersFollows_)}}},
              {"live", live}};
}

}  // namespace kyv
