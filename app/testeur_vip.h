// Le banc d'essai des VIP (POST /api/vip/<id>/tester) : agit comme si le VIP
// venait d'envoyer le cadeau d'une de ses lignes, d'atteindre un palier de
// likes, de lancer une règle, d'écrire au tchat, d'entrer, ou de faire une
// WIN, une LOSE ou un choix dans le jeu. Ne garde aucun état.
#pragma once

#include <string>

#include "core/evt.h"
#include "server/serveur.h"

namespace kyv {

class Systeme;

void testerVIP(Reponse& rep, const Requete& req, Systeme& sys, const std::string& id);

// Joue le son d'une ligne VIP sans l'attendre et l'écrit au journal des réactions.
void jouerSonVIP(Systeme& sys, const std::string& nomRegle, const std::string& adresse, int64_t volume,
                 bool test, const Utilisateur& u);

}  // namespace kyv
