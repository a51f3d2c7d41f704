/*
 * Carries messages from producers to the streams of open pages. Hub chooses the subscribers under
 * its lock, puts the shared message in their queues or a state in their single slot, and calls
 * their wake functions once the lock is released. A stream takes what waits for it with
 * prendreSuivant or attendre, queue first, state after; a mark is read from the factory and
 * encoded at that point. Locks nest in one direction: the hub's, a subscriber's mu_, then its
 * etatMu_.
 */
#include "core/hub.h"

#include <algorithm>
#include <chrono>

namespace kyv {

bool tailleValide(const std::string& t) {
  size_t x = t.find('x');
  if (x == std::string::npos) return false;
  auto chiffres = [](const std::string& s) {
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  return chiffres(t.substr(0, x)) && chiffres(t.substr(x + 1));
}

// A malformed size becomes empty, which keeps the page out of taillesOverlays. The capacity reads
// overlay_, not the parameter, which has been moved from by then.
Abonne::Abonne(std::string overlay, std::string taille, bool apercu)
    : overlay_(std::move(overlay)),
      taille_(tailleValide(taille) ? std::move(taille) : std::string()),
      apercu_(apercu),
      capacite_(overlay_.empty() ? capaciteApp : capaciteOverlay) {}

bool Abonne::offrir(const Octets& m) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (file_.size() >= capacite_) return false;
    file_.push_back(m);
    cv_.notify_one();
  }
  return true;
}

void Abonne::definirReveil(std::function<void()> reveil) {
  std::lock_guard<std::mutex> g(reveilMu_);
  reveil_ = reveil ? std::make_shared<const std::function<void()>>(std::move(reveil)) : nullptr;
}

void Abonne::reveiller() {
  // This copy keeps the function alive if definirReveil replaces it meanwhile, and calling it
  // outside the lock lets it call definirReveil without deadlock.
  std::shared_ptr<const std::function<void()>> r;
  {
    std::lock_guard<std::mutex> g(reveilMu_);
    r = reveil_;
  }
  if (r) (*r)();
}

Octets Abonne::prendreSuivant(bool batir, bool* aBatir) {
  std::shared_ptr<EtatDiffere> e;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!file_.empty()) {
      Octets m = std::move(file_.front());
      file_.pop_front();
      return m;
    }
    if (!signal_) return nullptr;
    if (!batir) {
      // Regardé et pris d'un coup : une marque posée entre les deux serait bâtie ici.
      std::lock_guard<std::mutex> ge(etatMu_);
      // signal_ stays set on this exit, so the stream's thread still finds the state waiting.
      if (etat_ && !etat_->pret()) {
        if (aBatir) *aBatir = true;
        return nullptr;
      }
      e = std::move(etat_);
    }
    signal_ = false;
  }
  // Done outside mu_, since building runs the factory. If the state has been taken in the
  // meantime, the result is nullptr.
  if (batir) return prendreEtat();
  return e ? e->octets() : nullptr;
}

Octets EtatDiffere::octets() {
  // Concurrent callers wait for the one that builds. If the factory throws, the flag stays open
  // and the next call tries again.
  std::call_once(une_, [this] {
    // Raised before the factory reads, so that a change signalled after this point gets a new mark
    // from versOverlayEtat.
    commence_.store(true, std::memory_order_release);
    if (fabrique_ && *fabrique_) {
      // Lu maintenant : tout changement d'avant la marque y est.
      if (std::optional<Json> etat = (*fabrique_)(id_)) octets_ = Hub::message("etat", *etat);
    }
    fabrique_.reset();
    // Raised last, so whoever sees pret() true finds octets_ filled in.
    fait_.store(true, std::memory_order_release);
  });
  return octets_;
}

void Abonne::poserEtat(const Octets& m) {
  poserEtat(std::make_shared<EtatDiffere>(m));
}

bool Abonne::poserEtat(std::shared_ptr<EtatDiffere> e) {
  {
    std::lock_guard<std::mutex> g(etatMu_);
    if (etat_ == e) return false;  // déjà en attente : son réveil est déjà fait
    etat_ = std::move(e);
  }
  {
    // The state is in place before the signal. In the other order, a stream could consume the
    // signal, find no state and go back to waiting with the new one unannounced.
    std::lock_guard<std::mutex> g(mu_);
    signal_ = true;
    cv_.notify_one();
  }
  return true;
}

Octets Abonne::prendreEtat() {
  std::shared_ptr<EtatDiffere> e;
  {
    std::lock_guard<std::mutex> g(etatMu_);
    e = std::move(etat_);
    etat_.reset();
  }
  // L'encodage, le cas échéant, se fait ici, sur le fil du flux et hors du verrou.
  return e ? e->octets() : nullptr;
}

