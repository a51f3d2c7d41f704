// Médias (noms, Base64, envois et service) et relais d'images (liste des hôtes,
// types sûrs, cache, échecs retenus, une récupération à la fois), sans réseau
// sauf un faux moteur de jeux sur 127.0.0.1.
#include "server/medias.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/base64.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "server/gardes.h"
#include "server/proxy_image.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// The explicit length 16 keeps the zero bytes: built from a plain C string, the value would stop
// at the first one. It covers the 8-byte signature, a 4-byte chunk length and "IHDR".
const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "octets d'image";
const std::string gif = "GIF89a et la suite";
// The space after \xE0 matters: a hex escape swallows every hex digit that follows, so an "e"
// placed directly behind it would become part of the number.
const std::string jpeg = "\xFF\xD8\xFF\xE0 et la suite";
// The literal is split after \x1c because the "f" of "ftyp" is a hex digit and would be read into
// the escape. 0x1c is 28, the size of this box: 4 + 8 + 4 + 12 bytes, matching the length passed.
const std::string avif = std::string(
    "\0\0\0\x1c"
    "ftypavif\0\0\0\0avifmif1miaf",
    28);

// Gives lowercase hex, computed directly with OpenSSL so that expected file names and cache paths
// do not depend on the code being tested.
std::string sha1(std::string_view s) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), md, &n, EVP_sha1(), nullptr);
  static const char h[] = "0123456789abcdef";
  std::string r;
  // The braces append two characters, high half first: byte 0xa9 gives "a9".
  for (unsigned i = 0; i < n; ++i) r += {h[md[i] >> 4], h[md[i] & 15]};
  return r;
}

Requete requete(std::string methode, std::string cible, std::string corps = {}) {
  return test::requetePage(std::move(methode), cible, std::move(corps));
}

// Un Systeme sur un dossier neuf, les routes des médias montées comme par la table de l'API.
class Medias : public ::testing::Test {
 protected:
  using EntetesMedia = std::vector<std::pair<std::string, std::string>>;

  void SetUp() override {
    definirPortCourant(8850);
    definirJetonLocal("j");
    // Each route is wrapped in enveloppeAPI as it is stored, so the tests meet the same origin,
    // token and method checks as a real call; that is where the 405 for a GET on the raw upload
    // comes from.
    monterRoutesMedias(
        [this](const std::string& chemin, GestionnaireAPI g) { api_[chemin] = enveloppeAPI(g); },
        sys_.dossierDonnees());
  }

  // The route is the bare path while the request may carry a query, so the two are passed
  // separately. at() throws if the route was never mounted, instead of inserting an empty handler.
  Reponse appeler(const std::string& route, const Requete& req) {
    Reponse rep;
    api_.at(route)(rep, req);
    return rep;
  }
  Reponse envoyerBase64(const Json& corps) {
    return appeler("/api/medias", requete("POST", "/api/medias", corps.dump()));
  }
  // The name travels in the query, so accents, spaces, slashes and backslashes have to be
  // percent-escaped before they reach nomMedia.
  Reponse envoyerBrut(const std::string& nom, std::string octets) {
    return appeler("/api/medias/brut",
                   requete("POST", "/api/medias/brut?nom=" + echapperRequete(nom), std::move(octets)));
  }
  // Calls the serving handler directly, without enveloppeAPI, so the host check seen in
  // ServiceDesNoms is the handler's own. The given headers are set last, to replace those the
  // request was built with.
  Reponse lire(const std::string& cible, const EntetesMedia& entetes = {}) {
    Requete req = requete("GET", cible);
    for (const auto& [n, v] : entetes) req.entetes.definir(n, v);
    Reponse rep;
    media_(rep, req);
    return rep;
  }
  static std::string url(const Reponse& rep) { return Json::parse(rep.corps()).value("url", ""); }
  static std::string texteErreur(const Reponse& rep) { return Json::parse(rep.corps()).value("erreur", ""); }

