// Écouteur TCP du serveur local et connexions HTTP/1.1 : un fil par connexion,
// qui lit et écrit son socket lui-même (attentes bornées par poll()), sans
// contexte d'E/S à lui ; une connexion ne coûte que son descripteur. Les flux
// des pages passent sur les réacteurs partagés de server/flux.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/http.h"

namespace kyv {

using Gestionnaire = std::function<void(Reponse&, const Requete&)>;

struct ReglagesEcouteur {
  int64_t delaiEntetesMs = 10'000;  // en-têtes d'une requête, attente entre deux comprise
  int64_t inactiviteMs = 30'000;    // corps ou réponse sans un octet qui passe : coupé
};

class Ecouteur {
 public:
  // Écoute sur 127.0.0.1:port (0 : un port libre) ; nullptr et l'erreur en cas d'échec.
  static std::unique_ptr<Ecouteur> ouvrir(int port, std::string* erreur,
                                          const ReglagesEcouteur& reglages = {});
  virtual ~Ecouteur() = default;

  virtual int port() const = 0;
  // Accepte et sert jusqu'à arreter() ; chaque connexion sur un fil à elle.
  // Les connexions de tout le processus sont bornées sous la limite des
  // descripteurs ; un échec (accept, fil) ne ferme que la connexion en cause.
  virtual void servir(Gestionnaire g) = 0;
  // Fait rendre servir() ; les connexions ouvertes finissent d'elles-mêmes.
  virtual void arreter() = 0;
};

// Corps JSON lu au plus à cette taille (lireCorps) : au-delà, il est trop long.
// L'envoi brut des médias, lu en flux, n'a pas de limite.
constexpr size_t tailleMaxCorps = 120u * 1024 * 1024;

// Relève la limite souple des descripteurs jusqu'à la limite dure (au démarrage),
// et note les deux au journal.
void leverLimiteDescripteurs();

}  // namespace kyv
