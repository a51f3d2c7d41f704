/*
 * Records the events of a live in a JSON-lines file and keeps the latest gifts, messages and
 * follows in memory. journaliser filters an event and queues it under fileMu_, so its caller does
 * no disk work; the background task then drains the queue in passe and, under mu_, writes each
 * line and updates the lists. When the lists belong to another live, they are rebuilt by replaying
 * its file through the same ajouterAuxListes. Methods whose names end in SousVerrou expect mu_ to
 * be held already, and so do ecrire and ajouterAuxListes.
 */
#include "lives/journal_live.h"

#include <algorithm>

#include "core/fichiers.h"
#include "core/horloge.h"
#include "lives/store_lives.h"

namespace kyv {

namespace {

// Serves both as the block size for reading and as the size of the output buffer.
constexpr size_t tailleTampon = 65'536;
constexpr size_t maxLigneLue = 1'048'576;
// Counted in bytes, so a text with accents or emoji is cut after fewer characters.
constexpr size_t maxMessage = 500;
constexpr size_t fenetreCombo = 60;

void garderDerniers(ListeLignes& l, size_t max) {
  while (l.size() > max) l.pop_front();
}

// A missing or null key succeeds and leaves the target at its default, as to_json omits empty
// fields. A value of the wrong type fails, and ligneLiveDepuis then refuses the whole line.
bool lireTexte(const Json& j, const char* cle, std::string& cible) {
  auto it = j.find(cle);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  cible = it->get<std::string>();
  return true;
}

bool lireEntier(const Json& j, const char* cle, int64_t& cible) {
  auto it = j.find(cle);
  if (it == j.end() || it->is_null()) return true;
  // Unsigned values come first because is_number_integer accepts them too, and one above INT64_MAX
  // would turn negative in the cast. Floating-point numbers are refused, even 3.0.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    cible = static_cast<int64_t>(it->get<uint64_t>());
    return true;
  }
  if (!it->is_number_integer()) return false;
  cible = it->get<int64_t>();
  return true;
}

}  // namespace

void to_json(Json& j, const LigneLive& l) {
  j = Json::object();
  j["t"] = l.t;
  j["ty"] = l.ty;
  auto texteSiPlein = [&j](const char* cle, const std::string& v) {
    if (!v.empty()) j[cle] = v;
  };
  texteSiPlein("i", l.i);
  texteSiPlein("u", l.u);
  texteSiPlein("n", l.n);
  texteSiPlein("p", l.p);
  texteSiPlein("g", l.g);
  texteSiPlein("gi", l.gi);
  if (l.c != 0) j["c"] = l.c;
  if (l.v != 0) j["v"] = l.v;
  texteSiPlein("m", l.m);
  texteSiPlein("k", l.k);
}

std::optional<LigneLive> ligneLiveDepuis(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  LigneLive l;
  bool ok = lireEntier(j, "t", l.t) && lireTexte(j, "ty", l.ty) && lireTexte(j, "i", l.i) &&
            lireTexte(j, "u", l.u) && lireTexte(j, "n", l.n) && lireTexte(j, "p", l.p) &&
            lireTexte(j, "g", l.g) && lireTexte(j, "gi", l.gi) && lireEntier(j, "c", l.c) &&
            lireEntier(j, "v", l.v) && lireTexte(j, "m", l.m) && lireTexte(j, "k", l.k);
  if (!ok) return std::nullopt;
  return l;
}

// Decides what enters the journal: test events, gifts without a positive count and types not named
// here give nothing.
std::optional<LigneLive> ligneDe(const Evt& e) {
  if (e.test) return std::nullopt;
  LigneLive x;
  x.t = e.ts;
  x.ty = e.type;
  if (e.user) {
    x.i = e.user->id;
    x.u = e.user->unique;
    x.n = e.user->nick;
    x.p = e.user->pic;
  }
  if (e.type == "chat") {
    // Coupé à l'octet : un caractère entamé sort en U+FFFD à l'encodage.
    x.m = e.comment.substr(0, std::min(e.comment.size(), maxMessage));
  } else if (e.type == "gift") {
    if (!e.gift || e.gift->count <= 0) return std::nullopt;
    x.g = e.gift->name;
    x.gi = e.gift->img;
    x.c = e.gift->count;
    // The value covers the whole count: 3 gifts of 5 coins give 15, bounded on overflow.
    x.v = produitBorne(e.gift->coins, e.gift->count);
    x.k = e.gift->groupe;
  } else if (e.type != "share" && e.type != "follow" && e.type != "unfollow" && e.type != "subscribe" &&
             e.type != "superfan") {
    return std::nullopt;
  }
  return x;
}

