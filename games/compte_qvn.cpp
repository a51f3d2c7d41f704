/*
 * Links this PC to an online account, keeps the link fresh and reports the live's state to it.
 * commencer stores an Attente and starts a thread running attendre, which polls until a token
 * comes, then stores and saves the session. From there a periodic task refreshes the identity and
 * sends the report, while a quicker one watches the live and wakes the first when it changes. Both
 * tasks, the linking threads and the routes share the state under mu_: they copy it out before a
 * network call and check afterwards that the session or Attente is still the same.
 */
#include "games/compte_qvn.h"

#include <filesystem>
#include <shared_mutex>

#include "core/accesseurs.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "server/client_http.h"

namespace kyv {

namespace {

constexpr int64_t delaiAppelMs = 20'000;
constexpr size_t reponseMax = 1u * 1024 * 1024;
constexpr int64_t dureeParDefautS = 900;
constexpr int64_t pasAttenteMs = 2'000;
// 6 h, or 21,600,000 ms: the product is computed as an int and still fits.
constexpr int64_t rafraichissementMs = 6 * 3600 * 1000;
// Kept below the roughly 30 s between regular passes: a regular pass sends even an unchanged
// report again, while an early wake-up with nothing new sends nothing.
constexpr int64_t renvoiMs = 25'000;
constexpr int64_t pauseAncienMs = 10 * 60 * 1000;
constexpr int64_t apresReveilMs = 1'500;
constexpr const char* nomSecret = "compte-qvn";
constexpr const char* messagePerdu =
    "SOLK n’est plus relié à ton compte QVN Studio. Relie-le de nouveau si tu veux.";

std::string fichierIdentite(const Coffre& c) {
  return c.dossierDonnees + "/compte-qvn.json";
}

}  // namespace

const char adresseCompteQVNFixe[] = "https://qvn-studio.com/id";

// The result has no final "/", since callers append "/api/..." and adresseSureQVN appends "/"
// itself. A variable made only of slashes ends up empty and falls back to the fixed address.
std::string adresseCompteQVN() {
  if (instanceDeTest()) {
    std::string v(rogner(variable("KYV_COMPTE_QVN")));
    while (!v.empty() && v.back() == '/') v.pop_back();
    if (!v.empty()) return v;
  }
  return adresseCompteQVNFixe;
}

std::string nomAppareilKYV(const std::string& nomHote) {
  return "SOLK sur " + (nomHote.empty() ? std::string("ce PC") : nomHote);
}

// The "/" added to the base stops the match at a path boundary: with a base ending in "/id",
// "/id/x" passes and "/idx" is refused. 1,999 bytes is the longest length accepted.
bool adresseSureQVN(const std::string& adresse, const std::string& base) {
  if (adresse.size() >= 2000 || !adresse.starts_with(base + "/")) return false;
  return adresse.find_first_of("\"'\r\n <>") == std::string::npos;
}

void to_json(Json& j, const InfosCompteQVN& i) {
  j = Json{{"nom", i.nom}, {"email", i.email}, {"adresse", i.adresse}, {"via", i.via}, {"photo", i.photo}};
  if (!i.sub.empty()) j["sub"] = i.sub;
  if (i.relie != 0) j["relie"] = i.relie;
}

InfosCompteQVN infosCompteQVNDepuis(const Json& j) {
  InfosCompteQVN i;
  i.sub = texte(j, "sub");
  i.nom = texte(j, "nom");
  i.email = texte(j, "email");
  i.adresse = texte(j, "adresse");
  i.via = texte(j, "via");
  i.photo = texte(j, "photo");
  i.relie = entier(j, "relie");
  return i;
}

// Both tasks capture this, which stays valid because the class can't be copied. They are declared
// last in the class, so they are destroyed before the mutexes and the state their passes use.
CompteQVN::CompteQVN(Magasin& magasin, Coffre coffre)
    : magasin_(magasin),
      coffre_(std::move(coffre)),
      veille_(
          "compte-qvn", [this] { passeVeille(); }, 8'000, 30'000),
      surveillance_(
          "compte-qvn-live", [this] { passeSurveillance(); }, 3'000, 3'000) {}

CompteQVN::~CompteQVN() {
  arreter();
}

void CompteQVN::demarrer() {
  {
    std::lock_guard g(mu_);
    if (lance_) return;
    lance_ = true;
  }
  veille_.demarrer();
  surveillance_.demarrer();
}

// arret_ is set under mu_ before the notification, so a waiting thread can't test it, miss the
// signal and go back to sleep. A thread in the middle of a network call is joined only once that
// call ends.
void CompteQVN::arreter() {
  veille_.arreter();
  surveillance_.arreter();
  {
    std::lock_guard g(mu_);
    arret_ = true;
  }
  cv_.notify_all();
  std::list<std::thread> fils;
  {
    std::lock_guard g(filsMu_);
    // Taking the list out lets the joins run without filsMu_. A second call, such as the
    // destructor's after an explicit stop, finds an empty list and does nothing.
    fils.swap(fils_);
  }
  for (std::thread& f : fils)
    if (f.joinable()) f.join();
}

void CompteQVN::lancerFil(std::function<void()> f) {
  std::lock_guard g(filsMu_);
  fils_.emplace_back(std::move(f));
}

size_t CompteQVN::attentesEnCours() {
  std::lock_guard g(mu_);
  return attentes_;
}

// nullopt means that no response came; any response, whatever its status, gives a ReponseQVN. A
// body that isn't a JSON object leaves objet as an empty object, so callers can look up keys
// without testing it first.
std::optional<CompteQVN::ReponseQVN> CompteQVN::appel(const std::string& methode, const std::string& chemin,
                                                      const Json* corps, const std::string& jeton) {
  RequeteSortante r;
  r.methode = methode;
  r.url = adresseCompteQVN() + chemin;
  r.entetes.push_back({"User-Agent", std::string("KYV/") + KYV_VERSION});
  if (corps) {
    r.entetes.push_back({"Content-Type", "application/json"});
    r.corps = encoder(*corps);
  }
  if (!jeton.empty()) r.entetes.push_back({"x-jeton", jeton});
  r.delaiTotalMs = delaiAppelMs;
  r.tailleMax = reponseMax;
  r.couperCorps = true;  // au-delà de 1 Mio, l'objet ne se termine pas : réponse vide
  auto rep = envoyerRequete(r);
  if (!rep) return std::nullopt;
  ReponseQVN q;
  q.statut = rep->statut;
  if (auto j = decoder(rep->corps); j && j->is_object()) q.objet = std::move(*j);
  return q;
}

// Reads the disk without mu_, so two threads may both read. The second test of charge_ drops the
// later copy, which could otherwise overwrite a session changed since. Call it without holding
// mu_.
void CompteQVN::charger() {
  {
    std::lock_guard g(mu_);
    if (charge_) return;
  }
  std::string jeton = secretLire(coffre_, nomSecret);
  InfosCompteQVN infos;
  // The identity is read only when there is a token, so a leftover file alone never shows an
  // account.
  if (!jeton.empty()) {
    Json j;
    if (!lireJSON(fichierIdentite(coffre_), j)) infos = infosCompteQVNDepuis(j);
  }
  std::lock_guard g(mu_);
  if (charge_) return;
  charge_ = true;
  session_ = std::move(jeton);
  infos_ = std::move(infos);
}

// The state is copied after ecritureMu_ is taken, not before: when a linking and a logout finish
// close together, the last writer stores the current state and not an older one. Call it without
// mu_, which it locks itself.
void CompteQVN::enregistrer() {
  std::lock_guard e(ecritureMu_);
  std::string jeton;
  InfosCompteQVN infos;
  {
    std::lock_guard g(mu_);
    jeton = session_;
    infos = infos_;
  }
  secretEcrire(coffre_, nomSecret, jeton);
  const std::string f = fichierIdentite(coffre_);
  if (jeton.empty()) {
    // Avec son .bak : la relecture ne ramène jamais un compte déconnecté.
    std::error_code ec;
    std::filesystem::remove(f, ec);
    std::filesystem::remove(f + ".bak", ec);
  } else {
    ecrireJSON(f, Json(infos));
  }
}

// Shows the code and address of a linking in progress, but never its etat or secret, nor the
// session token. "partage" turns false while the service answers 404 to the reports.
Json CompteQVN::vue() {
  charger();
  std::lock_guard g(mu_);
  bool connecte = !session_.empty();
  Json v{{"connecte", connecte},  {"nom", infos_.nom},
         {"email", infos_.email}, {"adresse", infos_.adresse},
         {"via", infos_.via},     {"photo", infos_.photo},
         {"erreur", erreur_},     {"partage", connecte && !ancien_},
         {"envoye", envoye_}};
  if (attente_) v["attente"] = {{"code", attente_->code}, {"adresse", attente_->adresse}};
  return v;
}

// vue() locks mu_, so each caller releases it first; otherwise the thread would block on itself.
void CompteQVN::annoncer() {
  if (liens.annoncer) liens.annoncer(vue());
}

bool CompteQVN::ouvrirAdresse(const std::string& adresse) {
  // Une instance de test n'ouvre le navigateur que sur demande (édition admin, tests).
  if (instanceDeTest() && variable("KYV_OUVRIR_NAVIGATEUR") != "1") return false;
  // A failure is only logged: commencer still returns the address, so the linking can go on
  // without the browser having opened.
  if (!liens.ouvrir || !liens.ouvrir(adresse)) {
    journal("compte QVN : navigateur non ouvert : %v", "le navigateur ne s'ouvre pas");
    return false;
  }
  return true;
}

std::variant<Json, std::string> CompteQVN::commencer() {
  charger();
  Json corps{{"app", "kyv"},
             {"nomAppareil", nomAppareilKYV(liens.nomHote ? liens.nomHote() : std::string())}};
  auto r = appel("POST", "/api/appareil/debut", &corps, "");
  if (!r) return std::string("Le compte QVN Studio ne répond pas. Vérifie ta connexion à internet.");
  auto a = std::make_shared<Attente>();
  a->code = texte(r->objet, "code");
  a->adresse = texte(r->objet, "adresse");
  a->etat = texte(r->objet, "etat");
  a->secret = texte(r->objet, "secret");
  // etat and secret are what attendre sends at each poll; without them the token could never be
  // asked for.
  if (r->statut != 200 || a->etat.empty() || a->secret.empty()) {
    std::string e = texte(r->objet, "erreur");
    if (!e.empty()) return formater("Le compte QVN Studio refuse la liaison : %s", e);
    return formater("Le compte QVN Studio refuse la liaison (%d).", r->statut);
  }
  int64_t duree = entier(r->objet, "duree");
  // Seconds: a zero or negative duration becomes 900, so the linking expires 900,000 ms, or 15
  // minutes, from now.
  if (duree <= 0) duree = dureeParDefautS;
  a->expire = maintenant() + duree * 1000;
  // Checked before attente_ is replaced, so a refused address leaves a linking already in progress
  // untouched.
  if (!adresseSureQVN(a->adresse, adresseCompteQVN())) {
    journal("compte QVN : adresse de connexion inattendue refusée");
    return std::string("Adresse de connexion inattendue.");
  }
  {
    std::lock_guard g(mu_);
    attente_ = a;  // une liaison plus ancienne est abandonnée
    erreur_.clear();
    // Counted here and not in the thread, so attentesEnCours includes a wait whose thread hasn't
    // run yet. Fin in attendre takes it off again.
    ++attentes_;
  }
  ouvrirAdresse(a->adresse);
  journal("compte QVN : liaison commencée (code %s)", a->code);
  lancerFil([this, a] { attendre(a); });
  annoncer();
  return Json{{"code", a->code}, {"adresse", a->adresse}};
}

// The linking is recognised by its pointer: attente_ differs from a as soon as it is cancelled
// (null) or replaced, and the thread then leaves without touching the state.
void CompteQVN::attendre(std::shared_ptr<Attente> a) {
  // Lowers the counter on every way out. It is declared outside the blocks that lock mu_, so their
  // locks are already released when its destructor takes mu_.
  struct Fin {
    CompteQVN& c;
    ~Fin() {
      std::lock_guard g(c.mu_);
      --c.attentes_;
    }
  } fin{*this};
  const Json corps{{"etat", a->etat}, {"secret", a->secret}};
  while (maintenant() < a->expire) {
    {
      std::unique_lock g(mu_);
      // Pauses 2 s before each poll, the first included. Only arreter cuts the pause short; a
      // cancellation is seen when it ends.
      horloge().attendreJusqua(g, cv_, maintenant() + pasAttenteMs, [this] { return arret_; });
      if (arret_ || attente_ != a) return;  // annulée, remplacée ou finie par une déconnexion
    }
    auto r = appel("POST", "/api/appareil/etat", &corps, "");
    // No response doesn't end the linking: polling goes on until a->expire. A 410 leaves the loop
    // for the expiry message below, and a response with neither error nor token means keep
    // waiting.
    if (!r) continue;
    if (r->statut == 410) break;
    if (std::string e = texte(r->objet, "erreur"); !e.empty()) {
      {
        std::lock_guard g(mu_);
        if (attente_ != a) return;
        attente_.reset();
        erreur_ = e;
      }
      annoncer();
      return;
    }
    std::string jeton = texte(r->objet, "jeton");
    if (jeton.empty()) continue;
    InfosCompteQVN infos;
    infos.relie = maintenant();
    if (const Json* c = objet(r->objet, "compte")) {
      infos.sub = texte(*c, "id");
      infos.nom = texte(*c, "nom");
      infos.email = texte(*c, "email");
      infos.photo = texte(*c, "photo");
      infos.adresse = infos.email;
      infos.via = "email";
    }
    // The result is ignored on purpose of the flow: without an answer, infos keeps the values just
    // read from the polling response and the linking still succeeds. These calls take time, hence
    // the new test of attente_ afterwards.
    completer(infos, jeton);
    {
      std::lock_guard g(mu_);
      if (attente_ != a) return;  // le jeton d'une liaison abandonnée n'est pas gardé
      attente_.reset();
      erreur_.clear();
      session_ = jeton;
      infos_ = infos;
      // Forgets the last report and lifts the pause after a 404, so that the newly linked account
      // gets a report even if its text hasn't changed.
      dernier_.clear();
      ancien_ = false;
    }
    journal("KYV relié au compte QVN Studio");
    enregistrer();
    annoncer();
    reveillerVeille();
    Json pub = liens.connexionPublique ? liens.connexionPublique() : Json::object();
    if (!rogner(magasin_.reglageTexte("connexion.pseudo")).empty() && texte(pub, "etat") != "direct" &&
        liens.demarrerConnexion)
      liens.demarrerConnexion();
    return;
  }
  {
    std::lock_guard g(mu_);
    if (attente_ != a) return;
    attente_.reset();
    erreur_ = "Le délai est passé. Recommence la connexion.";
  }
  annoncer();
}

// infos changes only when /api/moi answers 200. Past that point the result is 200 even if the
// version call fails, because the identity itself is good. An empty id keeps the former sub, while
// nom, email and photo are overwritten.
int CompteQVN::completer(InfosCompteQVN& infos, const std::string& jeton) {
  auto moi = appel("GET", "/api/moi", nullptr, jeton);
  if (!moi) return 0;
  if (moi->statut != 200) return moi->statut;
  if (const Json* c = objet(moi->objet, "compte")) {
    if (std::string id = texte(*c, "id"); !id.empty()) infos.sub = id;
    infos.nom = texte(*c, "nom");
    infos.email = texte(*c, "email");
    infos.photo = texte(*c, "photo");
    if (infos.adresse.empty()) infos.adresse = infos.email;
  }
  Json corps{{"app", "kyv"}, {"version", KYV_VERSION}};
  auto v = appel("POST", "/api/appareil/version", &corps, jeton);
  if (!v || v->statut != 200) return 200;
  if (vrai(v->objet, "forcerMaj")) {
    journal("QVN Admin demande la mise à jour d'KYV : vérification tout de suite");
    if (liens.forcerMaj) liens.forcerMaj();
  }
  if (std::string via = texte(v->objet, "via"); !via.empty()) infos.via = via;
  if (std::string ad = texte(v->objet, "adresse"); !ad.empty()) infos.adresse = ad;
  return 200;
}

void CompteQVN::perdu(const std::string& jeton) {
  {
    std::lock_guard g(mu_);
    // If a 401 for token A arrives after the user has linked again with token B, session_ holds B
    // and nothing is erased.
    if (jeton.empty() || session_ != jeton) return;  // un jeton plus ancien : rien ne change
    session_.clear();
    infos_ = InfosCompteQVN{};
    dernier_.clear();
    erreur_ = messagePerdu;
  }
  journal("la session QVN d'KYV n'est plus valable : déconnecté");
  enregistrer();
  annoncer();
}

void CompteQVN::deconnecter() {
  charger();
  std::string jeton;
  {
    std::lock_guard g(mu_);
    jeton = std::move(session_);
    // A moved-from string has an unspecified content, so it is cleared explicitly: an empty
    // session_ is what means "not linked".
    session_.clear();
    infos_ = InfosCompteQVN{};
    attente_.reset();
    erreur_.clear();
    dernier_.clear();
  }
  if (!jeton.empty()) {
    // Sans attendre ni lire la réponse.
    lancerFil([this, jeton] {
      Json vide = Json::object();
      appel("POST", "/api/deconnexion", &vide, jeton);
    });
  }
  enregistrer();
  journal("KYV déconnecté du compte QVN Studio");
  annoncer();
}

void CompteQVN::annuler() {
  {
    std::lock_guard g(mu_);
    attente_.reset();
  }
  annoncer();
}

// True means that a linking is in progress and its address was accepted, not that the browser
// opened.
bool CompteQVN::rouvrir() {
  std::string adresse;
  {
    std::lock_guard g(mu_);
    if (!attente_) return false;
    adresse = attente_->adresse;
  }
  if (!adresseSureQVN(adresse, adresseCompteQVN())) return false;
  ouvrirAdresse(adresse);
  return true;
}

Json CompteQVN::etatDuLive() {
  Json pub = liens.connexionPublique ? liens.connexionPublique() : Json::object();
  Json r{{"app", "kyv"},
         {"version", KYV_VERSION},
         {"etat", texte(pub, "etat")},
         {"pseudo", texte(pub, "pseudo")},
         {"spectateurs", entier(pub, "spectateurs")},
         {"depuis", entier(pub, "depuis")}};
  Json live = liens.liveEnCours ? liens.liveEnCours() : Json();
  if (live.is_object()) {
    r["likes"] = live.contains("likes") ? live["likes"] : Json(0);
    r["cadeaux"] = live.contains("points") ? live["points"] : Json(0);
    // The start of the live, when known, replaces the "depuis" of the connection set above.
    if (int64_t debut = entier(live, "debut"); debut > 0) r["depuis"] = debut;
  }
  if (texte(pub, "cleSource") == "propre") {
    r["cle"] = "propre";
    // La clé elle-même ne part jamais : ses 4 derniers caractères, et seulement d'une clé assez longue.
    std::string cle = lireCleApi(coffre_);
    if (cle.size() >= 12) r["cleFin"] = cle.substr(cle.size() - 4);
  }
  // Kept optional to tell an active scene with an empty name from no active scene. Name and game
  // are copied under the store's lock, so jeuConnu is called after its release.
  std::optional<std::string> nomScene;
  std::string jeu;
  {
    std::shared_lock g(magasin_.mu);
    const std::string active = texte(magasin_.reglages, "sceneActive");
    for (const Scene& s : magasin_.scenes) {
      if (active.empty() || s.id != active) continue;
      nomScene = s.nom;
      jeu = s.jeu;
      break;
    }
  }
  if (nomScene) r["scene"] = *nomScene;
  if (!jeu.empty()) {
    std::string nom;
    if (liens.jeuConnu)
      if (auto fiche = liens.jeuConnu(jeu)) nom = texte(*fiche, {"nom", "name"});
    r["jeu"] = nom.empty() ? jeu : nom;
  }
  return r;
}

void CompteQVN::envoyer() {
  charger();
  std::string jeton, dernier;
  int64_t envoye;
  bool ancien;
  {
    std::lock_guard g(mu_);
    jeton = session_;
    dernier = dernier_;
    envoye = envoye_;
    ancien = ancien_;
  }
  if (jeton.empty()) return;
  const int64_t t = maintenant();
  // After a 404 the next try waits until 10 minutes have passed since the last response.
  if (ancien && t - envoye < pauseAncienMs) return;
  Json rapport = etatDuLive();
  std::string texteRapport = encoder(rapport);
  // The same report 10 s after the last response is skipped; 25 s after, it goes out again.
  if (texteRapport == dernier && t - envoye < renvoiMs) return;
  auto r = appel("POST", "/api/appareil/direct", &rapport, jeton);
  if (!r) return;
  {
    std::lock_guard g(mu_);
    // Set for any response, even a refusal, but dernier_ only on a 200: a refused report is thus
    // not taken for one already delivered.
    envoye_ = maintenant();
    if (r->statut == 200) {
      dernier_ = texteRapport;
      ancien_ = false;
    } else if (r->statut == 404) {
      ancien_ = true;
    }
  }
  // Called once mu_ is released, since perdu locks it too.
  if (r->statut == 401) return perdu(jeton);
  if (r->statut == 200 && vrai(r->objet, "couper")) {
    journal("QVN Admin a demandé d'arrêter l'écoute du live sur ce PC");
    if (liens.arreterConnexion) liens.arreterConnexion();
    if (liens.changerEtat) liens.changerEtat("hors", "L’écoute du live a été arrêtée par QVN Studio.");
    reveillerVeille();
  }
}

void CompteQVN::passeVeille() {
  charger();
  std::string jeton;
  InfosCompteQVN infos;
  {
    std::lock_guard g(mu_);
    jeton = session_;
    infos = infos_;
  }
  const int64_t t = maintenant();
  // The time is noted only after a 200, so a failed refresh is tried again at the next pass
  // instead of 6 h later.
  if (!jeton.empty() && (!identiteRafraichie_ || t - *identiteRafraichie_ > rafraichissementMs)) {
    int statut = completer(infos, jeton);
    if (statut == 200) {
      {
        std::lock_guard g(mu_);
        if (session_ == jeton) infos_ = infos;
      }
      enregistrer();
      identiteRafraichie_ = t;
    } else if (statut == 401) {
      perdu(jeton);
    }
  }
  // After perdu the session is empty, and envoyer returns without sending.
  envoyer();
}

// Compares only the state and the pseudo, so a change in the number of viewers waits for the
// regular pass. The first pass has nothing to compare with and wakes the other task.
void CompteQVN::passeSurveillance() {
  Json pub = liens.connexionPublique ? liens.connexionPublique() : Json::object();
  std::pair<std::string, std::string> vu{texte(pub, "etat"), texte(pub, "pseudo")};
  if (vuLive_ && *vuLive_ == vu) return;
  vuLive_ = vu;
  reveillerVeille();
}

void CompteQVN::reveillerVeille() {
  // Un réveil : la passe suivante 1,5 s plus tard ; l'appelant n'attend jamais.
  veille_.programmer(apresReveilMs);
}

// The handler keeps a reference to compte, which must outlive the routes. The one-part path
// returns the view whatever the method; actions need POST, and everything else ends in the 404.
void routesCompteQVN(const AjouterRoute& api, CompteQVN& compte) {
  auto g = [&compte](Reponse& rep, const Requete& req, const std::vector<std::string>& p) {
    if (p.size() == 1) return repondre(rep, compte.vue());
    if (p.size() == 2 && req.methode == "POST") {
      const std::string& a = p[1];
      if (a == "connexion") {
        auto r = compte.commencer();
        if (auto* e = std::get_if<std::string>(&r)) return erreur(rep, 502, *e);
        return repondre(rep, std::get<Json>(r));
      }
      if (a == "annuler") {
        compte.annuler();
        return repondre(rep, Json{{"ok", true}});
      }
      if (a == "rouvrir") {
        if (!compte.rouvrir()) return erreur(rep, 404, "aucune liaison en cours");
        return repondre(rep, Json{{"ok", true}});
      }
      if (a == "deconnexion") {
        compte.deconnecter();
        return repondre(rep, Json{{"ok", true}});
      }
    }
    erreur(rep, 404, "adresse inconnue");
  };
  api("/api/compte-qvn", g);
  api("/api/compte-qvn/", g);
}

}  // namespace kyv