  // With the error code, a missing folder gives an empty list rather than an exception, so a test
  // can expect no files even if nothing created the folder. Sorting is needed because directory
  // order is unspecified.
  std::vector<std::string> fichiers() const {
    std::vector<std::string> r;
    std::error_code ec;
    for (fs::directory_iterator it(sys_.dossierDonnees() + "/medias", ec), fin; !ec && it != fin; ++it)
      r.push_back(it->path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  // Declaration order matters: sys_ is built from dossier_, and media_ from sys_. Destruction runs
  // backwards, so the temporary folder outlives what uses it.
  test::DossierTemporaire dossier_;
  Systeme sys_{dossier_.chemin()};
  std::map<std::string, Gestionnaire> api_;
  Gestionnaire media_ = routeMedias(sys_.dossierDonnees());
};

// --- Noms --------------------------------------------------------------------

struct CasNom {
  const char* donne;
  const char* souche;  // nullptr : refusé
  const char* extension;
};

// Rules behind the rows: only the last path element counts, with either separator; letters are
// lowercased and lose accents; other characters become dashes, and dashes at the ends go. "Logo
// Été!" thus becomes "logo-ete-", then "logo-ete". A stem with nothing left becomes "media". Long
// stems are cut, and a dot left at the end by the cut is removed too, as the .webp row shows.
// ToutNomAccepteEstServi reuses this table, so a new accepted row also gets an upload and a read.
const CasNom casNoms[] = {
    {"Logo Été!.PNG", "logo-ete", ".png"},
    {".png", "media", ".png"},
    {"dossier/sous/Mon Son.MP3", "mon-son", ".mp3"},
    {"C:\\Users\\moi\\clip final.webm", "clip-final", ".webm"},
    {"a -b.jpg", "a--b", ".jpg"},
    {"--x__y--.ogg", "x__y", ".ogg"},
    {"日本.png", "media", ".png"},
    {"Image.JPEG", "image", ".jpeg"},
    {"son.M4A", "son", ".m4a"},
    {"film.mov", "film", ".mov"},
    {"anim.apng", "anim", ".apng"},
    {"a.b.c.avif", "a.b.c", ".avif"},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.gif",
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", ".gif"},
    // Des noms qu'une souche à ".." rendrait introuvables au service.
    {"photo..png", "photo", ".png"},
    {"a..b.svg", "a.b", ".svg"},
    {"...wav", "media", ".wav"},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.bbb.webp", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", ".webp"},
    {"programme.exe", nullptr, nullptr},
    {"sans-extension", nullptr, nullptr},
    {"", nullptr, nullptr},
    {"image.png.exe", nullptr, nullptr},
    {"archive.tar.gz", nullptr, nullptr},
    {"dossier.png/fichier", nullptr, nullptr},
};

TEST(NomsDeMedias, SoucheEtExtension) {
  for (const auto& cas : casNoms) {
    SCOPED_TRACE(cas.donne);
    auto nom = nomMedia(cas.donne);
    // A null souche marks a name that must be refused; the loop moves on because extension is null
    // as well and there is no name to look into.
    if (!cas.souche) {
      EXPECT_FALSE(nom);
      continue;
    }
    // ASSERT rather than EXPECT, since the next lines dereference the optional.
    ASSERT_TRUE(nom);
    EXPECT_EQ(nom->souche, cas.souche);
    EXPECT_EQ(nom->extension, cas.extension);
  }
}

TEST(NomsDeMedias, PrefixeDeLEmpreinte) {
  // The prefix is the first ten hex digits of the content's SHA-1, then a dash, the stem and the
  // extension.
  EXPECT_EQ(nomFichierMedia(sha1("abc"), NomMedia{"logo-ete", ".png"}), "a9993e3647-logo-ete.png");
}

// --- Base64 ------------------------------------------------------------------

TEST(Base64, DecodageStrict) {
  // Line breaks between groups are skipped, but a space is an error. For "+/+/" the values 62, 63,
  // 62, 63 regroup into fb ff bf. "YWJjZ" fails because a lone last character carries 6 bits, less
  // than a byte. nullopt means invalid text, which the comparison keeps distinct from a decoded
  // value.
  struct Cas {
    const char* texte;
    std::optional<std::string> octets;
  } table[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YWJj\r\nZA==", "abcd"},
      {"+/+/", "\xfb\xff\xbf"},
      {"YQ", std::nullopt},    // remplissage manquant
      {"YQ=", std::nullopt},   // remplissage incomplet
      {"Y===", std::nullopt},  // trop de remplissage
      {"====", std::nullopt},
      {"YQ==YQ==", std::nullopt},  // remplissage au milieu
      {"Y=Q=", std::nullopt},
      {"YW J", std::nullopt},  // blanc
      {"YW-_", std::nullopt},  // alphabet des adresses
      {"YWJjZ", std::nullopt},
      {"YWJj=", std::nullopt},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.texte);
    EXPECT_EQ(decoderBase64(cas.texte), cas.octets);
  }
}

TEST(Base64, AllerRetour) {
  std::string octets;
  // The string grows by one byte per turn, from 1 to 256, so the three possible remainders modulo
  // 3, and with them each padding length, come up many times, along with every byte value from 255
  // down to 0.
  for (int i = 0; i < 256; ++i) {
    octets += static_cast<char>(255 - i);
    auto retour = decoderBase64(encoderBase64(octets));
    ASSERT_TRUE(retour) << i;
    ASSERT_EQ(*retour, octets);
  }
  // Pins the encoder to a known text: a round trip alone would also succeed if both directions
  // shared the same wrong alphabet.
  EXPECT_EQ(encoderBase64("ab"), "YWI=");
}

// --- Envois et service ---------------------------------------------------------

