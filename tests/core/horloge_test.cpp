#include "core/horloge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/journal.h"
#include "core/tache.h"

namespace kyv {
namespace {

using namespace std::chrono_literals;

// Filet de sécurité en temps réel : un test correct n'en approche jamais.
constexpr auto filet = 30s;

// Jusqu'à ce que `n` fils dorment sur l'horloge manuelle (faux après le filet).
bool endormis(const HorlogeManuelle& h, size_t n) {
  auto limite = std::chrono::steady_clock::now() + filet;
  while (h.attentes() < n) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::yield();
  }
  return true;
}

// Un drapeau qu'un autre fil lève, et l'attente de ce drapeau.
struct Signal {
  std::mutex mu;
  std::condition_variable cv;
  int compte = 0;

  void lever() {
    std::lock_guard<std::mutex> g(mu);
    ++compte;
    cv.notify_all();
  }
  bool attendre(int n) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, filet, [&] { return compte >= n; });
  }
  int valeur() {
    std::lock_guard<std::mutex> g(mu);
    return compte;
  }
};

std::tm heure(int an, int mois, int jour, int h, int m, int s, int ete = -1) {
  std::tm t{};
  t.tm_year = an - 1900;
  t.tm_mon = mois - 1;
  t.tm_mday = jour;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  t.tm_isdst = ete;
  return t;
}

TEST(HorlogeReelle, MaintenantEstLHeureSystemeEnMs) {
  using namespace std::chrono;
  auto ms = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
  HorlogeReelle h;
  int64_t avant = ms(), lu = h.maintenant(), apres = ms();
  EXPECT_LE(avant, lu);
  EXPECT_LE(lu, apres);
}

TEST(HorlogeReelle, AttenteRenduePretOuEcheancePassee) {
  HorlogeReelle h;
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lk(mu);
  EXPECT_TRUE(h.attendreJusqua(lk, cv, Tache::jamais, [] { return true; }));
  EXPECT_FALSE(h.attendreJusqua(lk, cv, h.maintenant() - 1, [] { return false; }));
  EXPECT_TRUE(lk.owns_lock());
}

TEST(HorlogeReelle, UneNotificationReveilleUneAttenteSansFin) {
  HorlogeReelle h;
  std::mutex mu;
  std::condition_variable cv;
  bool pret = false;
  auto attente = std::async(std::launch::async, [&] {
    std::unique_lock<std::mutex> lk(mu);
    return h.attendreJusqua(lk, cv, Tache::jamais, [&] { return pret; });
  });
  {
    std::lock_guard<std::mutex> g(mu);
    pret = true;
    cv.notify_all();
  }
  ASSERT_EQ(attente.wait_for(filet), std::future_status::ready);
  EXPECT_TRUE(attente.get());
}

TEST(HorlogeManuelle, NAvanceQueSurDemande) {
  HorlogeManuelle h(1000);
  EXPECT_EQ(h.maintenant(), 1000);
  h.avancer(250);
  EXPECT_EQ(h.maintenant(), 1250);
  h.regler(42);
  EXPECT_EQ(h.maintenant(), 42);
  EXPECT_EQ(HorlogeManuelle().maintenant(), 1'700'000'000'000);
}

TEST(HorlogeManuelle, EcheancePasseeRendSansAttendre) {
  HorlogeManuelle h(1000);
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lk(mu);
  EXPECT_FALSE(h.attendreJusqua(lk, cv, 1000, [] { return false; }));
  EXPECT_TRUE(h.attendreJusqua(lk, cv, 5000, [] { return true; }));
  EXPECT_EQ(h.attentes(), 0u);
}

// Le fil attend l'échéance 1000 ; deux avancées, dont la première ne suffit pas.
TEST(HorlogeManuelle, AvancerReveilleLesAttentesEchues) {
  HorlogeManuelle h(0);
  std::mutex mu;
  std::condition_variable cv1, cv2;
  auto attendre = [&](std::condition_variable& cv, int64_t echeance) {
    return std::async(std::launch::async, [&, echeance] {
      std::unique_lock<std::mutex> lk(mu);
      bool pret = h.attendreJusqua(lk, cv, echeance, [] { return false; });
      EXPECT_FALSE(pret);
      return h.maintenant();
    });
  };
  auto a = attendre(cv1, 1000), b = attendre(cv2, 1000);
  ASSERT_TRUE(endormis(h, 2));
  h.avancer(400);
  h.avancer(600);
  ASSERT_EQ(a.wait_for(filet), std::future_status::ready);
  ASSERT_EQ(b.wait_for(filet), std::future_status::ready);
  EXPECT_GE(a.get(), 1000);  // pas réveillé pour de bon à 400
  EXPECT_GE(b.get(), 1000);
  EXPECT_EQ(h.attentes(), 0u);
}

