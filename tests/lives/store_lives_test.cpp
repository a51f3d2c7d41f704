/*
 * Checks the store that opens, counts, saves and repairs lives, inside a real Systeme. Events sent
 * through the bench pass by traiter to the counters, while commencer and terminer open and close a
 * live. Files are seeded with ecrire and take effect at the next ouvrir(), which reloads the
 * folder. The manual clock decides ids, minute rows, resumption and due saves, so times can be
 * worked out by hand from 15:00:20 local time. Messages received by the page are consumed when
 * read, so several tests empty them before the step they observe. The last tests reach the same
 * data through the HTTP routes.
 */
#include "lives/store_lives.h"

#include <gtest/gtest.h>

#include "aides/requete_page.h"
#include "app/donnees.h"
#include "app/routes.h"
#include "lives/journal_live.h"
#include "lives/lives_aides.h"
#include "server/arbre_web.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

using test::BancLives;
using test::don;
using test::message;
using test::qui;

constexpr int64_t minute = 60'000;

// The least a saved live needs. A fin of 0 marks a live that was never closed; the other counters
// keep their defaults.
Live liveEnregistre(const std::string& id, int64_t debut, int64_t fin) {
  Live l;
  l.id = id;
  l.pseudo = "moi";
  l.debut = debut;
  l.fin = fin;
  return l;
}

