// Les VIP pendant le live : les clés VIP d'un corps envoyé à un jeu, la carte
// VIP qui voyage avec un chat ou une arrivée, ses vues (entrée, cœur, likes),
// les noms des actions et des cinématiques, et le compte des likes par live.
//
// La carte se bâtit sur le fil de l'événement : les noms viennent de la
// dernière lecture du catalogue des jeux, sans attendre le moteur ; un jeu ou
// une action qu'elle ne connaît pas montre son id. Verrous pris l'un après
// l'autre, jamais deux à la fois : réglages (partagé), VIP, catalogue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/evt.h"
#include "core/hub.h"
#include "core/json.h"
#include "core/magasin.h"
#include "games/catalogue_jeux.h"
#include "games/vip.h"

namespace kyv {

// Les jeux des scènes en direct : la scène active et les scènes « toujours ».
std::set<std::string> jeuxActifs(const Magasin& magasin);

// Le nom d'une action d'un jeu du catalogue ; l'id quand le jeu ou l'action manque.
std::string nomActionJeu(const InfoJeux* info, const std::string& jeu, const std::string& action);
// Le libellé d'une cinématique de l'action "vip" du jeu ; la valeur elle-même sinon.
std::string nomCineVIP(const InfoJeux* info, const std::string& jeu, const std::string& cote,
                       const std::string& valeur);

// L'entrée qui vaut pour ce VIP : la sienne quand elle est réglée, sinon celle
// d'un autre de ses enregistrements (tout jeu), sinon la sienne (cinématique).
Json entreeDe(const std::vector<VIP>& tous, const Json& vip);
Json vueEntreeVIP(const Json& vip);
// Le cœur tel que la carte le montre, ou null.
Json vueCoeurVIP(const InfoJeux* info, const Json& vip);
// Un nombre ou un texte d'un paramètre, comme %v l'écrit (1e+06 pour un million).
std::string texteParam(const Json& v);
// Les lignes de likes allumées, telles que la carte les montre.
Json vueLikes(const InfoJeux* info, const std::string& jeu, const Json& lignes);
// La règle qu'une ligne de likes représente.
Json regleDeLike(const std::string& id, const std::string& nom, const std::string& jeu, const Json& ligne);

// Le spectateur des événements d'essai d'un VIP.
Utilisateur utilisateurVIP(const Json& vip);
// Les règles d'essai des lignes WIN, LOSE et cœur d'un VIP, dans l'ordre ;
// `commun` : les cadeaux communs allumés de son jeu, ou rien.
Json reglesWinLoseVIP(const Json& vip, const std::optional<Json>& commun);
// Essai d'une ligne de likes : l'événement part aux pages seulement, puis
// l'action du jeu ; rend l'échec de l'action, ou rien.
std::optional<std::string> testerLike(Hub& hub, CatalogueJeux& jeux, const std::string& jeu,
                                      const Utilisateur& u, const Json& ligne);

// La carte d'un spectateur d'après les VIP, ce catalogue des jeux (peut
// manquer : les ids servent de noms) et les scènes en direct ; ou rien.
std::optional<Json> carteVIP(StoreVIP& vip, const InfoJeux* info, const Magasin& magasin,
                             const Utilisateur* u);

class CartesVIP {
 public:
  CartesVIP(StoreVIP& vip, CatalogueJeux& jeux, const Magasin& magasin);

  // Ajoute les clés VIP au corps quand le spectateur est VIP de ce jeu ; une
  // valeur texte non vide déjà dans le corps l'emporte.
  void ajouterVIP(Json& corps, const std::string& jeu, const Evt* e);
  // La carte du spectateur, ou rien.
  std::optional<Json> carteVIP(const Utilisateur* u);

  // Les likes d'un événement "like" s'ajoutent au total du spectateur pour ce
  // live ; `live` change : les totaux repartent de zéro.
  void likesSurEvt(const Evt& e, const std::string& live);
  int64_t likesDuLive(const std::string& idSpectateur);

 private:
  StoreVIP& vip_;
  CatalogueJeux& jeux_;
  const Magasin& magasin_;

  std::mutex likesMu_;  // feuille
  std::string live_;
  std::map<std::string, int64_t> likes_;
};

}  // namespace kyv
