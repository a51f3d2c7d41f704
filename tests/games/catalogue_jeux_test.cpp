// Catalogue des jeux contre un faux moteur sur 127.0.0.1 : fiches, cache sous
// l'horloge virtuelle, repli sur les fichiers, hooks et appels de gestion.
#include "games/catalogue_jeux.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/webhook.h"

namespace kyv::test {
namespace {

// Answer of /api/state around the given games. The "&" in the key forces the hook URL to encode
// it, the two agents must come out as a count of 2, and the running state of cloudfort is stored
// apart from the games, so the catalogue has to join it to the right card.
Json etatMoteur(Json jeux) {
  return Json{{"games", std::move(jeux)},
              {"server", {{"webhookKey", "k&1"}}},
              {"system", {{"jeux", {{"cloudfort", {{"jeu", {{"enCours", true}}}}}}}}},
              {"agents", Json::array({1, 2})}};
}

// Puts a real Magasin and CatalogueJeux in front of a fake engine, with time moved by hand.
// reponse() and autres() choose what the engine says, a test calls the catalogue, then
// lecturesEtat() and hooks() count what was really sent, which is how a cache hit is told from a
// new read. dossierMoteur() adds the engine's files for the fallback.
class BancCatalogue : public ::testing::Test {
 protected:
  BancCatalogue() {
    definirHorloge(horloge_);
    // The two extra slashes must be removed by the catalogue: a test compares the address it keeps
    // with moteur_.base().
    magasin_.changerReglages(Json{{"plugins", {{"qvn", {{"adresse", moteur_.base() + "//"}}}}}});
    // Reads the member at each call, so dossierMoteur() can set the folder long after this point.
    catalogue_.liens.racine = [this] { return racineMoteur_; };
    catalogue_.liens.corps = [](const Evt& e, int64_t n) {
      return Json{{"eventtype", e.type}, {"count", n}, {"comment", e.comment}};
    };
    // Replaces the first "{comment}" only, 9 characters with its braces, and leaves other
    // placeholders as they are.
    catalogue_.liens.remplir = [](const std::string& t, const Evt& e, int64_t) {
      std::string r = t;
      if (auto p = r.find("{comment}"); p != std::string::npos) r.replace(p, 9, e.comment);
      return r;
    };
    reponse(200, etatMoteur(Json::array({{{"id", "cloudfort"}, {"famille", "qvn"}}})));
  }
  // The clock is global: left in place, it would carry over into the next test.
  ~BancCatalogue() override { definirHorloge(nullptr); }

  // /api/state répond ce corps ; /hook/ et le reste : `statutAutres`.
  void reponse(int statut, Json corps) {
    // mu_ is held while repondre() takes the fake's own lock. The reverse order does not happen,
    // since the fake releases its lock before it calls the handler, so the two cannot deadlock.
    std::lock_guard<std::mutex> g(mu_);
    statutEtat_ = statut;
    etat_ = std::move(corps);
    moteur_.repondre([this](Reponse& r, const Requete& q) {
      // Runs on a server thread and reads the fields at each request, so autres() takes effect
      // without installing the handler again.
      std::lock_guard<std::mutex> g(mu_);
      if (q.chemin == "/api/state") return r.ecrire(statutEtat_, encoder(etat_));
      r.ecrire(statutAutres_, corpsAutres_);
    });
  }
  void autres(int statut, std::string corps) {
    std::lock_guard<std::mutex> g(mu_);
    statutAutres_ = statut;
    corpsAutres_ = std::move(corps);
  }
  // Counts from the recorded requests, so a read served by the cache adds nothing.
  size_t lecturesEtat() {
    size_t n = 0;
    for (const auto& q : moteur_.recus()) n += q.chemin == "/api/state";
    return n;
  }
  // Filters on the raw path, before decoding, because the ids are sent percent-encoded.
  std::vector<FauxWebhook::Recu> hooks() {
    std::vector<FauxWebhook::Recu> h;
    for (const auto& q : moteur_.recus())
      if (q.cheminBrut.starts_with("/hook/")) h.push_back(q);
    return h;
  }
  // Un dossier de moteur avec ses fichiers de jeux et de clés.
  void dossierMoteur(const std::string& secrets, const std::string& env) {
    // From here the racine link returns this folder, which opens the fallback on files. A test may
    // call this again to change only the keys: existing directories are no error.
    racineMoteur_ = racine_.chemin() + "/moteur";
    std::filesystem::create_directories(racineMoteur_ + "/server/src");
    std::filesystem::create_directories(racineMoteur_ + "/server/data");
    std::filesystem::create_directories(racineMoteur_ + "/deploy");
    ecrireFichier(racineMoteur_ + "/server/src/index.js", "");
    ecrireFichier(racineMoteur_ + "/server/data/secrets.json", secrets);
    ecrireFichier(racineMoteur_ + "/deploy/serveur.env", env);
    // rainvat is absent from every engine answer in these tests, so seeing it proves the list came
    // from this file.
    ecrireFichier(racineMoteur_ + "/server/data/games.json",
                  R"({"games":[{"id":"rainvat","famille":"qvn","image":"/r.png"}]})");
  }