TEST(HorlogeManuelle, UnChangementDEtatReveilleAvantLEcheance) {
  HorlogeManuelle h(0);
  std::mutex mu;
  std::condition_variable cv;
  bool pret = false;
  auto attente = std::async(std::launch::async, [&] {
    std::unique_lock<std::mutex> lk(mu);
    return h.attendreJusqua(lk, cv, Tache::jamais, [&] { return pret; });
  });
  ASSERT_TRUE(endormis(h, 1));
  h.avancer(1'000'000);  // l'échéance « jamais » ne vient pas
  {
    std::lock_guard<std::mutex> g(mu);
    pret = true;
    cv.notify_all();
  }
  ASSERT_EQ(attente.wait_for(filet), std::future_status::ready);
  EXPECT_TRUE(attente.get());
}

TEST(HorlogeLocale, AllerRetourDesChamps) {
  const std::tm cas[] = {heure(2025, 3, 14, 21, 5, 9), heure(2024, 2, 29, 0, 0, 0),
                         heure(1999, 12, 31, 23, 59, 59), heure(2025, 7, 1, 12, 30, 0)};
  for (const auto& t : cas) {
    std::tm r = heureLocale(depuisHeureLocale(t) + 999);  // les ms ne comptent pas
    EXPECT_EQ(r.tm_year, t.tm_year);
    EXPECT_EQ(r.tm_mon, t.tm_mon);
    EXPECT_EQ(r.tm_mday, t.tm_mday);
    EXPECT_EQ(r.tm_hour, t.tm_hour);
    EXPECT_EQ(r.tm_min, t.tm_min);
    EXPECT_EQ(r.tm_sec, t.tm_sec);
  }
}

TEST(HorlogeLocale, MsNegativesArrondiesVersLeBas) {
  std::tm moinsUn = heureLocale(-1), moinsMille = heureLocale(-1000), zero = heureLocale(0);
  EXPECT_EQ(moinsUn.tm_sec, moinsMille.tm_sec);
  EXPECT_NE(moinsUn.tm_sec, zero.tm_sec);
}

TEST(HorlogeLocale, ChampsHorsBornesNormalises) {
  EXPECT_EQ(depuisHeureLocale(heure(2025, 1, 32, 0, 0, 0)), depuisHeureLocale(heure(2025, 2, 1, 0, 0, 0)));
  EXPECT_EQ(depuisHeureLocale(heure(2025, 1, 1, 0, 0, -1)),
            depuisHeureLocale(heure(2024, 12, 31, 23, 59, 59)));
}

