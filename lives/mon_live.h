// « Mon live » côté serveur : les données du live en cours, le topo de
// n'importe quel live (sa fiche et son journal), l'export CSV, le compteur
// d'abonnés et le lancement de la fenêtre épinglée, sous /api/monlive.
// Rien n'est gardé ici : chaque réponse se fait de copies, fil de la requête.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "lives/journal_live.h"
#include "lives/store_lives.h"
#include "lives/store_spectateurs.h"
#include "platform/dossiers.h"
#include "platform/processus.h"
#include "server/serveur.h"
#include "tiktok/abonnes.h"

namespace kyv {

struct LiensMonLive {
  std::string dossierDonnees;
  StoreLives& lives;
  JournalLive& journal;
  StoreSpectateurs& spectateurs;
  CompteAbonnes& abonnes;
  plateforme::Processus& processus;
  plateforme::Dossiers& dossiers;
  std::function<Json()> etatGeneral;
};

// Les vues de la fenêtre épinglée qu'une page peut demander.
bool vueEpingleConnue(const std::string& vue);

// Les cadeaux d'une même série fondus en une ligne : à la place du premier,
// nombre et diamants additionnés, l'heure du dernier.
std::vector<LigneLive> fusionnerCombos(const std::vector<LigneLive>& lignes);

Json directMonLive(LiensMonLive& l);
// Rien pour un live inconnu ou un id refusé.
std::optional<Json> topoLive(LiensMonLive& l, const std::string& id);
// L'exécutable lui-même avec "--epingle" (et "--vue=" + la vue), détaché ; l'erreur sinon.
std::optional<std::string> lancerFenetreEpinglee(LiensMonLive& l, const std::string& vue);

void routesMonLive(const AjouterRoute& api, LiensMonLive l);

}  // namespace kyv
