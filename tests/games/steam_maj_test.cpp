// Veille Steam sur un faux catalogue, de faux services Steam (réponses par
// adresse) et des bibliothèques dans un dossier temporaire, sous horloge manuelle.
#include "games/steam_maj.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"

namespace kyv {
namespace {

// The three bases differ only by path, so the address of a request tells which service was meant.
// They are never contacted: the http link answers from a table.
const char info[] = "http://127.0.0.1:1/info";
const char webApi[] = "http://127.0.0.1:1/api";
const char magasin[] = "http://127.0.0.1:1/magasin";

// The app number appears only inside the image address, because that is where the code under test
// finds it. The family decides whether the game is followed; "qvn" excludes it.
Json jeuSteam(const std::string& id, int64_t appid, const std::string& famille = "moddé") {
  return Json{{"id", id},
              {"nom", "Jeu " + id},
              {"famille", famille},
              {"image", "https://cdn.exemple/steam/apps/" + std::to_string(appid) + "/header.jpg"}};
}

// Build and date are encoded as strings inside the JSON, so the reader has to convert them.
std::string publie(int64_t appid, int64_t build, int64_t secondes) {
  return encoder(Json{
      {"status", "success"},
      {"data",
       {{std::to_string(appid),
         {{"depots",
           {{"branches",
             {{"public",
               {{"buildid", std::to_string(build)}, {"timeupdated", std::to_string(secondes)}}}}}}}}}}}});
}

// Two sources feed the watch: manifeste() writes the copy installed on this PC, and
// versionEnLigne() sets the public build. regarderSteam(false) looks at the first alone, while
// regarderSteam(true) also queries the services. Results are read from liste(), bulles, requetes,
// pauses and the steam-maj.json file. The watch is created at the end of the constructor, once the
// clock and the captured members are ready.
class SteamTest : public ::testing::Test {
 protected:
  SteamTest() {
    definirHorloge(horlogeManuelle);
    VeilleSteam::Liens l;
    l.jeux = [this] { return jeux; };
    l.accesOska = [this] { return oska; };
    l.enVueUtilisateur = [this] { return vueUtilisateur; };
    l.enDirect = [this] { return direct; };
    l.bulle = [this](const std::string& t, const std::string& x) { bulles.push_back(t + " | " + x); };
    // The request is logged before the lookup, so attempts that fail are counted too. An address
    // missing from the table behaves like a refused connection, which is how a test leaves a
    // service offline.
    l.http = [this](const RequeteSortante& r, std::string* erreur) -> std::optional<ReponseEntrante> {
      requetes.push_back(r);
      auto it = reponses.find(r.url);
      if (it == reponses.end()) {
        if (erreur) *erreur = "connexion refusée";
        return std::nullopt;
      }
      return ReponseEntrante{it->second.first, {}, it->second.second, r.url};
    };
    l.bibliotheques = [this] { return bibliothequesSteam(steam); };
    l.pause = [this](int64_t ms) { pauses.push_back(ms); };
    l.baseInfo = [] { return info; };
    l.baseApi = [] { return webApi; };
    l.baseMagasin = [] { return magasin; };
    veille = std::make_unique<VeilleSteam>(d.chemin(), l);
  }
  ~SteamTest() override { definirHorloge(nullptr); }

  // The date is given in seconds, as in the manifest, whereas the results are in milliseconds.
  // Calling this again for the same app overwrites the file, which simulates an update made by
  // Steam.
  void manifeste(const std::string& dossier, int64_t appid, int64_t build, int64_t secondes) {
    ASSERT_FALSE(ecrireFichier(dossier + "/steamapps/appmanifest_" + std::to_string(appid) + ".acf",
                               "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(appid) +
                                   "\"\n\t\"LastUpdated\"\t\t\"" + std::to_string(secondes) +
                                   "\"\n\t\"buildid\"\t\t\"" + std::to_string(build) + "\"\n}\n"));
  }
  void versionEnLigne(int64_t appid, int64_t build, int64_t secondes) {
    reponses[std::string(info) + "/v1/info/" + std::to_string(appid)] = {200, publie(appid, build, secondes)};
  }
  Json liste() { return veille->repondre("GET", std::nullopt); }