// Under 3 minutes after its end a live is resumed whatever the room. From 3 to under 15 minutes
// the room must be the same and known: two empty rooms do not match. Both limits are exclusive, as
// the cases at exactly 3 and 15 minutes show.
TEST(StoreLives, RepriseSelonLEcartEtLaSalle) {
  struct Cas {
    const char* nom;
    int64_t ecart;
    const char* salleAvant;
    const char* salleApres;
    bool repris;
  };
  const Cas cas[] = {
      {"2 min, autre salle", 2 * minute, "A", "B", true},
      {"2 min, salles inconnues", 2 * minute, "", "", true},
      {"3 min tout juste, autre salle", 3 * minute, "A", "B", false},
      {"10 min, même salle", 10 * minute, "A", "A", true},
      {"10 min, autre salle", 10 * minute, "A", "B", false},
      {"10 min, nouvelle salle inconnue", 10 * minute, "A", "", false},
      {"10 min, salles vides", 10 * minute, "", "", false},
      {"15 min tout juste, même salle", 15 * minute, "A", "A", false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    BancLives b;
    b.lives().commencer(c.salleAvant, "moi");
    const std::string premier = b.lives().idEnCours();
    // One message and three gifts at 1 coin give the counters, messages 1 and points 3, that a
    // resumed live must still show.
    b.envoyer(message(qui("a")));
    b.envoyer(don(qui("a"), "Rose", 1, 3));
    b.lives().terminer("le live est fini");
    b.avancer(c.ecart);
    // Empties the page of the start and end just announced; otherwise evenementsLive() below would
    // return them too.
    b.recus("evt");

    b.lives().commencer(c.salleApres, "moi");
    Json r = b.lives().resumeEnCours();
    if (c.repris) {
      EXPECT_EQ(r["id"], premier);
      EXPECT_EQ(b.lives().liste().size(), 1u);
      EXPECT_TRUE(b.evenementsLive().empty());  // une reprise ne s'annonce pas
      EXPECT_EQ(r["messages"], 1);              // compteurs gardés
      EXPECT_EQ(r["points"], 3);
      EXPECT_EQ(r["chatteurs"], 0);  // les ensembles repartent de zéro
      EXPECT_EQ(r["donateurs"], 0);
      // A resumed live is open again: its end goes back to 0 instead of keeping the one set by
      // terminer.
      EXPECT_EQ(b.lives().detail(premier)->fin, 0);
    } else {
      EXPECT_NE(r["id"], premier);
      EXPECT_EQ(b.lives().liste().size(), 2u);
      EXPECT_EQ(b.evenementsLive(), std::vector<std::string>{"debut"});
      EXPECT_EQ(r["messages"], 0);
    }
  }
}

TEST(StoreLives, UnLiveImporteNEstJamaisRepris) {
  BancLives b;
  // It ended one minute ago, well inside the 3 minutes in which the room does not matter. The src
  // set below is therefore the reason it is not resumed.
  Live importe = liveEnregistre("20250615-1450", b.maintenant() - 10 * minute, b.maintenant() - minute);
  importe.src = "tik360";
  b.ecrire("lives.json", Json::array({importe}));
  // The live's own file is written as well as the index, so the refusal cannot come from a missing
  // file.
  b.ecrire("lives/20250615-1450.json", importe);
  b.ouvrir();
  b.lives().commencer("", "moi");
  EXPECT_EQ(b.lives().idEnCours(), "20250615-1500");
  EXPECT_EQ(b.lives().liste().size(), 2u);
}

// A new id is checked against the index, the live files and the journals. With 20250615-1500 found
// in one of them the suffix -2 is tried, and with -2 in the index as well the id becomes -3.
TEST(StoreLives, DeuxiemeLiveDeLaMemeMinuteAUnIdDistinct) {
  // Le live précédent de cette minute ne peut pas être repris : importé, ou son fichier perdu.
  struct Cas {
    const char* nom;
    std::vector<std::string> index;     // ids dans lives.json, de cette minute
    std::vector<std::string> fichiers;  // fichiers déjà là dans lives/
    const char* src;
    const char* attendu;
  };
  const Cas cas[] = {
      {"importé", {"20250615-1500"}, {"20250615-1500.json"}, "tik360", "20250615-1500-2"},
      {"fichier perdu", {"20250615-1500"}, {}, "", "20250615-1500-2"},
      {"seul le journal reste", {}, {"20250615-1500.journal.jsonl"}, "", "20250615-1500-2"},
      {"deux déjà pris", {"20250615-1500", "20250615-1500-2"}, {}, "tik360", "20250615-1500-3"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    BancLives b;
    Json index = Json::array();
    for (const std::string& id : c.index) {
      // Ended 5 seconds ago, so an ordinary live with its file in place would be resumed here and
      // no new id would be needed.
      Live l = liveEnregistre(id, b.maintenant() - 15'000, b.maintenant() - 5'000);
      l.src = c.src;
      index.push_back(l);
    }
    b.ecrire("lives.json", index);
    for (const std::string& f : c.fichiers) {
      if (f.ends_with(".journal.jsonl")) {
        // The journal file is written directly, without the store, so the folder is made here
        // first.
        creerDossiers(b.chemin("lives"));
        ASSERT_FALSE(ecrireFichier(b.chemin("lives/" + f), "{\"t\":1,\"ty\":\"share\"}\n"));
      } else {
        // Takes the five characters of ".json" off the file name to get the id.
        Live l = liveEnregistre(f.substr(0, f.size() - 5), 1, 2);
        l.src = c.src;
        b.ecrire("lives/" + f, l);
      }
    }
    // Null when the case has no such file. The comparison at the end then also shows that none was
    // created under the first id.
    const Json avant = b.lire("lives/20250615-1500.json");
    b.ouvrir();

    b.lives().commencer("", "moi");
    EXPECT_EQ(b.lives().idEnCours(), c.attendu);
    b.lives().terminer("le live est fini");
    EXPECT_EQ(b.lire(std::string("lives/") + c.attendu + ".json")["id"], c.attendu);
    EXPECT_EQ(b.lire("lives/20250615-1500.json"), avant);  // l'autre live n'est pas écrasé
  }
}

// A live cut by a crash is saved with fin = 0. Loading gives it the start of its last minute row
// plus 60 s: rows at the start and 2 minutes later give the start + 3 minutes. Without rows or
// without a readable file, the end is the start itself.
TEST(StoreLives, ChargerDonneUneFinAuxLivesCoupes) {
  struct Cas {
    const char* nom;
    const char* id;
    const char* fichier;  // où le live complet est écrit, "" pour aucun
    bool serie;
    int64_t fin;  // attendue ; -1 pour le début du live
  };
  // 10:00 UTC is 13:00 on the bench, hence the id 20250601-1300.
  const int64_t debut = test::utc(2025, 6, 1, 10, 0);
  const Cas cas[] = {
      {"dernière minute + 60 s", "20250601-1300", "lives/20250601-1300.json", true,
       debut + 2 * minute + minute},
      {"série vide", "20250601-1300", "lives/20250601-1300.json", false, -1},
      {"fichier absent", "20250601-1300", "", true, -1},
      // Un id qui sortirait du dossier lives n'est jamais lu.
      {"id hors du dossier", "../evasion", "evasion.json", true, -1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    BancLives b;
    Live coupe = liveEnregistre(c.id, debut, 0);
    Live fini = liveEnregistre("20250601-0900", debut - 3'600'000, debut - 1'800'000);
    // The index is written oldest first, and liste() is expected to give the most recent first.
    b.ecrire("lives.json", Json::array({fini, coupe}));
    if (*c.fichier) {
      Live complet = coupe;
      // The first field of a row is its minute, and it is the one the repair needs; the counters
      // are filler.
      if (c.serie) complet.serie = {{debut, 5, 0, 0, 0, 1, 0}, {debut + 2 * minute, 7, 1, 0, 0, 0, 1}};
      b.ecrire(c.fichier, complet);
    }
    // The raw bytes are kept, not the parsed JSON, so that even a rewrite with the same data in
    // another layout would show.
    const auto brut = lireFichier(b.chemin("lives.json"));
    b.ouvrir();

    ListeLives l = b.lives().liste();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]->id, c.id);
    EXPECT_EQ(l[0]->fin, c.fin < 0 ? debut : c.fin);
    EXPECT_EQ(l[1]->fin, debut - 1'800'000);               // un live fini n'est pas touché
    EXPECT_EQ(lireFichier(b.chemin("lives.json")), brut);  // rien n'est réécrit au chargement
  }
}

// A row is opened by the first activity of its minute and holds, in order, the minute, viewers,
// points, likes, follows, messages and gifts. Its minute comes from the clock, since the events
// carry ts 0.
TEST(StoreLives, LignesDeMinute) {
  BancLives b;
  // Integer division drops the 20 seconds, so 15:00:20 gives 15:00:00.
  const int64_t m0 = b.maintenant() / minute * minute;
  b.lives().commencer("", "moi");  // son événement "debut" ouvre la première ligne
  const std::string id = b.lives().idEnCours();
  b.lives().spectateurs(50);
  b.envoyer(test::like(qui("a"), 7, 0));
  b.envoyer(message(qui("a")));
  b.envoyer(don(qui("b"), "Rose", 5, 2));
  b.envoyer(test::evt("follow", qui("c"), 0));
  b.envoyer(test::evt("join", qui("d"), 0));
  b.avancer(2 * minute);  // une minute calme : pas de ligne
  b.envoyer(message(qui("a")));
  b.avancer(minute);
  b.lives().spectateurs(80);

  using L = LigneMinute;
  // First row: 50 viewers, 5 × 2 = 10 points, 7 likes, 1 follow, 1 message, 2 gifts. The second
  // has a single message but keeps the last viewer count of 50. The third exists because the
  // viewer count changed. The join has no column and is found in arrivees.
  std::vector<L> attendu = {L{m0, 50, 10, 7, 1, 1, 2}, L{m0 + 2 * minute, 50, 0, 0, 0, 1, 0},
                            L{m0 + 3 * minute, 80, 0, 0, 0, 0, 0}};
  Live l = *b.lives().detail(id);
  EXPECT_EQ(l.serie, attendu);
  EXPECT_EQ(l.specMax, 80);
  EXPECT_EQ(l.arrivees, 1);
  EXPECT_EQ(l.pts, 10);
  EXPECT_EQ(l.cadeaux, 2);
}

// A viewer's plusAbonne flag counts as a departure when enough time has passed since the follow.
// At 20 s it is ignored, and the repeat at 20 + 45 = 65 s counts. At 31 s it counts at once, and
// the repeat changes nothing. Each departure takes one off follows and adds one to unfollows.
TEST(StoreLives, DesabonnementSelonLeDelaiDepuisLeFollow) {
  struct Cas {
    const char* nom;
    int64_t delai;           // du follow au premier signal « ne suit plus »
    int64_t unfollows;       // après ce signal
    int64_t unfollowsEnfin;  // après un second signal, 45 s plus tard
  };
  const Cas cas[] = {
      {"20 s : ignoré, il reste suivi", 20'000, 0, 1},
      {"31 s : compté une fois", 31'000, 1, 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    BancLives b;
    b.lives().commencer("", "moi");
    Utilisateur a = qui("a", "Alice", "alice");
    a.pic = "https://pic/a";
    b.envoyer(test::evt("follow", a, 0));
    b.envoyer(test::evt("follow", a, 0));  // un second follow ne compte pas
    EXPECT_EQ(b.lives().resumeEnCours()["follows"], 1);

    Utilisateur parti = a;
    parti.plusAbonne = true;
    b.avancer(c.delai);
    b.envoyer(test::evt("follow", parti, 0));  // un follow n'est jamais pris pour un départ
    EXPECT_EQ(b.lives().resumeEnCours()["unfollows"], 0);
    // The same flag on a chat message is a valid sign of departure, unlike on the follow just
    // above.
    b.envoyer(message(parti));
    Json r = b.lives().resumeEnCours();
    EXPECT_EQ(r["unfollows"], c.unfollows);
    EXPECT_EQ(r["follows"], 1 - c.unfollows);
    std::vector<Json> annonces = b.recus("monlive-unfollow");
    // Stops before annonces[0] is read if the number is wrong. A signal that was ignored must not
    // be announced to the page.
    ASSERT_EQ(annonces.size(), static_cast<size_t>(c.unfollows));
    if (!annonces.empty()) {
      EXPECT_EQ(annonces[0], (Json{{"i", "a"},
                                   {"u", "alice"},
                                   {"n", "Alice"},
                                   {"p", "https://pic/a"},
                                   {"t", b.maintenant()},
                                   {"follows", 0},
                                   {"unfollows", 1},
                                   {"abonnesTotal", 0}}));
    }

    b.avancer(45'000);
    b.envoyer(message(parti));
    r = b.lives().resumeEnCours();
    EXPECT_EQ(r["unfollows"], c.unfollowsEnfin);
    EXPECT_EQ(r["follows"], 1 - c.unfollowsEnfin);

    // Le départ est aussi une ligne du journal du live.
    b.sys().journalLive.tache().executerPasse();
    // The pass moves the queue to the buffer and the flush moves the buffer to disk; the read
    // below opens the file itself.
    b.sys().journalLive.flush();
    int lignes = 0;
    for (const LigneLive& l : lireJournalLive(b.sys().dossierDonnees(), r["id"]))
      if (l.ty == "unfollow") {
        ++lignes;
        EXPECT_EQ(l.u, "alice");
      }
    // One in both cases: by now each has had exactly one departure counted, at the first signal or
    // at the second.
    EXPECT_EQ(lignes, 1);
  }
}

// The gift record compares coins × count, the combo record compares total. a and b both give 5,
// and a tie does not replace the holder. c is worth 3 but has the highest total, 12.
TEST(StoreLives, RecordsEtListesRecentesAppartiennentAuStore) {
  // With 35 messages and 30 kept, m0 to m4 fall out and m5 is the oldest left.
  BancLives b;
  // Sans live aussi : les overlays les montrent entre deux lives.
  for (int k = 0; k < 35; ++k) b.envoyer(message(qui("m" + std::to_string(k))));
  b.envoyer(don(qui("a"), "Rose", 5, 1));
  b.envoyer(don(qui("b"), "Lion", 5, 1, 9));   // même valeur : le record reste à a
  b.envoyer(don(qui("c"), "Rose", 1, 3, 12));  // plus longue série, moindre valeur
  // An event of type gift with no gift part: it enters the recent list, which makes four, but has
  // no value to set a record.
  Evt sansCadeau = test::evt("gift", qui("x"), 0);
  b.envoyer(sansCadeau);
  Json d = b.lives().donneesOverlay();
  EXPECT_EQ(d["records"]["cadeau"]["user"]["id"], "a");
  EXPECT_EQ(d["records"]["cadeau"]["valeur"], 5);
  EXPECT_EQ(d["records"]["combo"]["user"]["id"], "c");
  EXPECT_EQ(d["records"]["combo"]["valeur"], 12);
  ASSERT_EQ(d["derniers"]["messages"].size(), 30u);
  EXPECT_EQ(d["derniers"]["messages"][0]["user"]["id"], "m5");  // les plus anciens d'abord
  EXPECT_EQ(d["derniers"]["cadeaux"].size(), 4u);
  EXPECT_TRUE(d["derniers"]["follows"].is_null());
  EXPECT_EQ(d["live"], (Json{{"enDirect", false}}));

  // Un live neuf les vide, une reprise les garde.
  b.lives().commencer("A", "moi");
  EXPECT_TRUE(b.lives().donneesOverlay()["records"]["cadeau"].is_null());
  b.envoyer(don(qui("a"), "Rose", 7, 1));
  // No time passes before the next start and the room is the same, so this is a resumption and the
  // record of 7 stays.
  b.lives().terminer("déconnexion");
  b.lives().commencer("A", "moi");
  EXPECT_EQ(b.lives().donneesOverlay()["records"]["cadeau"]["valeur"], 7);
  b.lives().terminer("déconnexion");
  // 20 minutes is past the 15 allowed for the same room, so the next start opens a new live with
  // empty records and lists.
  b.avancer(20 * minute);
  b.lives().commencer("A", "moi");
  d = b.lives().donneesOverlay();
  EXPECT_TRUE(d["records"]["cadeau"].is_null());
  EXPECT_TRUE(d["derniers"]["messages"].is_null());
  EXPECT_EQ(d["live"]["enDirect"], true);
  EXPECT_EQ(d["live"]["points"], 0);
}

// Gift names are grouped without regard to case, under the spelling and picture seen first. Rose 2
// and ROSE 1 make 3, and the order is by points, so a single Lion at 100 comes before them.
TEST(StoreLives, CompteursDeCadeauxSansLaCasseAussiApresReprise) {
  BancLives b;
  b.lives().commencer("", "moi");
  const std::string id = b.lives().idEnCours();
  b.envoyer(don(qui("a"), "Rose", 1, 2));
  b.envoyer(don(qui("b"), "ROSE", 1, 1));
  b.envoyer(don(qui("b"), "Lion", 100, 1));
  Json p = b.lives().populairesEnCours(8);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["nom"], "Lion");
  EXPECT_EQ(p[1], (Json{{"nom", "Rose"}, {"img", "https://img/Rose"}, {"count", 3}, {"pts", 3}}));

  b.lives().terminer("déconnexion");
  b.ouvrir();  // la reprise relit les compteurs du fichier du live
  // Same instant as the end, so the live is resumed. The next gift, "rose", must find the counter
  // read from the file: 3 + 1 = 4, still named Rose. A lookup that lost the case rule on reading
  // would give a third entry.
  b.lives().commencer("", "moi");
  ASSERT_EQ(b.lives().idEnCours(), id);
  b.envoyer(don(qui("c"), "rose", 1, 1));
  p = b.lives().populairesEnCours(8);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1]["nom"], "Rose");
  EXPECT_EQ(p[1]["count"], 4);
}

// The save falls due once a minute, live or not, and writes nothing when none is running. The
// index gets a summary without serie; the live's own file also gets the rows, the popular gifts
// and the top donors.
TEST(StoreLives, LaSauvegardeEcritLeLiveEnCoursToutesLesMinutes) {
  BancLives b;
  b.avancer(minute);
  EXPECT_TRUE(b.lives().tache().passerSiEchue());
  EXPECT_FALSE(b.existe("lives.json"));  // rien sans live

  b.lives().commencer("", "moi");
  const std::string id = b.lives().idEnCours();
  b.envoyer(don(qui("a"), "Rose", 2, 3));
  // The previous pass took place at this same instant, so the task is not due again before a full
  // minute.
  EXPECT_FALSE(b.lives().tache().passerSiEchue());
  b.avancer(minute);
  EXPECT_TRUE(b.lives().tache().passerSiEchue());
  Json index = b.lire("lives.json");
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0]["fin"], 0);
  EXPECT_FALSE(index[0].contains("serie"));
  EXPECT_EQ(index[0]["donateurs"], 1);
  Json fichier = b.lire("lives/" + id + ".json");
  EXPECT_EQ(fichier["pts"], 6);
  EXPECT_EQ(fichier["serie"].size(), 1u);
  EXPECT_EQ(fichier["populaires"][0]["nom"], "Rose");
  EXPECT_EQ(fichier["top"][0]["user"]["id"], "a");
}

