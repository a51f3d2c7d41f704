// Spectateurs VIP des jeux compagnons : un enregistrement par jeu et par pseudo
// dans vip.json (avec la liste des jeux aux VIP éteints), et les cadeaux
// communs de chaque jeu dans vip-communs.json.
//
// Chaque enregistrement est une valeur partagée immuable : un écrivain en bâtit
// une nouvelle et remplace le pointeur, si bien que les copies de vipCopie et
// vipDe (des pointeurs) se lisent sans verrou, sur chaque chat et arrivée.
//
// Ordre des verrous : le verrou VIP, puis celui du catalogue des cadeaux (le
// cadeau commun par défaut), jamais l'inverse. Aucun appel réseau sous lui ;
// les fichiers s'écrivent sous lui (un seul écrivain à la fois).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/evt.h"
#include "core/json.h"

namespace kyv {

class Catalogue;

// Un enregistrement VIP (objet JSON), jamais changé une fois partagé.
using VIP = std::shared_ptr<const Json>;

// Pseudo normalisé : rogné, sans un "@" de tête, en minuscules, au plus 40
// octets coupés à une frontière de caractère ; vide : aucun pseudo.
std::string pseudoVIP(std::string_view pseudo);
// Rogné, sans caractère de contrôle ni "<" ">", au plus n caractères.
std::string nettoyerTexteVIP(std::string_view texte, size_t n);
// L'adresse quand elle est un média (/medias/...) ou du web, au plus 2000 octets ; sinon "".
std::string sonVIP(std::string_view adresse);
// "media" ou "rien" gardés, rien d'autre.
std::string modeEntreeVIP(std::string_view mode);

bool cadeauValide(const Json& cadeau);
bool memeCadeauVIP(const Json& a, const Json& b);
// L'objet cadeau lu d'une valeur, ou rien (pas un objet, ou invalide).
std::optional<Json> lireCadeauVIP(const Json& valeur);
// Lignes de cadeaux (40 au plus) ; leur cadeau est gardé même invalide.
Json lireReglesVIP(const Json& liste);
// Lignes de likes (20 au plus, chacune avec une action).
Json lireLikesRegles(const Json& liste);
// Paramètres d'action : vrai/faux, nombres et textes, clés à 40 caractères ;
// `max` entrées au plus (0 : sans limite).
Json lireParamsVIP(const Json& params, size_t max = 30);

// Le cœur du jour par défaut (Heart Me) et le cœur d'un VIP tel qu'on le lit.
Json cadeauCoeur();
Json coeurDe(const Json& vip);

// Ce qui s'écrit dans le dossier de données et ce qui se lit du catalogue.
class StoreVIP {
 public:
  // Aucune entrée-sortie.
  StoreVIP(std::string dossierDonnees, const Catalogue& catalogue);
  StoreVIP(const StoreVIP&) = delete;
  StoreVIP& operator=(const StoreVIP&) = delete;

  // Enregistrements d'un jeu (de tous quand vide), par création croissante.
  std::vector<VIP> vipCopie(const std::string& jeu);
  // Les enregistrements de ce pseudo normalisé (tout jeu), par création croissante ;
  // seuls ceux-là sont copiés : un chat qui n'est pas d'un VIP ne coûte qu'une comparaison par fiche.
  std::vector<VIP> vipsDuPseudo(const std::string& pseudo);
  // L'enregistrement actif du pseudo du spectateur dans ce jeu, sauf jeu éteint.
  VIP vipDe(const std::string& jeu, const Utilisateur* spectateur);
  bool jeuVipsEteint(const std::string& jeu);
  // Les cadeaux communs du jeu quand ils sont allumés avec deux cadeaux valides.
  std::optional<Json> communActif(const std::string& jeu);

  // Réécrit les fichiers dont la dernière écriture a échoué (à l'arrêt).
  void ecrireEnAttente();

  // Le verrou VIP, pour les gestionnaires de l'API qui le tiennent jusqu'à leur réponse.
  std::unique_lock<std::mutex> verrouiller() { return std::unique_lock<std::mutex>(mu_); }

  // Sous le verrou (`verrouiller`) : ce que font les routes.
  void chargerVIP();
  std::optional<std::string> sauverVIP();
  std::vector<VIP>& vips() { return vips_; }
  void poserVipsEteints(const std::string& jeu, bool eteint);
  bool eteintSousVerrou(const std::string& jeu) const;
  void chargerVIPCommuns();
  std::optional<std::string> sauverVIPCommuns();
  Json communDe(const std::string& jeu);
  Json communParDefaut(const std::string& jeu);
  std::optional<Json> cadeauDuCatalogueVIP(std::string_view nom, int64_t prix) const;
  void poserCommun(const std::string& jeu, Json commun) { communs_[jeu] = std::move(commun); }

  const std::string& dossierDonnees() const { return dossier_; }

 private:
  const std::string dossier_;
  const Catalogue& catalogue_;

  std::mutex mu_;  // le verrou VIP : les VIP et les cadeaux communs
  std::vector<VIP> vips_;
  std::vector<std::string> eteints_;
  bool charge_ = false;
  bool echecVIP_ = false;
  std::map<std::string, Json> communs_;
  // Index des pseudos, refait quand un pointeur de vips_ change ; il garde ses
  // fiches en vie, si bien qu'une nouvelle fiche n'a jamais l'adresse d'une indexée.
  std::vector<VIP> indexSource_;
  std::map<std::string, std::vector<VIP>> index_;
  bool communsCharges_ = false;
  bool echecCommuns_ = false;
};

// Les règles d'un VIP nées des lignes communes allumées où il a une action.
Json reglesActionsCommunesVIP(const Json& vip, const std::optional<Json>& commun);
// Vrai quand le cadeau est celui d'un cadeau commun (WIN, LOSE, ligne allumée).
bool cacheParCommun(const std::optional<Json>& commun, const Json& cadeau);

}  // namespace kyv
