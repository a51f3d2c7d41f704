// Jeu « nexus contre nexus » sous horloge manuelle : champions et cadeaux,
// tourelles, pause de l'arène et sa reprise, objectif, commandes, liste des
// nexus détruits, et les pauses enregistrées avant un redémarrage.
#include "overlays/nexus.h"

#include <gtest/gtest.h>

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/hub_enregistreur.h"
#include "core/horloge.h"
#include "overlays/casse.h"
#include "overlays/commandes.h"
#include "rules/banc_regles.h"

namespace kyv {
namespace {

using test::cadeau;

Json champion(Json cadeau, std::string equipe, std::string nom, double degats = 0) {
  return Json{{"cadeau", std::move(cadeau)}, {"equipe", equipe}, {"champion", nom}, {"degats", degats}};
}

class Nexus : public ::testing::Test {
 protected:
  Nexus() {
    definirHorloge(horloge_);
    hub_.definirEtats([this](const std::string& id) { return etatPourPages(magasin_, id); });
  }
  ~Nexus() override {
    reprises_.reset();
    definirHorloge(nullptr);
  }

  void poser(const std::string& type, const Json& config, const EtatOverlay& etat = {}) {
    Overlay o;
    o.id = "n";
    o.type = type;
    o.config = config;
    o.etat = etat;
    std::unique_lock g(magasin_.mu);
    magasin_.overlays = {o};
  }
  EtatOverlay etat() {
    std::shared_lock g(magasin_.mu);
    return magasin_.overlays.at(0).etat;
  }
  void donner(const Evt& e) { nexusSurEvt(magasin_, hub_, catalogue_, reprises_->fonction(), e); }
  bool commande(const std::string& op, const std::string& cle = "valeur", double x = 1) {
    std::unique_lock g(magasin_.mu);
    Overlay& o = magasin_.overlays.at(0);
    return commandeNexus(o, o.config, op, cle, nullptr, x, reprises_->fonction());
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  Magasin magasin_{dossier_.chemin()};
  Catalogue catalogue_{dossier_.chemin()};
  test::HubEnregistreur hub_;
  std::unique_ptr<ReprisesNexus> reprises_ = std::make_unique<ReprisesNexus>(magasin_, hub_);
};

TEST_F(Nexus, ChampionsEtDegats) {
  // Deux champions sur la rose : seul le premier attaque ; 5 pièces × 3 sans `degats` : 15.
  poser("nexus-lol", {{"champions",
                       {champion({{"id", 5655}}, "rouge", "ahri"), champion({{"id", 5655}}, "bleu", "zed"),
                        champion({{"id", 7}}, "", "garen", 40)}}});
  donner(cadeau("a", 3, 5, 5655));
  EtatOverlay e = etat();
  EXPECT_EQ(e.valeurs["degatsRouge"], 15);
  EXPECT_EQ(e.valeurs["coupsRouge"], 1);
  EXPECT_EQ(e.valeurs.count("degatsBleu"), 0u);
  ASSERT_EQ(e.fans.size(), 1u);
  EXPECT_EQ(e.fans[0].equipe, "rouge");
  EXPECT_EQ(e.fans[0].champion, "ahri");
  EXPECT_EQ(hub_.types(), std::vector<std::string>{"etat"});
  // `degats` fixé × 2 ; une équipe vide est le côté bleu.
  donner(cadeau("a", 2, 1, 7));
  EXPECT_EQ(etat().valeurs["degatsBleu"], 80);
  // Un cadeau sans champion : rien, rien n'est envoyé.
  donner(cadeau("a", 1, 1, 99));
  EXPECT_TRUE(hub_.prendre().size() == 1u);  // le seul "etat" du cadeau 7
  EXPECT_EQ(etat().valeurs["degatsBleu"], 80);
}

TEST_F(Nexus, TourellesDeLArene) {
  // 1 200 d'un coup sur l'arène : 500 et 500 aux tourelles, 200 au nexus ; les classements prennent 1 200.
  poser("nexus-arene", {{"champions", {champion({{"id", 7}}, "bleu", "jinx", 1200)}}});
  donner(cadeau("a", 1, 1, 7));
  EtatOverlay e = etat();
  EXPECT_EQ(e.valeurs["tour1Bleu"], 500);
  EXPECT_EQ(e.valeurs["tour2Bleu"], 500);
  EXPECT_EQ(e.valeurs["degatsBleu"], 200);
  EXPECT_EQ(e.frappeurs.at(0).coups, 1200);
  EXPECT_EQ(e.fans.at(0).coups, 1200);
  // Sans tourelles ("nexus-lol"), tout va au nexus ; une valeur sous 0 compte pour 0.
  poser("nexus-lol", {{"pvTourelle", -5}, {"champions", {champion({{"id", 7}}, "bleu", "jinx", 900)}}});
  donner(cadeau("a", 1, 1, 7));
  EXPECT_EQ(etat().valeurs["degatsBleu"], 900);
  EXPECT_EQ(etat().valeurs.count("tour1Bleu"), 0u);
}

TEST_F(Nexus, PauseDeLAreneEtReprise) {
  poser("nexus-arene",
        {{"pvTourelle", 0}, {"pv", 100}, {"champions", {champion({{"id", 7}}, "rouge", "vi", 100)}}});
  const int64_t t = horloge_->maintenant();
  donner(cadeau("a", 1, 1, 7));
  EtatOverlay e = etat();
  EXPECT_EQ(e.valeurs["scoreRouge"], 1);
  EXPECT_EQ(e.valeurs["manche"], 1);
  EXPECT_EQ(e.valeurs["reprise"], static_cast<double>(t + 15'400));
  ASSERT_EQ(e.paliers.size(), 1u);
  EXPECT_EQ(e.paliers[0].nom, "rouge");
  EXPECT_EQ(e.paliers[0].img, "vi");
  EXPECT_EQ(e.paliers[0].user->id, "a");
  hub_.prendre();
  // Pendant la pause : l'attaque et "nexus.detruire" ne font rien et rien ne part.
  horloge_->avancer(15'399);
  donner(cadeau("b", 1, 1, 7));
  EXPECT_TRUE(commande("nexus.detruire", "bleu"));
  EXPECT_TRUE(hub_.prendre().empty());
  EXPECT_EQ(etat().valeurs["scoreBleu"], 0);
  EXPECT_EQ(etat().valeurs["degatsRouge"], 0);
  EXPECT_FALSE(reprises_->tache().passerSiEchue());
  // À l'heure, la tâche relance une manche et pousse l'état.
  horloge_->avancer(1);
  EXPECT_TRUE(reprises_->tache().passerSiEchue());
  EXPECT_EQ(etat().valeurs.count("reprise"), 0u);
  EXPECT_EQ(hub_.types(), std::vector<std::string>{"etat"});

  // "nexus.manche" pendant une pause l'annule ; la tâche ne trouve plus sa reprise et ne fait rien.
  donner(cadeau("a", 1, 1, 7));
  ASSERT_GT(etat().valeurs["reprise"], 0);
  EXPECT_TRUE(commande("nexus.manche"));
  EXPECT_EQ(etat().valeurs.count("reprise"), 0u);
  hub_.prendre();
  horloge_->avancer(15'400);
  EXPECT_TRUE(reprises_->tache().passerSiEchue());
  EXPECT_TRUE(hub_.prendre().empty());
  // Une pause passée sans tâche est levée par la première attaque qui suit.
  donner(cadeau("a", 1, 1, 7));
  horloge_->avancer(20'000);
  reprises_ = std::make_unique<ReprisesNexus>(magasin_, hub_);  // la tâche perdue
  donner(cadeau("a", 1, 1, 7));
  EXPECT_EQ(etat().valeurs["scoreRouge"], 4);
}

TEST_F(Nexus, ObjectifEtCommandes) {
  poser("nexus-lol", {{"pv", 10}, {"objectif", 3}});
  // Une clé autre que "rouge" ("valeur", la clé par défaut) attaque pour le bleu.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(commande("nexus.attaquer", "valeur", 10));
  EtatOverlay e = etat();
  EXPECT_EQ(e.valeurs["scoreBleu"], 3);
  EXPECT_EQ(e.valeurs["fini"], 1);
  EXPECT_EQ(e.valeurs.count("reprise"), 0u);  // pas de pause hors de l'arène
  // Match fini : attaques ignorées jusqu'à "nexus.manche", qui repart de zéro.
  EXPECT_TRUE(commande("nexus.attaquer", "rouge", 50));
  EXPECT_EQ(etat().valeurs["degatsRouge"], 0);
  EXPECT_TRUE(commande("nexus.detruire", "rouge"));
  EXPECT_EQ(etat().valeurs["scoreRouge"], 0);
  EXPECT_TRUE(commande("nexus.manche"));
  e = etat();
  EXPECT_EQ(e.valeurs["scoreBleu"], 0);
  EXPECT_EQ(e.valeurs["fini"], 0);
  EXPECT_TRUE(e.fans.empty());
  EXPECT_TRUE(commande("nexus.detruire", "rouge"));
  EXPECT_EQ(etat().valeurs["scoreRouge"], 1);
  EXPECT_EQ(etat().paliers.back().img, "");
  EXPECT_TRUE(commande("nexus.zero"));
  e = etat();
  EXPECT_TRUE(e.valeurs.empty());
  EXPECT_TRUE(e.paliers.empty());
  EXPECT_FALSE(commande("nexus.danser"));
}

TEST_F(Nexus, ListeDesNexusDetruits) {
  poser("nexus-lol", {{"pv", 1}});
  // 45 joueurs dans la manche : `joueurs` en garde 40, `equipe` 5 du côté qui marque.
  {
    std::unique_lock g(magasin_.mu);
    Overlay& o = magasin_.overlays[0];
    for (int i = 0; i < 45; ++i) {
      Utilisateur u = test::spectateur("p" + std::to_string(i));
      // Des coups sans dégâts au nexus : les tourelles les prennent.
      o.config["pvTourelle"] = 1e9;
      attaquerNexus(o, o.config, i % 2 ? "rouge" : "bleu", "", &u, 100 - i, nullptr);
    }
    o.config["pvTourelle"] = 0;
    for (int i = 0; i < 31; ++i) detruireNexus(o, o.config, "rouge", "", nullptr, nullptr);
  }
  EtatOverlay e = etat();
  ASSERT_EQ(e.paliers.size(), 30u);
  EXPECT_EQ(e.paliers.front().etape, 2);
  EXPECT_EQ(e.paliers.back().etape, 31);
  // Le premier nexus détruit (tombé de la liste) avait les joueurs ; le second déjà plus.
  EXPECT_TRUE(e.paliers.front().joueurs.empty());
  Overlay o;
  o.type = "nexus-lol";
  for (int i = 0; i < 45; ++i) {
    Utilisateur u = test::spectateur("p" + std::to_string(i));
    ajouterDans(o.etat.frappeurs, 60, &u, i % 2 ? "rouge" : "bleu", "", 100 - i);
  }
  detruireNexus(o, o.config, "rouge", "", nullptr, nullptr);
  const Palier& p = o.etat.paliers.at(0);
  EXPECT_EQ(p.joueurs.size(), 40u);
  ASSERT_EQ(p.equipe.size(), 5u);
  EXPECT_EQ(p.equipe[0].id, "p1");
  EXPECT_EQ(p.equipe[4].id, "p9");
  EXPECT_FALSE(p.user);
  EXPECT_TRUE(o.etat.frappeurs.empty());
}

// Une pause enregistrée avant l'arrêt reprend seule après le chargement, une heure passée tout de suite.
TEST_F(Nexus, PausesEnregistreesRearmeesAuDemarrage) {
  const int64_t t = horloge_->maintenant();
  EtatOverlay pause;
  pause.valeurs = {{"reprise", static_cast<double>(t - 1'000)}, {"scoreBleu", 1}, {"degatsBleu", 0}};
  poser("nexus-arene", {}, pause);
  {
    std::unique_lock g(magasin_.mu);
    Overlay autre = magasin_.overlays[0];
    autre.id = "lol";
    autre.type = "nexus-lol";  // hors de l'arène : pas de reprise
    autre.etat.valeurs["reprise"] = static_cast<double>(t + 5'000);
    Overlay plusTard = magasin_.overlays[0];
    plusTard.id = "tard";
    plusTard.etat.valeurs["reprise"] = static_cast<double>(t + 5'000);
    magasin_.overlays.push_back(autre);
    magasin_.overlays.push_back(plusTard);
  }
  reprises_->armerEnregistrees();
  EXPECT_TRUE(reprises_->tache().passerSiEchue());
  EXPECT_EQ(etat().valeurs.count("reprise"), 0u);
  EXPECT_EQ(etat().valeurs["scoreBleu"], 1);
  // "nexus.detruire" marche de nouveau.
  EXPECT_TRUE(commande("nexus.detruire", "bleu"));
  EXPECT_EQ(etat().valeurs["scoreBleu"], 2);
  horloge_->avancer(5'000);
  hub_.prendre();
  EXPECT_TRUE(reprises_->tache().passerSiEchue());
  std::vector<std::string> ids;
  for (const auto& envoi : hub_.prendre()) ids.push_back(envoi.cle);
  // "n" a une nouvelle pause de 15,4 s, pas encore finie.
  EXPECT_EQ(ids, std::vector<std::string>{"tard"});
}

}  // namespace
}  // namespace kyv
