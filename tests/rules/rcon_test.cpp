#include "fakes/rcon.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aides/requete_page.h"
#include "platform/secrets.h"
#include "rules/banc_regles.h"
#include "rules/execution.h"
#include "rules/rcon.h"

namespace kyv::test {
namespace {

// Le client RCON du Systeme pointé vers un faux serveur Minecraft.
class ClientRCON : public BancRegles {
 protected:
  // Un port où rien n'écoute plus.
  static int portMort() {
    int port;
    {
      FauxRCON f("x");
      port = f.port();
    }
    return port;
  }
};

TEST(PaquetRCON, FormatPetitBoutiste) {
  EXPECT_EQ(paquetRCON(1, rconIdentification, "mdp"), FauxRCON::paquet(1, 3, "mdp"));
  std::string p = paquetRCON(2, rconCommande, "");
  ASSERT_EQ(p.size(), 14u);
  EXPECT_EQ(p.substr(0, 4), std::string("\x0a\0\0\0", 4)) << "taille = 10 + charge";
  EXPECT_EQ(p.substr(4, 8), std::string("\x02\0\0\0\x02\0\0\0", 8));
  EXPECT_EQ(p.substr(12), std::string("\0\0", 2));
}

TEST_F(ClientRCON, ReactionSIdentifieEtEnvoieLaCommandeNettoyee) {
  FauxRCON faux("mdp-mc");
  pointerVers("rcon", faux.port(), "mdp-mc");
  Evt e = chat("x", "salut");
  // Un pseudo hostile : il tente de fermer le texte et d'enchaîner une commande.
  e.user->nick = "Bob\"; op @a [x] {y}\\\n§";
  Json reaction = {{"type", "rcon"}, {"commande", "/tellraw @a \"{pseudo} a rejoint\""}};

  EXPECT_EQ(executerReaction(sys().contexteRegles, reaction, e, 1), std::nullopt);

  EXPECT_EQ(faux.identifications(), std::vector<std::string>{"mdp-mc"});
  // Le texte du streamer reste tel quel ; seule la valeur insérée est nettoyée.
  EXPECT_EQ(faux.commandes(), std::vector<std::string>{"tellraw @a \"Bob op a x y a rejoint\""});
}

TEST_F(ClientRCON, PreparationDeLaCommande) {
  FauxRCON faux("m");
  pointerVers("rcon", faux.port(), "m");
  struct Cas {
    const char* texte;
    std::optional<std::string> erreur;
    const char* envoyee;  // nullptr : rien n'est envoyé
  };
  for (const Cas& c : std::vector<Cas>{
           {"   ", "aucune commande", nullptr},
           {" / ", "aucune commande", nullptr},
           {"/say bonjour", std::nullopt, "say bonjour"},
           {"  /  list ", std::nullopt, "list"},
           {"//x", std::nullopt, "/x"},  // un seul "/" retiré
       }) {
    auto avant = faux.commandes().size();
    EXPECT_EQ(sys().rcon.commande(c.texte), c.erreur) << c.texte;
    auto apres = faux.commandes();
    if (c.envoyee) {
      ASSERT_EQ(apres.size(), avant + 1) << c.texte;
      EXPECT_EQ(apres.back(), c.envoyee);
    } else {
      EXPECT_EQ(apres.size(), avant) << c.texte;
    }
  }
  EXPECT_EQ(faux.identifications().size(), 3u) << "une connexion par commande";
}

TEST_F(ClientRCON, MotDePasseRefuseNEnvoieRien) {
  FauxRCON faux("le-bon");
  for (const char* essai : {"le-mauvais", ""}) {
    pointerVers("rcon", faux.port(), essai);
    EXPECT_EQ(sys().rcon.commande("op Bob"), "mot de passe RCON refusé") << essai;
  }
  EXPECT_EQ(faux.identifications(), (std::vector<std::string>{"le-mauvais", ""}));
  EXPECT_TRUE(faux.commandes().empty());
}

TEST_F(ClientRCON, ServeurAbsentOuIllisible) {
  const std::string muet = "le serveur Minecraft ne répond pas (RCON)";
  pointerVers("rcon", portMort(), "m");
  EXPECT_EQ(sys().rcon.commande("list"), muet) << "rien n'écoute";

  // Une taille d'en-tête hors de 10 à 1 Mio : pas de réponse.
  for (int32_t taille : {4, 2'000'000}) {
    FauxRCON faux("m", {.tailleLogin = taille});
    pointerVers("rcon", faux.port(), "m");
    EXPECT_EQ(sys().rcon.commande("list"), muet) << taille;
    EXPECT_TRUE(faux.commandes().empty());
  }

  // Réglages hors bornes : même échec, sans attente.
  sys().magasin.changerReglages({{"plugins", {{"rcon", {{"port", 70000}}}}}});
  EXPECT_EQ(sys().rcon.commande("list"), muet);
}

// Une rafale de réactions vers un serveur qui vient d'échouer ne refait pas
// l'essai entier à chaque fois ; à l'arrêt, plus rien ne part.
TEST_F(ClientRCON, EchecRecentEtArretNeFontPasAttendre) {
  const std::string muet = "le serveur Minecraft ne répond pas (RCON)";
  FauxRCON faux("m", {.tailleLogin = 4});
  pointerVers("rcon", faux.port(), "m");
  EXPECT_EQ(sys().rcon.commande("list"), muet);
  EXPECT_EQ(faux.identifications().size(), 1u);
  EXPECT_EQ(sys().rcon.commande("list"), muet);
  EXPECT_EQ(faux.identifications().size(), 1u) << "réessayé dans les 2 s";
  avancer(2'000);
  EXPECT_EQ(sys().rcon.commande("list"), muet);
  EXPECT_EQ(faux.identifications().size(), 2u);

  avancer(2'000);
  sys().executeur.arreter();
  EXPECT_EQ(sys().rcon.commande("list"), "SOLK s'arrête : commande RCON abandonnée");
  EXPECT_EQ(faux.identifications().size(), 2u);
}

TEST_F(ClientRCON, ServeurMuetRendLaMainApresSonDelai) {
  FauxRCON faux("m", {.muet = true});
  pointerVers("rcon", faux.port(), "m");
  EXPECT_EQ(sys().rcon.commande("list"), "le serveur Minecraft ne répond pas (RCON)");
}

// La route de test de la page : vide = "list", échec en 400 avec le texte.
class RouteRCON : public ClientRCON {
 protected:
  Reponse poster(const std::string& corps) { return routes_.servir("POST", "/api/rcon/tester", corps); }

  RoutesDePage routes_{sys()};
};

TEST_F(RouteRCON, TesterEnvoieLaCommandeOuList) {
  FauxRCON faux("m");
  pointerVers("rcon", faux.port(), "m");
  for (const char* corps : {"{}", "illisible", R"({"commande":""})", R"({"Commande":"/say test"})"}) {
    Reponse r = poster(corps);
    EXPECT_EQ(r.statut(), 200) << corps << " " << r.corps();
    EXPECT_EQ(Json::parse(r.corps()), Json({{"ok", true}}));
  }
  EXPECT_EQ(faux.commandes(), (std::vector<std::string>{"list", "list", "list", "say test"}));

  pointerVers("rcon", faux.port(), "faux");
  Reponse r = poster(R"({"commande":"list"})");
  EXPECT_EQ(r.statut(), 400);
  EXPECT_EQ(Json::parse(r.corps()), Json({{"erreur", "mot de passe RCON refusé"}}));
}

}  // namespace
}  // namespace kyv::test
