// Recherche publique de la salle de live : adresse et lecture des réponses.
#include <gtest/gtest.h>

#include "platform/environnement.h"
#include "tiktok/salle.h"

namespace kyv {
namespace {

// Feeds canned JSON bodies to lireLiveTikTok and checks the addresses built by adresseLiveTikTok,
// without any request going out. A body becomes a ResultatLive whose live flag, error text and
// introuvable() are checked separately. The address tests depend on environment variables, so they
// set them before each call.
TEST(SalleTikTok, LectureDesReponses) {
  struct Cas {
    const char* corps;
    bool live;
    const char* erreur;
  } cas[] = {
      {R"({"data":{"user":{"status":2}}})", true, ""},
      {R"({"data":{"user":{"status":4}}})", false, ""},
      {R"({"data":{"user":{"status":"2"}}})", true, ""},
      {R"({"data":{}})", false, "réponse de TikTok sans utilisateur"},
      {R"({"data":{"user":{}}})", false, "réponse de TikTok sans statut"},
      {R"({"data":{"user":{"status":2}})", false, "réponse de TikTok illisible"},  // coupée
      {"[]", false, "réponse de TikTok illisible"},
  };
  // Status 2 counts as live as a number or as a string. Status 4 gives live false with an empty
  // error, which keeps an offline account apart from an unreadable answer.
  for (const auto& k : cas) {
    auto r = lireLiveTikTok(k.corps);
    EXPECT_EQ(r.live, k.live) << k.corps;
    EXPECT_EQ(r.erreur, k.erreur) << k.corps;
    EXPECT_FALSE(r.introuvable()) << k.corps;
  }
}

TEST(SalleTikTok, CompteIntrouvableReconnuParIdentite) {
  // The message outranks the status: user_not_found gives live false even though the same body
  // carries status 2.
  auto r = lireLiveTikTok(R"({"message":"user_not_found","data":{"user":{"status":2}}})");
  EXPECT_TRUE(r.introuvable());
  EXPECT_FALSE(r.live);
  EXPECT_EQ(r.erreur, "compte TikTok introuvable");
  // Le même texte venu d'ailleurs n'est pas l'erreur « introuvable ».
  ResultatLive copie;
  copie.erreur = "compte TikTok introuvable";
  EXPECT_FALSE(copie.introuvable());
}

TEST(SalleTikTok, AdresseEchappeeEtRemplaceeSeulementEnTest) {
  test::VariablePosee horsTest("KYV_DOSSIER", std::nullopt);
  test::VariablePosee url("KYV_TIKTOK_URL", "http://127.0.0.1:1/salle");
  EXPECT_EQ(adresseLiveTikTok("a b+c"),
            "https://www.tiktok.com/api-live/user/room/?aid=1988&sourceType=54&uniqueId=a+b%2Bc");
  // With KYV_DOSSIER set, the override that was ignored a moment ago takes effect, and the query
  // parameters stay the same.
  test::VariablePosee enTest("KYV_DOSSIER", "/tmp/x");
  EXPECT_EQ(adresseLiveTikTok("moi"), "http://127.0.0.1:1/salle?aid=1988&sourceType=54&uniqueId=moi");
}

}  // namespace
}  // namespace kyv