TEST_F(Medias, EnvoiPuisLectureAvecLeBonType) {
  // Each row goes through one of the two upload routes and is then read back at the address
  // returned, so naming, storage and serving are checked together.
  struct Cas {
    const char* nom;
    std::string octets;
    bool brut;
    const char* type;
  } table[] = {
      {"Logo Été!.PNG", png, false, "image/png"},
      {"Logo Été!.PNG", gif, true, "image/png"},  // le type suit l'extension, pas le contenu
      {"son.mp3", "ID3 un son", true, "audio/mpeg"},
      {"film.mov", "une vidéo", false, "video/quicktime"},
      {"voix.m4a", "un son", true, "audio/mp4"},
      {"anim.apng", png, false, "image/apng"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    Reponse envoi = cas.brut ? envoyerBrut(cas.nom, cas.octets)
                             : envoyerBase64({{"nom", cas.nom}, {"donnees", encoderBase64(cas.octets)}});
    ASSERT_EQ(envoi.statut(), 200) << envoi.corps();
    std::string u = url(envoi);
    // The names in the table have accepted extensions, so the optional holds a value here.
    NomMedia nom = *nomMedia(cas.nom);
    // The address depends on content and cleaned name only, not on the route used; it is
    // recomputed here with the test's own SHA-1.
    EXPECT_EQ(u, "/medias/" + nomFichierMedia(sha1(cas.octets), nom));

    Reponse r = lire(u);
    ASSERT_EQ(r.statut(), 200);
    EXPECT_EQ(r.corps(), cas.octets);
    EXPECT_EQ(r.entetes().valeur("Content-Type"), cas.type);
    // 31536000 seconds is 365 days. Such a long life suits these addresses because the content's
    // hash is in the name: changed bytes get a new address.
    EXPECT_EQ(r.entetes().valeur("Cache-Control"), "public, max-age=31536000, immutable");
    // Needed because the type comes from the extension: the GIF sent under a .PNG name goes out as
    // image/png, and nosniff tells the browser not to guess another type from the bytes.
    EXPECT_EQ(r.entetes().valeur("X-Content-Type-Options"), "nosniff");
    // .svg is an accepted extension, and an SVG opened directly is a document that may hold
    // scripts; sandbox and default-src 'none' keep them from running.
    EXPECT_EQ(r.entetes().valeur("Content-Security-Policy"),
              "default-src 'none'; img-src data:; style-src 'unsafe-inline'; media-src 'self'; sandbox");
  }
}

TEST_F(Medias, EnTeteDataIgnore) {
  // The text up to the comma is a data: header, not Base64; a strict decoder would reject its ":"
  // and ";", so it has to be cut off before decoding.
  Reponse r = envoyerBase64({{"nom", "a.png"}, {"donnees", "data:image/png;base64," + encoderBase64(png)}});
  ASSERT_EQ(r.statut(), 200) << r.corps();
  EXPECT_EQ(lire(url(r)).corps(), png);
  // Clés sans la casse, comme tout corps typé.
  r = envoyerBase64({{"NOM", "b.png"}, {"Donnees", encoderBase64(gif)}});
  ASSERT_EQ(r.statut(), 200) << r.corps();
  EXPECT_EQ(lire(url(r)).corps(), gif);
}

// Naming and serving apply separate rules, so a name accepted by one could be unreachable through
// the other. The content includes the given name, which gives the rows different hashes.
TEST_F(Medias, ToutNomAccepteEstServi) {
  for (const auto& cas : casNoms) {
    if (!cas.souche) continue;
    SCOPED_TRACE(cas.donne);
    Reponse envoi = envoyerBrut(cas.donne, std::string("contenu de ") + cas.donne);
    ASSERT_EQ(envoi.statut(), 200) << envoi.corps();
    EXPECT_EQ(lire(url(envoi)).statut(), 200) << url(envoi);
  }
}

// The hash covers the bytes and the name is cleaned, so both routes and "dossier/logo.PNG" lead to
// the same file.
TEST_F(Medias, MemesOctetsMemeFichierJamaisEcrase) {
  std::string u1 = url(envoyerBase64({{"nom", "logo.png"}, {"donnees", encoderBase64(png)}}));
  std::string u2 = url(envoyerBrut("logo.png", png));
  std::string u3 = url(envoyerBrut("dossier/logo.PNG", png));
  EXPECT_EQ(u1, u2);
  EXPECT_EQ(u1, u3);
  // substr(8) drops "/medias/", which is 8 characters long, leaving the file name.
  EXPECT_EQ(fichiers(), (std::vector<std::string>{u1.substr(8)}));

  // Un fichier déjà là (même nom, autres octets) reste tel quel.
  const std::string nom = nomFichierMedia(sha1(gif), NomMedia{"image", ".gif"});
  // ecrireFichier returns an error value, so false means success. The folder already exists thanks
  // to the uploads above.
  ASSERT_FALSE(ecrireFichier(sys_.dossierDonnees() + "/medias/" + nom, "déjà là"));
  // An existing name decides, not the content on disk: the upload succeeds and returns the
  // address, while the old bytes stay.
  EXPECT_EQ(url(envoyerBrut("image.gif", gif)), "/medias/" + nom);
  EXPECT_EQ(url(envoyerBase64({{"nom", "image.gif"}, {"donnees", encoderBase64(gif)}})), "/medias/" + nom);
  EXPECT_EQ(lireFichier(sys_.dossierDonnees() + "/medias/" + nom), "déjà là");
  EXPECT_EQ(fichiers().size(), 2u);  // aucun temporaire laissé
}

TEST_F(Medias, EchecsDEnvoi) {
  Requete tropLong = requete("POST", "/api/medias/brut?nom=a.png", png);
  // Set by hand to stand for a listener that stopped reading. The flag has to win over the bytes
  // received: png alone would be a valid upload, and a truncated file would be stored as if
  // complete.
  tropLong.corpsTropLong = true;
  struct Cas {
    const char* nom;
    const char* route;
    Requete req;
    int statut;
    const char* erreur;
  } table[] = {
      {"JSON illisible", "/api/medias", requete("POST", "/api/medias", "{pas du json"), 400,
       "fichier illisible"},
      {"pas un objet", "/api/medias", requete("POST", "/api/medias", "[1]"), 400, "fichier illisible"},
      {"Base64 invalide", "/api/medias",
       requete("POST", "/api/medias", R"({"nom":"a.png","donnees":"!!!!"})"), 400, "fichier illisible"},
      {"données pas en texte", "/api/medias",
       requete("POST", "/api/medias", R"({"nom":"a.png","donnees":5})"), 400, "fichier illisible"},
      {"extension refusée", "/api/medias",
       requete("POST", "/api/medias", R"({"nom":"a.exe","donnees":"YQ=="})"), 400,
       "type de fichier non accepté"},
      {"sans nom", "/api/medias", requete("POST", "/api/medias", R"({"donnees":"YQ=="})"), 400,
       "type de fichier non accepté"},
      {"brut vide", "/api/medias/brut", requete("POST", "/api/medias/brut?nom=a.png"), 400, "fichier vide"},
      {"brut refusé", "/api/medias/brut", requete("POST", "/api/medias/brut?nom=a.exe", png), 400,
       "type de fichier non accepté"},
      {"brut sans nom", "/api/medias/brut", requete("POST", "/api/medias/brut", png), 400,
       "type de fichier non accepté"},
      {"brut coupé par l'écouteur", "/api/medias/brut", tropLong, 400,
       "fichier trop gros : l'envoi est limité à 120 Mio"},
      {"brut en GET", "/api/medias/brut", requete("GET", "/api/medias/brut?nom=a.png"), 405,
       "POST seulement"},
  };
  // A missing name ends like a refused extension, since both leave no accepted type. The empty raw
  // upload has a valid name, so its error can only come from the body.
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    Reponse r = appeler(cas.route, cas.req);
    EXPECT_EQ(r.statut(), cas.statut);
    EXPECT_EQ(texteErreur(r), cas.erreur);
  }
  // Checked once after the loop, so a file left behind by any of the refusals shows up here.
  EXPECT_EQ(fichiers(), std::vector<std::string>{});
}