  test::DossierTemporaire d;
  std::string steam = d / "Steam";
  std::shared_ptr<HorlogeManuelle> horlogeManuelle = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  // One game to follow, one excluded by its family and one without an app number: the expected
  // count of followed games is therefore 1.
  std::vector<Json> jeux = {jeuSteam("alpha", 1234567), jeuSteam("maison", 7654321, "qvn"),
                            Json{{"id", "sans-steam"}, {"image", "https://cdn/x.png"}}};
  bool oska = true, vueUtilisateur = false, direct = false;
  std::vector<std::string> bulles;
  std::map<std::string, std::pair<int, std::string>> reponses;
  std::vector<RequeteSortante> requetes;
  std::vector<int64_t> pauses;
  std::unique_ptr<VeilleSteam> veille;
};

// The number must have 3 to 9 digits and be closed by a separator, which may be a slash or %2F in
// either case. The image fields are tried in turn: an image without a number gives way to the next
// field, and when two hold one, "image" wins over "imageSecours".
TEST(Steam, AppidDuJeu) {
  const std::vector<std::pair<Json, int64_t>> cas = {
      {Json{{"image", "https://x/steam/apps/570/h.jpg"}}, 570},
      {Json{{"imageSecours", "https://x/steam%2Fapps%2f123456789%2Fh.jpg"}}, 123456789},
      {Json{{"image", "https://x/steam/apps/12/h.jpg"}}, 0},          // 2 chiffres
      {Json{{"image", "https://x/steam/apps/1234567890/h.jpg"}}, 0},  // 10 chiffres
      {Json{{"image", "https://x/steam/apps/570"}}, 0},               // sans barre après
      {Json{{"image", "https://x/a.png"}, {"imagePortrait", "https://x/steam/apps/999/p.jpg"}}, 999},
      {Json{{"image", "https://x/steam/apps/111/h.jpg"}, {"imageSecours", "https://x/steam/apps/222/h.jpg"}},
       111},
      {Json{{"nom", "steam/apps/333/"}}, 0},  // ailleurs que dans les images
  };
  for (const auto& [jeu, appid] : cas) EXPECT_EQ(appidDuJeu(jeu), appid) << jeu;
}

TEST(Steam, BibliothequesEtManifeste) {
  test::DossierTemporaire d;
  std::string steam = d / "Steam";
  // The list covers the awkward forms: Steam's own folder listed again, which must appear once in
  // the result; an escaped backslash, which becomes a single one; a "/./" to be reduced; and a
  // block written on one line.
  ASSERT_FALSE(ecrireFichier(
      steam + "/steamapps/libraryfolders.vdf",
      "\"libraryfolders\"\n{\n \"0\"\n {\n  \"path\"\t\t\"" + steam +
          "\"\n }\n \"1\"\n {\n  \"path\"\t\t\"/jeux\\\\SteamLibrary/./\"\n }\n \"2\" { \"path\" "
          "\"" +
          d.chemin() + "/Autre\" }\n}\n"));
  auto dossiers = bibliothequesSteam(steam);
  EXPECT_EQ(dossiers, (std::vector<std::string>{steam, "/jeux\\SteamLibrary/", d / "Autre"}));
  // Le premier manifeste lisible, dans l'ordre des dossiers.
  ASSERT_FALSE(ecrireFichier(d / "Autre/steamapps/appmanifest_42.acf",
                             "\"buildid\" \"77\"\n\"LastUpdated\" \"1700000000\""));
  // Steam's own folder has no manifest for 42 yet, so the search goes on to the third folder.
  // 1'700'000'000 s becomes 1'700'000'000'000 ms.
  EXPECT_EQ(manifesteSteam(dossiers, 42), (std::pair<int64_t, int64_t>{77, 1'700'000'000'000}));
  ASSERT_FALSE(ecrireFichier(steam + "/steamapps/appmanifest_42.acf", "\"buildid\" \"5\""));
  // The first folder now wins although its manifest has no date. The date is 0 and is not borrowed
  // from the other manifest.
  EXPECT_EQ(manifesteSteam(dossiers, 42), (std::pair<int64_t, int64_t>{5, 0}));
  EXPECT_EQ(manifesteSteam(dossiers, 43), (std::pair<int64_t, int64_t>{0, 0}));
  // Sans fichier de bibliothèques : le dossier de Steam seul.
  EXPECT_EQ(bibliothequesSteam(d / "rien"), std::vector<std::string>{d / "rien"});
  // With neither folder present, the .local path is the answer by default. As soon as .steam/steam
  // exists it is preferred, and a final slash on the home folder is not doubled.
  EXPECT_EQ(dossierSteam(d.chemin()), d / ".local/share/Steam");
  std::filesystem::create_directories(d / ".steam/steam");
  EXPECT_EQ(dossierSteam(d.chemin() + "/"), d / ".steam/steam");
}

// A game seen for the first time is recorded with its current build as already verified (100 and
// 100), so installing the program does not announce the whole library.
TEST_F(SteamTest, PremierePasseToutVerifieSansAvis) {
  manifeste(steam, 1234567, 100, 1'700'000'000);
  versionEnLigne(1234567, 100, 1'700'000'100);
  veille->regarderSteam(true);
  EXPECT_TRUE(bulles.empty());
  Json l = liste();
  EXPECT_EQ(l["attente"], Json::array());
  EXPECT_EQ(l["suivis"], 1);  // ni le jeu de la maison, ni celui sans app
  // One game queried online gives one pause of 700 ms. The single request below also shows that no
  // announcement is looked up when nothing is new.
  EXPECT_EQ(pauses, std::vector<int64_t>{700});
  ASSERT_EQ(requetes.size(), 1u);
  EXPECT_EQ(requetes[0].entetes, (std::vector<std::pair<std::string, std::string>>{
                                     {"User-Agent", "SOLK/" KYV_VERSION " (QVN Studio)"}}));
  EXPECT_EQ(requetes[0].delaiTotalMs, 20'000);
  auto fichier = lireFichier(d / "steam-maj.json");
  ASSERT_TRUE(fichier);
  Json f = *decoder(*fichier);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]["build"], 100);
  EXPECT_EQ(f[0]["verifie"], 100);
  EXPECT_EQ(f[0]["lien"], std::string(magasin) + "/news/app/1234567");
  EXPECT_EQ(f[0]["vu"], 1'750'000'000'000);
}

TEST_F(SteamTest, NouvellesVersionsInstalleeEtPubliee) {
  manifeste(steam, 1234567, 100, 1'700'000'000);
  // This first pass makes build 100 the verified reference; without it, 110 would be taken as the
  // starting point and not as an update.
  veille->regarderSteam(false);
  // Steam met à jour la copie installée : une passe locale suffit.
  manifeste(steam, 1234567, 110, 1'700'001'000);
  // The clock moves by one second so that the time of detection can be told apart from the
  // starting time and from the date in the manifest.
  horlogeManuelle->avancer(1000);
  veille->regarderSteam(false);
  Json l = liste();
  ASSERT_EQ(l["attente"].size(), 1u);
  EXPECT_EQ(l["attente"][0]["surCePC"], true);
  EXPECT_EQ(l["attente"][0]["quand"], 1'700'001'000'000);
  EXPECT_EQ(l["attente"][0]["detecte"], 1'750'000'001'000);
  ASSERT_EQ(bulles.size(), 1u);
  EXPECT_EQ(bulles[0],
            "Mise à jour Steam : Jeu alpha | Le jeu a été mis à jour. Vérifie que le mod QVN marche "
            "toujours (SOLK › Jeux).");

  // Une version publique plus récente, pas encore installée, avec son annonce à moins de 96 h.
  versionEnLigne(1234567, 120, 1'700'100'000);
  // The first item has the right date but the wrong feed. The second comes 10'000 s after the
  // build, under three hours, and its title must be trimmed. The third is 500'000 s away, about
  // 139 hours.
  reponses[std::string(webApi) +
           "/ISteamNews/GetNewsForApp/v2/?appid=1234567&count=10&maxlength=1&format=json"] = {
      200, R"({"appnews":{"newsitems":[
        {"title":"Blog","date":1700100000,"feedname":"steam_updates"},
        {"title":"  Patch 1.2  ","date":1700110000,"feedname":"steam_community_announcements"},
        {"title":"Trop loin","date":1700600000,"feedname":"steam_community_announcements"}]}})"};
  veille->regarderSteam(true);
  l = liste();
  // There is still one entry for the game: build 120 replaces 110 instead of being added to it.
  ASSERT_EQ(l["attente"].size(), 1u);
  EXPECT_EQ(l["attente"][0]["build"], 120);
  EXPECT_EQ(l["attente"][0]["surCePC"], false);
  EXPECT_EQ(l["attente"][0]["quand"], 1'700'100'000'000);
  EXPECT_EQ(l["attente"][0]["titre"], "Patch 1.2");

  // Un retour en arrière ne change rien ; en direct, le journal sans bulle.
  versionEnLigne(1234567, 90, 1'700'200'000);
  veille->regarderSteam(true);
  EXPECT_EQ(liste()["attente"][0]["build"], 120);
  direct = true;
  versionEnLigne(1234567, 130, 1'700'300'000);
  size_t avant = bulles.size();
  veille->regarderSteam(true);
  EXPECT_EQ(bulles.size(), avant);
  // Une annonce à 97 heures : pas de titre.
  EXPECT_EQ(veille->annonceSteam(1234567, (1'700'110'000 + 97 * 3600) * 1000), "");
  EXPECT_EQ(veille->annonceSteam(1234567, 0), "Patch 1.2");
}

TEST_F(SteamTest, ApiEtModes) {
  manifeste(steam, 1234567, 100, 1'700'000'000);
  jeux.push_back(jeuSteam("beta", 2222222));
  manifeste(steam, 2222222, 5, 1'600'000'000);
  // This pass sets the references, 100 and 5, so that both later manifests count as updates.
  veille->regarderSteam(false);
  manifeste(steam, 1234567, 101, 1'700'000'500);
  manifeste(steam, 2222222, 6, 1'700'000'900);
  veille->regarderSteam(false);
  // Le plus récent d'abord.
  Json l = liste();
  ASSERT_EQ(l["attente"].size(), 2u);
  // "beta" comes after "alpha" in the catalogue but was updated 400 s later, so the order comes
  // from the dates.
  EXPECT_EQ(l["attente"][0]["jeu"], "beta");
  EXPECT_EQ(l["suivis"], 2);
  EXPECT_TRUE(veille->steamAVerifier("alpha"));
  // Un jeu inconnu : rien ne change, le fichier est récrit.
  std::filesystem::remove(d / "steam-maj.json");
  EXPECT_EQ(veille->repondre("POST", Json{{"jeu", "inconnu"}})["attente"].size(), 2u);
  EXPECT_TRUE(fichierExiste(d / "steam-maj.json"));
  // Confirming one game removes it from the waiting list and leaves the other; "tous" then clears
  // the rest.
  EXPECT_EQ(veille->repondre("POST", Json{{"jeu", "beta"}})["attente"].size(), 1u);
  EXPECT_EQ(veille->repondre("POST", Json{{"tous", true}})["attente"], Json::array());
  EXPECT_FALSE(veille->steamAVerifier("alpha"));

  // Vue utilisateur ou hors mode administrateur : la forme vide.
  vueUtilisateur = true;
  // The whole object is compared, so this form must not contain the "suivis" count either.
  EXPECT_EQ(liste(), Json::parse(R"({"oska":false,"attente":[]})"));
  vueUtilisateur = false;
  oska = false;
  EXPECT_EQ(veille->repondre("POST", Json{{"tous", true}}), Json::parse(R"({"oska":false,"attente":[]})"));
}

// The number of requests tells complete passes from local ones, as a local pass sends none. The
// public build stays at 100, so no announcement request disturbs the count.
TEST_F(SteamTest, ToursDeLaVeille) {
  versionEnLigne(1234567, 100, 1'700'000'000);
  // Instance de test : aucune passe.
  veille->tour(true);
  EXPECT_TRUE(requetes.empty());
  veille->tour(false);  // la première est complète
  EXPECT_EQ(requetes.size(), 1u);
  horlogeManuelle->avancer(3 * 60'000);
  veille->tour(false);  // locale
  EXPECT_EQ(requetes.size(), 1u);
  // The request for a wake-up makes the next tour complete even though only three minutes have
  // passed.
  veille->demanderReveil();
  veille->tour(false);  // complète après un réveil
  EXPECT_EQ(requetes.size(), 2u);
  // One millisecond beyond 30 minutes since the last complete pass makes another one due.
  horlogeManuelle->avancer(30 * 60'000 + 1);
  veille->tour(false);
  EXPECT_EQ(requetes.size(), 3u);
  oska = false;
  // The delay has passed again, but without administrator access the tour sends nothing.
  horlogeManuelle->avancer(31 * 60'000);
  veille->tour(false);
  EXPECT_EQ(requetes.size(), 3u);
}

// The file is written after the watch was built, so it has to be read at first use. The null and
// the empty name are dropped, and the later of the two "alpha" entries wins, waiting because 7 is
// above 6. "zeta" is up to date, yet it counts as followed although the catalogue does not list
// it.
TEST_F(SteamTest, FichierRelu) {
  ASSERT_FALSE(ecrireFichier(
      d / "steam-maj.json",
      R"([null,{"jeu":""},{"jeu":"alpha","build":5,"verifie":4},{"jeu":"alpha","build":7,"verifie":6},
                                 {"jeu":"zeta","build":3,"verifie":3}])"));
  Json l = liste();
  ASSERT_EQ(l["attente"].size(), 1u);
  EXPECT_EQ(l["attente"][0]["build"], 7);
  EXPECT_EQ(l["suivis"], 2);
}

}  // namespace
}  // namespace kyv
