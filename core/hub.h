// Hub : le seul chemin du serveur vers les pages ouvertes. Chaque flux de page
// est un abonné avec sa file bornée ; un envoi ne bloque jamais (file pleine :
// le message est perdu pour cet abonné seul) et l'« etat » d'un overlay est
// fusionné (le dernier gagne). Thread-safe ; un envoi n'appelle rien hors du
// hub, on peut donc envoyer en tenant son propre verrou (la fabrique des états
// tourne quand un flux prend l'état, hors des verrous du hub).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.h"

namespace kyv {

// Message encodé une fois, partagé par tous les abonnés choisis.
using Octets = std::shared_ptr<const std::string>;

// Bâtit l'« etat » d'un overlay depuis son magasin (sous son verrou partagé) ;
// rien quand l'overlay n'existe plus.
using FabriqueEtat = std::function<std::optional<Json>(const std::string& id)>;

// Un état d'overlay encodé à la première demande d'un flux, une seule fois pour
// tous ses abonnés : un jeu qui pousse son état à chaque cadeau ne paie que
// l'encodage des états vraiment partis (l'état en attente n'a qu'une place).
// Une marque (id et fabrique) lit le magasin seulement quand un flux la prend :
// l'état envoyé est celui du moment, pas celui de l'événement qui l'a posée.
class EtatDiffere {
 public:
  explicit EtatDiffere(Octets pret) : octets_(std::move(pret)), fait_(true) {}
  EtatDiffere(std::string id, std::shared_ptr<const FabriqueEtat> fabrique)
      : id_(std::move(id)), fabrique_(std::move(fabrique)) {}
  // Bâtit au premier appel (les suivants attendent puis partagent) ; nullptr
  // si rien n'est à envoyer. Peut prendre le verrou du magasin : jamais sous
  // un verrou du hub ni sur un fil qui tient celui du magasin.
  Octets octets();
  // Octets là, rien à bâtir.
  bool pret() const { return fait_.load(std::memory_order_acquire); }
  // Une lecture du magasin a commencé : un changement d'après veut une autre marque.
  bool commence() const { return commence_.load(std::memory_order_acquire); }

 private:
  std::once_flag une_;
  const std::string id_;
  std::shared_ptr<const FabriqueEtat> fabrique_;
  Octets octets_;
  std::atomic<bool> fait_{false};
  std::atomic<bool> commence_{false};
};

class Abonne {
 public:
  static constexpr size_t capaciteApp = 512;
  static constexpr size_t capaciteOverlay = 256;

  // `overlay` vide : page de l'application ; id d'overlay ; "ecran:" + id d'écran.
  // `taille` : largeur x hauteur (1 à 5 chiffres chacun), sinon ignorée.
  Abonne(std::string overlay, std::string taille = {}, bool apercu = false);

  const std::string& overlay() const { return overlay_; }
  const std::string& taille() const { return taille_; }
  bool apercu() const { return apercu_; }
  size_t capacite() const { return capacite_; }

  // Offre sans attendre ; faux si la file est pleine (message perdu). Le
  // réveil du flux est à part (reveiller), pour le faire hors du verrou du hub.
  bool offrir(const Octets& m);
  // Remplace l'état en attente et pose le signal ; faux (rien ne change, pas
  // de réveil à faire) quand c'est déjà celui qui attend.
  void poserEtat(const Octets& m);
  bool poserEtat(std::shared_ptr<EtatDiffere> e);
  // Prend l'état en attente (et le vide).
  Octets prendreEtat();
  // Prend le plus ancien message de la file, sans attendre.
  Octets prendreMessage();
  size_t enFile() const;

  // Côté flux, sans attendre : le plus ancien message, sinon l'état posé
  // (réveil consommé), sinon nullptr. `batir` faux (fil d'un envoyeur, qui
  // tient peut-être le verrou du magasin) : un état encore à bâtir reste posé
  // et `aBatir` passe à vrai, pour que le fil du flux s'en charge.
  Octets prendreSuivant(bool batir = true, bool* aBatir = nullptr);
  // Fonction appelée (sans attendre) après chaque message mis en file ou état
  // posé ; elle peut l'être encore juste après le retrait du hub, elle doit donc
  // rester sûre une fois le flux parti.
  void definirReveil(std::function<void()> reveil);
  void reveiller();
  // Fois où le fil du flux a dû être réveillé pour finir une écriture que
  // l'envoyeur n'a pu faire lui-même (mesure, et preuve pour les tests).
  void noterReveilFil() { reveilsFil_.fetch_add(1, std::memory_order_relaxed); }
  uint64_t reveilsFil() const { return reveilsFil_.load(std::memory_order_relaxed); }

