// Flux des pages : Server-Sent Events et WebSocket. Chacun inscrit l'abonné au
// hub avant d'écrire, envoie d'abord les messages initiaux, pousse ensuite ceux
// du hub (file et état fusionné), entretient la connexion toutes les 15 s et se
// retire du hub à chaque sortie. Ils gardent le fil de la requête jusqu'au bout.
// Un message pour un flux au repos est écrit par le fil qui le publie, sans
// attendre ; le réacteur du flux ne finit que ce que le socket n'a pas pris.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hub.h"
#include "server/http.h"

namespace kyv {

struct ReglagesFlux {
  int64_t entretienMs = 15'000;  // commentaire SSE ou ping WebSocket
  int64_t delaiEcritureMs = 10'000;  // WebSocket : une écriture bloquée met fin au flux
};

void fluxSSE(Reponse& rep, const Requete& req, Hub& hub, const std::shared_ptr<Abonne>& abonne,
             const std::vector<Octets>& initiaux, const ReglagesFlux& reglages = {});

// `origineAdmise` : la règle d'origine ; un refus répond 403 sans rien inscrire.
void fluxWS(Reponse& rep, const Requete& req, Hub& hub, const std::shared_ptr<Abonne>& abonne,
            const std::vector<Octets>& initiaux, const std::function<bool(const std::string&)>& origineAdmise,
            const ReglagesFlux& reglages = {});

}  // namespace kyv
