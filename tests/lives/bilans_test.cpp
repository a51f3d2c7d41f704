// Bilans d'objectifs sous horloge manuelle : comptes d'un événement, moments
// (live, jours hors live), fin d'un live, écriture (échec repris, fichier
// illisible mis de côté), lecture, liste, données d'un tableau et route.
#include "lives/bilans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "server/gardes.h"
#include "server/routeur.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Each text field is derived from the id, so a check can name its expected value: "a" gives "ua",
// "Na" and "pa". follower is set to true while the stored user is expected with false: a bilan
// keeps the identity and not this status.
Utilisateur qui(const std::string& id) {
  Utilisateur u;
  u.id = id;
  u.unique = "u" + id;
  u.nick = "N" + id;
  u.pic = "p" + id;
  u.follower = true;
  return u;
}

// An empty id leaves the event with its default user, which is how the tests make a person without
// a key.
Evt evt(const std::string& type, const std::string& id) {
  Evt e;
  e.type = type;
  if (!id.empty()) e.user = qui(id);
  return e;
}

// coins is the value of one piece and count the number of pieces, so 3 pieces at 5 coins are worth
// 15 points. The gift has to be created before its fields are filled through the arrow.
Evt cadeau(const std::string& id, int64_t count, int64_t coins = 1, const std::string& nom = "Rose") {
  Evt e = evt("gift", id);
  e.gift = CadeauEvt{};
  e.gift->name = nom;
  e.gift->img = nom + ".png";
  e.gift->coins = coins;
  e.gift->count = count;
  return e;
}

// Rebuilds the key expected outside a live from the local date. With the starting clock, noon UTC
// on 14 November 2023, a machine in Paris gets "hors-live-20231114". The tests compute the key
// rather than write it out, because the date depends on the machine's time zone.
std::string jour(int64_t ms) {
  std::tm h = heureLocale(ms);
  char s[16];
  std::snprintf(s, sizeof s, "%04d%02d%02d", h.tm_year + 1900, h.tm_mon + 1, h.tm_mday);
  return std::string("hors-live-") + s;
}

// Gives each test its own clock, folder and Bilans, plus an overlay of three steps. The tests
// steer the moment from outside: live_ says whether a live is running and horloge_ which day it
// is. Member order matters, since bilans_ is built from dossier_ and its callbacks read live_ and
// sauvegardesClasseurs_, which therefore come before it.
class BancBilans : public ::testing::Test {
 protected:
  BancBilans() {
    definirHorloge(horloge_);
    definirDossierJournal(dossier_.chemin());
    ov_.id = "ov";
    ov_.nom = "Chaîne";
    ov_.type = "enchainement-objectifs";
    // The three steps take different paths to the same summary. The first has its own title, image
    // and card number. The second has no title and takes "Lion" from its gift, written under
    // "name" instead of "nom". The third counts likes, so the image of its gift is expected to be
    // left out.
    ov_.config = {{"etapes",
                   {{{"titre", "Rose"},
                     {"cadeau", {{"nom", "Rose"}, {"img", "r.png"}}},
                     {"objectif", 10},
                     {"image", "carte.png"},
                     {"numeroCarte", 3}},
                    {{"quoi", "cadeau"}, {"cadeau", {{"name", "Lion"}}}},
                    {{"quoi", "likes"}, {"objectif", 100}, {"cadeau", {{"img", "x.png"}}}}}}};
  }
  // Members are destroyed after this body, so bilans_ is stopped by hand while the manual clock is
  // still installed.
  ~BancBilans() override {
    bilans_.arreter();
    definirHorloge(nullptr);
  }
  // The default step of -1 means that no step received the event: totals and person are counted,
  // but parEtape gets nothing. With a step, montant is what is added under its index.
  void compter(const Evt& e, int etape = -1, double montant = 0) {
    bilans_.bilanEvt(ov_, ov_.config, e, etape, montant);
  }
  // A missing bilan becomes a null Json, so a test fails on its comparison and not on an empty
  // optional.
  Json lire(const std::string& cle) { return bilans_.lireBilan("ov", cle).value_or(Json()); }
  // Reads the disk directly, past whatever bilans_ holds in memory. A missing file and one that
  // does not decode both give nullopt.
  std::optional<Json> fichier(const std::string& cle) {
    auto f = lireFichier(dossier_.chemin() + "/bilans-objectifs/ov/" + cle + ".json");
    return f ? decoder(*f) : std::nullopt;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'699'963'200'000);
  test::DossierTemporaire dossier_;
  std::optional<StoreLives::Identite> live_;
  int sauvegardesClasseurs_ = 0;
  // The three callbacks stand for the rest of the program: the current live, empty when there is
  // none, then the rarity of a step, then a save that is merely counted here.
  Bilans bilans_{
      dossier_.chemin(),
      {[this] { return live_; },
       [](const Json& e, const Json*) { return e.value("titre", "") == "Rose" ? "ultra" : "rare"; },
       [this] { ++sauvegardesClasseurs_; }}};
  Overlay ov_;
};