Octets Abonne::prendreMessage() {
  std::lock_guard<std::mutex> g(mu_);
  if (file_.empty()) return nullptr;
  Octets m = std::move(file_.front());
  file_.pop_front();
  return m;
}

size_t Abonne::enFile() const {
  std::lock_guard<std::mutex> g(mu_);
  return file_.size();
}

Octets Abonne::attendre(int64_t delaiMs) {
  std::unique_lock<std::mutex> lk(mu_);
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
  while (true) {
    // Closing is looked at before the queue: messages still in it are not handed out.
    if (ferme_) return nullptr;
    if (!file_.empty()) {
      Octets m = std::move(file_.front());
      file_.pop_front();
      return m;
    }
    if (signal_) {
      // Lowered before unlocking, so that a state posed during prendreEtat raises it again and is
      // not missed.
      signal_ = false;
      lk.unlock();
      if (Octets e = prendreEtat()) return e;
      lk.lock();
      continue;
    }
    // The conditions are checked again on a timeout: a message that arrived right at the deadline
    // is still delivered.
    if (cv_.wait_until(lk, fin) == std::cv_status::timeout && file_.empty() && !signal_ && !ferme_)
      return nullptr;
  }
}

void Abonne::fermer() {
  std::lock_guard<std::mutex> g(mu_);
  ferme_ = true;
  cv_.notify_all();
}

bool Abonne::ferme() const {
  std::lock_guard<std::mutex> g(mu_);
  return ferme_;
}

Octets Hub::message(const std::string& type, const Json& donnees) {
  std::string d;
  try {
    d = encoder(donnees);
  } catch (...) {
    return std::make_shared<const std::string>();  // un encodage raté donne un message vide, sans bruit
  }
  return messageEncode(type, d);
}

// donneesJSON is pasted in as it stands, so it must already be valid JSON: type "etat" with {}
// gives {"d":{},"t":"etat"}.
Octets Hub::messageEncode(const std::string& type, std::string_view donneesJSON) {
  // Mêmes octets que l'objet {"d":…,"t":…} encodé (clés triées), sans copier un arbre.
  std::string t = encoder(Json(type));
  std::string s;
  s.reserve(donneesJSON.size() + t.size() + 12);
  s += "{\"d\":";
  s += donneesJSON;
  s += ",\"t\":";
  s += t;
  s += '}';
  return std::make_shared<const std::string>(std::move(s));
}

void Hub::inscrire(const std::shared_ptr<Abonne>& a) {
  std::lock_guard<std::mutex> g(mu_);
  // insert tells whether the subscriber is new, so registering twice does not list its page twice
  // in suivis_.
  if (abonnes_.insert(a).second && !a->overlay().empty()) suivis_[a->overlay()].pages.push_back(a);
}

void Hub::retirer(const std::shared_ptr<Abonne>& a) {
  std::lock_guard<std::mutex> g(mu_);
  if (abonnes_.erase(a) == 0 || a->overlay().empty()) return;
  auto it = suivis_.find(a->overlay());
  if (it == suivis_.end()) return;
  std::erase(it->second.pages, a);
  // An entry without pages goes away along with its mark; ecoute takes the presence of an entry to
  // mean that a page is open.
  if (it->second.pages.empty()) suivis_.erase(it);
}

bool Hub::ecoute(const std::string& id) const {
  std::lock_guard<std::mutex> g(mu_);
  return suivis_.count(id) > 0;
}

void Hub::definirEtats(FabriqueEtat f) {
  std::lock_guard<std::mutex> g(mu_);
  fabrique_ = f ? std::make_shared<const FabriqueEtat>(std::move(f)) : nullptr;
}

std::optional<Json> Hub::lireEtat(const std::string& id) const {
  std::shared_ptr<const FabriqueEtat> f;
  {
    std::lock_guard<std::mutex> g(mu_);
    f = fabrique_;
  }
  // Hors du verrou du hub : la fabrique prend celui du magasin.
  return f && *f ? (*f)(id) : std::nullopt;
}

void Hub::definirRepartiteur(Repartiteur r, size_t voies) {
  std::lock_guard<std::mutex> g(mu_);
  repartition_.r = r ? std::make_shared<const Repartiteur>(std::move(r)) : nullptr;
  repartition_.voies = std::max<size_t>(voies, 1);
}

