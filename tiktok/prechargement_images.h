// Préchargement des images de cadeaux : 45 s après le démarrage, une passe
// remplit le cache du relais d'images avec l'image de chaque cadeau, pour que
// pages et overlays les montrent sans aller chez TikTok pendant un live. Charge
// basse : deux ouvriers sur une file de 64, 120 ms après chaque téléchargement,
// rien pendant un live, rien de ce qui est déjà en cache. Sûr entre fils.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/tache.h"
#include "server/proxy_image.h"

namespace kyv {

class Catalogue;
class Magasin;

class PrechargeurImages {
 public:
  static constexpr int64_t premierDelaiMs = 45'000;
  static constexpr int64_t attenteLiveMs = 60'000;
  static constexpr int64_t pauseMs = 120;
  static constexpr size_t tailleFile = 64;
  static constexpr int ouvriers = 2;

  struct Options {
    std::vector<std::string> domaines = domainesImages;
    ProxyImage::Telecharger telecharger;  // vide : telechargerImage
    // Vide : attente sur l'horloge du processus, écourtée par arreter().
    std::function<void(int64_t ms)> pause;
  };

  // Aucune entrée-sortie, aucun fil. L'adresse du moteur de jeux
  // (plugins.qvn.adresse) est lue dans `magasin` à chaque passe ; `liveEnCours`
  // dit si un live est enregistré (vide : jamais).
  PrechargeurImages(const Catalogue& catalogue, const Magasin& magasin, std::string dossierDonnees,
                    std::function<bool()> liveEnCours, Options options);
  PrechargeurImages(const Catalogue& catalogue, const Magasin& magasin, std::string dossierDonnees,
                    std::function<bool()> liveEnCours)
      : PrechargeurImages(catalogue, magasin, std::move(dossierDonnees), std::move(liveEnCours), Options{}) {}
  ~PrechargeurImages();
  PrechargeurImages(const PrechargeurImages&) = delete;
  PrechargeurImages& operator=(const PrechargeurImages&) = delete;

  // Une passe dans le fil de la tâche, 45 s après ; une seule par démarrage.
  void demarrer();
  // Écourte les attentes et la file, puis attend la fin de la passe.
  void arreter();

  // La passe entière dans le fil appelant ; rend le nombre d'images gardées.
  int prechargerImagesCadeaux();
  Tache& tache() { return tache_; }

 private:
  void attendre(int64_t ms);
  bool arrete();

  const Catalogue& catalogue_;
  const Magasin& magasin_;
  const std::string dossier_;
  const std::function<bool()> liveEnCours_;
  const Options options_;

  std::mutex arretMu_;
  std::condition_variable arretCv_;
  bool arret_ = false;

  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

}  // namespace kyv
