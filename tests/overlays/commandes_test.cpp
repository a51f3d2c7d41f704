// Commandes d'overlay sous horloge manuelle : opérations sur les valeurs et les
// minuteurs, multiplicateur, roue et sa règle différée, veille des minuteurs.
// Les envois sont lus sur un hub qui les note dans l'ordre.
#include "overlays/commandes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "aides/hub_enregistreur.h"
#include "aides/messages_hub.h"
#include "core/fichiers.h"
#include "rules/banc_regles.h"
#include "rules/calme_executeur.h"

namespace kyv {
namespace {

using test::HubEnregistreur;

// Origin of the times in this file: the tests set the clock to it, then count in milliseconds from
// there.
constexpr int64_t t0 = 1'700'000'000'000;

// Runs the commands on the store and executor of a real system, but replaces the ends of the
// chain: messages go to a recording hub, launched rules and events go to lists, and the draws of
// the wheel come from a prepared list.
class Commandes : public test::SystemeSousHorloge {
 protected:
  Commandes()
      : liens_{sys_->magasin,
               hub_,
               sys_->liensOverlays.remplir,
               sys_->liensOverlays.tache,
               sys_->liensOverlays.dormirJusqua,
               [this](Json regle, Evt e, int64_t compte) {
                 // The rule of a wheel is launched by a deferred task of the executor, not by the
                 // thread of the test, so the list is filled under the lock. maintenant() notes
                 // the moment of the launch on the manual clock.
                 std::lock_guard<std::mutex> g(mu_);
                 lancees_.push_back({regle.value("id", ""), e.id, compte, maintenant()});
               },
               [this](Evt& e) {
                 std::lock_guard<std::mutex> g(mu_);
                 evts_.push_back(e);
               },
               [this] { return tirage_ < tirages_.size() ? tirages_[tirage_++] : 0.0; }} {
    // Les « etat » se lisent dans le magasin quand une page les prend, comme dans Systeme.
    hub_.definirEtats([this](const std::string& id) { return etatPourPages(sys_->magasin, id); });
  }
  // Les tâches différées de la roue finissent avant que le banc ne parte.
  ~Commandes() override { sys_->executeur.arreter(); }

  // Un overlay "ov" avec cette configuration et cet état (JSON d'EtatOverlay).
  void poser(const Json& config, const Json& etat = Json::object(), const Json& complete = Json()) {
    Overlay o;
    o.id = "ov";
    o.nom = "Compteur";
    o.type = "compteur";
    o.config = config;
    o.complete = complete;
    o.etat = etatOverlayDepuis(etat);
    // A recognisable old date: a test that still reads 1 knows the command did not touch `maj`,
    // and one that reads t0 knows it did.
    o.maj = 1;
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.overlays = {o};
  }
  // Returns a copy made under the lock, so the checks that follow hold no lock on the store.
  Overlay lire() {
    std::shared_lock g(sys_->magasin.mu);
    return sys_->magasin.overlays.at(0);
  }
  // The result is empty on success; otherwise it holds the message that says why the command was
  // refused.
  std::optional<std::string> cmd(const std::string& op, const std::string& cle = "",
                                 const Json& params = Json(), int64_t fois = 1, const Evt* e = nullptr) {
    return appliquerCommandeOverlay(liens_, "ov", "act", op, cle, params, e, fois);
  }

  struct Lancee {
    std::string regle, evt;
    int64_t compte, quand;
    // Lets a test compare the whole list of launches at once, order included.
    bool operator==(const Lancee&) const = default;
  };

  // Les tirages de la roue, dans l'ordre.
  void tirer(std::vector<double> t) {
    // The index goes back to 0 with the new list. Once the list is used up the draw is 0.0, which
    // picks the first part that has a weight.
    tirages_ = std::move(t);
    tirage_ = 0;
  }

