// « Mon live » et son export CSV sur un vrai Systeme (horloge manuelle, fuseau
// UTC+3) : données du direct, topo d'un live et de son journal, fenêtre
// épinglée lancée par un faux processus, sept fichiers CSV comparés octet par octet.
#include "lives/mon_live.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "aides/requete_page.h"
#include "lives/export_csv.h"
#include "lives/lives_aides.h"
#include "server/gardes.h"
#include "server/routeur.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// Joins the bench to the routes of the page: events enter through traiter, and the tests look at
// the JSON or the files that come out of the routes. BancLives is a base class, so its Systeme
// exists before the members and the constructor body use it.
class BancMonLive : public ::testing::Test, public BancLives {
 protected:
  // The routes are linked once, to the Systeme that exists now, and the tests of this fixture do
  // not call ouvrir() afterwards. The download folder is placed inside the temporary folder, so
  // exports land there and not in the user's own.
  BancMonLive() {
    dossiers_.telecharges = chemin("Téléchargements");
    definirPortCourant(8850);
    definirJetonLocal("j");
    routesMonLive(
        [this](const std::string& c, GestionnaireAPI g) { routeur_.ajouter(c, enveloppeAPI(std::move(g))); },
        liens());
  }
  LiensMonLive liens() {
    return LiensMonLive{
        sys().dossierDonnees(), sys().lives, sys().journalLive, sys().spectateurs,
        sys().abonnes,          processus_,  dossiers_,         [this] { return sys().etatGeneral(); }};
  }
  Reponse appeler(const std::string& methode, const std::string& chemin, const std::string& corps = {}) {
    return servirPage(routeur_, methode, chemin, corps);
  }
  // Parses the body without looking at the status, so it also serves to read the JSON of an error.
  Json get(const std::string& chemin) { return Json::parse(appeler("GET", chemin).corps()); }
  // Un événement daté de maintenant, puis une seconde.
  void vivre(Evt e) {
    // The date is taken before the clock moves, so successive calls are exactly one second apart.
    // The times expected in the topo and in the CSV files rest on this.
    e.ts = maintenant();
    envoyer(std::move(e));
    avancer(1000);
  }
  // One gift of a series: calls with the same groupe are merged into one line when the live is
  // read back.
  Evt combo(const Utilisateur& u, const std::string& nom, int64_t coins, const std::string& groupe) {
    Evt e = don(u, nom, coins, 1);
    e.gift->groupe = groupe;
    return e;
  }
  // Runs one pass of the journal's writer. Until then the events wait in its queue, and a route
  // that reads the journal does not see them.
  void ecrireJournal() { sys().journalLive.tache().executerPasse(); }

  FauxProcessus processus_;
  FauxDossiers dossiers_;
  Routeur routeur_;
};

// Follows the page through its three states: nothing recorded, a live running, then the last live
// once it has ended. The last live comes as a summary, without its serie.
TEST_F(BancMonLive, SansLiveLeDernierSeulement) {
  Json d = get("/api/monlive");
  EXPECT_EQ(d["enDirect"], false);
  EXPECT_FALSE(d.contains("dernier"));
  lives().commencer("salle", "moi");
  const std::string id = lives().idEnCours();
  vivre(message(qui("1")));
  ecrireJournal();
  d = get("/api/monlive");
  EXPECT_EQ(d["enDirect"], true);
  EXPECT_EQ(d["etat"]["live"]["id"], id);
  for (const char* k : {"cadeaux", "messages", "follows", "top", "populaires", "serie", "specMax"})
    EXPECT_TRUE(d.contains(k)) << k;
  EXPECT_EQ(d["messages"].size(), 1u);
  lives().terminer("fin");
  d = get("/api/monlive");
  EXPECT_EQ(d["enDirect"], false);
  EXPECT_EQ(d["dernier"]["id"], id);
  EXPECT_FALSE(d["dernier"].contains("serie"));
  EXPECT_EQ(d.size(), 3u);  // enDirect, etat, dernier
  EXPECT_EQ(appeler("GET", "/api/monlive/autre").statut(), 404);
  // The id is well formed but belongs to no live, so the route is found and the error comes from
  // the search for the live.
  EXPECT_EQ(get("/api/monlive/live/20990101-0000"), (Json{{"erreur", "live introuvable"}}));
}

