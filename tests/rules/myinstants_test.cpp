// Sons de MyInstants contre le faux site sur 127.0.0.1, le cache sous horloge manuelle.
#include "rules/myinstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "core/empreinte.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/myinstants.h"
#include "platform/environnement.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;
using test::FauxMyinstants;

// Gives expected sounds the same two keys as parsed ones, so whole lists compare by Json equality
// and their order counts as well.
Json son(const std::string& nom, const std::string& url) {
  return Json{{"nom", nom}, {"url", url}};
}

TEST(LirePageSons, SonsTitresEtSuite) {
  const std::string base = "https://www.myinstants.com";
  // The fake page is read as page 1 and base goes in front of each path. Letter case in the path
  // survives, as Bravo.MP3 shows, because a URL path may be case sensitive on the server.
  PageSons p = lirePageSons(FauxMyinstants::pageIndex1(), 1, base);
  EXPECT_EQ(p.sons, (Json{son("Applaudissements", base + "/media/sounds/applause.mp3"),
                          son("Bravo & merci", base + "/media/sounds/Bravo.MP3"),
                          son("boom", base + "/media/sounds/boom.mp3"),
                          son("Cloche à vache", base + "/media/sounds/cloche.flac")}));
  EXPECT_TRUE(p.suite);

  // In the first row the title decodes to a single space, which counts as blank, so the last path
  // segment, cri.wav, becomes the name while dossier/ stays in the URL only. In the two "page="
  // rows the page read is 2, so only the text page=3 announces a next one.
  struct Cas {
    std::string html;
    int64_t page;
    Json sons;
    bool suite;
  } table[] = {
      // Seul ".mp3" est retiré d'un nom de fichier pris pour titre.
      {R"html(<i onclick="play('/media/sounds/dossier/cri.wav')"></i><a class="instant-link">&#x20;</a>)html",
       1, Json{son("cri.wav", base + "/media/sounds/dossier/cri.wav")}, false},
      // "page=" suivi du numéro suivant, n'importe où ; pas celui d'une autre page.
      {"aller page=3", 2, Json::array(), true},
      {"aller page=2", 2, Json::array(), false},
      // Un lien de lecture sans titre qui le suive ne donne rien.
      {R"html(<i onclick="play('/media/sounds/a.mp3')"></i><a class="autre">A</a>)html", 1, Json::array(),
       false},
      {"", 1, Json::array(), false},
  };
  for (const Cas& c : table) {
    PageSons r = lirePageSons(c.html, c.page, base);
    EXPECT_EQ(r.sons, c.sons) << c.html;
    EXPECT_EQ(r.suite, c.suite) << c.html;
  }
}

TEST(LirePageSons, PagesLourdes) {
  // Une page ordinaire mais longue : tout est lu malgré le plafond de la recherche.
  std::string html;
  // These onclick handlers call menu and not play, so about a million bytes of near matches must
  // go by without producing a sound or using up the search.
  while (html.size() < 1'000'000)
    html += R"html(<div onclick="menu('o')" class="o">options</div>)html"
            "\n";
  // Each title sits 2000 spaces after its play link, so the search has to cross the gap to pair
  // them. The 500 blocks add roughly another million bytes, which leaves the page below the 4 Mio
  // used further down.
  for (int i = 0; i < 500; ++i)
    html += R"html(<button onclick="play('/media/sounds/s)html" + std::to_string(i) +
            R"html(.mp3', 'l', 'x')"></button>)html" + std::string(2000, ' ') +
            R"html(<a class="instant-link link-secondary">Son )html" + std::to_string(i) + "</a>\n";
  PageSons p = lirePageSons(html, 1, "");
  // ASSERT stops the test here on a wrong count, since reading index 499 of a shorter list would
  // be invalid.
  ASSERT_EQ(p.sons.size(), 500u);
  EXPECT_EQ(p.sons[499], son("Son 499", "/media/sounds/s499.mp3"));

  // Trois sons, puis des liens de lecture sans titre jusqu'à 4 Mio : chaque essai
  // lirait jusqu'au bout ; la recherche s'arrête et garde ce qu'elle a trouvé.
  html = FauxMyinstants::pageRecherche() + FauxMyinstants::pageIndex2();
  // Nothing closes this pattern with a title, so a search without a limit would scan to the end of
  // the page from each copy, and the cost would grow with the square of the size.
  const std::string piege = R"html(<b onclick="play('/media/sounds/x.mp3')">)html";
  while (html.size() < tailleMaxPageMyinstants) html += piege;
  // Real elapsed time is measured here; a manual clock would not move while the parser works.
  auto debut = std::chrono::steady_clock::now();
  p = lirePageSons(html, 1, "");
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut);
  // The three sounds stand before the repeated links, so they are found before the search gives
  // up. Énorme comes last, which shows that the second page was read too.
  ASSERT_EQ(p.sons.size(), 3u);
  EXPECT_EQ(p.sons[2]["nom"], "Énorme");
  // Ten seconds is a ceiling that tells bounded work from runaway work, not an expected duration.
  EXPECT_LT(ms.count(), 10'000);
}

