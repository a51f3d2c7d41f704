// ClassementTikTok : où le live se place dans les classements de TikTok (une
// entrée par type de classement), les pièces reçues dans l'heure et le jour
// locaux, et les 60 derniers messages bruts dans classement-tiktok-brut.jsonl
// (0600). Rien n'est sauvé : tout repart vide à chaque démarrage.
//
// Thread-safety : un verrou feuille `mu_` garde tout l'état ; poser le relâche
// avant de marquer l'instantané, et le fichier brut s'écrit hors du verrou,
// depuis une copie, par la tâche d'écriture (un seul écrivain).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/accesseurs.h"
#include "core/json.h"
#include "core/tache.h"

namespace kyv {

// Une entrée de classement (et sa forme JSON).
struct RangTikTok {
  std::string type;     // code du type ("0", "8", "10"...) ou nom d'un type inconnu
  int64_t rang = 0;     // 0 : inconnu
  int64_t avant = 0;    // le rang d'avant le dernier changement
  std::string texte;    // le texte de TikTok, trous remplis
  int64_t fin = 0;      // fin du compte à rebours (ms), 0 : aucun
  int64_t maj = 0;      // dernière mise à jour (ms)
  std::string libelle;  // libellé français du type
};
void to_json(Json& j, const RangTikTok& r);

// Code d'un type de classement : un entier tel quel, sinon le nom de
// l'énumération de TikTok (préfixes PROFIT_RANK_TYPE_ et TYPE_ ôtés), sinon le texte.
std::string typeRang(std::string_view texte);
// Libellé français d'un code, "Classement TikTok" pour un type inconnu.
std::string libelleRang(const std::string& code);
// Les classements de jeux vidéo, préférés quand un message ne nomme pas le sien.
bool typeJeu(const std::string& code);
// Texte d'un objet d'affichage de TikTok, trous {n} ou {n:mot} remplis par ses morceaux.
std::string texteTikTok(const Json* affichage);
// Première liste non vide trouvée à l'un des chemins, nullptr sinon.
const Json* tab1(const Json& v, Chemins chemins);

class ClassementTikTok {
 public:
  static constexpr size_t maxBrut = 60;
  static constexpr int64_t delaiBrutMs = 5'000;
  static constexpr int64_t fraicheurMs = 7'200'000;  // au-delà, l'entrée sort de la vue
  static constexpr const char* fichierBrut = "classement-tiktok-brut.jsonl";

  // Aucune entrée-sortie, aucun fil. `marquerDonnees` : l'instantané des pages est à refaire.
  ClassementTikTok(std::string dossierDonnees, std::function<void()> marquerDonnees);
  ClassementTikTok(const ClassementTikTok&) = delete;
  ClassementTikTok& operator=(const ClassementTikTok&) = delete;

  // Un message de classement du décodeur : WebcastRankTextMessage,
  // WebcastHourlyRankMessage ou WebcastRankUpdateMessage (les autres ne font que la note brute).
  void message(const std::string& type, const Json& m);
  // Pièces d'un cadeau hors test (prix unitaire × nombre), depuis le store des lives.
  void cadeau(int64_t pieces);
  // Met à jour une entrée ; rien pour un code vide. Marque l'instantané ensuite.
  void poser(const std::string& type, int64_t rang, const std::string& texte, int64_t decompteS);
  // La vue des pages : {rangs, pointsHeure, pointsJour, finHeure, dernierCadeau}.
  Json publique();

  // Tâche d'écriture du fichier brut (réveillée, sans période).
  void demarrer() { tache_.demarrer(); }
  void arreter() { tache_.arreter(); }
  Tache& tache() { return tache_; }

 private:
  void noterBrut(const std::string& type, const Json& m);
  void recaler();                     // mu_ tenu
  std::string typePourTexte() const;  // mu_ tenu
  void ecrireBrut();

  const std::string dossier_;
  const std::function<void()> marquerDonnees_;

  std::mutex mu_;
  std::map<std::string, RangTikTok> rangs_;
  int64_t pointsHeure_ = 0;
  int64_t pointsJour_ = 0;
  int heure_ = -1;
  int jour_ = -1;
  int64_t dernierCadeau_ = 0;
  std::deque<std::string> brut_;
  int64_t brutEcrit_ = 0;

  std::mutex ecritureMu_;  // un seul écrivain du fichier brut
  Tache tache_;            // dernier membre : arrêtée avant le reste
};

}  // namespace kyv
