// « Mon live » dans le vrai serveur : un live et son journal posés dans le
// dossier de données donnent le topo attendu, puis sept fichiers CSV dans les
// téléchargements du dossier du test, comparés octet par octet.
#include <gtest/gtest.h>

#include <string>

#include "core/fichiers.h"
#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// 2025-06-15 21:00:00 UTC, fini à 22:05:30.
const char* const live =
    R"({"id": "20250615-2100", "pseudo": "moi", "debut": 1750021200000, "fin": 1750025130000,
  "pts": 25, "cadeaux": 7, "messages": 1, "likes": 40, "partages": 1, "specMax": 12,
  "serie": [[1750021200000, 10, 5, 40, 1, 1, 2], [1750021260000, 12, 20, 0, 0, 0, 5]]})";

// One JSON event per line, from 1 to 7 seconds after the start of the live. The totals agree with
// those in `live`: the gifts are worth 1 + 1 + 23 = 25 diamonds (pts) and number 1 + 1 + 5 = 7
// (cadeaux). A change on one side has to be carried to the other and to the CSV text expected in
// the test.
const char* const journal =
    R"({"t":1750021201000,"ty":"follow","i":"1","u":"anne","n":"Anne"}
{"t":1750021202000,"ty":"gift","i":"1","u":"anne","n":"Anne","g":"Rose","gi":"r.png","c":1,"v":1,"k":"s1"}
{"t":1750021203000,"ty":"gift","i":"1","u":"anne","n":"Anne","g":"Rose","gi":"r.png","c":1,"v":1,"k":"s1"}
{"t":1750021204000,"ty":"chat","i":"2","u":"bob","n":"Bob","m":"oui; \"non\""}
{"t":1750021205000,"ty":"gift","i":"2","u":"bob","n":"Bob","g":"Lion","c":5,"v":23}
{"t":1750021206000,"ty":"share","i":"2","u":"bob","n":"Bob"}
{"t":1750021207000,"ty":"unfollow","i":"1","u":"anne","n":"Anne"}
)";

class E2EMonLive : public ServeurE2E {
 protected:
  E2EMonLive() : ServeurE2E(lancement()) {}
  static LancementKYV lancement() {
    LancementKYV l;
    // The same live is written twice, inside the list and as its own file. Its id has to match the
    // file names and the URLs requested by the test.
    l.fichiers = {{"lives.json", std::string("[") + live + "]"},
                  {"lives/20250615-2100.json", live},
                  {"lives/20250615-2100.journal.jsonl", journal}};
    // The expected hours and the folder name are in UTC; without this they would depend on the
    // machine's time zone.
    l.variables = {"TZ=UTC"};
    return l;
  }
  ReponseHTTP api(const std::string& methode, const std::string& cible) {
    return requeteHTTP(port(), methode, cible, {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}});
  }
};

TEST_F(E2EMonLive, TopoEtSeptFichiers) {
  ReponseHTTP r = api("GET", "/api/monlive/live/20250615-2100");
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json t = Json::parse(r.corps);
  EXPECT_EQ(t["journal"], true);
  EXPECT_EQ(t["enDirect"], false);
  // Bob comes first with 23 diamonds against 2, although Anne gave earlier.
  EXPECT_EQ(t["donateurs"][0]["id"], "2");
  EXPECT_EQ(t["donateurs"][1]["cadeaux"], (Json{{"Rose", 2}}));
  // Anne's two Roses share the key s1 and become one entry, with count 2 and the time of the
  // second one. Bob's Lion is the other, so three gift lines give two entries.
  ASSERT_EQ(t["cadeauxListe"].size(), 2u);
  EXPECT_EQ(t["cadeauxListe"][0]["c"], 2);
  EXPECT_EQ(t["cadeauxListe"][0]["t"], 1750021203000);
  EXPECT_EQ(t["follows"].size(), 1u);
  EXPECT_EQ(t["abonnes"], nullptr);
  EXPECT_EQ(t["chatteurs"][0]["nb"], 1);

  r = api("POST", "/api/monlive/live/20250615-2100/exporter");
  ASSERT_EQ(r.statut, 200) << r.corps;
  const std::string dossier = Json::parse(r.corps)["dossier"];
  EXPECT_TRUE(dossier.ends_with("/Downloads/SOLK/Mes lives/Live du 2025-06-15 21h00")) << dossier;
  EXPECT_TRUE(dossier.starts_with(serveur.base())) << dossier;
  const std::string bom = "\xEF\xBB\xBF";
  // A field that holds a semicolon or quotes is itself quoted, with its inner quotes doubled. The
  // duration drops the seconds: 3,930,000 ms is 65 min 30 s, written 1h05.
  const std::pair<const char*, std::string> attendus[] = {
      {"1 - Résumé.csv",
       "Live;@moi\r\nDate;15/06/2025\r\nDébut;21:00\r\nFin;22:05\r\nDurée;1h05\r\nDiamants reçus;25\r\n"
       "Cadeaux;7\r\nDonateurs;2\r\nNouveaux followers;1\r\nDésabonnés pendant le live;1\r\n"
       "Followers qui restent;0\r\nMessages;1\r\nLikes;40\r\nPartages;1\r\nPic de spectateurs;12\r\n"},
      {"2 - Donateurs.csv",
       "Rang;Pseudo;Nom;Diamants;Cadeaux envoyés;Détail;Premier cadeau;Dernier cadeau\r\n"
       "1;@bob;Bob;23;5;5 × Lion;21:00:05;21:00:05\r\n2;@anne;Anne;2;2;2 × Rose;21:00:02;21:00:03\r\n"},
      {"3 - Cadeaux.csv", "Cadeau;Nombre;Diamants\r\nLion;5;23\r\nRose;2;2\r\n"},
      {"4 - Followers et abonnés.csv",
       "Heure;Pseudo;Nom;Quoi\r\n21:00:01;@anne;Anne;Follow\r\n21:00:07;@anne;Anne;Ne suit plus\r\n"},
      {"5 - Messages.csv", "Heure;Pseudo;Nom;Message\r\n21:00:04;@bob;Bob;\"oui; \"\"non\"\"\"\r\n"},
      {"6 - Tout le live.csv",
       "Heure;Quoi;Pseudo;Nom;Détail;Diamants\r\n21:00:01;Follow;@anne;Anne;;\r\n"
       "21:00:03;Cadeau;@anne;Anne;2 × Rose;2\r\n21:00:04;Message;@bob;Bob;\"oui; \"\"non\"\"\";\r\n"
       "21:00:05;Cadeau;@bob;Bob;5 × Lion;23\r\n21:00:06;Partage;@bob;Bob;;\r\n"
       "21:00:07;Ne suit plus;@anne;Anne;;\r\n"},
      {"7 - Minute par minute.csv",
       "Minute;Spectateurs;Diamants;Likes;Follows;Messages;Cadeaux\r\n21:00;10;5;40;1;1;2\r\n21:01;12;20;0;0;"
       "0;5\r\n"},
  };
  // A mismatch is not fatal, so each file is compared even when an earlier one differs; a file
  // that cannot be read counts as different.
  for (const auto& [nom, contenu] : attendus)
    EXPECT_EQ(lireFichier(dossier + "/" + nom), bom + contenu) << nom;
}

}  // namespace
}  // namespace kyv::test
