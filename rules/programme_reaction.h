// Réaction "programme" : lance un programme du PC, les valeurs de l'événement
// dans son environnement (jamais un texte de spectateur dans ses arguments),
// sans interpréteur de commandes entre deux. Sans état : tout fil peut l'appeler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "platform/processus.h"
#include "rules/execution.h"

namespace kyv {

struct ContexteRegles;

// Les variables données au programme, dans l'ordre : KYV_PSEUDO à
// KYV_SPECTATEURS, KYV_EVENEMENT, KYV_TEST.
extern const char* const variablesProgramme[13];

// Les 13 entrées NOM=valeur de l'événement (`e` peut manquer) : valeurs sans NUL,
// CR ni LF ; passées au filtre des scripts quand `parInterpreteur`, le type
// d'événement toujours.
std::vector<std::string> environnementProgramme(const ContexteRegles& ctx, const Evt* e, int64_t fois,
                                                bool parInterpreteur);

// Les arguments d'un texte : l'espace hors guillemets sépare, le guillemet
// bascule et disparaît, aucun caractère d'échappement.
std::vector<std::string> decouperArguments(std::string_view texte);

struct CommandePreparee {
  std::string executable;  // trouvé par la plateforme
  std::vector<std::string> arguments;
};
// Le fichier qui tournera : un chemin avec dossier cherché comme fichier,
// sinon (ou s'il manque) celui de la commande préparée.
std::string programmeResolu(plateforme::Processus& processus, const CommandePreparee& commande,
                            std::string_view chemin);

// Rend la main dès que le programme a démarré ; le texte de l'échec sinon.
Issue lancerProgramme(const ContexteRegles& ctx, std::string_view chemin, std::string_view arguments,
                      const Evt* e, int64_t fois);
// Le back end : `chemin` et `arguments` de la réaction.
Issue reactionProgramme(const ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois);

}  // namespace kyv
