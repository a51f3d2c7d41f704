// Classeurs de cartes : carte et rareté d'une étape, cartes données à une étape
// atteinte, fichiers (écriture, échec repris, fichier illisible mis de côté),
// album d'un overlay et cartes obtenues par live lues dans les bilans.
#include "overlays/classeurs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "overlays/api_collections.h"
#include "rules/banc_regles.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;
using test::spectateur;

// The name comes from the step's titre or nom, and from the nom of the Palier when the step has
// neither. The key is that name trimmed and lowercased, accents included, while the name itself
// keeps its spaces. A titre of two spaces still wins over "Lion"; trimmed, it leaves nothing, so
// the key becomes "objectif".
TEST(Cartes, CarteDUneEtape) {
  Palier p;
  p.nom = "Lion";
  p.img = "lion.png";
  struct Cas {
    Json etape;
    CarteEtape attendue;
  };
  // The vector is the range expression itself, so it lives until the loop ends and `c` can be a
  // reference into it. The expected values are in the order key, name, image; the image is the
  // step's own if it has one, otherwise the Palier's.
  for (const Cas& c : std::vector<Cas>{
           {{{"titre", "Rose"}}, {"rose", "Rose", "lion.png"}},
           {{{"titre", " rose "}, {"image", "carte.png"}}, {"rose", " rose ", "carte.png"}},
           {{{"nom", "ÉTOILE"}}, {"étoile", "ÉTOILE", "lion.png"}},
           {{{"titre", "  "}}, {"objectif", "  ", "lion.png"}},
           {Json::object(), {"lion", "Lion", "lion.png"}},
       }) {
    CarteEtape r = carteDeEtape(c.etape, p);
    EXPECT_EQ(r.cle, c.attendue.cle) << c.etape.dump();
    EXPECT_EQ(r.nom, c.attendue.nom) << c.etape.dump();
    EXPECT_EQ(r.img, c.attendue.img) << c.etape.dump();
  }
  // With no name on either side the key still isn't empty: it takes the same fallback as a blank
  // titre.
  EXPECT_EQ(carteDeEtape(Json::object(), Palier{}).cle, "objectif");
}

// With "auto" the rarity follows the price of the gift: 499 is still "rare" and 500 is
// "legendaire". A known rarity written in the step is returned as it is. An unknown, empty or
// missing one gives "rare", not "commune".
TEST(Cartes, Rarete) {
  auto auto_ = [](Json cadeau) { return Json{{"rarete", "auto"}, {"cadeau", std::move(cadeau)}}; };
  // seuilRare moves the limit between "commune" and "rare": with 10, a gift of 10 coins is already
  // rare. A value of 0 is not taken as a limit, otherwise 10 and 29 coins would be rare too; the
  // usual limit of 30 stays. The table keeps pointers to these two objects, so they must outlive
  // it.
  const Json seuil10 = {{"seuilRare", 10}}, seuil0 = {{"seuilRare", 0}};
  struct Cas {
    Json etape;
    const Json* config;
    const char* rarete;
  };
  // The price can come from coins, diamond_count or pts, and pts may be text ("700"). A step whose
  // quoi is "likes" does not look at its gift: 99999 coins still give "commune".
  for (const Cas& c : std::vector<Cas>{
           {auto_({{"coins", 1}}), nullptr, "commune"},
           {auto_({{"coins", 30}}), nullptr, "rare"},
           {auto_({{"coins", 499}}), nullptr, "rare"},
           {auto_({{"coins", 500}}), nullptr, "legendaire"},
           {auto_({{"coins", 5000}}), nullptr, "brillante"},
           {auto_({{"coins", 20000}}), nullptr, "ultra"},
           {auto_({{"diamond_count", 600}}), nullptr, "legendaire"},
           {auto_({{"pts", "700"}}), nullptr, "legendaire"},
           {auto_({{"coins", 10}}), &seuil10, "rare"},
           {auto_({{"coins", 10}}), &seuil0, "commune"},
           {auto_({{"coins", 29}}), &seuil0, "commune"},
           {{{"rarete", "auto"}, {"quoi", "likes"}, {"cadeau", {{"coins", 99999}}}}, nullptr, "commune"},
           {{{"rarete", "epique"}}, nullptr, "rare"},
           {{{"rarete", ""}}, nullptr, "rare"},
           {Json::object(), nullptr, "rare"},
           {{{"rarete", "ultra"}}, nullptr, "ultra"},
           {{{"rarete", "commune"}}, nullptr, "commune"},
       })
    EXPECT_EQ(rareteDeEtape(c.etape, c.config), c.rarete) << c.etape.dump();
}

