/*
 * Checks how files are served over HTTP, from the choice of a content type up to the full answer
 * with its conditions and byte ranges. The first tests call the type and date functions directly.
 * The table-driven tests then build a request, let servirFichierStatique fill a Reponse from a
 * tree held in memory, and compare status, body and headers. No socket is opened, so
 * Content-Length must still be missing at that point. The last tests swap in the embedded tree and
 * a real folder to check tags, refused paths and modification dates.
 */
#include "server/fichiers_statiques.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "aides/dossier_temporaire.h"

namespace kyv {
namespace {

using namespace std::string_literals;

TEST(FichiersStatiquesTypes, SelonLExtension) {
  // The extension is what follows the last dot of the last path segment, compared without regard
  // to case. archive.tar.gz is therefore looked up as gz, which has no type here. An empty result
  // means unknown, and the service then falls back on the bytes, as the LISEZMOI and image cases
  // show further down.
  const std::pair<const char*, const char*> cas[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"a/b/PAGE.HTM", "text/html; charset=utf-8"},
      {"js/app.mjs", "text/javascript; charset=utf-8"},
      {"css/commun.css", "text/css; charset=utf-8"},
      {"catalogue.json", "application/json"},
      {"img/logo.svg", "image/svg+xml"},
      {"photo.JPEG", "image/jpeg"},
      {"favicon.ico", "image/x-icon"},
      {"polices/titre.woff2", "font/woff2"},
      {"sons/ding.wav", "audio/wav"},
      {"module.wasm", "application/wasm"},
      {"archive.tar.gz", ""},
      {"LISEZMOI", ""},
      {"v1.2/LISEZMOI", ""},  // le point d'un dossier n'est pas une extension
      {"fichier.", ""},
  };
  for (auto [nom, type] : cas) EXPECT_EQ(typeSelonExtension(nom), type) << nom;
}

// Markup is recognised after leading blanks and in either case. When no signature matches, a NUL
// byte makes the content binary and anything else, even nothing at all, is plain text. In the
// accepted MP4 sample the first four bytes give a size of 0x18, the 24 bytes present, and mp42
// sits at offset 8; in the refused one it sits at offset 12.
TEST(FichiersStatiquesTypes, SelonLeContenu) {
  // The s suffix keeps the bytes that follow a NUL, where a plain literal would stop at the first
  // one. Several literals are cut in two because a hex escape swallows every hex digit after it:
  // \xBF written right before abc would be read as a single escape.
  const std::pair<std::string, const char*> cas[] = {
      {"<!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {" \r\n\t<HTML>", "text/html; charset=utf-8"},
      {"<p>bonjour", "text/html; charset=utf-8"},
      {"<!-- note -->", "text/html; charset=utf-8"},
      {"<pre>x</pre>", "text/plain; charset=utf-8"},  // <P doit être suivi d'un blanc ou de >
      {"<p", "text/plain; charset=utf-8"},
      {"  <?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xFE\xFF\x00\x41"s, "text/plain; charset=utf-16be"},
      {"\xFF\xFE\x41\x00"s, "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBF"
       "abc"s,
       "text/plain; charset=utf-8"},
      {"GIF87a\x01\x00"s, "image/gif"},
      {"GIF89a\x01\x00"s, "image/gif"},
      {"\x89PNG\r\n\x1A\n\x00\x00"s, "image/png"},
      {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"BM\x36\x00\x00\x00"s, "image/bmp"},
      {"\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
      {"RIFF\x24\x00\x00\x00WAVEfmt "s, "audio/wave"},
      {"RIFF\x24\x00\x00\x00"
       "AVI LIST"s,
       "video/avi"},
      {"FORM\x24\x00\x00\x00"
       "AIFFCOMM"s,
       "audio/aiff"},
      {"OggS\x00\x02"s, "application/ogg"},
      {"MThd\x00\x00\x00\x06\x00\x01"s, "audio/midi"},
      {"ID3\x04\x00"s, "audio/mpeg"},
      {"\x00\x00\x00\x18"
       "ftypmp42\x00\x00\x00\x00"
       "isomiso2"s,
       "video/mp4"},
      // "mp4" seulement à la place de la version de la marque : pas une vidéo.
      {"\x00\x00\x00\x10"
       "ftypisommp42"s,
       "application/octet-stream"},
      {"\x1A\x45\xDF\xA3\x01"s, "video/webm"},
      {"wOFF\x00\x01"s, "font/woff"},
      {"wOF2\x00\x01"s, "font/woff2"},
      {"\x00\x01\x00\x00\x00\x0A"s, "font/ttf"},
      {"OTTO\x00\x0A"s, "font/otf"},
      {"PK\x03\x04\x14\x00"s, "application/zip"},
      {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"Rar!\x1A\x07\x00"s, "application/x-rar-compressed"},
      {"Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
      {"bonjour\tle monde\r\n", "text/plain; charset=utf-8"},
      {"\x1B[0m couleur", "text/plain; charset=utf-8"},  // ESC n'est pas un octet binaire
      {"", "text/plain; charset=utf-8"},
      {"abc\x00"
       "def"s,
       "application/octet-stream"},
      {std::string(512, 'a') + '\0', "text/plain; charset=utf-8"},  // seuls 512 octets comptent
  };
  for (const auto& [octets, type] : cas) EXPECT_EQ(typeSelonContenu(octets), type) << octets;
}

TEST(FichiersStatiquesDates, EcritureEtLectures) {
  // The input is in milliseconds and the fraction is dropped, not rounded: 777'000 and 777'999
  // both give second 37.
  EXPECT_EQ(dateHTTP(784'111'777'000), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(dateHTTP(784'111'777'999), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Reading returns seconds, unlike the milliseconds taken by dateHTTP. The three classic HTTP
  // date forms are accepted, and the two-digit year 94 is read as 1994. The match is strict:
  // another zone name, a day the month does not have or one trailing space gives nullopt, which
  // callers must tell apart from a date.
  const std::pair<const char*, std::optional<int64_t>> cas[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784'111'777},   {"Sunday, 06-Nov-94 08:49:37 GMT", 784'111'777},
      {"Sun Nov  6 08:49:37 1994", 784'111'777},        {"Thu, 01 Jan 2037 00:00:00 GMT", 2'114'380'800},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},  {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt}, {"hier", std::nullopt},
  };
  for (auto [texte, secondes] : cas) EXPECT_EQ(lireDateHTTP(texte), secondes) << texte;
}

// Arbre en mémoire : le service ne dépend que de lire().
class ArbreMemoire : public ArbreWeb {
 public:
  // Names carry no leading slash, since the service asks for "dossier/index.html" when the request
  // is for "/dossier/". A date of 0 means unknown and yields no Last-Modified. The tag is given
  // bare; the service adds the quotes. Posing the same name again replaces the file.
  void poser(std::string nom, std::string octets, int64_t modifie = 0, std::string etag = {}) {
    fichiers_[std::move(nom)] = {std::move(octets), modifie, std::move(etag)};
  }
  std::optional<FichierWeb> lire(std::string_view chemin) const override {
    // The map compares std::string keys, so the view has to be turned into one before the search.
    // The match is exact: "dossier" finds nothing even though "dossier/index.html" exists, hence
    // the 404 without the final slash.
    auto it = fichiers_.find(std::string(chemin));
    if (it == fichiers_.end()) return std::nullopt;
    FichierWeb f;
    f.octets = it->second.octets;
    f.modifie = it->second.modifie;
    f.etag = it->second.etag;
    return f;
  }
  std::vector<std::string> lister(std::string_view) const override { return {}; }

 private:
  struct Fichier {
    std::string octets;
    // Milliseconds since the Unix epoch, 0 when the date is unknown.
    int64_t modifie;
    std::string etag;
  };
  std::map<std::string, Fichier> fichiers_;
};

// The half second is there on purpose. HTTP dates stop at the second, so the service must compare
// 784'111'777 with 784'111'777. Compared in milliseconds, the file would look 500 ms newer than
// its own Last-Modified, and sending that date back would give 200 instead of 304.
constexpr int64_t kDate = 784'111'777'500;  // Sun, 06 Nov 1994 08:49:37.5 GMT
// A null pointer, so it differs from "", which would be compared as a header value.
const char* const kAbsent = nullptr;

// One request and the answer it must get. The title becomes part of the test name, so it must be
// unique within its table and use only letters and digits, as GoogleTest requires.
struct Cas {
  const char* titre;
  const char* methode;
  const char* chemin;
  std::vector<std::pair<std::string, std::string>> demande;
  int statut;
  std::string corps;
  // Headers left out of this list are not checked.
  std::vector<std::pair<std::string, const char*>> attendus;  // kAbsent : l'en-tête manque
};

// Le titre seul dans les noms de tests, pas les octets du cas.
void PrintTo(const Cas& c, std::ostream* os) {
  *os << c.titre;
}

class FichiersStatiquesService : public ::testing::TestWithParam<Cas> {
 protected:
  // Each file covers one combination: index.html has a tag but no date, date.txt a date but no
  // tag, chiffres.bin both, and dossier/index.html neither. LISEZMOI and image have no extension,
  // so their type can only come from their bytes. The same goes for chiffres.bin, whose ten digits
  // are seen as text.
  void SetUp() override {
    arbre.poser("index.html", "<p>accueil</p>", 0, "e1");
    arbre.poser("dossier/index.html", "<p>dossier</p>");
    arbre.poser("chiffres.bin", "0123456789", kDate, "c10");
    arbre.poser("date.txt", "texte", kDate);
    arbre.poser("vide.txt", "");
    arbre.poser("LISEZMOI", "bonjour\n");
    arbre.poser("image", "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s);
  }
  ArbreMemoire arbre;
};

TEST_P(FichiersStatiquesService, Repond) {
  const Cas& c = GetParam();
  Requete req;
  req.methode = c.methode;
  // The cases carry no query string, so target and path are the same.
  req.chemin = req.cible = c.chemin;
  for (const auto& [nom, valeur] : c.demande) req.entetes.ajouter(nom, valeur);
  Reponse rep;
  servirFichierStatique(rep, req, arbre, c.chemin);
  EXPECT_TRUE(rep.ecrite());
  EXPECT_EQ(rep.statut(), c.statut);
  // HEAD cases expect the body here too: servirFichierStatique leaves it in the response as for
  // GET.
  EXPECT_EQ(rep.corps(), c.corps);
  for (const auto& [nom, valeur] : c.attendus) {
    // This compares pointers, not text. Absence has to be asked through contient, because an empty
    // value alone would not prove that the header is missing.
    if (valeur == kAbsent)
      EXPECT_FALSE(rep.entetes().contient(nom)) << nom << ": " << rep.entetes().valeur(nom);
    else
      EXPECT_EQ(rep.entetes().valeur(nom), valeur) << nom;
  }
  EXPECT_FALSE(rep.entetes().contient("Content-Length"));  // posé par la connexion
}

const char* const kHTML = "text/html; charset=utf-8";
const char* const kTexte = "text/plain; charset=utf-8";
// kDate without its half second. It serves both as the expected Last-Modified and as the date a
// client sends back.
const char* const kLM = "Sun, 06 Nov 1994 08:49:37 GMT";
// The tables below copy this string while globals are being initialised, which follows the order
// of definition. It must stay above them, or they would copy a string not yet built.
const std::string k404 = "404 page not found\n";
const std::string k416 = "invalid range: failed to overlap\n";

// clang-format off
const Cas kChemins[] = {
    {"RacineDonneIndex", "GET", "/", {}, 200, "<p>accueil</p>",
     {{"Content-Type", kHTML}, {"ETag", "\"e1\""}, {"Accept-Ranges", "bytes"}, {"Last-Modified", kAbsent}}},
    {"DossierDonneSonIndex", "GET", "/dossier/", {}, 200, "<p>dossier</p>", {{"Content-Type", kHTML}}},
    {"DossierSansBarreAbsent", "GET", "/dossier", {}, 404, k404, {}},
    {"FichierAbsent", "GET", "/nulle.txt", {}, 404, k404,
     {{"Content-Type", kTexte}, {"X-Content-Type-Options", "nosniff"}, {"ETag", kAbsent}, {"Accept-Ranges", kAbsent}}},
    {"TypeRenifleTexte", "GET", "/LISEZMOI", {}, 200, "bonjour\n", {{"Content-Type", kTexte}}},
    {"TypeRenifleImage", "GET", "/image", {}, 200, "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s, {{"Content-Type", "image/png"}}},
    {"DateEtEtiquette", "GET", "/chiffres.bin", {}, 200, "0123456789",
     {{"Last-Modified", kLM}, {"ETag", "\"c10\""}, {"Content-Type", kTexte}}},
    {"HeadMemesEntetes", "HEAD", "/chiffres.bin", {}, 200, "0123456789",
     {{"Last-Modified", kLM}, {"ETag", "\"c10\""}, {"Accept-Ranges", "bytes"}}},
};

// If-None-Match accepts a weak tag, If-Match does not: W/"c10" gives 304 with the first and 412
// with the second. A match on If-None-Match gives 304 for GET but 412 for POST. When that header
// is present, the date is ignored, so "autre" with an up-to-date If-Modified-Since still gives
// 200. An unreadable date, or a file with no known date, cancels the date condition. A 304 drops
// Last-Modified when it has a tag and keeps it otherwise.
const Cas kConditions[] = {
    {"IfNoneMatchEgal", "GET", "/chiffres.bin", {{"If-None-Match", "\"c10\""}}, 304, "",
     {{"ETag", "\"c10\""}, {"Last-Modified", kAbsent}, {"Content-Type", kAbsent}}},
    {"IfNoneMatchFaible", "GET", "/chiffres.bin", {{"If-None-Match", "W/\"c10\""}}, 304, "", {}},
    {"IfNoneMatchListe", "GET", "/chiffres.bin", {{"If-None-Match", "\"x\", \"c10\""}}, 304, "", {}},
    {"IfNoneMatchEtoile", "GET", "/chiffres.bin", {{"If-None-Match", "*"}}, 304, "", {}},
    {"IfNoneMatchAutre", "GET", "/chiffres.bin", {{"If-None-Match", "\"autre\""}}, 200, "0123456789", {}},
    {"IfNoneMatchPrimeSurLaDate", "GET", "/chiffres.bin",
     {{"If-None-Match", "\"autre\""}, {"If-Modified-Since", kLM}}, 200, "0123456789", {}},
    {"IfNoneMatchHorsLecture", "POST", "/chiffres.bin", {{"If-None-Match", "\"c10\""}}, 412, "", {}},
    {"IfModifiedSinceALaSeconde", "GET", "/date.txt", {{"If-Modified-Since", kLM}}, 304, "",
     {{"Last-Modified", kLM}}},
    {"IfModifiedSinceRfc850", "GET", "/date.txt", {{"If-Modified-Since", "Sunday, 06-Nov-94 08:49:37 GMT"}}, 304, "", {}},
    {"IfModifiedSinceAsctime", "GET", "/date.txt", {{"If-Modified-Since", "Sun Nov  6 08:49:37 1994"}}, 304, "", {}},
    {"IfModifiedSinceAvant", "GET", "/date.txt", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:36 GMT"}}, 200, "texte", {}},
    {"IfModifiedSinceIlisible", "GET", "/date.txt", {{"If-Modified-Since", "hier"}}, 200, "texte", {}},
    {"IfModifiedSinceSansDateConnue", "GET", "/index.html", {{"If-Modified-Since", kLM}}, 200, "<p>accueil</p>", {}},
    {"IfMatchAutre", "GET", "/chiffres.bin", {{"If-Match", "\"autre\""}}, 412, "", {}},
    {"IfMatchEgal", "GET", "/chiffres.bin", {{"If-Match", "\"c10\""}}, 200, "0123456789", {}},
    {"IfMatchFaibleRefusee", "GET", "/chiffres.bin", {{"If-Match", "W/\"c10\""}}, 412, "", {}},
    {"IfMatchEtoile", "GET", "/chiffres.bin", {{"If-Match", "*"}}, 200, "0123456789", {}},
    {"IfUnmodifiedSinceAvant", "GET", "/date.txt", {{"If-Unmodified-Since", "Sun, 06 Nov 1994 08:49:36 GMT"}}, 412, "", {}},
    {"IfUnmodifiedSinceEgal", "GET", "/date.txt", {{"If-Unmodified-Since", kLM}}, 200, "texte", {}},
};

// The ten bytes have positions 0 to 9. "-2" starts at 10 - 2 = 8, "8-100" is brought back to 9,
// and "-50" starts at 0. A start of 10 is past the end, hence 416. Ranges that cannot be met are
// set aside first: "20-30, 2-3" leaves one and gives 206, while two usable ranges give the whole
// file with 200. Bad syntax, another unit or a stale If-Range also give the whole file, and an
// empty file answers 200 rather than 416.
const Cas kPlages[] = {
    {"Debut", "GET", "/chiffres.bin", {{"Range", "bytes=0-3"}}, 206, "0123",
     {{"Content-Range", "bytes 0-3/10"}, {"Accept-Ranges", "bytes"}, {"ETag", "\"c10\""}}},
    {"Suffixe", "GET", "/chiffres.bin", {{"Range", "bytes=-2"}}, 206, "89", {{"Content-Range", "bytes 8-9/10"}}},
    {"Ouverte", "GET", "/chiffres.bin", {{"Range", "bytes=5-"}}, 206, "56789", {{"Content-Range", "bytes 5-9/10"}}},
    {"FinRabattue", "GET", "/chiffres.bin", {{"Range", "bytes=8-100"}}, 206, "89", {{"Content-Range", "bytes 8-9/10"}}},
    {"SuffixeTropLong", "GET", "/chiffres.bin", {{"Range", "bytes=-50"}}, 206, "0123456789",
     {{"Content-Range", "bytes 0-9/10"}}},
    {"HeadPlage", "HEAD", "/chiffres.bin", {{"Range", "bytes=0-3"}}, 206, "0123", {{"Content-Range", "bytes 0-3/10"}}},
    {"AuDela", "GET", "/chiffres.bin", {{"Range", "bytes=10-"}}, 416, k416,
     {{"Content-Range", "bytes */10"}, {"Content-Type", kTexte}, {"ETag", kAbsent}, {"Last-Modified", kAbsent}}},
    {"SuffixeNul", "GET", "/chiffres.bin", {{"Range", "bytes=-0"}}, 416, k416, {{"Content-Range", "bytes */10"}}},
    {"PlusieursToutLeFichier", "GET", "/chiffres.bin", {{"Range", "bytes=0-1,4-5"}}, 200, "0123456789",
     {{"Content-Range", kAbsent}}},
    {"UneSeuleSatisfaisable", "GET", "/chiffres.bin", {{"Range", "bytes=20-30, 2-3"}}, 206, "23",
     {{"Content-Range", "bytes 2-3/10"}}},
    {"SyntaxeFausseIgnoree", "GET", "/chiffres.bin", {{"Range", "bytes=abc"}}, 200, "0123456789", {}},
    {"BornesInverseesIgnorees", "GET", "/chiffres.bin", {{"Range", "bytes=5-2"}}, 200, "0123456789", {}},
    {"AutreUniteIgnoree", "GET", "/chiffres.bin", {{"Range", "items=0-3"}}, 200, "0123456789", {}},
    {"FichierVide", "GET", "/vide.txt", {{"Range", "bytes=0-"}}, 200, "", {}},
    {"IfRangeEtiquetteEgale", "GET", "/chiffres.bin", {{"Range", "bytes=0-3"}, {"If-Range", "\"c10\""}}, 206, "0123", {}},
    {"IfRangeEtiquettePerimee", "GET", "/chiffres.bin", {{"Range", "bytes=0-3"}, {"If-Range", "\"vieux\""}}, 200,
     "0123456789", {{"Content-Range", kAbsent}}},
    {"IfRangeDateEgale", "GET", "/date.txt", {{"Range", "bytes=0-1"}, {"If-Range", kLM}}, 206, "te", {}},
    {"IfRangeDatePerimee", "GET", "/date.txt", {{"Range", "bytes=0-1"}, {"If-Range", "Sun, 06 Nov 1994 08:00:00 GMT"}},
     200, "texte", {}},
    {"IfRangeDateSansDateConnue", "GET", "/index.html", {{"Range", "bytes=0-1"}, {"If-Range", kLM}}, 200,
     "<p>accueil</p>", {}},
};
// clang-format on

auto titre = [](const auto& info) { return std::string(info.param.titre); };
// The three suites run the same test body; the prefix and the title tell them apart, as in
// Chemins/FichiersStatiquesService.Repond/RacineDonneIndex.
INSTANTIATE_TEST_SUITE_P(Chemins, FichiersStatiquesService, ::testing::ValuesIn(kChemins), titre);
INSTANTIATE_TEST_SUITE_P(Conditions, FichiersStatiquesService, ::testing::ValuesIn(kConditions), titre);
INSTANTIATE_TEST_SUITE_P(Plages, FichiersStatiquesService, ::testing::ValuesIn(kPlages), titre);

TEST(FichiersStatiquesEmbarque, SertLaPageDAccueilPuisLaConfirme) {
  auto arbre = arbreEmbarque();
  Requete req;
  req.methode = "GET";
  Reponse rep;
  // req.chemin stays empty here: the file served is chosen by the last argument.
  servirFichierStatique(rep, req, *arbre, "/");
  ASSERT_EQ(rep.statut(), 200);
  EXPECT_THAT(rep.corps(), ::testing::HasSubstr("<title>SOLK</title>"));
  EXPECT_EQ(rep.entetes().valeur("Content-Type"), "text/html; charset=utf-8");
  const std::string etag = rep.entetes().valeur("ETag");
  // The whole value must match: 16 lowercase hex digits between quotes, with no W/ prefix, so the
  // tag is a strong one.
  EXPECT_THAT(etag, ::testing::MatchesRegex("\"[0-9a-f]{16}\""));

  // The tag just received is sent back unchanged, quotes included, so the test holds whatever the
  // content of the page.
  req.entetes.ajouter("If-None-Match", etag);
  // A fresh response is needed, as the first one already holds a status, headers and a body.
  Reponse encore;
  servirFichierStatique(encore, req, *arbre, "/");
  EXPECT_EQ(encore.statut(), 304);
  EXPECT_EQ(encore.corps(), "");
}

// Both kinds of tree must refuse. "/overlay/../index.html" is turned down although it would stay
// inside the root, so resolving the path and then checking where it lands would not be enough. The
// answer is the same as for a missing file.
TEST(FichiersStatiquesArbres, RefusentDeRemonter) {
  // Dans le dossier, chaque chemin mène à un vrai fichier si on le résout naïvement.
  const std::string source = (std::filesystem::path(__FILE__).parent_path() / "../../web").string();
  // Both functions must return the same type for this braced list to compile, and the list keeps
  // the two trees alive for the whole loop.
  for (const auto& arbre : {arbreEmbarque(), arbreDossier(source)}) {
    for (const char* chemin : {"/../web/index.html", "/overlay/../index.html", "/css/../../web/index.html"}) {
      SCOPED_TRACE(chemin);
      Requete req;
      req.methode = "GET";
      Reponse rep;
      servirFichierStatique(rep, req, *arbre, chemin);
      EXPECT_EQ(rep.statut(), 404);
      EXPECT_EQ(rep.corps(), "404 page not found\n");
    }
  }
}

TEST(FichiersStatiquesDossier, LastModifiedDuFichier) {
  test::DossierTemporaire dossier;
  { std::ofstream(dossier / "page.html") << "<p>page</p>"; }
  // The date is set once the stream above is closed, since a later write would move it again.
  // file_clock may count from another epoch than the system clock, hence the conversion through
  // from_sys.
  std::filesystem::last_write_time(
      dossier / "page.html",
      std::chrono::file_clock::from_sys(
          std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(kDate))));
  auto arbre = arbreDossier(dossier.chemin());
  Requete req;
  req.methode = "GET";
  Reponse rep;
  servirFichierStatique(rep, req, *arbre, "/page.html");
  ASSERT_EQ(rep.statut(), 200);
  EXPECT_EQ(rep.corps(), "<p>page</p>");
  // The file carries 37.5 s and the header must say 37, so the fraction is dropped for real files
  // too.
  EXPECT_EQ(rep.entetes().valeur("Last-Modified"), kLM);
  EXPECT_EQ(rep.entetes().valeur("Content-Type"), "text/html; charset=utf-8");
}

}  // namespace
}  // namespace kyv
