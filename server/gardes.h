// Gardes d'accès locales : l'API ne répond qu'à la page de l'application
// (pair de bouclage, hôte et origine exacts, jeton du démarrage), les pages et
// flux à tout lecteur local qui nomme un hôte d'overlay, en lecture seulement.
#pragma once

#include <string>
#include <vector>

#include "server/http.h"
#include "server/serveur.h"

namespace kyv {

class Magasin;

// Jeton du démarrage : 32 octets aléatoires en Base64 URL sans remplissage,
// écrit dans jeton-local.txt (0600) quand le dossier est donné, et retenté
// jusqu'à réussir quand l'écriture échoue.
void preparerJetonLocal(const std::string& dossierDonnees);
std::string jetonLocal();
void definirJetonLocal(const std::string& jeton);  // tests
std::string lireJetonLocal(const std::string& dossierDonnees);

// Comparaison en temps constant (des longueurs différentes diffèrent tout de suite).
bool egauxTempsConstant(const std::string& a, const std::string& b);

bool jetonPresente(const Requete& req);
bool hoteLocalExact(const std::string& hote);
bool origineLocaleExacte(const std::string& origine);
bool connexionLocale(const Requete& req);
bool depuisLePC(const Requete& req);
void enTetesInterface(Reponse& rep);
void poserCookieJeton(Reponse& rep, const Requete& req);
bool postSeulement(Reponse& rep, const Requete& req);
bool actionPOST(const std::string& chemin);
bool gardeApp(Reponse& rep, const Requete& req, bool sansJeton);
bool gardeLecture(Reponse& rep, const Requete& req);
bool gardeAppSilencieux(const Requete& req);

// Enveloppe de toutes les routes de l'API, dans l'ordre de ses contrôles.
Gestionnaire enveloppeAPI(GestionnaireAPI g);

// Jeton des liens de déclenchement ("j" + identifiant), créé au premier usage.
std::string jetonEntrant(Magasin& magasin);

// Base64 URL sans remplissage.
std::string base64URL(const unsigned char* octets, size_t n);

}  // namespace kyv