class BancClasseurs : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the clock and the folder already exist.
  // Sending the journal to the temporary folder lets a test read kyv.log there.
  BancClasseurs() {
    definirHorloge(horloge_);
    definirDossierJournal(dossier_.chemin());
  }
  // This body runs before the members are destroyed, so the global clock is put back while
  // horloge_ is still alive.
  ~BancClasseurs() override { definirHorloge(nullptr); }

  static Overlay overlay(const Json& config, const std::string& id = "cc") {
    Overlay o;
    o.id = id;
    o.type = "collection-cartes";
    o.config = config;
    return o;
  }
  // Une étape atteinte par ces spectateurs (le premier la termine).
  static Palier palier(const std::vector<std::string>& qui, const std::string& nom = "Rose") {
    // The first spectator is both `user` and a member of `equipe`, so whoever gives the cards must
    // count them once: {"a", "b"} makes two owners, not three. An empty list leaves `user` unset
    // and `equipe` empty, which is a step without a winner.
    Palier p;
    p.nom = nom;
    p.quoi = "cadeau";
    if (!qui.empty()) p.user = spectateur(qui[0]);
    for (const std::string& q : qui) p.equipe.push_back(utilisateurMince(spectateur(q)));
    return p;
  }
  // Reads the disk, not what classeurs_ holds in memory: a card just given shows up here after
  // sauverClasseurs or vider has written it.
  std::optional<Json> fichier(const std::string& id = "cc") {
    auto o = lireFichier(classeurs_.fichierClasseur(id));
    if (!o) return std::nullopt;
    return decoder(*o);
  }

  // The order of these members matters: classeurs_ is built from the path of dossier_, so the
  // folder must be declared first. It is then also destroyed last of the two.
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  Classeurs classeurs_{dossier_.chemin()};
};

