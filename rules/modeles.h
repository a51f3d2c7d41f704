// Modèles de texte des réactions : les repères {pseudo}, {nombre}... remplis
// depuis l'événement, en texte simple, dans une adresse ou dans un corps JSON,
// et le corps d'événement par défaut des webhooks et des actions de jeu.
// Fonctions pures hors la lecture du catalogue (nom français des cadeaux).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/adresse.h"  // encoderComposant
#include "core/evt.h"
#include "core/json.h"

namespace kyv {

struct ContexteRegles;

// Nom du repère → valeur ; un nom absent reste écrit tel quel.
using Valeurs = std::map<std::string, std::string>;
// Appliqué à chaque valeur avant insertion (le nettoyeur des commandes RCON).
using FiltreValeur = std::function<std::string(std::string_view)>;

// `e` peut manquer (nullptr) ; `fois` est la multiplicité de l'exécution.
Valeurs valeursVariables(const ContexteRegles& ctx, const Evt* e, int64_t fois);

std::string remplirAvec(const ContexteRegles& ctx, std::string_view texte, const Evt* e, int64_t fois,
                        const FiltreValeur& filtre = {});
// Seules les valeurs insérées sont encodées ; l'adresse écrite ne change jamais.
std::string remplirURL(const ContexteRegles& ctx, std::string_view adresse, const Evt* e, int64_t fois);
// Le texte rempli et s'il est un JSON bien formé ; un modèle qui n'est ni objet
// ni liste donne ("", faux).
std::pair<std::string, bool> remplirJSON(const ContexteRegles& ctx, std::string_view modele, const Evt* e,
                                         int64_t fois);

// Mêmes remplissages sur des valeurs déjà calculées.
std::string remplirAvec(std::string_view texte, const Valeurs& v, const FiltreValeur& filtre = {});
std::string remplirURL(std::string_view adresse, const Valeurs& v);
std::pair<std::string, bool> remplirJSON(std::string_view modele, const Valeurs& v);

// Corps par défaut (clés des webhooks Tik360 et TikFinity) ; `e` peut manquer.
Json corpsTik360(const Evt* e, int64_t fois);

}  // namespace kyv
