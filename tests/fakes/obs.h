// Faux OBS Studio : un serveur obs-websocket 5 sur 127.0.0.1. Il envoie Hello
// (avec défi et sel quand il a un mot de passe), vérifie l'authentification
// d'Identify, note chaque requête et y répond comme OBS (scènes, scène du
// programme, éléments de scène). Un fil par faux, qui sert toutes les connexions.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/accesseurs.h"
#include "core/base64.h"
#include "core/json.h"

namespace kyv::test {

// Runs a small obs-websocket server on a thread of its own, so that a test can point a client at
// port() and then inspect what arrived. The accept loop starts one session coroutine per
// connection, which goes through the HTTP upgrade, Hello, Identify and Identified, then answers
// requests one at a time through repondre. Sockets and the session list are touched only on the
// io_context thread, which is why the destructor and couper post their work there. Settings and
// records shared with the test thread are guarded by mu_, and the waiting method is woken by cv_
// when a request is logged.
class FauxOBS {
 public:
  struct Requete {
    std::string type;
    Json donnees;
  };

  // Mot de passe vide : Hello sans bloc d'authentification.
  explicit FauxOBS(std::string motDePasse = "") : motDePasse_(std::move(motDePasse)) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    accepteur_.open(tcp::v4());
    accepteur_.set_option(tcp::acceptor::reuse_address(true));
    // Port 0 lets the system pick a free port, so several fakes can run side by side. The real
    // number can be read back only after the bind.
    accepteur_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    accepteur_.listen();
    port_ = accepteur_.local_endpoint().port();
    // Spawned before the thread starts: the pending accept is what gives run() work, without which
    // it would return at once. port_ is also set by then, so port() needs no lock.
    asio::co_spawn(ioc_, accepter(), asio::detached);
    fil_ = std::thread([this] { ioc_.run(); });
  }

  ~FauxOBS() {
    // The closing is posted because the acceptor and sessions belong to the io_context thread. The
    // join must come before the members are destroyed, since the coroutines use them.
    boost::asio::post(ioc_, [this] {
      boost::system::error_code ignore;
      accepteur_.close(ignore);
      fermerTout();
      ioc_.stop();
    });
    fil_.join();
  }
  FauxOBS(const FauxOBS&) = delete;
  FauxOBS& operator=(const FauxOBS&) = delete;

  int port() const { return port_; }

  // Both values change under one lock, so no reply can mix the new list with the old current
  // scene. Nothing checks that courante is in noms.
  void scenes(std::vector<std::string> noms, std::string courante) {
    std::lock_guard<std::mutex> g(mu_);
    scenes_ = std::move(noms);
    courante_ = std::move(courante);
  }
  // Un événement part avant chaque réponse : le client doit le sauter.
  void evenementAvantReponse(bool oui) {
    std::lock_guard<std::mutex> g(mu_);
    evenement_ = oui;
  }
  // OBS relancé : les connexions ouvertes tombent, l'écoute reste.
  void couper() {
    std::mutex m;
    std::condition_variable cv;
    bool fait = false;
    // The lambda captures locals by reference, so couper must not return before it has run; the
    // flag covers the case where it finishes before the wait begins. Calling couper from the
    // fake's own thread would block forever, as that thread would be waiting for itself.
    boost::asio::post(ioc_, [&] {
      fermerTout();
      std::lock_guard<std::mutex> g(m);
      fait = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return fait; });
  }

  std::vector<Requete> requetes() const {
    std::lock_guard<std::mutex> g(mu_);
    return requetes_;
  }
  // Le `d` de chaque Identify reçu.
  std::vector<Json> identifications() const {
    std::lock_guard<std::mutex> g(mu_);
    return identifications_;
  }
  int connexions() const {
    std::lock_guard<std::mutex> g(mu_);
    return connexions_;
  }
  // Le sous-protocole demandé à chaque poignée de main.
  std::vector<std::string> sousProtocoles() const {
    std::lock_guard<std::mutex> g(mu_);
    return sousProtocoles_;
  }
  // Attend que `n` requêtes soient arrivées (d'une tâche de fond) ; faux
  // après 10 s réelles, garde-fou pour qu'un test en échec ne pende pas.
  bool attendreRequetes(size_t n) {
    std::unique_lock<std::mutex> l(mu_);
    // The count runs from construction and is never reset: after two requests, waiting for one
    // more means passing n = 3. On return the request is logged, but its reply may not have been
    // sent yet.
    return cv_.wait_for(l, std::chrono::seconds(10), [&] { return requetes_.size() >= n; });
  }

