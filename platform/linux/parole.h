// Parole sous Linux : le processus de parole est ce programme lancé avec
// --voix, qui lit les demandes JSON et fait parler espeak-ng, le texte passant
// par l'entrée standard d'espeak-ng, jamais par ses arguments.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canal.h"

namespace kyv::plateforme {

// Lance argv (argv[0] cherché dans PATH quand il n'a pas de "/") dans un
// groupe de processus à lui, entrée et sortie en tubes, erreurs sur /dev/null.
// arreter() tue tout le groupe.
std::shared_ptr<Canal> lancerCanal(const std::vector<std::string>& argv, std::string& erreur);

struct VoixInstallee {
  std::string nom;     // le nom qu'espeak-ng accepte après -v, « French (France) »
  std::string langue;  // fr-FR
  std::string genre;   // Male, Female ou vide
};

// La sortie de `espeak-ng --voices`.
std::vector<VoixInstallee> lireVoixEspeak(std::string_view sortie);

// Une parole : les arguments d'espeak-ng et le texte pour son entrée ; le
// texte de l'échec, ou rien.
using Parleur = std::function<std::optional<std::string>(const std::vector<std::string>& arguments,
                                                         const std::string& texte)>;

// La boucle du processus de parole : PRET, puis une réponse par ligne lue.
// `fichierWav` non vide : espeak-ng écrit là au lieu de la carte son.
int servirParole(std::istream& entree, std::ostream& sortie, const std::vector<VoixInstallee>& installees,
                 const std::string& fichierWav, const Parleur& parleur);

class ParoleLinux : public Parole {
 public:
  // `executable` vide : celui du processus courant, au premier lancement.
  explicit ParoleLinux(std::string executable = {}) : executable_(std::move(executable)) {}

  std::shared_ptr<Canal> lancer(const std::string& dossierDonnees, std::string& erreur) override;
  std::string listeVoix() override;
  // Dans une instance de test (KYV_DOSSIER posé), KYV_VOIX_WAV nomme le
  // fichier WAV qui reçoit la parole à la place de la carte son.
  int servir(std::istream& entree, std::ostream& sortie) override;

 private:
  std::string executable_;
};

}  // namespace kyv::plateforme