  // Shared with the global clock, and kept here so tests can move it.
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  DossierTemporaire racine_;
  Magasin magasin_{racine_.chemin() + "/donnees"};
  CatalogueJeux catalogue_{magasin_, racine_.chemin(), racine_.chemin() + "/donnees"};
  FauxWebhook moteur_;
  std::string racineMoteur_;
  // Guards the four fields below, written by the test and read by the server threads.
  std::mutex mu_;
  int statutEtat_ = 200;
  Json etat_;
  int statutAutres_ = 200;
  std::string corpsAutres_ = "{}";
};

TEST(FicheJeu, ClesFrancaisesFamilleImagesEtActions) {
  Json g = {{"id", 12},
            {"name", "Cloud"},
            {"famille", "QVN"},
            {"image", "/jeux/a.png"},
            {"imageFallback", "/a.png"},
            {"imagePortrait", "https://x.test/p.png"},
            {"actions",
             Json::array({{{"id", "tir"}, {"vignette", "/v.png"}, {"params", {{"n", 1}}}, {"fields", "x"}},
                          {{"id", "off"}, {"enabled", "0"}},
                          7})}};
  // The null state leaves the card without "etat". Relative "image", "imagePortrait" and
  // "vignette" paths get this base, while an absolute address stays as it is.
  auto f = ficheJeu(g, "http://127.0.0.1:8099", nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)["id"], "12");
  EXPECT_EQ((*f)["nom"], "Cloud");
  // The family is compared without regard to case and comes out under another name.
  EXPECT_EQ((*f)["famille"], "modde");
  EXPECT_EQ((*f)["image"], "http://127.0.0.1:8099/jeux/a.png");
  // Unlike "image", the fallback picture keeps its relative path.
  EXPECT_EQ((*f)["imageSecours"], "/a.png");
  EXPECT_EQ((*f)["imagePortrait"], "https://x.test/p.png");
  EXPECT_FALSE(f->contains("etat"));
  // Three entries give two actions: the bare 7 is not an object and is dropped.
  ASSERT_EQ((*f)["actions"].size(), 2u);
  EXPECT_EQ((*f)["actions"][0]["actif"], true);
  EXPECT_EQ((*f)["actions"][0]["vignette"], "http://127.0.0.1:8099/v.png");
  EXPECT_EQ((*f)["actions"][0]["params"], (Json{{"n", 1}}));
  // "fields" was a string here and is left out of the card, whereas the "params" object is kept.
  EXPECT_FALSE((*f)["actions"][0].contains("fields"));
  // A disabled action stays with "actif" false; a disabled game, below, gives no card at all.
  EXPECT_EQ((*f)["actions"][1]["actif"], false);

