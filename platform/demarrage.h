// Démarrage à l'ouverture de session : une entrée que le bureau lit à
// l'ouverture de session (valeur Run sous Windows, fichier autostart XDG ici),
// que l'utilisateur peut couper dans les réglages de son bureau, et une tâche
// planifiée à l'ouverture de session quand le système en a une.
// DemarrageSession y met les règles du système : jamais dans l'édition
// administrateur, une tâche réinscrite une fois par exécutable et version.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "core/tache.h"

namespace kyv::plateforme {

class Processus;

struct EntreeDemarrage {
  std::string commande;  // ce que lance l'entrée
  bool coupee = false;   // coupée par l'utilisateur dans les réglages du bureau
};

struct EchecTache {
  std::string erreur;
  std::string sortie;  // ce que l'outil du système a répondu
};

class Demarrage {
 public:
  virtual ~Demarrage() = default;
  // L'entrée telle qu'elle est ; rien quand elle manque.
  virtual std::optional<EntreeDemarrage> lireEntree() = 0;
  // Écrit l'entrée active qui lance `executable` avec --demarrage ; le message d'échec, sinon rien.
  virtual std::optional<std::string> ecrireEntree(const std::string& executable) = 0;
  // Supprime l'entrée (absente : rien à faire) ; le message d'échec, sinon rien.
  virtual std::optional<std::string> supprimerEntree() = 0;
  // Inscrit (en remplaçant) la tâche qui lance `executable --demarrage` à l'ouverture de session.
  virtual std::optional<EchecTache> inscrireTache(const std::string& executable) = 0;
  // Retire la tâche ; une tâche absente n'est pas un échec.
  virtual std::optional<EchecTache> retirerTache() = 0;
};

}  // namespace kyv::plateforme

namespace kyv {

class DemarrageSession {
 public:
  // Aucune entrée-sortie, aucun fil. Le témoin tache-demarrage.txt vit dans `dossierDonnees`.
  DemarrageSession(plateforme::Demarrage& demarrage, plateforme::Processus& processus,
                   std::string dossierDonnees);

  // demarrageActif : l'entrée existe, lance SOLK et n'est pas coupée ; faux
  // dans l'édition administrateur.
  bool actif();
  // reglerDemarrage : écrit ou supprime l'entrée ; la tâche suit en fond.
  // Refusé dans l'édition administrateur.
  std::optional<std::string> regler(bool actif);
  // tacheDemarrage, dans le fil appelant : inscrit ou retire la tâche, sauf
  // quand le témoin dit que c'est déjà fait ; rien quand KYV_DOSSIER est posé.
  void tache(bool actif);

  // Le contrôle du démarrage du serveur : la tâche suit l'état de l'entrée.
  void verifier();
  // Le fil qui passe la tâche en fond ; la dernière demande l'emporte.
  void demarrer() { fond_.demarrer(); }
  void arreter() { fond_.arreter(); }
  // Les tests passent la tâche de fond eux-mêmes.
  Tache& tacheDeFond() { return fond_; }

 private:
  void demander(bool actif);

  plateforme::Demarrage& demarrage_;
  plateforme::Processus& processus_;
  const std::string temoin_;
  std::atomic<bool> voulu_{false};
  Tache fond_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

}  // namespace kyv
