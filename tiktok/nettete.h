// Netteté des overlays dans TikTok LIVE Studio : ses sources navigateur qui
// montrent un overlay de SOLK sont dessinées 2 ou 3 fois plus grandes et
// affichées d'autant plus petites (même place, plus de pixels), en réécrivant
// services.json pendant que Studio est fermé, avec une copie de secours
// d'abord et l'annulation de la dernière réécriture.
//
// Rien n'est gardé en mémoire : chaque appel relit le fichier. Rien n'est
// verrouillé ici ; Studio est cherché au début et juste avant le renommage.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "core/tache.h"
#include "server/serveur.h"
#include "tiktok/json_fidele.h"

namespace kyv {

class Magasin;

// <itinérantes>/TikTok LIVE Studio/TTStore/services.json.
std::string fichierServicesTikTok(const std::string& itinerantes);

struct ServicesTikTok {
  JsonFidele document;
  std::string octets;  // le fichier tel que lu
};
std::optional<ServicesTikTok> lireServicesTikTok(const std::string& fichier, std::string* erreur = nullptr);

// L'adresse d'une source navigateur de SOLK : http(s)://127.0.0.1 ou localhost,
// avec ou sans le suffixe du nom à joker DNS, :88xx, puis /o/.
bool adresseSOLK(std::string_view url);
// Chaque objet de `type` "browser" dont `payload` est un objet et l'adresse de
// SOLK, à toute profondeur, en profondeur d'abord.
void sourcesSOLK(JsonFidele& document, const std::function<void(JsonFidele& source)>& rappel);
// La valeur d'un nombre (gardé en texte) ; rien pour tout autre type.
std::optional<double> numF(const JsonFidele* valeur);
// Multiplie chaque membre nommé qui est un nombre.
void multiplier(JsonFidele& objet, std::initializer_list<const char*> noms, double facteur);

class NetteteStudio {
 public:
  // `fichierServices` : chemin de services.json ; `studioOuvert` : un processus de Studio tourne.
  NetteteStudio(Magasin& magasin, std::string dossierDonnees, std::function<std::string()> fichierServices,
                std::function<bool()> studioOuvert);

  // Taille native (largeur, hauteur) de l'overlay planche nommé par l'id ; sous le verrou de lecture du
  // magasin.
  std::optional<std::pair<int, int>> formatPlancheDe(std::string_view id) const;
  // Facteur d'agrandissement, de 1 à 3.
  int facteurSource(const JsonFidele& payload, const JsonFidele& transform) const;
  // Réécrit chaque source éligible du document ; combien ont changé.
  int ameliorerNettete(JsonFidele& document) const;
  // {"present", "studioOuvert", "sources", "aAmeliorer", "secours"}.
  Json etatNettete() const;
  // La plus récente des copies de secours, "" quand il n'y en a pas.
  std::string derniereCopieTikTok() const;

  struct Resultat {
    int changees = 0;
    std::optional<std::string> erreur;
  };
  Resultat appliquerNettete() const;
  std::optional<std::string> annulerNettete() const;

  // Une passe de veilleNetteteAuto ; rien dans une instance de test.
  void passeAuto() const;
  // veilleNetteteAuto : 40 s après le démarrage, puis toutes les 30 s.
  Tache veille;

 private:
  std::string dossierSecours() const;

  Magasin& magasin_;
  const std::string donnees_;
  const std::function<std::string()> fichier_;
  const std::function<bool()> studioOuvert_;
};

// /api/tiktok-nettete : l'état ; POST {"action": "annuler" | autre}. Une
// annulation réussie coupe la réécriture automatique, une réécriture réussie la remet.
void routesNettete(const AjouterRoute& api, NetteteStudio& nettete, Magasin& magasin);

}  // namespace kyv
