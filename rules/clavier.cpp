/*
 * Turns key combinations written as text into key presses. codeToucheCombinaison splits the text
 * and codeTouche converts each name; Clavier::appuyer then presses, holds and releases the keys
 * through the platform output, one combination at a time. Rule reactions and the test route both
 * end in appuyer, the route after a delay spent in a background task.
 */
#include "rules/clavier.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/accesseurs.h"
#include "core/format.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "rules/contexte.h"
#include "server/serveur.h"

namespace kyv {

namespace {

// Durations here are in milliseconds; the two pauses follow each key pressed and each key
// released.
constexpr int64_t pauseApresEnfoncee = 12;
constexpr int64_t pauseApresRelachee = 8;
constexpr int64_t maintienParDefaut = 60;
constexpr int64_t maintienMax = 30'000;
constexpr int64_t delaiTestParDefaut = 3'000;
// Assez pour passer à la fenêtre du jeu ; au-delà, le test semble perdu.
constexpr int64_t delaiTestMax = 10'000;

const std::map<std::string, uint16_t>& nomsDeTouches() {
  static const std::map<std::string, uint16_t> noms = {
      {"espace", 0x20},  {"space", 0x20},     {"entree", 0x0D},  {"entrée", 0x0D},   {"enter", 0x0D},
      {"echap", 0x1B},   {"échap", 0x1B},     {"esc", 0x1B},     {"escape", 0x1B},   {"tab", 0x09},
      {"retour", 0x08},  {"backspace", 0x08}, {"suppr", 0x2E},   {"delete", 0x2E},   {"inser", 0x2D},
      {"insert", 0x2D},  {"debut", 0x24},     {"début", 0x24},   {"home", 0x24},     {"fin", 0x23},
      {"end", 0x23},     {"pageup", 0x21},    {"pgup", 0x21},    {"pagedown", 0x22}, {"pgdn", 0x22},
      {"haut", 0x26},    {"up", 0x26},        {"bas", 0x28},     {"down", 0x28},     {"gauche", 0x25},
      {"left", 0x25},    {"droite", 0x27},    {"right", 0x27},   {"ctrl", 0x11},     {"control", 0x11},
      {"shift", 0x10},   {"maj", 0x10},       {"alt", 0x12},     {"win", 0x5B},      {"windows", 0x5B},
      {"verrmaj", 0x14}, {"capslock", 0x14},  {"pause", 0x13},   {"impr", 0x2C},     {"printscreen", 0x2C},
      {"plus", 0xBB},    {"moins", 0xBD},     {"virgule", 0xBC}, {"point", 0xBE},    {"pave+", 0x6B},
      {"pave-", 0x6D},   {"pave*", 0x6A},     {"pave/", 0x6F},   {"pave.", 0x6E},
  };
  return noms;
}

bool chiffre(char c) {
  return c >= '0' && c <= '9';
}

// F1 à F24 : « f » puis un entier décimal (signe permis, la suite ignorée).
std::optional<uint16_t> toucheFonction(const std::string& k) {
  // Works on lowercase text of two or three characters: "f5" gives 116 and "f12" gives 123, while
  // "f0", "f-1" and "f25" fall outside 1 to 24 and are refused.
  if (k.empty() || k[0] != 'f' || (k.size() != 2 && k.size() != 3)) return std::nullopt;
  size_t i = 1;
  bool negatif = false;
  if (k[i] == '+' || k[i] == '-') negatif = k[i++] == '-';
  if (i >= k.size() || !chiffre(k[i])) return std::nullopt;
  int n = 0;
  while (i < k.size() && chiffre(k[i])) n = n * 10 + (k[i++] - '0');
  if (negatif) n = -n;
  if (n < 1 || n > 24) return std::nullopt;
  return static_cast<uint16_t>(111 + n);
}

// Un « + » qui suit « pave » (sans la casse) appartient au nom de la touche.
bool finitParPave(const std::string& morceau) {
  if (morceau.size() < 4) return false;
  return minusculesAscii(std::string_view(morceau).substr(morceau.size() - 4)) == "pave";
}

}  // namespace

// Tries the name table first, then single letters and digits, function keys and the numeric pad.
// Case and outer spaces do not count: " A " gives 0x41 and "pave7" gives 0x67. The erreur pointer
// may be null, and is written only on failure.
std::optional<uint16_t> codeTouche(std::string_view nom, std::string* erreur) {
  std::string k = minuscules(rogner(nom));
  const auto& noms = nomsDeTouches();
  if (auto it = noms.find(k); it != noms.end()) return it->second;
  if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') return static_cast<uint16_t>(k[0] - 'a' + 'A');
  if (k.size() == 1 && chiffre(k[0])) return static_cast<uint16_t>(k[0]);
  if (auto f = toucheFonction(k)) return f;
  if (k.size() == 5 && k.starts_with("pave") && chiffre(k[4]))
    return static_cast<uint16_t>(0x60 + (k[4] - '0'));
  if (erreur) *erreur = formater("touche inconnue : « %s »", nom);
  return std::nullopt;
}

std::optional<std::vector<uint16_t>> codeToucheCombinaison(std::string_view combinaison,
                                                           std::string* erreur) {
  std::vector<std::string> noms;
  std::string morceau;
  for (char c : combinaison) {
    // A plus sign separates keys unless the piece so far ends in "pave": "ctrl+pave++a" is cut
    // into "ctrl", "pave+" and "a". The second plus does separate, because the piece then ends in
    // "ave+".
    if (c == '+' && !finitParPave(morceau)) {
      noms.push_back(std::move(morceau));
      // A moved-from string has unspecified content, so it is emptied before collecting the next
      // name.
      morceau.clear();
    } else {
      morceau += c;
    }
  }
  noms.push_back(std::move(morceau));
  std::vector<uint16_t> codes;
  for (const std::string& nom : noms) {
    // Blank pieces are skipped, so "ctrl+" is just Ctrl; one unknown name, however, refuses the
    // whole combination.
    if (rogner(nom).empty()) continue;
    auto code = codeTouche(nom, erreur);
    if (!code) return std::nullopt;
    codes.push_back(*code);
  }
  if (codes.empty()) {
    if (erreur) *erreur = "aucune touche choisie";
    return std::nullopt;
  }
  return codes;
}

bool toucheEtendue(uint16_t code) {
  // Navigation keys, the left Windows key and the pad's slash need the extended flag on Windows;
  // without it, arrows and their neighbours are taken for the numeric pad keys that share their
  // codes.
  static const std::set<uint16_t> touchesEtendues = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
                                                     0x27, 0x28, 0x2D, 0x2E, 0x5B, 0x6F};
  return touchesEtendues.count(code) > 0;
}

