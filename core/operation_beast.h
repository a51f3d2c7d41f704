// Une opération asynchrone d'asio ou de Beast menée jusqu'au bout sur le fil
// appelant : les délais de Beast ne valent que pour les opérations asynchrones.
// Seuls les fichiers qui compilent Beast l'incluent.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <chrono>
#include <optional>
#include <string>

namespace kyv {

// `lancer` reçoit le gestionnaire de fin ; l'io_context tourne jusqu'à ce
// qu'il n'ait plus rien à faire. Rend le code d'erreur de l'opération.
template <typename Lancer>
boost::beast::error_code executerOperation(boost::asio::io_context& ioc, Lancer lancer) {
  boost::beast::error_code resultat;
  lancer([&resultat](boost::beast::error_code ec, auto&&...) { resultat = ec; });
  ioc.restart();
  ioc.run();
  return resultat;
}

// Résolution d'un hôte et d'un port numérique avant `fin` ; rien quand elle
// échoue, ne trouve rien ou dépasse (elle est alors annulée et attendue).
inline std::optional<boost::asio::ip::tcp::resolver::results_type> resoudreAvant(
    boost::asio::io_context& ioc, const std::string& hote, const std::string& port,
    std::chrono::steady_clock::time_point fin) {
  using tcp = boost::asio::ip::tcp;
  tcp::resolver resolveur(ioc);
  tcp::resolver::results_type adresses;
  boost::beast::error_code ec;
  bool fini = false;
  resolveur.async_resolve(hote, port, tcp::resolver::numeric_service,
                          [&](boost::beast::error_code e, tcp::resolver::results_type r) {
                            ec = e;
                            adresses = std::move(r);
                            fini = true;
                          });
  ioc.restart();
  ioc.run_until(fin);
  if (!fini) {
    resolveur.cancel();
    ioc.restart();
    ioc.run();
  }
  if (ec || !fini || adresses.empty()) return std::nullopt;
  return adresses;
}

}  // namespace kyv
