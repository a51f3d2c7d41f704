/*
 * Starts a local program for a reaction, with the event's values passed as environment variables
 * and the configured arguments split into a list. lancerProgramme checks the path and arguments
 * first, then finds the executable, decides whether a command interpreter will be involved, and
 * builds the environment accordingly before launching. Each refusal returns its message as the
 * Issue, and an empty Issue means the platform accepted the launch. Nothing is kept between calls.
 */
#include "rules/programme_reaction.h"

#include <iterator>

#include "core/accesseurs.h"
#include "core/assainir.h"
#include "core/format.h"
#include "core/texte.h"
#include "rules/contexte.h"
#include "rules/modeles.h"

namespace kyv {

const char* const variablesProgramme[13] = {
    "KYV_PSEUDO",      "KYV_IDENTIFIANT", "KYV_MESSAGE", "KYV_CADEAU", "KYV_PHOTO",
    "KYV_NOMBRE",      "KYV_POINTS",      "KYV_TOTAL",   "KYV_FOIS",   "KYV_NIVEAU",
    "KYV_SPECTATEURS", "KYV_EVENEMENT",   "KYV_TEST"};

namespace {

// Le repère de chacune des onze premières variables.
const char* const reperesProgramme[11] = {"pseudo", "identifiant", "message",    "cadeau",
                                          "photo",  "nombre",      "points",     "total",
                                          "fois",   "niveau",      "spectateurs"};

std::string sansFinsDeLigne(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != '\0' && c != '\r' && c != '\n') r += c;
  return r;
}

}  // namespace

std::vector<std::string> environnementProgramme(const ContexteRegles& ctx, const Evt* e, int64_t fois,
                                                bool parInterpreteur) {
  const Valeurs v = valeursVariables(ctx, e, fois);
  std::vector<std::string> env;
  // The two arrays are read with the same index, so their first eleven entries must stay in the
  // same order.
  for (size_t i = 0; i < std::size(reperesProgramme); ++i) {
    auto it = v.find(reperesProgramme[i]);
    // A missing repère still yields its entry, empty after the `=`, so the list keeps its 13 names
    // in order.
    std::string valeur = sansFinsDeLigne(it == v.end() ? "" : it->second);
    if (parInterpreteur) valeur = texteSurPourScript(valeur);
    env.push_back(std::string(variablesProgramme[i]) + "=" + valeur);
  }
  env.push_back(std::string(variablesProgramme[11]) + "=" +
                texteSurPourScript(sansFinsDeLigne(e ? e->type : "")));
  env.push_back(std::string(variablesProgramme[12]) + "=" + (e && e->test ? "1" : "0"));
  return env;
}

// `-n "a b" c` gives three arguments: -n, a b and c. A pair of quotes with nothing inside gives no
// argument, and an unclosed one runs to the end of the text.
std::vector<std::string> decouperArguments(std::string_view texte) {
  std::vector<std::string> args;
  std::string courant;
  bool guillemets = false;
  for (char c : texte) {
    if (c == '"') {
      guillemets = !guillemets;
    } else if (c == ' ' && !guillemets) {
      if (!courant.empty()) args.push_back(std::move(courant));
      // A moved-from string has an unspecified content, so it is emptied explicitly.
      courant.clear();
    } else {
      courant += c;
    }
  }
  if (!courant.empty()) args.push_back(std::move(courant));
  return args;
}

std::string programmeResolu(plateforme::Processus& processus, const CommandePreparee& commande,
                            std::string_view chemin) {
  // A bare name such as `jeu` has no separator and goes straight to the prepared executable.
  if (chemin.find_first_of("\\/:") != std::string_view::npos) {
    std::string fichier = processus.trouverProgramme(std::string(chemin));
    if (!fichier.empty()) return fichier;
  }
  return commande.executable;
}

Issue lancerProgramme(const ContexteRegles& ctx, std::string_view cheminBrut, std::string_view arguments,
                      const Evt* e, int64_t fois) {
  std::string_view chemin = rogner(cheminBrut);
  while (!chemin.empty() && chemin.front() == '"') chemin.remove_prefix(1);
  while (!chemin.empty() && chemin.back() == '"') chemin.remove_suffix(1);
  if (chemin.empty()) return std::string("aucun programme choisi");

  // Un texte de spectateur n'atteint le programme que par son environnement.
  if (std::string nom = contientVariableSpectateur(arguments); !nom.empty())
    return formater(
        "« {%s} » n'est plus permis dans les arguments : le programme le reçoit dans la variable KYV_%s", nom,
        majuscules(nom));
  std::string remplis = remplirAvec(ctx, arguments, e, fois);
  // Checked after filling, so a % brought by an inserted value is refused as well as one typed in
  // the settings.
  if (remplis.find('%') != std::string::npos)
    return formater("le caractère « %% » n'est pas permis dans les arguments d'un programme");

  plateforme::Processus& processus = ctx.plateforme.processus;
  CommandePreparee commande{processus.trouverProgramme(std::string(chemin)), decouperArguments(remplis)};
  if (commande.executable.empty()) return std::string("le programme est introuvable");
  // Either the path as written or the file it resolves to is enough to turn on the script filter
  // for the values.
  bool parInterpreteur = lanceParCmd(chemin) || lanceParCmd(programmeResolu(processus, commande, chemin));

  // Rien d'hérité ne se fait passer pour une valeur de l'événement.
  std::vector<std::string> env = sansVariables(processus.environnement(), {"KYV_"});
  for (auto& entree : environnementProgramme(ctx, e, fois, parInterpreteur)) env.push_back(std::move(entree));
  if (!processus.lancerProgramme(commande.executable, commande.arguments, env))
    return std::string("le programme ne s'est pas lancé");
  return std::nullopt;
}

Issue reactionProgramme(const ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois) {
  return lancerProgramme(ctx, texte(reaction, "chemin"), texte(reaction, "arguments"), &e, fois);
}

}  // namespace kyv
