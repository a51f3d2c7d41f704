#include "tiktok/connexion_api.h"

#include "platform/secrets.h"
#include "app/systeme.h"
#include "core/texte.h"
#include "tiktok/connexion.h"
#include "tiktok/euler.h"

namespace kyv {

namespace {

const char* const masque = "••••••";
const char* const echecEcriture = "la clé n'a pas pu être enregistrée";

const std::string* texteDe(const Json& corps, std::string_view nom) {
  const Json* v = champ(corps, nom);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

Json vueConnexion(Systeme& sys) {
  Json j = sys.connexion.publique();
  j["cleEnregistree"] = !lireCleApi(sys).empty();
  j["pseudoEnregistre"] = sys.magasin.reglageTexte("connexion.pseudo");
  return j;
}

void connexion(Reponse& rep, const Requete& req, Systeme& sys) {
  if (req.methode == "DELETE") {
    sys.connexion.arreter();
  } else if (req.methode == "POST") {
    Json corps;
    if (lireCorps(req, corps)) corps = Json::object();  // un corps illisible est ignoré
    if (const std::string* p = texteDe(corps, "pseudo"))
      sys.magasin.changerReglages(Json{{"connexion", {{"pseudo", normaliserPseudo(*p)}}}});
    if (const std::string* c = texteDe(corps, "cle"); c && *c != masque) {
      if (!rogner(*c).empty()) {
        VerificationCle v = verifierCleEuler(*c);
        // 0 : service injoignable, la clé est gardée quand même.
        if (v.statut != 200 && v.statut != 0) return erreur(rep, 400, v.message);
      }
      if (ecrireCleApi(sys, *c)) return erreur(rep, 500, echecEcriture);
    }
    sys.connexion.demarrer();
  }
  repondre(rep, vueConnexion(sys));
}

void cle(Reponse& rep, const Requete& req, Systeme& sys) {
  if (req.methode == "POST") {
    Json corps;
    if (lireCorps(req, corps)) corps = Json::object();
    const std::string* brute = texteDe(corps, "cle");
    std::string c = brute ? std::string(rogner(*brute)) : std::string();
    if (c.empty())
      return erreur(rep, 400, "Colle ta clé Euler Stream (« API Key » de ton tableau de bord Euler Stream).");
    Json etat = etatCleEuler(c);
    if (etat["etat"] == "refusee") return erreur(rep, 400, etat["message"].get<std::string>());
    if (ecrireCleApi(sys, c)) return erreur(rep, 500, echecEcriture);
    if (!sys.connexion.enDirect()) sys.connexion.demarrer();
    etat["enregistree"] = true;
    return repondre(rep, etat);
  }
  if (req.methode == "DELETE") {
    if (ecrireCleApi(sys, "")) return erreur(rep, 500, echecEcriture);
    if (!sys.connexion.enDirect()) sys.connexion.demarrer();
    return repondre(rep, Json{{"enregistree", false}, {"etat", "aucune"}});
  }
  std::string stockee = lireCleApi(sys);
  if (stockee.empty()) return repondre(rep, Json{{"enregistree", false}, {"etat", "aucune"}});
  Json etat = etatCleEuler(stockee);
  etat["enregistree"] = true;
  repondre(rep, etat);
}

}  // namespace

void routesConnexion(const AjouterRoute& api, Systeme& sys) {
  api("/api/connexion", [&sys](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
    connexion(rep, req, sys);
  });
  api("/api/connexion/cle",
      [&sys](Reponse& rep, const Requete& req, const std::vector<std::string>&) { cle(rep, req, sys); });
}

}  // namespace kyv
