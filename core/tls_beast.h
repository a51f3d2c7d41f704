// Contexte TLS des clients sortants, partagé : le magasin de certificats du
// système n'est chargé qu'une fois. Seuls les fichiers qui compilent Beast
// l'incluent.
#pragma once

#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>
#include <string>

namespace kyv {

// TLS 1.2 au moins, vérification du pair contre le magasin du système.
boost::asio::ssl::context& contexteTLS();

// Le nom que le certificat du pair doit porter (et le SNI quand c'est un nom).
void nommerPairTLS(SSL* s, const std::string& hote);

}  // namespace kyv
