#include "games/compte_qvn.h"

#include "core/environnement.h"
#include "core/texte.h"

namespace kyv {

const char adresseCompteQVNFixe[] = "https://qvn-studio.com/id";

std::string adresseCompteQVN() {
  if (instanceDeTest()) {
    std::string v(rogner(variable("KYV_COMPTE_QVN")));
    while (!v.empty() && v.back() == '/') v.pop_back();
    if (!v.empty()) return v;
  }
  return adresseCompteQVNFixe;
}

}  // namespace kyv
