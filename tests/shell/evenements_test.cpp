// Événements du studio : lecture de la liste et ses bornes, dates à Paris
// (heure d'été comprise), étapes vues, bulles, cache signé et faux site ;
// nouvelles des jeux. Horloge manuelle, faux site sur 127.0.0.1.
#include "shell/evenements.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "fakes/telechargements.h"
#include "lives/spectateurs_aides.h"
#include "shell/signature.h"

namespace kyv {
namespace {

using test::Fuseau;
using test::utc;

// A valid event that tests then spoil one field at a time. The default dates surround the
// fixture's clock, 2 December 2025, so such an event is under way.
Json evt(const std::string& id, const std::string& debut = "2025-12-01",
         const std::string& fin = "2025-12-26") {
  return Json{{"id", id}, {"jeu", "cloudfort"}, {"titre", "Fête " + id}, {"debut", debut}, {"fin", fin}};
}

// Also serves to compare the cache and to sign, so it must give the same bytes for the same
// events.
std::string liste(std::vector<Json> evts) {
  return encoder(Json{{"format", 1}, {"evenements", evts}});
}

std::vector<std::string> ids(const std::vector<EvenementQVN>& l) {
  std::vector<std::string> r;
  for (const auto& e : l) r.push_back(e.id);
  return r;
}

// One flaw per entry: capital in the id, 49 characters where 48 pass, blank title, an end at the
// same instant as the start (11:00+01:00 is 10:00Z), a game id starting with a dash, 30 February.
// Of two equal ids the first is kept.
TEST(ListeEvenements, ChaqueBorneEcarteOuCoupe) {
  Json majuscule = evt("Noel"), long49 = evt(std::string(49, 'a')), blanc = evt("blanc");
  blanc["titre"] = "   ";
  Json egal = evt("egal", "2025-12-01T10:00:00Z", "2025-12-01T11:00:00+01:00");
  Json jeuFaux = evt("jeu-faux");
  jeuFaux["jeu"] = "-x";
  Json double1 = evt("double"), double2 = evt("double");
  double2["titre"] = "Seconde";
  std::vector<Json> evts = {majuscule, long49,  blanc,
                            egal,      jeuFaux, evt("date-fausse", "2025-02-30"),
                            double1,   double2, evt(std::string(48, 'b'))};
  // Rejected entries do not use up the limit of 20: "double" and the 48-letter id take two places,
  // leaving 18 for n0 to n17.
  for (int i = 0; i < 20; ++i) evts.push_back(evt("n" + std::to_string(i)));
  auto [l, erreur] = lireListeEvts(liste(evts), "qvn-studio.com");
  EXPECT_EQ(erreur, "");
  ASSERT_EQ(l.size(), 20u);
  EXPECT_EQ(l[0].id, "double");
  EXPECT_EQ(l[0].titre, "Fête double");
  EXPECT_EQ(l[1].id, std::string(48, 'b'));
  EXPECT_EQ(l.back().id, "n17");  // le 21e valable est ignoré
  // A root that is not an object is an error for the whole list, unlike a bad entry, which is
  // dropped without any message.
  EXPECT_EQ(lireListeEvts("[1]", "h").second, "liste des événements illisible");
}

TEST(ListeEvenements, ChampsNettoyes) {
  Json e = evt("e");
  // Spaces are trimmed before counting, then the title is cut to 80 points of code. Since é takes
  // two bytes in UTF-8, a cut by bytes would fall in the wrong place.
  e["titre"] = "  " + std::string(79, 'x') + "éé";  // 81 points de code
  e["couleur"] = "#abc";
  // Blank strings and the number 3 are skipped without counting, then six points at most are kept:
  // the "3" that remains is the string, and "7" is the one cut.
  e["points"] = {"un", "  ", 3, "deux", "3", "4", "5", "6", "7"};
  e["pourTous"] = true;
  auto [l, erreur] = lireListeEvts(liste({e}), "qvn-studio.com");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].titre, std::string(79, 'x') + "é");
  EXPECT_EQ(l[0].couleur, "");
  EXPECT_EQ(l[0].points, (std::vector<std::string>{"un", "deux", "3", "4", "5", "6"}));
  EXPECT_TRUE(l[0].pourTous);
  e["couleur"] = "#A0b1C2";
  EXPECT_EQ(lireListeEvts(liste({e}), "h").first[0].couleur, "#A0b1C2");