TEST_F(BancClasseurs, DonnerUneCarte) {
  const Json rose = {{"titre", "Rose"}, {"image", "carte.png"}, {"rarete", "ultra"}};
  // "collection" faux : ni carte ni possesseurs.
  EXPECT_FALSE(classeurs_.collectionPalier(overlay({{"collection", false}}), rose, palier({"a"})));
  // The save is asked for on purpose: without it a missing file would prove nothing, since giving
  // a card does not write to disk by itself.
  classeurs_.sauverClasseurs();
  EXPECT_FALSE(fichier());
  // Sans gagnant : rien non plus.
  EXPECT_FALSE(classeurs_.collectionPalier(overlay(Json::object()), rose, palier({})));

  // Absente (ou d'un autre type) : des cartes.
  auto r = classeurs_.collectionPalier(overlay({{"collection", "non"}}), rose, palier({"a", "b"}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nombre, 2);
  ASSERT_EQ(r->premiers.size(), 2u);
  // One second passes between the two gifts so that the dates "premier" and "dernier" can be told
  // apart in the file.
  horloge_->avancer(1000);
  // " rose " gives the key "rose", so this is a second copy of the same card; the Palier's "Autre"
  // is unused because the step has a titre. `nombre` stays at 2 because it counts owners, not
  // copies.
  r = classeurs_.collectionPalier(overlay(Json::object()), {{"titre", " rose "}}, palier({"a"}, "Autre"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nombre, 2);

  classeurs_.sauverClasseurs();
  auto f = fichier();
  ASSERT_TRUE(f);
  // Cards are filed by spectator id, then by card key. The reference points inside `f`, which must
  // stay alive while it is used.
  const Json& carte = (*f)["gens"]["a"]["cartes"]["rose"];
  EXPECT_EQ(carte["n"], 2);
  EXPECT_EQ(carte["premier"], 1'700'000'000'000);
  EXPECT_EQ(carte["dernier"], 1'700'000'001'000);
  EXPECT_EQ(carte["nom"], " rose ");  // le nom de la dernière fois
  // The first gift had an image and the rarity "ultra", the second had neither. The card describes
  // the last gift, so the old image is removed and the rarity returns to the default, while `n`
  // and "premier" carry over.
  EXPECT_FALSE(carte.contains("img"));
  EXPECT_EQ(carte["rarete"], "rare");
  EXPECT_EQ(carte["quoi"], "cadeau");
  EXPECT_EQ((*f)["gens"]["b"]["cartes"]["rose"]["n"], 1);
  EXPECT_EQ((*f)["gens"]["a"]["maj"], 1'700'000'001'000);
  EXPECT_EQ((*f)["overlay"], "cc");
  // Compact, 0644.
  EXPECT_EQ(lireFichier(classeurs_.fichierClasseur("cc"))->find('\n'), std::string::npos);
  // The mask keeps the special bits as well as the nine usual ones, so the comparison is exact:
  // read and write for the owner, read for the others.
  EXPECT_EQ(fs::status(classeurs_.fichierClasseur("cc")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(fs::exists(classeurs_.fichierClasseur("cc") + ".bak"));
}

TEST_F(BancClasseurs, Le501ePossesseurCompteSansEtreListe) {
  const Json rose = {{"titre", "Rose"}};
  std::optional<Classeurs::Possesseurs> r;
  // The clock moves by 1 ms before each gift, so no two owners share a date and the order by age
  // is certain: u0 comes at +1 ms and u500 at +501 ms.
  for (int i = 0; i < 501; ++i) {
    horloge_->avancer(1);
    r = classeurs_.collectionPalier(overlay(Json::object()), rose, palier({"u" + std::to_string(i)}));
  }
  ASSERT_TRUE(r);
  // The count and the list have different limits: 501 owners are counted, but the list stops at
  // 500.
  EXPECT_EQ(r->nombre, 501);
  ASSERT_EQ(r->premiers.size(), 500u);
  EXPECT_EQ(r->premiers.front().id, "u0");   // le plus ancien d'abord
  EXPECT_EQ(r->premiers.back().id, "u499");  // le 501e n'y est pas
}

TEST_F(BancClasseurs, UnEchecDEcritureLaisseLeClasseurAEcrire) {
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), {{"titre", "Rose"}}, palier({"a"})));
  // Un fichier à la place du dossier : l'écriture échoue.
  const std::string dossier = dossier_.chemin() + "/collections";
  // ecrireFichierAtomique returns something true when it fails, hence ASSERT_FALSE for a
  // successful write. The plain file takes the name "collections", so the folder cannot be created
  // there.
  ASSERT_FALSE(ecrireFichierAtomique(dossier, "x"));
  classeurs_.sauverClasseurs();
  // Once the name is free again, the next save has to create the folder itself as well as write
  // the file.
  fs::remove(dossier);
  EXPECT_FALSE(fichier());
  // Sans nouveau changement, la passe suivante l'écrit.
  classeurs_.sauverClasseurs();
  auto f = fichier();
  ASSERT_TRUE(f);
  // Still one copy: the retry writes what memory held and does not give the card a second time.
  EXPECT_EQ((*f)["gens"]["a"]["cartes"]["rose"]["n"], 1);
  // The folder created by the save is 0755, so others can list and enter it but not write in it.
  EXPECT_EQ(fs::status(dossier).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
}

TEST_F(BancClasseurs, UnFichierIllisibleEstMisDeCote) {
  const std::string f = classeurs_.fichierClasseur("cc");
  ASSERT_FALSE(ecrireFichierAtomique(f, "{pas du json"));
  // Giving a card first loads the existing file. As it can't be parsed, it is renamed with its
  // content intact and the classeur starts again empty, so the gift succeeds all the same.
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), {{"titre", "Rose"}}, palier({"a"})));
  EXPECT_EQ(lireFichier(f + ".illisible"), "{pas du json");
  // value_or("") turns a missing journal into a failed search instead of reading an empty
  // optional.
  EXPECT_NE(lireFichier(dossier_.chemin() + "/kyv.log").value_or("").find("classeur illisible mis de côté"),
            std::string::npos);
  classeurs_.sauverClasseurs();
  EXPECT_EQ((*fichier())["gens"]["a"]["cartes"]["rose"]["n"], 1);
}

