// Speaks texts one at a time through a separate speech process. dire and surEvt prepare requests
// and queue them under the mutex; the worker thread takes each one with prendre, and traiter has
// envoyer write it as a JSON line and wait for the answer. The process is started on demand by
// lancer and dropped after a failure, so the next request starts another. vider and arreter stop
// it from another thread, which is why the worker works on its own shared_ptr copy. Once arreter
// has run, nothing can be queued or restarted.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "rules/voix.h"

#include <pcre2.h>

#include <sstream>
#include <utility>

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "rules/contexte.h"
#include "rules/execution.h"
#include "rules/modeles.h"

namespace kyv {

namespace {

// Ignores case and takes links with a scheme, with www, or a bare name ending in a listed domain:
// site.fr/page goes up to the next blank.
const char* const motifLiens =
    R"((?i)(https?://\S+|www\.\S+|\S+\.(com|fr|net|org|io|gg|tv|be|ch|ly)(/\S*)?))";

// Les liens retirés, les blancs autour laissés. `s` est de l'UTF-8 valide.
std::string sansLiens(const std::string& s) {
  // Compiled at the first call and kept for the life of the program. If the compilation fails,
  // texts come back unchanged.
  static pcre2_code* code = [] {
    int erreur = 0;
    PCRE2_SIZE position = 0;
    pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(motifLiens), PCRE2_ZERO_TERMINATED, PCRE2_UTF,
                                  &erreur, &position, nullptr);
    return c;
  }();
  if (!code) return s;
  // pcre2_substitute also writes a final NUL, hence the extra byte.
  std::string sortie(s.size() + 1, '\0');
  PCRE2_SIZE taille = sortie.size();
  uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  auto remplacer = [&] {
    return pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, options, nullptr,
                            nullptr, reinterpret_cast<PCRE2_SPTR>(""), 0,
                            reinterpret_cast<PCRE2_UCHAR*>(sortie.data()), &taille);
  };
  int rc = remplacer();
  if (rc == PCRE2_ERROR_NOMEMORY) {
    // On overflow, PCRE2 has put the size needed, NUL included, in `taille`, so the second attempt
    // fits.
    sortie.assign(taille, '\0');
    rc = remplacer();
  }
  if (rc < 0) return s;
  sortie.resize(taille);
  return sortie;
}

// Counts characters rather than bytes: é is two bytes but one point.
size_t pointsCode(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) lirePointCode(s, i);
  return n;
}

bool publicAdmis(const Json& tts, const Utilisateur& u) {
  std::string qui = texte(tts, "seulement");
  if (qui == "fans") return u.fan >= 1;
  if (qui == "mods") return u.mod;
  if (qui == "abonnes") return u.sub;
  if (qui == "followers") return u.follower;
  return true;
}

// Le message de chat à lire, ou rien.
std::optional<std::string> messageALire(const Json& tts, const Evt& e) {
  if (!publicAdmis(tts, *e.user)) return std::nullopt;
  std::string message(rogner(reparerUtf8(e.comment)));
  std::string commande(rogner(texte(tts, "commande")));
  if (!commande.empty()) {
    // The prefix is compared in lower case but cut from the original text: with `!dis`, "!DIS
    // Salut" becomes "Salut". The min keeps substr within the message should lowering have changed
    // a length.
    std::string m = minuscules(message), c = minuscules(commande);
    if (!m.starts_with(c)) return std::nullopt;
    message =
        std::string(rogner(std::string_view(message).substr(std::min(commande.size(), message.size()))));
  }
  if (!vrai(tts, "liens")) message = std::string(rogner(sansLiens(message)));
  if (message.empty()) return std::nullopt;
  std::string plie = sansAccents(message);
  std::stringstream mots(texte(tts, "motsInterdits"));
  for (std::string mot; std::getline(mots, mot, ',');) {
    std::string m = sansAccents(rogner(mot));
    // An empty entry, as in "a,,b", is skipped because find would locate it in every message.
    if (!m.empty() && plie.find(m) != std::string::npos) return std::nullopt;
  }
  int64_t max = entier(tts, "longueurMax");
  // The cut comes after the banned words, which therefore see the whole message, and before the
  // name, which is not counted.
  if (max > 0 && pointsCode(message) > static_cast<size_t>(max))
    message = debutTexte(message, static_cast<size_t>(max));
  if (vrai(tts, "lirePseudo")) message = pseudoLisible(*e.user) + " : " + message;
  return message;
}

std::string sansBOM(std::string ligne) {
  if (ligne.starts_with("\xEF\xBB\xBF")) ligne.erase(0, 3);
  return ligne;
}

}  // namespace

