// Requête et réponse HTTP du serveur local, sans rien de Boost : les
// gestionnaires et leurs tests ne voient que ces types. La connexion (Beast)
// remplit la Requete et écrit la Reponse ; un gestionnaire de flux prend la
// connexion par Reponse::connexion().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyv {

// Comparaison ASCII sans la casse (noms d'en-têtes, hôtes).
bool egalSansCasse(std::string_view a, std::string_view b);
std::string enMinuscules(std::string_view s);

class Entetes {
 public:
  struct Entete {
    std::string nom, valeur;
  };
  // Remplace toutes les valeurs du nom.
  void definir(std::string_view nom, std::string valeur);
  void ajouter(std::string nom, std::string valeur);
  // Première valeur (nom sans la casse), "" si absent.
  std::string valeur(std::string_view nom) const;
  bool contient(std::string_view nom) const;
  void retirer(std::string_view nom);
  const std::vector<Entete>& liste() const { return liste_; }

 private:
  std::vector<Entete> liste_;
};

// Corps d'une requête encore sur la connexion : rien n'en est lu avant que le
// gestionnaire le demande, donc jamais avant ses gardes.
class CorpsEntrant {
 public:
  virtual ~CorpsEntrant() = default;
  // Jusqu'à n octets, 0 à la fin ; lève std::runtime_error sur une coupure, un
  // corps mal formé ou trop longtemps sans un octet.
  virtual size_t lire(char* tampon, size_t n) = 0;
  // La longueur annoncée (Content-Length) ; std::nullopt en morceaux.
  virtual std::optional<uint64_t> longueur() const = 0;

  // Le corps entier, au plus `max` octets : au-delà, `tropLong` et rien de plus
  // n'est lu (une longueur annoncée trop grande ne lit rien). Gardé pour un
  // second appel ; lève comme lire().
  const std::string& entier(size_t max, bool& tropLong);

 private:
  std::optional<std::string> entier_;
  bool tropLong_ = false;
};

struct Requete {
  std::string methode;     // GET, POST...
  std::string cible;       // telle que reçue : chemin brut et requête
  std::string chemin;      // chemin décodé des %XX
  std::string cheminBrut;  // chemin encore encodé
  std::string requete;     // après le "?", brut
  Entetes entetes;
  // Sans `entrant` (tests) : le corps entier, et s'il a été coupé à la limite.
  std::string corps;
  bool corpsTropLong = false;  // coupé à la limite : son JSON ne se décode plus
  // Vrai serveur : le corps à lire, valide le temps de l'appel du gestionnaire.
  CorpsEntrant* entrant = nullptr;
  std::string adressePair;  // "127.0.0.1:54321", "[::1]:54321"
  int portLocal = 0;        // port de l'écouteur qui l'a reçue

  std::string entete(std::string_view nom) const { return entetes.valeur(nom); }
  std::string hote() const { return entete("Host"); }
  // Première valeur décodée du paramètre de requête, "" si absent.
  std::string parametre(std::string_view nom) const;
  bool aParametre(std::string_view nom) const;
  // Premier cookie de ce nom.
  std::optional<std::string> cookie(std::string_view nom) const;
};

class ConnexionFlux;  // côté connexion, opaque ici

class Reponse {
 public:
  virtual ~Reponse() = default;

  Entetes& entetes() { return entetes_; }
  const Entetes& entetes() const { return entetes_; }
  // Réponse complète ; un second appel remplace la première.
  void ecrire(int statut, std::string corps);
  int statut() const { return statut_; }
  const std::string& corps() const { return corps_; }
  bool ecrite() const { return ecrite_; }

  // La connexion réelle, pour les flux ; nullptr quand la réponse ne peut pas
  // être envoyée par morceaux (tests unitaires).
  virtual ConnexionFlux* connexion() { return nullptr; }
  // Vrai quand un flux a pris la connexion : rien d'autre ne sera écrit.
  bool reprise() const { return reprise_; }
  void marquerReprise() { reprise_ = true; }

 private:
  Entetes entetes_;
  int statut_ = 200;
  std::string corps_;
  bool ecrite_ = false;
  bool reprise_ = false;
};

// Décodage des %XX ; `plus` : '+' vaut un blanc (requêtes de formulaire).
std::string decoderPourcent(std::string_view s, bool plus = false);
// Paires nom=valeur décodées d'une requête, dans l'ordre.
std::vector<std::pair<std::string, std::string>> lireRequete(std::string_view requete);

// Texte de la phrase d'état standard (200 OK, 404 Not Found...).
const char* raisonStatut(int statut);

}  // namespace kyv
