// Icône près de l'horloge à travers la fausse plateforme : bulles, retour
// d'un hôte, menu, et les coupes des textes à la taille de leurs champs.
#include "shell/icone_barre.h"

#include <gtest/gtest.h>

#include "fakes/barre.h"
#include "fakes/plateforme.h"

namespace kyv {
namespace {

using plateforme::Barre;
using plateforme::DonneesIcone;

// Unités UTF-16 d'un texte UTF-8.
size_t unites(const std::string& s) {
  // Expects valid UTF-8. Continuation bytes (10xxxxxx) are skipped, so each character counts once
  // at its lead byte. A lead of F0 or more means a surrogate pair: 🎁 is four bytes and two units,
  // é is two bytes and one unit.
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// Counts copies, not bytes: 254 times "é" gives 508 bytes but 254 UTF-16 units. Zero or a negative
// count gives an empty string.
std::string repeter(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The limit counts UTF-16 units and a pair is never split. With a limit of 62, 61 letters plus the
// emoji would need 63, so the whole emoji goes and 61 units remain; 60 letters plus the emoji make
// exactly 62 and only the "b" is lost.
TEST(CoupeUtf16, CaracteresEntiersSeulement) {
  const std::string emoji = "\xF0\x9F\x8E\x81";  // 🎁, deux unités
  struct Cas {
    const char* nom;
    std::string texte;
    size_t unites;
    std::string attendu;
  } table[] = {
      {"titre de 100 caractères", repeter("a", 100), unitesTitreBulle, repeter("a", 62)},
      {"texte de 300 caractères", repeter("é", 300), unitesTexteBulle, repeter("é", 254)},
      {"emoji à cheval sur la coupe", repeter("a", 61) + emoji + "b", unitesTitreBulle, repeter("a", 61)},
      {"emoji qui tient juste", repeter("a", 60) + emoji + "b", unitesTitreBulle, repeter("a", 60) + emoji},
      {"texte court intact", "Salut " + emoji, unitesTitreBulle, "Salut " + emoji},
      {"vide", "", unitesTitreBulle, ""},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(couperUtf16(c.texte, c.unites), c.attendu);
  }
  // La bulle d'aide : titre puis " — en marche (overlays et règles actifs)", au plus 127 unités.
  EXPECT_EQ(texteBulleIcone("SOLK"), "SOLK — en marche (overlays et règles actifs)");
  // The 120 letters leave 7 units of the 127, filled by " — en m". The dash takes three bytes but
  // one unit, so a cut counted in bytes would stop earlier.
  const std::string long_ = texteBulleIcone(repeter("T", 120));
  EXPECT_EQ(unites(long_), 127u);
  EXPECT_EQ(long_, repeter("T", 120) + " — en m");
}

// The bar's calls and the callbacks can be gathered in one list, ordre, which lets a test check
// their relative order.
class Icone : public ::testing::Test {
 protected:
  // Not done in SetUp, because several tests must first tell the fake bar how to answer the start
  // or the first add.
  void demarrer() {
    icone.iconeBarre([this] { ordre.push_back("quitter"); }, "SOLK");
  }

  test::FaussePlateforme p;
  std::vector<std::string> ordre;
  // The search callback reads fenetre only when it runs, so it may refer to a member declared
  // after icone.
  IconeBarre icone{{p.barre, p.processus,
                    [this] {
                      ordre.push_back("chercher la fenêtre");
                      return fenetre;
                    },
                    [this] { ordre.push_back("fermer la fenêtre"); }}};
  bool fenetre = false;
};

TEST_F(Icone, FicheDeLIconeEtMenu) {
  demarrer();
  ASSERT_TRUE(icone.montree());
  ASSERT_EQ(p.barre.noms(), std::vector<std::string>{"ajouter"});
  const DonneesIcone d = icone.donnees();
  // The record kept by the icon must be the very one handed to the bar.
  EXPECT_EQ(d, p.barre.appels[0].donnees);
  EXPECT_EQ(d.taille, sizeof(DonneesIcone));
  EXPECT_EQ(d.id, 1u);
  EXPECT_EQ(d.drapeaux, 7u);
  EXPECT_EQ(d.messageRappel, 0x8001u);
  EXPECT_NE(d.fenetre, 0u);
  EXPECT_EQ(d.bulle, "SOLK — en marche (overlays et règles actifs)");
  EXPECT_EQ(d.menuOuvrir, "Ouvrir SOLK");
  EXPECT_EQ(d.menuQuitter, "Quitter SOLK");
  EXPECT_TRUE(d.info.empty() && d.titreInfo.empty());
}

TEST_F(Icone, UneBulleAvantLIconeMontreeRendFauxSansRienAppeler) {
  EXPECT_FALSE(icone.bulleWindows("Titre", "Texte"));  // rien de lancé
  // Un hôte qui ne l'a pas encore prise : en attente.
  p.barre.ajouts = {Barre::Ajout::enAttente};
  // The planned answer has to be in place before this call, since starting performs the add at
  // once.
  demarrer();
  EXPECT_FALSE(icone.montree());
  EXPECT_FALSE(icone.bulleWindows("Titre", "Texte"));
  EXPECT_EQ(p.barre.noms(), std::vector<std::string>{"ajouter"});
  // L'hôte la prend : les bulles passent.
  p.barre.rappels.etat(true, "hôte");
  // The host's late acceptance alone turns the icon to shown: the list below holds no second
  // "ajouter".
  EXPECT_TRUE(icone.montree());
  EXPECT_TRUE(icone.bulleWindows("Titre", "Texte"));
  EXPECT_EQ(p.barre.noms(), (std::vector<std::string>{"ajouter", "modifier"}));
}

// A failed start is final for this object: even a direct poserIcone sends no add to the bar.
TEST_F(Icone, SansEcranNiIconeNiBulle) {
  p.barre.erreurDemarrage = "aucun affichage graphique";
  demarrer();
  EXPECT_FALSE(icone.montree());
  EXPECT_FALSE(icone.bulleWindows("Titre", "Texte"));
  icone.poserIcone();
  EXPECT_TRUE(p.barre.noms().empty());
}

TEST_F(Icone, UnHoteQuiRevientLaRemetAussitot) {
  struct Cas {
    const char* nom;
    Barre::Ajout nouvelAjout;
    bool montreeApres;
  } table[] = {
      {"ajout accepté", Barre::Ajout::montre, true},
      {"ajout refusé : jusqu'au prochain retour", Barre::Ajout::refuse, false},
      {"ajout en attente de l'hôte", Barre::Ajout::enAttente, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.nom);
    // A fresh platform per row, so the expected pair of adds is not mixed with calls from the
    // previous row.
    test::FaussePlateforme pf;
    IconeBarre i{{pf.barre, pf.processus, {}, {}}};
    i.iconeBarre([] {}, "SOLK");
    ASSERT_TRUE(i.montree());
    // Set after the first add was accepted, so this answer applies to the add caused by the host's
    // return.
    pf.barre.ajouts = {c.nouvelAjout};
    pf.barre.rappels.etat(false, "hôte relancé");
    EXPECT_EQ(i.montree(), c.montreeApres);
    EXPECT_EQ(pf.barre.noms(), (std::vector<std::string>{"ajouter", "ajouter"}));
    EXPECT_EQ(i.bulleWindows("T", "x"), c.montreeApres);
  }
}

TEST_F(Icone, UneBulleLaisseLaFicheIntacte) {
  demarrer();
  const DonneesIcone avant = icone.donnees();
  const std::string titre = repeter("t", 100), texte = repeter("x", 300);
  EXPECT_TRUE(icone.bulleWindows(titre, texte));
  EXPECT_EQ(icone.donnees(), avant);
  ASSERT_EQ(p.barre.appels.size(), 2u);
  // A reference into the call list, so it is read before the next bubble, which may lengthen that
  // list. The bubble carries only the nifInfo flag, while the stored record keeps its own flags
  // and empty info fields.
  const DonneesIcone& b = p.barre.appels[1].donnees;
  EXPECT_EQ(b.drapeaux, DonneesIcone::nifInfo);
  EXPECT_EQ(b.titreInfo, repeter("t", 62));
  EXPECT_EQ(b.info, repeter("x", 254));
  EXPECT_EQ(b.drapeauxInfo, DonneesIcone::niifUtilisateur | DonneesIcone::niifGrandeIcone);
  EXPECT_EQ(b.bulle, avant.bulle);
  // Refusée par le système : faux, la fiche toujours intacte.
  p.barre.bulleAcceptee = false;
  EXPECT_FALSE(icone.bulleWindows("T", "x"));
  EXPECT_EQ(icone.donnees(), avant);
}

TEST_F(Icone, QuitterRetireFermePuisQuitte) {
  demarrer();
  // Installed after the start, so "ajouter" stays out of ordre. The icon must leave before the
  // window closes, and the quit callback comes last.
  p.barre.journal = [this](const std::string& quoi) { ordre.push_back(quoi); };
  p.barre.rappels.commande(Barre::commandeQuitter);
  EXPECT_EQ(ordre, (std::vector<std::string>{"supprimer", "fermer la fenêtre", "quitter"}));
  EXPECT_FALSE(icone.montree());
  // Pour de bon : un hôte qui revient ne la remet pas, l'arrêt ne trouve rien à retirer.
  p.barre.rappels.etat(true, "hôte");
  icone.retirerIcone();
  EXPECT_FALSE(icone.montree());
  EXPECT_EQ(p.barre.noms(), (std::vector<std::string>{"ajouter", "supprimer"}));
  EXPECT_FALSE(icone.bulleWindows("T", "x"));
}

// The menu command looks for a window each time. When one is found nothing is launched; otherwise
// the program starts itself again with no arguments.
TEST_F(Icone, OuvrirRameneLaFenetreSinonLanceUnProcessusDeFenetre) {
  demarrer();
  p.processus.cheminExecutable = "/opt/kyv/kyv";
  fenetre = true;
  p.barre.rappels.commande(Barre::commandeOuvrir);
  EXPECT_TRUE(p.processus.lancements.empty());
  fenetre = false;
  p.barre.rappels.commande(Barre::commandeOuvrir);
  ASSERT_EQ(p.processus.lancements.size(), 1u);
  EXPECT_EQ(p.processus.lancements[0].executable, "/opt/kyv/kyv");
  EXPECT_TRUE(p.processus.lancements[0].arguments.empty());
  EXPECT_EQ(ordre, (std::vector<std::string>{"chercher la fenêtre", "chercher la fenêtre"}));
}

}  // namespace
}  // namespace kyv