std::string ligneDemande(const DemandeVoix& d) {
  // ordered_json writes keys in insertion order, where the default nlohmann type sorts them.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (!d.cmd.empty()) j["cmd"] = d.cmd;
  if (!d.texte.empty()) j["texte"] = d.texte;
  if (!d.voix.empty()) j["voix"] = d.voix;
  j["vitesse"] = d.vitesse;
  j["volume"] = d.volume;
  // Les sauts de ligne du texte sont échappés : une demande tient sur une ligne.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void to_json(Json& j, const VoixSysteme& v) {
  j = Json{{"nom", v.nom}, {"langue", v.langue}, {"genre", v.genre}};
}

std::string pseudoLisible(const Utilisateur& u) {
  std::string_view nom = u.nick.empty() ? std::string_view(u.unique) : std::string_view(u.nick);
  std::string garde;
  for (size_t i = 0; i < nom.size();) {
    char32_t c = lirePointCode(nom, i);
    // With "Zoé ★", the star (U+2605) is dropped and trimming leaves "Zoé".
    if (c < 0x2000) ajouterUtf8(garde, c);
  }
  std::string r(rogner(garde));
  return r.empty() ? u.unique : r;
}

Voix::Voix(ContexteRegles& ctx) : ctx_(ctx) {}

Voix::~Voix() {
  arreter();
}

void Voix::demarrer() {
  std::lock_guard<std::mutex> g(mu_);
  // Does nothing if the worker already runs or after arreter, which is final.
  if (ouvrier_.joinable() || arret_) return;
  ouvrier_ = std::thread([this] { boucle(); });
}

// The order matters: the flag and the notification wake an idle worker, stopping the process frees
// one that is waiting for an answer, and the join comes last, without the mutex that the worker
// needs to finish.
void Voix::arreter() {
  {
    std::lock_guard<std::mutex> g(mu_);
    arret_ = true;
    file_.clear();
  }
  cv_.notify_all();
  arreterProcessus();
  if (ouvrier_.joinable()) ouvrier_.join();
}

void Voix::dire(const std::string& texteDemande, const std::string& voix, bool force, double vitesse,
                double volume) {
  std::string t(rogner(texteDemande));
  if (t.empty()) return;
  Json tts = ctx_.magasin.reglage("tts").value_or(Json::object());
  int64_t attenteMax = entier(tts, "attenteMax");
  if (attenteMax < 1) attenteMax = 8;
  DemandeVoix d;
  d.texte = std::move(t);
  d.voix = voix.empty() ? texte(tts, "voix") : voix;
  d.vitesse = vitesse == 0 ? nombre(tts, "vitesse") : vitesse;
  // Both volumes are percentages: 50 asked with a setting of 80 gives 40.
  d.volume = volume * nombre(tts, "volume") / 100;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (arret_) return;
    // force skips the configured limit but not placesFile, so forced texts also stop at 200.
    if (!force && file_.size() >= static_cast<size_t>(attenteMax)) return;
    if (file_.size() >= placesFile) return;
    file_.push_back(std::move(d));
  }
  cv_.notify_one();
}

void Voix::surEvt(const Evt& e) {
  // Sur le chemin de chaque événement : les réglages ne sont copiés que pour ce qui se lit.
  if (!e.user || (e.type != "chat" && e.type != "gift" && e.type != "follow")) return;
  if (!ctx_.magasin.reglageVrai("tts.actif")) return;
  Json tts = ctx_.magasin.reglage("tts").value_or(Json::object());
  std::optional<std::string> t;
  if (e.type == "chat") {
    if (vrai(tts, "chat")) t = messageALire(tts, e);
  } else if (e.type == "gift") {
    // Une série se remercie une fois, à son dernier message (la clôture sans
    // cadeau quand il y en a une), avec tout ce qu'elle a donné.
    if (vrai(tts, "cadeaux") && e.gift && !(e.gift->streak && !e.gift->end)) {
      // The event is const, so the total goes into a copy; a series totalling 12 is thanked for 12
      // gifts.
      Evt lu = e;
      lu.gift->count = lu.gift->total;
      t = remplirAvec(ctx_, texte(tts, "texteCadeau"), &lu, 1);
    }
  } else if (e.type == "follow") {
    if (vrai(tts, "follows")) t = remplirAvec(ctx_, texte(tts, "texteFollow"), &e, 1);
  }
  // Not forced, so dropped when the queue is full; speed 0 takes the setting and volume 100 leaves
  // the setting's volume as it is.
  if (t) dire(*t, "", false, 0, 100);
}

Json Voix::etat() const {
  std::lock_guard<std::mutex> g(mu_);
  return Json{{"enCours", enCours_}, {"attente", file_.size()}};
}

