// Contrôles du contenu venu d'ailleurs (scènes et overlays reçus ou importés, textes
// des spectateurs, adresses à ouvrir) avant de le garder, l'afficher, l'ouvrir ou
// l'exécuter. Fonctions pures, sans verrou : tout fil peut les appeler.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kyv {

extern const std::array<std::string_view, 22> motsAdresse;      // mots d'une clé d'adresse
extern const std::array<std::string_view, 22> motifsInterdits;  // comparés en minuscules
extern const std::array<std::string_view, 5> typesSensibles;    // réactions qui agissent sur le PC ou dehors
extern const std::array<std::string_view, 4> hotesOuvrables;    // hôtes que le navigateur peut ouvrir

// Adresse https d'un des hotesOuvrables, sans utilisateur ni port, 2 048 octets au plus.
bool adresseOuvrable(std::string_view adresse);
// Adresse IP (texte) publique : ni locale, ni privée, ni réservée, ni multidiffusion.
// Un texte qui n'est pas une adresse IP n'est pas public.
bool ipPublique(std::string_view ip);
// Vide, variable seule ({pseudo}), /medias/<nom> ou https://hôte/... sans caractère piège.
bool adresseMediaSure(std::string_view texte);
// adresseMediaSure, et en https un hôte public (ni localhost, ni IP privée, ni .local...).
bool adresseSonRecueSure(std::string_view texte);
// #rgb, #rrggbb, #rrggbbaa, rgb()/rgba()/hsl()/hsla() de nombres, ou un nom de couleur.
bool couleurValide(std::string_view texte);

// Mots d'une clé : couleurFond → couleur, fond ; en minuscules, sans accents.
std::vector<std::string> motsDeCle(std::string_view cle);
// "adresse", "police", "couleur", "style" ou "".
std::string_view classeCle(std::string_view cle);
// Un motif interdit, même espacé, coupé de contrôles ou de barres obliques inverses.
bool contientMotifInterdit(std::string_view texte);

// Le texte, ou "" s'il ne convient pas à la classe de sa clé.
std::string nettoyerTexteOverlay(std::string_view classe, std::string_view texte);
// Nettoie en place les textes d'une valeur de configuration, à toute profondeur ;
// la classe "couleur" passe aux clés sans classe d'un objet.
Json& nettoyerValeurOverlay(std::string_view classe, Json& valeur);
// Overlay reçu, sous sa forme JSON (type, skin, config, complete) : faux s'il faut le
// refuser ; sinon skin invalide effacé, config et complete nettoyés.
bool nettoyerOverlayRecu(Json& overlay);

// Nom de la première variable de spectateur ({pseudo}, {identifiant}, {message},
// {photo}, {cadeau}) présente, ou "".
std::string contientVariableSpectateur(std::string_view texte);
// Lettres et chiffres de toute écriture, espace, "-", "." et "_" ; le reste disparaît.
std::string texteSurPourScript(std::string_view texte);
// Programme lancé par l'interpréteur de commandes (.bat, .cmd, cmd.exe).
bool lanceParCmd(std::string_view cheminProgramme);
// Les entrées NOM=valeur qui ne commencent par aucun des préfixes (sans casse).
std::vector<std::string> sansVariables(const std::vector<std::string>& environnement,
                                       const std::vector<std::string>& prefixes);

// Valeur sûre dans une commande RCON : sans contrôles, guillemets, ';', '@', [ \ ] { } §.
std::string nettoyerRCON(std::string_view texte);

// Désactive (desactive, aVerifier) les réactions sensibles des règles d'une scène
// (forme JSON, liste "regles", chaque règle sa liste "reactions") ; rend le nombre de
// celles qui étaient actives.
int neutraliserReactionsSensibles(Json& scene);

// Absent (null), liste vide, texte blanc ou objet sans clé.
bool vide(const Json& valeur);
// Le webhook de jeu d'une réaction reçue, pointé vers le moteur de jeux local avec sa
// clé ; std::nullopt s'il n'est pas un simple POST vers /hook/<a>/<b>...
std::optional<std::string> webhookJeuRefaisable(const Json& reaction, std::string_view adresseMoteur,
                                                std::string_view cleMoteur);
// Une adresse /hook/ sans ses paramètres "key" ; les autres adresses telles quelles.
std::string sansCleWebhook(std::string_view adresse);

}  // namespace kyv