TEST_F(Medias, FluxCoupeNeLaisseRien) {
  int appels = 0;
  try {
    enregistrerMediaFlux(sys_.dossierDonnees(), "video.mp4", [&](char* tampon, size_t n) -> size_t {
      // The first two calls each fill the buffer and the third throws, so the stream breaks after
      // data has already been received, which is when a partial file could be left behind.
      if (++appels > 2) throw std::runtime_error("connexion coupée");
      std::fill(tampon, tampon + n, 'v');
      return n;
    });
    ADD_FAILURE() << "pas d'erreur";
  } catch (const Erreur& e) {
    // The reader's std::runtime_error comes out as an Erreur 400 with the same text, so a broken
    // connection is reported as a bad request rather than an internal error.
    EXPECT_EQ(e.statut(), 400);
    EXPECT_STREQ(e.what(), "connexion coupée");
  }
  EXPECT_EQ(fichiers(), std::vector<std::string>{});
}

TEST_F(Medias, ServiceDesNoms) {
  const std::string u = url(envoyerBrut("logo.png", png));
  const std::string nom = u.substr(8);
  // The last row removes ".png" (4 characters) and adds "..png", making a name that contains "..";
  // like "a..b.png" it gets the same 404 as an absent file.
  struct Cas {
    std::string cible;
    int statut;
  } table[] = {
      {u, 200},
      {"/medias/sous/dossier/" + nom, 200},  // seul le dernier élément compte
      {"/medias/", 404},
      {"/medias/.", 404},
      {"/medias/a..b.png", 404},
      {"/medias/absent.png", 404},
      {"/medias/" + nom.substr(0, nom.size() - 4) + "..png", 404},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.cible);
    Reponse r = lire(cas.cible);
    EXPECT_EQ(r.statut(), cas.statut);
    if (cas.statut == 404) {
      EXPECT_EQ(r.corps(), "404 page not found\n");
      // Un 404 ne se garde pas un an dans le navigateur.
      EXPECT_FALSE(r.entetes().contient("Cache-Control"));
    }
  }

  // Range ends are inclusive: bytes 0 to 3 are four bytes, answered with 206 instead of 200.
  Reponse plage = lire(u, {{"Range", "bytes=0-3"}});
  EXPECT_EQ(plage.statut(), 206);
  EXPECT_EQ(plage.corps(), png.substr(0, 4));

  Reponse autreHote = lire(u, {{"Host", "exemple.com:8850"}});
  EXPECT_EQ(autreHote.statut(), 403);
}

// --- Relais d'images : règles pures ---------------------------------------------