  // An image must come over https from the studio's host or its www form, without port or user
  // name. A path with one leading slash is completed with the host; two slashes would name another
  // host and are refused. A refused address empties the field but keeps the event.
  const std::vector<std::pair<std::string, std::string>> images = {
      {"/img/x.png", "https://qvn-studio.com/img/x.png"},
      {"//autre.com/x.png", ""},
      {"https://qvn-studio.com/a.png", "https://qvn-studio.com/a.png"},
      {"https://www.qvn-studio.com/a.png", "https://www.qvn-studio.com/a.png"},
      {"http://qvn-studio.com/a.png", ""},
      {"https://qvn-studio.com:8443/a.png", ""},
      {"https://moi@qvn-studio.com/a.png", ""},
      {"https://autre.com/a.png", ""},
      {"https://qvn-studio.com.autre.com/a.png", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& [brut, attendu] : images) {
    e["image"] = brut;
    EXPECT_EQ(lireListeEvts(liste({e}), "qvn-studio.com").first[0].image, attendu) << brut;
  }
}

TEST(DatesEvenements, MidiAMidiEtDecalages) {
  Fuseau paris("Europe/Paris");
  // A date alone means midnight in Paris: in winter that is 23:00 UTC the day before.
  EXPECT_EQ(*lireDateEvt("2025-12-01"), utc(2025, 11, 30, 23));
  EXPECT_EQ(*lireDateEvt("2025-12-01T10:00:00+02:00"), utc(2025, 12, 1, 8));
  EXPECT_EQ(*lireDateEvt("2025-12-01T10:00:00.5Z"), utc(2025, 12, 1, 10) + 500);
  // A date with a time must state its offset; without one, the instant would be ambiguous and the
  // date is refused.
  for (const char* faux :
       {"2025-12-1", "2025-13-01", "2025-12-01T10:00:00", "2025-12-01T25:00:00Z", "demain"})
    EXPECT_FALSE(lireDateEvt(faux)) << faux;

  auto [l, erreur] = lireListeEvts(liste({evt("noel")}), "h");
  ASSERT_EQ(l.size(), 1u);
  // The number counts days to the end while the event runs, and to the start before it. The end is
  // midnight in Paris opening 26 December, 23:00 UTC on the 25th, so at 00:00 UTC on the 26th the
  // event is already over.
  EXPECT_EQ(phaseEvt(utc(2025, 12, 25, 12), l[0]), (std::pair<std::string, int64_t>{"pendant", 1}));
  EXPECT_EQ(phaseEvt(utc(2025, 11, 30, 12), l[0]), (std::pair<std::string, int64_t>{"avant", 1}));
  EXPECT_EQ(phaseEvt(utc(2025, 12, 26, 0), l[0]).first, "fini");
  // La veille d'un début juste après le passage à l'heure d'été : 1 jour, pas 0 ni 2.
  auto ete = lireListeEvts(liste({evt("ete", "2026-03-29", "2026-04-02")}), "h").first;
  EXPECT_EQ(phaseEvt(utc(2026, 3, 28, 22, 30), ete[0]).second, 1);  // 23 h 30 à Paris
  // Calendar days in Paris are counted, not blocks of 24 hours: half an hour before midnight is
  // still 1 day, and 24 h 30 before is 2.
  EXPECT_EQ(phaseEvt(utc(2026, 3, 27, 22, 30), ete[0]).second, 2);
  EXPECT_EQ(joursEntre(utc(2026, 10, 24, 12), utc(2026, 10, 26, 12)), 2);  // heure d'hiver
  EXPECT_EQ(jourMoisEvt(utc(2026, 3, 1, 12)), "1er mars");
  EXPECT_EQ(jourMoisEvt(utc(2026, 8, 15, 12)), "15 août");
}

// Runs the events against a fake signed site, with a manual clock and switches for live, user view
// and bubbles. State on disk lives in d, so a second object made by faire stands for a restarted
// process.
class EvenementsTest : public ::testing::Test {
 protected:
  EvenementsTest() {
    // The clock is shared by the whole process, hence the destructor that puts nullptr back:
    // otherwise later tests would run on this frozen time.
    definirHorloge(horlogeManuelle);
    definirDossierJournal(d.chemin());
    cle = *clePubliqueDe(site.cle().publique());
    evts = faire();
  }
  ~EvenementsTest() override { definirHorloge(nullptr); }

