/*
 * Opens the local HTTP server and gives the handlers their shared tools for replies, JSON bodies,
 * fields and host checks. ecouter must come before servir: it opens a port and records it for
 * hoteOverlay and adresses, which would otherwise see 0. servir then fills one Routeur and shares
 * it between the main listener and, when it opens, the one on the historical port. The current
 * port is atomic, and the former ports sit behind their own mutex.
 */
#include "server/serveur.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/journal.h"
#include "server/arbre_web.h"
#include "server/fichiers_partages.h"
#include "server/gardes.h"
#include "server/routeur.h"

namespace kyv {

// nip.io resolves such a name to the address it contains, so this one leads back to this PC.
const char hoteJokerDNS[] = "127.0.0.1.nip.io";

namespace {
std::atomic<int> port{0};
std::mutex anciensMu;
std::set<std::string> anciens;

// Port décimal 1 à 65535 occupant tout le texte.
std::optional<int> lirePort(const std::string& s) {
  // Five digits at most keep p under 100000, far from overflow. Leading zeros pass ("00080" gives
  // 80); a sign or a blank does not.
  if (s.empty() || s.size() > 5) return std::nullopt;
  int p = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    p = p * 10 + (c - '0');
  }
  if (p < 1 || p > 65535) return std::nullopt;
  return p;
}
}  // namespace

int portCourant() {
  return port.load();
}
void definirPortCourant(int p) {
  port.store(p);
}

// Returns a copy made under the lock, so the caller can walk it while another thread adds a port.
std::set<std::string> portsAnciens() {
  std::lock_guard<std::mutex> g(anciensMu);
  return anciens;
}
void ajouterPortAncien(const std::string& p) {
  std::lock_guard<std::mutex> g(anciensMu);
  anciens.insert(p);
}
void viderPortsAnciens() {
  std::lock_guard<std::mutex> g(anciensMu);
  anciens.clear();
}

// The port is mandatory and compared as text: with 8850 current, "LOCALHOST:8850" passes,
// "localhost" and "localhost:08850" do not. "[::1]:8850" is refused for its brackets.
bool hoteOverlay(const std::string& hote) {
  size_t deuxPoints = hote.rfind(':');
  if (deuxPoints == std::string::npos) return false;
  std::string nom = hote.substr(0, deuxPoints), p = hote.substr(deuxPoints + 1);
  if (nom.find(']') != std::string::npos || nom.find('[') != std::string::npos) return false;
  if (p != std::to_string(portCourant())) {
    std::lock_guard<std::mutex> g(anciensMu);
    if (!anciens.count(p)) return false;
  }
  return egalSansCasse(nom, "127.0.0.1") || egalSansCasse(nom, "localhost") ||
         egalSansCasse(nom, hoteJokerDNS);
}

// Empty segments vanish, so "/a//b/" gives "a" and "b". Nothing is decoded, and ".." stays a
// segment.
std::vector<std::string> parties(std::string_view chemin) {
  std::vector<std::string> r;
  size_t i = 0;
  while (i < chemin.size()) {
    size_t j = chemin.find('/', i);
    if (j == std::string_view::npos) j = chemin.size();
    if (j > i) r.emplace_back(chemin.substr(i, j - i));
    i = j + 1;
  }
  return r;
}

void repondre(Reponse& rep, const Json& valeur) {
  rep.entetes().definir("Content-Type", "application/json; charset=utf-8");
  rep.entetes().definir("Cache-Control", "no-store");
  rep.ecrire(200, encoder(valeur) + "\n");
}

void erreur(Reponse& rep, int statut, const std::string& message) {
  rep.entetes().definir("Content-Type", "application/json; charset=utf-8");
  rep.ecrire(statut, encoder(Json{{"erreur", message}}) + "\n");
}

void texteBrut(Reponse& rep, int statut, const std::string& texte) {
  rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
  rep.entetes().definir("X-Content-Type-Options", "nosniff");
  rep.ecrire(statut, texte + "\n");
}

void refuse(Reponse& rep) {
  texteBrut(rep, 403, "refusé");
}
void introuvable(Reponse& rep) {
  texteBrut(rep, 404, "404 page not found");
}

void pageHTML(Reponse& rep, std::string octets) {
  rep.entetes().definir("Content-Type", "text/html; charset=utf-8");
  rep.entetes().definir("Cache-Control", "no-cache");
  rep.ecrire(200, std::move(octets));
}

