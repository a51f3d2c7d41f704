// Canal : un programme fils caché, relié par son entrée et sa sortie standard,
// un message par ligne. Parole : le moteur de parole du système, qui parle
// ainsi avec le serveur (PRET, puis une demande JSON par ligne, FINI ou ERREUR).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kyv::plateforme {

// Thread-safety : ecrireLigne et lireLigne viennent d'un seul fil à la fois ;
// arreter peut venir de tout fil, pendant une lecture.
class Canal {
 public:
  virtual ~Canal() = default;

  // Écrit la ligne et un saut de ligne ; faux quand le fils ne lit plus.
  virtual bool ecrireLigne(std::string_view ligne) = 0;

  enum class Lu { ligne, fin, delai };
  // La ligne suivante de sa sortie, sans le saut de ligne (ni le retour
  // chariot qui le précède) ; `fin` quand la sortie est close, `delai` quand
  // rien n'est venu en `delaiMs`.
  virtual Lu lireLigne(std::string& ligne, int64_t delaiMs) = 0;

  // Tue le fils sans l'attendre ; une lecture en cours finit aussitôt sur `fin`.
  virtual void arreter() = 0;
};

class Parole {
 public:
  virtual ~Parole() = default;

  // Lance le processus de parole, caché, entrée et sortie en tubes ; son
  // éventuel script va dans `dossierDonnees`. nullptr et `erreur` en cas d'échec.
  virtual std::shared_ptr<Canal> lancer(const std::string& dossierDonnees, std::string& erreur) = 0;

  // Les voix installées, une par ligne : nom, langue et genre joints par "|".
  // Vide quand la liste n'a pas pu être lue.
  virtual std::string listeVoix() = 0;

  // Le processus de parole lui-même, quand c'est ce programme qui le joue :
  // lit les demandes sur `entree`, répond sur `sortie` ; code de sortie.
  virtual int servir(std::istream& entree, std::ostream& sortie) = 0;
};

}  // namespace kyv::plateforme