  std::unique_ptr<EvenementsQVN> faire() {
    // The links read the fixture's members through this at call time, so changing base, direct or
    // vueUtilisateur takes effect on objects already built.
    EvenementsQVN::Liens l;
    l.jeu = [](const std::string& id) -> std::optional<Json> {
      if (id == "cloudfort") return Json{{"name", "Cloudfort"}};
      return std::nullopt;
    };
    l.enVueUtilisateur = [this] { return vueUtilisateur; };
    l.enDirect = [this] { return direct; };
    l.fenetreOuverte = [] { return false; };
    l.bulle = [this](const std::string& t, const std::string& x) {
      // The attempt is recorded before the result is returned, so bulles also counts bubbles that
      // were not shown.
      bulles.push_back(t + " | " + x);
      return bulleMontree;
    };
    l.signatureValide = [this](std::string_view doc, std::string_view sig) {
      return signatureValide(doc, sig, cle);
    };
    l.base = [this] { return base; };
    l.baseActus = [this] { return base; };
    l.hoteStudio = [] { return std::string("qvn-studio.com"); };
    return std::make_unique<EvenementsQVN>(d.chemin(), l);
  }
  size_t demandes(const std::string& nom) {
    size_t n = 0;
    // The path is compared in full, so requests for the matching .sig are not counted.
    for (const auto& r : site.recues()) n += r.chemin == "/telechargements/" + nom;
    return n;
  }
  std::string journalLu() { return lireFichier(d / "kyv.log").value_or(""); }

