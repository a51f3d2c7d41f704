// Journal des lives : une ligne JSON par événement marquant d'un live (message,
// cadeau, partage, follow, désabonnement, abonnement, super fan), ajoutée à
// lives/<id>.journal.jsonl par une tâche d'écriture, et les listes récentes du
// live gardées en mémoire pour la vue « Mon live ».
//
// Thread-safety : journaliser() ne fait que poser la ligne dans une file bornée
// (8192) sans jamais attendre l'écrivain ; `mu_` garde le fichier ouvert, le
// tampon, le compteur et les trois listes. Ordre des verrous : `mu_` peut être
// tenu en demandant au store des lives s'il y a un live (enCours) ; le store ne
// prend jamais `mu_`.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "core/tache.h"

namespace kyv {

// Une ligne du journal ; toutes les clés sauf `t` et `ty` sont omises si vides ou nulles.
struct LigneLive {
  int64_t t = 0;
  std::string ty;
  std::string i, u, n, p;  // le spectateur : id, pseudo unique, nom, image
  std::string g, gi;       // cadeau : nom, image
  int64_t c = 0;           // cadeau : nombre (somme pour une série fusionnée)
  int64_t v = 0;           // cadeau : diamants
  std::string m;           // message, 500 octets au plus
  std::string k;           // clé de série du cadeau
};

void to_json(Json& j, const LigneLive& l);
// Une ligne lue d'un fichier ; rien quand l'objet ne décode pas.
std::optional<LigneLive> ligneLiveDepuis(const Json& j);
// La ligne d'un événement ; rien pour un test et pour les types non journalisés.
std::optional<LigneLive> ligneDe(const Evt& e);

// Une liste en mémoire, la plus ancienne ligne d'abord.
using ListeLignes = std::deque<LigneLive>;

// Ajoute un cadeau en fusionnant sa série parmi les 60 dernières lignes ; garde les `max` dernières.
ListeLignes ajouterCombo(ListeLignes liste, size_t max, LigneLive x);
// Ajoute une ligne d'abonnement ; un follow répété de la même personne n'est pas repris.
ListeLignes ajouterFollow(ListeLignes liste, LigneLive x);

std::string cheminJournalLive(const std::string& dossierDonnees, const std::string& idLive);
// Toutes les lignes lisibles du journal d'un live (vide : fichier absent ou id invalide).
std::vector<LigneLive> lireJournalLive(const std::string& dossierDonnees, const std::string& idLive);

class JournalLive {
 public:
  static constexpr size_t capacite = 8192;
  static constexpr size_t maxCadeaux = 250;
  static constexpr size_t maxMessages = 400;
  static constexpr size_t maxFollows = 200;
  static constexpr int64_t plafondMessages = 80'000;
  static constexpr int64_t ticMs = 1'000;

  // `liveEnCours` : le store des lives dit si un live tourne (pris sous `mu_`).
  JournalLive(std::string dossierDonnees, std::function<bool()> liveEnCours);
  ~JournalLive();
  JournalLive(const JournalLive&) = delete;
  JournalLive& operator=(const JournalLive&) = delete;

  // Ne bloque jamais : file pleine, la ligne est perdue (et comptée).
  void journaliser(const std::string& idLive, const Evt& e);

  void demarrer() { tache_.demarrer(); }
  // Arrête la tâche puis écrit toute la file et ferme le fichier (arrêt du serveur).
  void arreter();
  // La tâche d'écriture ; les tests la pilotent sous une horloge manuelle.
  Tache& tache() { return tache_; }

  void fermer();
  void flush();
  std::string idEnCours() const;
  // Refait les listes en mémoire du live depuis son fichier.
  void chargerDirect(const std::string& idLive);

  struct Listes {
    ListeLignes cadeaux, messages, follows;
  };
  // Les listes en mémoire de ce live, refaites depuis son fichier s'il n'est pas celui tenu.
  Listes listes(const std::string& idLive);

  uint64_t perdues() const { return perdues_.load(); }
  size_t enFile() const;

 private:
  void passe();
  void viderFile();
  void ecrire(const std::string& idLive, const LigneLive& x);  // mu_ tenu
  void fermerSousVerrou();                                     // mu_ tenu
  void chargerDirectSousVerrou(const std::string& idLive);     // mu_ tenu
  void ajouterAuxListes(const LigneLive& x);                   // mu_ tenu

  const std::string dossier_;
  const std::function<bool()> liveEnCours_;

  mutable std::mutex fileMu_;  // feuille : ne garde que la file
  std::deque<std::pair<std::string, LigneLive>> file_;
  std::atomic<uint64_t> perdues_{0};

  mutable std::mutex mu_;
  std::string id_;
  std::FILE* f_ = nullptr;
  std::vector<char> tampon_;
  int64_t messages_ = 0;
  std::string idDirect_;
  ListeLignes cadeauxD_, messD_, followsD_;
  int64_t dernierTic_ = 0;

  Tache tache_;
};

}  // namespace kyv
