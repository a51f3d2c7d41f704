// La voix sur un faux processus de parole : ce qu'il reçoit (une ligne JSON
// par texte), la lecture automatique selon les réglages, l'ordre de la file,
// ses limites, et ce qui arrive quand le processus meurt ou se tait.
#include "rules/voix.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "fakes/plateforme.h"
#include "rules/execution.h"

namespace kyv::test {
namespace {

// The id derives from unique, so two viewers made with the same unique also share an id, whatever
// their nicknames.
Utilisateur viewer(const std::string& nick, const std::string& unique = "alice_1") {
  Utilisateur u;
  u.id = "id-" + unique;
  u.unique = unique;
  u.nick = nick;
  return u;
}

Evt evt(const std::string& type, Utilisateur u, const std::string& comment = "") {
  Evt e;
  e.type = type;
  e.user = std::move(u);
  e.comment = comment;
  e.test = true;
  return e;
}

class BancVoix : public ::testing::Test {
 protected:
  // The manual clock is installed before Systeme is created. The reader is switched on here
  // because the tests below expect chat messages to be queued without asking for it.
  BancVoix() : horloge_(std::make_shared<HorlogeManuelle>(1'700'000'000'000)) {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->magasin.charger();
    sys_->magasin.changerReglages(Json{{"tts", {{"actif", true}}}});
  }
  ~BancVoix() override {
    // Systeme goes first, while the clock it was created under is still installed; only then is
    // the global clock reset.
    sys_.reset();
    definirHorloge(nullptr);
  }

  void regler(const Json& tts) {
    // Settings are merged, so a test names just the keys it changes. An empty {} in a case table
    // is a null Json, not an object, and is ignored here.
    if (tts.is_object()) sys_->magasin.changerReglages(Json{{"tts", tts}});
  }
  // Tout ce qui attend est dit, dans le fil du test.
  void toutDire() {
    // passe() handles one text and returns true, or returns false once the queue is empty. No
    // worker thread is running, so the results can be read as soon as this loop ends.
    while (voix().passe()) {
    }
  }
  Voix& voix() { return sys_->voix; }
  FausseParole& parole() { return faux_.parole; }

