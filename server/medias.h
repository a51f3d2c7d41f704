// Médias du streamer (images, sons, vidéos) dans le dossier `medias` des
// données, nommés d'après leur contenu et servis sous /medias/<nom>. Un fichier
// n'est jamais écrasé ni supprimé. Sans état en mémoire : tout fil peut appeler,
// deux envois des mêmes octets sous le même nom donnent le même fichier.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ecouteur.h"
#include "server/http.h"
#include "server/serveur.h"

namespace kyv {

// Les 15 extensions acceptées, avec leur point.
extern const std::vector<std::string_view> extensionsMedias;

struct NomMedia {
  std::string souche;     // nettoyée, "media" quand rien ne reste
  std::string extension;  // en minuscules, avec son point
};

// Souche et extension d'un nom de fichier donné ; std::nullopt quand
// l'extension n'est pas acceptée (ou manque).
std::optional<NomMedia> nomMedia(std::string_view nomDonne);
// "<10 chiffres du SHA-1>-<souche><extension>".
std::string nomFichierMedia(std::string_view sha1Hexa, const NomMedia& nom);

// Chaque enregistrement rend l'adresse publique ("/medias/<nom>") ou lève
// Erreur(400, texte) : "type de fichier non accepté", "fichier illisible",
// "fichier vide", ou le texte de l'erreur d'écriture.
std::string enregistrerMediaOctets(const std::string& dossierDonnees, std::string_view nomDonne,
                                   std::string_view octets);
// Base64 standard, précédé ou non d'un en-tête "data:...,".
std::string enregistrerMedia(const std::string& dossierDonnees, std::string_view nomDonne,
                             std::string_view texte);
// Remplit jusqu'à n octets et rend leur nombre, 0 à la fin ; lève sur une
// coupure du transfert (le texte de l'exception devient l'erreur).
using SourceOctets = std::function<size_t(char* tampon, size_t n)>;
// Copie le flux sur disque en calculant l'empreinte, sans le tenir en mémoire.
std::string enregistrerMediaFlux(const std::string& dossierDonnees, std::string_view nomDonne,
                                 const SourceOctets& source);

// GET /medias/<nom>, derrière la garde de lecture des pages.
void servirMedia(Reponse& rep, const Requete& req, const std::string& dossierDonnees);
Gestionnaire routeMedias(std::string dossierDonnees);

// POST /api/medias (Base64 en JSON) et POST /api/medias/brut?nom=... (corps brut).
void monterRoutesMedias(const std::function<void(const std::string&, GestionnaireAPI)>& api,
                        const std::string& dossierDonnees);

}  // namespace kyv
