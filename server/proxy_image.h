// Relais d'images GET /img?u=<adresse> : les pages et overlays, sous une
// politique de contenu stricte, montrent par lui les images des hôtes connus
// (liste intégrée) et du moteur de jeux QVN local. Cache disque partagé avec le
// préchargement des images de cadeaux, échecs retenus 30 minutes, une seule
// récupération à la fois par image.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/adresse.h"
#include "server/ecouteur.h"
#include "server/http.h"

namespace kyv {

class Magasin;

// Les types servis comme images.
extern const std::vector<std::string_view> typesImagesAcceptes;
// Les 14 domaines publics d'images : un hôte égal à l'un d'eux ou sous lui.
extern const std::vector<std::string> domainesImages;

constexpr size_t tailleMaxImage = 12u * 1024 * 1024;
constexpr int64_t dureeEchecImageMs = 30 * 60 * 1000;

enum class ClasseImage { refusee = 0, publique = 1, moteur = 2 };

// Image du moteur de jeux local : http simple sur 127.0.0.1 / localhost, ports
// 8098 et 8099, ou l'hôte du réglage plugins.qvn.adresse ; ni /api ni /hook.
bool imageQVN(const Adresse& adresse, std::string_view adresseMoteur);
ClasseImage imageAutorisee(const std::optional<Adresse>& adresse, std::string_view adresseMoteur,
                           const std::vector<std::string>& domaines = domainesImages);

// Le type à servir, ou "" quand les octets ne doivent pas passer pour une image
// (le reniflage trouve du texte, du XML ou du HTML, quel que soit le type déclaré).
std::string typeImageSur(std::string_view typeDeclare, std::string_view octets);

// <données>/cache/img/<2 premiers>/<SHA-1 de l'adresse> ; le type dans "<chemin>.type".
std::string cheminCacheImage(const std::string& dossierDonnees, std::string_view adresse);

// Récupère une image dans le cache ; vrai quand elle y est écrite. Une image
// plus grosse que tailleMaxImage est refusée, jamais gardée coupée. Chaque
// fichier est écrit à côté puis renommé : un cache à moitié écrit ne se lit pas.
bool telechargerImage(const Adresse& adresse, ClasseImage classe, const std::string& chemin,
                      const std::vector<std::string>& domaines = domainesImages,
                      std::string* erreur = nullptr);

// Répond l'image du cache ; faux si elle manque ou n'est pas une image sûre.
bool servirImageCache(Reponse& rep, const std::string& chemin);

// État du relais : échecs récents et récupérations en cours, sous un verrou
// jamais tenu pendant une récupération ou une lecture du disque. Sûr entre fils.
class ProxyImage {
 public:
  using Telecharger = std::function<bool(const Adresse&, ClasseImage, const std::string& chemin)>;
  struct Options {
    std::vector<std::string> domaines = domainesImages;
    Telecharger telecharger;  // vide : telechargerImage
  };

  ProxyImage(std::string dossierDonnees, const Magasin& magasin, Options options);
  ProxyImage(std::string dossierDonnees, const Magasin& magasin)
      : ProxyImage(std::move(dossierDonnees), magasin, {}) {}

  // Le relais, gardes de la route déjà passées.
  void servir(Reponse& rep, const Requete& req);

  // Requêtes qui attendent la récupération d'une autre (tests).
  size_t attentes() const;

 private:
  void indisponible(Reponse& rep);

  const std::string dossier_;
  const Magasin& magasin_;
  const Options options_;

  mutable std::mutex mu_;
  std::condition_variable fini_;
  std::map<std::string, int64_t> echecs_;  // clé → heure du dernier échec (ms)
  std::set<std::string> enCours_;
  size_t attentes_ = 0;
};

// La route /img : refus d'un autre site, garde de lecture, puis le relais.
Gestionnaire routeImage(const std::string& dossierDonnees, const Magasin& magasin);

}  // namespace kyv
