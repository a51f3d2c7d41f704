// Faux flux WebSocket d'Euler Stream sur 127.0.0.1 : à chaque connexion, note
// l'adresse demandée, refuse la poignée de main avec un statut choisi ou envoie
// les trames prévues, tient la connexion ouverte s'il le faut, puis ferme avec
// le code choisi. Chaque connexion prend le scénario suivant (le dernier se
// répète). Un fil par faux.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyv::test {

class FauxEuler {
 public:
  struct Scenario {
    int refus = 0;  // statut HTTP de refus de la poignée de main ; 0 : acceptée
    std::vector<std::string> trames;
    uint16_t code = 1000;  // code de la trame de fermeture
    std::string raison;
    // Après les trames, la connexion reste ouverte jusqu'à ce délai (ms) ou
    // jusqu'à ce que le client la quitte.
    int tenirMs = 0;
    // Après la trame de fermeture : attendre la réponse du client (Poignee),
    // couper aussitôt la connexion TCP par un reset (Coupure, SO_LINGER 0), ou
    // la fermer sans lire la réponse (Abandon).
    enum class Apres { Poignee, Coupure, Abandon } apres = Apres::Poignee;
  };

  explicit FauxEuler(Scenario s);
  explicit FauxEuler(std::vector<Scenario> scenarios);
  ~FauxEuler();
  // "ws://127.0.0.1:<port>/flux"
  std::string adresse() const;
  // Cibles (chemin et requête) des connexions reçues.
  std::vector<std::string> cibles() const;

 private:
  struct Etat;
  std::unique_ptr<Etat> e_;
};

}  // namespace kyv::test
