// Réaction programme : refus dans les arguments, découpage, environnement de
// l'événement ; avec le faux processus, puis un vrai script /bin/sh lancé par
// la plateforme du système.
#include "rules/programme_reaction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "rules/banc_regles.h"

namespace kyv::test {
namespace {

// NOM=valeur → NOM : valeur ; la dernière l'emporte.
std::map<std::string, std::string> variables(const std::vector<std::string>& env) {
  std::map<std::string, std::string> m;
  for (const auto& entree : env) {
    // The split is at the first "=", so "A=b=c" gives A : b=c, and an entry without "=" is
    // skipped.
    size_t egal = entree.find('=');
    if (egal != std::string::npos) m[entree.substr(0, egal)] = entree.substr(egal + 1);
  }
  return m;
}

class BancProgramme : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the folder and the fake platform exist before
  // Systeme is built from them, and they are destroyed after it.
  BancProgramme() : sys_(std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme)) {
    // connus maps a requested name to the path it resolves to. "inconnu" is absent from it, which
    // gives the "introuvable" refusal below.
    faux_.processus.connus = {{"outil", "/usr/bin/outil"},
                              {"C:\\Outils\\lance.bat", "C:\\Outils\\lance.bat"}};
  }

  // Goes through executerReaction, so the path cleaning, the refusals, the splitting and the
  // environment are exercised together. std::nullopt means success; otherwise the result holds the
  // error text.
  Issue lancer(const std::string& chemin, const std::string& arguments, const Evt& e, int64_t fois = 1) {
    Json reaction = {{"type", "programme"}, {"chemin", chemin}, {"arguments", arguments}};
    return executerReaction(sys_->contexteRegles, reaction, e, fois);
  }
  const std::vector<FauxProcessus::Programme>& lances() { return faux_.processus.programmes; }

  DossierTemporaire dossier_;
  FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
};