// Looks from the newest line back through at most 60 for the same k, adds its count and value, and
// puts the merged line at the end. An earlier line with c 3 and v 15 plus a new one with c 2 and v
// 10 becomes a single line with c 5 and v 25. This holds as long as each event carries its own
// increment, not a running total. Lines without k are never merged.
ListeLignes ajouterCombo(ListeLignes liste, size_t max, LigneLive x) {
  if (!x.k.empty()) {
    size_t vus = 0;
    for (size_t k = liste.size(); k > 0 && vus < fenetreCombo; --k, ++vus) {
      const LigneLive& l = liste[k - 1];
      if (l.k != x.k) continue;
      x.c = sommeBornee(x.c, l.c);
      x.v = sommeBornee(x.v, l.v);
      // The erase must come after both sums, because l refers to the element it removes.
      liste.erase(liste.begin() + static_cast<std::ptrdiff_t>(k - 1));
      break;
    }
  }
  liste.push_back(std::move(x));
  garderDerniers(liste, max);
  return liste;
}

// Drops a repeated follow unless an unfollow by the same person came in between: follow, follow
// keeps one line, while follow, unfollow, follow keeps three. People are matched by id, or by u
// when the new line has no id. Other types are appended without this check.
ListeLignes ajouterFollow(ListeLignes liste, LigneLive x) {
  if (x.ty == "follow") {
    for (size_t k = liste.size(); k > 0; --k) {
      const LigneLive& l = liste[k - 1];
      bool meme = x.i.empty() ? l.u == x.u : l.i == x.i;
      if (!meme) continue;
      if (l.ty == "unfollow") break;
      if (l.ty == "follow") return liste;
    }
  }
  liste.push_back(std::move(x));
  garderDerniers(liste, JournalLive::maxFollows);
  return liste;
}

// Does not check the id itself; both callers here run idLiveValide first, since it becomes part of
// a path.
std::string cheminJournalLive(const std::string& dossierDonnees, const std::string& idLive) {
  return dossierDonnees + "/lives/" + idLive + ".journal.jsonl";
}

std::vector<LigneLive> lireJournalLive(const std::string& dossierDonnees, const std::string& idLive) {
  std::vector<LigneLive> r;
  if (!idLiveValide(idLive)) return r;
  std::FILE* f = std::fopen(cheminJournalLive(dossierDonnees, idLive).c_str(), "rbe");
  if (!f) return r;
  // A line that does not decode is skipped without ending the read, so a half-written one costs
  // just itself.
  auto lire = [&r](std::string_view ligne) {
    if (auto j = decoder(ligne))
      if (auto l = ligneLiveDepuis(*j)) r.push_back(std::move(*l));
  };
  std::vector<char> bloc(tailleTampon);
  std::string ligne;
  bool tropLongue = false;
  size_t n;
  while (!tropLongue && (n = std::fread(bloc.data(), 1, bloc.size(), f)) > 0) {
    size_t debut = 0;
    // A line may span several blocks: ligne keeps the piece left at the end of one, and the next
    // newline completes it.
    for (size_t k = 0; k < n; ++k) {
      if (bloc[k] != '\n') continue;
      ligne.append(bloc.data() + debut, k - debut);
      debut = k + 1;
      // Une ligne démesurée arrête la lecture ; celles d'avant restent.
      if (ligne.size() > maxLigneLue) {
        tropLongue = true;
        break;
      }
      lire(ligne);
      ligne.clear();
    }
    if (tropLongue) break;
    ligne.append(bloc.data() + debut, n - debut);
    // Checking the unfinished piece as well bounds memory on a file without newlines, to the limit
    // plus about one block.
    if (ligne.size() > maxLigneLue) tropLongue = true;
  }
  // The last line may lack its newline and is still tried.
  if (!tropLongue && !ligne.empty()) lire(ligne);
  std::fclose(f);
  return r;
}

JournalLive::JournalLive(std::string dossierDonnees, std::function<bool()> liveEnCours)
    : dossier_(std::move(dossierDonnees)),
      liveEnCours_(std::move(liveEnCours)),
      tampon_(tailleTampon),
      tache_(
          "journal des lives", [this] { passe(); }, ticMs, ticMs) {}