TEST_F(BancBilans, CeQueCompteUnEvenement) {
  const std::string c = jour(horloge_->maintenant());
  compter(cadeau("a", 0, 5));  // un compte de 0 : un cadeau, 0 diamant
  horloge_->avancer(10);
  // Here 3 is both the count and the amount credited to step 0. The gift with a count of 0 went to
  // no step, which is why parEtape later shows 3 for "0" while the detail shows 4 Roses.
  compter(cadeau("a", 3, 5), 0, 3);
  compter(cadeau("a", 2, 1, "Lion"), 1, 2);
  compter(evt("follow", "a"));
  compter(evt("follow", "a"));  // un seul abonnement par personne
  compter(evt("share", "b"));
  Evt l = evt("like", "b");
  // Of the two numbers, the bilan is expected to add 40. The 900 must not show up in the total.
  l.likes = LikesEvt{40, 900};
  compter(l);                 // une étape sans objectif de likes : compté sans parEtape
  compter(evt("chat", "c"));  // ni un autre type
  compter(cadeau("", 1));     // ni une personne sans clé
  Json b = lire(c);
  ASSERT_TRUE(b.is_object());
  EXPECT_EQ(b["cle"], c);
  EXPECT_EQ(b["overlay"], "ov");
  EXPECT_EQ(b["nomOverlay"], "Chaîne");
  // The "live" field is absent outside a live, not empty.
  EXPECT_FALSE(b.contains("live"));
  EXPECT_EQ(b["debut"], 1'699'963'200'000);
  EXPECT_EQ(b["fin"], 0);
  // With no palier reached, the list is null and not an empty array, so a reader has to accept
  // both.
  EXPECT_EQ(b["paliers"], nullptr);
  // 1 for the count of 0, then 3 and 2, make 6. The gift without a person would have made it 7.
  EXPECT_EQ(b["cadeaux"], 6);
  // 0 x 5 + 3 x 5 + 2 x 1 = 17: the gift with a count of 0 counts as a gift but brings no points.
  EXPECT_EQ(b["points"], 17);
  EXPECT_EQ(b["abonnes"], 1);
  EXPECT_EQ(b["partages"], 1);
  EXPECT_EQ(b["likes"], 40);
  // The chat message from "c" and the gift without a key create no entry.
  ASSERT_EQ(b["personnes"].size(), 2u);
  const Json& a = b["personnes"]["a"];
  EXPECT_EQ(a["user"], (Json{{"id", "a"},
                             {"unique", "ua"},
                             {"nick", "Na"},
                             {"pic", "pa"},
                             {"follower", false},
                             {"mod", false},
                             {"sub", false},
                             {"gifter", false},
                             {"ami", false},
                             {"niveau", 0},
                             {"fan", 0}}));
  EXPECT_EQ(a["cadeaux"], 6);
  EXPECT_EQ(a["points"], 17);
  EXPECT_EQ(a["abonne"], true);
  EXPECT_EQ(a["parEtape"], (Json{{"0", 3}, {"1", 2}}));
  // The detail is keyed by gift name and counts like "cadeaux": 1 + 3 Roses and 2 Lions, 6 in all.
  EXPECT_EQ(a["detail"], (Json{{"Rose", {{"nom", "Rose"}, {"img", "Rose.png"}, {"n", 4}}},
                               {"Lion", {{"nom", "Lion"}, {"img", "Lion.png"}, {"n", 2}}}}));
  EXPECT_EQ(a["premier"], 1'699'963'200'000);
  // The clock moved by 10 ms after the first gift, so the last activity is 10 ms later than the
  // first.
  EXPECT_EQ(a["dernier"], 1'699'963'200'010);
  // A person who only shared and liked gets neither field, so readers must test for them first.
  EXPECT_FALSE(b["personnes"]["b"].contains("parEtape"));
  EXPECT_FALSE(b["personnes"]["b"].contains("detail"));
  // Les étapes refaites de la configuration.
  EXPECT_EQ(b["etapes"], (Json{{{"nom", "Rose"},
                                {"objectif", 10},
                                {"quoi", ""},
                                {"img", "r.png"},
                                {"carte", "carte.png"},
                                {"rarete", "ultra"},
                                {"numero", 3}},
                               {{"nom", "Lion"},
                                {"objectif", 0},
                                {"quoi", "cadeau"},
                                {"img", ""},
                                {"carte", ""},
                                {"rarete", "rare"},
                                {"numero", 0}},
                               {{"nom", ""},
                                {"objectif", 100},
                                {"quoi", "likes"},
                                {"img", ""},
                                {"carte", ""},
                                {"rarete", "rare"},
                                {"numero", 0}}}));
}

