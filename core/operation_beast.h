// Une opération asynchrone d'asio ou de Beast menée jusqu'au bout sur le fil
// appelant : les délais de Beast ne valent que pour les opérations asynchrones.
// Seuls les fichiers qui compilent Beast l'incluent.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/error.hpp>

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

}  // namespace kyv