  // enabled faux ou "0" : écarté ; absent, "1" ou 2 : gardé.
  for (Json en : {Json(false), Json("0"), Json(0), Json("non")})
    EXPECT_FALSE(ficheJeu({{"id", "a"}, {"enabled", en}}, "", nullptr)) << en;
  for (Json en : {Json(true), Json("1"), Json(2)})
    EXPECT_TRUE(ficheJeu({{"id", "a"}, {"enabled", en}}, "", nullptr)) << en;
  EXPECT_TRUE(ficheJeu({{"id", "a"}}, "", nullptr));
  EXPECT_FALSE(ficheJeu(Json("a"), "", nullptr));
}

TEST(AdressesQVN, ReglageSeulSansBarreOuLesDeuxPortsLocaux) {
  // A set address replaces both local ports rather than adding to them.
  EXPECT_EQ(adressesQVN("http://10.0.0.5:8098//"), std::vector<std::string>{"http://10.0.0.5:8098"});
  EXPECT_EQ(adressesQVN(""), (std::vector<std::string>{"http://127.0.0.1:8098", "http://127.0.0.1:8099"}));
  EXPECT_TRUE(idJeuValide("a"));
  // 1 + 79 characters make 80, the longest id allowed; the next line tries 81. A hyphen is
  // accepted anywhere but first.
  EXPECT_TRUE(idJeuValide("0" + std::string(79, '-')));
  EXPECT_FALSE(idJeuValide("0" + std::string(80, 'a')));
  EXPECT_FALSE(idJeuValide("-a"));
  EXPECT_FALSE(idJeuValide("A"));
  EXPECT_FALSE(idJeuValide(""));
}

TEST_F(BancCatalogue, LectureGardeeQuatreSecondesSurLaSeuleAdresseReglee) {
  // The clock stands at its start for this first read, and the cache ages from here.
  auto [info, echec] = catalogue_.lireJeux(false);
  EXPECT_EQ(echec, "");
  EXPECT_EQ(info->adresse, moteur_.base());
  EXPECT_EQ(info->cle, "k&1");
  EXPECT_EQ(info->agents, 2);
  ASSERT_EQ(info->jeux.size(), 1u);
  EXPECT_EQ(info->jeux[0]["etat"], (Json{{"jeu", {{"enCours", true}}}}));
  // Answered from the state just read, without a request: the count is still 1 below.
  EXPECT_TRUE(catalogue_.jeuLance());
  // At 3 s the copy is under four seconds old and is served again; at 5 s it is too old and a
  // second read goes out. Passing true reads at once whatever the age, and oublierJeux() makes the
  // next lookup, here jeuConnu(), read a fourth time.
  horloge_->avancer(3'000);
  catalogue_.lireJeux(false);
  EXPECT_EQ(lecturesEtat(), 1u);
  horloge_->avancer(2'000);
  catalogue_.lireJeux(false);
  EXPECT_EQ(lecturesEtat(), 2u);
  catalogue_.lireJeux(true);
  EXPECT_EQ(lecturesEtat(), 3u);
  catalogue_.oublierJeux();
  EXPECT_TRUE(catalogue_.jeuConnu("cloudfort"));
  EXPECT_EQ(lecturesEtat(), 4u);
  for (const auto& q : moteur_.recus()) EXPECT_EQ(q.cible, "/api/state");
}

TEST_F(BancCatalogue, JeuxVidesPuisFichiersPuisTextesDEchec) {
  // A 200 with no game is treated as a refusal, not as an empty catalogue. The reaction below
  // returns the same text, having no address to send its hook to.
  reponse(200, etatMoteur(Json::array()));
  auto [vide, echec] = catalogue_.lireJeux(false);
  EXPECT_EQ(vide->adresse, "");
  EXPECT_EQ(echec, "Le moteur des jeux répond mais refuse de donner ses jeux.");
  EXPECT_EQ(catalogue_.reactionQVN({{"jeu", "a"}, {"action", "b"}}, Evt{}, 1),
            "Le moteur des jeux répond mais refuse de donner ses jeux.");

  // Les fichiers du moteur : la clé de serveur.env passe avant celle de secrets.json.
  dossierMoteur(R"({"webhookKeyRegeneree":"","webhookKey":"s1"})", "QVN_WEBHOOK_KEY = e1\n");
  // The engine still answers with no game, so the files take over: the local address on port 8099,
  // the key "e1" with the spaces around "=" trimmed, and the games of games.json.
  auto [fichiers, e2] = catalogue_.lireJeux(false);
  EXPECT_EQ(e2, "");
  EXPECT_EQ(fichiers->adresse, "http://127.0.0.1:8099");
  EXPECT_EQ(fichiers->cle, "e1");
  // A time of 0 marks this copy as already stale, so the engine is asked again on the next read
  // and takes over as soon as it gives its games.
  EXPECT_EQ(fichiers->quand, 0);
  ASSERT_EQ(fichiers->jeux.size(), 1u);
  EXPECT_EQ(fichiers->jeux[0]["image"], "http://127.0.0.1:8099/r.png");
  // Jamais resservi sans redemander au moteur.
  size_t avant = lecturesEtat();
  catalogue_.lireJeux(false);
  EXPECT_EQ(lecturesEtat(), avant + 1);

  // Ni clé ni moteur : le cache se vide.
  dossierMoteur(R"({"webhookKey":""})", "");
  // games.json is still there, but without a key its games are not used.
  EXPECT_EQ(catalogue_.lireJeux(false).first->adresse, "");

  // Nothing listens on this port, so the text says the engine does not answer, where the earlier
  // one said it answers without giving games.
  magasin_.changerReglages(Json{{"plugins", {{"qvn", {{"adresse", "http://127.0.0.1:1"}}}}}});
  EXPECT_EQ(catalogue_.lireJeux(false).second, "Le moteur des jeux ne répond pas encore.");
}

TEST_F(BancCatalogue, HookEncodeParametresRemplisCleRefuseeEtStatut) {
  Evt e;
  e.type = "chat";
  e.comment = "salut";
  Json reaction = {{"jeu", "a b"},
                   {"action", "x/y"},
                   {"params", {{"texte", "dit {comment}"}, {"n", 3}, {"count", "{inconnu}"}}}};
  // No value means the hook was accepted. The game "a b" is not in the engine's list: a reaction
  // is sent without checking that.
  EXPECT_EQ(catalogue_.reactionQVN(reaction, e, 4), std::nullopt);
  auto h = hooks();
  ASSERT_EQ(h.size(), 1u);
  // Each part is encoded alone. A bare "/" in "x/y" would add a path segment, and a bare "&" in
  // "k&1" would cut the key to "k".
  EXPECT_EQ(h[0].cible, "/hook/a%20b/x%2Fy?key=k%261");
  EXPECT_EQ(h[0].methode, "POST");
  EXPECT_EQ(h[0].entetes.valeur("Content-Type"), "application/json");
  auto corps = decoder(h[0].corps);
  ASSERT_TRUE(corps);
  EXPECT_EQ((*corps)["texte"], "dit salut");
  // Only texts go through remplir; the number stays a number.
  EXPECT_EQ((*corps)["n"], 3);
  // The event body had set "count" to 4: the reaction's own parameters are laid over it and win.
  EXPECT_EQ((*corps)["count"], "{inconnu}");
  EXPECT_EQ((*corps)["eventtype"], "chat");

  EXPECT_EQ(catalogue_.reactionQVN({{"jeu", "a"}}, e, 1), "aucune action de jeu choisie");

  // The first refused hook uses the cached key, so it reads nothing; the refusal then drops the
  // cache, and the second call must read /api/state before sending. Two calls therefore cost one
  // read, which lets a changed key be picked up without waiting for the cache to age.
  autres(401, "{}");
  size_t avant = lecturesEtat();
  EXPECT_EQ(catalogue_.reactionQVN(reaction, e, 1), "le moteur des jeux a refusé la clé (elle a changé ?)");
  catalogue_.reactionQVN(reaction, e, 1);
  EXPECT_EQ(lecturesEtat(), avant + 1);  // la lecture suivante redemande /api/state
  autres(503, "{}");
  EXPECT_EQ(catalogue_.reactionQVN(reaction, e, 1), "le moteur des jeux a répondu 503");
}

TEST_F(BancCatalogue, AppelRendLObjetEtLeTexteDEchecDuMoteur) {
  autres(200, R"({"ok":1})");
  auto [ok, e1] = catalogue_.appelQVN("POST", "/api/plugin/install", Json{{"jeu", "a"}});
  EXPECT_EQ(e1, std::nullopt);
  EXPECT_EQ(ok, (Json{{"ok", 1}}));
  auto q = moteur_.recus().back();
  EXPECT_EQ(q.corps, R"({"jeu":"a"})");
  EXPECT_EQ(q.entetes.valeur("Content-Type"), "application/json");
  // With no body given, no Content-Type is sent.
  catalogue_.appelQVN("POST", "/api/belfry/fenetre");
  EXPECT_FALSE(moteur_.recus().back().entetes.contient("Content-Type"));

  // "error" is preferred, "erreur" serves when it is empty, and a body that is not JSON gives a
  // text built from the status.
  const std::pair<std::string, std::string> cas[] = {
      {R"({"error":"pas là","erreur":"x"})", "pas là"},
      {R"({"error":"","erreur":"introuvable"})", "introuvable"},
      {"pas du json", "le moteur des jeux a répondu 400"},
  };
  for (const auto& [corps, attendu] : cas) {
    autres(400, corps);
    EXPECT_EQ(catalogue_.appelQVN("PUT", "/api/games/a/actions/b", Json::object()).second, attendu) << corps;
  }
}

TEST_F(BancCatalogue, ImageDeSoixanteQuatreOctetsRangeeSoixanteTroisRefusee) {
  reponse(200, etatMoteur(Json::array({{{"id", "pebble-rush"}, {"image", "/jeux/p.png"}}})));
  // 8 + 55 makes 63 bytes, one short of the minimum.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(55, 'x');
  moteur_.repondre([&](Reponse& r, const Requete& q) {
    if (q.chemin == "/api/state")
      return r.ecrire(200,
                      encoder(etatMoteur(Json::array({{{"id", "pebble-rush"}, {"image", "/jeux/p.png"}}}))));
    r.entetes().definir("Content-Type", "image/png");
    r.ecrire(200, png);
  });
  // Le réglage désigne le faux moteur : ses images passent par le client du moteur.
  EXPECT_EQ(catalogue_.imageDuJeu("pebble-rush"), "");
  // The handler holds png by reference, so the next download has 64 bytes. The refusal was not
  // remembered: the same game is fetched again at once.
  png += "y";
  std::string media = catalogue_.imageDuJeu("pebble-rush");
  EXPECT_TRUE(media.starts_with("/medias/")) << media;
  EXPECT_TRUE(media.ends_with("-jeu-pebble-rush.png")) << media;
  EXPECT_EQ(catalogue_.imageDuJeu("inconnu"), "");
}

TEST_F(BancCatalogue, ModeAdministrateurVueUtilisateurEtListeDeLaPage) {
  reponse(200, etatMoteur(Json::array({{{"id", "cloudfort"},
                                        {"famille", "qvn"},
                                        {"actions", Json::array({{{"id", "vip"}}, {{"id", "tir"}}})}},
                                       {{"id", "melonbay"}, {"famille", "qvn"}},
                                       {{"id", "star-hop"}, {"famille", "x"}}})));
  // The same list serves the whole test, so what changes below comes from the access and the view,
  // not from a new read.
  auto [info, _] = catalogue_.lireJeux(false);
  auto ids = [](const Json& l) {
    std::vector<std::string> r;
    for (const Json& j : l) r.push_back(j["id"]);
    return r;
  };
  Json page = catalogue_.jeuxPourLaPage(*info);
  EXPECT_EQ(ids(page), (std::vector<std::string>{"cloudfort", "star-hop"}));
  // "vip" is removed for an ordinary user, leaving "tir".
  EXPECT_EQ(page[0]["actions"].size(), 1u);
  EXPECT_EQ(catalogue_.jeuConnu("cloudfort")->at("actions").size(), 2u);  // le cache garde "vip"
  EXPECT_FALSE(catalogue_.jeuVisibleId("melonbay"));
  EXPECT_TRUE(catalogue_.jeuVisibleId("star-hop"));
  // moss-run is visible though the engine did not list it, while "absent" is not: visibility does
  // not rest on the engine's list alone.
  EXPECT_TRUE(catalogue_.jeuVisibleId("moss-run"));
  EXPECT_FALSE(catalogue_.jeuVisibleId("absent"));

  catalogue_.poserVueUtilisateur(true);
  // The choice is kept but has no effect yet; it applies by itself once admin mode is seen below.
  EXPECT_FALSE(catalogue_.enVueUtilisateur());  // sans le mode administrateur
  ecrireFichier(racine_.chemin() + "/mode-administrateur.txt", "");
  // The absence of the file was noted at time 0, so at 4 s the old answer still holds and at 5 s
  // the file is looked for again.
  horloge_->avancer(4'000);
  EXPECT_FALSE(catalogue_.accesOska());  // retenu 5 s
  horloge_->avancer(1'000);
  EXPECT_TRUE(catalogue_.accesOska());
  EXPECT_TRUE(catalogue_.enVueUtilisateur());
  // star-hop, shown earlier without admin mode, is left out of an administrator's user view.
  EXPECT_EQ(ids(catalogue_.jeuxPourLaPage(*info)), (std::vector<std::string>{"cloudfort"}));
  catalogue_.poserVueUtilisateur(false);
  EXPECT_TRUE(catalogue_.vueAdministrateur());
  page = catalogue_.jeuxPourLaPage(*info);
  EXPECT_EQ(ids(page), (std::vector<std::string>{"cloudfort", "melonbay", "star-hop"}));
  EXPECT_EQ(page[0]["actions"].size(), 2u);
  // La vue Steam « à vérifier » sur les seuls jeux hors de la famille du studio.
  catalogue_.liens.steamMaj = [](const std::string& id) -> std::optional<Json> {
    // Answers for cloudfort too, so its missing "steamMaj" below proves the filter on the family
    // rather than a lack of data.
    if (id == "cloudfort" || id == "star-hop") return Json{{"jeu", id}};
    return std::nullopt;
  };
  page = catalogue_.jeuxPourLaPage(*info);
  EXPECT_FALSE(page[0].contains("steamMaj"));  // cloudfort : famille du studio
  EXPECT_EQ(page[2]["steamMaj"], (Json{{"jeu", "star-hop"}}));
  std::filesystem::remove(racine_.chemin() + "/mode-administrateur.txt");
  // Access was confirmed at 5 s and the clock has not moved since, so without this call the
  // removed file would still count.
  catalogue_.oublierAccesOska();
  EXPECT_FALSE(catalogue_.accesOska());
}

}  // namespace
}  // namespace kyv::test