TEST_F(BancBilans, PaliersBornesA500) {
  // One more than the limit: the oldest palier, step 0, has to leave and the list then starts at
  // step 1.
  for (int i = 0; i < 501; ++i) {
    Palier p;
    p.etape = i;
    p.nom = "n";
    bilans_.bilanPalier(ov_, p);
  }
  Json b = lire(jour(horloge_->maintenant()));
  ASSERT_EQ(b["paliers"].size(), 500u);
  EXPECT_EQ(b["paliers"][0]["etape"], 1);
}

TEST_F(BancBilans, DeuxJoursHorsLiveEtUnLiveQuiFinit) {
  const int64_t t0 = horloge_->maintenant();
  compter(cadeau("a", 1));
  horloge_->avancer(86'400'000);
  // Nothing announces the new day. The key is worked out from the clock at each event, so this
  // gift opens a second bilan by itself.
  compter(cadeau("a", 1));
  const std::string j1 = jour(t0), j2 = jour(t0 + 86'400'000);
  ASSERT_NE(j1, j2);
  EXPECT_EQ(lire(j1)["debut"], t0);
  EXPECT_EQ(lire(j2)["debut"], t0 + 86'400'000);

  // Un live commence : les événements suivants vont à son bilan, sur deux overlays.
  live_ = StoreLives::Identite{"20231115-1200", "moi", 1'000};
  // The event carries nothing but its state. The identity of the live comes from the callback, so
  // live_ has to be set before bilanLive is called.
  Evt debut;
  debut.type = "live";
  debut.live = {{"etat", "debut"}};
  bilans_.bilanLive(debut);
  EXPECT_EQ(bilans_.cleDuMoment().cle, "20231115-1200");
  compter(cadeau("a", 1));
  // A second overlay with a bilan in the same live, to check that the end reaches every overlay
  // and not just one.
  Overlay autre = ov_;
  autre.id = "ov2";
  bilans_.bilanEvt(autre, autre.config, cadeau("b", 1), -1, 0);
  EXPECT_EQ(lire("20231115-1200")["pseudo"], "moi");
  // The start is that of the live, 1 000, and not the time of its first counted event.
  EXPECT_EQ(lire("20231115-1200")["debut"], 1'000);
  Json liste = bilans_.listeBilans("ov");
  auto duLive = [](const Json& l) {
    return *std::find_if(l.begin(), l.end(), [](const Json& s) { return s["cle"] == "20231115-1200"; });
  };
  EXPECT_EQ(duLive(liste)["enCours"], true);

  horloge_->avancer(5'000);
  // live_ is already empty when the end arrives, so the closing has to work from the bilans still
  // open and not from the callback.
  live_.reset();
  Evt fin;
  fin.type = "live";
  fin.live = {{"etat", "fin"}};
  const int avant = sauvegardesClasseurs_;
  bilans_.bilanLive(fin);
  // Chaque bilan de live ouvert est clos à la même heure, et tout est écrit aussitôt.
  for (const char* ov : {"ov", "ov2"}) {
    auto f = lireFichier(dossier_.chemin() + "/bilans-objectifs/" + ov + "/20231115-1200.json");
    ASSERT_TRUE(f) << ov;
    // One day of 86 400 000 ms plus the 5 000 ms just added gives t0 + 86 405 000.
    EXPECT_EQ((*decoder(*f))["fin"], t0 + 86'405'000) << ov;
  }
  ASSERT_TRUE(fichier(j2));
  // The bilan of the day is written too but stays open: the end of a live closes the bilans of
  // that live only.
  EXPECT_EQ((*fichier(j2))["fin"], 0);
  EXPECT_GT(sauvegardesClasseurs_, avant);
  EXPECT_EQ(bilans_.cleDuMoment().cle, jour(horloge_->maintenant()));
  liste = bilans_.listeBilans("ov");
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0]["cle"], j2);  // le plus récent d'abord ; le live a commencé à 1 000
  EXPECT_EQ(liste[1]["cle"], j1);
  EXPECT_EQ(duLive(liste)["enCours"], false);
}

TEST_F(BancBilans, UneEcritureRateeEstReprise) {
  const std::string c = jour(horloge_->maintenant());
  compter(cadeau("a", 1));
  // Un fichier à la place du dossier de l'overlay.
  ASSERT_FALSE(ecrireFichierAtomique(dossier_.chemin() + "/bilans-objectifs/ov", "x"));
  // The folder cannot be created while a file bears its name, so this write fails. The bilan must
  // remain due for writing, because nothing new is counted before the second call.
  bilans_.sauverBilans(false);
  fs::remove(dossier_.chemin() + "/bilans-objectifs/ov");
  bilans_.sauverBilans(false);
  auto f = fichier(c);
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)["cadeaux"], 1);
  // The expected rights are 0755. The mask keeps the nine ordinary permission bits and drops the
  // special ones, which may differ between systems.
  EXPECT_EQ(fs::status(dossier_.chemin() + "/bilans-objectifs/ov").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  // Propre et vieux de plus de 2 h : il quitte le cache, et se relit de son fichier.
  horloge_->avancer(7'200'001);
  bilans_.sauverBilans(false);
  EXPECT_EQ(lire(c)["cadeaux"], 1);
}