// Checks the whole view built from one journal. Viewer b gives a Lion at 100 and ten Roses at 1,
// so 110 points and 11 gifts; c gives one Rose at 10. By name, Rose has 10 + 1 = 11 gifts and 10 +
// 10 = 20 points.
TEST_F(BancMonLive, TopoDUnLive) {
  lives().commencer("salle", "moi");
  const std::string id = lives().idEnCours();
  Utilisateur a = qui("a"), b = qui("b"), c = qui("c");
  vivre(evt("follow", a, 0));
  vivre(evt("unfollow", a, 0));
  vivre(evt("follow", a, 0));
  vivre(evt("follow", b, 0));
  vivre(evt("follow", b, 0));     // deux fois sans se désabonner : une seule
  vivre(don(b, "Lion", 100, 1));  // sans image, puis une image
  // Same id, so the same donor: the picture that arrives with the later gifts fills the one
  // missing from the first.
  Utilisateur bImage = b;
  bImage.pic = "https://img/b";
  for (int i = 0; i < 10; ++i) vivre(combo(bImage, "Rose", 1, "k1"));
  vivre(don(c, "Rose", 10, 1));  // 10 : à égalité avec le combo, après lui
  vivre(message(c, "un ; deux"));
  vivre(evt("share", c, 0));
  ecrireJournal();
  // Pendant le live : ce qui est écrit y est, sans attendre la fermeture.
  Json t = get("/api/monlive/live/" + id);
  EXPECT_EQ(t["enDirect"], true);
  EXPECT_EQ(t["journal"], true);
  // Six events went in: the unfollow has its own list, and the second follow of b is dropped
  // because b was already following. The second follow of a stays, since an unfollow comes before
  // it.
  ASSERT_EQ(t["follows"].size(), 3u);
  EXPECT_EQ(t["follows"][0]["i"], "a");
  EXPECT_EQ(t["follows"][1]["i"], "a");
  EXPECT_EQ(t["follows"][2]["i"], "b");
  EXPECT_EQ(t["unfollows"].size(), 1u);
  ASSERT_EQ(t["donateurs"].size(), 2u);
  EXPECT_EQ(t["donateurs"][0]["id"], "b");
  EXPECT_EQ(t["donateurs"][0]["pic"], "https://img/b");
  EXPECT_EQ(t["donateurs"][0]["pts"], 110);
  EXPECT_EQ(t["donateurs"][0]["nb"], 11);
  EXPECT_EQ(t["donateurs"][0]["cadeaux"], (Json{{"Lion", 1}, {"Rose", 10}}));
  ASSERT_EQ(t["gros"].size(), 3u);
  EXPECT_EQ(t["gros"][0]["g"], "Lion");
  // Values are 100, 10 and 10; at equal value the earlier one goes first, so the combo stands
  // before the gift of c.
  EXPECT_EQ(t["gros"][1]["c"], 10);  // le combo en une ligne, à son total
  EXPECT_EQ(t["gros"][1]["v"], 10);
  EXPECT_EQ(t["gros"][2]["i"], "c");
  ASSERT_EQ(t["cadeauxListe"].size(), 3u);
  EXPECT_EQ(t["cadeauxListe"][1]["t"],
            t["cadeauxListe"][2]["t"].get<int64_t>() - 1000);  // l'heure du dernier
  EXPECT_EQ(t["cadeaux"][0]["nom"], "Lion");
  EXPECT_EQ(t["cadeaux"][1],
            (Json{{"nom", "Rose"}, {"img", "https://img/Rose"}, {"count", 11}, {"pts", 20}}));
  EXPECT_EQ(t["chatteurs"],
            (Json{{{"id", "c"}, {"unique", "c"}, {"nick", "Nom c"}, {"pic", ""}, {"nb", 1}}}));
  EXPECT_EQ(t["partages"].size(), 1u);
  // No subscription or super fan was sent, and a list with nothing in it comes out as null.
  EXPECT_EQ(t["abonnes"], nullptr);
  EXPECT_EQ(t["live"]["id"], id);
}

// No event is journaled, so there is no file to read. The totals that are computed give empty
// arrays, while the lists taken from the journal give null.
TEST_F(BancMonLive, UnLiveSansJournal) {
  lives().commencer("salle", "moi");
  const std::string id = lives().idEnCours();
  lives().terminer("fin");
  Json t = get("/api/monlive/live/" + id);
  EXPECT_EQ(t["journal"], false);
  EXPECT_EQ(t["enDirect"], false);
  for (const char* k : {"donateurs", "cadeaux", "chatteurs"}) EXPECT_EQ(t[k], Json::array()) << k;
  for (const char* k : {"follows", "unfollows", "messages", "partages", "abonnes", "gros", "cadeauxListe"})
    EXPECT_EQ(t[k], nullptr) << k;
}

