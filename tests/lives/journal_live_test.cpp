/*
 * Checks how the events of a live become journal lines, how those lines are merged into short
 * lists in memory, and how they reach the file on disk. The first tests call ligneDe, ajouterCombo
 * and ajouterFollow directly on hand-made input. The others drive a JournalLive under a manual
 * clock: journaliser puts an event in a queue, a pass of the writer moves the queue into the lists
 * and the file buffer, and a flush or the tic brings the buffer to disk. A test therefore runs a
 * pass before it looks at the lists.
 */
#include "lives/journal_live.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "lives/spectateurs_aides.h"

namespace kyv {
namespace {

using test::qui;

Evt ev(const std::string& type, int64_t ts, std::optional<Utilisateur> u = qui("a")) {
  Evt e;
  e.type = type;
  e.ts = ts;
  e.user = std::move(u);
  return e;
}

// coins is the price of one gift and count the number sent, so ligneDe gives v = coins × count. An
// empty groupe means the gift belongs to no series, and its line gets no k.
Evt cadeau(int64_t ts, int64_t coins, int64_t count, const std::string& groupe = "") {
  Evt e = ev("gift", ts);
  e.gift = CadeauEvt{};
  e.gift->name = "Rose";
  e.gift->img = "https://img/rose";
  e.gift->coins = coins;
  e.gift->count = count;
  e.gift->groupe = groupe;
  return e;
}

// Makes the line without going through ligneDe: v is the total chosen by the caller, not computed
// from c. k is the series key by which ajouterCombo finds a line to merge with.
LigneLive don(int64_t t, int64_t c, int64_t v, const std::string& k) {
  LigneLive l;
  l.t = t;
  l.ty = "gift";
  l.c = c;
  l.v = v;
  l.k = k;
  return l;
}

LigneLive suivi(const std::string& ty, const std::string& i, const std::string& u) {
  LigneLive l;
  l.ty = ty;
  l.i = i;
  l.u = u;
  return l;
}

template <typename Liste>
std::vector<std::string> types(const Liste& l) {
  std::vector<std::string> r;
  for (const LigneLive& x : l) r.push_back(x.ty);
  return r;
}

class JournalDesLives : public ::testing::Test {
 protected:
  // The manual clock goes in before the journal is built, so that the journal never starts on real
  // time.
  void SetUp() override {
    definirHorloge(horloge_);
    ouvrir();
  }
  void TearDown() override {
    journal_.reset();
    definirHorloge(nullptr);
  }
  // The old journal is destroyed first; a bare assignment would build the new one on the same
  // folder while the old one still had its file. The callback reads enDirect_ at each call, so a
  // test ends the live by changing the flag.
  void ouvrir() {
    journal_.reset();
    journal_ = std::make_unique<JournalLive>(dossier_.chemin(), [this] { return enDirect_.load(); });
  }
  // Une passe de l'écrivain : toute la file, et le tic quand il est dû.
  void passer() { journal_->tache().executerPasse(); }
  // Lines already written may still sit in the buffer, so the flush comes before the read. It does
  // not replace a pass: the callers run passer() or fill the file by a restart first.
  std::vector<LigneLive> fichier(const std::string& id) {
    journal_->flush();
    return lireJournalLive(dossier_.chemin(), id);
  }
  void journaliser(const std::string& id, const Evt& e) { journal_->journaliser(id, e); }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  // Declared before journal_, so it is destroyed after it and the folder outlives the journal that
  // writes there.
  test::DossierTemporaire dossier_;
  std::atomic<bool> enDirect_{true};
  std::unique_ptr<JournalLive> journal_;
};

TEST(LigneLive, LigneDUnEvenement) {
  Utilisateur a = qui("7", "Alice", "alice");
  a.pic = "https://pic/7";
  auto avec = [&a](Evt e) {
    e.user = a;
    return e;
  };
  Evt long600 = avec(ev("chat", 10));
  long600.comment = std::string(600, 'x');
  // 499 bytes plus the two bytes of "é" make 501, so the cut at 500 falls between those two bytes.
  Evt coupeAuMilieu = avec(ev("chat", 10));
  coupeAuMilieu.comment = std::string(499, 'a') + "é";
  Evt test = avec(ev("chat", 10));
  test.test = true;
  Evt sansCadeau = ev("gift", 10);
  const Json spectateur = {{"i", "7"}, {"u", "alice"}, {"n", "Alice"}, {"p", "https://pic/7"}};
  auto plus = [&spectateur](Json j) {
    j.update(spectateur);
    return j;
  };

  // Each case compares the whole JSON, so an extra key fails as much as a missing one. An absent
  // value leaves its key out: no k without a series, no i, u, n or p without a viewer.
  struct Cas {
    const char* nom;
    Evt e;
    Json attendu;  // null : pas de ligne
  };
  const Cas cas[] = {
      {"message de 600 octets", long600, plus({{"t", 10}, {"ty", "chat"}, {"m", std::string(500, 'x')}})},
      {"cadeau", avec(cadeau(10, 5, 3, "g1")),
       plus({{"t", 10},
             {"ty", "gift"},
             {"g", "Rose"},
             {"gi", "https://img/rose"},
             {"c", 3},
             {"v", 15},
             {"k", "g1"}})},
      {"cadeau sans série", avec(cadeau(10, 5, 1)),
       plus({{"t", 10}, {"ty", "gift"}, {"g", "Rose"}, {"gi", "https://img/rose"}, {"c", 1}, {"v", 5}})},
      {"cadeau de 0", avec(cadeau(10, 5, 0)), nullptr},
      {"cadeau sans partie cadeau", sansCadeau, nullptr},
      {"partage", avec(ev("share", 10)), plus({{"t", 10}, {"ty", "share"}})},
      {"super fan", avec(ev("superfan", 10)), plus({{"t", 10}, {"ty", "superfan"}})},
      {"follow sans spectateur", ev("follow", 10, std::nullopt), {{"t", 10}, {"ty", "follow"}}},
      {"like", avec(ev("like", 10)), nullptr},
      {"arrivée", avec(ev("join", 10)), nullptr},
      {"live", ev("live", 10, std::nullopt), nullptr},
      {"événement de test", test, nullptr},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    std::optional<LigneLive> l = ligneDe(c.e);
    if (c.attendu.is_null()) {
      EXPECT_FALSE(l);
    } else {
      // Stops the test here, since the next line reads the optional and an empty one would be
      // undefined behaviour.
      ASSERT_TRUE(l);
      EXPECT_EQ(Json(*l), c.attendu);
    }
  }
  // Le caractère entamé par la coupe sort en U+FFFD, sans exception.
  std::optional<LigneLive> l = ligneDe(coupeAuMilieu);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->m.size(), 500u);
  EXPECT_NE(encoder(Json(*l)).find(std::string(499, 'a') + "\xEF\xBF\xBD"), std::string::npos);
}

// A gift joins the line of its series if that line is among the last 60. With 59 others in
// between, the first line is the 60th from the end: it is merged, 2 + 3 = 5, and moves to the end,
// so 60 lines remain. With 60 others it is the 61st, out of reach, and a new line with c = 3 makes
// 62.
TEST(LigneLive, FusionDesCombosDansLes60DernieresLignes) {
  struct Cas {
    int entre;  // lignes d'autres cadeaux entre les deux de la série
    size_t lignes;
  };
  for (const Cas& c : {Cas{59, 60}, Cas{60, 62}}) {
    SCOPED_TRACE(c.entre);
    LigneLive premier = don(1, 2, 10, "serie");
    ListeLignes l = ajouterCombo({}, 250, premier);
    for (int k = 0; k < c.entre; ++k)
      l = ajouterCombo(std::move(l), 250, don(2, 1, 1, "autre" + std::to_string(k)));
    l = ajouterCombo(std::move(l), 250, don(3, 3, 15, "serie"));
    EXPECT_EQ(l.size(), c.lignes);
    EXPECT_EQ(l.back().t, 3);
    EXPECT_EQ(l.back().c, c.lignes == 60 ? 5 : 3);
  }
  // La liste garde ses `max` dernières lignes.
  ListeLignes l;
  // An empty k never merges, so five lines go in with t from 0 to 4, and the limit of 3 leaves t =
  // 2, 3 and 4.
  for (int k = 0; k < 5; ++k) l = ajouterCombo(std::move(l), 3, don(k, 1, 1, ""));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l.front().t, 2);
}