TEST_F(BancBilans, UnFichierIllisibleEstMisDeCote) {
  const std::string c = jour(horloge_->maintenant());
  const std::string f = dossier_.chemin() + "/bilans-objectifs/ov/" + c + ".json";
  // Two ways to be unreadable: text that is not JSON, and valid JSON whose key is empty. Both must
  // be set aside in the same way.
  for (const char* contenu : {"{abîmé", R"({"cle": ""})"}) {
    // Clears what the previous round left, so that the ".illisible" file found below comes from
    // this round.
    fs::remove_all(dossier_.chemin() + "/bilans-objectifs");
    ASSERT_FALSE(ecrireFichierAtomique(f, contenu));
    // Built without callbacks: it must still count, and does so under the key of the day.
    Bilans b(dossier_.chemin(), {});
    b.bilanEvt(ov_, ov_.config, cadeau("a", 2), -1, 0);
    // The old content is kept intact under another name, and this happens at the first event,
    // before any save.
    EXPECT_EQ(lireFichier(f + ".illisible"), contenu);
    b.sauverBilans(false);
    EXPECT_EQ((*fichier(c))["cadeaux"], 2) << contenu;
  }
  // Un bilan relu de son fichier continue de compter.
  Bilans b(dossier_.chemin(), {});
  // A new object starts from the file written by the last round: 2 + 1 = 3.
  b.bilanEvt(ov_, ov_.config, cadeau("a", 1), -1, 0);
  Json relu = *b.lireBilan("ov", c);
  EXPECT_EQ(relu["cadeaux"], 3);
  // La personne relue est retrouvée, pas refaite à neuf.
  ASSERT_EQ(relu["personnes"].size(), 1u);
  EXPECT_EQ(relu["personnes"]["a"]["cadeaux"], 3);
}

