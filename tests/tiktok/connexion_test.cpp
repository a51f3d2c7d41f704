// Boucle de connexion : états, attentes, codes de fermeture et générations,
// pilotée sous une horloge manuelle avec une recherche et une session factices.
#include "tiktok/connexion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "aides/messages_hub.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/journal.h"
#include "fakes/euler.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "platform/secrets.h"

namespace kyv {
namespace {

// Drives the connection loop step by step from the test thread, after a short check of pseudo
// normalisation. The loop looks up the live, runs a session if there is one, then sleeps on the
// manual clock. tour waits until it sleeps, and suivant advances the clock by the announced wait
// to release the next turn. Fake services supply the answers and record the calls, with mu_
// guarding what both threads touch. Because time moves only when a test advances it, exact waits
// can be compared.
TEST(Pseudo, Normalisation) {
  for (const char* p :
       {"moi", " @moi ", "https://www.tiktok.com/@moi", "https://www.tiktok.com/@moi/live", "@moi/live"})
    EXPECT_EQ(normaliserPseudo(p), "moi") << p;
  EXPECT_EQ(normaliserPseudo("http://www.tiktok.com/@moi"),
            "http://www.tiktok.com/@moi");     // comparé exactement
  EXPECT_EQ(normaliserPseudo("@Moi"), "Moi");  // la casse reste
}

class Boucle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manual clock goes in before the Systeme is built, so that nothing in it starts on real
    // time.
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    // Sans classement ni compteur d'abonnés ; le live et traiter restent branchés.
    c().liens.classement = nullptr;
    c().liens.poserAbonnes = nullptr;
    c().liens.totalAbonnes = nullptr;
    c().liens.reveillerAbonnes = nullptr;
    // The plan is returned under the lock, so a test can change forfait_ while the loop is
    // running.
    c().forfait.remplacerLecteur([this](const std::string&) {
      std::lock_guard l(mu_);
      return forfait_;
    });
    // With 200 the loop goes on to the lookup. CleRefuseeAuDepart puts 401 here and the loop ends
    // before it.
    forfait_.statut = 200;
    c().services.verifierLive = [this](const std::string& p) {
      std::lock_guard l(mu_);
      pseudoVu_ = p;
      // This counter is the measure of progress: tour and suivant count turns by lookups, since a
      // turn may have no session.
      ++recherches_;
      return live_;
    };
    c().services.session = [this](int, const std::string&, const std::string&) {
      std::lock_guard l(mu_);
      sessions_.push_back(horloge_->maintenant());
      FinSession f;
      // Once the queue is empty, each further session returns a default FinSession, so a test
      // queues just the ends it cares about.
      if (!fins_.empty()) {
        f = fins_.front();
        fins_.pop_front();
      }
      return f;
    };
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }
  void TearDown() override {
    // The loop calls lambdas that use this fixture and sleeps on its clock, so it is cut before
    // the Systeme is destroyed and the clock removed.
    c().couper();
    sys_.reset();
    definirHorloge(nullptr);
  }
  ConnexionTikTok& c() { return sys_->connexion; }

  void regler(const std::string& pseudo, const std::string& cle) {
    sys_->magasin.changerReglages(Json{{"connexion", {{"pseudo", pseudo}}}});
    ecrireCleApi(sys_->coffre, cle);
  }
  // Attend que la boucle ait fait `n` recherches puis se soit endormie.
  void tour(int n) {
    for (int i = 0; i < 2'000'000; ++i) {
      {
        std::lock_guard l(mu_);
        // Both conditions are needed. After the lookup alone, the loop may still be in its
        // session, and derniereAttenteMs would give the wait of an earlier turn.
        if (recherches_ >= n && horloge_->attentes() > 0) return;
      }
      std::this_thread::yield();
    }
    // FAIL returns from this helper only; the calling test carries on with its own checks.
    FAIL() << "la boucle n'a pas atteint le tour " << n;
  }
  // Laisse passer l'attente en cours et attend le tour suivant.
  void suivant() {
    int n;
    {
      std::lock_guard l(mu_);
      // Read before the clock moves. Read afterwards, the count could already include the new
      // lookup, and tour would wait for one turn too many.
      n = recherches_;
    }
    horloge_->avancer(c().derniereAttenteMs());
    tour(n + 1);
  }
  int recherches() {
    std::lock_guard l(mu_);
    return recherches_;
  }
  size_t nbSessions() {
    std::lock_guard l(mu_);
    return sessions_.size();
  }
  int etatsEnvoyes() { return static_cast<int>(test::recus(*page_, "etat").size()); }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire racine_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;

