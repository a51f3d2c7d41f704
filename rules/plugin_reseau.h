// Ce que partagent les clients OBS et RCON : l'hôte et le port lus dans les
// réglages, et la pause après un échec, pour qu'une rafale de réactions vers
// un serveur éteint ne paie pas chacune le délai entier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kyv {

class Magasin;

struct HotePort {
  std::string hote;
  std::string port;  // vide : hors de 1 à 65535, la connexion échoue comme un serveur absent
};

// "<prefixe>.hote" et "<prefixe>.port" : hôte vide = 127.0.0.1 (une IPv6 entre
// crochets est rendue nue, comme le résolveur la veut), port 0 = `portUsine`.
HotePort hotePortReglages(const Magasin& magasin, const std::string& prefixe, int portUsine);

// Pas thread-safe : gardée par le verrou de son client.
class PauseApresEchec {
 public:
  static constexpr int64_t dureeMs = 2'000;

  // Le message du dernier échec quand `cle` a échoué il y a moins de 2 s.
  std::optional<std::string> enCours(const std::string& cle) const;
  void noter(const std::string& cle, std::string message);

 private:
  std::string cle_;
  std::string message_;
  int64_t reprise_ = 0;
};

}  // namespace kyv