  // Challenge and salt are constants, the same for every connection, so the expected answer
  // depends on the password alone. They are hashed as base64 text and are not decoded first.
  static constexpr const char* defi = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";
  static constexpr const char* sel = "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=";

  // Calcul indépendant de celui du client.
  static std::string attendue(const std::string& motDePasse) {
    auto sha = [](const std::string& s) {
      unsigned char h[32];
      unsigned int n = 0;
      EVP_Digest(s.data(), s.size(), h, &n, EVP_sha256(), nullptr);
      // The digest is raw bytes and may contain zeros, so the string is built with its length n,
      // 32 for SHA-256.
      return std::string(reinterpret_cast<char*>(h), n);
    };
    // Two rounds: base64(sha256(password + salt)) gives a 44-character text, the challenge is
    // appended to it, and the whole is hashed and encoded again.
    return encoderBase64(sha(encoderBase64(sha(motDePasse + sel)) + defi));
  }

 private:
  using Flux = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

  void fermerTout() {
    // The list holds weak pointers, so it does not keep finished sessions alive; those are skipped
    // here. Closing the TCP layer directly sends no WebSocket close frame, and the session's
    // pending operation fails, which ends it through its catch.
    for (auto& w : sessions_)
      if (auto s = w.lock()) {
        boost::system::error_code ignore;
        s->next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignore);
        s->next_layer().close(ignore);
      }
    sessions_.clear();
  }

  boost::asio::awaitable<void> accepter() {
    namespace asio = boost::asio;
    while (true) {
      boost::system::error_code ec;
      // redirect_error turns a failure into ec instead of an exception, so closing the acceptor
      // ends the loop quietly.
      auto s = co_await accepteur_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      auto flux = std::make_shared<Flux>(std::move(s));
      sessions_.push_back(flux);
      asio::co_spawn(ioc_, session(flux), asio::detached);
    }
  }

  boost::asio::awaitable<void> ecrire(Flux& f, const Json& j) {
    f.text(true);
    // The text returned by dump() is a temporary that lives until the end of this co_await
    // expression, hence for the whole write. Splitting the statement would need a named string.
    co_await f.async_write(boost::asio::buffer(j.dump()), boost::asio::use_awaitable);
  }

  boost::asio::awaitable<Json> lire(Flux& f) {
    boost::beast::flat_buffer b;
    co_await f.async_read(b, boost::asio::use_awaitable);
    // With the last argument false, invalid JSON gives a discarded value instead of throwing.
    // Callers detect it with is_object().
    co_return Json::parse(boost::beast::buffers_to_string(b.data()), nullptr, false);
  }

  boost::asio::awaitable<void> session(std::shared_ptr<Flux> f) {
    namespace beast = boost::beast;
    namespace ws = beast::websocket;
    try {
      beast::http::request<beast::http::string_body> rq;
      beast::flat_buffer tampon;
      // The upgrade request is read by hand so its subprotocol header can be recorded;
      // async_accept below then takes the parsed request instead of reading one. A connection that
      // never sends a full request is therefore not counted.
      co_await beast::http::async_read(f->next_layer(), tampon, rq, boost::asio::use_awaitable);
      {
        std::lock_guard<std::mutex> g(mu_);
        ++connexions_;
        sousProtocoles_.push_back(std::string(rq[beast::http::field::sec_websocket_protocol]));
      }
      f->set_option(ws::stream_base::decorator([](ws::response_type& r) {
        r.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
      }));
      co_await f->async_accept(rq, boost::asio::use_awaitable);

      Json hello = {{"op", 0}, {"d", {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}}}};
      if (!motDePasse_.empty()) hello["d"]["authentication"] = {{"challenge", defi}, {"salt", sel}};
      co_await ecrire(*f, hello);

      Json identify = co_await lire(*f);
      // A message that is not an object is still recorded, as an empty one, before being refused.
      Json d = identify.is_object() ? identify.value("d", Json::object()) : Json::object();
      {
        std::lock_guard<std::mutex> g(mu_);
        identifications_.push_back(d);
      }
      bool ok = identify.is_object() && identify.value("op", -1) == 1;
      // A missing authentication field reads as an empty string, which cannot equal the
      // 44-character expected value. Without a password, whatever the client sends there is
      // ignored.
      if (!motDePasse_.empty()) ok = ok && d.value("authentication", "") == attendue(motDePasse_);
      if (!ok) {
        // Comme OBS : fermeture 4009, « Authentication failed ».
        co_await f->async_close(ws::close_reason(static_cast<ws::close_code>(4009), "Authentication failed."),
                                boost::asio::use_awaitable);
        co_return;
      }
      Json identified = {{"op", 2}, {"d", {{"negotiatedRpcVersion", 1}}}};
      co_await ecrire(*f, identified);

      while (true) {
        Json m = co_await lire(*f);
        // Opcode 6 is a request. Anything else, including invalid JSON or a message without op, is
        // skipped with no reply.
        if (!m.is_object() || m.value("op", -1) != 6) continue;
        Json rd = m["d"];
        Json reponse = repondre(rd.value("requestType", ""), rd.value("requestData", Json::object()));
        reponse["requestType"] = rd.value("requestType", "");
        // The identifier is echoed so the client can match the reply to its request.
        reponse["requestId"] = rd.value("requestId", "");
        bool evenement;
        {
          std::lock_guard<std::mutex> g(mu_);
          // The flag is copied so that mu_ is released before the writes; no lock may be held
          // across a co_await, as the thread goes on to serve other sessions meanwhile.
          evenement = evenement_;
        }
        // Pas de liste d'initialisation dans un co_await (g++ 12 la compile mal).
        if (evenement) {
          // The event names a scene of its own and leaves courante_ alone, so a client that took
          // it for the reply would get a different scene name.
          Json evt = {{"op", 5},
                      {"d",
                       {{"eventType", "CurrentProgramSceneChanged"},
                        {"eventIntent", 4},
                        {"eventData", {{"sceneName", "ailleurs"}}}}}};
          co_await ecrire(*f, evt);
        }
        Json r7 = {{"op", 7}, {"d", reponse}};
        co_await ecrire(*f, r7);
      }
    } catch (const std::exception&) {
      // Connexion fermée par le client ou par couper().
    }
  }

  // Réponse (requestStatus, responseData) à une requête, notée d'abord.
  Json repondre(const std::string& type, const Json& donnees) {
    std::lock_guard<std::mutex> g(mu_);
    // Logged before the type is examined, so refused requests count too. mu_ stays held until the
    // return, so a woken waiter proceeds only once any scene change is done.
    requetes_.push_back({type, donnees});
    cv_.notify_all();
    auto ok = [](Json data) {
      Json r = {{"requestStatus", {{"result", true}, {"code", 100}}}};
      // Null data leaves responseData out of the reply altogether.
      if (!data.is_null()) r["responseData"] = std::move(data);
      return r;
    };
    auto echec = [](int code, const std::string& commentaire) {
      return Json{{"requestStatus", {{"result", false}, {"code", code}, {"comment", commentaire}}}};
    };
    if (type == "GetSceneList") {
      // Indexes follow the order given to scenes(): with {"A", "B"}, A gets 0 and B gets 1.
      Json liste = Json::array();
      for (size_t i = 0; i < scenes_.size(); ++i)
        liste.push_back({{"sceneIndex", static_cast<int>(i)}, {"sceneName", scenes_[i]}});
      return ok({{"currentProgramSceneName", courante_}, {"scenes", liste}});
    }
    if (type == "GetCurrentProgramScene")
      return ok({{"currentProgramSceneName", courante_}, {"sceneName", courante_}});
    std::string scene = texte(donnees, "sceneName");
    bool connue = std::find(scenes_.begin(), scenes_.end(), scene) != scenes_.end();
    if (type == "SetCurrentProgramScene" || type == "GetSceneItemId" || type == "SetSceneItemEnabled") {
      // These three types share one check, so an unknown scene fails with 600 before anything
      // changes. Only SetCurrentProgramScene alters state: the item id is 12 for any source, and
      // SetSceneItemEnabled is just acknowledged.
      if (!connue) return echec(600, "No source was found by the name of `" + scene + "`.");
      if (type == "SetCurrentProgramScene") courante_ = scene;
      if (type == "GetSceneItemId") return ok({{"sceneItemId", 12}});
      return ok(nullptr);
    }
    return echec(204, "Your request type is not valid.");
  }

  std::string motDePasse_;
  boost::asio::io_context ioc_;
  // Built from ioc_, which must therefore stay declared above it.
  boost::asio::ip::tcp::acceptor accepteur_{ioc_};
  int port_ = 0;
  std::thread fil_;
  std::list<std::weak_ptr<Flux>> sessions_;  // sur le fil du faux

  // Guards the fields below it, and is mutable so the const getters can lock it. They return
  // copies, which stay valid while the server keeps recording.
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> scenes_;
  std::string courante_;
  bool evenement_ = false;
  std::vector<Requete> requetes_;
  std::vector<Json> identifications_;
  std::vector<std::string> sousProtocoles_;
  int connexions_ = 0;
};

}  // namespace kyv::test
