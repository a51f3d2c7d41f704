/*
 * Saves a PNG posted by a page under the exports folder, and opens the folder of a file exported
 * earlier. One handler serves both requests: it admits POST only, then picks saving or opening
 * from the path. Saving checks the image content before touching the disk, while opening first
 * passes the requested path through cheminDansExports. No state is kept between requests.
 */
#include "shell/export_png.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/base64.h"
#include "core/fichiers.h"
#include "core/texte.h"
#include "server/gardes.h"

namespace kyv {

namespace {

using Segments = std::vector<std::string>;

constexpr std::string_view prefixePNG = "data:image/png;base64,";
constexpr std::string_view signaturePNG = "\x89PNG\r\n\x1A\n";

// Backslashes are replaced first, since Linux takes them for ordinary characters and would not
// resolve the ".." between them: "/t\SOLK\a\..\b\" becomes "/t/SOLK/b".
std::string propre(std::string chemin) {
  std::replace(chemin.begin(), chemin.end(), '\\', '/');
  std::string p = std::filesystem::path(chemin).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

void exporter(Reponse& rep, const Requete& req, plateforme::Dossiers& dossiers) {
  Json corps;
  if (lireCorps(req, corps) || !corps.is_object()) return erreur(rep, 400, "image illisible");
  std::string_view png;
  const Json* v = champ(corps, "png");
  if (v && v->is_string()) png = v->get_ref<const std::string&>();
  // The prefix is optional, so bare base64 passes too. png is a view into corps, and a missing
  // field leaves it empty, which the test below refuses.
  if (png.starts_with(prefixePNG)) png.remove_prefix(prefixePNG.size());
  auto octets = decoderBase64(png);
  if (!octets || !octets->starts_with(signaturePNG)) return erreur(rep, 400, "ce n'est pas une image PNG");

  const std::string dossier =
      dossierExportsPNG(dossiers) + "/" + nomPropre(texteChamp(corps, "dossier"), "Planche");
  if (!creerDossiers(dossier)) return erreur(rep, 500, "impossible de créer le dossier dans Téléchargements");
  const std::string fichier = dossier + "/" + nomPropre(texteChamp(corps, "fichier"), "planche") + ".png";
  if (ecrireFichierAtomique(fichier, *octets))
    return erreur(rep, 500, "Windows refuse d'écrire dans Téléchargements");
  repondre(rep, Json{{"ok", true}, {"chemin", fichier}, {"dossier", dossier}});
}

void ouvrir(Reponse& rep, const Requete& req, plateforme::Dossiers& dossiers, plateforme::Ouvreur& ouvreur) {
  Json corps;
  std::string chemin;
  // An unreadable body leaves chemin empty, and it is then refused like a path outside the
  // exports.
  if (!lireCorps(req, corps)) chemin = texteChamp(corps, "chemin");
  const std::string p = cheminDansExports(chemin, dossierExportsPNG(dossiers));
  if (p.empty()) return erreur(rep, 400, "chemin refusé");
  // Rien ne sélectionne un fichier ici : le dossier qui le tient s'ouvre, qu'il existe encore ou non.
  ouvreur.montrerDossier(std::filesystem::path(p).parent_path().string());
  repondre(rep, Json{{"ok", true}});
}

}  // namespace

// The slash added to the root keeps neighbours out: with "/t/SOLK", "/t/SOLK2/a.png" is refused,
// and so is "/t/SOLK/../a.png", already reduced to "/t/a.png".
std::string cheminDansExports(const std::string& chemin, const std::string& dossierExports) {
  const std::string p = propre(chemin), racine = propre(dossierExports);
  // Comparaison exacte : sous Linux, une autre casse est un autre dossier.
  if (racine.empty() || !p.starts_with(racine + "/") || p.size() <= racine.size() + 1) return {};
  return p;
}

void routesExportPNG(const AjouterRoute& api, plateforme::Dossiers& dossiers, plateforme::Ouvreur& ouvreur) {
  auto g = [&dossiers, &ouvreur](Reponse& rep, const Requete& req, const Segments& p) {
    if (!postSeulement(rep, req)) return;
    if (p.size() == 2 && p[1] == "ouvrir") return ouvrir(rep, req, dossiers, ouvreur);
    exporter(rep, req, dossiers);
  };
  api("/api/export-png", g);
  api("/api/export-png/", g);
}

}  // namespace kyv
