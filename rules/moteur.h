// Moteur des règles : pour chaque événement, les règles vivantes qui se
// déclenchent et combien de fois ; compteurs, marques et attentes qu'exigent
// déclencheurs et conditions ; journal des réactions (300 dernières).
// Tout l'état est en mémoire, sous `mu_`, verrou feuille tenu le temps d'un accès.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "rules/regle.h"

namespace kyv {

class Catalogue;
class Hub;
class Magasin;
class StoreLives;

class Moteur {
 public:
  static constexpr size_t tailleJournal = 300;

  // Lance une exécution (règle, événement, nombre de fois) ; ne l'attend pas.
  using Lanceur = std::function<void(const Regle&, const Evt&, int64_t)>;

  Moteur(const Magasin& magasin, const Catalogue& catalogue, const StoreLives& lives, Hub& hub);
  Moteur(const Moteur&) = delete;
  Moteur& operator=(const Moteur&) = delete;

  // Les trois réglages se font avant le premier événement.
  void definirLanceur(Lanceur l) { lanceur_ = std::move(l); }
  // La connexion reçoit-elle un live ? (condition "enDirect").
  void definirEnDirect(std::function<bool()> f) { enDirect_ = std::move(f); }
  // Chaque like d'un spectateur, avant les règles (le compte des likes par live) ; fixé au démarrage.
  void definirLikes(std::function<void(const Evt&)> f) { likes_ = std::move(f); }
  // Source uniforme dans [0, 1) de la condition "hasard".
  void definirHasard(std::function<double()> f) { hasard_ = std::move(f); }

  // Appelé par traiter pour chaque événement, sur le fil de l'appelant.
  void surEvt(const Evt& e);

  // 0 : le déclencheur ne répond pas.
  int64_t correspond(const Regle& r, const Evt& e);
  bool conditionsOK(const Regle& r, const Evt& e);
  // Enregistre le passage quand il rend vrai.
  bool attenteOK(const Regle& r, const Evt& e);
  // Multiples de `pas` franchis en ajoutant `montant` au compteur `cle`.
  int64_t franchir(const std::string& cle, int64_t montant, int64_t pas);

  // Id du live enregistré, "hors-live" sinon.
  std::string liveActuel() const;

  // Date l'entrée, la garde (300 au plus) et la pousse vers l'application.
  void noter(EntreeReaction entree);
  // Copie du journal, le plus ancien d'abord.
  Json journalReactions() const;

 private:
  int64_t correspondCadeau(const Regle& r, const Declencheur& d, const Evt& e);
  int64_t correspondRang(const Declencheur& d, const Evt& e);
  bool conditionOK(const std::string& idRegle, const Condition& c, const Evt& e);
  // Vrai, et la marque posée, quand la marque de `cle` n'est pas le live en cours.
  bool marquerLive(const std::string& cle);

  const Magasin& magasin_;
  const Catalogue& catalogue_;
  const StoreLives& lives_;
  Hub& hub_;
  Lanceur lanceur_;
  std::function<void(const Evt&)> likes_;
  std::function<bool()> enDirect_;
  std::function<double()> hasard_;

  mutable std::mutex mu_;
  std::map<std::string, int64_t> dernieresFois_;
  std::map<std::string, std::string> marquesLive_;
  std::map<std::string, int64_t> compteurs_;
  std::set<std::string> seuilsVus_;
  std::map<std::string, int> rangsVus_;
  std::set<std::string> combos_;
  std::deque<EntreeReaction> entrees_;
};

// Le message répond-il au déclencheur de chat (mode, texte) ?
bool chatCorrespond(const Declencheur& d, std::string_view message);
// L'heure locale est-elle dans [de, a) (HH:MM, à cheval sur minuit possible) ?
bool dansHoraire(std::string_view de, std::string_view a);

}  // namespace kyv
