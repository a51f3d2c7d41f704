// Contexte TLS des clients sortants, partagé : le magasin de certificats du
// système n'est chargé qu'une fois. Seuls les fichiers qui compilent Beast
// l'incluent.
#pragma once

#include <boost/asio/ssl/context.hpp>

namespace kyv {

// TLS 1.2 au moins, vérification du pair contre le magasin du système.
boost::asio::ssl::context& contexteTLS();

}  // namespace kyv