// A save takes its snapshot first and writes it later, so the end of the live can come in between.
// A snapshot older than the end must then be dropped, or both files would show fin = 0 again.
TEST(StoreLives, UnInstantaneDeSauvegardePerimeNEcrasePasLaFin) {
  BancLives b;
  b.lives().commencer("", "moi");
  const std::string id = b.lives().idEnCours();
  // Taken while the live is open, so it holds no end.
  std::optional<StoreLives::Instantane> perime = b.lives().instantaneSauvegarde();
  ASSERT_TRUE(perime);
  b.avancer(5'000);
  b.lives().terminer("le live est fini");
  b.lives().ecrireInstantane(*perime);  // arrivé après les écritures de la fin
  EXPECT_EQ(b.lire("lives/" + id + ".json")["fin"], b.maintenant());
  EXPECT_EQ(b.lire("lives.json")[0]["fin"], b.maintenant());
}

// Four messages and one gift are saved at the minute, then the process goes away without an
// orderly stop. What was saved must be found again, the live gets an end, and the same live can be
// resumed.
TEST(StoreLives, ArretBrutalPendantUnLive) {
  BancLives b;
  b.lives().commencer("salle-1", "moi");
  const std::string id = b.lives().idEnCours();
  const int64_t m0 = b.maintenant() / minute * minute;
  for (int k = 0; k < 4; ++k) b.envoyer(message(qui("a")));
  b.envoyer(don(qui("b"), "Rose", 5, 2, 2));
  b.avancer(minute);
  b.lives().tache().passerSiEchue();  // sauvegarde de la minute
  // The clock moved by a minute, so this pass handles both the waiting queue and the tic that
  // empties the buffer.
  b.sys().journalLive.tache().passerSiEchue();
  // Ce qui a plus d'une seconde est dans le journal, tampon compris.
  EXPECT_EQ(lireJournalLive(b.sys().dossierDonnees(), id).size(), 5u);
  b.avancer(20'000);
  b.envoyer(message(qui("perdu")));  // après la dernière sauvegarde : peut se perdre

  b.ouvrir();  // sans arrêt ordonné
  ListeLives l = b.lives().liste();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0]->id, id);
  // The one saved row is that of 15:00, so the end becomes 15:01:00. The clock shows 15:01:20,
  // which leaves the live just 20 seconds old for the resumption below.
  EXPECT_EQ(l[0]->fin, m0 + minute);  // la dernière ligne sauvegardée + 60 s
  std::optional<Live> d = b.lives().detail(id);
  ASSERT_TRUE(d);
  // At least 4, not exactly: the message sent after the save may be lost or kept. The last check
  // therefore counts from d->messages and not from a fixed number.
  EXPECT_GE(d->messages, 4);
  EXPECT_EQ(d->pts, 10);
  EXPECT_EQ(d->salle, "salle-1");
  EXPECT_GE(lireJournalLive(b.sys().dossierDonnees(), id).size(), 5u);

  // Le même live reprend : même salle, dans les 15 minutes après sa fin réparée.
  b.lives().commencer("salle-1", "moi");
  EXPECT_EQ(b.lives().idEnCours(), id);
  b.envoyer(message(qui("a")));
  EXPECT_EQ(b.lives().resumeEnCours()["messages"], d->messages + 1);
}

