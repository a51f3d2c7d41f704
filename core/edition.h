// Édition administrateur : une seconde installation côte à côte, pour les
// essais du streamer. Fixée une fois au tout début du processus, puis lue
// partout (verrous, titre, démarrage à l'ouverture de session, connexion).
#pragma once

namespace kyv {

bool editionAdmin();
void definirEditionAdmin(bool admin);

// La construction en travail, posée au démarrage : son titre prime.
void definirTitreTravail(bool travail);

// "SOLK · EN TRAVAIL" pour la construction en travail, "SOLK Admin" dans
// l'édition administrateur, sinon "SOLK".
const char* titreFenetre();

}  // namespace kyv