std::vector<VoixSysteme> Voix::liste() {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (voix_) return *voix_;
  }
  // Hors du verrou : la commande peut durer, etat() et dire() non.
  std::string brut = ctx_.plateforme.parole.listeVoix();
  std::vector<VoixSysteme> voix;
  std::erase(brut, '\r');
  std::stringstream lignes(brut);
  for (std::string ligne; std::getline(lignes, ligne);) {
    std::vector<std::string> parts;
    std::stringstream champs{std::string(rogner(ligne))};
    for (std::string p; std::getline(champs, p, '|');) parts.push_back(p);
    // Each line reads nom|langue|genre; genre may be missing, but a line without langue or with an
    // empty nom is skipped.
    if (parts.size() < 2 || parts[0].empty()) continue;
    voix.push_back({parts[0], parts[1], parts.size() > 2 ? parts[2] : ""});
  }
  // Une liste vide ne se garde pas : le prochain appel relit.
  if (!voix.empty()) {
    std::lock_guard<std::mutex> g(mu_);
    voix_ = voix;
  }
  return voix;
}

void Voix::vider() {
  {
    std::lock_guard<std::mutex> g(mu_);
    // Emptied before the process is stopped, so that the worker doesn't go on to an old text.
    file_.clear();
  }
  arreterProcessus();
}

void Voix::arreterProcessus() {
  std::lock_guard<std::mutex> g(mu_);
  if (canal_) canal_->arreter();
  canal_.reset();
}

bool Voix::prendre(DemandeVoix& d, bool attendre) {
  std::unique_lock<std::mutex> verrou(mu_);
  if (attendre) cv_.wait(verrou, [this] { return arret_ || !file_.empty(); });
  // After a wait, false can only mean that a stop was requested, which ends boucle.
  if (arret_ || file_.empty()) return false;
  d = std::move(file_.front());
  file_.pop_front();
  return true;
}

void Voix::traiter(const DemandeVoix& d) {
  {
    std::lock_guard<std::mutex> g(mu_);
    enCours_ = d.texte;
  }
  envoyer(d, "FINI", delaiFiniMs);
  std::lock_guard<std::mutex> g(mu_);
  enCours_.clear();
}

bool Voix::passe() {
  DemandeVoix d;
  if (!prendre(d, false)) return false;
  traiter(d);
  return true;
}

void Voix::boucle() {
  DemandeVoix d;
  while (prendre(d, true)) traiter(d);
}

std::shared_ptr<plateforme::Canal> Voix::lancer(std::string& erreur) {
  auto canal = ctx_.plateforme.parole.lancer(ctx_.dossierDonnees, erreur);
  if (!canal) return nullptr;
  {
    // Noté avant l'attente de PRET : vider() peut déjà le faire taire.
    std::lock_guard<std::mutex> g(mu_);
    if (arret_) {
      canal->arreter();
      erreur = "arrêt en cours";
      return nullptr;
    }
    canal_ = canal;
  }
  std::string ligne;
  if (canal->lireLigne(ligne, delaiPretMs) == plateforme::Canal::Lu::ligne && sansBOM(ligne) == "PRET")
    return canal;
  // On this failure canal_ still refers to the channel; envoyer clears it through
  // arreterProcessus.
  erreur = "le processus de parole s'est arrêté avant d'être prêt";
  return nullptr;
}

void Voix::envoyer(const DemandeVoix& d, const std::string& prefixe, int64_t delaiMs) {
  std::shared_ptr<plateforme::Canal> canal;
  {
    std::lock_guard<std::mutex> g(mu_);
    canal = canal_;
  }
  if (!canal) {
    std::string erreur;
    canal = lancer(erreur);
    if (!canal) {
      journal("voix : impossible de démarrer (%v)", erreur);
      arreterProcessus();
      return;
    }
  }
  if (canal->ecrireLigne(ligneDemande(d))) {
    // One deadline for all the lines read: after 30 s of other output, 60 s of the 90 remain.
    int64_t echeance = maintenant() + delaiMs;
    std::string ligne;
    while (true) {
      int64_t reste = echeance - maintenant();
      if (reste <= 0 || canal->lireLigne(ligne, reste) != plateforme::Canal::Lu::ligne) break;
      ligne = sansBOM(std::move(ligne));
      // ERREUR ends the request but keeps the process; lines with another start are ignored.
      if (ligne.starts_with(prefixe) || ligne.starts_with("ERREUR")) return;
    }
  }
  // Écriture refusée, sortie close ou délai passé : la demande est perdue,
  // la suivante relance un processus.
  arreterProcessus();
}

std::optional<std::string> reactionVoix(ContexteRegles& ctx, const Json& reaction, const Evt& e,
                                        int64_t fois) {
  std::string t = remplirAvec(ctx, texte(reaction, "texte"), &e, fois);
  ctx.voix.dire(t, texte(reaction, "voix"), true, nombre(reaction, "vitesse"),
                nombreOuDefaut(reaction, "volume", 100));
  return std::nullopt;
}

}  // namespace kyv
