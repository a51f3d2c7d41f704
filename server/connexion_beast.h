// Partie Beast d'une connexion, partagée par la connexion et les flux. Seuls
// server/ecouteur.cpp et server/flux.cpp l'incluent (compilation coûteuse).
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <functional>

#include "server/http.h"

namespace kyv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

class ConnexionFlux {
 public:
  ConnexionFlux(int& fd, const http::request_header<>& entete, std::function<bool()> devenirFlux)
      : fd(fd), entete(entete), devenirFlux(std::move(devenirFlux)) {}

  // Descripteur de la connexion : un flux le prend (il vaut alors -1) et le ferme.
  int& fd;
  const http::request_header<>& entete;
  // Compte la connexion parmi les flux ; faux quand il y en a déjà trop.
  std::function<bool()> devenirFlux;
};

}  // namespace kyv