TEST_F(BancBilans, LeMomentSePrepareAvantLesEvenements) {
  const std::string c = jour(horloge_->maintenant());
  const std::string f = dossier_.chemin() + "/bilans-objectifs/ov/" + c + ".json";
  // Holds just three fields; the others must take their defaults when the bilan is read.
  ASSERT_FALSE(ecrireFichierAtomique(f, R"({"cle": ")" + c + R"(", "overlay": "ov", "cadeaux": 7})"));
  bilans_.preparerMoment({"ov", "autre"});
  // Lu à la préparation : le fichier retiré ensuite n'y change rien.
  fs::remove(f);
  // With the file gone, 7 + 1 = 8 can only come from the copy loaded in advance.
  compter(cadeau("a", 1));
  EXPECT_EQ(lire(c)["cadeaux"], 8);
  // L'overlay sans fichier a son bilan neuf, du moment.
  Json autre = bilans_.lireBilan("autre", c).value_or(Json());
  EXPECT_EQ(autre["cle"], c);
  EXPECT_EQ(autre["overlay"], "autre");
  // Un nouveau jour : préparé de nouveau, le fichier du jour d'avant reste à lui.
  horloge_->avancer(86'400'000);
  const std::string c2 = jour(horloge_->maintenant());
  ASSERT_FALSE(ecrireFichierAtomique(dossier_.chemin() + "/bilans-objectifs/ov/" + c2 + ".json",
                                     R"({"cle": ")" + c2 + R"(", "overlay": "ov", "cadeaux": 40})"));
  // The preparation holds for one moment, so a change of day calls for another one. The new file
  // brings 40, and 40 + 2 = 42, while the bilan of the day before stays at 8.
  bilans_.preparerMoment({"ov", "autre"});
  compter(cadeau("a", 2));
  EXPECT_EQ(lire(c2)["cadeaux"], 42);
  EXPECT_EQ(lire(c)["cadeaux"], 8);
}

TEST_F(BancBilans, DonneesDUnTableau) {
  Json personnes = Json::object();
  // Points rise with the index, so the last person made must come first. With "x" that makes 2001
  // people for 1500 places: 1999 down to 501 remain beside "x", and 501 people are cut.
  for (int i = 0; i < 2000; ++i)
    personnes[std::to_string(i)] = {{"user", {{"id", std::to_string(i)}}}, {"points", i}, {"likes", 0}};
  personnes["x"] = {
      {"user", {{"id", "x"}}},
      {"points", 1000},
      {"abonne", true},
      {"partages", 1},
      {"detail",
       {{"Rose", {{"nom", "Rose"}, {"n", 1}}}, {"Lion", {{"nom", "Lion"}, {"img", "l"}, {"n", 5}}}}},
      {"parEtape", {{"0", 2}}}};
  Json b = {{"cle", "k"}, {"nomOverlay", "Titre"},   {"personnes", personnes},
            {"likes", 4}, {"etapes", Json::array()}, {"paliers", nullptr}};
  Json d = Bilans::donneesPage(b);
  EXPECT_EQ(d["titre"], "Titre");
  // Participants are counted before the cut, so the total is larger than the list sent.
  EXPECT_EQ(d["totaux"]["participants"], 2001);
  // Taken from the bilan itself, since the likes of the people add up to 0 here.
  EXPECT_EQ(d["totaux"]["likes"], 4);
  ASSERT_EQ(d["personnes"].size(), 1500u);
  EXPECT_EQ(d["personnes"][0]["user"]["id"], "1999");
  // Fields missing from a person become null on the page, so the page finds the same keys for
  // everyone.
  EXPECT_EQ(d["personnes"][0]["detail"], nullptr);
  EXPECT_EQ(d["personnes"][0]["parEtape"], nullptr);
  EXPECT_EQ(d["paliers"], nullptr);
  // x : 10 000 + 20 + 30, gardé parmi les 1500 premiers.
  auto x = std::find_if(d["personnes"].begin(), d["personnes"].end(),
                        [](const Json& p) { return p["user"]["id"] == "x"; });
  ASSERT_NE(x, d["personnes"].end());
  // The detail changes shape: an object keyed by gift in the bilan, a list on the page, with Lion
  // (5) ahead of Rose (1). A missing image becomes an empty string.
  EXPECT_EQ((*x)["detail"],
            (Json{{{"nom", "Lion"}, {"img", "l"}, {"n", 5}}, {{"nom", "Rose"}, {"img", ""}, {"n", 1}}}));
  EXPECT_EQ((*x)["parEtape"], (Json{{"0", 2}}));
  // A bilan without people gives null, not an empty list.
  EXPECT_EQ(Bilans::donneesPage({{"cle", "k"}})["personnes"], nullptr);
}

