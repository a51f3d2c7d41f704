// Périphérique de son : chaque son ouvert porte un alias choisi par
// l'appelant, jusqu'à sa fermeture. Le lecteur n'en parle que depuis un seul
// fil, une commande à la fois.
#pragma once

#include <string>

namespace kyv::plateforme {

class Son {
 public:
  virtual ~Son() = default;
  // Ouvre le fichier sous l'alias ; faux quand il ne se lit pas.
  virtual bool ouvrir(const std::string& alias, const std::string& chemin) = 0;
  // Niveau de 0 à 1000 ; faux quand le réglage est refusé.
  virtual bool volume(const std::string& alias, int niveau) = 0;
  // Lance la lecture sans l'attendre ; faux quand elle ne part pas.
  virtual bool jouer(const std::string& alias) = 0;
  virtual void arreter(const std::string& alias) = 0;
  // Vrai tant que le son joue (ni fini, ni arrêté, ni inconnu).
  virtual bool joue(const std::string& alias) = 0;
  virtual void fermer(const std::string& alias) = 0;
};

}  // namespace kyv::plateforme
