/*
 * Turns settings into a host and port for a network client, and remembers the last failure so the
 * client can answer at once for a while.
 */
#include "rules/plugin_reseau.h"

#include <cmath>

#include "core/horloge.h"
#include "core/magasin.h"
#include "core/texte.h"

namespace kyv {

HotePort hotePortReglages(const Magasin& magasin, const std::string& prefixe, int portUsine) {
  HotePort a;
  a.hote = std::string(rogner(magasin.reglageTexte(prefixe + ".hote")));
  if (a.hote.empty()) a.hote = "127.0.0.1";
  if (a.hote.size() > 2 && a.hote.front() == '[' && a.hote.back() == ']')
    a.hote = a.hote.substr(1, a.hote.size() - 2);
  double p = std::trunc(magasin.reglageNombre(prefixe + ".port"));
  // A port between -1 and 1 truncates to 0 and takes the factory one, while 70000 leaves `port`
  // empty.
  if (std::isnan(p) || p == 0) p = portUsine;
  if (p >= 1 && p <= 65535) a.port = std::to_string(static_cast<int>(p));
  return a;
}

std::optional<std::string> PauseApresEchec::enCours(const std::string& cle) const {
  // One failure is kept: noting another key ends the previous key's pause.
  if (cle == cle_ && maintenant() < reprise_) return message_;
  return std::nullopt;
}

void PauseApresEchec::noter(const std::string& cle, std::string message) {
  cle_ = cle;
  message_ = std::move(message);
  reprise_ = maintenant() + dureeMs;
}

}  // namespace kyv
