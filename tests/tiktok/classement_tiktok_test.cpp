// Classement TikTok : codes et textes de TikTok, choix de l'entrée d'un message
// de rang, règles de mise à jour, pièces de l'heure et du jour, fichier brut,
// instantané et branchement depuis le store des lives.
#include "tiktok/classement_tiktok.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "fakes/plateforme.h"

namespace kyv {
namespace {

TEST(TypeRang, NomsEtCodes) {
  struct Cas {
    const char* texte;
    const char* code;
  } cas[] = {
      {"DAILY_GAME", "11"},
      {"PROFIT_RANK_TYPE_DAILY_GAME", "11"},
      {"TYPE_DAILY_GAME", "11"},
      {"daily_game", "11"},
      {"PROFIT_RANK_TYPE_TYPE_DAILY_RANK", "8"},
      {" 8 ", "8"},
      {"HOURLY_RANK", "0"},
      {"WEEKLY_GAME_SUBCATEGORY_THREE", "25"},
      {"NOUVEAU_RANG", "NOUVEAU_RANG"},
      {"", ""},
  };
  for (const Cas& c : cas) EXPECT_EQ(typeRang(c.texte), c.code) << c.texte;
  EXPECT_EQ(libelleRang("10"), "Jeux vidéo · cette heure");
  EXPECT_EQ(libelleRang("2"), "Étoiles de l’heure");
  EXPECT_EQ(libelleRang("NOUVEAU_RANG"), "Classement TikTok");
  EXPECT_TRUE(typeJeu("25"));
  EXPECT_FALSE(typeJeu("8"));
}

TEST(TexteTikTok, TrousRemplisParLesMorceaux) {
  const Json morceaux =
      Json::parse(R"([{"userValue": {"user": {"nickname": "Lina"}}}, {"stringValue": "n°3"}])");
  struct Cas {
    Json affichage;
    const char* attendu;
  } cas[] = {
      {Json{{"defaultPattern", "{0:user} est {1:string} du classement"}, {"piecesList", morceaux}},
       "Lina est n°3 du classement"},
      {Json{{"defaultPattern", " {0} et {2} "}, {"piecesList", morceaux}}, "Lina et"},
      {Json{{"default_pattern", "{1}"}, {"pieces", morceaux}}, "n°3"},
      {Json{{"defaultPattern", "{x} {0:User} {99999999999}"}, {"piecesList", morceaux}}, "{x} {0:User}"},
      {Json{{"defaultPattern", "sans trou"}}, "sans trou"},
  };
  for (const Cas& c : cas) EXPECT_EQ(texteTikTok(&c.affichage), c.attendu) << c.affichage.dump();
  EXPECT_EQ(texteTikTok(nullptr), "");
  const Json pasUnObjet = "texte";
  EXPECT_EQ(texteTikTok(&pasUnObjet), "");
}

class Classement : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
  }
  void TearDown() override {
    sys_.reset();
    definirHorloge(nullptr);
  }

  ClassementTikTok& cl() { return sys_->classementTikTok; }
  // Les entrées de la vue, par type.
  std::map<std::string, Json> rangs() {
    std::map<std::string, Json> r;
    const Json vue = cl().publique();
    for (const Json& e : vue["rangs"]) r[e["type"].get<std::string>()] = e;
    return r;
  }
  void texteDeRang(int64_t rang) {
    cl().message("WebcastRankTextMessage", Json{{"ownerIdxAfterUpdate", rang}});
  }
  std::string fichierBrut() const { return sys_->dossierDonnees() + "/" + ClassementTikTok::fichierBrut; }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire racine_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
};

TEST_F(Classement, MessageDeRangChoisitSonEntree) {
  // Aucune entrée : le classement de jeux de l'heure.
  texteDeRang(4);
  auto r = rangs();
  ASSERT_EQ(r.count("10"), 1u);
  EXPECT_EQ(r["10"]["rang"], 4);
  EXPECT_EQ(r["10"]["libelle"], "Jeux vidéo · cette heure");

  // Un classement de jeux l'emporte sur un autre plus récent.
  horloge_->avancer(1000);
  cl().poser("11", 9, "", 0);
  horloge_->avancer(1000);
  cl().poser("8", 50, "", 0);
  texteDeRang(7);
  r = rangs();
  EXPECT_EQ(r["11"]["rang"], 7);
  EXPECT_EQ(r["8"]["rang"], 50);
  EXPECT_EQ(r["10"]["rang"], 4);

  // Un rang nul ou négatif ne change rien.
  texteDeRang(0);
  EXPECT_EQ(rangs()["11"]["rang"], 7);
}

