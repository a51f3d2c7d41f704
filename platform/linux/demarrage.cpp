/*
 * Manages the program's start at session opening through a .desktop autostart entry, handled as
 * plain text. ecrireEntree writes a whole new file, inscrireTache corrects the Exec line of one
 * that exists, and lireEntree reports the command and whether the entry is switched off. Both
 * writers take their Exec value from execAutostart, which escapes the path in two layers. Reading,
 * writing and removal each hold mu_, so a read followed by a rewrite is not crossed by another
 * call on the same object.
 */
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/fichiers.h"
#include "core/texte.h"
#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {

// Keys count under this header alone; another group may carry its own Exec, which must be left as
// it is.
constexpr const char groupe[] = "[Desktop Entry]";

// Une ligne clé=valeur du groupe principal (blancs autour de « = » ignorés) ;
// faux pour un commentaire, un en-tête ou une clé traduite.
bool cleValeur(std::string_view ligne, std::string_view& cle, std::string_view& valeur) {
  // The first = splits the line, so a value may hold others: "Exec = env A=1 x" gives the key Exec
  // and the value "env A=1 x". Both views point into ligne and are meaningful when the result is
  // true.
  size_t egal = ligne.find('=');
  if (egal == std::string_view::npos || ligne.starts_with('#')) return false;
  cle = rogner(ligne.substr(0, egal));
  valeur = rogner(ligne.substr(egal + 1));
  return !cle.empty() && cle.find('[') == std::string_view::npos;
}

std::vector<std::string> lignes(const std::string& texte) {
  std::vector<std::string> r;
  std::istringstream in(texte);
  // CRLF endings are dropped, and joindre ends each line with a newline: "a\r\nb" comes back as
  // "a\nb\n".
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.push_back(std::move(l));
  }
  return r;
}

std::string joindre(const std::vector<std::string>& ls) {
  std::string r;
  for (const auto& l : ls) r += l + "\n";
  return r;
}

std::optional<std::string> ecrire(const std::string& chemin, const std::string& contenu) {
  if (!creerDossiers(std::filesystem::path(chemin).parent_path().string()))
    return "dossier de " + chemin + " impossible à créer";
  // Renommé d'un coup, sans .bak : le bureau ne lit jamais un fichier à moitié écrit.
  if (!ecrireCache(chemin, contenu)) return "écriture de " + chemin + " impossible";
  return std::nullopt;
}

}  // namespace

std::string fichierAutostart() {
  std::string config = variable("XDG_CONFIG_HOME");
  if (config.empty()) config = dossierPersonnel() + "/.config";
  return config + "/autostart/kyv.desktop";
}

std::string execAutostart(const std::string& executable) {
  // Règle des guillemets : " ` $ \ précédés d'une barre oblique inverse, % doublé.
  std::string argument = "\"";
  // For /opt/a$b the argument becomes "/opt/a\$b" --demarrage, then the second pass doubles the
  // backslash: "/opt/a\\$b" --demarrage. A backslash in the path itself ends up as four.
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
    if (c == '%') argument += '%';
    argument += c;
  }
  argument += "\" --demarrage";
  // GLib cherche le programme avant de défaire les %% : un chemin qui contient %
  // passe par env, que tout lanceur trouve, et qui reçoit le chemin rétabli.
  if (executable.find('%') != std::string::npos) argument = "env " + argument;
  // Puis la règle des chaînes, que le lecteur défait en premier.
  std::string valeur;
  for (char c : argument) {
    switch (c) {
      case '\\':
        valeur += "\\\\";
        break;
      case '\n':
        valeur += "\\n";
        break;
      case '\t':
        valeur += "\\t";
        break;
      case '\r':
        valeur += "\\r";
        break;
      default:
        valeur += c;
    }
  }
  return valeur;
}

std::optional<EntreeDemarrage> DemarrageLinux::lireEntree() {
  std::lock_guard<std::mutex> g(mu_);
  auto contenu = lireFichier(fichier());
  if (!contenu) return std::nullopt;
  EntreeDemarrage e;
  bool dansGroupe = false;
  for (const std::string& l : lignes(*contenu)) {
    std::string_view ligne = rogner(l);
    if (ligne.starts_with('[')) {
      dansGroupe = ligne == groupe;
      continue;
    }
    std::string_view cle, valeur;
    if (!dansGroupe || !cleValeur(ligne, cle, valeur)) continue;
    // Kept as written in the file, escapes included; if Exec appears twice in the group, the last
    // one wins.
    if (cle == "Exec") e.commande = std::string(valeur);
    // Either key is enough to switch the entry off, and a later line does not switch it back on.
    if ((cle == "Hidden" && valeur == "true") || (cle == "X-GNOME-Autostart-enabled" && valeur == "false"))
      e.coupee = true;
  }
  return e;
}

std::optional<std::string> DemarrageLinux::ecrireEntree(const std::string& executable) {
  std::lock_guard<std::mutex> g(mu_);
  return ecrire(fichier(), joindre({groupe, "Type=Application", "Name=SOLK",
                                    "Comment=Lance SOLK dès l'ouverture de session, avant TikTok LIVE Studio "
                                    "(overlays prêts).",
                                    "Exec=" + execAutostart(executable), "Terminal=false",
                                    "X-GNOME-Autostart-enabled=true"}));
}

std::optional<std::string> DemarrageLinux::supprimerEntree() {
  std::lock_guard<std::mutex> g(mu_);
  const std::string chemin = fichier();
  std::error_code ec;
  // An absent file leaves ec clear, so removing an entry that is already gone succeeds.
  std::filesystem::remove(chemin, ec);
  if (ec) return "suppression de " + chemin + " : " + ec.message();
  return std::nullopt;
}

std::optional<EchecTache> DemarrageLinux::inscrireTache(const std::string& executable) {
  std::lock_guard<std::mutex> g(mu_);
  const std::string chemin = fichier();
  auto contenu = lireFichier(chemin);
  // Pas d'entrée : rien à faire suivre.
  if (!contenu) return std::nullopt;
  std::vector<std::string> ls = lignes(*contenu);
  const std::string exec = "Exec=" + execAutostart(executable);
  bool dansGroupe = false, remplacee = false;
  // Place for Exec when the main group has none. With that group's header at 0, Name at 1 and
  // another header at 2, the line goes in at 2 and still belongs to the main group.
  size_t finGroupe = ls.size();
  for (size_t i = 0; i < ls.size(); ++i) {
    std::string_view ligne = rogner(ls[i]);
    if (ligne.starts_with('[')) {
      if (dansGroupe) finGroupe = i;
      dansGroupe = ligne == groupe;
      continue;
    }
    std::string_view cle, valeur;
    if (dansGroupe && cleValeur(ligne, cle, valeur) && cle == "Exec") {
      // The other lines are written back as read, so an entry that was switched off stays off.
      ls[i] = exec;
      remplacee = true;
    }
  }
  if (!remplacee) ls.insert(ls.begin() + static_cast<std::ptrdiff_t>(std::min(finGroupe, ls.size())), exec);
  if (auto e = ecrire(chemin, joindre(ls))) return EchecTache{*e, ""};
  return std::nullopt;
}

// Reports success and touches nothing: inscrireTache leaves no trace outside the autostart file,
// and removing that is supprimerEntree's work.
std::optional<EchecTache> DemarrageLinux::retirerTache() {
  return std::nullopt;
}

}  // namespace kyv::plateforme