  // sys_ comes last because it is built from the folder and the fake platform, which must outlive
  // it.
  DossierTemporaire dossier_;
  std::shared_ptr<HorlogeManuelle> horloge_;
  FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
};

TEST(LigneDemande, UnTexteHostileResteUneDonneeSurUneSeuleLigne) {
  // The text tries to close the JSON string, start a second request on a new line and slip in
  // shell syntax, with a control character and an emoji added.
  const std::string hostile = "fin\"}\n{\"cmd\":\"voix\"}\r\n\\ $(rm -rf ~) `id` ; ' \t\x01 é🎉";
  DemandeVoix d;
  d.texte = hostile;
  d.voix = "French (France)";
  d.vitesse = -2.5;
  d.volume = 40;
  std::string ligne = ligneDemande(d);
  EXPECT_EQ(ligne.find('\n'), std::string::npos);
  EXPECT_EQ(ligne.find('\r'), std::string::npos);
  // Parsing the line back must give the exact text: the line breaks are escaped, not removed.
  Json relu = Json::parse(ligne);
  EXPECT_EQ(relu,
            (Json{{"texte", hostile}, {"voix", "French (France)"}, {"vitesse", -2.5}, {"volume", 40.0}}));
  // Les clés dans l'ordre de la demande ; cmd et voix vides sont omis.
  EXPECT_LT(ligne.find("\"texte\""), ligne.find("\"voix\""));
  EXPECT_LT(ligne.find("\"voix\""), ligne.find("\"vitesse\""));
  EXPECT_LT(ligne.find("\"vitesse\""), ligne.find("\"volume\""));
  // An empty texte is left out as well, so a default request holds just the speed and the volume.
  EXPECT_EQ(ligneDemande(DemandeVoix{}), R"({"vitesse":0.0,"volume":100.0})");
}

TEST_F(BancVoix, UnMessageDuChatArriveAuProcessusEnJSON) {
  const std::string hostile = "salut \"toi\"\n--help ; $(id) \\o/";
  Evt e = evt("chat", viewer("Alice"), hostile);
  // A longueurMax of 0 lifts the length limit, so the text can be compared whole.
  regler({{"longueurMax", 0}, {"vitesse", 3}, {"voix", "French (France)"}});
  traiter(*sys_, e);
  // The event is queued but not yet spoken: it waits until passe() takes it.
  EXPECT_EQ(voix().etat(), (Json{{"enCours", ""}, {"attente", 1}}));
  ASSERT_TRUE(voix().passe());

  ASSERT_EQ(parole().lancements, 1);
  EXPECT_EQ(parole().dossiers[0], sys_->dossierDonnees());
  ASSERT_EQ(parole().lignes.size(), 1u);
  EXPECT_EQ(parole().lignes[0].find('\n'), std::string::npos);
  // The message is prefixed with the nickname, and its line break survives inside the JSON string
  // although the line sent has none.
  EXPECT_EQ(parole().demandes[0], (Json{{"texte", "Alice : salut \"toi\"\n--help ; $(id) \\o/"},
                                        {"voix", "French (France)"},
                                        {"vitesse", 3.0},
                                        {"volume", 100.0}}));
  EXPECT_EQ(voix().etat(), (Json{{"enCours", ""}, {"attente", 0}}));
  // Le processus reste pour la demande suivante.
  EXPECT_EQ(parole().arrets, 0);
}

struct CasLecture {
  const char* nom;
  Json tts;
  Evt e;
  // std::nullopt means that the event must not be queued at all.
  std::optional<std::string> lu;
};

// A gift in a series is announced at its end: streak without end stays silent, streak with end
// speaks, and so does a gift outside a series. With partie false the event has the gift type but
// no gift data, and nothing is said.
Evt gift(bool streak, bool end, bool partie = true) {
  Evt e = evt("gift", viewer("Bob", "bob"));
  if (partie) {
    e.gift = CadeauEvt{};
    e.gift->id = 5655;
    e.gift->name = "Rose";
    e.gift->count = 1;
    e.gift->total = 5;
    e.gift->streak = streak;
    e.gift->end = end;
  }
  return e;
}

// Works on a copy and takes a plain function pointer, so a table row can set one role inline with
// a lambda that captures nothing.
Utilisateur avec(Utilisateur u, void (*f)(Utilisateur&)) {
  f(u);
  return u;
}

TEST_F(BancVoix, LaLectureAutomatiqueSuitLesReglages) {
  // Drops the "A : " prefix so that the expected text shows just the effect of the link filter.
  const Json sansPseudo = {{"lirePseudo", false}};
  // Each row changes a few settings and gives the text expected. The command is trimmed and
  // compared without case, then removed: " !dis " with "!DIS bonjour" leaves "bonjour". A removed
  // link leaves the blanks on both sides, hence the double spaces. Forbidden words match inside
  // longer words after folding of case and accents: "nul" blocks "annulé". The length counts
  // characters, not bytes: a limit of 4 keeps "éàçü", which is 8 bytes in UTF-8.
  std::vector<CasLecture> cas = {
      {"pseudo puis message", {}, evt("chat", viewer("Alice"), "  bonjour  "), "Alice : bonjour"},
      {"lecteur éteint", {{"actif", false}}, evt("chat", viewer("Alice"), "bonjour"), std::nullopt},
      {"chat éteint", {{"chat", false}}, evt("chat", viewer("Alice"), "bonjour"), std::nullopt},
      {"sans spectateur", {}, Evt{.type = "chat", .comment = "bonjour"}, std::nullopt},
      {"commande en tête, sans la casse",
       {{"commande", " !dis "}, {"lirePseudo", false}},
       evt("chat", viewer("Alice"), "!DIS bonjour"),
       "bonjour"},
      {"commande ailleurs",
       {{"commande", "!dis"}},
       evt("chat", viewer("Alice"), "bonjour !dis"),
       std::nullopt},
      {"commande seule", {{"commande", "!dis"}}, evt("chat", viewer("Alice"), "!dis  "), std::nullopt},
      {"lien retiré, blancs gardés", sansPseudo, evt("chat", viewer("A"), "regarde https://x/page vite"),
       "regarde  vite"},
      {"domaine en .fr avec chemin", sansPseudo, evt("chat", viewer("A"), "regarde site.fr/a/b vite"),
       "regarde  vite"},
      {"lien en majuscules", sansPseudo, evt("chat", viewer("A"), "va sur WWW.Exemple.COM ok"), "va sur  ok"},
      {"liens permis",
       {{"liens", true}, {"lirePseudo", false}},
       evt("chat", viewer("A"), "va sur x.com"),
       "va sur x.com"},
      {"rien qu'un lien", {}, evt("chat", viewer("A"), "https://x.io/z"), std::nullopt},
      {"mot interdit après pliage",
       {{"motsInterdits", "Idiot, nul"}},
       evt("chat", viewer("A"), "Quel NUL"),
       std::nullopt},
      {"mot interdit dans un mot",
       {{"motsInterdits", "Idiot, nul"}},
       evt("chat", viewer("A"), "annulé"),
       std::nullopt},
      {"mot interdit accentué",
       {{"motsInterdits", "éCOLE"}},
       evt("chat", viewer("A"), "l'ecole"),
       std::nullopt},
      {"parties vides ignorées", {{"motsInterdits", " , ,"}}, evt("chat", viewer("A"), "ok"), "A : ok"},
      {"coupé en caractères",
       {{"longueurMax", 4}, {"lirePseudo", false}},
       evt("chat", viewer("A"), "éàçüXYZ"),
       "éàçü"},
      {"longueur 0 : sans limite",
       {{"longueurMax", 0}, {"lirePseudo", false}},
       evt("chat", viewer("A"), std::string(300, 'a')),
       std::string(300, 'a')},
      {"fans seulement, refusé", {{"seulement", "fans"}}, evt("chat", viewer("A"), "x"), std::nullopt},
      {"fans seulement, admis",
       {{"seulement", "fans"}},
       evt("chat", avec(viewer("A"), [](Utilisateur& u) { u.fan = 1; }), "x"),
       "A : x"},
      {"modérateurs",
       {{"seulement", "mods"}},
       evt("chat", avec(viewer("A"), [](Utilisateur& u) { u.mod = true; }), "x"),
       "A : x"},
      {"abonnés, refusé",
       {{"seulement", "abonnes"}},
       evt("chat", avec(viewer("A"), [](Utilisateur& u) { u.follower = true; }), "x"),
       std::nullopt},
      {"followers",
       {{"seulement", "followers"}},
       evt("chat", avec(viewer("A"), [](Utilisateur& u) { u.follower = true; }), "x"),
       "A : x"},
      {"valeur inconnue : tout le monde", {{"seulement", "amis"}}, evt("chat", viewer("A"), "x"), "A : x"},
      {"pseudo d'emoji : l'identifiant unique", {}, evt("chat", viewer("🎉🔥", "fan_42"), "x"), "fan_42 : x"},
      {"cadeau éteint", {}, gift(false, false), std::nullopt},
      {"cadeau en série qui court",
       {{"cadeaux", true}, {"texteCadeau", "Merci {pseudo} !"}},
       gift(true, false),
       std::nullopt},
      {"fin de série",
       {{"cadeaux", true}, {"texteCadeau", "Merci {pseudo} !"}},
       gift(true, true),
       "Merci Bob !"},
      {"cadeau sans série",
       {{"cadeaux", true}, {"texteCadeau", "Merci {pseudo} !"}},
       gift(false, false),
       "Merci Bob !"},
      {"cadeau sans partie cadeau", {{"cadeaux", true}}, gift(false, false, false), std::nullopt},
      {"follow", {{"follows", true}}, evt("follow", viewer("Cléo")), "Merci Cléo pour le follow !"},
      {"follow éteint", {}, evt("follow", viewer("Cléo")), std::nullopt},
      {"autre type", {{"follows", true}, {"cadeaux", true}}, evt("share", viewer("Cléo")), std::nullopt},
  };
  // Taken before the loop and restored ahead of each row, since merging alone would let one row's
  // settings leak into the next.
  const Json tout = sys_->magasin.copieReglages()["tts"];
  for (auto& c : cas) {
    SCOPED_TRACE(c.nom);
    regler(tout);
    regler(c.tts);
    voix().surEvt(c.e);
    // The state is read before toutDire(), which empties the queue.
    Json etat = voix().etat();
    toutDire();
    std::vector<std::string> textes = parole().textes();
    if (c.lu) {
      ASSERT_EQ(etat["attente"], 1);
      ASSERT_FALSE(textes.empty());
      EXPECT_EQ(textes.back(), *c.lu);
    } else {
      EXPECT_EQ(etat["attente"], 0);
    }
    // The requests are cleared under the fake's own mutex, so textes.back() in the next row cannot
    // be a leftover from this one.
    std::lock_guard<std::mutex> g(parole().mu);
    parole().demandes.clear();
  }
}

TEST_F(BancVoix, LaFileParleDansLOrdreUnTexteALaFois) {
  for (const char* t : {"un", "deux", "trois"}) voix().dire(t, "", false, 0, 100);
  // The third argument, true here, lets a text pass the reader's limit, but it does not save a
  // blank one.
  voix().dire("   ", "", true, 0, 100);  // vide après rognage : écarté
  EXPECT_EQ(voix().etat()["attente"], 3);
  toutDire();
  EXPECT_EQ(parole().textes(), (std::vector<std::string>{"un", "deux", "trois"}));
  // One process serves all three texts; it is not restarted between them.
  EXPECT_EQ(parole().lancements, 1);
}

TEST_F(BancVoix, LesLimitesDeLaFile) {
  regler({{"attenteMax", 8}});
  for (int i = 0; i < 8; ++i) voix().dire("t" + std::to_string(i), "", false, 0, 100);
  // Eight texts already wait, so this message is dropped without any error.
  voix().surEvt(evt("chat", viewer("A"), "écarté"));
  EXPECT_EQ(voix().etat()["attente"], 8);
  // Une réaction passe la limite du lecteur, jusqu'aux 200 places.
  Json reaction = {{"type", "tts"}, {"texte", "Merci {pseudo}"}};
  EXPECT_EQ(executerReaction(sys_->contexteRegles, reaction, evt("chat", viewer("A")), 1), std::nullopt);
  EXPECT_EQ(voix().etat()["attente"], 9);
  // From 9 waiting, 191 of these 300 fit before the cap of 200 and the other 109 are dropped, even
  // though they are forced.
  for (int i = 0; i < 300; ++i) voix().dire("force", "", true, 0, 100);
  EXPECT_EQ(voix().etat()["attente"], 200);

  // Sous 1, la limite vaut 8.
  voix().vider();
  regler({{"attenteMax", 0}});
  // Of these 12 texts 8 are kept, so a setting of 0 means neither "no limit" nor "nothing
  // allowed".
  for (int i = 0; i < 12; ++i) voix().dire("t", "", false, 0, 100);
  EXPECT_EQ(voix().etat()["attente"], 8);
}

TEST_F(BancVoix, VoixVitesseEtVolumeParDefaut) {
  // An empty voice and a speed of 0 fall back to these settings. The volume is different: the
  // requested one is scaled by the setting, as a percentage.
  regler({{"voix", "Réglée"}, {"vitesse", -4}, {"volume", 50}});
  voix().dire("a", "", false, 0, 80);
  voix().dire("b", "Choisie", false, 2, 100);
  // La réaction : volume absent 100, un 0 présent reste 0.
  executerReaction(sys_->contexteRegles, Json{{"type", "tts"}, {"texte", "c {pseudo}"}}, evt("chat", viewer("Alice")), 1);
  executerReaction(sys_->contexteRegles, Json{{"type", "tts"}, {"texte", "d"}, {"volume", 0}}, evt("chat", viewer("A")), 1);
  toutDire();
  ASSERT_EQ(parole().demandes.size(), 4u);
  // 80 % of the configured 50 gives 40, and the speed of 0 becomes -4.
  EXPECT_EQ(parole().demandes[0],
            (Json{{"texte", "a"}, {"voix", "Réglée"}, {"vitesse", -4.0}, {"volume", 40.0}}));
  // The voice and speed given replace the settings, but the volume is still scaled: 100 % of 50 is
  // 50.
  EXPECT_EQ(parole().demandes[1],
            (Json{{"texte", "b"}, {"voix", "Choisie"}, {"vitesse", 2.0}, {"volume", 50.0}}));
  EXPECT_EQ(parole().demandes[2],
            (Json{{"texte", "c Alice"}, {"voix", "Réglée"}, {"vitesse", -4.0}, {"volume", 50.0}}));
  EXPECT_EQ(parole().demandes[3]["volume"], 0.0);
}

// accueil is what the process prints when launched. The "<mort>" and "<delai>" entries are not
// printed lines: they make the fake close its output or let the wait run out. A non-empty
// echecLancement makes the launch itself fail with that text.
struct CasPanne {
  const char* nom;
  std::vector<std::string> accueil;
  std::string echecLancement;
  std::vector<std::string> reponse;  // à la première demande écrite
  // True when the second request is expected to reuse the process of the first.
  bool gardeLeProcessus;
  bool journalise;  // "voix : impossible de démarrer"
};

TEST_F(BancVoix, UnProcessusQuiMeurtEstRemplaceALaDemandeSuivante) {
  // A byte order mark before PRET or FINI is tolerated. Its literal is split before "FINI" because
  // the F would otherwise be read as one more hexadecimal digit of \xBF; "PRET" has no such
  // problem.
  std::vector<CasPanne> cas = {
      {"ERREUR finit la demande comme FINI", {"PRET"}, "", {"ERREUR voix cassée"}, true, false},
      {"lignes étrangères sautées",
       {"\xEF\xBB\xBFPRET"},
       "",
       {"bruit",
        "\xEF\xBB\xBF"
        "FINI"},
       true,
       false},
      {"sortie close pendant la parole", {"PRET"}, "", {"<mort>"}, false, false},
      {"délai passé", {"PRET"}, "", {"<delai>"}, false, false},
      {"pas prêt", {"bonjour"}, "", {"FINI"}, false, true},
      {"mort avant d'être prêt", {"<mort>"}, "", {"FINI"}, false, true},
      {"lancement impossible", {}, "moteur absent", {"FINI"}, false, true},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // A log folder for each row, so that kyv.log holds the messages of that row alone.
    DossierTemporaire journalDossier;
    definirDossierJournal(journalDossier.chemin());
    // A new fake and a new Systeme replace the fixture's for this row, so the launch count starts
    // from zero.
    FaussePlateforme faux;
    Systeme sys(dossier_.chemin(), faux.plateforme);
    sys.magasin.charger();
    faux.parole.accueil = c.accueil;
    faux.parole.echecLancement = c.echecLancement;
    int rang = 0;
    faux.parole.reponse = [&](const Json&) {
      // The first request written gets the row's answer and later ones get FINI. Where the process
      // never became ready, "premier" is not written, so the first answer goes to "second"; this
      // is why those rows list FINI.
      return rang++ == 0 ? c.reponse : std::vector<std::string>{"FINI"};
    };
    sys.voix.dire("premier", "", false, 0, 100);
    // passe() returns true even when speaking failed: the text is used up, not put back for
    // another try.
    ASSERT_TRUE(sys.voix.passe());
    EXPECT_EQ(sys.voix.etat(), (Json{{"enCours", ""}, {"attente", 0}}));
    // Le lancement suivant réussit toujours.
    faux.parole.accueil = {"PRET"};
    faux.parole.echecLancement.clear();
    sys.voix.dire("second", "", false, 0, 100);
    ASSERT_TRUE(sys.voix.passe());
    // The launch that failed counts too, so "lancement impossible" also reaches 2.
    EXPECT_EQ(faux.parole.lancements, c.gardeLeProcessus ? 1 : 2);
    ASSERT_FALSE(faux.parole.textes().empty());
    EXPECT_EQ(faux.parole.textes().back(), "second");
    // Checks that "second" was received by the latest launch, not by the earlier process.
    EXPECT_EQ(faux.parole.demandesParLancement.back(), faux.parole.lancements);
    std::string lu = lireFichier(journalDossier / "kyv.log").value_or("");
    EXPECT_EQ(lu.find("voix : impossible de démarrer (") != std::string::npos, c.journalise) << lu;
    if (!c.echecLancement.empty()) {
      EXPECT_NE(lu.find("moteur absent"), std::string::npos);
    }
    definirDossierJournal("");
  }
}

TEST_F(BancVoix, ViderFaitTaireLeTexteEnCours) {
  // "<silence>" leaves the request for "long" unanswered, which keeps passe() blocked until
  // something interrupts it.
  parole().reponse = [](const Json& d) {
    return d.value("texte", "") == "long" ? std::vector<std::string>{"<silence>"}
                                          : std::vector<std::string>{"FINI"};
  };
  voix().dire("long", "", false, 0, 100);
  voix().dire("en attente", "", false, 0, 100);
  // passe() blocks on the silent process, so it needs its own thread while the test goes on to
  // call vider().
  std::thread ouvrier([this] { voix().passe(); });
  // Waiting for the request to be written makes the state checked next certain: "long" is being
  // spoken and one text waits behind it.
  ASSERT_TRUE(parole().attendreDemandes(1));
  EXPECT_EQ(voix().etat(), (Json{{"enCours", "long"}, {"attente", 1}}));
  voix().vider();
  ouvrier.join();
  EXPECT_EQ(voix().etat(), (Json{{"enCours", ""}, {"attente", 0}}));
  // The blocked passe() was released by stopping the process, which is why the next text needs a
  // second launch.
  EXPECT_EQ(parole().arrets, 1);
  // Le texte suivant part sur un nouveau processus.
  voix().dire("après", "", false, 0, 100);
  ASSERT_TRUE(voix().passe());
  EXPECT_EQ(parole().lancements, 2);
  EXPECT_EQ(parole().textes(), (std::vector<std::string>{"long", "après"}));
}

TEST_F(BancVoix, LOuvrierDemarreParleEtSArrete) {
  voix().demarrer();
  voix().dire("par l'ouvrier", "", false, 0, 100);
  // Without this wait, arreter() could come before the worker had taken the text.
  ASSERT_TRUE(parole().attendreDemandes(1));
  voix().arreter();
  EXPECT_EQ(parole().textes(), (std::vector<std::string>{"par l'ouvrier"}));
  // Arrêtée, elle n'accepte plus rien.
  voix().dire("trop tard", "", true, 0, 100);
  // Even a forced text is ignored after the stop.
  EXPECT_EQ(voix().etat()["attente"], 0);
}

TEST_F(BancVoix, LaListeDesVoixSeGardeQuandElleNEstPasVide) {
  EXPECT_TRUE(voix().liste().empty());
  EXPECT_TRUE(voix().liste().empty());
  // An empty list is not kept, so each of the two calls asked the process again.
  EXPECT_EQ(parole().listages, 2);

  // The format is name|language|gender, with blanks and \r trimmed. A missing gender becomes
  // empty, while a line without a name or without a language is skipped, so two voices remain.
  parole().voixInstallees = "French (France)|fr-FR|Male\r\n  Anglais|en-US \n|sans-nom\nSeule\n\n";
  auto l = voix().liste();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(Json(l), Json::parse(R"j([{"nom":"French (France)","langue":"fr-FR","genre":"Male"},
                                       {"nom":"Anglais","langue":"en-US","genre":""}])j"));
  voix().liste();
  // The call that found voices was the third listing; the one after it is answered from the kept
  // list.
  EXPECT_EQ(parole().listages, 3);
}

TEST(PseudoLisible, GardeCeQuiSeDit) {
  struct Cas {
    std::string nick, unique, attendu;
  };
  // Emoji and signs such as ™ are removed and the blanks trimmed, while letters of other alphabets
  // stay. If nothing is left the unique name is used, and it is returned as it stands, even when
  // it is just an emoji.
  for (const auto& c : std::vector<Cas>{{"Alice", "a1", "Alice"},
                                        {"  Zoé ✨ ", "z", "Zoé"},
                                        {"🎉🔥", "fan_42", "fan_42"},
                                        {"", "seul_id", "seul_id"},
                                        {"", "🎉", "🎉"},
                                        {"Ωmega ™", "o", "Ωmega"}}) {
    Utilisateur u;
    u.nick = c.nick;
    u.unique = c.unique;
    EXPECT_EQ(pseudoLisible(u), c.attendu) << c.nick;
  }
}

}  // namespace
}  // namespace kyv::test
