// Adresses absolues (schéma:...), lues strictement et sans rien décoder, pour les
// contrôles d'adresses et le client HTTP. Fonctions pures.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyv {

struct Adresse {
  std::string schema;                      // en minuscules
  bool autorite = false;                   // "//" présent : utilisateur, hôte et port possibles
  std::optional<std::string> utilisateur;  // tel qu'écrit, sans le '@' ; présent même vide
  std::string hote;                        // tel qu'écrit, sans les crochets d'IPv6 ; peut être vide
  std::string port;                        // chiffres, vide si absent
  std::string chemin;                      // forme échappée, telle qu'écrite
  std::string opaque;                      // partie opaque (mailto:x) ; jamais avec autorité ni chemin
  std::optional<std::string> requete;      // sans le '?'
  std::optional<std::string> fragment;     // sans le '#'

  // Hôte (entre crochets s'il est IPv6) suivi de ":port" s'il y en a un.
  std::string hotePort() const;
  // Chemin ("/" s'il est vide) et requête : la cible d'une requête HTTP.
  std::string cible() const;
  std::string texte() const;
};

// L'adresse, ou std::nullopt si elle n'est pas absolue ou sort de la RFC 3986 :
// caractère de contrôle ou blanc, caractère interdit, échappement %XX invalide,
// hôte hors lettres, chiffres, "-._~" (ou IPv6 entre crochets), port hors 0 à 65535.
// Les octets non ASCII sont admis dans le chemin, la requête et le fragment.
std::optional<Adresse> lireAdresse(std::string_view texte);

// Paramètres d'une requête : nom → valeurs dans l'ordre d'arrivée ; les noms
// ressortent en ordre croissant.
using Parametres = std::map<std::string, std::vector<std::string>>;

// Décode "a=1&b=x+y" ; une paire mal échappée ou qui contient ';' est écartée.
Parametres lireParametres(std::string_view requete);
// "a=1&b=x+y" : noms en ordre croissant, chaque nom et valeur échappé.
std::string encoderParametres(const Parametres& parametres);
// Garde lettres et chiffres ASCII et "-_.~", l'espace devient '+', le reste %XX.
std::string echapperRequete(std::string_view s);
// Encodage pour-cent de chaque octet hors lettres ASCII, chiffres et « -._~ ».
std::string encoderComposant(std::string_view texte);
// Décode les %XX (et '+' en espace si demandé) ; std::nullopt sur un échappement invalide.
std::optional<std::string> desechapper(std::string_view s, bool plusEnEspace);

}  // namespace kyv