// The start and the end are ordinary events that go through traiter to the pages. The general
// state must agree with them: it names the live after the start and has none after the end.
TEST(StoreLives, DebutEtFinPassentParTraiterJusquAuHub) {
  BancLives b;
  EXPECT_TRUE(b.sys().etatGeneral()["live"].is_null());
  b.lives().commencer("", "moi");
  EXPECT_EQ(b.evenementsLive(), std::vector<std::string>{"debut"});
  EXPECT_EQ(b.sys().etatGeneral()["live"]["id"], b.lives().idEnCours());
  // La part du store dans l'instantané des pages.
  Json d = b.sys().donnees.construireDonnees();
  EXPECT_EQ(d["live"]["enDirect"], true);
  EXPECT_TRUE(d.contains("records"));
  EXPECT_TRUE(d.contains("derniers"));
  EXPECT_TRUE(d.contains("classements"));

  // Empties the page's queue, so that tousRecus() below begins with what the end of the live
  // sends.
  b.recus("");
  b.lives().terminer("le live est fini");
  // L'événement de fin d'abord, puis l'état général, déjà sans live.
  std::vector<std::string> ordre;
  for (const auto& [type, d] : b.tousRecus()) {
    if (type == "evt" && d["type"] == "live") ordre.push_back("evt " + d["live"]["etat"].get<std::string>());
    if (type == "etat") {
      ordre.push_back("etat");
      EXPECT_TRUE(d["live"].is_null());
    }
  }
  EXPECT_EQ(ordre, (std::vector<std::string>{"evt fin", "etat"}));
  EXPECT_TRUE(b.sys().etatGeneral()["live"].is_null());
  // Hors live : enDirect faux, plus les chiffres de la connexion.
  Json live = b.sys().donnees.construireDonnees()["live"];
  EXPECT_EQ(live["enDirect"], false);
  EXPECT_TRUE(live.contains("spectateurs"));
  EXPECT_TRUE(live.contains("abonnesTotal"));
  // Exactly three keys: enDirect and the two figures of the connection, with nothing left over
  // from the finished live.
  EXPECT_EQ(live.size(), 3u);
}

