// Back end des touches : une combinaison comme « ctrl+shift+a » est enfoncée
// touche après touche, tenue, puis relâchée dans l'ordre inverse. Sert la
// réaction "clavier" et le test des touches de la page.
//
// Thread-safety : appuyer() est appelable de tout fil ; le verrou du Clavier
// est tenu pendant toute la séquence, pour que deux combinaisons ne se
// mélangent jamais.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clavier.h"

namespace kyv {

struct ContexteRegles;
class Reponse;
struct Requete;

// Code de touche virtuelle d'un nom (« espace », « f5 », « pave7 », « a »...),
// sans la casse ni les blancs autour ; sinon rien, et `erreur` reçoit
// « touche inconnue : « nom » » avec le nom tel que donné.
std::optional<uint16_t> codeTouche(std::string_view nom, std::string* erreur = nullptr);

// Les codes d'une combinaison, dans l'ordre : coupée à chaque « + », sauf un
// « + » juste après « pave » (la touche plus du pavé), les morceaux vides
// sautés. La première touche inconnue donne son erreur ; aucune touche :
// « aucune touche choisie ».
std::optional<std::vector<uint16_t>> codeToucheCombinaison(std::string_view combinaison,
                                                           std::string* erreur = nullptr);

// Les touches qui partent avec la marque « étendue » (flèches, pavé de
// navigation, touche Windows, division du pavé).
bool toucheEtendue(uint16_t code);

class Clavier {
 public:
  // Attend l'échéance (ms de l'horloge du processus) ; faux quand l'arrêt est
  // demandé : ce qui est enfoncé est alors relâché sans plus attendre.
  using Dormir = std::function<bool(int64_t echeanceMs)>;

  Clavier(plateforme::Clavier& sortie, Dormir dormir);
  Clavier(const Clavier&) = delete;
  Clavier& operator=(const Clavier&) = delete;

  // Enfonce la combinaison, la tient `maintienMs` (moins de 1 : 60 ms ; au
  // plus 30 s) et la relâche ; le texte de l'échec, ou rien.
  std::optional<std::string> appuyer(std::string_view combinaison, int64_t maintienMs);

 private:
  plateforme::Clavier& sortie_;
  Dormir dormir_;
  std::mutex mu_;  // une combinaison à la fois
};

// Millisecondes entières d'un nombre lu dans une réaction ou un corps :
// tronqué, borné (un nombre hors de portée ne déborde pas), 0 pour NaN.
int64_t millisecondesEntieres(double ms);

// Branche la réaction "clavier" sur le Clavier du système.
void brancherClavier(ContexteRegles& ctx);

// POST /api/clavier/tester : {touches, maintien, delai}.
void routesClavier(
    const std::function<void(const std::string&,
                             std::function<void(Reponse&, const Requete&, const std::vector<std::string>&)>)>&
        api,
    ContexteRegles& ctx);

// Le délai du test des touches, en ms : 0 ou moins (ou illisible) : 3 s ; au plus 10 s.
int64_t delaiTestTouches(double secondes);

}  // namespace kyv
