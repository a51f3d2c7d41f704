// Catalogue des cadeaux : ceux du fichier cadeaux-tiktok.json livré avec les
// pages (figés après charger) et ceux appris pendant les lives, gardés dans
// cadeaux-appris.json. Un seul verrou feuille garde tout ; aucun autre verrou
// n'est pris sous lui (le verrou VIP se prend avant lui, jamais après). Sûr
// entre fils.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "core/tache.h"

namespace kyv {

class ArbreWeb;

// Un cadeau, du catalogue ou appris ; aussi sa forme JSON (clés triées, les
// champs vides omis sauf nom, coins et img).
struct Cadeau {
  int64_t id = 0;     // id TikTok : celui du cadeau appris (lié, dans la liste fusionnée)
  std::string slug;   // identifiant du fichier (cadeaux du catalogue seulement)
  std::string nom;    // nom français du catalogue, nom reçu d'un cadeau appris
  std::string en;     // nom anglais ; le nom reçu d'un cadeau appris
  int64_t coins = 0;  // prix d'une unité, 0 inconnu
  std::string img;    // adresse https des serveurs d'images, ou /img/cadeaux/<fichier>
  int64_t recu = 0;   // dernière réception (ms), mise à jour au plus une fois l'heure
  bool fr = false;    // proposé en France
  std::string ev;     // événement TikTok
  std::vector<std::string> cats;
  std::vector<int64_t> ids;  // ids TikTok officiels
};

void to_json(Json& j, const Cadeau& c);
// Lecture indulgente d'un cadeau enregistré : un type inattendu donne la valeur nulle.
Cadeau lireCadeau(const Json& j);

class Catalogue {
 public:
  static constexpr int64_t periodeEcritureMs = 30'000;
  static constexpr int64_t intervalleRecuMs = 3'600'000;

  // Aucune entrée-sortie, aucun fil.
  explicit Catalogue(std::string dossierDonnees);
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // Le fichier du catalogue depuis l'arbre web et les cadeaux appris (repli sur
  // le .bak) ; un fichier absent ou illisible laisse sa partie vide.
  void charger(const ArbreWeb& arbre);

  // Apprend un cadeau reçu (id > 0 et nom non vide) et lui donne le prix
  // appris quand l'événement n'en porte pas.
  void apprendre(CadeauEvt& cadeau);
  // L'image d'un cadeau reçu, ou "" ; une image locale du catalogue passe avant celle du live.
  std::string image(const CadeauEvt& cadeau) const;

  // Écrit les cadeaux appris quand ils ont changé. Un échec les laisse à
  // écrire : la passe suivante réessaie.
  void ecrire();
  // Écriture de fond toutes les 30 s ; les tests la pilotent par tacheEcriture().
  void demarrer() { tache_.demarrer(); }
  void arreter() { tache_.arreter(); }
  Tache& tacheEcriture() { return tache_; }

  // Tous les cadeaux, ceux du catalogue complétés par le live, triés par prix
  // puis par nom (ordre des octets).
  std::vector<Cadeau> liste() const;
  // Le nom français d'un nom de cadeau reçu, sinon le nom tel quel.
  std::string nomFrancais(const std::string& nom) const;
  // Le cadeau du catalogue de ce nom (exact sans la casse, sinon par clé de nom).
  std::optional<Cadeau> trouverParNom(std::string_view nom) const;

 private:
  friend bool cadeauCorrespond(const Catalogue& catalogue, const Json& condition, const CadeauEvt& recu);

  // mu_ tenu.
  const Cadeau* duCatalogue(std::string_view nom) const;
  const Cadeau* parIdOfficiel(int64_t id) const;

  const std::string fichierAppris_;

  mutable std::mutex mu_;
  std::vector<Cadeau> cadeaux_;                     // ordre du fichier
  std::unordered_map<std::string, size_t> parNom_;  // nom et en en minuscules → rang ; le premier gagne
  std::unordered_map<std::string, size_t> parCle_;  // cleNom de nom et de en → rang
  std::unordered_map<int64_t, size_t> parId_;       // ids officiels → rang
  std::map<int64_t, Cadeau> appris_;                // par id TikTok
  bool sale_ = false;

  std::mutex ecritureMu_;  // pris avant mu_ : un seul écrivain du fichier à la fois
  bool enEchec_ = false;   // sous ecritureMu_ : une ligne de journal par série d'échecs

  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

// La seule règle par laquelle un cadeau reçu répond à une condition de cadeau
// (règles, enchaînements, nexus, battle, planches). La condition est lue par
// les accesseurs souples (id, ids, en, name, nom, coins) ; une condition qui
// n'est pas un objet, ou sans aucune de ces clés, ne répond jamais.
bool cadeauCorrespond(const Catalogue& catalogue, const Json& condition, const CadeauEvt& recu);
bool cadeauCorrespond(const Catalogue& catalogue, const Json& condition,
                      const std::optional<CadeauEvt>& recu);

}  // namespace kyv
