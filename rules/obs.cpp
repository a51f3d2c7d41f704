/*
 * Controls OBS through its WebSocket server, one exchange at a time. Everything sent after the
 * opening goes through requete, which takes mu_, obtains a connection from connecter, sends a
 * message and reads until the reply bearing its id. connecter keeps the open connection while the
 * settings are unchanged, and otherwise has ouvrir connect and authenticate. action and scenes are
 * built on requete and must be called without mu_ held. Failures travel as Erreur, which action
 * turns into text.
 */
#include "rules/obs.h"

#include <openssl/evp.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>

#include "core/accesseurs.h"
#include "core/base64.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/operation_beast.h"
#include "core/texte.h"
#include "platform/secrets.h"
#include "rules/contexte.h"
#include "rules/execution.h"

namespace kyv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr int portUsineOBS = 4455;
constexpr auto delaiPoigneeDeMain = std::chrono::seconds(4);
constexpr auto delaiReponse = std::chrono::seconds(5);

const char* const injoignable = "OBS ne répond pas (active le serveur WebSocket dans OBS › Outils)";
const char* const incorrect = "OBS ne répond pas correctement";
const char* const motDePasseRefuse = "OBS a refusé le mot de passe";
const char* const arretEnCours = "SOLK s'arrête : action OBS abandonnée";

// Returns the raw digest, which may contain zero bytes, hence the string built with an explicit
// length.
std::string sha256(const std::string& octets) {
  unsigned char sortie[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(octets.data(), octets.size(), sortie, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(sortie), n);
}

// Un message illisible compte comme un objet sans `op`.
Json decoderMessage(const std::string& trame) {
  auto j = decoder(trame);
  return j && j->is_object() ? *j : Json::object();
}

}  // namespace

std::string authentificationOBS(const std::string& motDePasse, const std::string& sel,
                                const std::string& defi) {
  std::string secret = encoderBase64(sha256(motDePasse + sel));
  return encoderBase64(sha256(secret + defi));
}

// ioc is declared before flux because the stream is built on it and must be destroyed first. No
// method here sets a deadline: callers set it through bas(), so several operations can share one.
struct OBS::Connexion {
  asio::io_context ioc;
  ws::stream<beast::tcp_stream> flux{ioc};
  std::string cle;  // hôte, port et mot de passe de l'ouverture

  beast::tcp_stream& bas() { return beast::get_lowest_layer(flux); }

  // Reads one complete message; trame is left untouched on failure.
  beast::error_code lire(std::string& trame) {
    beast::flat_buffer tampon;
    auto ec = executerOperation(ioc, [&](auto f) { flux.async_read(tampon, f); });
    if (!ec) trame = beast::buffers_to_string(tampon.data());
    return ec;
  }
  beast::error_code ecrire(const std::string& trame) {
    flux.text(true);
    return executerOperation(ioc, [&](auto f) { flux.async_write(asio::buffer(trame), f); });
  }
  // Cuts the TCP link without the WebSocket closing handshake, so it never waits for a peer that
  // may be gone.
  void fermer() {
    beast::error_code ignore;
    bas().socket().shutdown(tcp::socket::shutdown_both, ignore);
    bas().close();
  }
};

OBS::OBS(ContexteRegles& ctx) : ctx_(ctx) {}

// Takes no lock, so no other thread may still be inside requete when the object is destroyed.
OBS::~OBS() {
  if (conn_) conn_->fermer();
}

void OBS::oublier() {
  if (conn_) conn_->fermer();
  conn_.reset();
}

OBS::Connexion& OBS::connecter() {
  HotePort a = hotePortReglages(ctx_.magasin, "plugins.obs", portUsineOBS);
  std::string motDePasse = secretLire(ctx_.coffre, "obs");
  // Des réglages changés depuis l'ouverture rouvrent la connexion : sinon le
  // test de la page validerait l'ancien OBS ou l'ancien mot de passe.
  std::string cle = a.hote + '\n' + a.port + '\n' + motDePasse;
  if (conn_ && conn_->cle == cle) return *conn_;
  // A connection opened with older settings is dropped even when the pause then refuses to open a
  // new one.
  oublier();
  // The key includes host, port and password, so it changes as soon as one of the settings is
  // corrected.
  if (auto message = pause_.enCours(cle)) throw Erreur(400, *message);
  try {
    return ouvrir(cle, a, motDePasse);
  } catch (const Erreur& e) {
    pause_.noter(cle, e.what());
    throw;
  }
}

