/*
 * Watches for an account's live, opens a WebSocket session when one is announced, passes its
 * frames to recevoir, and chooses the next delay from the close code. Control rests on
 * generation_: demarrer and invalider raise it, and a loop started with an older number g stops at
 * its next check. The loop reports through changerEtatSi, which ignores an outdated g, so an old
 * loop cannot overwrite the state of a newer one. mu_ guards the connection state and filsMu_ the
 * thread list. Callbacks that may read this state back are mostly run outside mu_.
 */
#include "tiktok/connexion.h"

#include <algorithm>
#include <cstdlib>

#include "core/adresse.h"
#include "core/environnement.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/journal.h"
#include "core/magasin.h"
#include "core/texte.h"
#include "platform/secrets.h"
#include "tiktok/connexion_ws.h"
#include "tiktok/profil.h"

namespace kyv {

namespace {

// Used when the first quota reading answers 401 or 403; cleRefuseeService serves for a refusal met
// during a session. Both end the loop, which then waits for a new demarrer.
const char* const cleRefuseeDebut =
    "Ta clé Euler Stream est refusée par Euler Stream (copiée en entier ? toujours active sur ton tableau de "
    "bord "
    "?). Corrige-la dans Réglages › Connexion.";
const char* const cleRefuseeService =
    "Ta clé Euler Stream est refusée par Euler Stream. Corrige-la dans Réglages › Connexion.";

std::string introuvable(const std::string& pseudo) {
  return "Le pseudo TikTok « " + pseudo + " » est introuvable.";
}

std::string heureTexte(int64_t ms) {
  std::tm t = heureLocale(ms);
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return b;
}

}  // namespace

// "@pseudo/live" gives "pseudo". The site prefix has to go first, since the @ is looked for only
// at the front. Letter case is kept here; demarrer lowers it.
std::string normaliserPseudo(std::string_view pseudo) {
  std::string_view s = rogner(pseudo);
  constexpr std::string_view site = "https://www.tiktok.com/";
  if (s.substr(0, site.size()) == site) s.remove_prefix(site.size());
  constexpr std::string_view live = "/live";
  if (s.size() >= live.size() && s.substr(s.size() - live.size()) == live) s.remove_suffix(live.size());
  if (!s.empty() && s.front() == '@') s.remove_prefix(1);
  return std::string(rogner(s));
}

std::string baseEuler() {
  return adresseDeTest("KYV_EULER_URL", "wss://ws.eulerstream.com");
}

ConnexionTikTok::ConnexionTikTok(Magasin& magasin, Hub& hub, const Coffre& coffre)
    : magasin_(magasin), hub_(hub), coffre_(coffre) {}

// The threads use this object, and destroying a std::thread that is still joinable ends the
// program, so they are joined here.
ConnexionTikTok::~ConnexionTikTok() {
  couper();
}

// The order matters: joining first would wait for a loop that nobody has told to stop.
void ConnexionTikTok::couper() {
  invalider();
  joindre();
}

void ConnexionTikTok::invalider() {
  std::lock_guard l(mu_);
  // Raised before the notification, so a loop woken in dormir already sees that its number is
  // outdated.
  ++generation_;
  fermerConn();
  cv_.notify_all();
}

void ConnexionTikTok::joindre() {
  std::vector<std::thread> fils;
  {
    std::lock_guard l(filsMu_);
    // The list is taken out under the lock and joined outside it, so a slow thread does not hold
    // filsMu_. Must not run on a loop's own thread, which cannot join itself.
    fils.swap(fils_);
  }
  for (auto& f : fils)
    if (f.joinable()) f.join();
}

// Called with mu_ held. session keeps its own shared_ptr, so the stream survives this reset while
// it is still being read.
void ConnexionTikTok::fermerConn() {
  if (conn_) conn_->fermer();
  conn_.reset();
}

void ConnexionTikTok::demarrer() {
  std::string pseudo = minusculesAscii(pseudoTikTok(magasin_));
  std::string cle = lireCleApi(coffre_);
  int g;
  {
    std::lock_guard l(mu_);
    // Raised even when the pseudo or key turns out to be empty below: the previous loop has to
    // stop in those cases too.
    g = ++generation_;
    fermerConn();
    pseudo_ = pseudo;
    essais_ = 0;
    source_ = cle.empty() ? "" : "propre";
    cv_.notify_all();
  }
  if (pseudo.empty()) return changerEtat("hors", "Écris ton pseudo TikTok dans Réglages › Connexion.");
  if (cle.empty())
    return changerEtat(
        "hors",
        "Ajoute ta clé Euler Stream (obligatoire, gratuite) dans Réglages › Connexion au live : sans "
        "elle, SOLK ne peut pas lire ton live.");
  std::lock_guard l(filsMu_);
  // Les boucles finies sont rejointes ici : une seule tourne à la fois, les autres sortent vite.
  fils_.emplace_back([this, g, pseudo, cle] {
    // An exception that escapes a thread's function ends the whole program, so it is logged here
    // instead.
    try {
      boucle(g, pseudo, cle);
    } catch (const std::exception& e) {
      journal("tiktok : boucle arrêtée (%v)", std::string(e.what()));
    }
  });
}

void ConnexionTikTok::arreter() {
  // Done first so that the old loop can no longer replace "hors" with a state of its own. The
  // thread is not waited for.
  invalider();
  liens.terminerLive("déconnexion");
  changerEtat("hors", "Déconnecté.");
}

void ConnexionTikTok::reveiller(int64_t dureeMs) {
  int64_t now = maintenant();
  std::lock_guard l(mu_);
  // The start moves only if the previous window has expired. Calls at 0 and 50 s, each for 60 s,
  // give one window from 0 to 110 s, and messageAttente counts its 75 s from 0.
  if (now >= rapideJusqua_) rapideDebut_ = now;
  rapideJusqua_ = now + dureeMs;
  // Stays set until a dormir consumes it, so a wake that arrives between two waits cuts the next
  // one short.
  reveil_ = true;
  cv_.notify_all();
}

bool ConnexionTikTok::modeRapide() const {
  std::lock_guard l(mu_);
  return maintenant() < rapideJusqua_;
}

bool ConnexionTikTok::enDirect() const {
  std::lock_guard l(mu_);
  return etat_ == "direct";
}

bool ConnexionTikTok::actuel(int g) const {
  std::lock_guard l(mu_);
  return g == generation_;
}

std::string ConnexionTikTok::etat() const {
  std::lock_guard l(mu_);
  return etat_;
}
std::string ConnexionTikTok::message() const {
  std::lock_guard l(mu_);
  return message_;
}
int ConnexionTikTok::generation() const {
  std::lock_guard l(mu_);
  return generation_;
}
int64_t ConnexionTikTok::spectateursActuels() const {
  std::lock_guard l(mu_);
  return spectateurs_;
}
int64_t ConnexionTikTok::abonnesTotal() const {
  return liens.totalAbonnes ? liens.totalAbonnes() : 0;
}

int64_t ConnexionTikTok::derniereAttenteMs() const {
  std::lock_guard l(mu_);
  return derniereAttente_;
}

bool ConnexionTikTok::dormir(int g, int64_t dureeMs) {
  std::unique_lock l(mu_);
  derniereAttente_ = dureeMs;
  int64_t fin = maintenant() + dureeMs;
  // L'horloge réveille l'attente à son échéance ; un arrêt ou un réveil notifie cv_.
  horloge().attendreJusqua(l, cv_, fin, [&] { return g != generation_ || reveil_; });
  reveil_ = false;
  // True means that the loop may go on, whether the time ran out or a wake came early.
  return g == generation_;
}

void ConnexionTikTok::changerEtat(const std::string& etat, const std::string& message) {
  changerEtatSi(sansGeneration, etat, message);
}

bool ConnexionTikTok::changerEtatSi(int g, const std::string& etat, const std::string& message) {
  {
    std::lock_guard l(mu_);
    // Une boucle dépassée se tait : l'état appartient au dernier demarrer ou arreter.
    if (g != sansGeneration && g != generation_) return false;
    // Nothing is logged or sent when nothing changed, though the loop reports at each poll. True
    // means that g is still current, not that the state moved.
    if (etat_ == etat && message_ == message) return true;
    etat_ = etat;
    message_ = message;
  }
  journal("tiktok : %s %s", etat, message);
  // Sent after mu_ is released, because etatGeneral would block if it read etat or publique under
  // the lock.
  hub_.versApp("etat", liens.etatGeneral());
  return true;
}

void ConnexionTikTok::passerEnDirect(const std::string& salle) {
  std::string pseudo;
  {
    std::lock_guard l(mu_);
    bool etaitDirect = etat_ == "direct";
    if (!salle.empty()) salle_ = salle;
    // A repeated call while already live just records the room. What follows runs once per passage
    // to "direct": it dates the start, ends the fast mode and opens the live.
    if (etaitDirect) return;
    depuis_ = maintenant();
    rapideJusqua_ = 0;
    pseudo = pseudo_;
  }
  changerEtat("direct", "En direct");
  liens.commencerLive(salle.empty() ? salleActuelle() : salle, pseudo);
  if (liens.reveillerAbonnes) liens.reveillerAbonnes();
}

std::string ConnexionTikTok::salleActuelle() const {
  std::lock_guard l(mu_);
  return salle_;
}

// Returns the state and its text without applying them. In fast mode the text changes after 75 s,
// and aveugle has no effect there.
std::pair<std::string, std::string> ConnexionTikTok::messageAttente(const std::string& pseudo, bool rapide,
                                                                    bool aveugle) const {
  if (rapide) {
    int64_t debut;
    {
      std::lock_guard l(mu_);
      debut = rapideDebut_;
    }
    if (maintenant() - debut <= 75'000)
      return {"connexion", "Ton live démarre : SOLK se branche dès que TikTok l’annonce…"};
    return {"connexion",
            "Ton live démarre, mais TikTok ne le montre pas encore. SOLK continue de vérifier. Si ça dure "
            "plus de 2 "
            "minutes : arrête ton live et relance-le."};
  }
  std::string m = "En attente du live de @" + pseudo + "…";
  if (aveugle)
    m += " TikTok ne répond pas à SOLK : le live est vérifié par Euler Stream, toutes les quelques minutes.";
  return {"attente", m};
}

void ConnexionTikTok::attendre(const std::string& pseudo, bool rapide, bool aveugle) {
  auto [e, m] = messageAttente(pseudo, rapide, aveugle);
  changerEtat(e, m);
}

Json ConnexionTikTok::publique() const {
  // Hors du verrou : la clé stockée se lit sur disque.
  bool cleStockee = !lireCleApi(coffre_).empty();
  std::lock_guard l(mu_);
  Json j;
  j["etat"] = etat_;
  j["message"] = message_;
  j["pseudo"] = pseudo_;
  j["salle"] = salle_;
  j["spectateurs"] = spectateurs_;
  j["depuis"] = depuis_;
  j["hote"] = hote_ ? *hote_ : Json(nullptr);
  // totalAbonnes runs with mu_ held here, so it must not call a method that locks it.
  j["abonnesTotal"] = liens.totalAbonnes ? liens.totalAbonnes() : 0;
  auto [moyen, pire] = retardMoyenEtPire();
  j["retard"] = {{"moyenMs", moyen}, {"pireMs", pire}, {"cadeaux", retards_.size()}};
  j["forfait"] = forfait.publique();
  // While connected or trying, the key given to the loop counts; otherwise the answer depends on
  // whether a key is stored now.
  if (etat_ != "hors" && !source_.empty())
    j["cleSource"] = source_;
  else
    j["cleSource"] = cleStockee ? "propre" : "";
  return j;
}

int64_t ConnexionTikTok::attenteStandard(bool rapide, bool studio) const {
  if (rapide) return 3'000;
  return studio ? 8'000 : 15'000;
}

void ConnexionTikTok::boucle(int g, const std::string& pseudo, const std::string& cle) {
  // No session is opened before finPause. liveVuDepuis dates the start of the current unbroken run
  // of "live" answers, with 0 meaning none.
  int64_t finPause = 0;
  int echecs = 0;
  int64_t dernierEssai = 0;
  int64_t liveVuDepuis = 0;
  bool essaiFait = false;

  int s = forfait.relire(cle, true);
  if (s == 401 || s == 403) {
    changerEtatSi(g, "erreur", cleRefuseeDebut);
    return;
  }

  while (actuel(g)) {
    bool rapide = modeRapide();
    bool studio = services.processusStudio && services.processusStudio();
    ResultatLive rl = services.verifierLive(pseudo);
    // The check may take time, so g is tested again before its result is used.
    if (!actuel(g)) return;
    if (rl.introuvable()) {
      changerEtatSi(g, "erreur", introuvable(pseudo));
      return;
    }
    if (!rl.erreur.empty()) {
      // Testing for exactly 2 logs an outage once, and a good answer rearms it.
      if (++echecs == 2)
        journal("tiktok : TikTok ne répond pas (%v) : SOLK vérifie le live par Euler Stream, lentement",
                rl.erreur);
    } else {
      echecs = 0;
    }
    bool live = rl.erreur.empty() && rl.live;
    int64_t now = maintenant();
    if (!live)
      liveVuDepuis = 0;
    else if (liveVuDepuis == 0)
      liveVuDepuis = now;

    Epuisement ep = forfait.epuise();
    if (ep.epuise && ep.jusqua > finPause) finPause = ep.jusqua;

    int64_t attente = attenteStandard(rapide, studio);
    // Sleeps in short steps rather than until finPause, so the quota is read again along the way.
    // A wake shortens a step, not the pause.
    if (now < finPause) {
      // Pause sans fenêtre épuisée (après un 4429) : le message du 4429 reste affiché.
      std::string m = forfait.messageEpuise();
      if (ep.epuise && !m.empty() && !changerEtatSi(g, "attente", m)) return;
      if (!dormir(g, attente)) return;
      forfait.relire(cle, false);
      continue;
    }

    bool aveugle = echecs >= 2;
    int64_t intervalle = rapide ? 20'000 : studio ? 120'000 : 300'000;
    // Without news from TikTok, sessions themselves serve as the check: the first goes at once,
    // the next after the interval. In normal mode a try at 0 allows none at 120 s and another at
    // 300 s.
    bool essayer = live || (aveugle && (!essaiFait || now - dernierEssai >= intervalle));
    if (!essayer) {
      auto [e, m] = messageAttente(pseudo, rapide, aveugle);
      if (!changerEtatSi(g, e, m) || !dormir(g, attente)) return;
      continue;
    }

    dernierEssai = now;
    essaiFait = true;
    if (!changerEtatSi(g, "connexion", "Connexion à TikTok…")) return;
    FinSession fin = services.session ? services.session(g, pseudo, cle) : session(g, pseudo, cle);
    if (!actuel(g)) return;
    if (fin.cleRefusee || fin.code == 4401 || fin.code == 4403) {
      changerEtatSi(g, "erreur", cleRefuseeService);
      return;
    }

    int64_t recul;
    {
      std::lock_guard l(mu_);
      // Gives 3 s, 6 s, 9 s and so on up to 30 s from the tenth try. session resets essais_ at
      // each frame, so a connection that worked starts again from 3 s.
      recul = std::min<int64_t>(3 * essais_ + 3, 30) * 1000;
      ++essais_;
    }
    // Read again because the session may have lasted for hours, and the cases below compare with
    // the present time.
    now = maintenant();
    int64_t d = recul;
    switch (fin.code) {
      case 4005:
        if (!finDuLive(g)) return;
        d = 20'000;
        break;
      case 4400: {
        changerEtatSi(g, "erreur", introuvable(pseudo));
        return;
      }
      case 4404:
        liens.terminerLive("le live est fini");
        if (live) {
          forfait.relire(cle, false);
          // live dates from before the session. Announced for 130 s, it is retried after 30 s;
          // announced for 40 s, after 5 s.
          if (now - liveVuDepuis > 120'000) {
            if (!changerEtatSi(g, "connexion",
                               "TikTok annonce ton live, mais Euler Stream ne le voit toujours pas. SOLK "
                               "réessaie toutes "
                               "les 30 s. Si ça dure : arrête ton live et relance-le."))
              return;
            d = 30'000;
          } else {
            if (!changerEtatSi(
                    g, "connexion",
                    "TikTok annonce ton live, mais le service Euler Stream ne le voit pas encore. SOLK "
                    "réessaie…"))
              return;
            d = 5'000;
          }
        } else {
          auto [e, m] = messageAttente(pseudo, rapide, aveugle);
          if (!changerEtatSi(g, e, m)) return;
          d = attente;
        }
        break;
      case 4429: {
        forfait.relire(cle, true);
        Epuisement e = forfait.epuise();
        if (e.epuise) {
          // A window that reopens in 10 s still gives a 60 s pause; one that reopens in 10 minutes
          // is waited for in full.
          finPause = e.jusqua - now < 15'000 ? now + 60'000 : e.jusqua;
          journal("tiktok : forfait Euler Stream dépassé (%s), aucune requête avant %s", e.quoi,
                  heureTexte(finPause));
          if (!changerEtatSi(g, "attente", forfait.messageEpuise())) return;
        } else {
          finPause = now + 60'000;
          if (!changerEtatSi(g, "attente",
                             "Euler Stream limite les connexions de ta clé (trop de connexions en même "
                             "temps, ou forfait "
                             "dépassé). SOLK réessaie dans une minute."))
            return;
        }
        d = attente;
        break;
      }
      case 4555:
        d = 1'000;
        break;
      default:
        // Without an error text the displayed state is left as it is; the delay stays at recul
        // either way.
        if (!fin.erreur.empty())
          if (!changerEtatSi(g, "connexion",
                             fin.reseau ? "Pas d'internet ou service injoignable, nouvel essai…"
                                        : "Connexion coupée, nouvel essai…"))
            return;
        break;
    }
    if (!dormir(g, d)) return;
  }
}

FinSession ConnexionTikTok::session(int g, const std::string& pseudo, const std::string& cle) {
  // Both values are escaped so that a character such as & cannot split the query.
  std::string adresse =
      baseEuler() + "?uniqueId=" + echapperRequete(pseudo) + "&apiKey=" + echapperRequete(cle);
  auto flux = std::make_shared<FluxWs>();
  FinSession fin;
  if (!flux->ouvrir(adresse, agentEuler(), 20'000, fin)) {
    if (fin.cleRefusee) fin.erreur = "clé refusée";
    return fin;
  }
  {
    std::lock_guard l(mu_);
    // The generation may have changed during ouvrir, when conn_ did not yet hold this stream and
    // fermerConn could not close it. It is closed here, and boucle then leaves at its actuel test.
    if (g != generation_) {
      flux->fermer();
      return FinSession{};
    }
    conn_ = flux;
  }
  std::string trame;
  while (flux->lire(trame, 120'000, 32u * 1024 * 1024, fin)) {
    {
      std::lock_guard l(mu_);
      if (g != generation_) break;  // un lecteur dépassé ne décode plus rien
      essais_ = 0;
    }
    // mu_ is released by now, so decoding can reach methods that lock it, such as passerEnDirect.
    recevoir(trame);
  }
  if (fin.code != 0) journal("tiktok : fermeture %d %s", fin.code, fin.raison);
  {
    std::lock_guard l(mu_);
    // A newer session may have put its own stream in conn_, which must not be dropped here.
    if (conn_ == flux) conn_.reset();
  }
  flux->fermer();
  return fin;
}

}  // namespace kyv