// std::nullopt means success, a text is the error. An empty body also succeeds and leaves cible
// untouched, so the caller's initial value stands.
std::optional<std::string> lireCorps(const Requete& req, Json& cible) {
  const std::string* corps = &req.corps;
  bool tropLong = req.corpsTropLong;
  // Here the body is still to be read from the connection, and a failure while reading becomes the
  // returned error.
  if (req.entrant) {
    try {
      corps = &req.entrant->entier(tailleMaxCorps, tropLong);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  }
  if (tropLong) return std::string("corps trop long");
  if (corps->empty()) return std::nullopt;
  auto v = decoder(*corps);
  if (!v) return std::string("JSON illisible");
  cible = std::move(*v);
  return std::nullopt;
}

// The exact name wins over one differing only in case. The pointer leads into objet, so it must
// not outlive it or a change to it.
const Json* champ(const Json& objet, std::string_view nom) {
  if (!objet.is_object()) return nullptr;
  auto it = objet.find(std::string(nom));
  if (it != objet.end()) return &*it;
  for (auto i = objet.begin(); i != objet.end(); ++i)
    if (egalSansCasse(i.key(), nom)) return &*i;
  return nullptr;
}

std::string texteChamp(const Json& objet, std::string_view nom) {
  const Json* v = champ(objet, nom);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A wrong type counts as absent: the text "3" gives 0, which the caller cannot tell from a real 0.
double nombreChamp(const Json& objet, std::string_view nom) {
  const Json* v = champ(objet, nom);
  return v && v->is_number() ? v->get<double>() : 0;
}

Json adresses() {
  int p = portCourant();
  return Json{{"port", p},
              {"local", "http://127.0.0.1:" + std::to_string(p)},
              {"tiktok", std::string("http://") + hoteJokerDNS + ":" + std::to_string(p)}};
}

std::unique_ptr<Ecouteur> ecouter(const std::string& dossierDonnees, std::string* erreur) {
  leverLimiteDescripteurs();
  std::vector<int> essais;
  std::string demande = variable("KYV_PORT");
  if (!demande.empty()) {
    auto p = lirePort(demande);
    // Un KYV_PORT illisible n'ouvre rien : le port noté doit être celui écouté.
    if (!p) {
      if (erreur) *erreur = "KYV_PORT invalide : " + demande;
      return nullptr;
    }
    essais.push_back(*p);
  } else {
    for (int p = 8850; p <= 8859; ++p) essais.push_back(p);
  }
  std::string derniere;
  // The first port that opens wins. If none does, derniere carries the error from the attempts to
  // the caller.
  for (int p : essais) {
    auto e = Ecouteur::ouvrir(p, &derniere);
    if (!e) continue;
    definirPortCourant(e->port());
    auto fichier = dossierDonnees + "/port.txt";
    // The closure holds its own copies because the write may be retried after ecouter has
    // returned. The mode is set only once the file is written.
    fichiersPartages().ecrire(fichier, [fichier, texte = std::to_string(e->port())]() -> Echec {
      Echec echec = ecrireFichier(fichier, texte);
      if (!echec) ::chmod(fichier.c_str(), 0644);
      return echec;
    });
    return e;
  }
  if (erreur) *erreur = derniere;
  return nullptr;
}

namespace {

// Le port historique, seulement dans une installation normale.
void ecouterAnciens(std::shared_ptr<Routeur> routeur) {
  if (instanceDeTest() || !variable("KYV_PORT").empty()) return;
  // This port is optional: failing to open it is silent and leaves the main listener unaffected.
  auto e = Ecouteur::ouvrir(portHistorique, nullptr);
  if (!e) return;
  // Declared before serving starts, otherwise hoteOverlay would refuse the first requests naming
  // this port.
  ajouterPortAncien(std::to_string(portHistorique));
  std::thread([e = std::shared_ptr<Ecouteur>(std::move(e)), routeur] {
    e->servir([routeur](Reponse& rep, const Requete& req) { routeur->servir(rep, req); });
  }).detach();
}

}  // namespace

void servir(Ecouteur& ecouteur, const std::string& dossierDonnees,
            const std::function<void(Routeur&)>& monter) {
  // Shared ownership, because the detached thread for the historical port may still use the router
  // after this function ends.
  auto routeur = std::make_shared<Routeur>();
  preparerJetonLocal(dossierDonnees);
  // Un port.txt ou un jeton-local.txt pas encore écrit est retenté jusqu'à réussir.
  fichiersPartages().demarrer();
  // All routes are added before either listener serves: Routeur has no lock, so adding one while
  // requests read its map would be a data race.
  monter(*routeur);
  ecouterAnciens(routeur);
  ecouteur.servir([routeur](Reponse& rep, const Requete& req) { routeur->servir(rep, req); });
}

}  // namespace kyv