TEST(RelaisImages, ImagesDuMoteur) {
  // Without a setting, loopback on ports 8098 and 8099 counts as the engine; a setting must match
  // scheme, host and port. The path is judged once decoded and normalised: %61pi, //api and
  // jeux/../api all lead to api and are refused. /jeux/ passes without an extension, while
  // elsewhere an image extension is needed, ignoring case and query.
  struct Cas {
    const char* adresse;
    const char* reglage;
    bool moteur;
  } table[] = {
      {"http://127.0.0.1:8098/jeux/a", "", true},
      {"http://localhost:8099/x.png", "", true},
      {"http://LOCALHOST:8098/x.PNG", "", true},
      {"http://127.0.0.1:8098/img/x.webp?v=2", "", true},
      {"http://127.0.0.1:8098/api/x.png", "", false},
      {"http://127.0.0.1:8098/API/x.png", "", false},
      {"http://127.0.0.1:8098/hook/x.png", "", false},
      {"http://127.0.0.1:8098/%61pi/x.png", "", false},
      {"http://127.0.0.1:8098//api/x.png", "", false},
      {"http://127.0.0.1:8098/jeux/../api/x", "", false},
      {"http://127.0.0.1:8098/x.txt", "", false},
      {"http://127.0.0.1:8098/", "", false},
      {"http://127.0.0.1:8097/x.png", "", false},
      {"http://127.0.0.1/x.png", "", false},
      {"https://127.0.0.1:8098/x.png", "", false},
      {"http://moi@127.0.0.1:8098/x.png", "", false},
      {"http://192.168.1.20:9000/jeux/a", "http://192.168.1.20:9000/", true},
      {"http://192.168.1.20:9000/jeux/a", "HTTP://192.168.1.20:9000", true},
      {"http://192.168.1.20:9001/jeux/a", "http://192.168.1.20:9000/", false},
      {"http://192.168.1.20:9000/jeux/a", "https://192.168.1.20:9000", false},
      {"http://192.168.1.20:9000/jeux/a", "192.168.1.20:9000", false},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(std::string(cas.adresse) + " / " + cas.reglage);
    auto a = lireAdresse(cas.adresse);
    // Rows expected to be false must still parse, so that the refusal comes from imageQVN and not
    // from lireAdresse.
    ASSERT_TRUE(a);
    EXPECT_EQ(imageQVN(*a, cas.reglage), cas.moteur);
  }
}

TEST(RelaisImages, ListeDesHotes) {
  using enum ClasseImage;
  // A host matches a listed domain exactly or as a subdomain, so the dot counts:
  // "eviltiktokcdn.com" ends with a listed name but is refused. Only the scheme's default port
  // passes for public hosts, so 443 is fine with https and 8443 is not. User information is
  // refused even when empty, as in ":@", and so is this program's own port on loopback.
  struct Cas {
    const char* adresse;
    ClasseImage classe;
  } table[] = {
      {"https://p16-sign-va.tiktokcdn.com/a.webp", publique},
      {"https://tiktokcdn.com/a", publique},
      {"https://P16.TIKTOKCDN.COM/a", publique},
      {"https://cdn.akamai.steamstatic.com/x.jpg", publique},
      {"http://p16.tiktokcdn.com:80/a", publique},
      {"https://p16.tiktokcdn.com:443/a", publique},
      {"http://127.0.0.1:8098/jeux/a.png", moteur},
      {"https://p16.tiktokcdn.com:8443/a", refusee},
      {"https://eviltiktokcdn.com/a", refusee},
      {"https://tiktokcdn.com.exemple.invalid/a", refusee},
      {"https://1.2.3.4/a.png", refusee},
      {"https://[2001:db8::1]/a.png", refusee},
      {"https://moi@p16.tiktokcdn.com/a", refusee},
      {"https://:@p16.tiktokcdn.com/a", refusee},
      {"ftp://p16.tiktokcdn.com/a", refusee},
      {"mailto:a@tiktok.com", refusee},
      {"http://127.0.0.1:8850/api/ping", refusee},
      {"http://localhost/a.png", refusee},
  };
  // Fixes the length of the list, so adding or removing a domain also requires a deliberate change
  // here.
  EXPECT_EQ(domainesImages.size(), 14u);
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.adresse);
    EXPECT_EQ(imageAutorisee(lireAdresse(cas.adresse), ""), cas.classe);
  }
  // An address that could not be parsed arrives as nullopt and has to be refused, not
  // dereferenced.
  EXPECT_EQ(imageAutorisee(std::nullopt, ""), refusee);
}