// An orderly stop with a live running. No task is run by hand after it, so the files can hold the
// end and the two journal lines only if arreter() wrote them itself.
TEST(StoreLives, LArretTermineLeLiveEtEcritToutAvantDeRendreLaMain) {
  BancLives b;
  b.lives().commencer("", "moi");
  const std::string id = b.lives().idEnCours();
  b.envoyer(message(qui("a")));
  b.envoyer(don(qui("a"), "Rose", 1, 1));
  b.avancer(5'000);
  b.sys().arreter();
  EXPECT_FALSE(b.lives().enCours());
  EXPECT_EQ(b.lire("lives/" + id + ".json")["fin"], b.maintenant());
  EXPECT_EQ(b.lire("lives.json")[0]["fin"], b.maintenant());
  // La file du journal est écrite et le fichier fermé, sans attendre le tic.
  EXPECT_EQ(b.sys().journalLive.idEnCours(), "");
  EXPECT_EQ(lireJournalLive(b.sys().dossierDonnees(), id).size(), 2u);
  EXPECT_EQ(b.evenementsLive(), (std::vector<std::string>{"debut", "fin"}));
}

// A live belongs to the month of its start in local time. 21:10 UTC on 28 February is 00:10 on 1
// March here. The earlier live began at 23:30 and ended at 00:05, so it stays in February although
// it finished in March.
TEST(StoreLives, StatsDuMoisEnHeureLocale) {
  // Le 1er mars à 00:10, heure du banc ; un live commencé la veille au soir n'en est pas.
  BancLives b(test::utc(2025, 2, 28, 21, 10));
  Live veille =
      liveEnregistre("20250228-2330", test::utc(2025, 2, 28, 20, 30), test::utc(2025, 2, 28, 21, 5));
  veille.pts = 100;
  b.ecrire("lives.json", Json::array({veille}));
  b.ouvrir();
  EXPECT_EQ(b.lives().statsMois(), (Json{{"lives", 0},
                                         {"points", 0},
                                         {"picSpectateurs", 0},
                                         {"cadeaux", 0},
                                         {"follows", 0},
                                         {"likes", 0},
                                         {"duree", 0}}));

  // The earlier live ended 5 minutes ago and no room is known, so it is not resumed and this is a
  // new live, the first of March.
  b.lives().commencer("", "moi");
  b.lives().spectateurs(12);
  b.envoyer(don(qui("a"), "Rose", 5, 1));
  b.envoyer(test::like(qui("a"), 3, 0));
  // 90.5 seconds, to show that the duration is given in whole seconds, cut down to 90.
  b.avancer(90'500);
  Json s = b.lives().statsMois();
  EXPECT_EQ(s["lives"], 1);
  EXPECT_EQ(s["points"], 5);
  EXPECT_EQ(s["picSpectateurs"], 12);
  EXPECT_EQ(s["likes"], 3);
  EXPECT_EQ(s["duree"], 90);  // un live en cours compte jusqu'à maintenant
}

// Les routes appelées comme depuis la page de l'application.
class RoutesLives : public ::testing::Test {
 protected:
  // Mounts the application's full set of routes on the bench's Systeme. A test that calls ouvrir()
  // gets another Systeme and must mount them again.
  void SetUp() override {
    definirPortCourant(8850);
    definirJetonLocal("j");
    monterRoutes(routeur_, b_.sys(), *arbre_);
  }
  Reponse appeler(const std::string& chemin) {
    return test::servirPage(routeur_, "GET", chemin);
  }

  BancLives b_;
  std::unique_ptr<ArbreWeb> arbre_ = arbreEmbarque();
  Routeur routeur_;
};

// An id that is malformed, too long, unknown or followed by a further path gives the same JSON
// 404. The bare /api/lives/ matches no route and gets the router's plain text answer instead, as
// the Content-Type check confirms.
TEST_F(RoutesLives, DetailListeEtIdRefuses) {
  b_.lives().commencer("", "moi");
  const std::string id = b_.lives().idEnCours();
  b_.envoyer(message(qui("a")));
  b_.lives().terminer("le live est fini");
  // Des fichiers valides aux noms que seul le contrôle de l'id empêche d'ouvrir.
  const std::string piege = R"(..\..\reglages)";
  const std::string long41(41, 'a');
  for (const std::string& nom : {piege, long41, std::string("a.b")})
    b_.ecrire("lives/" + nom + ".json", liveEnregistre(nom, 1, 2));

  struct Cas {
    std::string chemin;
    int statut;
    std::string corps;  // attendu exact ; vide : JSON vérifié à part
  };
  const Cas cas[] = {
      {"/api/lives/" + piege, 404, "{\"erreur\":\"live introuvable\"}\n"},
      {"/api/lives/" + long41, 404, "{\"erreur\":\"live introuvable\"}\n"},
      {"/api/lives/a.b", 404, "{\"erreur\":\"live introuvable\"}\n"},
      {"/api/lives/inconnu", 404, "{\"erreur\":\"live introuvable\"}\n"},
      {"/api/lives/" + id + "/x", 404, "{\"erreur\":\"live introuvable\"}\n"},
      {"/api/lives/", 404, "404 page not found\n"},
      {"/api/lives/" + id, 200, ""},
      {"/api/lives", 200, ""},
      {"/api/stats", 200, ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.chemin);
    Reponse r = appeler(c.chemin);
    EXPECT_EQ(r.statut(), c.statut);
    if (!c.corps.empty()) {
      EXPECT_EQ(r.corps(), c.corps);
    }
  }
  EXPECT_EQ(appeler("/api/lives/").entetes().valeur("Content-Type"), "text/plain; charset=utf-8");
  Json detail = Json::parse(appeler("/api/lives/" + id).corps());
  EXPECT_EQ(detail["messages"], 1);
  // The whole live took place within one minute, so it has one row; the list leaves the rows out.
  EXPECT_EQ(detail["serie"].size(), 1u);
  Json liste = Json::parse(appeler("/api/lives").corps());
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_FALSE(liste[0].contains("serie"));
  Json stats = Json::parse(appeler("/api/stats").corps());
  EXPECT_EQ(stats["lives"], liste);
  EXPECT_EQ(stats["mois"]["lives"], 1);
}

// Seven lives start from 10 hours ago (L0) to 4 hours ago (L6), all on 15 June local time. The
// month counts the seven, while the home page shows six, from L6 down to L1.
TEST_F(RoutesLives, AccueilMontreLeMoisEtLesSixDerniersLives) {
  Json index = Json::array();
  for (int k = 0; k < 7; ++k) {
    int64_t debut = b_.maintenant() - (10 - k) * 3'600'000;
    index.push_back(liveEnregistre("L" + std::to_string(k), debut, debut + 600'000));
  }
  b_.ecrire("lives.json", index);
  b_.ouvrir();
  // ouvrir() destroyed the Systeme given to the routes in SetUp, so they are mounted again on the
  // new one before a request is made.
  monterRoutes(routeur_, b_.sys(), *arbre_);
  Json a = Json::parse(appeler("/api/accueil").corps());
  ASSERT_EQ(a["lives"].size(), 6u);
  EXPECT_EQ(a["lives"][0]["id"], "L6");  // le plus récent d'abord
  EXPECT_EQ(a["lives"][5]["id"], "L1");
  EXPECT_EQ(a["mois"]["lives"], 7);
  EXPECT_TRUE(a["etat"]["live"].is_null());
}

}  // namespace
}  // namespace kyv