TEST_F(BancBilans, Route) {
  definirPortCourant(8850);
  definirJetonLocal("j");
  Routeur r;
  // Each route passes through the lambda, which wraps its handler before adding it to the router,
  // so the answers below include what the wrapper does.
  routesBilans([&r](const std::string& c, GestionnaireAPI g) { r.ajouter(c, enveloppeAPI(std::move(g))); },
               bilans_);
  const std::string c = jour(horloge_->maintenant());
  compter(cadeau("a", 1));
  struct Cas {
    std::string chemin;
    int statut;
    Json attendu;
  };
  // The cases follow the order of the checks. A malformed name, with an underscore or 41
  // characters, gives 400. A well-formed overlay without bilans gives 200 and null, but a
  // well-formed live without a bilan gives 404. The bilan is looked up before the rest of the
  // path, so "/absent/plus" reports the missing bilan and "/plus" after a real key reports an
  // unknown route.
  for (const Cas& k : std::vector<Cas>{
           {"/api/bilans-objectifs/", 400, {{"erreur", "overlay inconnu"}}},
           {"/api/bilans-objectifs/a_b", 400, {{"erreur", "overlay inconnu"}}},
           {"/api/bilans-objectifs/" + std::string(41, 'a'), 400, {{"erreur", "overlay inconnu"}}},
           {"/api/bilans-objectifs/zz", 200, {{"bilans", nullptr}}},
           {"/api/bilans-objectifs/ov/a_b", 400, {{"erreur", "live inconnu"}}},
           {"/api/bilans-objectifs/ov/" + std::string(41, 'a'), 400, {{"erreur", "live inconnu"}}},
           {"/api/bilans-objectifs/ov/absent", 404, {{"erreur", "pas de bilan pour ce live"}}},
           {"/api/bilans-objectifs/ov/absent/plus", 404, {{"erreur", "pas de bilan pour ce live"}}},
           {"/api/bilans-objectifs/ov/" + c + "/plus", 404, {{"erreur", "introuvable"}}},
       }) {
    Reponse rep = test::servirPage(r, "GET", k.chemin);
    EXPECT_EQ(rep.statut(), k.statut) << k.chemin;
    EXPECT_EQ(Json::parse(rep.corps()), k.attendu) << k.chemin;
  }
  Json liste = Json::parse(test::servirPage(r, "GET", "/api/bilans-objectifs/ov").corps());
  ASSERT_EQ(liste["bilans"].size(), 1u);
  // The list sends a summary: steps, people and paliers are reduced to their counts. enCours is
  // false although fin is 0, because no live is running.
  EXPECT_EQ(liste["bilans"][0], (Json{{"cle", c},
                                      {"live", ""},
                                      {"pseudo", ""},
                                      {"debut", horloge_->maintenant()},
                                      {"fin", 0},
                                      {"maj", horloge_->maintenant()},
                                      {"paliers", 0},
                                      {"paliersLikes", 0},
                                      {"etapes", 3},
                                      {"personnes", 1},
                                      {"likes", 0},
                                      {"points", 1},
                                      {"enCours", false}}));
  // The full key gives the data of the page, totals included, and not the raw bilan.
  Json page = Json::parse(test::servirPage(r, "POST", "/api/bilans-objectifs/ov/" + c).corps());
  EXPECT_EQ(page["totaux"]["cadeaux"], 1);
}

}  // namespace
}  // namespace kyv