// L'heure d'été vient du fuseau, pas du tm_isdst donné par l'appelant.
TEST(HorlogeLocale, HeureDEteDuFuseau) {
  const char* avant = std::getenv("TZ");
  std::string sauve = avant ? avant : "";
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  std::tm ete = heureLocale(1'751'364'000'000);  // 2025-07-01 10:00 UTC
  int64_t eteFaux = depuisHeureLocale(heure(2025, 7, 1, 12, 0, 0, 0));
  int64_t hiverFaux = depuisHeureLocale(heure(2025, 1, 15, 12, 0, 0, 1));
  if (avant)
    setenv("TZ", sauve.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  if (ete.tm_hour == 10) GTEST_SKIP() << "fuseau Europe/Paris absent";
  EXPECT_EQ(ete.tm_hour, 12);
  EXPECT_GT(ete.tm_isdst, 0);
  EXPECT_EQ(eteFaux, 1'751'364'000'000);
  EXPECT_EQ(hiverFaux, 1'736'938'800'000);  // 2025-01-15 11:00 UTC
}

// Les tâches lisent l'horloge du processus : chaque test y met une horloge manuelle.
class TacheTest : public ::testing::Test {
 protected:
  void SetUp() override { definirHorloge(h); }
  void TearDown() override { definirHorloge(nullptr); }

  std::shared_ptr<HorlogeManuelle> h = std::make_shared<HorlogeManuelle>(0);
  int passes = 0;
  std::function<void()> compter = [this] { ++passes; };
};

TEST_F(TacheTest, PremierDelaiPuisPeriodeSansFil) {
  Tache t("t", compter, 1000, 500);
  EXPECT_EQ(t.echeance(), 1000);
  EXPECT_FALSE(t.passerSiEchue());
  h->avancer(999);
  EXPECT_FALSE(t.passerSiEchue());
  h->avancer(1);
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_FALSE(t.passerSiEchue());
  EXPECT_EQ(t.echeance(), 1500);
  h->avancer(499);
  EXPECT_FALSE(t.passerSiEchue());
  h->avancer(1);
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_EQ(passes, 2);
}

TEST_F(TacheTest, SansPeriodeAttendUnReveilAUnePlace) {
  Tache t("t", compter, 0, 0);
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_EQ(t.echeance(), Tache::jamais);
  h->avancer(1'000'000'000);
  EXPECT_FALSE(t.passerSiEchue());
  t.reveiller();
  t.reveiller();
  t.reveiller();
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_FALSE(t.passerSiEchue());
  EXPECT_EQ(passes, 2);
}

// La passe se relance elle-même : reveiller ne bloque pas et n'est pas perdu.
TEST_F(TacheTest, ReveilPendantLaPassePourLaSuivante) {
  Tache* soi = nullptr;
  Tache t(
      "t",
      [&] {
        if (++passes == 1) soi->reveiller();
      },
      Tache::jamais, 0);
  soi = &t;
  t.reveiller();
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_FALSE(t.passerSiEchue());
  EXPECT_EQ(passes, 2);
}

TEST_F(TacheTest, ProgrammerRemplaceLEcheance) {
  Tache t("t", compter, 1000, 1000);
  t.programmer(100);
  EXPECT_EQ(t.echeance(), 100);
  h->avancer(100);
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_EQ(t.echeance(), 1100);
  t.programmer(5000);  // plus tard que la période : remplace quand même
  h->avancer(1000);
  EXPECT_FALSE(t.passerSiEchue());
  h->avancer(4000);
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_EQ(passes, 2);
}

TEST_F(TacheTest, ProgrammerPendantLaPasseLEmporteSurLaPeriode) {
  Tache* soi = nullptr;
  Tache t(
      "t", [&] { soi->programmer(50); }, 0, 1000);
  soi = &t;
  EXPECT_TRUE(t.passerSiEchue());
  EXPECT_EQ(t.echeance(), 50);
}

TEST_F(TacheTest, JamaisNeDebordePas) {
  Tache t("t", compter, Tache::jamais, Tache::jamais);
  EXPECT_EQ(t.echeance(), Tache::jamais);
  h->avancer(1'000'000'000'000);
  EXPECT_FALSE(t.passerSiEchue());
  t.programmer(Tache::jamais);
  EXPECT_EQ(t.echeance(), Tache::jamais);
  t.reveiller();
  EXPECT_TRUE(t.passerSiEchue());  // la période « jamais » ne déborde pas non plus
  EXPECT_EQ(t.echeance(), Tache::jamais);
  t.demarrer();
  t.arreter();
}

TEST_F(TacheTest, UneExceptionEstJourneeEtLaTacheContinue) {
  test::DossierTemporaire dossier;
  definirDossierJournal(dossier.chemin());
  Tache t(
      "sauvegarde",
      [&] {
        if (++passes == 1) throw std::runtime_error("disque plein");
      },
      0, 10);
  EXPECT_TRUE(t.passerSiEchue());
  h->avancer(10);
  EXPECT_TRUE(t.passerSiEchue());
  definirDossierJournal("");
  EXPECT_EQ(passes, 2);
  auto log = lireFichier(dossier / "kyv.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("tâche sauvegarde : disque plein\n"), std::string::npos) << *log;
}

TEST_F(TacheTest, DemarrerCompteLePremierDelaiDepuisLeDemarrage) {
  Tache t("t", compter, 1000, 1000);
  h->avancer(5000);  // bâtie bien avant d'être lancée
  t.demarrer();
  EXPECT_EQ(t.echeance(), 6000);
  t.arreter();
}

// Fil lancé sous horloge manuelle : la passe vient quand l'horloge passe l'échéance.
TEST_F(TacheTest, FilLancePasseQuandLHorlogeAvance) {
  Signal passe;
  Tache t(
      "t", [&] { passe.lever(); }, 1000, 1000);
  t.demarrer();
  ASSERT_TRUE(endormis(*h, 1));
  EXPECT_EQ(passe.valeur(), 0);
  h->avancer(1500);
  ASSERT_TRUE(passe.attendre(1));
  h->avancer(1000);
  ASSERT_TRUE(passe.attendre(2));
  auto arret = std::async(std::launch::async, [&] { t.arreter(); });
  ASSERT_EQ(arret.wait_for(filet), std::future_status::ready);  // sans avancer l'horloge
  EXPECT_EQ(passe.valeur(), 2);
}

TEST_F(TacheTest, FilReveilleOuReprogramme) {
  Signal passe;
  Tache t(
      "t", [&] { passe.lever(); }, Tache::jamais, 0);
  t.demarrer();
  ASSERT_TRUE(endormis(*h, 1));
  t.reveiller();
  ASSERT_TRUE(passe.attendre(1));
  ASSERT_TRUE(endormis(*h, 1));
  t.programmer(100);
  h->avancer(100);
  ASSERT_TRUE(passe.attendre(2));
  auto arret = std::async(std::launch::async, [&] { t.arreter(); });
  ASSERT_EQ(arret.wait_for(filet), std::future_status::ready);
}

TEST_F(TacheTest, ArreterSansDemarrerEtRedemarrer) {
  Signal passe;
  Tache t(
      "t", [&] { passe.lever(); }, 0, 0);
  t.arreter();
  t.demarrer();
  ASSERT_TRUE(passe.attendre(1));
  t.arreter();
  t.reveiller();
  t.demarrer();
  ASSERT_TRUE(passe.attendre(2));
}  // le destructeur arrête le fil encore lancé

}  // namespace
}  // namespace kyv
