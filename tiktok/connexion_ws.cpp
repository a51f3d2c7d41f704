/*
 * Opens a WebSocket in clear or over TLS, then reads it message by message under a deadline.
 * ouvrir has to succeed before lire, since it fills one of the two optional streams that later
 * calls use. Each asynchronous Beast operation runs through executerOperation on the object's own
 * io_context, which gives callers blocking calls that another thread can interrupt with fermer.
 * Results travel back in FinSession, where a refused key, a network failure and a close frame are
 * kept apart.
 */
#include "tiktok/connexion_ws.h"

#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <variant>

#include "core/adresse.h"
#include "core/operation_beast.h"
#include "core/tls_beast.h"
#include "tiktok/connexion.h"

namespace kyv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Le genre de l'échec, jamais le texte de la bibliothèque (il pourrait citer l'adresse).
void noterEchec(const beast::error_code& ec, FinSession& fin, bool reseau) {
  // `reseau` is recorded even for a timeout: a connect that runs out of time gives "délai dépassé"
  // with reseau true.
  fin.reseau = reseau;
  if (ec == beast::error::timeout)
    fin.erreur = "délai dépassé";
  else if (reseau)
    fin.erreur = "service injoignable";
  else
    fin.erreur = "connexion coupée";
}

}  // namespace

// The io_context is declared first so that it is destroyed last, after the streams that depend on
// it.
struct FluxWs::Etat {
  asio::io_context ioc;
  std::optional<ws::stream<beast::tcp_stream>> clair;
  std::optional<ws::stream<beast::ssl_stream<beast::tcp_stream>>> tls;
  std::atomic<bool> ferme{false};

  // Requires one stream to be filled: with neither, this would dereference an empty optional.
  beast::tcp_stream& bas() { return clair ? beast::get_lowest_layer(*clair) : beast::get_lowest_layer(*tls); }
};

FluxWs::FluxWs() : e_(std::make_unique<Etat>()) {}
FluxWs::~FluxWs() = default;

bool FluxWs::ouvrir(const std::string& adresse, const std::string& agent, int64_t delaiMs, FinSession& fin) {
  auto a = lireAdresse(adresse);
  if (!a || (a->schema != "ws" && a->schema != "wss") || a->hote.empty()) {
    fin.erreur = "adresse du service invalide";
    return false;
  }
  bool securise = a->schema == "wss";
  std::string port = a->port.empty() ? (securise ? "443" : "80") : a->port;
  // The delay is rearmed before each step rather than shared. With 10 000 ms, a wss address may
  // spend up to 10 s on each of TCP, TLS and the WebSocket handshake, so 30 s over the three.
  auto delai = std::chrono::milliseconds(delaiMs);

  tcp::resolver resolveur(e_->ioc);
  beast::error_code ec;
  auto resultats = resolveur.resolve(a->hote, port, tcp::resolver::numeric_service, ec);
  if (ec || resultats.empty()) {
    noterEchec(ec, fin, true);
    return false;
  }
  if (securise)
    e_->tls.emplace(e_->ioc, contexteTLS());
  else
    e_->clair.emplace(e_->ioc);
  auto& bas = e_->bas();
  bas.expires_after(delai);
  if ((ec = executerOperation(e_->ioc, [&](auto f) { bas.async_connect(resultats, f); }))) {
    noterEchec(ec, fin, true);
    return false;
  }
  auto options = [&](auto& flux) {
    flux.set_option(ws::stream_base::decorator(
        [agent](ws::request_type& rq) { rq.set(beast::http::field::user_agent, agent); }));
    flux.read_message_max(32u * 1024 * 1024);
    flux.auto_fragment(false);
  };
  ws::response_type reponse;
  std::string hote = a->hotePort();
  std::string cible = a->cible();
  if (securise) {
    // Must come before the TLS handshake, because the server name travels in its first message.
    nommerPairTLS(e_->tls->next_layer().native_handle(), a->hote);
    bas.expires_after(delai);
    if ((ec = executerOperation(
             e_->ioc, [&](auto f) { e_->tls->next_layer().async_handshake(ssl::stream_base::client, f); }))) {
      noterEchec(ec, fin, false);
      return false;
    }
    options(*e_->tls);
    bas.expires_after(delai);
    ec = executerOperation(e_->ioc, [&](auto f) { e_->tls->async_handshake(reponse, hote, cible, f); });
  } else {
    options(*e_->clair);
    bas.expires_after(delai);
    ec = executerOperation(e_->ioc, [&](auto f) { e_->clair->async_handshake(reponse, hote, cible, f); });
  }
  if (ec) {
    // When the server declines the upgrade, its HTTP status is left in `reponse`. A 401 sets
    // cleRefusee and leaves fin.erreur untouched; a 500 is reported as "connexion coupée".
    int statut = reponse.result_int();
    fin.cleRefusee = statut == 401 || statut == 403;
    if (!fin.cleRefusee) noterEchec(ec, fin, false);
    return false;
  }
  // Les délais de lecture viennent de lire() ; le délai TCP de Beast est coupé.
  bas.expires_never();
  return true;
}

bool FluxWs::lire(std::string& trame, int64_t delaiMs, size_t tailleMax, FinSession& fin) {
  // After fermer, this returns at once and leaves `fin` as the caller passed it.
  if (e_->ferme) return false;
  beast::flat_buffer tampon;
  auto& bas = e_->bas();
  // The deadline is set anew for each message and covers the whole of it, not each fragment.
  bas.expires_after(std::chrono::milliseconds(delaiMs));
  beast::error_code ec;
  if (e_->clair) {
    e_->clair->read_message_max(tailleMax);
    ec = executerOperation(e_->ioc, [&](auto f) { e_->clair->async_read(tampon, f); });
  } else {
    e_->tls->read_message_max(tailleMax);
    ec = executerOperation(e_->ioc, [&](auto f) { e_->tls->async_read(tampon, f); });
  }
  if (!ec) {
    trame = beast::buffers_to_string(tampon.data());
    return true;
  }
  // Une trame de fermeture reçue est la parole du service, même quand la
  // connexion tombe avant la fin de la poignée de main (reset, fin sans réponse lue).
  const auto& raison = e_->clair ? e_->clair->reason() : e_->tls->reason();
  // Example: a close frame with code 1000 followed by a reset still yields code 1000 and
  // "fermeture", not "connexion coupée".
  if (ec == ws::error::closed || raison.code != ws::close_code::none) {
    fin.code = raison.code;
    fin.raison = std::string(raison.reason.data(), raison.reason.size());
    fin.erreur = "fermeture";
  } else {
    noterEchec(ec, fin, false);
  }
  return false;
}

void FluxWs::fermer() {
  // The flag is raised before the close is posted, so a later lire stops even if the close has not
  // run yet. Repeated calls post nothing more. The close runs on the thread driving the
  // io_context, and the pending operation then ends with an error.
  if (e_->ferme.exchange(true)) return;
  // Depuis un autre fil : l'annulation passe par l'io_context de la connexion.
  asio::post(e_->ioc, [this] {
    beast::error_code ec;
    if (e_->clair || e_->tls) e_->bas().socket().close(ec);
  });
}

}  // namespace kyv