// A follow is dropped when the last follow or unfollow of the same person was already a follow.
// Lines of other types in between do not count, and an unfollow lets the next follow in. The
// person is known by i, or by u when i is empty.
TEST(LigneLive, FollowRepeteNonRepris) {
  struct Ligne {
    const char* ty;
    const char* i;
    const char* u;
  };
  struct Cas {
    const char* nom;
    std::vector<Ligne> suite;
    std::vector<std::string> attendu;  // types gardés
  };
  const Cas cas[] = {
      {"follow, follow, unfollow, follow",
       {{"follow", "a", "a"}, {"follow", "a", "a"}, {"unfollow", "a", "a"}, {"follow", "a", "a"}},
       {"follow", "unfollow", "follow"}},
      {"un abonnement entre deux follows est passé",
       {{"follow", "a", "a"}, {"subscribe", "a", "a"}, {"follow", "a", "a"}},
       {"follow", "subscribe"}},
      {"deux personnes", {{"follow", "a", "a"}, {"follow", "b", "b"}}, {"follow", "follow"}},
      {"sans id : le pseudo",
       {{"follow", "", "x"}, {"follow", "", "x"}, {"follow", "", "y"}},
       {"follow", "follow"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ListeLignes l;
    for (const Ligne& x : c.suite) l = ajouterFollow(std::move(l), suivi(x.ty, x.i, x.u));
    EXPECT_EQ(types(l), c.attendu);
  }
}

// Ten gifts of 5 coins in one series give c = 10, v = 50 and the time of the last, 100 + 9 = 109.
// The merge is in memory alone: the file keeps a line per gift, and the like leaves no line in
// either.
TEST_F(JournalDesLives, UneSerieEstUneLigneEnMemoireEtDixDansLeFichier) {
  for (int k = 0; k < 10; ++k) journaliser("L1", cadeau(100 + k, 5, 1, "g1"));
  journaliser("L1", ev("like", 200));
  passer();
  JournalLive::Listes l = journal_->listes("L1");
  ASSERT_EQ(l.cadeaux.size(), 1u);
  EXPECT_EQ(l.cadeaux[0].c, 10);
  EXPECT_EQ(l.cadeaux[0].v, 50);
  EXPECT_EQ(l.cadeaux[0].t, 109);
  EXPECT_EQ(fichier("L1").size(), 10u);
}

TEST_F(JournalDesLives, FollowsEnMemoireEtDansLeFichier) {
  for (const char* ty : {"follow", "follow", "unfollow", "follow", "share"}) journaliser("L1", ev(ty, 5));
  passer();
  EXPECT_EQ(types(journal_->listes("L1").follows),
            (std::vector<std::string>{"follow", "unfollow", "follow"}));
  EXPECT_EQ(types(fichier("L1")),
            (std::vector<std::string>{"follow", "follow", "unfollow", "follow", "share"}));
}

TEST_F(JournalDesLives, AuPlus80000MessagesEcritsParOuvertureDuFichier) {
  // Les lignes du fichier comptées sans les décoder : 80 000 décodages coûtent cher ici.
  auto lignesDuFichier = [this] {
    journal_->flush();
    std::string brut = lireFichier(cheminJournalLive(dossier_.chemin(), "L1")).value_or("");
    return std::count(brut.begin(), brut.end(), '\n');
  };
  // One message more than the file takes, to see the last one reach memory and not the disk.
  const int64_t total = JournalLive::plafondMessages + 1;
  for (int64_t k = 0; k < total; ++k) {
    Evt e = ev("chat", k + 1);
    e.comment = std::to_string(k);
    journaliser("L1", e);
    if (k % 8000 == 0) passer();  // la file ne tient que 8192 lignes
  }
  passer();
  // Without this check, a line lost by a full queue could pass for one held back by the message
  // limit.
  EXPECT_EQ(journal_->perdues(), 0u);
  JournalLive::Listes l = journal_->listes("L1");
  ASSERT_EQ(l.messages.size(), JournalLive::maxMessages);
  EXPECT_EQ(l.messages.back().m, std::to_string(total - 1));  // en mémoire, pas dans le fichier
  EXPECT_EQ(lignesDuFichier(), JournalLive::plafondMessages);

  // Fermé au tic sans live, rouvert à la ligne suivante : les messages reprennent.
  enDirect_ = false;
  horloge_->avancer(JournalLive::ticMs);
  passer();
  ASSERT_EQ(journal_->idEnCours(), "");
  enDirect_ = true;
  // The limit is counted from the opening of the file, so after the close this message is written
  // although the file already holds the full number.
  journaliser("L1", ev("chat", total + 1));
  passer();
  EXPECT_EQ(lignesDuFichier(), JournalLive::plafondMessages + 1);
}

TEST_F(JournalDesLives, FilePleinePerdSansAttendreEtCompte) {
  // No pass runs during the loop, so nothing leaves the queue and the five events beyond its
  // capacity are refused.
  for (size_t k = 0; k < JournalLive::capacite + 5; ++k) journaliser("L1", ev("share", 1));
  EXPECT_EQ(journal_->enFile(), JournalLive::capacite);
  EXPECT_EQ(journal_->perdues(), 5u);
  passer();
  EXPECT_EQ(journal_->enFile(), 0u);
  EXPECT_EQ(fichier("L1").size(), JournalLive::capacite);
}

TEST_F(JournalDesLives, LeTicVideLeTamponEtFermeQuandAucunLiveNeTourne) {
  journaliser("L1", ev("share", 1));
  // The clock has not moved: the task is due because a line is waiting, not because of the tic.
  EXPECT_TRUE(journal_->tache().passerSiEchue());  // le réveil de la file
  EXPECT_EQ(journal_->idEnCours(), "L1");
  horloge_->avancer(JournalLive::ticMs);
  EXPECT_TRUE(journal_->tache().passerSiEchue());
  // Sans flush : le tic a vidé le tampon sur disque.
  EXPECT_EQ(lireJournalLive(dossier_.chemin(), "L1").size(), 1u);
  EXPECT_EQ(journal_->idEnCours(), "L1");  // le live tourne encore

  enDirect_ = false;
  horloge_->avancer(JournalLive::ticMs);
  EXPECT_TRUE(journal_->tache().passerSiEchue());
  EXPECT_EQ(journal_->idEnCours(), "");
  EXPECT_EQ(journal_->listes("L1").follows.size(), 0u);
  journaliser("L1", ev("follow", 2));
  passer();
  EXPECT_EQ(journal_->listes("L1").follows.size(), 1u);  // rouvert, pour ajouter
  // Two lines show that reopening appends to the file and keeps the share written before the
  // close.
  EXPECT_EQ(fichier("L1").size(), 2u);
}

TEST_F(JournalDesLives, ApresUnRedemarrageLesListesSeRefontSansDoublon) {
  journaliser("L1", cadeau(1, 5, 2, "g"));
  journaliser("L1", ev("chat", 2));
  journaliser("L1", ev("follow", 3));
  journal_->arreter();  // écrit toute la file et ferme
  ouvrir();

  // Queued before the new journal has opened the file. The first pass must rebuild the lists from
  // the three old lines and then add these two once: the gift of 2 read back and the new one of 1
  // merge into c = 3.
  journaliser("L1", cadeau(4, 5, 1, "g"));
  journaliser("L1", ev("chat", 5));
  passer();
  JournalLive::Listes l = journal_->listes("L1");
  ASSERT_EQ(l.cadeaux.size(), 1u);
  EXPECT_EQ(l.cadeaux[0].c, 3);
  EXPECT_EQ(l.messages.size(), 2u);
  EXPECT_EQ(l.follows.size(), 1u);
  EXPECT_EQ(fichier("L1").size(), 5u);
}

TEST_F(JournalDesLives, LectureTolerante) {
  creerDossiers(dossier_ / "lives");
  const std::string valide = R"({"t":1,"ty":"share"})";
  // The text alone has 1 048 577 bytes, one more than 2^20. The line is valid JSON, so its length
  // is what stops the reading, and the valid line after it is not reached.
  const std::string tropLongue = R"({"t":2,"ty":"chat","m":")" + std::string(1'048'577, 'x') + "\"}";
  struct Cas {
    const char* nom;
    std::string contenu;
    size_t lignes;
  };
  const Cas cas[] = {
      {"dernière ligne coupée", valide + "\n" + valide + "\n{\"t\":3,\"ty\":\"ch", 2},
      {"ligne illisible sautée", valide + "\npas du json\n[1,2]\n{\"t\":\"x\"}\n" + valide + "\n", 2},
      {"dernière ligne entière sans fin de ligne", valide + "\n" + valide, 2},
      {"ligne démesurée : la lecture s'arrête", valide + "\n" + tropLongue + "\n" + valide + "\n", 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // ecrireFichier returns an error, so false means success. Each case replaces the content left
    // by the one before.
    ASSERT_FALSE(ecrireFichier(cheminJournalLive(dossier_.chemin(), "L1"), c.contenu));
    EXPECT_EQ(lireJournalLive(dossier_.chemin(), "L1").size(), c.lignes);
  }
  EXPECT_TRUE(lireJournalLive(dossier_.chemin(), "absent").empty());
  EXPECT_TRUE(lireJournalLive(dossier_.chemin(), "../L1").empty());
}

}  // namespace
}  // namespace kyv
