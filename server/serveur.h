// Serveur local : choix du port, port historique, réponses JSON de l'API,
// lecture des corps, enregistrement des routes et service.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "server/ecouteur.h"
#include "server/http.h"

namespace kyv {

class ArbreWeb;

// Nom public à joker DNS qui résout vers 127.0.0.1 (adresse des overlays pour TikTok LIVE Studio).
extern const char hoteJokerDNS[];
constexpr int portHistorique = 8840;

// État du processus, fixé au démarrage avant la première requête.
int portCourant();
void definirPortCourant(int port);
std::set<std::string> portsAnciens();
void ajouterPortAncien(const std::string& port);
void viderPortsAnciens();  // tests

// Vrai quand l'hôte (nom:port) nomme un hôte d'overlay avec le port courant ou un ancien.
bool hoteOverlay(const std::string& hote);

// Segments non vides du chemin, sans les "/" des bouts.
std::vector<std::string> parties(std::string_view chemin);

void repondre(Reponse& rep, const Json& valeur);
void erreur(Reponse& rep, int statut, const std::string& message);
// Réponses en texte des routes de pages : 403 "refusé", 404 "404 page not found".
void texteBrut(Reponse& rep, int statut, const std::string& texte);
void refuse(Reponse& rep);
void introuvable(Reponse& rep);
void pageHTML(Reponse& rep, std::string octets);

// Corps JSON de la requête dans `cible` ; un corps vide laisse `cible` intact.
// Renvoie le texte de l'erreur de décodage.
std::optional<std::string> lireCorps(const Requete& req, Json& cible);
// Champ d'un corps typé : la clé exacte, sinon la même sans la casse.
const Json* champ(const Json& objet, std::string_view nom);
// Le texte ou le nombre de ce champ ; "" ou 0 quand il manque ou n'a pas ce type.
std::string texteChamp(const Json& objet, std::string_view nom);
double nombreChamp(const Json& objet, std::string_view nom);

Json adresses();

// Écoute : KYV_PORT seul, sinon 8850 à 8859 ; écrit port.txt dans `dossierDonnees`
// (retenté jusqu'à réussir quand l'écriture échoue).
std::unique_ptr<Ecouteur> ecouter(const std::string& dossierDonnees, std::string* erreur);

using GestionnaireAPI = std::function<void(Reponse&, const Requete&, const std::vector<std::string>&)>;
using AjouterRoute = std::function<void(const std::string& chemin, GestionnaireAPI)>;

class Routeur;

// Sert l'écouteur jusqu'à la fin du processus (ou ecouteur.arreter()) ; lance
// aussi l'écouteur historique quand il y a lieu. `monter` pose toutes les
// routes sur le routeur, avant la première requête.
void servir(Ecouteur& ecouteur, const std::string& dossierDonnees,
            const std::function<void(Routeur&)>& monter);

}  // namespace kyv