// The window opens even when the request names no usable view: an unknown view, an empty body or
// broken JSON just leaves out the --vue argument. The key is read without regard to case, as VUE
// shows.
TEST_F(BancMonLive, FenetreEpinglee) {
  processus_.cheminExecutable = "/opt/kyv/kyv";
  struct Cas {
    std::string corps;
    std::vector<std::string> arguments;
  };
  for (const Cas& c : std::vector<Cas>{{R"({"vue":"casse"})", {"--epingle", "--vue=casse"}},
                                       {R"({"VUE":"nexus"})", {"--epingle", "--vue=nexus"}},
                                       {R"({"vue":"xyz"})", {"--epingle"}},
                                       {"", {"--epingle"}},
                                       {"{abîmé", {"--epingle"}}}) {
    // The fake process adds to this list at each launch, so it is emptied for the count of one to
    // hold for each case.
    processus_.lancements.clear();
    Reponse r = appeler("POST", "/api/monlive/epingler", c.corps);
    ASSERT_EQ(r.statut(), 200) << c.corps;
    ASSERT_EQ(processus_.lancements.size(), 1u);
    EXPECT_EQ(processus_.lancements[0].executable, "/opt/kyv/kyv");
    EXPECT_EQ(processus_.lancements[0].arguments, c.arguments) << c.corps;
  }
  processus_.lancements.clear();
  Reponse r = appeler("GET", "/api/monlive/epingler");
  EXPECT_EQ(r.statut(), 405);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", "POST seulement"}}));
  EXPECT_TRUE(processus_.lancements.empty());
  processus_.lancementReussi = false;
  r = appeler("POST", "/api/monlive/epingler");
  EXPECT_EQ(r.statut(), 500);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", "la fenêtre ne s'ouvre pas"}}));
  // Le compteur d'abonnés, en GET comme en POST.
  EXPECT_TRUE(get("/api/monlive/abonnes/rafraichir").contains("total"));
  EXPECT_TRUE(Json::parse(appeler("POST", "/api/monlive/abonnes/rafraichir").corps()).contains("total"));
}

// A field is quoted when it holds a semicolon, a quote or a line break, and inner quotes are
// doubled. Each \r or \n becomes one space, so \r\n gives two. A comma needs no quotes, since the
// separator is the semicolon.
TEST(ChampCSV, Guillemets) {
  struct Cas {
    std::string valeur, champ;
  } cas[] = {{"simple", "simple"},
             {"un ; deux", "\"un ; deux\""},
             {"il dit \"oui\"", "\"il dit \"\"oui\"\"\""},
             {"a\nb\r\nc", "\"a b  c\""},
             {"", ""},
             {"virgule, ok", "virgule, ok"}};
  for (const auto& c : cas) EXPECT_EQ(champCSV(c.valeur), c.champ) << c.valeur;
}