  std::mutex mu_;
  ResultatForfait forfait_;
  // Live by default, so a test that sets nothing else reaches the session.
  ResultatLive live_{true};
  std::string pseudoVu_;
  int recherches_ = 0;
  std::deque<FinSession> fins_;
  std::vector<int64_t> sessions_;
};

TEST_F(Boucle, SansPseudoOuSansCleRienNeDemarre) {
  struct Cas {
    const char* pseudo;
    const char* cle;
    const char* message;
  } cas[] = {
      {"", "cle", "Écris ton pseudo TikTok dans Réglages › Connexion."},
      {"moi", "",
       "Ajoute ta clé Euler Stream (obligatoire, gratuite) dans Réglages › Connexion au live : sans elle, "
       "SOLK ne "
       "peut pas lire ton live."},
  };
  for (const auto& k : cas) {
    regler(k.pseudo, k.cle);
    c().demarrer();
    // The state is checked straight after demarrer, without waiting for a turn: a missing pseudo
    // or key is reported before the call returns.
    EXPECT_EQ(c().etat(), "hors");
    EXPECT_EQ(c().message(), k.message);
  }
  c().joindre();
  EXPECT_EQ(recherches_, 0);
}

TEST_F(Boucle, PasEnDirectAttendSansEuler) {
  live_ = ResultatLive{false};
  regler("https://www.tiktok.com/@Moi", "cle");
  c().demarrer();
  tour(1);
  // normaliserPseudo keeps the case, as checked above, yet the lookup receives lower case: the
  // lowering happens between the two.
  EXPECT_EQ(pseudoVu_, "moi");
  EXPECT_EQ(c().etat(), "attente");
  EXPECT_EQ(c().message(), "En attente du live de @moi…");
  EXPECT_EQ(c().derniereAttenteMs(), 15'000);
  suivant();
  EXPECT_EQ(nbSessions(), 0u);
  EXPECT_EQ(c().publique()["cleSource"], "propre");
}

TEST_F(Boucle, ReculDeTroisSecondesParEchec) {
  // The wait is 3,000 ms times the number of failures in a row, so the third gives 9,000. The
  // first turn and five calls to suivant make six sessions; the sixth finds the queue empty.
  for (int i = 0; i < 5; ++i) fins_.push_back(FinSession{0, "coupée"});
  regler("moi", "cle");
  c().demarrer();
  tour(1);
  for (int64_t attendu : {3'000, 6'000, 9'000, 12'000, 15'000}) {
    EXPECT_EQ(c().derniereAttenteMs(), attendu);
    EXPECT_EQ(c().message(), "Connexion coupée, nouvel essai…");
    suivant();
  }
  EXPECT_EQ(nbSessions(), 6u);
}

TEST_F(Boucle, CodesDeFermeture) {
  struct Cas {
    // The braces fill code, raison, cleRefusee and reseau in that order. Thus {0, "refus", true}
    // is a refused key and {0, "x", false, true} a network failure, both without a closing code.
    FinSession fin;
    const char* etat;
    const char* message;
    int64_t attente;  // -1 : la boucle est finie
  } cas[] = {
      {{4005}, "attente", "Le live est terminé. SOLK attend le prochain.", 20'000},
      {{4555}, "connexion", "Connexion à TikTok…", 1'000},
      {{4401},
       "erreur",
       "Ta clé Euler Stream est refusée par Euler Stream. Corrige-la dans Réglages › Connexion.",
       -1},
      {{0, "refus", true},
       "erreur",
       "Ta clé Euler Stream est refusée par Euler Stream. Corrige-la dans Réglages › Connexion.",
       -1},
      {{4400}, "erreur", "Le pseudo TikTok « moi » est introuvable.", -1},
      {{4404},
       "connexion",
       "TikTok annonce ton live, mais le service Euler Stream ne le voit pas encore. SOLK réessaie…",
       5'000},
      {{4429},
       "attente",
       "Euler Stream limite les connexions de ta clé (trop de connexions en même temps, ou forfait dépassé). "
       "SOLK "
       "réessaie dans une minute.",
       15'000},
      {{0, "x", false, true}, "connexion", "Pas d'internet ou service injoignable, nouvel essai…", 3'000},
  };
  regler("moi", "cle");
  for (const auto& k : cas) {
    {
      std::lock_guard l(mu_);
      fins_ = {k.fin};
      // Without this reset, tour(1) would be satisfied by the previous case's lookups. The old
      // loop cannot add to the count meanwhile, as it is asleep or finished and the clock stands
      // still.
      recherches_ = 0;
    }
    c().couper();  // l'ancienne boucle est rejointe : une seule dort à la fois
    c().demarrer();
    // A final error ends the loop, so joindre returns. In the other cases the loop sleeps on a
    // clock nobody advances, and joindre would wait forever.
    if (k.attente < 0) {
      c().joindre();
    } else {
      tour(1);
      EXPECT_EQ(c().derniereAttenteMs(), k.attente) << k.message;
    }
    EXPECT_EQ(c().etat(), k.etat) << k.message;
    EXPECT_EQ(c().message(), k.message);
  }
}

// La vraie session contre le faux Euler : le live est reçu, puis le service
// envoie sa trame de fermeture et coupe la connexion TCP par un reset. Le code
// reçu décide comme après une fermeture complète.
TEST_F(Boucle, FermetureSuivieDUnResetSelonSonCode) {
  struct Cas {
    uint16_t code;
    bool liveFini;
    const char* etat;
    const char* message;
    int64_t attente;
  } cas[] = {
      {4005, true, "attente", "Le live est terminé. SOLK attend le prochain.", 20'000},
      {4404, true, "connexion",
       "TikTok annonce ton live, mais le service Euler Stream ne le voit pas encore. SOLK réessaie…", 5'000},
      {4429, false, "attente",
       "Euler Stream limite les connexions de ta clé (trop de connexions en même temps, ou forfait dépassé). "
       "SOLK réessaie dans une minute.",
       15'000},
  };
  test::VariablePosee dossier("KYV_DOSSIER", racine_.chemin());
  definirDossierJournal(racine_.chemin());
  // Emptying the fake makes the loop use its real session, while the lookup stays fake and keeps
  // answering that the live is on.
  c().services.session = nullptr;
  regler("moi", "cle");
  const std::string finis = "live terminé (le live est fini)";
  // Counts the end-of-live lines in the log. The file grows from case to case, so each case
  // compares with the count taken before it started.
  auto compter = [&] {
    std::string j = lireFichier(racine_.chemin() + "/kyv.log").value_or("");
    size_t n = 0;
    for (size_t i = j.find(finis); i != std::string::npos; i = j.find(finis, i + 1)) ++n;
    return n;
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.code);
    test::FauxEuler::Scenario sc;
    sc.trames = {R"({"type":"roomInfo","data":{"roomId":"R77","status":2}})"};
    sc.code = k.code;
    sc.apres = test::FauxEuler::Scenario::Apres::Coupure;
    test::FauxEuler euler(sc);
    test::VariablePosee adresse("KYV_EULER_URL", euler.adresse());
    const size_t avant = compter();
    c().couper();
    c().demarrer();
    // State, message and wait can each still hold a value from an earlier moment, so all must
    // match while the loop is asleep.
    auto atteint = [&] {
      return c().etat() == k.etat && c().message() == k.message && c().derniereAttenteMs() == k.attente &&
             horloge_->attentes() > 0;
    };
    // The sockets run in real time, which the manual clock does not control, hence a limit taken
    // from the steady clock.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!atteint() && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    EXPECT_EQ(c().etat(), k.etat);
    EXPECT_EQ(c().message(), k.message);
    EXPECT_EQ(c().derniereAttenteMs(), k.attente);
    EXPECT_EQ(euler.cibles().size(), 1u);
    // The roomInfo frame opened the live. Codes 4005 and 4404 close it and add one log line, while
    // 4429 limits the connection without saying the live is over, so it stays open.
    EXPECT_EQ(sys_->lives.enCours(), !k.liveFini);
    EXPECT_EQ(compter(), avant + (k.liveFini ? 1 : 0));
  }
  c().couper();
  definirDossierJournal("");
}

TEST_F(Boucle, Pause4429JusquALaRepriseDuJour) {
  int64_t reprise = horloge_->maintenant() + 3'600'000;
  fins_.push_back(FinSession{4429});
  regler("moi", "cle");
  c().demarrer();
  tour(1);
  {
    std::lock_guard l(mu_);
    // The 1000 is the daily quota quoted in the final message, and reprise, one hour ahead, is
    // when it opens again. Set only after the first turn, so the first session still takes place.
    forfait_.fenetres.jour = {1000, 0, reprise};
  }
  // Le 4429 relit le forfait de force : la pause court jusqu'à la reprise du jour.
  horloge_->avancer(1);
  // Taken after the one session that received 4429; the count must not move for the whole pause,
  // even though the lookups go on.
  size_t avant = nbSessions();
  while (horloge_->maintenant() < reprise - 20'000) suivant();
  EXPECT_EQ(nbSessions(), avant);
  EXPECT_EQ(c().etat(), "attente");
  EXPECT_NE(c().message().find("épuisé pour aujourd'hui (1000 requêtes par jour"), std::string::npos);
}

TEST_F(Boucle, CleRefuseeAuDepart) {
  forfait_.statut = 401;
  regler("moi", "cle");
  c().demarrer();
  c().joindre();
  EXPECT_EQ(c().etat(), "erreur");
  EXPECT_EQ(c().message(),
            "Ta clé Euler Stream est refusée par Euler Stream (copiée en entier ? toujours active sur ton "
            "tableau de "
            "bord ?). Corrige-la dans Réglages › Connexion.");
  // The refusal comes from reading the plan, before any lookup. Its message gives more advice than
  // the one for a key refused by a closing code.
  EXPECT_EQ(recherches_, 0);
}

TEST_F(Boucle, EssaisAveuglesApresDeuxEchecsDeRecherche) {
  // The error text makes this a failed lookup. A plain live false, as in
  // PasEnDirectAttendSansEuler, is a valid answer and never leads to a blind session.
  live_ = ResultatLive{false, nullptr, "TikTok répond 500"};
  regler("moi", "cle");
  c().demarrer();
  tour(1);
  EXPECT_EQ(nbSessions(), 0u);
  suivant();  // deuxième échec : un essai tout de suite
  EXPECT_EQ(nbSessions(), 1u);
  int64_t premier = horloge_->maintenant();
  while (horloge_->maintenant() - premier < 300'000) suivant();
  EXPECT_EQ(nbSessions(), 2u);
  // Au plus un essai toutes les 300 s : le suivant vient au premier tour qui les a passées.
  EXPECT_GE(sessions_.back() - sessions_.front(), 300'000);
  // Turns come at most 15 s apart, so the first one past 300 s falls before 315 s.
  EXPECT_LT(sessions_.back() - sessions_.front(), 300'000 + 15'000);
}

TEST_F(Boucle, CompteIntrouvableParLaRecherche) {
  // Built by the real reader, because setting the same error text by hand would not make
  // introuvable() true.
  live_ = lireLiveTikTok(R"({"message":"user_not_found"})");
  regler("moi", "cle");
  c().demarrer();
  c().joindre();
  EXPECT_EQ(c().etat(), "erreur");
  EXPECT_EQ(c().message(), "Le pseudo TikTok « moi » est introuvable.");
}

TEST_F(Boucle, ArreterPendantUneAttenteLaisseHors) {
  fins_.push_back(FinSession{0, "coupée"});
  regler("moi", "cle");
  c().demarrer();
  tour(1);
  // The clock is not advanced after this call, so joindre can return only if arreter itself wakes
  // the sleeping loop.
  c().arreter();
  c().joindre();
  EXPECT_EQ(c().etat(), "hors");
  EXPECT_EQ(c().message(), "Déconnecté.");
  EXPECT_EQ(nbSessions(), 1u);
}

TEST_F(Boucle, UnSecondDemarrerFaitTaireLAncienneBoucle) {
  regler("moi", "cle");
  fins_.push_back(FinSession{0, "coupée"});
  c().demarrer();
  tour(1);
  int g = c().generation();
  {
    std::lock_guard l(mu_);
    // The new loop gets a different answer from the old one, so the message shows which of them
    // wrote last.
    live_ = ResultatLive{false};
  }
  c().demarrer();
  EXPECT_GT(c().generation(), g);
  // tour would not do here: the old loop may still be asleep on the clock, and its wait could be
  // taken for the new loop's.
  for (int i = 0; i < 2'000'000 && c().message() != "En attente du live de @moi…"; ++i)
    std::this_thread::yield();
  EXPECT_EQ(c().message(), "En attente du live de @moi…");
  // L'ancienne boucle, réveillée, ne tente plus rien et ne touche plus l'état.
  for (int i = 0; i < 2'000'000 && recherches() < 3; ++i) {
    // Steps of one second pass the old loop's 3 s wait well before the new loop's 15 s. The old
    // loop made the first lookup, the new one the second, and the third proves that the new loop
    // is still turning.
    horloge_->avancer(1'000);
    std::this_thread::yield();
  }
  EXPECT_GE(recherches(), 3);
  EXPECT_EQ(nbSessions(), 1u);
  EXPECT_EQ(c().message(), "En attente du live de @moi…");
}

TEST_F(Boucle, MemeEtatDeuxFoisUnSeulMessage) {
  // Called to take the messages already waiting, so that the next count covers only the two calls
  // below.
  etatsEnvoyes();
  c().changerEtat("attente", "x");
  c().changerEtat("attente", "x");
  EXPECT_EQ(etatsEnvoyes(), 1);
  Json p = c().publique();
  EXPECT_TRUE(p["hote"].is_null());
  EXPECT_EQ(p["cleSource"], "");
  for (const char* k :
       {"etat", "message", "pseudo", "salle", "spectateurs", "depuis", "abonnesTotal", "retard", "forfait"})
    EXPECT_TRUE(p.contains(k)) << k;
  EXPECT_EQ(sys_->etatGeneral()["connexion"]["etat"], "attente");
}

TEST_F(Boucle, ModeRapide) {
  c().reveiller(300'000);
  // No loop runs in this test: the methods are called directly, and the window opened for 300 s
  // ages only through avancer.
  EXPECT_TRUE(c().modeRapide());
  c().attendre("moi", true, false);
  EXPECT_EQ(c().message(), "Ton live démarre : SOLK se branche dès que TikTok l’annonce…");
  // Just past 75 s the waiting message changes, although the fast window still has 224,999 ms
  // left.
  horloge_->avancer(75'001);
  c().attendre("moi", true, false);
  EXPECT_EQ(c().etat(), "connexion");
  EXPECT_NE(c().message().find("ne le montre pas encore"), std::string::npos);
  c().passerEnDirect("R1");
  // Going live ends fast mode at once, without waiting for the rest of the window.
  EXPECT_FALSE(c().modeRapide());
  c().attendre("moi", false, true);
  EXPECT_EQ(c().message(),
            "En attente du live de @moi… TikTok ne répond pas à SOLK : le live est vérifié par Euler Stream, "
            "toutes "
            "les quelques minutes.");
}

}  // namespace
}  // namespace kyv
