// FluxWs : un client WebSocket (ws:// ou wss:// avec certificat et SNI) pour
// le flux d'Euler Stream. Beast reste dans connexion_ws.cpp.
//
// Thread-safety : ouvrir et lire viennent d'un seul fil ; fermer peut venir
// de tout fil et interrompt une lecture en cours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kyv {

struct FinSession;

class FluxWs {
 public:
  FluxWs();
  ~FluxWs();
  FluxWs(const FluxWs&) = delete;
  FluxWs& operator=(const FluxWs&) = delete;

  // Poignée de main ; faux avec `fin` rempli (clé refusée, réseau, autre).
  // Les messages d'erreur ne citent jamais l'adresse (la clé y voyage).
  bool ouvrir(const std::string& adresse, const std::string& agent, int64_t delaiMs, FinSession& fin);
  // Un message texte ou binaire ; faux à la fin avec `fin` rempli (code de fermeture ou erreur).
  bool lire(std::string& trame, int64_t delaiMs, size_t tailleMax, FinSession& fin);
  void fermer();

 private:
  struct Etat;
  std::unique_ptr<Etat> e_;
};

}  // namespace kyv