// Events fall one second apart from 15:00:20: ten Roses up to :29, two Lions at :30, the message
// at :31, follow, super fan and unfollow at :32 to :34, then a combo at :35 and :36. That gives 10
// + 2 × 5 + 2 = 22 diamonds and 10 + 2 + 2 = 14 gifts.
TEST_F(BancMonLive, ExportCSV) {
  lives().commencer("salle", "moi");
  const std::string id = lives().idEnCours();
  const int64_t debut = maintenant();
  Utilisateur a = qui("a", "Anne", "anne");
  for (int i = 0; i < 10; ++i) vivre(don(a, "Rose", 1, 1));
  vivre(don(a, "Lion", 5, 2));
  vivre(message(a, "il dit \"oui\" ; non\nfin"));
  vivre(evt("follow", a, 0));
  vivre(evt("superfan", a, 0));
  vivre(evt("unfollow", a, 0));
  vivre(combo(a, "Rose", 1, "g"));
  vivre(combo(a, "Rose", 1, "g"));
  ecrireJournal();
  // 65 minutes : 1h05, le live tourne encore (la fin est l'heure de l'export).
  avancer(65 * 60'000 - (maintenant() - debut));

  Reponse r = appeler("POST", "/api/monlive/live/" + id + "/exporter");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  const std::string dossier = dossiers_.telecharges + "/SOLK/Mes lives/Live du 2025-06-15 15h00";
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}, {"dossier", dossier}}));
  // The UTF-8 byte order mark, expected at the head of each file; spreadsheet programs use it to
  // recognise the encoding.
  const std::string bom = "\xEF\xBB\xBF";
  // A missing file reads as "absent", so the comparison fails with a clear text instead of an
  // empty one.
  auto lire = [&](const char* f) { return lireFichier(dossier + "/" + f).value_or("absent"); };
  EXPECT_EQ(lire("1 - Résumé.csv"),
            bom +
                "Live;@moi\r\nDate;15/06/2025\r\nDébut;15:00\r\nFin;16:05\r\nDurée;1h05\r\n"
                "Diamants reçus;22\r\nCadeaux;14\r\nDonateurs;1\r\nNouveaux followers;1\r\n"
                "Désabonnés pendant le live;1\r\nFollowers qui restent;0\r\nMessages;1\r\n"
                "Likes;0\r\nPartages;0\r\nPic de spectateurs;0\r\n");
  EXPECT_EQ(lire("2 - Donateurs.csv"),
            bom +
                "Rang;Pseudo;Nom;Diamants;Cadeaux envoyés;Détail;Premier cadeau;Dernier cadeau\r\n"
                "1;@anne;Anne;22;14;12 × Rose, 2 × Lion;15:00:20;15:00:36\r\n");
  EXPECT_EQ(lire("3 - Cadeaux.csv"), bom + "Cadeau;Nombre;Diamants\r\nRose;12;12\r\nLion;2;10\r\n");
  EXPECT_EQ(lire("4 - Followers et abonnés.csv"),
            bom +
                "Heure;Pseudo;Nom;Quoi\r\n15:00:32;@anne;Anne;Follow\r\n15:00:33;@anne;Anne;Super fan\r\n"
                "15:00:34;@anne;Anne;Ne suit plus\r\n");
  EXPECT_EQ(lire("5 - Messages.csv"),
            bom + "Heure;Pseudo;Nom;Message\r\n15:00:31;@anne;Anne;\"il dit \"\"oui\"\" ; non fin\"\r\n");
  // Gifts without a series keep a line each, hence "1 × Rose" at 15:00:20. The combo is one line
  // at the time of its last gift, 15:00:36, and so comes after the unfollow of 15:00:34.
  const std::string tout = lire("6 - Tout le live.csv");
  EXPECT_TRUE(tout.starts_with(
      bom + "Heure;Quoi;Pseudo;Nom;Détail;Diamants\r\n15:00:20;Cadeau;@anne;Anne;1 × Rose;1\r\n"))
      << tout;
  EXPECT_NE(tout.find("15:00:30;Cadeau;@anne;Anne;2 × Lion;10\r\n"), std::string::npos) << tout;
  EXPECT_TRUE(
      tout.ends_with("15:00:34;Ne suit plus;@anne;Anne;;\r\n15:00:36;Cadeau;@anne;Anne;2 × Rose;2\r\n"))
      << tout;
  EXPECT_TRUE(lire("7 - Minute par minute.csv")
                  .starts_with(bom + "Minute;Spectateurs;Diamants;Likes;Follows;Messages;Cadeaux\r\n15:00;"));

  // Un fichier qui ne s'écrit pas : les autres le sont, l'échec le nomme.
  fs::remove(dossier + "/5 - Messages.csv");
  // A folder that is not empty now has the name of the file, so the file cannot be written in its
  // place. This makes the failure sure without touching permissions.
  fs::create_directories(dossier + "/5 - Messages.csv/plein");
  // Removed so that its return proves the second export went on to write the other files.
  fs::remove(dossier + "/3 - Cadeaux.csv");
  r = appeler("POST", "/api/monlive/live/" + id + "/exporter");
  EXPECT_EQ(r.statut(), 500);
  EXPECT_EQ(Json::parse(r.corps()),
            (Json{{"erreur", "fichiers non écrits dans Téléchargements : 5 - Messages.csv"}}));
  EXPECT_TRUE(fs::exists(dossier + "/3 - Cadeaux.csv"));
  EXPECT_EQ(appeler("GET", "/api/monlive/live/" + id + "/exporter").statut(), 405);
  r = appeler("POST", "/api/monlive/live/20990101-0000/exporter");
  EXPECT_EQ(r.statut(), 500);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", "live introuvable"}}));
}

}  // namespace
}  // namespace kyv::test
