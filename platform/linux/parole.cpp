/*
 * Turns speech requests into runs of espeak-ng, one per non-empty text. The parent side starts
 * this same program again with --voix and keeps the channel to it; in that child, servir reads the
 * installed voices once and hands them to servirParole. That loop takes one JSON request per line,
 * builds the espeak-ng arguments, passes them with the text to the supplied Parleur, and writes
 * one reply line before reading the next.
 */
#include "platform/linux/parole.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "core/accesseurs.h"
#include "core/json.h"
#include "core/texte.h"
#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {

using Json = nlohmann::json;

// fr-fr → fr-FR, comme les noms de culture ; le reste tel quel.
std::string langueCulture(const std::string& langue) {
  size_t tiret = langue.find('-');
  // Only a two-character tail counts as a region: "fr-fr" becomes "fr-FR", while "en-gb-scotland"
  // comes back unchanged.
  if (tiret == std::string::npos || langue.size() - tiret - 1 != 2) return langue;
  std::string r = langue;
  for (size_t i = tiret + 1; i < r.size(); ++i)
    if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 'a' + 'A');
  return r;
}

// Vitesse -10..10 vers des mots par minute : ×3 aux bornes, 175 au milieu,
// dans ce qu'espeak-ng accepte.
int motsParMinute(double vitesse) {
  double v = std::clamp(std::round(vitesse), -10.0, 10.0);
  // Speed 0 gives 175 and 5 gives 303. The outer clamp takes over before the ends of the scale: 9
  // would give 470 and becomes 450, -8 would give 73 and becomes 80.
  return static_cast<int>(std::clamp(std::lround(175 * std::pow(3.0, v / 10)), 80L, 450L));
}

std::optional<std::string> parlerEspeak(const std::vector<std::string>& arguments, const std::string& texte) {
  std::vector<std::string> argv{"espeak-ng"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int code = executer(argv, texte);
  if (code == 0) return std::nullopt;
  if (code < 0) return std::string("espeak-ng n'a pas pu parler");
  return "espeak-ng a échoué (code " + std::to_string(code) + ")";
}

std::string listeEspeak() {
  std::string sortie;
  // A failed run counts as an empty list, so speech still works, with no voice to select.
  if (executer({"espeak-ng", "--voices"}, {}, &sortie) != 0) return "";
  return sortie;
}

}  // namespace

std::vector<VoixInstallee> lireVoixEspeak(std::string_view sortie) {
  std::vector<VoixInstallee> voix;
  std::istringstream lignes{std::string(sortie)};
  std::string ligne;
  bool entete = true;
  while (std::getline(lignes, ligne)) {
    std::istringstream champs(ligne);
    std::string pty, langue, ageGenre, nom;
    // Lines with fewer than four fields are skipped and later columns ignored. A row "5 fr-fr --/M
    // French_(France)" yields "French (France)", "fr-FR", "Male".
    if (!(champs >> pty >> langue >> ageGenre >> nom)) continue;
    if (entete && pty == "Pty") {
      entete = false;
      continue;
    }
    // Les blancs du nom sont écrits « _ » dans la liste ; -v veut le vrai nom.
    for (char& c : nom)
      if (c == '_') c = ' ';
    std::string genre;
    if (ageGenre.ends_with("/M")) genre = "Male";
    if (ageGenre.ends_with("/F")) genre = "Female";
    voix.push_back({nom, langueCulture(minusculesAscii(langue)), genre});
  }
  return voix;
}

int servirParole(std::istream& entree, std::ostream& sortie, const std::vector<VoixInstallee>& installees,
                 const std::string& fichierWav, const Parleur& parleur) {
  // Each reply is flushed at once, since the other end waits for it on a pipe and would otherwise
  // stay blocked.
  sortie << "PRET\n" << std::flush;
  std::string voixCourante;
  std::string ligne;
  while (std::getline(entree, ligne)) {
    if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
    auto lue = decoder(ligne);
    // A bad line still gets its reply and the loop goes on, so requests and replies stay paired.
    if (!lue || !lue->is_object()) {
      sortie << "ERREUR demande illisible\n" << std::flush;
      continue;
    }
    const Json& demande = *lue;
    if (texte(demande, "cmd") == "voix") {
      std::string liste;
      for (const auto& v : installees) {
        if (!liste.empty()) liste += ';';
        liste += v.nom + "|" + v.langue + "|" + v.genre;
      }
      sortie << "VOIX " << liste << "\n" << std::flush;
      continue;
    }
    // Une voix absente de la liste est ignorée : la précédente reste.
    std::string voix = texte(demande, "voix");
    for (const auto& v : installees)
      if (!voix.empty() && v.nom == voix) voixCourante = voix;
    std::string phrase = texte(demande, "texte");
    long volume = std::lround(std::clamp(nombreOuDefaut(demande, "volume", 100), 0.0, 100.0));
    std::vector<std::string> arguments;
    // Until a request names an installed voice, -v is left out and espeak-ng uses its default.
    if (!voixCourante.empty()) arguments.insert(arguments.end(), {"-v", voixCourante});
    arguments.insert(arguments.end(),
                     {"-s", std::to_string(motsParMinute(nombreOuDefaut(demande, "vitesse", 0))), "-a",
                      std::to_string(volume)});
    if (!fichierWav.empty()) arguments.insert(arguments.end(), {"-w", fichierWav});
    arguments.push_back("--stdin");
    std::optional<std::string> echec;
    // An empty text starts nothing yet answers FINI; a voice named in that request is still kept
    // for the next ones.
    if (!phrase.empty()) echec = parleur(arguments, phrase);
    if (echec) {
      // Une ligne par réponse : un saut de ligne du message casserait l'échange.
      for (char& c : *echec)
        if (c == '\n' || c == '\r') c = ' ';
      sortie << "ERREUR " << *echec << "\n" << std::flush;
    } else {
      sortie << "FINI\n" << std::flush;
    }
  }
  // Reached when the input ends, for instance once the parent closes its side of the pipe.
  return 0;
}

std::shared_ptr<Canal> ParoleLinux::lancer(const std::string&, std::string& erreur) {
  std::string exe = executable_;
  if (exe.empty()) exe = ProcessusLinux().executable();
  if (exe.empty()) {
    erreur = "exécutable introuvable";
    return nullptr;
  }
  return lancerCanal({exe, "--voix"}, erreur);
}

std::string ParoleLinux::listeVoix() {
  std::string lignes;
  for (const auto& v : lireVoixEspeak(listeEspeak())) lignes += v.nom + "|" + v.langue + "|" + v.genre + "\n";
  return lignes;
}

int ParoleLinux::servir(std::istream& entree, std::ostream& sortie) {
  std::string wav;
  if (instanceDeTest()) wav = variable("KYV_VOIX_WAV");
  // The list is read before PRET is written, so a voice installed later is unknown to this process
  // until it is restarted.
  return servirParole(entree, sortie, lireVoixEspeak(listeEspeak()), wav, parlerEspeak);
}

}  // namespace kyv::plateforme