Clavier::Clavier(plateforme::Clavier& sortie, Dormir dormir) : sortie_(sortie), dormir_(std::move(dormir)) {}

// For "ctrl+c": Ctrl down, C down, hold, C up, Ctrl up. Returns nothing on success, otherwise the
// first error met. Blocks the calling thread for the whole sequence.
std::optional<std::string> Clavier::appuyer(std::string_view combinaison, int64_t maintienMs) {
  std::string erreur;
  auto codes = codeToucheCombinaison(combinaison, &erreur);
  if (!codes) return erreur;

  // Held until the last release, so two combinations cannot mix their keys. The text is parsed
  // beforehand, so a bad one neither waits nor opens the output.
  std::lock_guard<std::mutex> g(mu_);
  if (auto e = sortie_.ouvrir()) return e;
  std::optional<std::string> echec;
  // À l'arrêt, plus rien n'est enfoncé et tout ce qui l'est se relâche aussitôt.
  bool enCours = true;
  std::vector<uint16_t> enfoncees;
  for (uint16_t code : *codes) {
    echec = sortie_.envoyerTouche(code, toucheEtendue(code), false);
    if (echec) break;
    // Only keys that really went down are recorded; after a failure, these alone are released.
    enfoncees.push_back(code);
    // dormir_ takes a deadline rather than a duration, and returns false on shutdown, which skips
    // the remaining keys and the hold.
    enCours = dormir_(maintenant() + pauseApresEnfoncee);
    if (!enCours) break;
  }
  if (!echec && enCours) {
    // A hold below 1 ms means 60 ms, and 45,000 is cut to 30,000.
    int64_t maintien = maintienMs < 1 ? maintienParDefaut : std::min(maintienMs, maintienMax);
    dormir_(maintenant() + maintien);
  }
  // Une touche qui a refusé de descendre ne bloque pas le relâchement des autres.
  for (auto it = enfoncees.rbegin(); it != enfoncees.rend(); ++it) {
    auto e = sortie_.envoyerTouche(*it, toucheEtendue(*it), true);
    if (e && !echec) echec = e;
    // The result is ignored on purpose: even during shutdown, the loop must go on until each
    // pressed key is released.
    dormir_(maintenant() + pauseApresRelachee);
  }
  sortie_.fermer();
  return echec;
}

int64_t millisecondesEntieres(double ms) {
  // NaN and out-of-range values must be handled before the cast, whose result would otherwise be
  // undefined. 60.9 gives 60.
  if (std::isnan(ms)) return 0;
  constexpr double borne = 1e15;
  return static_cast<int64_t>(std::trunc(std::clamp(ms, -borne, borne)));
}

int64_t delaiTestTouches(double secondes) {
  // 2.5 seconds gives 2,500 ms and 60 is cut to 10,000; zero, a negative value or NaN gives 3,000.
  if (std::isnan(secondes) || secondes <= 0) return delaiTestParDefaut;
  return std::min(millisecondesEntieres(secondes * 1000), delaiTestMax);
}

void brancherClavier(ContexteRegles& ctx) {
  ctx.executeur.brancher("clavier", [&ctx](const Json& reaction, const Evt&, int64_t) -> Issue {
    return ctx.clavier.appuyer(texte(reaction, "touches"),
                               millisecondesEntieres(nombre(reaction, "maintien")));
  });
}

void routesClavier(const AjouterRoute& api, ContexteRegles& ctx) {
  api("/api/clavier/tester", [&ctx](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
    Json corps;
    lireCorps(req, corps);  // un corps illisible laisse la combinaison vide : refusée
    std::string touches = texteChamp(corps, "touches");
    double maintien = nombreChamp(corps, "maintien"), delai = nombreChamp(corps, "delai");
    std::string message;
    // Checked before replying: the keys are pressed after the response has gone, so a later
    // failure can reach only the journal.
    if (!codeToucheCombinaison(touches, &message)) return erreur(rep, 400, message);
    int64_t attente = delaiTestTouches(delai);
    int64_t tenue = millisecondesEntieres(maintien);
    repondre(rep, Json{{"ok", true}});
    // Le temps pour l'utilisateur de passer à la fenêtre du jeu.
    ctx.executeur.tache([&ctx, touches, attente, tenue] {
      // A shutdown during the wait abandons the test before any key is pressed.
      if (!ctx.executeur.dormirJusqua(maintenant() + attente)) return;
      if (auto e = ctx.clavier.appuyer(touches, tenue)) journal("test des touches : %s", *e);
    });
  });
}

}  // namespace kyv
