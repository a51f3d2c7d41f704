/*
 * Serves two HTTP paths that act on the live connection, its stored key and its saved nickname. On
 * the first path, DELETE stops the connection, while POST stores the key, then the nickname, then
 * starts it; each of them ends, like a plain read, by returning the current view. The second path
 * handles the key alone, and restarts the connection after a change when no live is running. Both
 * handlers share one Voisins made of references, so the connection, the settings and the key store
 * must outlive the registered routes.
 */
#include "tiktok/connexion_api.h"

#include <memory>

#include "core/magasin.h"
#include "core/texte.h"
#include "platform/secrets.h"
#include "tiktok/connexion.h"
#include "tiktok/euler.h"

namespace kyv {

namespace {

// Ce que les routes touchent : la connexion, son réglage et sa clé.
struct Voisins {
  ConnexionTikTok& connexion;
  Magasin& magasin;
  const Coffre& coffre;
  std::function<bool()> normalEnDirect;

  // An empty function counts as "not connected", so callers need not supply one.
  bool normalBranche() const { return normalEnDirect && normalEnDirect(); }
};

// A submitted key equal to this text is ignored by POST, which lets a form send back its masked
// field without overwriting the stored key.
const char* const masque = "••••••";
const char* const echecEcriture = "la clé n'a pas pu être enregistrée";

// The returned pointer refers to text inside `corps` and is valid only as long as that object
// lives. Null covers both an absent field and one that is not a string.
const std::string* texteDe(const Json& corps, std::string_view nom) {
  const Json* v = champ(corps, nom);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

Json vueConnexion(const Voisins& v) {
  Json j = v.connexion.publique();
  j["cleEnregistree"] = !lireCleApi(v.coffre).empty();
  j["pseudoEnregistre"] = v.magasin.reglageTexte("connexion.pseudo");
  return j;
}

void connexion(Reponse& rep, const Requete& req, const Voisins& v) {
  if (req.methode == "DELETE") {
    v.connexion.arreter();
  } else if (req.methode == "POST") {
    Json corps;
    if (lireCorps(req, corps)) corps = Json::object();  // un corps illisible est ignoré
    // La clé d'abord : une clé refusée ou pas enregistrée ne garde pas non plus le pseudo.
    if (const std::string* c = texteDe(corps, "cle"); c && *c != masque) {
      // A blank key skips the check with the service and goes straight to storage.
      if (!rogner(*c).empty()) {
        VerificationCle verif = verifierCleEuler(*c);
        // 0 : service injoignable, la clé est gardée quand même.
        if (verif.statut != 200 && verif.statut != 0) return erreur(rep, 400, verif.message);
      }
      if (ecrireCleApi(v.coffre, *c)) return erreur(rep, 500, echecEcriture);
    }
    if (const std::string* p = texteDe(corps, "pseudo"))
      v.magasin.changerReglages(Json{{"connexion", {{"pseudo", normaliserPseudo(*p)}}}});
    // Key and nickname are already saved at this point, so the 409 refuses the start but not the
    // settings.
    if (v.normalBranche())
      return erreur(rep, 409,
                    "Ton SOLK normal est déjà branché sur ce live. Débranche-le d'abord, sinon chaque cadeau "
                    "compterait deux fois.");
    v.connexion.demarrer();
  }
  repondre(rep, vueConnexion(v));
}

void cle(Reponse& rep, const Requete& req, const Voisins& v) {
  if (req.methode == "POST") {
    Json corps;
    if (lireCorps(req, corps)) corps = Json::object();
    const std::string* brute = texteDe(corps, "cle");
    std::string c = brute ? std::string(rogner(*brute)) : std::string();
    if (c.empty())
      return erreur(rep, 400, "Colle ta clé Euler Stream (« API Key » de ton tableau de bord Euler Stream).");
    Json etat = etatCleEuler(c);
    // "refusee" is the one state that prevents saving; after any other, the key is stored and its
    // state returned.
    if (etat["etat"] == "refusee") return erreur(rep, 400, etat["message"].get<std::string>());
    if (ecrireCleApi(v.coffre, c)) return erreur(rep, 500, echecEcriture);
    // A live in progress keeps its current connection; the new key is stored without restarting
    // it.
    if (!v.normalBranche() && !v.connexion.enDirect()) v.connexion.demarrer();
    etat["enregistree"] = true;
    return repondre(rep, etat);
  }
  if (req.methode == "DELETE") {
    if (ecrireCleApi(v.coffre, "")) return erreur(rep, 500, echecEcriture);
    if (!v.connexion.enDirect()) v.connexion.demarrer();
    return repondre(rep, Json{{"enregistree", false}, {"etat", "aucune"}});
  }
  // GET lands here, as does any method other than POST and DELETE.
  std::string stockee = lireCleApi(v.coffre);
  if (stockee.empty()) return repondre(rep, Json{{"enregistree", false}, {"etat", "aucune"}});
  Json etat = etatCleEuler(stockee);
  etat["enregistree"] = true;
  repondre(rep, etat);
}

}  // namespace

void routesConnexion(const AjouterRoute& api, ConnexionTikTok& live, Magasin& magasin, const Coffre& coffre,
                     std::function<bool()> normalEnDirect) {
  auto v = std::make_shared<const Voisins>(Voisins{live, magasin, coffre, std::move(normalEnDirect)});
  api("/api/connexion",
      [v](Reponse& rep, const Requete& req, const std::vector<std::string>&) { connexion(rep, req, *v); });
  api("/api/connexion/cle",
      [v](Reponse& rep, const Requete& req, const std::vector<std::string>&) { cle(rep, req, *v); });
}

}  // namespace kyv