  test::DossierTemporaire d;
  test::FauxTelechargements site;
  // Must follow site, which supplies its value at construction.
  std::string base = site.base();
  CleEd25519 cle{};
  // Le 2 décembre 2025 à midi, heure de Paris.
  std::shared_ptr<HorlogeManuelle> horlogeManuelle = std::make_shared<HorlogeManuelle>(utc(2025, 12, 2, 11));
  bool vueUtilisateur = false, direct = false, bulleMontree = true;
  std::vector<std::string> bulles;
  std::unique_ptr<EvenementsQVN> evts;
  Fuseau paris{"Europe/Paris"};
};

TEST_F(EvenementsTest, EtapesVuesDansLaFenetreEtEnBulle) {
  Json noel = evt("noel");
  Json mars = evt("mars", "2026-03-01", "2026-03-10");
  Json prive = evt("prive");
  mars["pourTous"] = noel["pourTous"] = true;
  site.deposer("evenements.json", liste({noel, mars, prive}));

  Json r = evts->reponse(false);
  ASSERT_EQ(r["evenements"].size(), 3u);
  EXPECT_EQ(r["evenements"][0]["nomJeu"], "Cloudfort");
  EXPECT_EQ(r["evenements"][0]["phase"], "pendant");
  ASSERT_EQ(r["aMontrer"].size(), 3u);
  EXPECT_EQ(r["aMontrer"][0]["etape"], "debut");
  // The end date is exclusive: fin is 26 December at midnight, so the message announces the 25th
  // as the last day.
  EXPECT_EQ(r["aMontrer"][0]["message"],
            "C'est parti ! Fête noel a commencé dans Cloudfort, jusqu'au 25 décembre.");
  EXPECT_EQ(r["aMontrer"][1]["message"], "Fête mars arrive le 1er mars dans Cloudfort !");
  EXPECT_EQ(r["maintenant"], utc(2025, 12, 2, 11));

  // Le début vu dans la fenêtre : ni annonce ni début offerts, aucune bulle.
  evts->marquerVuEvt("noel", "debut", "fenetre");
  // Seeing the start also settles the announcement, otherwise the window would announce an event
  // that has already begun.
  EXPECT_NE(evts->dejaVuEvt("noel", "annonce").fenetre, 0);
  r = evts->reponse(false);
  ASSERT_EQ(r["aMontrer"].size(), 2u);
  EXPECT_EQ(r["aMontrer"][0]["id"], "mars");

  // En direct : rien à montrer, aucune bulle ; après le live, une bulle par passe.
  direct = true;
  // A live empties what is to be shown without marking anything as seen, so the same steps come
  // back once it ends.
  EXPECT_TRUE(evts->reponse(false)["aMontrer"].empty());
  EXPECT_EQ(evts->reponse(false)["direct"], true);
  evts->notifierEvenementsWindows();
  EXPECT_TRUE(bulles.empty());
  direct = false;
  bulleMontree = false;  // une bulle qui ne s'est pas montrée revient à la passe suivante
  evts->notifierEvenementsWindows();
  // Both passes try mars again because a bubble is marked as seen once it has been shown. Two
  // attempts, then one success each for mars and prive, make the four counted below. Noel gets
  // none: having been seen in the window, it no longer needs a bubble.
  evts->notifierEvenementsWindows();
  ASSERT_EQ(bulles.size(), 2u);
  EXPECT_EQ(bulles[0], "Fête mars | Fête mars arrive le 1er mars dans Cloudfort !");
  bulleMontree = true;
  evts->notifierEvenementsWindows();
  evts->notifierEvenementsWindows();
  ASSERT_EQ(bulles.size(), 4u);
  EXPECT_EQ(bulles[3],
            "Fête prive · c'est parti ! | C'est parti ! Fête prive a commencé dans Cloudfort, "
            "jusqu'au 25 décembre.");
  EXPECT_NE(journalLu().find("événement mars : notification Windows (annonce)"), std::string::npos);
  // Une bulle ne compte pas pour la fenêtre.
  EXPECT_EQ(evts->reponse(false)["aMontrer"].size(), 2u);
  evts->notifierEvenementsWindows();
  EXPECT_EQ(bulles.size(), 4u);

  // La vue utilisateur : seuls les événements pour tous.
  vueUtilisateur = true;
  // Prive lacks pourTous and drops out, leaving noel and mars.
  EXPECT_EQ(evts->reponse(false)["evenements"].size(), 2u);

  // Relu depuis le fichier des vus par un nouveau processus.
  Json vus;
  ASSERT_FALSE(lireJSON(d / "evenements-vus.json", vus));
  EXPECT_TRUE(vus["noel"]["debut"].contains("fenetre"));
  EXPECT_FALSE(vus["noel"]["debut"].contains("windows"));
  // A new object reads the mark from disk, so a restart does not repeat the bubble for mars.
  EXPECT_NE(faire()->dejaVuEvt("mars", "annonce").windows, 0);
}

TEST_F(EvenementsTest, RythmeSignatureEtCacheHorsLigne) {
  site.servir("evenements.json", {404});
  EXPECT_TRUE(evts->lireEvenementsQVN(false).empty());
  // 9 minutes stay inside the 10 minute wait; the 61 seconds added below bring the total to 10 min
  // 1 s and allow a new request.
  horlogeManuelle->avancer(9 * 60'000);
  evts->lireEvenementsQVN(false);
  EXPECT_EQ(demandes("evenements.json"), 1u);  // 404 : rien publié, pas relu avant 10 min
  horlogeManuelle->avancer(61'000);
  site.servir("evenements.json", {200});
  site.deposer("evenements.json", liste({evt("noel")}));
  EXPECT_EQ(ids(evts->lireEvenementsQVN(false)), std::vector<std::string>{"noel"});
  EXPECT_EQ(demandes("evenements.json"), 2u);
  // The cache keeps the received bytes unchanged: the signature covers those bytes, so encoding
  // them again could make it fail on the next start.
  EXPECT_EQ(lireFichier(d / "evenements-cache.json"), liste({evt("noel")}));

  // Une signature fausse : la ligne du journal, la liste tenue reste.
  site.deposer("evenements.json", liste({evt("autre")}));
  // The document is right but signed by a newly made key, so the check against the site's key
  // fails. It is laid after the list so that this signature is the one served.
  site.deposer("evenements.json.sig", test::CleSignature().signer(liste({evt("autre")})));
  // Passing true reads again without waiting for the 10 minutes, which is why the count reaches 3
  // below.
  EXPECT_EQ(ids(evts->lireEvenementsQVN(true)), std::vector<std::string>{"noel"});
  EXPECT_NE(journalLu().find("événements : liste sans signature valable (ignorée)"), std::string::npos);
  horlogeManuelle->avancer(60'000);
  evts->lireEvenementsQVN(false);
  EXPECT_EQ(demandes("evenements.json"), 3u);  // bien lue il y a moins de 10 min

  // Redémarrage hors ligne : le cache signé sert.
  base = "http://127.0.0.1:1";
  // This object holds no list in memory and the site cannot be reached, so noel can only come from
  // the disk.
  auto apres = faire();
  EXPECT_EQ(ids(apres->lireEvenementsQVN(false)), std::vector<std::string>{"noel"});
  // Un cache changé sur le disque ne se vérifie plus : aucun événement.
  ASSERT_FALSE(ecrireFichier(d / "evenements-cache.json", liste({evt("pirate")})));
  EXPECT_TRUE(faire()->lireEvenementsQVN(false).empty());
}

TEST_F(EvenementsTest, RouteVu) {
  std::map<std::string, GestionnaireAPI> routes;
  // The routes are collected in a map and called directly, with no server. The path pieces that a
  // router would supply are passed by hand in poster.
  routesEvenements([&routes](const std::string& c, GestionnaireAPI g) { routes[c] = std::move(g); }, *evts);
  ASSERT_TRUE(routes.count("/api/evenements") && routes.count("/api/evenements/"));
  auto poster = [&](const std::string& action, const std::string& corps) {
    Requete req;
    req.methode = "POST";
    req.corps = corps;
    Reponse rep;
    routes["/api/evenements/"](rep, req, {"evenements", action});
    return rep;
  };
  // The id is checked for its form, not for its presence in the list: a capital is refused, while
  // an unknown but well-formed id is accepted and recorded. Only "vu" is known as an action here;
  // the other one gives 404 whatever its body.
  struct Cas {
    std::string action, corps;
    int statut;
    std::string corpsAttendu;
  } table[] = {
      {"vu", R"({"id":"noel","etape":"fin"})", 400, "événement inconnu"},
      {"vu", R"({"id":"Noel","etape":"debut"})", 400, "événement inconnu"},
      {"vu", "pas du json", 400, "événement inconnu"},
      {"autre", "{}", 404, "introuvable"},
      {"vu", R"({"id":"absent-de-la-liste","etape":"annonce"})", 200, R"({"ok":true})"},
  };
  for (const auto& c : table) {
    Reponse r = poster(c.action, c.corps);
    EXPECT_EQ(r.statut(), c.statut) << c.corps;
    EXPECT_NE(r.corps().find(c.corpsAttendu), std::string::npos) << r.corps();
  }
  EXPECT_NE(evts->dejaVuEvt("absent-de-la-liste", "annonce").fenetre, 0);
  // The link between steps runs one way: seeing the start settles the announcement, but seeing the
  // announcement leaves the start to be shown.
  EXPECT_EQ(evts->dejaVuEvt("absent-de-la-liste", "debut").fenetre, 0);
}

TEST_F(EvenementsTest, NouvellesDesJeux) {
  site.servir("jeux-actus.json", {500});
  // With nothing held, a 500 gives no value at all, whereas a 404 means nothing is published and
  // gives an empty document. Neither starts the 10 minute wait: the next call asks again although
  // the clock has not moved.
  EXPECT_FALSE(evts->lireActusJeux(false));
  site.servir("jeux-actus.json", {404});
  EXPECT_EQ(evts->lireActusJeux(false), R"({"format":1,"jeux":{}})");
  const std::string doc = R"({"format":1,"jeux":{"cloudfort":{"majs":[]}}})";
  site.servir("jeux-actus.json", {200});
  site.deposer("jeux-actus.json", doc);
  EXPECT_EQ(evts->lireActusJeux(false), doc);
  // The signature is requested after the document, so it is the last request received.
  EXPECT_EQ(site.recues().back().chemin, "/telechargements/jeux-actus.json.sig");
  // Gardé 10 minutes ; puis, serveur en panne, le document tenu.
  size_t n = site.recues().size();
  evts->lireActusJeux(false);
  EXPECT_EQ(site.recues().size(), n);
  horlogeManuelle->avancer(10 * 60'000);
  site.servir("jeux-actus.json", {500});
  EXPECT_EQ(evts->lireActusJeux(false), doc);
  // Sans signature valable et rien de tenu : le document vide, relu au prochain appel.
  auto autre = faire();
  site.servir("jeux-actus.json", {200});
  site.deposer("jeux-actus.json.sig", test::CleSignature().signer(doc));
  EXPECT_EQ(autre->lireActusJeux(false), R"({"format":1,"jeux":{}})");
  EXPECT_NE(journalLu().find("actus des jeux : fichier sans signature valable (ignoré)"), std::string::npos);
  n = site.recues().size();
  autre->lireActusJeux(false);
  // A refused document is not held for 10 minutes: the site is asked again at once, so a corrected
  // signature is picked up on the next call.
  EXPECT_GT(site.recues().size(), n);
}

}  // namespace
}  // namespace kyv
