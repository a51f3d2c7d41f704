// Sons de MyInstants : la page de l'application liste les sons du site (l'index
// français ou une recherche par nom), page par page, et en importe un dans les
// médias pour une réaction. Le site n'a ni compte ni clé : ses pages HTML
// publiques sont lues et gardées 10 minutes en mémoire.
//
// Thread-safety : tout est appelable de tout fil. `mu_` ne garde que le cache
// des pages et n'est jamais tenu pendant une requête au site.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "server/http.h"
#include "server/serveur.h"

namespace kyv {

inline constexpr char baseMyinstants[] = "https://www.myinstants.com";
// Une page plus longue est lue jusque-là et servie ; un son plus long est refusé.
inline constexpr size_t tailleMaxPageMyinstants = 4u * 1024 * 1024;
inline constexpr size_t tailleMaxSonMyinstants = 15u * 1024 * 1024;
inline constexpr int64_t dureeCacheMyinstantsMs = 10 * 60 * 1000;
inline constexpr size_t pagesMaxCacheMyinstants = 200;

struct SiteMyinstants {
  std::string base;  // origine : schéma, hôte et port éventuel, sans chemin ni "/" final
  // Chaque adresse connectée, redirections comprises, doit être publique.
  bool publiquesSeulement = true;
};

// baseMyinstants, adresses publiques seules ; dans une instance de test,
// KYV_MYINSTANTS_URL quand il est posé, sans ce contrôle (un faux site sur 127.0.0.1).
SiteMyinstants siteMyinstants();

struct PageSons {
  Json sons = Json::array();  // [{nom, url}] dans l'ordre de la page
  bool suite = false;         // la page suivante existe
};

// Les sons d'une page du site (sans réseau) : chaque lien de lecture suivi de son
// titre, un son une seule fois, titre décodé du HTML et rogné, à défaut le nom du
// fichier ; `suite` quand la page mentionne "page=<page + 1>".
PageSons lirePageSons(std::string_view html, int64_t page, std::string_view base);

// Le chemin décodé du son quand l'adresse a le schéma de la base (https), l'un des
// deux noms du site (le sien, avec ou sans "www." devant, sur tout port) et un
// fichier sous /media/sounds/ ; sinon rien.
std::optional<std::string> cheminSonMyinstants(std::string_view base, std::string_view adresse);

class MyInstants {
 public:
  explicit MyInstants(SiteMyinstants site);
  MyInstants(const MyInstants&) = delete;
  MyInstants& operator=(const MyInstants&) = delete;

  const SiteMyinstants& site() const { return site_; }

  // L'adresse d'une page de liste : l'index quand le texte (rogné) est vide, la
  // recherche sinon ; une page de 0 ou moins est la page 1.
  std::string adressePage(std::string_view texte, int64_t page) const;

  // Les octets d'une page, vides pour un 404 ; lève Erreur(502, texte) sinon.
  std::string lireMyinstants(const std::string& adresse) const;
  // Une page de sons, du cache quand elle y est depuis moins de 10 minutes ;
  // lève Erreur(502, texte), et rien n'est gardé, quand la page ne se lit pas.
  PageSons chercherMyinstants(std::string_view texte, int64_t page);
  // Importe un son du site dans les médias et rend son adresse "/medias/..." ;
  // lève Erreur(400, texte). `nom` vide : le nom du fichier.
  std::string prendreMyinstants(const std::string& dossierDonnees, const std::string& adresse,
                                std::string_view nom) const;

  // Pour les tests : pages en cache.
  size_t pagesEnCache() const;

 private:
  struct CacheInstant {
    int64_t quand = 0;
    PageSons page;
  };

  const SiteMyinstants site_;

  mutable std::mutex mu_;
  std::map<std::string, CacheInstant> cache_;
};

// GET /api/myinstants?q=...&page=... (et tout autre chemin dessous) : une page de
// sons ; POST /api/myinstants/prendre {url, nom} : l'import.
void apiMyinstants(Reponse& rep, const Requete& req, const std::vector<std::string>& segments,
                   MyInstants& site, const std::string& dossierDonnees);
// "/api/myinstants" et "/api/myinstants/" sur le site du programme, dont le cache
// vit avec les routes.
void routesMyinstants(const AjouterRoute& api, const std::string& dossierDonnees);

}  // namespace kyv