TEST_F(Classement, EntreeVieilleHorsDeLaVueMaisEncoreChoisie) {
  cl().poser("11", 3, "", 0);
  horloge_->avancer(ClassementTikTok::fraicheurMs);
  EXPECT_TRUE(rangs().empty());
  texteDeRang(2);
  auto r = rangs();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r["11"]["rang"], 2);
  EXPECT_EQ(r["11"]["avant"], 3);
}

TEST_F(Classement, ReglesDeMiseAJour) {
  const int64_t t0 = horloge_->maintenant();
  cl().poser("0", 5, "cinquième", 180);
  auto r = rangs()["0"];
  EXPECT_EQ(r["fin"], t0 + 180'000);
  EXPECT_EQ(r["avant"], 0);

  // Rang 0 et un texte : le rang reste, le texte change ; décompte 0 : la fin reste.
  cl().poser("0", 0, "toujours cinquième", 0);
  r = rangs()["0"];
  EXPECT_EQ(r["rang"], 5);
  EXPECT_EQ(r["texte"], "toujours cinquième");
  EXPECT_EQ(r["fin"], t0 + 180'000);

  // Le même rang : avant ne bouge pas ; un rang neuf sans texte efface l'ancien.
  cl().poser("0", 5, "", 0);
  EXPECT_EQ(rangs()["0"]["avant"], 0);
  horloge_->avancer(500);
  cl().poser("0", 2, "", 0);
  r = rangs()["0"];
  EXPECT_EQ(r["rang"], 2);
  EXPECT_EQ(r["avant"], 5);
  EXPECT_EQ(r["texte"], "");
  EXPECT_EQ(r["maj"], t0 + 500);
  EXPECT_EQ(r["libelle"], "Classement horaire");

  cl().poser("", 1, "rien", 0);
  EXPECT_EQ(rangs().size(), 1u);
}

TEST_F(Classement, MessagesHoraireEtMiseAJour) {
  cl().message("WebcastHourlyRankMessage",
               Json::parse(R"({"data": {"rankings": {"type": "HOURLY_RANK", "label": "12"}}})"));
  cl().message("WebcastHourlyRankMessage",
               Json::parse(R"({"data": {"rankingData": {"rankdata": {"type": 8, "label": 30}}}})"));
  cl().message("WebcastHourlyRankMessage",
               Json::parse(R"({"data": {"rankings": {"type": "1", "label": 0}}})"));
  cl().message("WebcastRankUpdateMessage", Json::parse(R"({"updates_list": [
      {"rank_type": "PROFIT_RANK_TYPE_RANK_LEAGUE", "owner_rank": "6", "countdown": 60,
       "default_content": {"default_pattern": "{0:string} restantes", "pieces": [{"string_value": "2 min"}]}},
      "pas un objet",
      {"rankType": "", "ownerRank": 1}]})"));
  // Un autre type de message ne fait que la note brute.
  cl().message("WebcastChatMessage", Json{{"ownerIdxAfterUpdate", 3}});
  auto r = rangs();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r["0"]["rang"], 12);
  EXPECT_EQ(r["8"]["rang"], 30);
  EXPECT_EQ(r["13"]["rang"], 6);
  EXPECT_EQ(r["13"]["texte"], "2 min restantes");
  EXPECT_EQ(r["13"]["fin"], horloge_->maintenant() + 60'000);
  EXPECT_EQ(r["13"]["libelle"], "Ligue");
}

TEST_F(Classement, PiecesDeLHeureEtDuJour) {
  cl().cadeau(5);
  cl().cadeau(10);
  cl().cadeau(0);
  cl().cadeau(-3);
  Json v = cl().publique();
  EXPECT_EQ(v["pointsHeure"], 15);
  EXPECT_EQ(v["pointsJour"], 15);
  EXPECT_EQ(v["dernierCadeau"], horloge_->maintenant());
  const int64_t finHeure = v["finHeure"];
  EXPECT_GT(finHeure, horloge_->maintenant());
  EXPECT_LE(finHeure - horloge_->maintenant(), 3'600'000);
  EXPECT_EQ(heureLocale(finHeure).tm_min, 0);

  // La première vue de l'heure suivante montre 0, même sans cadeau.
  horloge_->regler(finHeure);
  EXPECT_EQ(cl().publique()["pointsHeure"], 0);
  EXPECT_EQ(cl().publique()["finHeure"], finHeure + 3'600'000);

  // Le lendemain à la même heure d'horloge : ni l'heure ni le jour ne gardent les pièces d'hier.
  cl().cadeau(7);
  horloge_->avancer(24 * 3'600'000);
  v = cl().publique();
  EXPECT_EQ(v["pointsHeure"], 0);
  EXPECT_EQ(v["pointsJour"], 0);
}

TEST_F(Classement, FichierBrutBorneEtPrive) {
  // Le premier message réveille l'écriture ; les suivants attendent 5 s au plus.
  cl().message("WebcastRankTextMessage", Json{{"n", 0}});
  ASSERT_TRUE(cl().tache().passerSiEchue());
  auto lignes = [&] {
    std::vector<Json> l;
    std::istringstream in(lireFichier(fichierBrut()).value_or(""));
    for (std::string s; std::getline(in, s);) l.push_back(Json::parse(s));
    return l;
  };
  ASSERT_EQ(lignes().size(), 1u);
  for (int i = 1; i <= 70; ++i) cl().message("WebcastRankUpdateMessage", Json{{"n", i}});
  EXPECT_FALSE(cl().tache().passerSiEchue());
  horloge_->avancer(ClassementTikTok::delaiBrutMs + 1);
  ASSERT_TRUE(cl().tache().passerSiEchue());

  auto l = lignes();
  ASSERT_EQ(l.size(), ClassementTikTok::maxBrut);
  EXPECT_EQ(l.front()["data"]["n"], 11);
  EXPECT_EQ(l.back()["data"]["n"], 70);
  EXPECT_EQ(l.back()["type"], "WebcastRankUpdateMessage");
  EXPECT_EQ(l.back()["t"], horloge_->maintenant() - ClassementTikTok::delaiBrutMs - 1);
  const std::string contenu = *lireFichier(fichierBrut());
  EXPECT_EQ(contenu.back(), '\n');

  struct stat st {};
  ASSERT_EQ(::stat(fichierBrut().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Classement, InstantaneEtCadeauxDuLive) {
  auto page = std::make_shared<Abonne>("");
  sys_->hub.inscrire(page);
  sys_->donnees.tache().executerPasse();
  while (page->prendreMessage()) {
  }
  // poser marque l'instantané : la passe suivante le renvoie.
  cl().poser("8", 3, "", 0);
  horloge_->avancer(Donnees::periodeMs);
  sys_->donnees.tache().executerPasse();
  Octets m = page->prendreMessage();
  ASSERT_TRUE(m);
  Json d = Json::parse(*m)["d"];
  ASSERT_EQ(d["classementTikTok"]["rangs"].size(), 1u);
  EXPECT_EQ(d["classementTikTok"]["rangs"][0]["rang"], 3);

  // Un cadeau pendant le live compte ses pièces (prix × nombre) ; un cadeau de test non.
  sys_->lives.commencer("salle", "streamer");
  Evt e;
  e.type = "gift";
  e.user.emplace();
  e.user->id = "1";
  e.gift.emplace();
  e.gift->name = "Rose";
  e.gift->coins = 5;
  e.gift->count = 3;
  traiter(*sys_, e);
  e.test = true;
  traiter(*sys_, e);
  EXPECT_EQ(sys_->donnees.construireDonnees()["classementTikTok"]["pointsHeure"], 15);
}

}  // namespace
}  // namespace kyv
