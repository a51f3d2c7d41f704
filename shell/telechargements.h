// Ce que le programme prend au site de téléchargement : petits documents lus
// en mémoire sous une limite, gros fichiers écrits en flux dans un ".partiel"
// et gardés seulement quand taille et SHA-256 sont ceux annoncés, empreinte
// d'un fichier, écriture atomique d'octets bruts, adresse de base du site.
// Fonctions sans état, appelables de tout fil ; deux téléchargements vers une
// même destination ne doivent jamais courir ensemble (ils partageraient le ".partiel").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyv {

// Plafond d'un gros téléchargement : 600 Mio, même si le corps continue.
constexpr int64_t tailleMaxTelechargement = 629'145'600;
constexpr int64_t delaiDocumentMs = 30'000;
constexpr int64_t delaiTelechargementMs = 20 * 60'000;

// La base du site, sans "/" final : l'adresse https de la construction, ou
// KYV_TELECHARGEMENTS dans une instance de test (chaque "/" final ôté ; vide
// ensuite : la base fixe).
std::string adresseTelechargements();
// La base fixe, que les canaux de publication et les nouvelles des jeux
// prennent toujours ; KYV_TELECHARGEMENTS_FIXE la remplace dans une instance de test.
std::string adresseTelechargementsFixe();
// La base des nouvelles des jeux : la base de la construction, que
// KYV_TELECHARGEMENTS ne déplace jamais ; KYV_ACTUS_URL dans une instance de test.
std::string adresseActus();

struct Telecharge {
  std::string octets;
  int statut = 0;  // quel qu'il soit ; 0 quand aucune réponse n'est arrivée
  std::string erreur;
};

// GET sans cache (30 s pour tout l'échange), redirections suivies ; au plus
// `limite` + 1 octets lus. Au-delà de `limite` : aucun octet, « fichier trop
// gros ». Une erreur de lecture rend l'état sans octets. `delaiMs` : les tests.
Telecharge telechargerOctets(const std::string& url, size_t limite, int64_t delaiMs = delaiDocumentMs);

// Télécharge `url` vers `destination` et ne l'y met que si la taille (quand
// `taille` > 0) et l'empreinte `sha256` (64 chiffres hexadécimaux) concordent.
// Vide : la destination tient les octets attendus. Avant le remplacement, un
// échec ne laisse aucun ".partiel" et ne touche pas la destination.
std::string telechargerVerifie(const std::string& url, const std::string& destination, int64_t taille,
                               const std::string& sha256, int64_t delaiMs = delaiTelechargementMs);

// SHA-256 du contenu entier, 64 chiffres minuscules ; vide quand le fichier ne
// s'ouvre pas ou ne se lit pas jusqu'au bout.
std::string fichierEmpreinte(const std::string& chemin);

// Remplace `chemin` d'un coup par `octets` (0644, sans .bak) : un .tmp vidé sur
// disque puis renommé par-dessus ; vide ou l'erreur, l'ancien fichier gardé.
std::string ecrireBrut(const std::string& chemin, std::string_view octets);

}  // namespace kyv
