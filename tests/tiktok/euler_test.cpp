// Forfait Euler Stream : lecture de la réponse, épuisement, messages d'attente,
// relectures et vérification d'une clé.
#include "tiktok/euler.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/horloge.h"

namespace kyv {
namespace {

// Checks how the Euler Stream plan is read, when it counts as exhausted, what the user is told and
// how a key is verified, with a lambda standing in for the request. A ForfaitEuler starts out
// knowing nothing; relire calls the reader and stores its answer, then epuise, messageEpuise and
// publique work from what is stored and from the clock. The fixture stops the clock at 10 June
// 2026, 10:00 local time. The messages show local hours, so the expected dates are built in local
// time too and the tests hold in other time zones.
int64_t local(int jour, int h, int m) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from 0 in std::tm, so 5 is June.
  t.tm_mon = 5;
  t.tm_mday = jour;
  t.tm_hour = h;
  t.tm_min = m;
  // Lets the library decide whether summer time applies on that date; a fixed value could shift
  // the result by an hour.
  t.tm_isdst = -1;
  return depuisHeureLocale(t);
}

class Forfait : public ::testing::Test {
 protected:
  void SetUp() override {
    horloge_->regler(local(10, 10, 0));
    definirHorloge(horloge_);
  }
  void TearDown() override { definirHorloge(nullptr); }

  // Un forfait dont le lecteur rend `reponse` et compte ses appels.
  ForfaitEuler forfait() {
    // The lambda reads reponse_ at the moment of the call, so a test can change the next answer
    // while keeping the same plan. It captures the fixture, which must outlive the returned
    // object.
    return ForfaitEuler([this](const std::string&) {
      ++appels_;
      return reponse_;
    });
  }
  // The windows go in the order day, hour, minute. One left out stays empty and never counts as
  // exhausted, which lets a test aim at a single window.
  ResultatForfait avec(FenetreForfait jour, FenetreForfait heure = {}, FenetreForfait minute = {}) {
    ResultatForfait r;
    r.statut = 200;
    r.fenetres = {jour, heure, minute};
    return r;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  ResultatForfait reponse_;
  int appels_ = 0;
};

TEST(LectureForfait, ReponseDuService) {
  auto r = lireForfaitEuler(R"({"day":{"max":1000,"remaining":3,"reset_at":"2026-06-10T12:00:00.250Z"},
                               "minute":{"max":"5","remaining":0,"reset_at":"pas une date"}})");
  EXPECT_EQ(r.erreur, "");
  EXPECT_EQ(r.fenetres.jour.max, 1000);
  EXPECT_EQ(r.fenetres.jour.restant, 3);
  // Noon UTC that day plus the .250 of the text: the fraction is kept as 250 ms.
  EXPECT_EQ(r.fenetres.jour.reprise, 1'781'092'800'250);
  EXPECT_EQ(r.fenetres.heure.max, 0);  // absente : toute à zéro
  // The maximum is accepted as text, "5", as well as a number. The unreadable date beside it
  // becomes 0 without spoiling the rest of the window.
  EXPECT_EQ(r.fenetres.minute.max, 5);
  EXPECT_EQ(r.fenetres.minute.reprise, 0);
  // The day window is required: an answer that has just the hour is an error, whereas a missing
  // hour, as above, is not.
  EXPECT_EQ(lireForfaitEuler(R"({"hour":{}})").erreur, "forfait Euler Stream sans « day »");
  EXPECT_EQ(lireForfaitEuler("[").erreur, "forfait Euler Stream illisible");
}

TEST(LectureForfait, DatesRfc3339) {
  EXPECT_EQ(lireRfc3339("1970-01-01T00:00:01Z"), 1000);
  // 02:00 at +02:00 is midnight UTC, hence 0. The value is the same as for an unreadable date, so
  // a caller cannot tell the two apart.
  EXPECT_EQ(lireRfc3339("1970-01-01T02:00:00+02:00"), 0);
  // A negative offset is added: half a second plus 30 minutes gives 500 + 1,800,000 ms.
  EXPECT_EQ(lireRfc3339("1970-01-01T00:00:00.5-00:30"), 1'800'500);
  // In turn: empty, no time, month 13, no time zone, and a stray character after the zone.
  for (const char* faux :
       {"", "1970-01-01", "1970-13-01T00:00:00Z", "1970-01-01T00:00:00", "1970-01-01T00:00:00Zx"})
    EXPECT_EQ(lireRfc3339(faux), 0) << faux;
}

TEST(LectureForfait, CleDEspacesRefuseeSansRequete) {
  // Spaces alone count as an empty key, and the result has the same status, 401, as a key the
  // service refuses.
  auto r = lireRateLimits("   ");
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.erreur, "clé vide");
}