// The task is stopped before mu_ is taken because passe takes it too. Queued lines are not written
// here; arreter does that.
JournalLive::~JournalLive() {
  tache_.arreter();
  std::lock_guard<std::mutex> g(mu_);
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

void JournalLive::journaliser(const std::string& idLive, const Evt& e) {
  if (idLive.empty()) return;
  std::optional<LigneLive> x = ligneDe(e);
  if (!x) return;
  bool reveil;
  {
    std::lock_guard<std::mutex> g(fileMu_);
    // A full queue drops the new event and counts it in perdues_, so the caller never waits for
    // the disk.
    if (file_.size() >= capacite) {
      perdues_.fetch_add(1);
      return;
    }
    reveil = file_.empty();
    file_.emplace_back(idLive, std::move(*x));
  }
  // Un réveil par lot suffit : l'écrivain vide toute la file à chaque passe.
  if (reveil) tache_.reveiller();
}

size_t JournalLive::enFile() const {
  std::lock_guard<std::mutex> g(fileMu_);
  return file_.size();
}

// The order matters: with the task stopped, the remaining lines are written, and then the file is
// closed.
void JournalLive::arreter() {
  tache_.arreter();
  viderFile();
  std::lock_guard<std::mutex> g(mu_);
  fermerSousVerrou();
}

// The queue is drained at each wake-up, but the flush and the check for an ended live happen at
// most once per ticMs. liveEnCours_ is called with mu_ held, so it must not call back into a
// method that takes mu_.
void JournalLive::passe() {
  viderFile();
  int64_t t = maintenant();
  std::lock_guard<std::mutex> g(mu_);
  if (t - dernierTic_ < ticMs) return;
  dernierTic_ = t;
  if (!f_) return;
  std::fflush(f_);
  if (!liveEnCours_()) fermerSousVerrou();
}

void JournalLive::viderFile() {
  std::deque<std::pair<std::string, LigneLive>> lot;
  {
    std::lock_guard<std::mutex> g(fileMu_);
    // The swap keeps fileMu_ held very briefly. mu_ is then taken line by line, so a reader such
    // as listes can get in during a long batch.
    lot.swap(file_);
  }
  for (const auto& [id, x] : lot) {
    std::lock_guard<std::mutex> g(mu_);
    ecrire(id, x);
  }
}

void JournalLive::ecrire(const std::string& idLive, const LigneLive& x) {
  if (idLive != id_ || !f_) {
    fermerSousVerrou();
    if (!idLiveValide(idLive)) return;
    creerDossiers(dossier_ + "/lives");
    // Append mode continues an existing journal when the same live is reopened.
    std::FILE* f = std::fopen(cheminJournalLive(dossier_, idLive).c_str(), "abe");
    if (!f) return;  // la ligne est perdue ; la suivante réessaiera
    // setvbuf must precede any other operation on the stream. The stream then uses tampon_ until
    // fclose, so that vector must not be resized meanwhile.
    std::setvbuf(f, tampon_.data(), _IOFBF, tampon_.size());
    f_ = f;
    id_ = idLive;
    messages_ = 0;
  }
  // Loading comes before x is added or written: the file does not hold x yet, so it enters the
  // lists once.
  if (idLive != idDirect_) chargerDirectSousVerrou(idLive);
  // Done before the message limit, so chat lines left out of the file still reach the memory list.
  ajouterAuxListes(x);
  // Borne la croissance du fichier pendant les lives très bavards.
  if (x.ty == "chat" && ++messages_ > plafondMessages) return;
  std::string ligne = encoder(Json(x));
  ligne += '\n';
  std::fwrite(ligne.data(), 1, ligne.size(), f_);
}

void JournalLive::ajouterAuxListes(const LigneLive& x) {
  if (x.ty == "chat") {
    messD_.push_back(x);
    garderDerniers(messD_, maxMessages);
  } else if (x.ty == "gift") {
    cadeauxD_ = ajouterCombo(std::move(cadeauxD_), maxCadeaux, x);
  } else if (x.ty == "follow" || x.ty == "subscribe" || x.ty == "superfan") {
    followsD_ = ajouterFollow(std::move(followsD_), x);
  } else if (x.ty == "unfollow") {
    // Unfollows share the list with follows, which is how ajouterFollow finds them and accepts a
    // later return.
    followsD_.push_back(x);
    garderDerniers(followsD_, maxFollows);
  }
}

// Clearing id_ makes the next ecrire open a file again. The lists and idDirect_ stay, so they can
// still be read after the close.
void JournalLive::fermerSousVerrou() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  id_.clear();
}

void JournalLive::fermer() {
  std::lock_guard<std::mutex> g(mu_);
  fermerSousVerrou();
}

void JournalLive::flush() {
  std::lock_guard<std::mutex> g(mu_);
  if (f_) std::fflush(f_);
}

std::string JournalLive::idEnCours() const {
  std::lock_guard<std::mutex> g(mu_);
  return id_;
}

void JournalLive::chargerDirectSousVerrou(const std::string& idLive) {
  idDirect_ = idLive;
  cadeauxD_.clear();
  messD_.clear();
  followsD_.clear();
  // Le fichier doit tenir tout ce qui a déjà été écrit avant d'être relu.
  if (f_) std::fflush(f_);
  for (const LigneLive& l : lireJournalLive(dossier_, idLive)) ajouterAuxListes(l);
}

// Reloads from the file even when the lists already belong to this live, unlike listes.
void JournalLive::chargerDirect(const std::string& idLive) {
  std::lock_guard<std::mutex> g(mu_);
  chargerDirectSousVerrou(idLive);
}

JournalLive::Listes JournalLive::listes(const std::string& idLive) {
  std::lock_guard<std::mutex> g(mu_);
  if (idLive != idDirect_) chargerDirectSousVerrou(idLive);
  // Copies are returned, so the caller can read them after mu_ is released.
  return Listes{cadeauxD_, messD_, followsD_};
}

}  // namespace kyv