TEST(RelaisImages, TypeSur) {
  // The bytes are checked even when the declared type is an image: HTML, XML, SVG or plain text
  // give an empty result, which means refused. Otherwise a known declared type wins, stripped of
  // parameters and case; failing that, the type comes from the leading bytes. SVG is refused even
  // when declared as such, because it can carry scripts.
  struct Cas {
    const char* declare;
    std::string octets;
    const char* type;
  } table[] = {
      {"image/png", png, "image/png"},
      {"IMAGE/PNG; charset=x", gif, "image/png"},  // le type déclaré gagne
      {"", png, "image/png"},                      // sinon le reniflé
      {"application/octet-stream", jpeg, "image/jpeg"},
      {"video/mp4", gif, "image/gif"},
      {"image/avif", avif, "image/avif"},
      {"", avif, ""},  // le reniflage ne reconnaît pas l'AVIF
      {"image/png", "<html><body>rien</body></html>", ""},
      {"image/png", "  <!DOCTYPE html><p>x", ""},
      {"image/png", "<?xml version=\"1.0\"?><svg/>", ""},
      {"image/png", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>", ""},
      {"image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>", ""},
      {"image/png", "juste du texte", ""},
      {"text/html", png, "image/png"},
      {"application/zip", std::string("PK\x03\x04", 4), ""},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(std::string(cas.declare) + " / " + cas.octets.substr(0, 12));
    EXPECT_EQ(typeImageSur(cas.declare, cas.octets), cas.type);
  }
}

// The two first hex digits name a subfolder, which spreads the files over at most 256 folders, and
// the full hash is repeated as the file name.
TEST(RelaisImages, CheminDuCache) {
  const std::string u = "https://p16.tiktokcdn.com/a.webp";
  const std::string k = sha1(u);
  EXPECT_EQ(cheminCacheImage("/d", u), "/d/cache/img/" + k.substr(0, 2) + "/" + k);
}

// --- Relais d'images : cache, échecs, une récupération à la fois -------------------

void poserImage(const std::string& chemin, const std::string& type, const std::string& octets) {
  // A cache entry is two files, the bytes and a ".type" beside them. The type is written first, so
  // once the image exists its type does too. ASSERT only leaves this helper, not the test that
  // called it.
  ASSERT_FALSE(ecrireFichier(chemin + ".type", type));
  ASSERT_FALSE(ecrireFichier(chemin, octets));
}

class Relais : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is process-wide state, so TearDown has to remove this one or later tests would run
    // on a time that never moves.
    definirHorloge(horloge_);
    definirPortCourant(8850);
  }
  void TearDown() override { definirHorloge(nullptr); }

  ProxyImage::Options options() {
    ProxyImage::Options o;
    // Stands in for the network and follows the downloader's contract: on success both files are
    // at chemin before it returns true, on failure nothing is written. The counter goes up first,
    // so failed attempts count too.
    o.telecharger = [this](const Adresse&, ClasseImage, const std::string& chemin) {
      ++recuperations_;
      if (!reussir_) return false;
      poserImage(chemin, "image/png", png);
      return true;
    };
    return o;
  }

  // Goes straight to servir and so skips the origin and method checks, which GardesDeLaRoute tests
  // through routeImage.
  Reponse demander(ProxyImage& proxy, const std::string& u) {
    Reponse rep;
    proxy.servir(rep, requete("GET", "/img?u=" + echapperRequete(u)));
    return rep;
  }

  std::string chemin(const std::string& u) { return cheminCacheImage(sys_.dossierDonnees(), u); }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  Systeme sys_{dossier_.chemin()};
  // Atomic because the simultaneous test increments it in a request thread while the main thread
  // reads it.
  std::atomic<int> recuperations_{0};
  bool reussir_ = true;
  const std::string image_ = "https://p16.tiktokcdn.com/a.png";
};

TEST_F(Relais, AdresseRefuseeSansRecuperation) {
  ProxyImage proxy(sys_.dossierDonnees(), sys_.magasin, options());
  for (const char* u : {"", "pas une adresse", "https://exemple.com/a.png", "https://1.2.3.4/a.png"}) {
    SCOPED_TRACE(u);
    Reponse r = demander(proxy, u);
    // 400 means the address itself is not allowed; 404 is kept for an allowed image that could not
    // be obtained. The zero count below shows the decision comes before any fetch.
    EXPECT_EQ(r.statut(), 400);
    EXPECT_EQ(r.corps(), "adresse refusée\n");
  }
  EXPECT_EQ(recuperations_.load(), 0);
}

