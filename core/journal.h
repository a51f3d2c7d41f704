// Journal de l'application : kyv.log dans le dossier de données, une ligne par
// entrée, rotation vers kyv.log.1 au-delà de 2 Mio. Appelable de tout fil ;
// n'échoue jamais vers l'appelant.
#pragma once

#include <string>

#include "core/format.h"

namespace kyv {

// Fixé une fois au démarrage ; avant, les lignes sont perdues.
void definirDossierJournal(const std::string& dossierDonnees);
std::string dossierJournal();

void journalTexte(const std::string& message);

template <typename... A>
void journal(std::string_view format, const A&... args) {
  journalTexte(formater(format, args...));
}

}  // namespace kyv
