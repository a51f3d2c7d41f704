// La voix du vrai serveur : un message du chat simulé est lu par le processus
// de parole (kyv --voix) et le vrai espeak-ng, qui écrit ici dans un WAV au
// lieu de la carte son (KYV_VOIX_WAV, honoré dans une instance de test seule).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// Le dossier du WAV, construit avant le serveur qui en reçoit le chemin.
struct SortieVoix {
  DossierTemporaire sortie_;
  std::string wav_ = sortie_ / "voix.wav";
};

class E2EVoix : protected SortieVoix, public ServeurE2E {
 protected:
  E2EVoix() : ServeurE2E(lancement(wav_)) {}

  static LancementKYV lancement(const std::string& wav) {
    LancementKYV l;
    l.variables = {"KYV_VOIX_WAV=" + wav};
    return l;
  }

  EntetesHTTP page() const {
    return {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}, {"Content-Type", "application/json"}};
  }
  ReponseHTTP poster(const std::string& cible, const std::string& corps) {
    return requeteHTTP(serveur.port(), "POST", cible, page(), corps);
  }
  ReponseHTTP get(const std::string& cible) { return requeteHTTP(serveur.port(), "GET", cible, page()); }

  // Le WAV une fois la file vide et rien en cours ; au plus une minute.
  std::optional<std::string> attendreParole() {
    for (int i = 0; i < 600; ++i) {
      Json rep = Json::parse(get("/api/voix").corps, nullptr, false);
      Json etat = rep.is_object() ? rep["etat"] : Json();
      auto wav = lireFichier(wav_);
      if (wav && etat.is_object() && etat["attente"] == 0 && etat["enCours"] == "") return wav;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
};

TEST_F(E2EVoix, UnMessageDuChatEstDitParEspeakNG) {
  ASSERT_EQ(poster("/api/reglages", R"({"tts":{"actif":true}})").statut, 200);
  ReponseHTTP r = poster("/api/simuler",
                         R"({"type":"chat","comment":"bonjour \"à tous\"\n$(touch /tmp/kyv-pirate) -w x"})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  auto wav = attendreParole();
  ASSERT_TRUE(wav) << serveur.journal();
  ASSERT_GT(wav->size(), 1000u);
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  EXPECT_EQ(wav->substr(8, 4), "WAVE");
  EXPECT_FALSE(lireFichier("/tmp/kyv-pirate"));
}

TEST_F(E2EVoix, LesRoutesDeLaVoix) {
  Json liste = Json::parse(get("/api/voix").corps);
  ASSERT_TRUE(liste["voix"].is_array());
  bool francaise = false;
  for (const auto& v : liste["voix"]) francaise |= v["nom"] == "French (France)" && v["langue"] == "fr-FR";
  EXPECT_TRUE(francaise) << liste.dump();
  EXPECT_EQ(liste["etat"], (Json{{"enCours", ""}, {"attente", 0}}));

  ReponseHTTP refuse = get("/api/voix/tester");
  EXPECT_EQ(refuse.statut, 405);
  EXPECT_EQ(Json::parse(refuse.corps)["erreur"], "POST seulement");

  // Un essai passe même lecteur éteint, au volume 100 quand il en donne 0.
  ReponseHTTP essai = poster("/api/voix/tester", R"({"TEXTE":"essai de la voix","volume":0})");
  ASSERT_EQ(essai.statut, 200);
  EXPECT_TRUE(Json::parse(essai.corps).contains("attente"));
  ASSERT_TRUE(attendreParole()) << serveur.journal();

  ReponseHTTP vide = poster("/api/voix/vider", "");
  ASSERT_EQ(vide.statut, 200);
  EXPECT_EQ(Json::parse(vide.corps), (Json{{"enCours", ""}, {"attente", 0}}));
}

}  // namespace
}  // namespace kyv::test
