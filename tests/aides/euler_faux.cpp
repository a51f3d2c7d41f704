/*
 * Plays a scripted WebSocket server on a loopback port, one connection at a time, on its own
 * thread. Each accepted connection takes the next scenario, which either refuses the upgrade with
 * an HTTP status or sends its frames and then ends the connection in the chosen way. The test
 * thread shares only the recorded targets, under a mutex, and the stop flag. Destruction must
 * raise that flag before the connection that wakes accept(), then join.
 */
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "fakes/euler.h"

namespace kyv::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ws = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// La trame de fermeture écrite à la main (serveur : sans masque), puis la
// connexion TCP quittée sans attendre la réponse du client. Le reset attend que
// le client ait accusé réception de la trame : sinon il l'effacerait en route.
void fermerSansPoigneeDeMain(tcp::socket& sock, const FauxEuler::Scenario& s) {
  // 0x88 is FIN plus opcode 8, then comes the payload length, then the code in big-endian order:
  // 1000 is sent as 03 E8. A control frame holds at most 125 bytes, so `raison` must fit in 123.
  std::string trame{'\x88', static_cast<char>(2 + s.raison.size()), static_cast<char>(s.code >> 8),
                    static_cast<char>(s.code & 0xff)};
  trame += s.raison;
  beast::error_code ec;
  sock.set_option(tcp::no_delay(true), ec);
  asio::write(sock, asio::buffer(trame), ec);
  // SIOCOUTQ gives the bytes not yet acknowledged. After 2000 pauses of 1 ms, about two seconds,
  // the socket is closed anyway.
  for (int i = 0, enAttente = 1; i < 2000 && enAttente > 0; ++i) {
    if (::ioctl(sock.native_handle(), SIOCOUTQ, &enAttente) != 0) break;
    if (enAttente > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A zero linger turns close() into a TCP reset.
  if (s.apres == FauxEuler::Scenario::Apres::Coupure) sock.set_option(asio::socket_base::linger(true, 0), ec);
  sock.close(ec);
}

}  // namespace

struct FauxEuler::Etat {
  std::vector<Scenario> scenarios;
  size_t suivant = 0;
  asio::io_context ioc;
  // Port 0 lets the kernel choose. The socket listens from construction, so a client may connect
  // before the thread reaches accept().
  tcp::acceptor accepteur{ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  mutable std::mutex mu;
  std::vector<std::string> cibles;
  std::thread fil;
  std::atomic<bool> arret{false};

  void servir() {
    for (;;) {
      beast::error_code ec;
      tcp::socket sock(ioc);
      accepteur.accept(sock, ec);
      if (ec || arret) return;
      // The last scenario repeats: with two of them, connections get 0, 1, 1, 1. The list must not
      // be empty, or size() - 1 would wrap around.
      const Scenario& s = scenarios[std::min(suivant++, scenarios.size() - 1)];
      beast::flat_buffer tampon;
      http::request<http::string_body> rq;
      http::read(sock, tampon, rq, ec);
      if (ec) continue;
      {
        std::lock_guard l(mu);
        // Recorded before any answer is sent, so a client that has its response will find its
        // target in cibles().
        cibles.push_back(std::string(rq.target()));
      }
      if (s.refus) {
        http::response<http::string_body> rep{static_cast<http::status>(s.refus), rq.version()};
        rep.body() = "refus";
        rep.prepare_payload();
        http::write(sock, rep, ec);
        continue;
      }
      ws::stream<tcp::socket> flux(std::move(sock));
      // The request was already consumed to record its target, so it is handed over; otherwise
      // accept() would wait for another one.
      flux.accept(rq, ec);
      if (ec) continue;
      for (const auto& t : s.trames) {
        flux.text(true);
        flux.write(asio::buffer(t), ec);
      }
      if (s.tenirMs > 0) {
        // Rien n'est lu avant le délai, sauf si le client part (fermeture ou coupure).
        pollfd p{flux.next_layer().native_handle(), POLLIN, 0};
        if (::poll(&p, 1, s.tenirMs) > 0) {
          beast::flat_buffer b;
          flux.read(b, ec);
          continue;
        }
      }
      if (s.apres != Scenario::Apres::Poignee) {
        fermerSansPoigneeDeMain(flux.next_layer(), s);
        continue;
      }
      ws::close_reason raison;
      raison.code = s.code;
      raison.reason = s.raison;
      flux.close(raison, ec);
      // Attend la réponse du client à la fermeture.
      beast::flat_buffer b;
      flux.read(b, ec);
    }
  }
};

FauxEuler::FauxEuler(Scenario s) : FauxEuler(std::vector<Scenario>{std::move(s)}) {}

FauxEuler::FauxEuler(std::vector<Scenario> scenarios) : e_(std::make_unique<Etat>()) {
  e_->scenarios = std::move(scenarios);
  // Guarantees the non-empty list that servir() relies on, before the thread starts.
  if (e_->scenarios.empty()) e_->scenarios.emplace_back();
  e_->fil = std::thread([this] { e_->servir(); });
}

FauxEuler::~FauxEuler() {
  beast::error_code ec;
  e_->arret = true;
  // accept() bloquant : une connexion de courtoisie le libère.
  asio::io_context ioc;
  tcp::socket reveil(ioc);
  reveil.connect(e_->accepteur.local_endpoint(), ec);
  // If a scenario is still running, the wake-up connection waits in the queue and join() lasts
  // until that scenario ends.
  e_->fil.join();
}

std::string FauxEuler::adresse() const {
  return "ws://127.0.0.1:" + std::to_string(e_->accepteur.local_endpoint().port()) + "/flux";
}

std::vector<std::string> FauxEuler::cibles() const {
  std::lock_guard l(e_->mu);
  return e_->cibles;
}

}  // namespace kyv::test