TEST_F(BancClasseurs, UneEntreeAbimeeNePerdQuElle) {
  // Three kinds of damage: in "a" the card "lion" is a number, "b" is not an object, and "c" has
  // an unreadable user and an unreadable count. The intact card "rose" of "a" must survive its
  // neighbour.
  ASSERT_FALSE(ecrireFichierAtomique(classeurs_.fichierClasseur("cc"), R"({"overlay":"cc","gens":{
    "a": {"user": {"id": "a", "nick": "A"}, "maj": 5, "cartes": {"rose": {"cle": "rose", "nom": "Rose", "n": 3,
          "premier": 1, "dernier": 2}, "lion": 7}},
    "b": "abîmé",
    "c": {"user": 12, "cartes": {"lion": {"cle": "lion", "nom": "Lion", "n": "x", "premier": 4}}}}})"));
  // No card was given beforehand: vue loads the file by itself. "b" is dropped, which leaves "a"
  // and "c".
  Classeurs::Vue v = classeurs_.vue("cc");
  ASSERT_EQ(v.gens.size(), 2u);
  EXPECT_EQ(v.gens[0]["user"]["id"], "a");
  // In the file the cards are an object filed by key; the view gives them as a list, hence the
  // index.
  EXPECT_EQ(v.gens[0]["cartes"][0]["n"], 3);
  // The one "lion" counted here belongs to "c", since the one of "a" was dropped with its bad
  // value.
  EXPECT_EQ(v.nbParCle, (std::map<std::string, int>{{"rose", 1}, {"lion", 1}}));
  // Sans clé de contributeur, le collectionneur ne possède rien aux yeux des étapes.
  Classeur c = classeurDepuis(*decoder(*lireFichier(classeurs_.fichierClasseur("cc"))), "cc");
  // The two counts differ on purpose: the view counts the "lion" of "c", but possesseursDe has to
  // name its owners and "c" has no usable identity.
  EXPECT_EQ(Classeurs::possesseursDe(c, "lion", 10).nombre, 0);
  EXPECT_EQ(Classeurs::possesseursDe(c, "rose", 10).nombre, 1);
}

TEST_F(BancClasseurs, ViderEcritTouteDeSuite) {
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), {{"titre", "Rose"}}, palier({"a"})));
  // No sauverClasseurs follows, so the file read next was written by vider itself. It stays in
  // place with an empty "gens" instead of being deleted.
  classeurs_.vider("cc");
  EXPECT_EQ(fichier(), (Json{{"overlay", "cc"}, {"gens", Json::object()}}));
  // The overlay id becomes a file name: slashes turn into spaces, so this id remains one name
  // directly under collections. An id made of ".." alone is replaced by "overlay".
  EXPECT_EQ(classeurs_.fichierClasseur("a/../b"), dossier_.chemin() + "/collections/a .. b.json");
  EXPECT_EQ(classeurs_.fichierClasseur(".."), dossier_.chemin() + "/collections/overlay.json");
}

class BancAlbum : public BancClasseurs {
 protected:
  void poser(const Json& config) {
    std::unique_lock g(magasin_.mu);
    magasin_.overlays = {overlay(config)};
  }
  Json album() { return albumCollection(liens_, "cc"); }

