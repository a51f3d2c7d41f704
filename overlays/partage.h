// Partage par code d'une scène (règles, overlays, médias cités) ou d'un seul
// overlay, par le service de comptes QVN : l'envoyeur emballe et retire ses
// secrets, le receveur télécharge, voit l'aperçu, puis importe sous de
// nouvelles ids en éteignant ce qui agirait sur son PC ou dehors. Rien n'est
// gardé entre deux appels. Le réseau, les médias et le catalogue des jeux se
// font hors du verrou du Magasin.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/overlay.h"
#include "overlays/transfert_scene.h"
#include "server/serveur.h"

namespace kyv {

// Les médias d'un paquet : 20 Mio en tout à l'envoi, 20 Mio par fichier à l'import.
inline constexpr size_t mediasPartageMax = 20u * 1024 * 1024;

// Un paquet reçu (la valeur) ou le texte de l'échec.
using PaquetOuErreur = std::variant<Json, std::string>;

// Même enregistrement, config et complete copiés en profondeur, état vide.
Overlay copieOverlayPartage(const Overlay& o);
// Retire, en place, les clés et les en-têtes d'accès des réactions webhook.
void nettoyerPourPartage(std::vector<Json>& regles);
// Chaque texte de la valeur sous sa forme sans clé de hook (sansCleWebhook).
Json& retirerClesHook(Json& valeur);
// Un hook du moteur des jeux de ce PC (127.0.0.1 ou localhost, chemin /hook/...).
bool localJeu(std::string_view adresse);
// L'adresse sans son paramètre "key" ; telle quelle quand elle ne se lit pas.
std::string sansCle(std::string_view adresse);
// Ajoute les noms des médias cités (/medias/<nom>) par la valeur.
void mediasCites(const Json& valeur, std::set<std::string>& noms);
// Télécharge le paquet d'un code.
PaquetOuErreur telechargerPartage(const std::string& code, LiensEchange& liens);
// L'aperçu d'un paquet.
Json resumePaquet(const Json& paquet, LiensEchange& liens);
// Importe le paquet : le résultat, ou le texte de l'échec.
PaquetOuErreur importerPaquet(const Json& paquet, LiensEchange& liens);
// Rend sûre une réaction reçue ; vrai quand elle vient d'être éteinte.
bool preparerReactionRecue(Json& reaction, std::string_view adresseMoteur, std::string_view cleMoteur);
// Retire, à toute profondeur, chaque clé "regle" qui ne nomme pas une nouvelle id.
void couperReglesEtrangeres(Json& valeur, const std::set<std::string>& nouvelles);

// POST /api/partage/creer.
void creerPartage(Reponse& rep, const Requete& req, LiensEchange& liens);

// "/api/partage/" : creer, voir, recevoir.
void routesPartage(const AjouterRoute& api, LiensEchange& liens);

}  // namespace kyv