  // Côté flux : attend un message, un état posé, la fermeture ou le délai (temps
  // réel : c'est une échéance réseau). Renvoie le message ou l'état, nullptr sinon.
  Octets attendre(int64_t delaiMs);
  // Met fin à l'attente (connexion fermée) ; les attentes suivantes rendent nullptr.
  void fermer();
  bool ferme() const;

 private:
  const std::string overlay_;
  const std::string taille_;
  const bool apercu_;
  const size_t capacite_;

  mutable std::mutex mu_;  // file et signal
  std::condition_variable cv_;
  std::deque<Octets> file_;
  bool signal_ = false;  // réveil à une place : un état a été posé
  bool ferme_ = false;
  std::mutex reveilMu_;
  std::shared_ptr<const std::function<void()>> reveil_;

  std::mutex etatMu_;  // pris après le verrou du hub, jamais avant
  std::shared_ptr<EtatDiffere> etat_;
  std::atomic<uint64_t> reveilsFil_{0};
};

using Filtre = std::function<bool(const Abonne&)>;

// Lance une tâche sur un autre fil, sans attendre (les réacteurs du serveur).
using Repartiteur = std::function<void(std::function<void()>)>;

class Hub {
 public:
  // Les envois sont virtuels pour qu'un test voie leur ordre (un hub qui les note).
  virtual ~Hub() = default;

  // {"t": type, "d": donnees}, sur une ligne.
  static Octets message(const std::string& type, const Json& donnees);
  // Le même message, quand les données sont déjà encodées en JSON.
  static Octets messageEncode(const std::string& type, std::string_view donneesJSON);

  void inscrire(const std::shared_ptr<Abonne>& a);
  void retirer(const std::shared_ptr<Abonne>& a);

  // Les réveils des flux se font après le verrou : un producteur ne bloque
  // jamais les autres pendant les appels système.
  virtual void envoyer(const Filtre& filtre, const Octets& m);
  void versApp(const std::string& type, const Json& donnees);
  void versOverlays(const std::string& type, const Json& donnees);
  void versTous(const std::string& type, const Json& donnees);
  // Vers les pages d'un overlay (ou d'un écran "ecran:<id>") ; "etat" est fusionné.
  virtual void versOverlay(const std::string& id, const std::string& type, const Json& donnees);
  // L'état d'un overlay a changé dans le magasin : une marque pour ses pages,
  // la même tant qu'aucune ne l'a lue (rien de neuf, aucun réveil). L'état est
  // lu et encodé par la fabrique quand un flux la prend. Appelé hors du verrou
  // du magasin ou dessous, indifféremment.
  virtual void versOverlayEtat(const std::string& id);
  // La fabrique des marques (Systeme la branche sur le magasin) ; sans elle,
  // versOverlayEtat n'envoie rien.
  void definirEtats(FabriqueEtat f);
  // L'état que la fabrique lit maintenant (rien sans fabrique).
  std::optional<Json> lireEtat(const std::string& id) const;

  // Une page (aperçu compris) suit cet overlay ; permis sous le verrou du
  // magasin (ce verrou-ci est une feuille).
  virtual bool ecoute(const std::string& id) const;

  // Nombre d'abonnés par id d'overlay (aperçus compris, pages de l'application exclues).
  std::map<std::string, int> nbOverlaysOuverts() const;
  // Tailles annoncées par id d'overlay, hors aperçus et pages sans taille.
  std::map<std::string, std::vector<std::string>> taillesOverlays() const;
  size_t nbAbonnes() const;

  // Au-delà de quelques centaines de flux, les réveils d'un message se
  // partagent entre `voies` fils au lieu d'être tous faits par l'envoyeur.
  void definirRepartiteur(Repartiteur r, size_t voies);
  static constexpr size_t parVoie = 64;

 private:
  struct Repartition {
    std::shared_ptr<const Repartiteur> r;
    size_t voies = 1;
  };
  void reveillerTous(std::vector<std::shared_ptr<Abonne>> areveiller, const Repartition& rep);

  // Les pages d'un overlay et sa dernière marque.
  struct Suivi {
    std::vector<std::shared_ptr<Abonne>> pages;
    std::shared_ptr<EtatDiffere> marque;
  };

  mutable std::mutex mu_;
  std::set<std::shared_ptr<Abonne>> abonnes_;
  std::unordered_map<std::string, Suivi> suivis_;  // sous mu_ : par overlay suivi
  Repartition repartition_;                        // sous mu_
  std::shared_ptr<const FabriqueEtat> fabrique_;   // sous mu_
};

// Taille d'affichage valide : 1 à 5 chiffres, "x", 1 à 5 chiffres.
bool tailleValide(const std::string& t);

}  // namespace kyv
