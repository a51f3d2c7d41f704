// Une requête de la page de l'application, servie par le routeur sans réseau :
// l'hôte 127.0.0.1:8850 et le jeton local "j" que les tests posent.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/routes.h"
#include "server/arbre_web.h"
#include "server/gardes.h"
#include "server/http.h"
#include "server/routeur.h"
#include "server/serveur.h"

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

// Les routes de la page montées sur un système, avec le port et le jeton que
// requetePage suppose ; l'arbre web (embarqué par défaut) vit avec elles.
class RoutesDePage {
 public:
  explicit RoutesDePage(Systeme& sys, std::unique_ptr<ArbreWeb> arbre = arbreEmbarque())
      : arbre_(std::move(arbre)) {
    definirPortCourant(8850);
    definirJetonLocal("j");
    monterRoutes(routeur_, sys, *arbre_);
  }
  RoutesDePage(const RoutesDePage&) = delete;
  RoutesDePage& operator=(const RoutesDePage&) = delete;

  Reponse servir(std::string methode, const std::string& cible, std::string corps = {}) {
    return servirPage(routeur_, std::move(methode), cible, std::move(corps));
  }

 private:
  std::unique_ptr<ArbreWeb> arbre_;
  Routeur routeur_;
};

}  // namespace kyv::test