TEST(DecouperArguments, GuillemetsEtEspaces) {
  struct Cas {
    const char* texte;
    std::vector<std::string> args;
  };
  // A space separates arguments, a tab does not. A quote toggles grouping even inside a word, and
  // an unclosed one runs to the end of the text. An empty pair of quotes yields no argument at
  // all.
  const Cas cas[] = {
      {R"(a "b c" d)", {"a", "b c", "d"}},
      {"   a    b  ", {"a", "b"}},
      {R"("")", {}},
      {R"(a "" b)", {"a", "b"}},
      {"a\tb", {"a\tb"}},
      {R"(x"y z"w)", {"xy zw"}},
      {R"(\"a b)", {"\\a b"}},  // pas d'échappement : la barre reste, le guillemet bascule
      {"", {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.texte);
    EXPECT_EQ(decouperArguments(c.texte), c.args);
  }
}

TEST_F(BancProgramme, RefusAvantToutLancement) {
  struct Cas {
    std::string chemin, arguments, message;
  };
  // In the second row {cadeau} comes first, yet the message names {identifiant}: not every
  // placeholder is refused. A path made of blanks, or of quotes around nothing, counts as no
  // program chosen.
  const Cas cas[] = {
      {"outil", "--nom {pseudo}",
       "« {pseudo} » n'est plus permis dans les arguments : le programme le reçoit dans la variable "
       "KYV_PSEUDO"},
      {"outil", "{cadeau} {identifiant}",
       "« {identifiant} » n'est plus permis dans les arguments : le programme le reçoit dans la variable "
       "KYV_IDENTIFIANT"},
      {"outil", "--photo={photo}",
       "« {photo} » n'est plus permis dans les arguments : le programme le reçoit dans la variable "
       "KYV_PHOTO"},
      {"outil", "100%", "le caractère « % » n'est pas permis dans les arguments d'un programme"},
      {"   ", "", "aucun programme choisi"},
      {" \"\" ", "", "aucun programme choisi"},
      {"inconnu", "", "le programme est introuvable"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.chemin + " " + c.arguments);
    EXPECT_EQ(lancer(c.chemin, c.arguments, chatDe("Zoé", "salut")), c.message);
  }
  // A correct message is not enough: the refusals must come before the process layer is asked to
  // start anything.
  EXPECT_TRUE(lances().empty());
  // Here the name resolves but the start fails, which has its own message, distinct from the one
  // for an unknown name.
  faux_.processus.programmeDemarre = false;
  EXPECT_EQ(lancer("outil", "", chatDe("Zoé", "")), "le programme ne s'est pas lancé");
}

TEST_F(BancProgramme, ArgumentsNumeriquesEtEnvironnementDeLEvenement) {
  // Inherited names starting with KYV_ are dropped whatever their case, since Windows ignores case
  // in variable names and kyv_pseudo could shadow the real KYV_PSEUDO. KYVX has no underscore
  // after KYV, so it stays.
  faux_.processus.environnementHerite = {"PATH=/bin", "KYV_VIEUX=1", "kyv_pseudo=usurpe", "HOME=/h",
                                         "KYVX=garde"};
  Evt e = chatDe("Zoé & \"Lune\"|x", "ligne 1\r\nligne 2", true);
  // The path loses its outer blanks and quotes before the lookup. {fois} takes the 3 passed here,
  // and {nombre} is 1 for a chat event.
  ASSERT_EQ(lancer("  \"outil\" ", "--fois {fois} \"deux mots\" {nombre}", e, 3), std::nullopt);
  ASSERT_EQ(lances().size(), 1u);
  const auto& p = lances()[0];
  EXPECT_EQ(p.executable, "/usr/bin/outil");
  EXPECT_EQ(p.arguments, (std::vector<std::string>{"--fois", "3", "deux mots", "1"}));
  auto env = variables(p.environnement);
  EXPECT_EQ(env["PATH"], "/bin");
  EXPECT_EQ(env["HOME"], "/h");
  EXPECT_EQ(env["KYVX"], "garde");
  EXPECT_EQ(env.count("KYV_VIEUX"), 0u);
  EXPECT_EQ(env.count("kyv_pseudo"), 0u);
  EXPECT_EQ(env["KYV_PSEUDO"], "Zoé & \"Lune\"|x");  // sans interpréteur : rien d'autre n'est retiré
  EXPECT_EQ(env["KYV_IDENTIFIANT"], "spectateur");
  // The line break is removed, not replaced by a space, so the two lines end up joined.
  EXPECT_EQ(env["KYV_MESSAGE"], "ligne 1ligne 2");
  EXPECT_EQ(env["KYV_FOIS"], "3");
  EXPECT_EQ(env["KYV_NOMBRE"], "1");
  EXPECT_EQ(env["KYV_POINTS"], "0");
  EXPECT_EQ(env["KYV_SPECTATEURS"], "0");
  EXPECT_EQ(env["KYV_EVENEMENT"], "chat");
  EXPECT_EQ(env["KYV_TEST"], "1");
  // Les 13 variables, chacune une fois, après l'environnement hérité.
  std::vector<std::string> noms;
  // With fewer than 13 entries the unsigned subtraction wraps to a huge index, the loop does not
  // run and the comparison below fails on an empty list. A new variable means changing this 13 and
  // the one in the default values test.
  for (size_t i = p.environnement.size() - 13; i < p.environnement.size(); ++i)
    noms.push_back(p.environnement[i].substr(0, p.environnement[i].find('=')));
  EXPECT_EQ(noms, std::vector<std::string>(std::begin(variablesProgramme), std::end(variablesProgramme)));
}

TEST_F(BancProgramme, ParLInterpreteurLesValeursSontReduites) {
  Evt e = chatDe("Zoé & Lune | %PATH% ^x", "a\"b");
  // The type is altered by hand to show that the cleaning covers it too, not just the viewer's
  // text.
  e.type = "ch<a>t";
  ASSERT_EQ(lancer("C:\\Outils\\lance.bat", "", e), std::nullopt);
  ASSERT_EQ(lances().size(), 1u);
  auto env = variables(lances()[0].environnement);
  // Only the special characters go, not the blanks around them: "Zoé & Lune" keeps both spaces.
  EXPECT_EQ(env["KYV_PSEUDO"], "Zoé  Lune  PATH x");
  EXPECT_EQ(env["KYV_MESSAGE"], "ab");
  EXPECT_EQ(env["KYV_EVENEMENT"], "chat");
  EXPECT_EQ(env["KYV_TEST"], "0");
}

TEST_F(BancProgramme, SansEvenementLesValeursParDefaut) {
  // A null event still yields the full set of variables. A size of 13 in the map also proves that
  // the names are distinct.
  auto env = variables(environnementProgramme(sys_->contexteRegles, nullptr, 1, false));
  EXPECT_EQ(env.size(), 13u);
  EXPECT_EQ(env["KYV_NOMBRE"], "1");
  EXPECT_EQ(env["KYV_PSEUDO"], "");
  EXPECT_EQ(env["KYV_EVENEMENT"], "");
  EXPECT_EQ(env["KYV_TEST"], "0");
}

// La plateforme du système : un vrai script lancé sans interpréteur entre deux,
// détaché ; il écrit son environnement et ses arguments dans des fichiers.
class BancProgrammeReel : public ::testing::Test {
 protected:
  BancProgrammeReel() {
    // The fake hands process work to the real platform, and this is set before Systeme is built on
    // it.
    faux_.processus.reel = &plateformeDuProcessus().processus;
    sys_ = std::make_unique<Systeme>(donnees_.chemin(), faux_.plateforme);
    script_ = dossier_ / "trace.sh";
    // $1 is the output path. The mv comes last, so once "$1" exists both the environment and the
    // ".args" file are complete. The temporary stream closes the script at the end of this
    // statement, before it is run.
    std::ofstream(script_) << "#!/bin/sh\n"
                              "env > \"$1.env\"\n"
                              "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$1.args\"\n"
                              "mv \"$1.env\" \"$1\"\n";
    ::chmod(script_.c_str(), 0755);
  }

  // Le script rend la main au serveur tout de suite : on attend son fichier.
  std::optional<std::string> lireQuandPret(const std::string& fichier) {
    // The steady clock keeps the 30 s limit independent of changes to the system time. Reaching it
    // gives std::nullopt.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limite) {
      if (std::filesystem::exists(fichier)) return lireFichier(fichier);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  DossierTemporaire donnees_, dossier_;
  FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::string script_;
};

TEST_F(BancProgrammeReel, LeScriptRecoitLEvenementDansSonEnvironnement) {
  // Held in an optional so that reset() can end it right after the launch, before an assertion can
  // leave the test.
  std::optional<VariablePosee> herite(std::in_place, "KYV_HERITE", "fuite");
  std::string sortie = dossier_ / "sortie";
  // Shell syntax in the nickname must arrive letter for letter, as no shell reads it between the
  // server and the script.
  Evt e = chatDe("Zoé \"Lune\"; rm -rf $HOME `id`", "a\nb", true);
  Json reaction = {{"type", "programme"},
                   {"chemin", " \"" + script_ + "\" "},
                   {"arguments", sortie + " {fois} \"deux mots\" $HOME;x"}};
  Issue issue = executerReaction(sys_->contexteRegles, reaction, e, 2);
  herite.reset();
  ASSERT_EQ(issue, std::nullopt);
  auto env = lireQuandPret(sortie);
  ASSERT_TRUE(env) << "le script n'a rien écrit";
  std::vector<std::string> lignes;
  std::istringstream flux(*env);
  for (std::string l; std::getline(flux, l);) lignes.push_back(l);
  auto v = variables(lignes);
  EXPECT_EQ(v["KYV_PSEUDO"], "Zoé \"Lune\"; rm -rf $HOME `id`");
  EXPECT_EQ(v["KYV_MESSAGE"], "ab");
  EXPECT_EQ(v["KYV_FOIS"], "2");
  EXPECT_EQ(v["KYV_EVENEMENT"], "chat");
  EXPECT_EQ(v["KYV_TEST"], "1");
  EXPECT_EQ(v.count("KYV_HERITE"), 0u);
  EXPECT_FALSE(v["PATH"].empty());
  // No second wait is needed, because the script writes this file before the mv. "$HOME;x" arrives
  // unexpanded, as one argument.
  EXPECT_EQ(lireFichier(sortie + ".args"), "[" + sortie + "]\n[2]\n[deux mots]\n[$HOME;x]\n");
}

TEST_F(BancProgrammeReel, ProgrammeCherchePuisIntrouvable) {
  Evt e = chatDe("a", "");
  plateforme::Processus& p = plateformeDuProcessus().processus;
  EXPECT_FALSE(p.trouverProgramme("sh").empty());
  EXPECT_EQ(p.trouverProgramme(dossier_ / "absent"), "");
  std::string nonExecutable = dossier_ / "texte.sh";
  // A file created this way has no execute permission, so it is not accepted as a program even
  // though it exists.
  std::ofstream(nonExecutable) << "#!/bin/sh\n";
  EXPECT_EQ(p.trouverProgramme(nonExecutable), "");
  EXPECT_EQ(p.trouverProgramme(dossier_.chemin()), "");  // un dossier
  Json reaction = {{"type", "programme"}, {"chemin", "pas-un-programme-kyv"}, {"arguments", ""}};
  EXPECT_EQ(executerReaction(sys_->contexteRegles, reaction, e, 1), "le programme est introuvable");
}

}  // namespace
}  // namespace kyv::test
