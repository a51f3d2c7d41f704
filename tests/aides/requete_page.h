// Une requête de la page de l'application, servie par le routeur sans réseau :
// l'hôte 127.0.0.1:8850 et le jeton local "j" que les tests posent.
#pragma once

#include <string>

#include "server/http.h"
#include "server/routeur.h"

namespace kyv::test {

// `cible` : chemin et requête, comme sur la ligne HTTP.
inline Requete requetePage(std::string methode, const std::string& cible, std::string corps = {}) {
  Requete r;
  r.methode = std::move(methode);
  r.cible = cible;
  size_t q = cible.find('?');
  r.cheminBrut = cible.substr(0, q);
  r.chemin = decoderPourcent(r.cheminBrut);
  if (q != std::string::npos) r.requete = cible.substr(q + 1);
  r.adressePair = "127.0.0.1:40000";
  r.entetes.ajouter("Host", "127.0.0.1:8850");
  r.entetes.ajouter("X-KYV-Jeton", "j");
  r.corps = std::move(corps);
  return r;
}

inline Reponse servirPage(Routeur& routeur, std::string methode, const std::string& cible,
                          std::string corps = {}) {
  Reponse rep;
  routeur.servir(rep, requetePage(std::move(methode), cible, std::move(corps)));
  return rep;
}

}  // namespace kyv::test
