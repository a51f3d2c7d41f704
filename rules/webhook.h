// Réaction "webhook" : une requête HTTP faite de la réaction et de l'événement.
// Sans état ni verrou : tout fil peut l'appeler (l'ouvrière de la file
// ordonnée d'un déclenchement le fait).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/evt.h"
#include "core/json.h"
#include "rules/execution.h"
#include "server/client_http.h"

namespace kyv {

struct ContexteRegles;

// Requête prête à partir, ou le texte de l'échec ("adresse du webhook invalide",
// "le webhook ne répond pas" pour un en-tête refusé...). Rien n'est envoyé ici.
struct RequeteWebhook {
  RequeteSortante requete;
  std::string echec;  // vide : la requête est bonne
};
RequeteWebhook preparerWebhook(const ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois);

// Prépare, envoie (10 s en tout, redirections suivies), lit au plus 64 Kio de la
// réponse ; succès sous le statut 400.
Issue reactionWebhook(const ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois);

// Forme canonique d'un nom d'en-tête (content-type → Content-Type) ; un nom qui
// n'est pas un jeton reste tel quel.
std::string nomEnteteCanonique(std::string_view nom);
// Nom d'en-tête fait des seuls caractères d'un jeton HTTP.
bool nomEnteteValide(std::string_view nom);
// Valeur d'en-tête sans caractère de contrôle autre que la tabulation.
bool valeurEnteteValide(std::string_view valeur);

}  // namespace kyv