  Magasin magasin_{dossier_.chemin()};
  std::string enCours_;
  // liens_ refers to magasin_ and classeurs_, so it is declared after them. The lambda reads
  // enCours_ again at each call, which lets a test change the current live between two reads.
  LiensCollections liens_{magasin_, classeurs_, dossier_.chemin(), [this] { return enCours_; }, {}, {}};
};

TEST_F(BancAlbum, UnNomEnDeuxCassesEstUneCarte) {
  // Six steps make five cards, because " rose " has the same key as "Rose". The number is the
  // position in this list counted from 1, so the merged third step leaves a gap: the cards are
  // numbered 1, 2, 4, 5 and 6.
  const Json etapes = {{{"titre", "Lion"}, {"cadeau", {{"img", "lion.png"}}}},
                       {{"titre", "Rose"}, {"rarete", "ultra"}},
                       {{"titre", " rose "}},
                       {{"quoi", "likes"}},
                       {{"cadeau", {{"nom", "Galaxie"}, {"img", "g.png"}}}},
                       {{"quoi", "inconnu"}}};
  poser({{"etapes", etapes}});
  // La carte gagnée à l'étape des likes porte le nom de l'étape atteinte.
  Palier likes = palier({"a"}, "Likes");
  likes.quoi = "likes";
  // This step has no titre, so the key comes from the Palier's "Likes". The album names the same
  // step "Likes" from its quoi; the two keys must agree or the owner would not be found.
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), etapes[3], likes));
  horloge_->avancer(10);
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), etapes[1], palier({"a", "b"})));

  Json a = album();
  ASSERT_EQ(a["cartes"].size(), 5u);
  // Builds the complete object, so an extra field such as "ancienne" on a current card would also
  // fail the comparison.
  auto entree = [](const char* cle, const char* nom, const char* img, const char* rarete, int numero,
                   const char* quoi, int proprietaires) {
    return Json{{"cle", cle},
                {"nom", nom},
                {"img", img},
                {"rarete", rarete},
                {"numero", numero},
                {"quoi", quoi},
                {"proprietaires", proprietaires}};
  };
  EXPECT_EQ(a["cartes"][0], entree("lion", "Lion", "lion.png", "rare", 1, "", 0));
  // The first of the two steps gives the merged card its name, rarity and number.
  EXPECT_EQ(a["cartes"][1], entree("rose", "Rose", "", "ultra", 2, "", 2));
  EXPECT_EQ(a["cartes"][2], entree("likes", "Likes", "", "rare", 4, "likes", 1));
  // Without a titre, the name and the image are taken from the step's gift.
  EXPECT_EQ(a["cartes"][3], entree("galaxie", "Galaxie", "g.png", "rare", 5, "", 0));
  // An unknown quoi without a titre is named after its position, sixth in the list.
  EXPECT_EQ(a["cartes"][4], entree("objectif 6", "Objectif 6", "", "rare", 6, "inconnu", 0));

  // a a deux cartes, la plus ancienne d'abord ; b en a une.
  ASSERT_EQ(a["gens"].size(), 2u);
  EXPECT_EQ(a["gens"][0]["user"]["id"], "a");
  EXPECT_EQ(a["gens"][0]["nb"], 2);
  EXPECT_EQ(a["gens"][0]["cartes"][0]["cle"], "likes");
  EXPECT_EQ(a["gens"][0]["cartes"][1]["cle"], "rose");
  EXPECT_EQ(a["gens"][1]["user"]["id"], "b");
}