OBS::Connexion& OBS::ouvrir(const std::string& cle, const HotePort& a, const std::string& motDePasse) {
  if (a.port.empty()) throw Erreur(400, injoignable);

  // The new connection stays local until Identified arrives; a failure on the way leaves conn_
  // empty, never half opened.
  auto c = std::make_unique<Connexion>();
  c->cle = cle;
  {
    // Résolution, connexion et poignée de main tiennent dans les 4 s.
    auto fin = std::chrono::steady_clock::now() + delaiPoigneeDeMain;
    auto adresses = resoudreAvant(a.hote, a.port, fin);
    if (!adresses) throw Erreur(400, injoignable);
    // The deadline is a fixed instant: if resolution took 3 s, connection and handshake have 1 s
    // left.
    c->bas().expires_at(fin);
    if (executerOperation(c->ioc, [&](auto f) { c->bas().async_connect(*adresses, f); }))
      throw Erreur(400, injoignable);
    // Asks for the JSON form of the protocol. It must be set before the handshake, since the
    // decorator acts on the upgrade request.
    c->flux.set_option(ws::stream_base::decorator([](ws::request_type& rq) {
      rq.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
    }));
    c->flux.read_message_max(16u * 1024 * 1024);
    // An IPv6 address needs brackets to separate it from the port: "::1" with port 4455 gives
    // "[::1]:4455".
    std::string hote = a.hote.find(':') != std::string::npos ? "[" + a.hote + "]" : a.hote;
    hote += ":" + a.port;
    if (executerOperation(c->ioc, [&](auto f) { c->flux.async_handshake(hote, "/", f); })) {
      c->fermer();
      throw Erreur(400, injoignable);
    }
  }

  // Hello puis Identified, dans les mêmes 5 s.
  c->bas().expires_after(delaiReponse);
  std::string trame;
  std::optional<Json> hello;
  if (!c->lire(trame)) hello = decoder(trame);
  if (!hello) {
    c->fermer();
    throw Erreur(400, incorrect);
  }
  // Aucun abonnement aux événements (0) : rien ne s'entasse entre deux requêtes.
  Json identify = {{"op", 1}, {"d", {{"rpcVersion", 1}, {"eventSubscriptions", 0}}}};
  // OBS sends this object only when it requires a password; otherwise Identify goes out without
  // proof.
  if (const Json* auth = chemin(*hello, "d.authentication"); auth && auth->is_object())
    identify["d"]["authentication"] =
        authentificationOBS(motDePasse, texte(*auth, "salt"), texte(*auth, "challenge"));
  if (c->ecrire(encoder(identify))) {
    c->fermer();
    throw Erreur(400, incorrect);
  }
  // OBS closes the connection on a wrong proof, so a failed read counts as a refusal, just like a
  // reply other than op 2.
  if (c->lire(trame) || entier(decoderMessage(trame), "op") != 2) {
    c->fermer();
    throw Erreur(400, motDePasseRefuse);
  }
  // The connection now stays open while idle; requete sets a new deadline for each exchange.
  c->bas().expires_never();
  conn_ = std::move(c);
  return *conn_;
}

