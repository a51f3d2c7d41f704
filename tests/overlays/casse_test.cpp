// Jeu « casse la structure » et classement des frappeurs, sous horloge
// manuelle : coups et casses par les cadeaux, lots, « rester », commandes,
// liste des casses bornée, égalités et capacité du classement.
#include "overlays/casse.h"

#include <gtest/gtest.h>

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/hub_enregistreur.h"
#include "core/horloge.h"
#include "overlays/commandes.h"
#include "rules/banc_regles.h"

namespace kyv {
namespace {

using test::cadeau;

class Casse : public ::testing::Test {
 protected:
  Casse() {
    definirHorloge(horloge_);
    hub_.definirEtats([this](const std::string& id) { return etatPourPages(magasin_, id); });
  }
  ~Casse() override { definirHorloge(nullptr); }

  // Un overlay "c" de ce type et de cette configuration, seul dans le magasin.
  void poser(const Json& config, const std::string& type = "casse-structure") {
    Overlay o;
    o.id = "c";
    o.type = type;
    o.config = config;
    std::unique_lock g(magasin_.mu);
    magasin_.overlays = {o};
  }
  EtatOverlay etat() {
    std::shared_lock g(magasin_.mu);
    return magasin_.overlays.at(0).etat;
  }
  void donner(const Evt& e) { casseSurEvt(magasin_, hub_, e); }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  Magasin magasin_{dossier_.chemin()};
  test::HubEnregistreur hub_;
};

TEST_F(Casse, CadeauxQuiFrappentEtCassent) {
  struct Cas {
    std::string nom;
    Json config;
    std::vector<Evt> cadeaux;
    double degats, coups, casses, solidite;
    size_t etats;  // messages "etat" envoyés
  };
  const Cas table[] = {
      {"0 pièce × 0 : 1", {{"solidite", 10}}, {cadeau("a", 0, 0)}, 1, 1, 0, 10, 1},
      {"lot au-dessus de la solidité",
       {{"solidite", 100}, {"cadeauLot", {{"coins", 500}}}},
       {cadeau("a", 1, 499)},
       499,
       1,
       0,
       500,
       1},
      {"sans configuration : 5000", Json::object(), {cadeau("a", 1, 4999)}, 4999, 1, 0, 5000, 1},
      // L'excédent ne passe pas à la structure suivante.
      {"casse sans report", {{"solidite", 100}}, {cadeau("a", 3, 50)}, 0, 0, 1, 100, 1},
      {"deux cadeaux", {{"solidite", 100}}, {cadeau("a", 1, 60), cadeau("b", 1, 60)}, 0, 0, 1, 100, 2},
      {"rester : les cadeaux après la casse ne font rien",
       {{"solidite", 10}, {"apres", "rester"}},
       {cadeau("a", 1, 10), cadeau("a", 1, 10), cadeau("a", 1, 10)},
       0,
       0,
       1,
       10,
       1},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.nom);
    poser(c.config);
    hub_.prendre();
    for (const Evt& e : c.cadeaux) donner(e);
    EtatOverlay e = etat();
    EXPECT_EQ(e.valeurs["degats"], c.degats);
    EXPECT_EQ(e.valeurs["coups"], c.coups);
    EXPECT_EQ(e.valeurs["casses"], c.casses);
    EXPECT_EQ(e.valeurs["solidite"], c.solidite);
    EXPECT_EQ(hub_.types(), std::vector<std::string>(c.etats, "etat"));
  }
  // Un autre type d'overlay, un événement sans cadeau : rien.
  poser({{"solidite", 10}}, "compteur");
  donner(cadeau("a", 1, 5));
  Evt chat = test::chat("a", "x");
  donner(chat);
  EXPECT_TRUE(etat().valeurs.empty());
  EXPECT_TRUE(hub_.prendre().empty());
}

TEST_F(Casse, CasseEnregistreeEtRester) {
  poser({{"solidite", 100}, {"cadeauLot", {{"name", "Lion"}, {"coins", 50}}}, {"apres", "rester"}});
  donner(cadeau("a", 1, 30));
  donner(cadeau("b", 1, 40));
  donner(cadeau("a", 1, 10));
  donner(cadeau("c", 1, 35));  // casse : c a le dernier coup
  EtatOverlay e = etat();
  ASSERT_EQ(e.paliers.size(), 1u);
  const Palier& p = e.paliers[0];
  EXPECT_EQ(p.etape, 1);
  EXPECT_EQ(p.nom, "Lion");
  EXPECT_EQ(p.quoi, "casse");
  ASSERT_TRUE(p.user);
  EXPECT_EQ(p.user->id, "c");
  EXPECT_EQ(p.ts, horloge_->maintenant());
  // Le classement lu avant d'être vidé, dernier coup compris : b 40, a 40 (arrivé après), c 35.
  std::vector<std::string> equipe;
  for (const Utilisateur& u : p.equipe) equipe.push_back(u.id);
  EXPECT_EQ(equipe, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(e.frappeurs.empty());
  EXPECT_EQ(e.valeurs["fini"], 1);

  // Fini : "casse.casser" ne fait rien ; "casse.remettre" relève une structure et garde les casses.
  std::unique_lock g(magasin_.mu);
  Overlay& o = magasin_.overlays[0];
  EXPECT_TRUE(commandeCasse(o, o.config, "casse.casser", nullptr, 0));
  EXPECT_EQ(o.etat.paliers.size(), 1u);
  EXPECT_TRUE(commandeCasse(o, o.config, "casse.frapper", nullptr, 500));
  EXPECT_EQ(o.etat.valeurs["degats"], 0);
  EXPECT_TRUE(commandeCasse(o, o.config, "casse.remettre", nullptr, 0));
  EXPECT_EQ(o.etat.valeurs["fini"], 0);
  EXPECT_EQ(o.etat.valeurs["solidite"], 100);
  EXPECT_EQ(o.etat.paliers.size(), 1u);
  EXPECT_FALSE(commandeCasse(o, o.config, "casse.danser", nullptr, 0));
  // Une casse par commande sans spectateur : pas de `user`.
  EXPECT_TRUE(commandeCasse(o, o.config, "casse.casser", nullptr, 0));
  EXPECT_FALSE(o.etat.paliers.back().user);
  EXPECT_EQ(o.etat.paliers.back().etape, 2);
  // "casse.zero" oublie tous les gagnants.
  EXPECT_TRUE(commandeCasse(o, o.config, "casse.zero", nullptr, 0));
  EXPECT_TRUE(o.etat.paliers.empty());
  EXPECT_EQ(o.etat.valeurs["casses"], 0);
  EXPECT_EQ(o.etat.valeurs["fini"], 0);
}

TEST_F(Casse, VingtEtUniemeCasseFaitTomberLaPlusAncienne) {
  Overlay o;
  o.config = {{"lot", 12}};
  for (int i = 0; i < 21; ++i) commandeCasse(o, o.config, "casse.casser", nullptr, 0);
  ASSERT_EQ(o.etat.paliers.size(), 20u);
  EXPECT_EQ(o.etat.paliers.front().etape, 2);
  EXPECT_EQ(o.etat.paliers.back().etape, 21);
  EXPECT_EQ(o.etat.paliers.back().nom, "12");
  EXPECT_EQ(o.etat.valeurs["solidite"], 5000);
}

TEST_F(Casse, ClassementDesFrappeurs) {
  auto u = [](std::string id, std::string unique = "") {
    Utilisateur v;
    v.id = std::move(id);
    v.unique = unique;
    v.nick = "N";
    v.niveau = 30;
    v.mod = true;
    return v;
  };
  auto ids = [](const std::vector<Frappeur>& b) {
    std::vector<std::string> r;
    for (const Frappeur& f : b)
      r.push_back((f.user.id.empty() ? f.user.unique : f.user.id) + ":" +
                  std::to_string(static_cast<int>(f.coups)));
    return r;
  };
  auto ajouter = [](std::vector<Frappeur>& b, Utilisateur v, const std::string& eq, const std::string& ch,
                    double x) { ajouterDans(b, 60, &v, eq, ch, x); };
  std::vector<Frappeur> b;
  // À égalité, qui y était le premier reste devant ; plus haut strictement, on passe.
  ajouter(b, u("a"), "", "", 5);
  ajouter(b, u("b"), "", "", 5);
  EXPECT_EQ(ids(b), (std::vector<std::string>{"a:5", "b:5"}));
  ajouter(b, u("b"), "", "", 1);
  EXPECT_EQ(ids(b), (std::vector<std::string>{"b:6", "a:5"}));
  // Copie mince : ni drapeaux ni niveaux.
  EXPECT_FALSE(b[0].user.mod);
  EXPECT_EQ(b[0].user.niveau, 0);
  // Sans id : le pseudo unique ; sans l'un ni l'autre, ou sans montant : rien.
  ajouter(b, u("", "zed"), "", "", 2);
  ajouter(b, u("", "zed"), "", "", 2);
  ajouter(b, u(""), "", "", 9);
  ajouterDans(b, 60, nullptr, "", "", 9);
  ajouter(b, u("a"), "", "", 0);
  EXPECT_EQ(ids(b), (std::vector<std::string>{"b:6", "a:5", "zed:4"}));
  // Une entrée par équipe ; le champion suit le dernier coup qui en donne un.
  std::vector<Frappeur> n;
  ajouter(n, u("a"), "bleu", "ahri", 1);
  ajouter(n, u("a"), "rouge", "", 2);
  ajouter(n, u("a"), "bleu", "", 2);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].equipe, "bleu");
  EXPECT_EQ(n[0].champion, "ahri");
  // Le 61e frappeur, plus petit que tous, n'est pas gardé ; plus grand, il entre et le dernier part.
  std::vector<Frappeur> plein;
  for (int i = 0; i < 60; ++i) ajouter(plein, u("p" + std::to_string(i)), "", "", 100 - i);
  ajouter(plein, u("petit"), "", "", 1);
  ASSERT_EQ(plein.size(), 60u);
  EXPECT_EQ(plein.back().user.id, "p59");
  ajouter(plein, u("grand"), "", "", 1000);
  EXPECT_EQ(plein.front().user.id, "grand");
  EXPECT_EQ(plein.back().user.id, "p58");
  // Égal au dernier (42) : il ne passe pas devant, donc n'entre pas ; juste au-dessus, il le remplace.
  ajouter(plein, u("egal"), "", "", 42);
  EXPECT_EQ(plein.back().user.id, "p58");
  ajouter(plein, u("juste"), "", "", 42.5);
  ASSERT_EQ(plein.size(), 60u);
  EXPECT_EQ(plein[58].user.id, "p57");
  EXPECT_EQ(plein.back().user.id, "juste");
  // Des ids de même longueur qui finissent pareil restent deux spectateurs.
  std::vector<Frappeur> fins;
  ajouter(fins, u("x1"), "", "", 1);
  ajouter(fins, u("y1"), "", "", 2);
  ajouter(fins, u("x1"), "", "", 2);
  EXPECT_EQ(ids(fins), (std::vector<std::string>{"x1:3", "y1:2"}));

  // Un spectateur sans clé ne va pas au classement, mais son coup compte.
  poser({{"solidite", 100}});
  Evt e = cadeau("x", 1, 7);
  e.user->id.clear();
  e.user->unique.clear();
  donner(e);
  EXPECT_EQ(etat().valeurs["degats"], 7);
  EXPECT_TRUE(etat().frappeurs.empty());
}

}  // namespace
}  // namespace kyv