TEST(CheminSonMyinstants, SchemaNomsDuSiteEtDossierDesSons) {
  const std::string base = "https://www.myinstants.com";
  // The third row shows what does not count: host case, port 8443 and the query are ignored, and
  // a%20b.mp3 comes back as "a b.mp3". User information before the host is refused even when the
  // host is right, and %2E%2E is refused just like a plain "..".
  struct Cas {
    std::string adresse;
    std::optional<std::string> chemin;
  } table[] = {
      {"https://www.myinstants.com/media/sounds/a.mp3", "/media/sounds/a.mp3"},
      {"https://myinstants.com/media/sounds/a.mp3", "/media/sounds/a.mp3"},
      {"https://WWW.MyInstants.COM:8443/media/sounds/a%20b.mp3?x=1", "/media/sounds/a b.mp3"},
      {"http://www.myinstants.com/media/sounds/a.mp3", std::nullopt},
      {"https://www.www.myinstants.com/media/sounds/a.mp3", std::nullopt},
      {"https://myinstants.com.exemple.org/media/sounds/a.mp3", std::nullopt},
      {"https://exemple.org/media/sounds/a.mp3", std::nullopt},
      {"https://www.myinstants.com@exemple.org/media/sounds/a.mp3", std::nullopt},
      {"https://moi@www.myinstants.com/media/sounds/a.mp3", std::nullopt},
      {"https://www.myinstants.com/media/sounds/", std::nullopt},
      {"https://www.myinstants.com/media/soundsx/a.mp3", std::nullopt},
      {"https://www.myinstants.com/fr/index/fr/", std::nullopt},
      {"https://www.myinstants.com/media/sounds/../../api/a.mp3", std::nullopt},
      {"https://www.myinstants.com/media/sounds/%2E%2E/a.mp3", std::nullopt},
      {"https://www.myinstants.com/media/sounds/%zz.mp3", std::nullopt},
      {"/media/sounds/a.mp3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Cas& c : table) EXPECT_EQ(cheminSonMyinstants(base, c.adresse), c.chemin) << c.adresse;
}

TEST(SiteMyinstants, RemplacementDansUneInstanceDeTestSeulement) {
  // This override stays set through both halves of the test, so KYV_DOSSIER alone decides whether
  // it is used.
  test::VariablePosee url("KYV_MYINSTANTS_URL", "http://127.0.0.1:9/");
  {
    // The inner block ends this object before the same variable is given a value below. Without
    // KYV_DOSSIER the override is ignored and only public addresses are allowed.
    test::VariablePosee horsTest("KYV_DOSSIER", std::nullopt);
    SiteMyinstants s = siteMyinstants();
    EXPECT_EQ(s.base, "https://www.myinstants.com");
    EXPECT_TRUE(s.publiquesSeulement);
  }
  test::VariablePosee instance("KYV_DOSSIER", "/tmp/kyv-test-myinstants");
  SiteMyinstants s = siteMyinstants();
  // The final slash of the override is gone, so paths that begin with "/" can be appended without
  // doubling it.
  EXPECT_EQ(s.base, "http://127.0.0.1:9");
  EXPECT_FALSE(s.publiquesSeulement);
}

// Joins a client to a local fake server, a temporary folder and a clock moved by hand. The helpers
// turn exceptions into text, so success and failure can be compared in the same way.
class BancMyinstants : public ::testing::Test {
 protected:
  void SetUp() override { definirHorloge(horloge_); }
  // The clock is set outside the fixture, so it has to be put back or later tests would run on
  // this one.
  void TearDown() override { definirHorloge(nullptr); }

  // A search that succeeds returns "pas d'échec", which no expected message equals, so a missing
  // exception shows up as a mismatch. The 502 status is checked on the way.
  std::string echecRecherche(std::string_view texte, int64_t page = 1) {
    try {
      site_.chercherMyinstants(texte, page);
    } catch (const Erreur& e) {
      EXPECT_EQ(e.statut(), 502);
      return e.what();
    }
    return "pas d'échec";
  }
  // Returns the media path, or the error text behind "échec : ", so one table column can hold both
  // outcomes. Refusals and failed downloads must both carry status 400.
  std::string prendre(const std::string& adresse, std::string_view nom = {}) {
    try {
      return site_.prendreMyinstants(dossier_.chemin(), adresse, nom);
    } catch (const Erreur& e) {
      EXPECT_EQ(e.statut(), 400);
      return std::string("échec : ") + e.what();
    }
  }
  std::vector<std::string> medias() const {
    std::vector<std::string> r;
    // With an error code, a medias folder that was never created gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dossier_.chemin() + "/medias", ec))
      r.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so names are sorted before any comparison.
    std::sort(r.begin(), r.end());
    return r;
  }

  // The pointer is shared so that a test can move the same clock it handed to definirHorloge.
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  FauxMyinstants faux_;
  // Must stay declared after faux_, because members are built in declaration order and this
  // initializer asks the fake for its address. The false turns off the public address check, which
  // would refuse 127.0.0.1.
  MyInstants site_{SiteMyinstants{faux_.base(), false}};
};

TEST_F(BancMyinstants, AdressesDesPagesEtEnTetes) {
  // Pages below 1 become 1, and text made only of blanks leads to the index instead of a search.
  // Otherwise the text is trimmed and encoded: a space gives "+", and é gives its two UTF-8 bytes,
  // %C3%A9.
  struct Cas {
    std::string texte;
    int64_t page;
    std::string cible;
  } table[] = {
      {"", 1, "/fr/index/fr/?page=1"},
      {" \t", 0, "/fr/index/fr/?page=1"},
      {"", -4, "/fr/index/fr/?page=1"},
      {"", 2, "/fr/index/fr/?page=2"},
      {" bravo merci é ", 1, "/fr/search/?name=bravo+merci+%C3%A9&page=1"},
      {"a&b=c/d?", 3, "/fr/search/?name=a%26b%3Dc%2Fd%3F&page=3"},
  };
  for (const Cas& c : table) EXPECT_EQ(site_.adressePage(c.texte, c.page), faux_.url(c.cible)) << c.texte;

  PageSons p = site_.chercherMyinstants("bravo merci é", 1);
  EXPECT_EQ(p.sons, Json{son("Bravo !", faux_.url("/media/sounds/Bravo.MP3"))});
  EXPECT_FALSE(p.suite);
  auto recus = faux_.recus();
  // One search must cost exactly one request, and the check also protects the reads of recus[0].
  ASSERT_EQ(recus.size(), 1u);
  EXPECT_EQ(recus[0].cible, "/fr/search/?name=bravo+merci+%C3%A9&page=1");
  // Searches present themselves as a full browser, whereas sound downloads send a shorter agent
  // ending in KYV.
  EXPECT_EQ(recus[0].entete("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 "
            "Safari/537.36");
  EXPECT_EQ(recus[0].entete("Accept-Language"), "fr-FR,fr;q=0.9");
}

TEST_F(BancMyinstants, IndexPageParPage) {
  PageSons p1 = site_.chercherMyinstants("", 0);
  ASSERT_EQ(p1.sons.size(), 4u);
  EXPECT_EQ(p1.sons[1], son("Bravo & merci", faux_.url("/media/sounds/Bravo.MP3")));
  EXPECT_TRUE(p1.suite);
  PageSons p2 = site_.chercherMyinstants("", 2);
  EXPECT_EQ(p2.sons, (Json{son("Trop court", faux_.url("/media/sounds/court.mp3")),
                           son("Énorme", faux_.url("/media/sounds/enorme.mp3"))}));
  EXPECT_FALSE(p2.suite);
  // Page 0 went out as page=1, and page 2 was fetched separately because each page has its own
  // cache entry.
  EXPECT_EQ(faux_.cibles(), (std::vector<std::string>{"/fr/index/fr/?page=1", "/fr/index/fr/?page=2"}));
}

TEST_F(BancMyinstants, PageAbsenteVideEtGardeeDixMinutes) {
  PageSons p = site_.chercherMyinstants("", 3);
  EXPECT_EQ(p.sons, Json::array());
  EXPECT_FALSE(p.suite);
  // One millisecond before expiry is the last moment when the stored page still answers. An empty
  // page is cached like a full one, so the fake keeps a single request.
  horloge_->avancer(dureeCacheMyinstantsMs - 1);
  EXPECT_EQ(site_.chercherMyinstants("", 3).sons, Json::array());
  EXPECT_EQ(faux_.recus().size(), 1u);
  // Dix minutes après la lecture, la page se relit et la nouvelle lecture compte.
  horloge_->avancer(1);
  site_.chercherMyinstants("", 3);
  EXPECT_EQ(faux_.recus().size(), 2u);
  // With D as the duration, requests leave at 0 and D but not at D-1 or 2D-1. The second pause
  // would fail if age were still counted from the first read.
  horloge_->avancer(dureeCacheMyinstantsMs - 1);
  site_.chercherMyinstants("", 3);
  EXPECT_EQ(faux_.recus().size(), 2u);
}

TEST_F(BancMyinstants, EchecsJamaisGardes) {
  EXPECT_EQ(echecRecherche("panne"), "MyInstants a répondu 500");
  EXPECT_EQ(echecRecherche("panne"), "MyInstants a répondu 500");
  // Two identical searches gave two requests, so the first failure was not replayed from the
  // cache.
  EXPECT_EQ(faux_.recus().size(), 2u);
  EXPECT_EQ(site_.pagesEnCache(), 0u);

  // Nothing is expected to listen on this free port, so the connection itself fails. The user then
  // gets a different message from the one for an HTTP error status.
  MyInstants muet(SiteMyinstants{"http://127.0.0.1:" + std::to_string(test::portLibre()), false});
  try {
    muet.chercherMyinstants("", 1);
    ADD_FAILURE() << "pas d'échec";
  } catch (const Erreur& e) {
    EXPECT_EQ(e.statut(), 502);
    EXPECT_STREQ(e.what(), "MyInstants ne répond pas (vérifie internet)");
  }
  EXPECT_EQ(muet.pagesEnCache(), 0u);
}

TEST_F(BancMyinstants, CacheViderAuDelaDeDeuxCentsPages) {
  // The bound is inclusive, so the loop stores one page more than the limit. The size is tested
  // before a page is added, which lets the cache pass the limit by one.
  for (int i = 0; i <= static_cast<int>(pagesMaxCacheMyinstants); ++i)
    site_.chercherMyinstants("son " + std::to_string(i), 1);
  EXPECT_EQ(site_.pagesEnCache(), pagesMaxCacheMyinstants + 1);
  // This page finds the cache above its limit, empties it completely and is then stored alone.
  site_.chercherMyinstants("encore un", 1);
  EXPECT_EQ(site_.pagesEnCache(), 1u);
  // La page d'avant le vidage se relit.
  site_.chercherMyinstants("son 0", 1);
  // The loop made limit + 1 requests, then came "encore un" and the second read of "son 0". For a
  // limit of 200 that is 201 + 1 + 1 = 203.
  EXPECT_EQ(faux_.recus().size(), pagesMaxCacheMyinstants + 3);
}

TEST_F(BancMyinstants, ImportRefuseAvantToutTelechargement) {
  const std::string port = std::to_string(faux_.port());
  // Hosts are compared as text: localhost reaches the same server but is still refused. The "../"
  // row starts with the right folder and is refused for leaving it.
  for (const std::string& adresse : {
           "https://127.0.0.1:" + port + "/media/sounds/applause.mp3",  // un autre schéma que le site
           "http://localhost:" + port + "/media/sounds/applause.mp3",   // un autre hôte
           faux_.url("/media/autres/applause.mp3"),
           faux_.url("/media/sounds/"),
           faux_.url("/media/sounds/../../fr/index/fr/?page=1"),
           std::string("pas une adresse"),
           std::string(),
       })
    EXPECT_EQ(prendre(adresse), "échec : ce son ne vient pas de MyInstants") << adresse;
  EXPECT_EQ(faux_.recus().size(), 0u);
  EXPECT_EQ(medias(), std::vector<std::string>{});
}

TEST_F(BancMyinstants, ImportDansLesMedias) {
  const std::string kio = FauxMyinstants::son(1024);
  // Stored names begin with the first ten hex digits of the content's SHA-1. The successful rows
  // all receive the same bytes, so only the readable part tells their files apart.
  const std::string empreinte = sha1Hexa(kio).substr(0, 10);
  // Without a given name, the file name is lowercased and loses .mp3 in either case, while another
  // extension stays, hence cloche.flac.mp3. A given name is trimmed and its inner space becomes a
  // hyphen, so "  Mon Son  " ends as mon-son.
  struct Cas {
    std::string chemin, nom, resultat;
  } table[] = {
      {"/media/sounds/applause.mp3", "", "/medias/" + empreinte + "-applause.mp3"},
      {"/media/sounds/Bravo.MP3", "", "/medias/" + empreinte + "-bravo.mp3"},
      {"/media/sounds/cloche.flac", "", "/medias/" + empreinte + "-cloche.flac.mp3"},
      {"/media/sounds/applause.mp3", "  Mon Son  ", "/medias/" + empreinte + "-mon-son.mp3"},
      {"/media/sounds/renvoi.mp3", "", "/medias/" + empreinte + "-renvoi.mp3"},
      {"/media/sounds/court.mp3", "", "échec : son illisible"},
      {"/media/sounds/absent.mp3", "", "échec : son introuvable sur MyInstants"},
      {"/media/sounds/enorme.mp3", "", "échec : le son dépasse 15 Mio"},
  };
  for (const Cas& c : table) {
    std::string r = prendre(faux_.url(c.chemin), c.nom);
    EXPECT_EQ(r, c.resultat) << c.chemin;
    // Failure texts start with "échec", so only real results are opened. The returned path is
    // relative to the data folder, which is put in front to read the file.
    if (r.starts_with("/medias/")) {
      EXPECT_EQ(lireFichier(dossier_.chemin() + r), kio) << c.chemin;
    }
  }
  // Rien de coupé ni de trop court n'est gardé.
  EXPECT_EQ(medias(), (std::vector<std::string>{empreinte + "-applause.mp3", empreinte + "-bravo.mp3",
                                                empreinte + "-cloche.flac.mp3", empreinte + "-mon-son.mp3",
                                                empreinte + "-renvoi.mp3"}));
  for (const Requete& r : faux_.recus())
    EXPECT_EQ(r.entete("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) KYV") << r.cible;
}

TEST_F(BancMyinstants, InstallationNormaleRefuseUnSiteLocal) {
  // La base du test, mais avec le contrôle d'une installation normale : 127.0.0.1 n'est pas public.
  MyInstants normal(SiteMyinstants{faux_.base(), true});
  // Each call has its own try block, since the first exception would otherwise skip the second
  // call.
  try {
    normal.chercherMyinstants("", 1);
    ADD_FAILURE() << "pas d'échec";
  } catch (const Erreur& e) {
    EXPECT_STREQ(e.what(), "MyInstants ne répond pas (vérifie internet)");
  }
  try {
    // The address matches the base and so passes the origin check. The message is therefore the
    // one for an unreachable site, not the one for a foreign sound.
    normal.prendreMyinstants(dossier_.chemin(), faux_.url("/media/sounds/applause.mp3"), "");
    ADD_FAILURE() << "pas d'échec";
  } catch (const Erreur& e) {
    EXPECT_STREQ(e.what(), "MyInstants ne répond pas (vérifie internet)");
  }
  // No request arrived, so the address check acts before anything is sent.
  EXPECT_EQ(faux_.recus().size(), 0u);
}

}  // namespace
}  // namespace kyv
