// port.txt et jeton-local.txt d'un démarrage sur un disque qui refuse
// d'écrire : journalisés, puis retentés jusqu'à réussir, sous une
// HorlogeManuelle.
#include "server/fichiers_partages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "platform/environnement.h"
#include "server/gardes.h"
#include "server/serveur.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

class FichiersPartagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    definirDossierJournal(dossier_.chemin());
  }
  void TearDown() override {
    definirDossierJournal("");
    definirHorloge(nullptr);
  }
  // Un dossier non vide à la place du .tmp : l'écriture échoue comme sur un disque plein.
  void bloquer(const std::string& nom) { fs::create_directories(dossier_ / (nom + ".tmp/plein")); }
  void debloquer(const std::string& nom) { fs::remove_all(dossier_ / (nom + ".tmp")); }
  std::string contenu(const std::string& nom) { return lireFichier(dossier_ / nom).value_or("<absent>"); }
  bool reprendre() {
    horloge_->avancer(2'000);
    return fichiersPartages().tache().passerSiEchue();
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
};

TEST_F(FichiersPartagesTest, PortEtJetonRetentesJusquAReussir) {
  // Ceux du démarrage précédent.
  ASSERT_FALSE(ecrireFichier(dossier_ / "port.txt", "1"));
  ASSERT_FALSE(ecrireFichierPrive(dossier_ / "jeton-local.txt", "ancien"));
  bloquer("port.txt");
  bloquer("jeton-local.txt");

  const int port = test::portLibre();
  test::VariablePosee kyvPort("KYV_PORT", std::to_string(port));
  std::string echec;
  auto ecouteur = ecouter(dossier_.chemin(), &echec);
  ASSERT_TRUE(ecouteur) << echec;
  preparerJetonLocal(dossier_.chemin());
  EXPECT_EQ(contenu("port.txt"), "1");
  EXPECT_EQ(contenu("jeton-local.txt"), "ancien");
  EXPECT_EQ(fichiersPartages().enAttente(), 2u);

  // Tant que le disque refuse : un essai toutes les 2 s, sans nouvelle ligne au journal.
  EXPECT_FALSE(fichiersPartages().tache().passerSiEchue());
  EXPECT_TRUE(reprendre());
  EXPECT_TRUE(reprendre());
  EXPECT_EQ(contenu("port.txt"), "1");
  const std::string log = contenu("kyv.log");
  EXPECT_NE(log.find("port.txt impossible"), std::string::npos) << log;
  EXPECT_NE(log.find("jeton-local.txt impossible"), std::string::npos) << log;
  // Une ligne par fichier, pas une par essai.
  size_t lignes = 0;
  for (size_t i = log.find("impossible"); i != std::string::npos; i = log.find("impossible", i + 1)) ++lignes;
  EXPECT_EQ(lignes, 2u) << log;

  debloquer("port.txt");
  EXPECT_TRUE(reprendre());
  EXPECT_EQ(contenu("port.txt"), std::to_string(port));
  EXPECT_EQ(fichiersPartages().enAttente(), 1u);
  debloquer("jeton-local.txt");
  EXPECT_TRUE(reprendre());
  EXPECT_EQ(contenu("jeton-local.txt"), jetonLocal());
  struct stat st {};
  ASSERT_EQ(::stat((dossier_ / "jeton-local.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Tout écrit : plus aucun essai prévu.
  EXPECT_EQ(fichiersPartages().enAttente(), 0u);
  EXPECT_EQ(fichiersPartages().tache().echeance(), Tache::jamais);
}

}  // namespace
}  // namespace kyv
