// Plateforme : une référence vers chaque service du système d'exploitation.
// Le Systeme la reçoit ; les tests y mettent des faux (tests/fakes).
//
// L'écouteur du serveur local (server/ecouteur.cpp) pose SO_REUSEADDR : relancé
// aussitôt, il reprend son port encore en TIME-WAIT, et sous Linux deux
// écouteurs vivants ne partagent jamais un port. L'édition Windows doit poser
// SO_EXCLUSIVEADDRUSE à la place : SO_REUSEADDR y laisse un autre programme
// prendre le port déjà écouté.
#pragma once

#include "platform/barre.h"
#include "platform/canal.h"
#include "platform/clavier.h"
#include "platform/demarrage.h"
#include "platform/dossiers.h"
#include "platform/fenetre.h"
#include "platform/installateur.h"
#include "platform/message.h"
#include "platform/ouvrir.h"
#include "platform/presse_papier.h"
#include "platform/processus.h"
#include "platform/protection.h"
#include "platform/son.h"
#include "platform/verrou.h"

namespace kyv {

struct Plateforme {
  plateforme::Verrous& verrous;
  plateforme::Processus& processus;
  plateforme::Ouvreur& ouvreur;
  plateforme::PressePapier& pressePapier;
  plateforme::BoiteMessage& boiteMessage;
  plateforme::Dossiers& dossiers;
  plateforme::Protection& protection;
  plateforme::Clavier& clavier;
  plateforme::Son& son;
  plateforme::Parole& parole;
  plateforme::Demarrage& demarrage;
  plateforme::Fenetres& fenetres;
  plateforme::Barre& barre;
  plateforme::Installateur& installateur;
};

// Les implémentations du système, créées au premier appel sans aucune E/S.
// Dans une instance de test (KYV_DOSSIER posé), KYV_OUVERTURES nomme un
// fichier qui reçoit les adresses à ouvrir à la place du navigateur.
Plateforme& plateformeDuProcessus();

}  // namespace kyv