TEST_F(BancAlbum, UneEtapeRenommeeLaisseUneAncienneCarte) {
  poser({{"etapes", {{{"titre", "Rose"}}}}});
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), {{"titre", "Rose"}, {"image", "r.png"}},
                                          palier({"a"})));
  horloge_->avancer(5);
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), {{"titre", "Rose"}}, palier({"b"})));
  horloge_->avancer(5);
  ASSERT_TRUE(classeurs_.collectionPalier(overlay(Json::object()), {{"titre", "Lion"}}, palier({"b"})));
  // The steps are replaced after the gifts: "Rose" and "Lion" no longer match a step, but their
  // owners keep them.
  poser({{"etapes", {{{"titre", "Tulipe"}}}}});
  Json a = album();
  ASSERT_EQ(a["cartes"].size(), 3u);
  EXPECT_EQ(a["cartes"][0]["cle"], "tulipe");
  EXPECT_EQ(a["cartes"][0]["proprietaires"], 0);
  EXPECT_EQ(a["cartes"][1]["cle"], "rose");
  EXPECT_EQ(a["cartes"][1]["ancienne"], true);
  // The later copy, won by b, has no image; the album still finds the one carried by a's copy.
  EXPECT_EQ(a["cartes"][1]["img"], "r.png");
  EXPECT_EQ(a["cartes"][1]["proprietaires"], 2);
  // The number is the position of a step, and an old card no longer has one.
  EXPECT_FALSE(a["cartes"][1].contains("numero"));
  EXPECT_EQ(a["cartes"][2]["cle"], "lion");
  // b d'abord : plus de cartes.
  EXPECT_EQ(a["gens"][0]["user"]["id"], "b");
  // Un id sans overlay : les cartes gagnées seules, en anciennes.
  EXPECT_EQ(albumCollection(liens_, "zz"), (Json{{"cartes", Json::array()}, {"gens", Json::array()}}));
  {
    // The inner block releases the lock before album() reads the store.
    std::unique_lock g(magasin_.mu);
    magasin_.overlays.clear();
  }
  // "Tulipe" existed through its step alone, so it goes with the overlay; "Rose" and "Lion" remain
  // because they were won.
  EXPECT_EQ(album()["cartes"].size(), 2u);
}

// Un bilan d'objectifs posé tel quel dans bilans-objectifs/<overlay>/<cle>.json.
void poserBilan(const std::string& donnees, const std::string& overlay, const Json& bilan) {
  // The file is named after the "cle" of the bilan, which must therefore be a string. A failed
  // ASSERT leaves this helper, not the test that called it.
  ASSERT_FALSE(ecrireFichierAtomique(
      donnees + "/bilans-objectifs/" + overlay + "/" + bilan["cle"].get<std::string>() + ".json",
      encoder(bilan)));
}