std::optional<Json> OBS::requete(const std::string& type, const Json& donnees) {
  std::lock_guard<std::mutex> g(mu_);
  // À l'arrêt, les actions en file ne font plus attendre : les écritures passent avant.
  if (ctx_.executeur.arretDemande()) throw Erreur(400, arretEnCours);
  // A dead link shows only when writing or reading, hence the second try. If just the reply was
  // lost, the request is sent twice, so it must bear repetition. A refusal by OBS throws out of
  // the loop and is not retried.
  for (int essai = 0; essai < 2; ++essai) {
    Connexion& c = connecter();  // son échec est rendu tout de suite
    std::string id = "kyv" + std::to_string(++n_);
    Json msg = {{"op", 6}, {"d", {{"requestType", type}, {"requestId", id}, {"requestData", donnees}}}};
    c.bas().expires_after(delaiReponse);
    if (!c.ecrire(encoder(msg))) {
      // One deadline covers all the reads below, so unrelated messages do not prolong the wait.
      c.bas().expires_after(delaiReponse);
      std::string trame;
      while (!c.lire(trame)) {
        Json m = decoderMessage(trame);
        if (entier(m, "op") != 7 || texte(m, "d.requestId") != id) continue;  // événements et autres
        // OBS has answered, so the connection is kept even when the answer is a refusal.
        c.bas().expires_never();
        if (vrai(m, "d.requestStatus.result")) {
          const Json* r = chemin(m, "d.responseData");
          if (r && r->is_object()) return *r;
          return std::nullopt;
        }
        throw Erreur(400, "OBS : " + texte(m, "d.requestStatus.comment"));
      }
    }
    // Connexion morte (OBS relancé, délai dépassé) : un essai de plus sur une neuve.
    oublier();
  }
  throw Erreur(400, "OBS ne répond plus");
}

std::optional<std::string> OBS::action(const Json& reaction) {
  try {
    std::string a = texte(reaction, "action");
    if (a == "scene") {
      requete("SetCurrentProgramScene", {{"sceneName", texte(reaction, "scene")}});
      return std::nullopt;
    }
    if (a != "source") return std::string("action OBS inconnue");
    std::string scene = texte(reaction, "scene");
    // The current scene is resolved to a name once, so the later reset acts on the same scene even
    // if the program has switched meanwhile.
    if (scene.empty()) {
      auto r = requete("GetCurrentProgramScene", Json::object());
      if (r) scene = texte(*r, {"currentProgramSceneName", "sceneName"});
    }
    auto r = requete("GetSceneItemId", {{"sceneName", scene}, {"sourceName", texte(reaction, "source")}});
    int64_t item = r ? entier(*r, "sceneItemId") : 0;
    bool voulu = vraiOuDefaut(reaction, "visible", true);
    requete("SetSceneItemEnabled",
            {{"sceneName", scene}, {"sceneItemId", item}, {"sceneItemEnabled", voulu}});
    double duree = nombre(reaction, "duree");
    // NaN already fails the first test; infinity passes it and is stopped by isfinite before the
    // conversion to milliseconds.
    if (duree > 0 && std::isfinite(duree)) {
      // Computed before the task is queued, so time spent in the queue does not lengthen the
      // effect. The task captures this, so the OBS object must outlive it.
      int64_t echeance = maintenant() + msDe(duree);
      // L'action rend la main ; la remise attend son tour comme toute requête.
      ctx_.executeur.tache([this, echeance, scene, item, voulu] {
        // When the sleep returns false the reset is dropped and the source keeps its state.
        if (!ctx_.executeur.dormirJusqua(echeance)) return;
        try {
          requete("SetSceneItemEnabled",
                  {{"sceneName", scene}, {"sceneItemId", item}, {"sceneItemEnabled", !voulu}});
        } catch (const std::exception&) {
          // Une remise ratée reste silencieuse.
        }
      });
    }
    return std::nullopt;
  } catch (const Erreur& e) {
    return std::string(e.what());
  }
}

std::vector<std::string> OBS::scenes() {
  std::vector<std::string> noms;
  auto r = requete("GetSceneList", Json::object());
  // A reply without data or without a scene array gives an empty list, not an error.
  if (!r) return noms;
  const Json* liste = chemin(*r, "scenes");
  if (!liste || !liste->is_array()) return noms;
  for (const Json& s : *liste) noms.push_back(texte(s, "sceneName"));
  return noms;
}

// ctx is captured by reference and must outlive the handler; ctx.obs is looked up at each call.
// The event and the count are ignored: one call performs one action.
void brancherOBS(ContexteRegles& ctx) {
  ctx.executeur.brancher(
      "obs", [&ctx](const Json& reaction, const Evt&, int64_t) { return ctx.obs.action(reaction); });
}

}  // namespace kyv
