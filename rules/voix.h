// Voix : la synthèse vocale. Les textes à dire (réaction "tts", essai de la
// page, lecture automatique du chat, des cadeaux et des follows) passent par
// une file ; un seul ouvrier les dit l'un après l'autre au processus de
// parole de la plateforme, une ligne JSON par demande, réponse FINI ou ERREUR.
// Le processus démarre à la première demande et redémarre après tout échec.
//
// Thread-safety : tout est appelable de tout fil ; dire() ne bloque jamais.
// `mu_` garde la file, le processus, `enCours_` et la liste des voix ; il
// n'est jamais tenu pendant un échange avec le processus de parole.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "platform/canal.h"

namespace kyv {

struct ContexteRegles;

// Une demande, telle qu'envoyée au processus de parole.
struct DemandeVoix {
  std::string cmd;  // une commande au lieu d'un texte ; la file ne porte que des textes
  std::string texte;
  std::string voix;
  double vitesse = 0;   // -10 à 10, 0 normal
  double volume = 100;  // 0 à 100
};

// La ligne JSON (sans saut de ligne) : cmd, texte, voix omis quand vides, dans cet ordre.
std::string ligneDemande(const DemandeVoix& d);

struct VoixSysteme {
  std::string nom;
  std::string langue;
  std::string genre;
};
void to_json(Json& j, const VoixSysteme& v);

// Un nom bon à dire : le pseudo (ou l'identifiant unique) sans les caractères
// à partir de U+2000 ; l'identifiant unique quand il ne reste rien.
std::string pseudoLisible(const Utilisateur& u);

class Voix {
 public:
  static constexpr size_t placesFile = 200;
  static constexpr int64_t delaiPretMs = 20'000;
  static constexpr int64_t delaiFiniMs = 90'000;

  // Aucun fil lancé ici.
  explicit Voix(ContexteRegles& ctx);
  ~Voix();
  Voix(const Voix&) = delete;
  Voix& operator=(const Voix&) = delete;

  // Lance l'ouvrier.
  void demarrer();
  // Arrête l'ouvrier et le processus de parole ; la file est abandonnée.
  void arreter();

  // Met un texte dans la file ; rien n'est signalé quand il est écarté.
  void dire(const std::string& texte, const std::string& voix, bool force, double vitesse, double volume);
  // Le lecteur automatique.
  void surEvt(const Evt& e);
  // {enCours, attente}
  Json etat() const;
  // Les voix installées, lues une fois puis gardées dès qu'il y en a.
  std::vector<VoixSysteme> liste();
  // Vide la file, puis fait taire le texte en cours.
  void vider();
  // Tue le processus de parole s'il tourne, sans l'attendre, et l'oublie.
  void arreterProcessus();

  // Une passe de l'ouvrier dans le fil appelant : dit la prochaine demande
  // s'il y en a une. Pour les tests, qui ne lancent pas l'ouvrier.
  bool passe();

 private:
  bool prendre(DemandeVoix& d, bool attendre);
  void traiter(const DemandeVoix& d);
  std::shared_ptr<plateforme::Canal> lancer(std::string& erreur);
  void envoyer(const DemandeVoix& d, const std::string& prefixe, int64_t delaiMs);
  void boucle();

  ContexteRegles& ctx_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<DemandeVoix> file_;
  std::shared_ptr<plateforme::Canal> canal_;
  std::optional<std::vector<VoixSysteme>> voix_;
  std::string enCours_;
  bool arret_ = false;
  std::thread ouvrier_;
};

// La réaction "tts" : le texte rempli, dit de force ; n'échoue jamais.
std::optional<std::string> reactionVoix(ContexteRegles& ctx, const Json& reaction, const Evt& e,
                                        int64_t fois);

}  // namespace kyv