  HubEnregistreur hub_;
  std::vector<double> tirages_;
  size_t tirage_ = 0;
  // liens_ is built with a reference to hub_, so it comes after it. Its lambdas also use members
  // declared below, which is possible because they are not called during construction.
  LiensOverlays liens_;
  // Guards lancees_ and evts_, which the lambdas given to liens_ fill.
  std::mutex mu_;
  std::vector<Lancee> lancees_;
  std::vector<Evt> evts_;
};

// Un minuteur en marche qui finit `ms` après t0.
Json enMarche(int64_t ms) {
  // A running timer stores its absolute end in milliseconds and nothing in `restant`. A negative
  // `ms` gives one that is already over but still marked as running.
  return Json{{"fin", t0 + ms}, {"restant", 0}, {"marche", true}};
}

Json arrete(double restant) {
  // A stopped timer is the reverse: no end, and the time left in seconds, not in milliseconds.
  return Json{{"fin", 0}, {"restant", restant}, {"marche", false}};
}

// Each case starts from a fresh overlay at t0, plays its steps, then compares the complete values
// and timers, so a key created by mistake also fails. The last column checks the factor announced
// to the page.
TEST_F(Commandes, OperationsDesValeursEtDesMinuteurs) {
  struct Pas {
    int64_t a;  // ms après t0
    std::string op;
    std::string cle;
    Json params;
    int64_t fois = 1;
  };
  struct Cas {
    std::string nom;
    Json config;
    Json etat;
    std::vector<Pas> pas;
    Json valeurs;    // attendues, toutes
    Json minuteurs;  // attendus, tous
    Json multiplie;  // du dernier message, null : absent
  };
  // The multiplier needs two things under the name "multi": a value, which is the factor, and a
  // running timer, which says how long it holds.
  const Json multi3 = {{"valeurs", {{"multi", 3}}}, {"minuteurs", {{"multi", enMarche(30'000)}}}};
  // A factor of 0 while the timer runs counts as 2, so adding 1 gives 2 and not 0.
  const Json multi0 = {{"valeurs", {{"multi", 0}}}, {"minuteurs", {{"multi", enMarche(30'000)}}}};
  // The command arrives at exactly t0 + 1'000, when the timer ends. It is already over although
  // nothing has stopped it yet, so the value goes to -1 and not to -3.
  const Json multiFini = {{"valeurs", {{"multi", 3}}}, {"minuteurs", {{"multi", enMarche(1'000)}}}};
  const Json cinq = {{"valeur", 5}};
  const Json trente = {{"secondes", 30}};
  // Without "base", a missing value starts at 0: two calls give 1, then 2. With "base" 1, the
  // first call already gives 2. The seconds add up as well: 30 s from t0, then 30 more, end at t0
  // + 60 s.
  const Json cumul = {{"valeur", 1}, {"secondes", 30}};
  // Some cases worked out: an absent key with depart 100 gives 100 + 5 × 3 = 115. Paused at 20 s
  // out of 60, a timer keeps 40 s, so resumed at 100 s it ends at 140 s. 12.3456 s is cut to
  // 12'345 ms. When accumulating, 600 + 600 is held to 1000, and 100'000 s to 24 h counted from
  // the second call.
  std::vector<Cas> table = {
      {"ajouter sur une clé absente part de depart",
       {{"depart", 100}},
       {},
       {{0, "valeur.ajouter", "", cinq, 3}},
       {{"valeur", 115}},
       {},
       nullptr},
      {"multiplicateur 3",
       {},
       multi3,
       {{0, "valeur.ajouter", "", {{"valeur", 1}}}},
       {{"valeur", 3}, {"multi", 3}},
       {{"multi", enMarche(30'000)}},
       3},
      {"multiplicateur à 0 : double",
       {},
       multi0,
       {{0, "valeur.ajouter", "", {{"valeur", 1}}}},
       {{"valeur", 2}, {"multi", 0}},
       {{"multi", enMarche(30'000)}},
       2},
      {"pas de multiplicateur sur multi",
       {},
       multi3,
       {{0, "valeur.ajouter", "multi", {{"valeur", 1}}}},
       {{"multi", 4}},
       {{"multi", enMarche(30'000)}},
       nullptr},
      {"multiplicateur échu avant la veille",
       {},
       multiFini,
       {{1'000, "valeur.retirer", "", {{"valeur", 1}}}},
       {{"valeur", -1}, {"multi", 3}},
       {{"multi", enMarche(1'000)}},
       nullptr},
      {"retirer sans negatif", {}, {}, {{0, "valeur.retirer", "", cinq}}, {{"valeur", -5}}, {}, nullptr},
      {"retirer avec negatif faux",
       {{"negatif", false}},
       {},
       {{0, "valeur.retirer", "", cinq}},
       {{"valeur", 0}},
       {},
       nullptr},
      {"retirer avec negatif vrai",
       {{"negatif", true}},
       {},
       {{0, "valeur.retirer", "", cinq}},
       {{"valeur", -5}},
       {},
       nullptr},
      {"definir ignore le compte",
       {},
       {},
       {{0, "valeur.definir", "", {{"valeur", 7}}, 4}},
       {{"valeur", 7}},
       {},
       nullptr},
      {"remettre à depart",
       {{"depart", 4}},
       {{"valeurs", {{"valeur", 50}}}},
       {{0, "valeur.remettre", "", {}}},
       {{"valeur", 4}},
       {},
       nullptr},
      {"valeur illisible : 0",
       {},
       {},
       {{0, "valeur.ajouter", "", {{"valeur", "abc"}}}},
       {{"valeur", 0}},
       {},
       nullptr},
      {"lancer : duree 90",
       {{"depart", 0}, {"duree", 90}},
       {},
       {{0, "minuteur.lancer", "temps", {}}},
       {},
       {{"temps", enMarche(90'000)}},
       nullptr},
      {"lancer : 60 par défaut",
       {},
       {},
       {{0, "minuteur.lancer", "temps", {}}},
       {},
       {{"temps", enMarche(60'000)}},
       nullptr},
      {"lancer deux fois ne relance pas",
       {},
       {},
       {{0, "minuteur.lancer", "temps", {}}, {10'000, "minuteur.lancer", "temps", {}}},
       {},
       {{"temps", enMarche(60'000)}},
       nullptr},
      {"pause puis reprise",
       {},
       {},
       {{0, "minuteur.lancer", "temps", {}},
        {20'000, "minuteur.pause", "temps", {}},
        {100'000, "minuteur.lancer", "temps", {}}},
       {},
       {{"temps", enMarche(140'000)}},
       nullptr},
      {"pause garde le reste",
       {},
       {},
       {{0, "minuteur.lancer", "t", {}}, {20'500, "minuteur.pause", "t", {}}},
       {},
       {{"t", arrete(39.5)}},
       nullptr},
      {"remettre : durée de départ",
       {{"depart", 45}},
       {{"minuteurs", {{"t", enMarche(5'000)}}}},
       {{0, "minuteur.remettre", "t", {}}},
       {},
       {{"t", arrete(45)}},
       nullptr},
      {"definir en marche et à l'arrêt",
       {},
       {{"minuteurs", {{"a", enMarche(5'000)}, {"b", arrete(3)}}}},
       {{0, "minuteur.definir", "a", {{"secondes", 12.3456}}, 5},
        {0, "minuteur.definir", "b", {{"secondes", 8}}}},
       {},
       {{"a", enMarche(12'345)}, {"b", arrete(8)}},
       nullptr},
      {"ajouter 10 s démarre un minuteur vide",
       {},
       {},
       {{0, "minuteur.ajouter", "t", {{"secondes", 10}}}},
       {},
       {{"t", enMarche(10'000)}},
       nullptr},
      {"ajouter compte les fois",
       {},
       {{"minuteurs", {{"t", enMarche(5'000)}}}},
       {{0, "minuteur.ajouter", "t", {{"secondes", 10}}, 3}},
       {},
       {{"t", enMarche(35'000)}},
       nullptr},
      {"ajouter à un minuteur échu part de maintenant",
       {},
       {{"minuteurs", {{"t", enMarche(5'000)}}}},
       {{9'000, "minuteur.ajouter", "t", {{"secondes", 10}}}},
       {},
       {{"t", enMarche(19'000)}},
       nullptr},
      {"retirer 30 s de 20 s à l'arrêt",
       {},
       {{"minuteurs", {{"t", arrete(20)}}}},
       {{0, "minuteur.retirer", "t", trente}},
       {},
       {{"t", arrete(0)}},
       nullptr},
      {"retirer 30 s de 20 s en marche",
       {},
       {{"minuteurs", {{"t", enMarche(20'000)}}}},
       {{0, "minuteur.retirer", "t", trente}},
       {},
       {{"t", arrete(0)}},
       nullptr},
      {"secondes énormes : fin bornée",
       {},
       {},
       {{0, "minuteur.ajouter", "t", {{"secondes", 1e300}}}},
       {},
       {{"t", {{"fin", INT64_MAX}, {"restant", 0}, {"marche", true}}}},
       nullptr},
      {"cumuler 1 puis 2",
       {},
       {},
       {{0, "minuteur.cumuler", "multi", cumul}, {10'000, "minuteur.cumuler", "multi", cumul}},
       {{"multi", 2}},
       {{"multi", enMarche(60'000)}},
       nullptr},
      {"cumuler avec base 1",
       {},
       {},
       {{0, "minuteur.cumuler", "multi", {{"valeur", 1}, {"secondes", 30}, {"base", 1}}}},
       {{"multi", 2}},
       {{"multi", enMarche(30'000)}},
       nullptr},
      {"cumuler reprend le reste d'un minuteur arrêté",
       {},
       {{"valeurs", {{"multi", 3}}}, {"minuteurs", {{"multi", arrete(5)}}}},
       {{0, "minuteur.cumuler", "multi", cumul}},
       {{"multi", 4}},
       {{"multi", enMarche(35'000)}},
       nullptr},
      {"cumuler plafonne à 1000 et 24 h",
       {},
       {},
       {{0, "minuteur.cumuler", "multi", {{"valeur", 600}, {"secondes", 50'000}}},
        {1'000, "minuteur.cumuler", "multi", {{"valeur", 600}, {"secondes", 50'000}}}},
       {{"multi", 1000}},
       {{"multi", enMarche(1'000 + 86'400'000)}},
       nullptr},
      {"op inconnue : rien",
       {},
       {{"valeurs", {{"valeur", 1}}}},
       {{0, "danse", "", cinq}},
       {{"valeur", 1}},
       {},
       nullptr},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.nom);
    // The previous case may have left the clock later, and the expected ends are counted from t0.
    horloge_->regler(t0);
    poser(c.config, c.etat);
    for (const Pas& p : c.pas) {
      // The times of the steps are absolute from t0, they do not add up from one step to the next.
      horloge_->regler(t0 + p.a);
      // An unknown operation is no error either: "danse" returns empty and leaves the state as it
      // was.
      ASSERT_EQ(cmd(p.op, p.cle, p.params, p.fois), std::nullopt);
    }
    Json etat = lire().etat;
    // An empty `{}` in the table is a null Json, whereas the state gives an empty object, hence
    // the conversion.
    EXPECT_EQ(etat["valeurs"], c.valeurs.is_null() ? Json::object() : c.valeurs);
    EXPECT_EQ(etat["minuteurs"], c.minuteurs.is_null() ? Json::object() : c.minuteurs);
    // Keeps the last command message of the case. Taking the messages also empties the hub for the
    // next case.
    Json commande;
    for (auto& e : hub_.prendre())
      if (e.type == "commande") commande = e.d;
    EXPECT_EQ(commande.contains("multiplie") ? commande["multiplie"] : Json(), c.multiplie);
  }
}

TEST_F(Commandes, UnChangementPousseLEtatPuisLaCommande) {
  horloge_->regler(t0);
  poser({}, {{"valeurs", {{"score", 1}}}});
  Evt e = test::evtDe("gift", "alice");
  e.id = "e1";
  // The texts between braces are replaced before the operation reads its amount: "{nombre}"
  // becomes "1", multiplied by the 3 times and added to the score of 1, which gives 4.
  ASSERT_EQ(cmd("valeur.ajouter", "score", {{"valeur", "{nombre}"}, {"texte", "{pseudo} ×{fois}"}, {"n", 4}},
                3, &e),
            std::nullopt);
  auto envois = hub_.prendre();
  // The order matters to a page: it receives the new state before the command that may animate it.
  ASSERT_EQ(envois.size(), 3u);
  EXPECT_EQ(envois[0].cle, "ov");
  EXPECT_EQ(envois[0].type, "etat");
  EXPECT_EQ(envois[0].d["valeurs"]["score"], 4);  // {nombre} : 1 sans cadeau, × 3
  EXPECT_EQ(envois[1].type, "commande");
  // The page gets the parameters already filled in. A replaced text remains text ("1"), and a
  // number such as `n` passes unchanged.
  EXPECT_EQ(envois[1].d, (Json{{"action", "act"},
                               {"params", {{"valeur", "1"}, {"texte", "alice ×3"}, {"n", 4}}},
                               {"evt", e},
                               {"fois", 3}}));
  // The third message carries just the id and the action, without the parameters or the event.
  EXPECT_EQ(envois[2].type, "overlay");
  EXPECT_EQ(envois[2].d, (Json{{"id", "ov"}, {"action", "act"}}));
  EXPECT_EQ(lire().maj, t0);

  // Inconnu : rien ne part.
  EXPECT_EQ(appliquerCommandeOverlay(liens_, "absent", "act", "valeur.ajouter", "", {}, nullptr, 1),
            "cet overlay n'existe plus");
  EXPECT_TRUE(hub_.prendre().empty());
}

// Les opérations des jeux passent à leur jeu avec le spectateur de l'événement
// et le montant f × v ; comme toute opération de la table, elles poussent l'état.
TEST_F(Commandes, LesOperationsDesJeuxVontALeurJeu) {
  horloge_->regler(t0);
  poser({{"solidite", 100}});
  Evt e = test::evtDe("gift", "alice");
  // The amount is 5 × 3 = 15, well under the solidity of 100, so the damage stays visible instead
  // of being reset by a break. The overlay is of type "compteur": the name of the operation
  // chooses the game, not the type.
  ASSERT_EQ(cmd("casse.frapper", "", {{"valeur", 5}}, 3, &e), std::nullopt);
  EXPECT_EQ(hub_.types(), (std::vector<std::string>{"etat", "commande", "overlay"}));
  Overlay o = lire();
  EXPECT_EQ(o.etat.valeurs["degats"], 15);
  EXPECT_EQ(o.etat.frappeurs.at(0).user.id, "alice");
  EXPECT_EQ(o.maj, t0);
  // Sur un casse fini, le coup ne compte pas mais l'état part quand même.
  poser({{"solidite", 10}, {"apres", "rester"}}, {{"valeurs", {{"fini", 1}}}});
  ASSERT_EQ(cmd("casse.frapper", "", {{"valeur", 50}}), std::nullopt);
  // types() also empties the hub, so these three messages belong to this second hit and not to the
  // first.
  EXPECT_EQ(hub_.types(), (std::vector<std::string>{"etat", "commande", "overlay"}));
  // La clé nomme le côté du nexus.
  poser({{"pv", 1000}});
  ASSERT_EQ(cmd("nexus.attaquer", "rouge", {{"valeur", 7}}, 2, &e), std::nullopt);
  o = lire();
  // 7 × 2 = 14, counted on the side named by the key; the fan is filed under that same side.
  EXPECT_EQ(o.etat.valeurs["degatsRouge"], 14);
  EXPECT_EQ(o.etat.fans.at(0).equipe, "rouge");
  // Une opération inconnue d'un jeu reste à la page.
  hub_.prendre();
  ASSERT_EQ(cmd("nexus.danser"), std::nullopt);
  EXPECT_EQ(hub_.types(), (std::vector<std::string>{"commande", "overlay"}));
}

TEST_F(Commandes, TiragesDeLaRoue) {
  struct Cas {
    std::string nom;
    Json parts;
    std::vector<double> tirages;
    std::vector<int> gagnants;
  };
  // A part of weight 0 is skipped even by a draw of 0. A missing weight makes the parts equal,
  // while unreadable and negative ones count as 0. If no weight is left, the parts become equal
  // again: 0.4 × 3 = 1.2 falls in part 1.
  std::vector<Cas> table = {
      {"poids 0, 0, 5", {{{"poids", 0}}, {{"poids", 0}}, {{"poids", 5}}}, {0, 0.5, 0.999}, {2, 2, 2}},
      {"sans poids : chaque part",
       {Json::object(), Json::object(), Json::object()},
       {0, 0.4, 0.8},
       {0, 1, 2}},
      {"tous à 0 : uniforme", {{{"poids", 0}}, {{"poids", "x"}}, {{"poids", -3}}}, {0, 0.4, 0.8}, {0, 1, 2}},
      {"poids inégaux", {{{"poids", 1}}, {{"poids", 3}}}, {0.2, 0.25, 0.9}, {0, 1, 1}},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.nom);
    poser({{"parts", c.parts}});
    tirer(c.tirages);
    std::vector<int> gagnants;
    for (size_t i = 0; i < c.tirages.size(); ++i) {
      ASSERT_EQ(cmd("roue.tourner"), std::nullopt);
      for (auto& e : hub_.prendre()) {
        // Turning the wheel changes nothing in the overlay: no state is sent, and `maj` keeps its
        // old value below. The winner, an index from 0, travels in the command message.
        EXPECT_NE(e.type, "etat");
        if (e.type == "commande") gagnants.push_back(e.d["gagnant"]);
      }
    }
    EXPECT_EQ(gagnants, c.gagnants);
    EXPECT_EQ(lire().maj, 1);
  }

  poser({{"parts", Json::array()}});
  // An empty list and a missing one are refused alike, and nothing is sent to the pages.
  EXPECT_EQ(cmd("roue.tourner"), "la roue n'a aucune part");
  poser({});
  EXPECT_EQ(cmd("roue.tourner"), "la roue n'a aucune part");
  EXPECT_TRUE(hub_.prendre().empty());
}

TEST_F(Commandes, LaRegleDUnePartPartQuandLaRoueSArrete) {
  Scene s;
  s.id = "s1";
  s.regles = {Json{{"id", "r1"}, {"nom", "Gagné"}}};
  {
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.scenes = {s};
  }
  Evt e = test::evtDe("gift", "alice");
  e.id = "e7";
  struct Cas {
    std::string nom;
    Json config;
    // Expected wait in ms: the length of the rotation plus 800. So 6 s gives 6'800 and 1.5 s gives
    // 2'300, where dureeRotation wins over duree.
    int64_t delai;
  } table[] = {
      {"6 s par défaut", {}, 6'800},
      {"duree", {{"duree", 3}}, 3'800},
      {"dureeRotation d'abord", {{"duree", 3}, {"dureeRotation", 1.5}}, 2'300},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.nom);
    horloge_->regler(t0);
    Json config = c.config;
    // Two equal parts, and the draw is 0.9: 0.9 × 2 = 1.8 falls in the second, the one that has a
    // rule.
    config["parts"] = {{{"regle", ""}}, {{"regle", "r1"}}};
    poser(config);
    tirer({0.9});
    ASSERT_EQ(cmd("roue.tourner", "", {}, 4, &e), std::nullopt);
    // Waits until the executor has nothing left to run, otherwise the deferred task might not be
    // registered yet and its due time could not be read.
    auto repos = test::attendreCalme(sys_->executeur);
    EXPECT_EQ(repos.prochaine, t0 + c.delai);
    EXPECT_TRUE(lancees_.empty());
    test::deroulerTaches(sys_->executeur, *horloge_);
    // The command was sent with a count of 4, but the wheel turned once and has one winner, so the
    // rule is launched once with a count of 1. It keeps the event that turned the wheel.
    EXPECT_EQ(lancees_, (std::vector<Lancee>{{"r1", "e7", 1, t0 + c.delai}}));
    lancees_.clear();
  }

  // Une règle supprimée entre-temps est sautée.
  horloge_->regler(t0);
  poser({{"parts", {{{"regle", "r1"}}}}});
  ASSERT_EQ(cmd("roue.tourner", "", {}, 1, &e), std::nullopt);
  // The task must already be waiting when the scenes are cleared, so that the rule disappears
  // during the rotation. It is looked up again when the wheel stops, and nothing is launched if it
  // is gone.
  test::attendreCalme(sys_->executeur);
  {
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.scenes.clear();
  }
  test::deroulerTaches(sys_->executeur, *horloge_);
  EXPECT_TRUE(lancees_.empty());
}

TEST_F(Commandes, DeuxMinuteursFinissentDansLaMemePasse) {
  horloge_->regler(t0);
  poser({}, {{"valeurs", {{"v", 2}}},
             {"minuteurs", {{"a", enMarche(1'000)}, {"b", enMarche(1'500)}, {"c", enMarche(9'000)}}}});
  // At 900 ms no timer is due: the pass must send neither state nor event.
  horloge_->regler(t0 + 900);
  passeMinuteurs(liens_);
  EXPECT_TRUE(hub_.prendre().empty());
  EXPECT_TRUE(evts_.empty());

  // "a" is 500 ms late and "b" ends at this very moment; both count as finished, so the end itself
  // is included.
  horloge_->regler(t0 + 1'500);
  passeMinuteurs(liens_);
  auto envois = hub_.prendre();
  // One state per finished timer, taken between the two: the first still shows "b" running, the
  // second shows it stopped. "c" is left alone in both.
  ASSERT_EQ(envois.size(), 2u);
  for (auto& e : envois) EXPECT_EQ(e.type, "etat");
  EXPECT_EQ(envois[0].d["minuteurs"]["a"], arrete(0));
  EXPECT_EQ(envois[0].d["minuteurs"]["b"], enMarche(1'500));
  EXPECT_EQ(envois[1].d["minuteurs"]["a"], arrete(0));
  EXPECT_EQ(envois[1].d["minuteurs"]["b"], arrete(0));
  EXPECT_EQ(envois[1].d["minuteurs"]["c"], enMarche(9'000));
  ASSERT_EQ(evts_.size(), 2u);
  EXPECT_EQ(evts_[0].type, "minuteur");
  // The event names the overlay and the timer, so a rule can tell which one ended. It comes from
  // no spectator and is not marked as a test.
  EXPECT_EQ(evts_[0].live, (Json{{"overlay", "ov"}, {"cle", "a"}, {"nom", "Compteur"}}));
  EXPECT_EQ(evts_[1].live["cle"], "b");
  EXPECT_FALSE(evts_[0].user.has_value());
  EXPECT_FALSE(evts_[0].test);
  // Ni maj ni valeurs ne changent.
  EXPECT_EQ(lire().maj, 1);
  EXPECT_EQ(Json(lire().etat)["valeurs"], (Json{{"v", 2}}));
}

// Le vrai Systeme : un minuteur échu pendant que le serveur était fermé finit
// à la première passe de sa tâche, et son événement passe par traiter.
TEST(VeilleMinuteurs, UnMinuteurEchuServeurFermeFinitALaPremierePasse) {
  test::DossierTemporaire dossier;
  test::FaussePlateforme faux;
  auto horloge = std::make_shared<HorlogeManuelle>(t0);
  // The clock is installed before the Systeme is built, so that its tasks count their first period
  // from t0.
  definirHorloge(horloge);
  {
    ASSERT_TRUE(creerDossiers(dossier.chemin() + "/donnees"));
    // Writes the state a closed server would have left: a timer that ended 60 s before t0 but is
    // still marked as running. ecrireFichier, too, returns something false on success.
    ASSERT_FALSE(ecrireFichier(dossier.chemin() + "/donnees/overlays.json",
                               Json::array({{{"id", "ov"},
                                             {"type", "minuteur"},
                                             {"nom", "Fin"},
                                             {"etat", {{"minuteurs", {{"temps", enMarche(-60'000)}}}}}}})
                                   .dump()));
    // The inner block destroys the system before the clock is removed at the end.
    Systeme sys(dossier.chemin(), faux.plateforme);
    sys.charger();
    auto app = std::make_shared<Abonne>("");
    sys.hub.inscrire(app);
    // The watch runs every 500 ms: at 499 it is not due yet, and one millisecond later it is.
    horloge->avancer(499);
    EXPECT_FALSE(sys.veilleMinuteurs.passerSiEchue());
    horloge->avancer(1);
    EXPECT_TRUE(sys.veilleMinuteurs.passerSiEchue());
    auto evts = test::recus(*app, "evt");
    ASSERT_EQ(evts.size(), 1u);
    EXPECT_EQ(evts[0]["type"], "minuteur");
    EXPECT_EQ(evts[0]["live"], (Json{{"overlay", "ov"}, {"cle", "temps"}, {"nom", "Fin"}}));
    // The event carries the time of the pass that noticed the end, not the end itself, which was a
    // minute earlier.
    EXPECT_EQ(evts[0]["ts"], t0 + 500);
    EXPECT_FALSE(evts[0]["id"].get<std::string>().empty());
    std::shared_lock g(sys.magasin.mu);
    // The timer is now stopped in the store, so a later pass does not finish it again.
    EXPECT_FALSE(sys.magasin.overlays.at(0).etat.minuteurs.at("temps").marche);
  }
  definirHorloge(nullptr);
}

}  // namespace
}  // namespace kyv
