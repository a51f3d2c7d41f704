#include "app/edition.h"

#include <cstdlib>
#include <filesystem>

#include "app/programme.h"
#include "core/edition.h"
#include "core/environnement.h"
#include "core/journal.h"
#include "core/texte.h"
#include "platform/plateforme.h"
#include "server/gardes.h"

namespace kyv {

namespace fs = std::filesystem;

void preparerEdition(Plateforme& plateforme) {
  fs::path exe(plateforme.processus.executable());
  bool admin = minuscules(exe.filename().string()).find("admin") != std::string::npos ||
               fichierExiste((exe.parent_path() / "edition-admin.txt").string()) ||
               variable("KYV_EDITION") == "admin";
  if (!admin) return;
  definirEditionAdmin(true);
  // Les fils (serveur lancé par la fenêtre, moteur de jeux) héritent de ces variables.
  if (variable("KYV_DOSSIER").empty())
    ::setenv("KYV_DOSSIER", (plateforme.dossiers.donneesLocales() + "/KYV-Admin").c_str(), 1);
  if (variable("KYV_PORT").empty()) ::setenv("KYV_PORT", "8840", 1);
  ::setenv("KYV_EDITION", "admin", 1);
  ::setenv("KYV_OUVRIR_NAVIGATEUR", "1", 1);
}

std::string donneesNormales(const std::string& dossierLocal) {
  return dossierLocal + "/KYV/donnees";
}

Echec copierVersAdmin(const std::string& source, const std::string& cible) {
  creerDossiers(fs::path(cible).parent_path().string());
  return copierFichier(source, cible);
}

int copierDepuisNormal(const std::string& dossierDonnees, const std::string& dossierLocal) {
  if (!editionAdmin() || fichierExiste(dossierDonnees + "/scenes.json")) return 0;
  const std::string normal = donneesNormales(dossierLocal);
  if (!fichierExiste(normal + "/scenes.json")) return 0;
  int copies = 0;
  // Un fichier déjà là reste tel quel : ce qu'il y avait dans l'édition admin compte.
  auto copier = [&](const std::string& relatif) {
    const std::string cible = dossierDonnees + "/" + relatif;
    if (fichierExiste(cible)) return;
    if (!copierVersAdmin(normal + "/" + relatif, cible)) ++copies;
  };
  for (const char* f : {"scenes.json", "overlays.json", "reglages.json", "ecrans.json", "cadeaux-appris.json",
                        "cle-api.dat", "spectateurs.json", "lives.json", "jours-tik360.json"})
    if (fichierExiste(normal + "/" + f)) copier(f);
  for (const char* d : {"medias", "jours", "lives"}) {
    std::error_code ec;
    fs::recursive_directory_iterator it(normal + "/" + d, fs::directory_options::skip_permission_denied, ec),
        fin;
    for (; !ec && it != fin; it.increment(ec)) {
      // Les fichiers ordinaires seuls : un lien ne mène pas hors du dossier copié.
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      copier(fs::path(it->path()).lexically_relative(normal).generic_string());
    }
  }
  // L'édition admin ne se branche pas seule au live et ne s'inscrit pas au démarrage.
  const std::string chemin = dossierDonnees + "/reglages.json";
  if (auto brut = lireFichier(chemin)) {
    if (auto r = decoder(*brut); r && r->is_object()) {
      if (!(*r)["connexion"].is_object()) (*r)["connexion"] = Json::object();
      (*r)["connexion"]["auto"] = false;
      (*r)["premierLancement"] = false;
      // Remplacé d'un coup, sans .bak : une copie de secours rallumerait la connexion automatique.
      ecrireCache(chemin, encoderIndente(*r));
    }
  }
  journal("SOLK Admin : %d fichiers copiés depuis le SOLK normal", copies);
  return copies;
}

bool normalEnDirect(const std::string& dossierLocal, const EnvoiHTTP& http) {
  if (!editionAdmin()) return false;
  const std::string normal = donneesNormales(dossierLocal);
  std::string jeton = lireJetonLocal(normal);
  // Sans jeton, le serveur normal refuserait la question.
  if (jeton.empty()) return false;
  RequeteSortante r;
  r.url = "http://127.0.0.1:" + std::to_string(portConnu(normal)) + "/api/connexion";
  r.entetes = {{"X-KYV-Jeton", jeton}};
  r.delaiConnexionMs = r.delaiTotalMs = 2'000;
  r.tailleMax = 1024 * 1024;
  auto rep = http ? http(r) : envoyerRequete(r);
  if (!rep || rep->statut != 200) return false;
  auto j = decoder(rep->corps);
  if (!j || !j->is_object()) return false;
  auto etat = j->find("etat");
  return etat != j->end() && etat->is_string() && (*etat == "direct" || *etat == "connexion");
}

}  // namespace kyv