TEST_F(Relais, RecupereUneFoisPuisSertLeCache) {
  ProxyImage proxy(sys_.dossierDonnees(), sys_.magasin, options());
  // The first turn fetches and the second reads the disk; both must give identical headers, and
  // the count stays at 1.
  for (int i = 0; i < 2; ++i) {
    Reponse r = demander(proxy, image_);
    ASSERT_EQ(r.statut(), 200);
    EXPECT_EQ(r.corps(), png);
    EXPECT_EQ(r.entetes().valeur("Content-Type"), "image/png");
    EXPECT_EQ(r.entetes().valeur("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.entetes().valeur("Content-Security-Policy"), "default-src 'none'; sandbox");
    EXPECT_EQ(r.entetes().valeur("Cache-Control"), "public, max-age=86400");
  }
  EXPECT_EQ(recuperations_.load(), 1);
}

TEST_F(Relais, CacheQuiNEstPasUneImageNonServi) {
  ProxyImage proxy(sys_.dossierDonnees(), sys_.magasin, options());
  // The entry claims image/png but holds HTML, so the stored type cannot be believed and the bytes
  // are checked again on reading. The entry is treated as absent: one fetch is tried, fails, and
  // the answer is 404.
  poserImage(chemin(image_), "image/png", "<html><script>x</script></html>");
  reussir_ = false;
  EXPECT_EQ(demander(proxy, image_).statut(), 404);
  EXPECT_EQ(recuperations_.load(), 1);
}

TEST_F(Relais, EchecRetenuTrenteMinutes) {
  ProxyImage proxy(sys_.dossierDonnees(), sys_.magasin, options());
  reussir_ = false;
  // Steps add up in milliseconds: 0 fetches, 29 minutes later nothing, then 1 799 999 ms still
  // nothing. One more reaches 1 800 000, exactly 30 minutes, and fetches again. That second
  // failure is retained in turn, so the last step stays at 2.
  struct Etape {
    int64_t avance;
    int recuperations;
  } etapes[] = {{0, 1}, {29 * 60'000, 1}, {60'000 - 1, 1}, {1, 2}, {1, 2}};
  for (const auto& e : etapes) {
    horloge_->avancer(e.avance);
    Reponse r = demander(proxy, image_);
    EXPECT_EQ(r.statut(), 404);
    EXPECT_EQ(r.corps(), "image indisponible\n");
    // The browser keeps the failure for 600 seconds, a shorter time than the 30 minutes the proxy
    // holds it.
    EXPECT_EQ(r.entetes().valeur("Cache-Control"), "private, max-age=600");
    EXPECT_EQ(recuperations_.load(), e.recuperations);
  }
  // Une autre adresse n'est pas touchée par cet échec.
  reussir_ = true;
  // Failures are kept per full address, query included, so "?v=2" is fetched at once.
  EXPECT_EQ(demander(proxy, image_ + "?v=2").statut(), 200);
}

TEST_F(Relais, DixDemandesSimultaneesUneRecuperation) {
  std::mutex mu;
  std::condition_variable cv;
  bool ouvrir = false;
  ProxyImage::Options o;
  // The fetch blocks until the test opens it, which keeps the image out of the cache while the
  // other requests arrive. The predicate covers spurious wake-ups and the case where ouvrir is
  // already true.
  o.telecharger = [&](const Adresse&, ClasseImage, const std::string& c) {
    ++recuperations_;
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return ouvrir; });
    poserImage(c, "image/png", png);
    return true;
  };
  ProxyImage proxy(sys_.dossierDonnees(), sys_.magasin, o);
  std::vector<int> statuts(10);
  std::vector<std::thread> fils;
  // Each thread writes only its own element of a vector already sized to 10, so no lock is needed;
  // i is captured by value because the loop goes on changing it.
  for (int i = 0; i < 10; ++i) fils.emplace_back([&, i] { statuts[i] = demander(proxy, image_).statut(); });
  // Chaque demande récupère ou attend : sans le vol unique, toutes récupéreraient.
  while (recuperations_.load() + static_cast<int>(proxy.attentes()) < 10) std::this_thread::yield();
  {
    // Set under the mutex so the change cannot fall between the waiter's check and its sleep,
    // which would lose the notification.
    std::lock_guard<std::mutex> l(mu);
    ouvrir = true;
  }
  cv.notify_all();
  for (auto& f : fils) f.join();
  EXPECT_EQ(recuperations_.load(), 1);
  EXPECT_EQ(statuts, std::vector<int>(10, 200));
}

