// Partie Beast d'une connexion, partagée par la connexion et les flux. Seuls
// server/ecouteur.cpp et server/flux.cpp l'incluent (compilation coûteuse).
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/http.h"

namespace kyv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

class ConnexionFlux {
 public:
  ConnexionFlux(asio::io_context& ioc, beast::tcp_stream& flux, beast::flat_buffer& tampon,
                http::request<http::string_body>& requete)
      : ioc(ioc), flux(flux), tampon(tampon), requete(requete) {}

  asio::io_context& ioc;
  beast::tcp_stream& flux;
  beast::flat_buffer& tampon;
  http::request<http::string_body>& requete;
};

}  // namespace kyv
