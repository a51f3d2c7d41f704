// La parole sous Linux : le canal vers un vrai programme fils, la boucle du
// processus de parole (PRET, FINI, ERREUR, VOIX) sur un faux espeak-ng, la
// lecture de `espeak-ng --voices`, et le vrai espeak-ng qui écrit un WAV.
#include "platform/linux/parole.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "platform/environnement.h"

namespace kyv::test {
namespace {

using plateforme::Canal;

TEST(CanalLinux, EchangeDesLignesPuisVoitLaFin) {
  std::string erreur;
  // Un écho ligne à ligne, CRLF et dernière ligne sans saut compris.
  auto c = plateforme::lancerCanal(
      {"/bin/sh", "-c",
       "printf 'PRET\\r\\n'; while read l; do printf 'lu %s\\n' \"$l\"; done; printf 'adieu'"},
      erreur);
  ASSERT_TRUE(c) << erreur;
  std::string l;
  ASSERT_EQ(c->lireLigne(l, 10'000), Canal::Lu::ligne);
  EXPECT_EQ(l, "PRET");
  ASSERT_TRUE(c->ecrireLigne(R"({"texte":"a b"})"));
  ASSERT_EQ(c->lireLigne(l, 10'000), Canal::Lu::ligne);
  EXPECT_EQ(l, R"(lu {"texte":"a b"})");
  EXPECT_EQ(c->lireLigne(l, 20), Canal::Lu::delai);
}

TEST(CanalLinux, UnFilsQuiMeurtFermeLaSortieEtRefuseLEcriture) {
  std::string erreur;
  auto c = plateforme::lancerCanal({"/bin/sh", "-c", "echo PRET; exit 3"}, erreur);
  ASSERT_TRUE(c) << erreur;
  std::string l;
  ASSERT_EQ(c->lireLigne(l, 10'000), Canal::Lu::ligne);
  EXPECT_EQ(c->lireLigne(l, 10'000), Canal::Lu::fin);
  // Le tube est fermé : l'écriture échoue sans tuer le processus par SIGPIPE.
  bool refusee = false;
  // Un vrai processus : sa fin peut fermer la sortie un peu avant l'entrée.
  for (int i = 0; i < 300 && !refusee; ++i) {
    refusee = !c->ecrireLigne("x");
    if (!refusee) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(refusee);
}

TEST(CanalLinux, ArreterInterromptUneLectureEtTueToutLeGroupe) {
  DossierTemporaire d;
  std::string pid = d / "petit.pid";
  std::string erreur;
  // Le fils lance un petit-fils qui dort : tuer le groupe les emporte tous deux.
  auto c = plateforme::lancerCanal({"/bin/sh", "-c", "sleep 300 & echo $! > '" + pid + "'; echo PRET; wait"},
                                   erreur);
  ASSERT_TRUE(c) << erreur;
  std::string l;
  ASSERT_EQ(c->lireLigne(l, 10'000), Canal::Lu::ligne);
  std::thread lecteur([&] { EXPECT_EQ(c->lireLigne(l, 600'000), Canal::Lu::fin); });
  c->arreter();
  lecteur.join();
  EXPECT_FALSE(c->ecrireLigne("x"));
  int petit = std::stoi(lireFichier(pid).value_or("0"));
  ASSERT_GT(petit, 0);
  bool mort = false;
  for (int i = 0; i < 500 && !mort; ++i) {
    // Tué, il peut rester zombie tant que personne ne le récolte.
    auto stat = lireFichier("/proc/" + std::to_string(petit) + "/stat");
    mort = ::kill(petit, 0) != 0 || !stat || stat->find(") Z ") != std::string::npos;
    if (!mort) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(mort);
}

TEST(CanalLinux, UnProgrammeAbsentEstUneErreur) {
  std::string erreur;
  EXPECT_FALSE(plateforme::lancerCanal({"/nulle/part/kyv"}, erreur));
  EXPECT_NE(erreur.find("/nulle/part/kyv"), std::string::npos);
}

TEST(VoixEspeak, LaListeDEspeakDevientDesVoix) {
  const char* sortie =
      "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
      " 5  af              --/M      Afrikaans          gmw/af               \n"
      " 5  fr-ch           --/M      French_(Switzerland) roa/fr-CH            (fr 8)\n"
      " 5  en-gb-x-rp      --/F      English_(Received_Pronunciation) gmw/en-GB-x-rp (en 4)\n"
      " 5  es-419          --/-      Spanish_(Latin_America) roa/es-419    \n"
      "coupée\n";
  auto v = plateforme::lireVoixEspeak(sortie);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].nom, "Afrikaans");
  EXPECT_EQ(v[0].langue, "af");
  EXPECT_EQ(v[0].genre, "Male");
  EXPECT_EQ(v[1].nom, "French (Switzerland)");
  EXPECT_EQ(v[1].langue, "fr-CH");
  EXPECT_EQ(v[2].nom, "English (Received Pronunciation)");
  EXPECT_EQ(v[2].langue, "en-gb-x-rp");
  EXPECT_EQ(v[2].genre, "Female");
  EXPECT_EQ(v[3].langue, "es-419");
  EXPECT_EQ(v[3].genre, "");
}

struct Parole {
  std::vector<std::string> arguments;
  std::string texte;
};

// La boucle sur des lignes données ; chaque parole est notée, `echec` la fait échouer.
std::string servir(const std::string& entree, std::vector<Parole>& paroles, const std::string& wav = "",
                   std::optional<std::string> echec = std::nullopt) {
  std::istringstream in(entree);
  std::ostringstream out;
  std::vector<plateforme::VoixInstallee> installees = {{"French (France)", "fr-FR", "Male"},
                                                       {"Afrikaans", "af", ""}};
  plateforme::servirParole(in, out, installees, wav,
                           [&](const std::vector<std::string>& a, const std::string& t) {
                             paroles.push_back({a, t});
                             return echec;
                           });
  return out.str();
}

TEST(ServirParole, RepondPretPuisUneLigneParDemande) {
  std::vector<Parole> p;
  std::string hostile = "fin\"\n-w /tmp/x ; $(id)";
  std::string lignes =
      std::string(
          R"j({"texte":"fin\"\n-w /tmp/x ; $(id)","voix":"French (France)","vitesse":0,"volume":100})j") +
      "\n" + R"({"cmd":"voix"})" + "\n" + "pas du JSON\n" + R"({"texte":""})" + "\r\n";
  EXPECT_EQ(servir(lignes, p),
            "PRET\nFINI\nVOIX French (France)|fr-FR|Male;Afrikaans|af|\nERREUR demande illisible\nFINI\n");
  // Le texte passe par l'entrée d'espeak-ng, jamais par ses arguments ; un texte vide ne parle pas.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].texte, hostile);
  EXPECT_EQ(p[0].arguments,
            (std::vector<std::string>{"-v", "French (France)", "-s", "175", "-a", "100", "--stdin"}));
}

TEST(ServirParole, VoixVitesseEtVolume) {
  std::vector<Parole> p;
  servir(R"({"texte":"a","voix":"Afrikaans","vitesse":10,"volume":250})"
         "\n"
         R"({"texte":"b","voix":"-w /tmp/pirate","vitesse":-30,"volume":-5})"
         "\n"
         R"({"texte":"c","vitesse":"vite","volume":42.4})"
         "\n",
         p, "/tmp/sortie.wav");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].arguments, (std::vector<std::string>{"-v", "Afrikaans", "-s", "450", "-a", "100", "-w",
                                                      "/tmp/sortie.wav", "--stdin"}));
  // Une voix inconnue est ignorée : la précédente reste.
  EXPECT_EQ(p[1].arguments, (std::vector<std::string>{"-v", "Afrikaans", "-s", "80", "-a", "0", "-w",
                                                      "/tmp/sortie.wav", "--stdin"}));
  EXPECT_EQ(p[2].arguments, (std::vector<std::string>{"-v", "Afrikaans", "-s", "175", "-a", "42", "-w",
                                                      "/tmp/sortie.wav", "--stdin"}));
}

TEST(ServirParole, UnEchecDEspeakEstUneLigneERREUR) {
  std::vector<Parole> p;
  EXPECT_EQ(servir(R"({"texte":"a"})"
                   "\n"
                   R"({"texte":"b"})"
                   "\n",
                   p, "", std::string("espeak-ng a échoué\n(code 1)")),
            "PRET\nERREUR espeak-ng a échoué (code 1)\nERREUR espeak-ng a échoué (code 1)\n");
}

TEST(EspeakNG, LeVraiMoteurEcritUnWAV) {
  DossierTemporaire d;
  std::string wav = d / "voix.wav";
  // Le vrai parleur : celui du processus de parole.
  plateforme::ParoleLinux parole;
  std::ostringstream vraie;
  std::istringstream demandes(R"({"texte":"Bonjour \"le\" chat\n; rm -rf ~","vitesse":0,"volume":100})"
                              "\n");
  {
    VariablePosee dossier("KYV_DOSSIER", d.chemin());
    VariablePosee sortieWav("KYV_VOIX_WAV", wav);
    parole.servir(demandes, vraie);
  }
  EXPECT_EQ(vraie.str(), "PRET\nFINI\n");
  auto octets = lireFichier(wav);
  ASSERT_TRUE(octets);
  ASSERT_GT(octets->size(), 1000u);
  EXPECT_EQ(octets->substr(0, 4), "RIFF");
  EXPECT_EQ(octets->substr(8, 4), "WAVE");
  // La liste vient du vrai espeak-ng, avec des voix françaises.
  EXPECT_NE(parole.listeVoix().find("French (France)|fr-FR|Male\n"), std::string::npos);
}

}  // namespace
}  // namespace kyv::test