TEST_F(Relais, GardesDeLaRoute) {
  Gestionnaire route = routeImage(sys_.dossierDonnees(), sys_.magasin);
  struct Cas {
    const char* nom;
    std::vector<std::pair<std::string, std::string>> entetes;
    const char* methode;
    int statut;
    const char* corps;
  } table[] = {
      {"autre site", {{"Sec-Fetch-Site", "cross-site"}}, "GET", 403, "refusé\n"},
      {"site voisin", {{"Sec-Fetch-Site", "same-site"}}, "GET", 403, "refusé\n"},
      {"même origine", {{"Sec-Fetch-Site", "same-origin"}}, "GET", 400, "adresse refusée\n"},
      {"navigation directe", {{"Sec-Fetch-Site", "none"}}, "GET", 400, "adresse refusée\n"},
      {"hôte inconnu", {{"Host", "exemple.com:8850"}}, "GET", 403, "refusé\n"},
      {"POST", {}, "POST", 403, "refusé\n"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    // The address is deliberately one the list refuses: 400 shows that a request passed the gates
    // and reached the address check, 403 that it was stopped before, and neither case touches the
    // network.
    Requete req = requete(cas.methode, "/img?u=https%3A%2F%2Fexemple.com%2Fa.png");
    for (const auto& [n, v] : cas.entetes) req.entetes.definir(n, v);
    Reponse rep;
    route(rep, req);
    EXPECT_EQ(rep.statut(), cas.statut);
    EXPECT_EQ(rep.corps(), cas.corps);
  }
}

// --- Récupération réelle : faux moteur de jeux sur 127.0.0.1 ----------------------

class FauxMoteur {
 public:
  FauxMoteur() {
    std::string erreur;
    // Port 0 lets the system choose a free one, so parallel runs do not collide; url() reads the
    // actual number afterwards.
    ecouteur_ = Ecouteur::ouvrir(0, &erreur);
    if (!ecouteur_) throw std::runtime_error(erreur);
    // The thread captures this, so it starts only once the listener exists, and the object must
    // stay in place while it runs.
    fil_ = std::thread(
        [this] { ecouteur_->servir([](Reponse& rep, const Requete& req) { repondre(rep, req); }); });
  }
  // Stopping comes first because join waits for servir to return. A std::thread destroyed without
  // being joined would end the process.
  ~FauxMoteur() {
    ecouteur_->arreter();
    fil_.join();
  }
  std::string url(const std::string& chemin) const {
    return "http://127.0.0.1:" + std::to_string(ecouteur_->port()) + chemin;
  }

 private:
  static void repondre(Reponse& rep, const Requete& req) {
    const std::string& c = req.chemin;
    // Set before any branch, so the HTML page and the errors also claim to be PNG; refusing them
    // has to rest on the status or the bytes.
    rep.entetes().definir("Content-Type", "image/png");
    if (c == "/jeux/petite.png") return rep.ecrire(200, png);
    // Pads the image to exactly tailleMaxImage, the largest size still accepted; the next case is
    // one byte over.
    if (c == "/jeux/limite.png") return rep.ecrire(200, png + std::string(tailleMaxImage - png.size(), 'x'));
    if (c == "/jeux/grande.png")
      return rep.ecrire(200, png + std::string(tailleMaxImage + 1 - png.size(), 'x'));
    if (c == "/jeux/page.png") return rep.ecrire(200, "<html><body>pas une image</body></html>");
    if (c == "/jeux/vide.png") return rep.ecrire(200, "");
    if (c == "/jeux/redirige.png") {
      rep.entetes().definir("Location", "/jeux/petite.png");
      return rep.ecrire(302, "");
    }
    rep.ecrire(404, "absente");
  }

  std::unique_ptr<Ecouteur> ecouteur_;
  std::thread fil_;
};

TEST(Telechargement, ImagesDuMoteurLocal) {
  FauxMoteur moteur;
  test::DossierTemporaire dossier;
  struct Cas {
    const char* chemin;
    bool gardee;
    const char* erreur;
  } table[] = {
      {"/jeux/petite.png", true, ""},
      {"/jeux/limite.png", true, ""},
      {"/jeux/grande.png", false, "réponse trop grosse"},
      {"/jeux/page.png", false, "pas une image"},
      {"/jeux/vide.png", false, "image vide"},
      {"/jeux/redirige.png", false, "statut 302"},  // le client local ne suit pas
      {"/jeux/absente.png", false, "statut 404"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.chemin);
    const std::string u = moteur.url(cas.chemin);
    const std::string chemin = cheminCacheImage(dossier.chemin(), u);
    std::string erreur;
    // The class is passed directly because the fake engine listens on a random port, which
    // imageAutorisee would not recognise as the engine's.
    EXPECT_EQ(telechargerImage(*lireAdresse(u), ClasseImage::moteur, chemin, domainesImages, &erreur),
              cas.gardee);
    EXPECT_EQ(erreur, cas.erreur);
    // A refusal must leave neither the bytes nor the ".type" file, otherwise a later request could
    // find half an entry.
    EXPECT_EQ(fs::exists(chemin), cas.gardee);
    EXPECT_EQ(fs::exists(chemin + ".type"), cas.gardee);
    if (cas.gardee) {
      EXPECT_EQ(lireFichier(chemin + ".type"), "image/png");
      EXPECT_EQ(fs::file_size(chemin),
                std::string(cas.chemin) == "/jeux/petite.png" ? png.size() : tailleMaxImage);
    }
  }
}

// Le client public ne quitte jamais 127.0.0.1 ici : des noms qui échouent sur place,
// et "localhost" qui résout en bouclage, refusé avant toute connexion.
TEST(Telechargement, ClientPublicRefuseSansRienGarder) {
  test::DossierTemporaire dossier;
  // A special list that lets these hosts through imageAutorisee, as the ASSERT in the loop
  // confirms, so the refusal has to come from the download client once it looks at what the name
  // resolves to. The "invalid" top-level domain is reserved and does not resolve.
  const std::vector<std::string> domaines = {"invalid", "localhost"};
  struct Cas {
    const char* adresse;
    const char* debutErreur;
  } table[] = {
      {"http://localhost/a.png", "adresse refusée"},
      {"https://localhost/a.png", "adresse refusée"},
      {"https://cdn.exemple.invalid/a.png", "résolution de cdn.exemple.invalid impossible"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.adresse);
    auto a = lireAdresse(cas.adresse);
    ASSERT_EQ(imageAutorisee(a, "", domaines), ClasseImage::publique);
    const std::string chemin = cheminCacheImage(dossier.chemin(), cas.adresse);
    std::string erreur;
    EXPECT_FALSE(telechargerImage(*a, ClasseImage::publique, chemin, domaines, &erreur));
    // Only the beginning is compared, leaving room for detail after it.
    EXPECT_TRUE(erreur.starts_with(cas.debutErreur)) << erreur;
    // Not even the cache folder may appear, so a failed resolution has to end before anything is
    // prepared on disk.
    EXPECT_FALSE(fs::exists(dossier.chemin() + "/cache"));
  }
}

TEST_F(Relais, HoteQuiNeResoutPasEchouePoliment) {
  ProxyImage::Options o;
  // No telecharger is given, so the proxy uses its own download path. The resolution error stays
  // inside: the client sees the ordinary 404 text.
  o.domaines = {"invalid"};
  ProxyImage proxy(sys_.dossierDonnees(), sys_.magasin, o);
  Reponse r = demander(proxy, "https://p16.cdn.invalid/a.png");
  EXPECT_EQ(r.statut(), 404);
  EXPECT_EQ(r.corps(), "image indisponible\n");
  EXPECT_FALSE(fs::exists(sys_.dossierDonnees() + "/cache"));
}

}  // namespace
}  // namespace kyv