TEST_F(Forfait, EpuisementParFenetre) {
  // The clock does not move during the test, so the dates computed here still match when the plan
  // compares them with the present.
  int64_t now = horloge_->maintenant();
  struct Cas {
    const char* nom;
    ResultatForfait r;
    bool epuise;
    const char* quoi;
    int64_t jusqua;
  } cas[] = {
      {"jour épuisé", avec({1000, 0, now + 3 * 3'600'000}), true, "jour", now + 3 * 3'600'000},
      {"max 0", avec({0, 0, now + 1000}), false, "", 0},
      {"reprise passée", avec({1000, 0, now - 1}), false, "", 0},
      {"minute sans reprise", avec({}, {}, {10, 0, 0}), true, "minute", now + 60'000},
      {"jour avant minute", avec({5, 0, now + 9000}, {}, {10, 0, 0}), true, "jour", now + 9000},
  };
  for (const auto& k : cas) {
    reponse_ = k.r;
    // A new plan for each case, so that nothing is left from the previous one and the state before
    // a first reading can be checked.
    auto f = forfait();
    EXPECT_FALSE(f.epuise().epuise) << "jamais lu";
    ASSERT_EQ(f.relire("cle", true), 200);
    auto e = f.epuise();
    EXPECT_EQ(e.epuise, k.epuise) << k.nom;
    EXPECT_EQ(e.quoi, k.quoi) << k.nom;
    EXPECT_EQ(e.jusqua, k.jusqua) << k.nom;
    EXPECT_EQ(f.publique()["epuise"], k.epuise) << k.nom;
  }
}

TEST_F(Forfait, MessagesDAttente) {
  int64_t now = horloge_->maintenant();
  // The resumption falls on the same day, so the message gives the hour alone; the next one falls
  // on the 11th and needs "demain".
  reponse_ = avec({1000, 0, local(10, 13, 5)});
  auto f = forfait();
  f.relire("cle", true);
  EXPECT_EQ(
      f.messageEpuise(),
      "Le forfait Euler Stream de ta clé est épuisé pour aujourd'hui (1000 requêtes par jour sur ce plan). "
      "Jusqu'à la reprise, à 13:05, Euler refuse toute connexion : SOLK n'en dépense plus et se branchera à "
      "ton "
      "live dès que possible.");
  reponse_ = avec({}, {200, 0, local(11, 0, 30)});
  f.relire("cle", true);
  EXPECT_EQ(f.messageEpuise(),
            "Le forfait Euler Stream de ta clé est dépassé pour cette heure (200 requêtes par heure). SOLK "
            "se branchera "
            "à ton live dès la reprise, demain à 00:30, et n'en dépense plus d'ici là.");
  // 10:00 plus 60,000 ms gives the 10:01 of the message.
  reponse_ = avec({}, {}, {10, 0, now + 60'000});
  f.relire("cle", true);
  EXPECT_EQ(f.messageEpuise(),
            "Le forfait Euler Stream de ta clé est dépassé pour cette minute (10 connexions par minute). "
            "SOLK réessaie à "
            "10:01.");
  // Five requests are left: the plan is not exhausted and there is no message, even though the
  // resumption is unknown.
  reponse_ = avec({1000, 5, 0});
  f.relire("cle", true);
  EXPECT_EQ(f.messageEpuise(), "");
}

TEST_F(Forfait, RelecturesEtErreurs) {
  reponse_ = avec({1000, 0, horloge_->maintenant() + 600'000});
  auto f = forfait();
  // An empty key never reaches the reader, even when the reading is forced.
  EXPECT_EQ(f.relire("", true), 0);
  EXPECT_EQ(appels_, 0);
  EXPECT_EQ(f.relire("cle", false), 200);
  EXPECT_EQ(f.relire("cle", false), 0);  // moins d'une minute : rien
  EXPECT_EQ(appels_, 1);
  horloge_->avancer(60'000);
  // Une lecture ratée garde les fenêtres : l'épuisement tient toujours.
  reponse_ = ResultatForfait{0, {}, "Euler Stream injoignable"};
  // The 0 here is the status of a failed reading, while a few lines up it meant that no reading
  // took place; the call counter tells them apart. The ten-minute exhaustion still has nine
  // minutes to run.
  EXPECT_EQ(f.relire("cle", false), 0);
  EXPECT_EQ(appels_, 2);
  EXPECT_TRUE(f.epuise().epuise);
  EXPECT_EQ(f.publique()["erreur"], "Euler Stream injoignable");
  // Une clé refusée vide les fenêtres.
  reponse_ = ResultatForfait{403, {}, "Euler Stream répond 403"};
  // Forced, because the clock has not moved since the last reading and an ordinary call would
  // return 0 without asking.
  EXPECT_EQ(f.relire("cle", true), 403);
  EXPECT_FALSE(f.epuise().epuise);
  // The plan replaces the reader's own error text with a message about the key.
  EXPECT_EQ(f.publique()["erreur"], "clé refusée par Euler Stream");
  EXPECT_EQ(f.publique()["jour"]["max"], 0);
}

TEST(VerificationCle, ParStatut) {
  const std::string refus =
      "Euler Stream refuse cette clé. Vérifie que tu as copié TOUTE ta « API Key » (sur ton tableau de bord "
      "Euler "
      "Stream, bouton copier), sans espace, et qu'elle est toujours active.";
  struct Cas {
    int statut;
    std::string message;
    const char* etat;
  } cas[] = {
      {200, "", "bonne"},
      {401, refus, "refusee"},
      {403, refus, "refusee"},
      {0, "Euler Stream ne répond pas : la clé n'a pas pu être vérifiée.", "injoignable"},
      {500, "Euler Stream répond 500 : la clé n'a pas pu être vérifiée.", "injoignable"},
  };
  for (const auto& k : cas) {
    auto lecteur = [&](const std::string&) {
      ResultatForfait r;
      r.statut = k.statut;
      // Set for every status, so that the absence of "jour" below comes from the status and not
      // from missing data.
      r.fenetres.jour.max = 7;
      return r;
    };
    auto v = verifierCleEuler("k", lecteur);
    EXPECT_EQ(v.statut, k.statut);
    EXPECT_EQ(v.message, k.message);
    // Both functions ask the same reader, but one returns a status with its message and the other
    // a state for display, where 0 and 500 both become "injoignable".
    Json e = etatCleEuler("k", lecteur);
    EXPECT_EQ(e["etat"], k.etat) << k.statut;
    EXPECT_EQ(e.contains("jour"), k.statut == 200);
  }
  // For a status of 0 this message differs from that of verifierCleEuler: it also says that the
  // key is kept.
  EXPECT_EQ(etatCleEuler("k", [](const std::string&) { return ResultatForfait{}; })["message"],
            "Euler Stream ne répond pas pour l'instant : la clé n'a pas pu être vérifiée (elle est gardée).");
}

}  // namespace
}  // namespace kyv
