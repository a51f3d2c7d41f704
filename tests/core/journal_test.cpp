#include "core/journal.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

constexpr uintmax_t deuxMio = 2'097'152;

std::tm heure(int an, int mois, int jour, int h, int m, int s) {
  std::tm t{};
  t.tm_year = an - 1900;
  t.tm_mon = mois - 1;
  t.tm_mday = jour;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    definirDossierJournal(dossier.chemin());
  }
  void TearDown() override {
    definirDossierJournal("");
    definirHorloge(nullptr);
  }

  std::string lire() const { return lireFichier(log).value_or("<absent>"); }
  void remplir(const std::string& chemin, uintmax_t taille) const {
    std::ofstream(chemin, std::ios::binary) << std::string(taille, 'x');
  }

  test::DossierTemporaire dossier;
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  std::string log = dossier / "kyv.log";
};

TEST_F(JournalTest, LigneDateHeureEspaceMessage) {
  struct Cas {
    std::tm quand;
    const char* attendu;
  };
  const Cas cas[] = {
      {heure(2025, 3, 14, 21, 5, 9), "2025-03-14 21:05:09 tâche sauvegarde : 2.5 / 1e+06\n"},
      {heure(2025, 1, 2, 3, 4, 5), "2025-01-02 03:04:05 tâche sauvegarde : 2.5 / 1e+06\n"},
  };
  for (const auto& c : cas) {
    fs::remove(log);
    // 999 ms de plus : les secondes sont tronquées, pas arrondies.
    horloge_->regler(depuisHeureLocale(c.quand) + 999);
    journal("tâche %s : %v / %v", "sauvegarde", 2.5, 1000000.0);
    EXPECT_EQ(lire(), c.attendu);
  }
}

TEST_F(JournalTest, AjouteUneLigneParEntree) {
  journal("un");
  journal("deux %d", 2);
  std::istringstream lignes(lire());
  std::string l1, l2, reste;
  std::getline(lignes, l1);
  std::getline(lignes, l2);
  EXPECT_EQ(l1.substr(19), " un");
  EXPECT_EQ(l2.substr(19), " deux 2");
  EXPECT_FALSE(std::getline(lignes, reste));
}

TEST_F(JournalTest, RotationAuDelaDeDeuxMio) {
  struct Cas {
    uintmax_t taille;
    bool tourne;
  };
  const Cas cas[] = {{deuxMio - 1, false}, {deuxMio, false}, {deuxMio + 1, true}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.taille);
    remplir(log, c.taille);
    remplir(log + ".1", 10);  // un ancien .1 est remplacé
    journal("après");
    if (c.tourne) {
      EXPECT_EQ(fs::file_size(log + ".1"), c.taille);
      EXPECT_EQ(lire().substr(19), " après\n");
    } else {
      EXPECT_EQ(fs::file_size(log + ".1"), 10u);
      EXPECT_EQ(fs::file_size(log), c.taille + 20 + std::string("après\n").size());
    }
  }
}

TEST_F(JournalTest, SansDossierRienNEstEcrit) {
  journal("avant");
  std::string avant = lire();
  definirDossierJournal("");
  journal("perdu");
  EXPECT_EQ(lire(), avant);

  // Un dossier qui n'existe pas n'est ni créé ni une erreur pour l'appelant.
  definirDossierJournal(dossier / "manque");
  journal("perdu aussi");
  EXPECT_FALSE(fs::exists(dossier / "manque"));
}

TEST_F(JournalTest, EcrivainsConcurrentsNeMelangentPasLesLignes) {
  constexpr int fils = 8, parFil = 200;
  std::vector<std::thread> t;
  for (int f = 0; f < fils; ++f) {
    t.emplace_back([f] {
      for (int i = 0; i < parFil; ++i) journal("fil %d ligne %d", f, i);
    });
  }
  for (auto& x : t) x.join();
  std::istringstream lignes(lire());
  std::set<std::string> vues;
  for (std::string l; std::getline(lignes, l);) {
    ASSERT_EQ(l.size() > 20 ? l[19] : '?', ' ') << l;
    vues.insert(l.substr(20));
  }
  EXPECT_EQ(vues.size(), static_cast<size_t>(fils * parFil));
  EXPECT_EQ(vues.count("fil 7 ligne 199"), 1u);
}

}  // namespace
}  // namespace kyv