// Les messages sont déjà dans les files, dans l'ordre : peu importe quel fil
// réveille quel flux, ni dans quel ordre.
void Hub::reveillerTous(std::vector<std::shared_ptr<Abonne>> areveiller, const Repartition& rep) {
  const size_t n = areveiller.size();
  // A lane gets at least parVoie subscribers: 200 with 8 lanes gives min(8, 200 / 64) = 3. Under
  // 128, the sender does the waking alone.
  const size_t k = rep.r ? std::min(rep.voies, n / parVoie) : 1;
  if (k < 2) {
    for (const auto& a : areveiller) a->reveiller();
    return;
  }
  // Shared because the tasks may still run after this function returns.
  auto tous = std::make_shared<const std::vector<std::shared_ptr<Abonne>>>(std::move(areveiller));
  // The slices meet without gap or overlap: for 200 and 3, the tasks take 66 to 133 and 133 to
  // 200, ends excluded, and the sender keeps 0 to 66.
  for (size_t i = 1; i < k; ++i)
    (*rep.r)([tous, debut = n * i / k, fin = n * (i + 1) / k] {
      for (size_t j = debut; j < fin; ++j) (*tous)[j]->reveiller();
    });
  for (size_t j = 0; j < n / k; ++j) (*tous)[j]->reveiller();
}

// filtre runs under the hub's lock and must not call back into the hub. Filling the queues under
// that lock keeps concurrent messages in the same order from one queue to another.
void Hub::envoyer(const Filtre& filtre, const Octets& m) {
  std::vector<std::shared_ptr<Abonne>> areveiller;
  Repartition rep;
  {
    std::lock_guard<std::mutex> g(mu_);
    areveiller.reserve(abonnes_.size());
    for (const auto& a : abonnes_)
      if (filtre(*a) && a->offrir(m)) areveiller.push_back(a);
    rep = repartition_;
  }
  reveillerTous(std::move(areveiller), rep);
}

void Hub::versApp(const std::string& type, const Json& d) {
  envoyer([](const Abonne& a) { return a.overlay().empty(); }, message(type, d));
}

void Hub::versOverlays(const std::string& type, const Json& d) {
  envoyer([](const Abonne& a) { return !a.overlay().empty(); }, message(type, d));
}

void Hub::versTous(const std::string& type, const Json& d) {
  envoyer([](const Abonne&) { return true; }, message(type, d));
}

void Hub::versOverlay(const std::string& id, const std::string& type, const Json& d) {
  if (type != "etat") {
    envoyer([&id](const Abonne& a) { return a.overlay() == id; }, message(type, d));
    return;
  }
  // Sans page ouverte, l'état ne s'encode pas.
  std::vector<std::shared_ptr<Abonne>> areveiller;
  Repartition rep;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (auto it = suivis_.find(id); it != suivis_.end()) areveiller = it->second.pages;
    rep = repartition_;
  }
  if (areveiller.empty()) return;
  Octets m = message(type, d);
  for (const auto& a : areveiller) a->poserEtat(m);
  reveillerTous(std::move(areveiller), rep);
}

void Hub::versOverlayEtat(const std::string& id) {
  std::vector<std::shared_ptr<Abonne>> areveiller;
  Repartition rep;
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = suivis_.find(id);
    if (it == suivis_.end() || !fabrique_) return;
    std::shared_ptr<EtatDiffere>& m = it->second.marque;
    // Une marque que personne n'a commencé à lire lira aussi ce changement :
    // elle ne change que pour une page qui ne l'a pas (prise, ou arrivée depuis).
    if (!m || m->commence()) m = std::make_shared<EtatDiffere>(id, fabrique_);
    // Two changes in a row with no reader in between share one mark: the second poserEtat returns
    // false and the page is not woken again.
    for (const auto& a : it->second.pages)
      if (a->poserEtat(m)) areveiller.push_back(a);
    rep = repartition_;
  }
  if (!areveiller.empty()) reveillerTous(std::move(areveiller), rep);
}

std::map<std::string, int> Hub::nbOverlaysOuverts() const {
  std::lock_guard<std::mutex> g(mu_);
  std::map<std::string, int> r;
  for (const auto& a : abonnes_)
    if (!a->overlay().empty()) ++r[a->overlay()];
  return r;
}

std::map<std::string, std::vector<std::string>> Hub::taillesOverlays() const {
  std::lock_guard<std::mutex> g(mu_);
  // Two pages of the same size give two entries.
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& a : abonnes_)
    if (!a->overlay().empty() && !a->apercu() && !a->taille().empty()) r[a->overlay()].push_back(a->taille());
  return r;
}

size_t Hub::nbAbonnes() const {
  std::lock_guard<std::mutex> g(mu_);
  return abonnes_.size();
}

}  // namespace kyv