TEST_F(BancAlbum, CartesObtenuesParLive) {
  // The step's "carte" is the image of the card, while the "img" of a palier is the image of the
  // gift. The two names differ so that a mix-up would show.
  const Json etapes = {{{"nom", "Rose"}, {"carte", "c-rose.png"}, {"rarete", "ultra"}, {"numero", 7}},
                       {{"nom", "Likes"}}};
  const Json rose = {{"etape", 0},       {"nom", "Rose"}, {"img", "g-rose.png"},
                     {"quoi", "cadeau"}, {"ts", 300},     {"user", {{"id", "a"}}}};
  Json roseEquipe = rose;
  roseEquipe["ts"] = 100;
  roseEquipe["equipe"] = {{{"id", "b"}}, {{"id", "c"}}};
  // This gauge has the earliest time, so it would come first in the list if its kind were not left
  // out.
  const Json jauge = {{"etape", 1}, {"nom", "Jauge"}, {"quoi", "jauge-likes"}, {"ts", 50}};
  Json horsListe = rose;
  // The list has two steps, so index 9 points at none: the card is kept, but its rarity, number
  // and image can't be read from a step.
  horsListe["etape"] = 9;
  horsListe["ts"] = 200;
  const std::string d = dossier_.chemin();
  // Le live L1 sur deux overlays : un début à 0 et un positif, le second sans fin.
  poserBilan(d, "ov1",
             {{"cle", "L1"},
              {"live", "L1"},
              {"pseudo", "moi"},
              {"debut", 0},
              {"fin", 900},
              {"nomOverlay", "Un"},
              {"etapes", etapes},
              {"paliers", {rose, jauge}}});
  // Same live key as the first bilan, so both go into one group. Here 0 means "not known": the
  // start becomes 500, not 0, and the end stays at 900.
  poserBilan(d, "ov2",
             {{"cle", "L1"},
              {"live", "L1"},
              {"debut", 500},
              {"fin", 0},
              {"nomOverlay", "Deux"},
              {"etapes", etapes},
              {"paliers", {roseEquipe, horsListe}}});
  // Un live plus récent sans carte (la jauge seule) : le groupe disparaît.
  poserBilan(d, "ov1", {{"cle", "L2"}, {"live", "L2"}, {"debut", 2000}, {"fin", 0}, {"paliers", {jauge}}});
  // Hors live : groupé par sa clé, plus ancien que L1 ; pas d'enCours sans live.
  poserBilan(d, "ov1", {{"cle", "hors-live-20231114"}, {"debut", 400}, {"fin", 0}, {"paliers", {rose}}});
  // Illisibles ou sans clé : sautés.
  ASSERT_FALSE(ecrireFichierAtomique(d + "/bilans-objectifs/ov1/abime.json", "{"));
  ASSERT_FALSE(ecrireFichierAtomique(d + "/bilans-objectifs/ov1/vide.json", R"({"cle":""})"));
  ASSERT_FALSE(ecrireFichierAtomique(d + "/bilans-objectifs/ov1/note.txt", "x"));

  enCours_ = "L1";
  Json r = cartesObtenues(liens_);
  // L2 is the most recent but holds a gauge alone, so it is dropped. L1, started at 500, then
  // comes before the group started at 400.
  ASSERT_EQ(r["lives"].size(), 2u) << r.dump();
  const Json& l1 = r["lives"][0];
  EXPECT_EQ(l1["cle"], "L1");
  EXPECT_EQ(l1["live"], "L1");
  EXPECT_EQ(l1["pseudo"], "moi");
  EXPECT_EQ(l1["debut"], 500);
  EXPECT_EQ(l1["fin"], 900);
  EXPECT_EQ(l1["enCours"], true);
  // The two bilans hold four paliers in all; the gauge is left out.
  ASSERT_EQ(l1["cartes"].size(), 3u);
  // Par heure, la plus ancienne d'abord.
  EXPECT_EQ(l1["cartes"][0], (Json{{"nom", "Rose"},
                                   {"img", "c-rose.png"},
                                   {"cadeau", "g-rose.png"},
                                   {"quoi", "cadeau"},
                                   {"rarete", "ultra"},
                                   {"numero", 7},
                                   {"etape", 0},
                                   {"ts", 100},
                                   {"overlay", "ov2"},
                                   {"nomOverlay", "Deux"},
                                   {"equipe", {{{"id", "b"}}, {{"id", "c"}}}}}));
  EXPECT_EQ(l1["cartes"][1]["ts"], 200);
  EXPECT_EQ(l1["cartes"][1]["rarete"], "rare");  // étape hors de la liste
  EXPECT_EQ(l1["cartes"][1]["numero"], 0);
  EXPECT_EQ(l1["cartes"][1]["img"], "");
  EXPECT_EQ(l1["cartes"][2]["overlay"], "ov1");
  // This palier has no "equipe", so the list is made from its `user` alone.
  EXPECT_EQ(l1["cartes"][2]["equipe"], (Json{{{"id", "a"}}}));
  const Json& hors = r["lives"][1];
  EXPECT_EQ(hors["cle"], "hors-live-20231114");
  // Fields without a value are left out of the object, not sent empty.
  EXPECT_FALSE(hors.contains("live"));
  EXPECT_FALSE(hors.contains("pseudo"));
  EXPECT_FALSE(hors.contains("enCours"));

  // Un autre live en cours : plus d'enCours.
  enCours_ = "L9";
  EXPECT_FALSE(cartesObtenues(liens_)["lives"][0].contains("enCours"));
}

}  // namespace
}  // namespace kyv
