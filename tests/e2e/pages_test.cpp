// Routage des pages du vrai serveur : redirections, pages et documents
// d'overlay, plages d'octets des fichiers statiques.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e.h"
#include "server/arbre_web.h"

namespace kyv::test {
namespace {

// Les octets que le serveur doit rendre : ceux de l'arbre embarqué.
std::string fichierWeb(const char* chemin) {
  // A missing file gives an empty string, so callers check the size first; otherwise they would
  // compare the answer with nothing.
  auto f = arbreEmbarque()->lire(chemin);
  return f ? std::string(f->octets) : std::string();
}

using E2EPages = ServeurE2E;

TEST_F(E2EPages, Redirections) {
  // Dot segments and doubled slashes are resolved in the path alone: in the last case the query
  // ?v=2 is carried over unchanged.
  struct Cas {
    const char* cible;
    const char* lieu;
  } table[] = {
      {"/a/../b", "/b"},
      {"//x", "/x"},
      {"/o/./ov1", "/o/ov1"},
      {"/css//commun.css?v=2", "/css/commun.css?v=2"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.cible);
    ReponseHTTP r = get(cas.cible);
    EXPECT_EQ(r.statut, 301);
    EXPECT_EQ(r.entete("Location"), cas.lieu);
  }
}

// N'importe quelle page peut suivre ces liens : ni cookie posé, ni autre site.
TEST_F(E2EPages, RedirectionsHostiles) {
  // %0d%0a decodes to CR LF, which ends a header line. Copied decoded into Location, the rest of
  // the path would become a header of its own, hence a 400 without either header.
  ReponseHTTP cookie = get("//x%0d%0aSet-Cookie:%20kyv_jeton_" + p() + "=faux;%20Max-Age=31536000");
  EXPECT_EQ(cookie.statut, 400);
  EXPECT_FALSE(cookie.contient("Set-Cookie"));
  EXPECT_FALSE(cookie.contient("Location"));

  ReponseHTTP ailleurs = get("//%5Cevil.example/");
  EXPECT_EQ(ailleurs.statut, 301);
  // %5C is a backslash, which browsers read as a slash. It has to stay encoded behind a single
  // slash, or the target would name another host.
  EXPECT_EQ(ailleurs.entete("Location"), "/%5Cevil.example/");
}

TEST_F(E2EPages, PagesDOverlay) {
  const std::string page = fichierWeb("overlay/overlay.html");
  ASSERT_FALSE(page.empty());
  // The page is served even for an unknown overlay; only /infos reports it, as a JSON 404. One
  // more segment after /infos, or an unknown word in its place, gives the plain text 404. The
  // final newline is part of both error bodies.
  struct Cas {
    const char* cible;
    int statut;
    std::string corps;
    const char* type;
  } table[] = {
      {"/o/ov1", 200, page, "text/html; charset=utf-8"},
      {"/o/inconnu", 200, page, "text/html; charset=utf-8"},
      {"/o/ov1/apercu", 200, page, "text/html; charset=utf-8"},
      {"/o/demo/a/b/c", 200, page, "text/html; charset=utf-8"},
      {"/o/inconnu/infos", 404, "{\"erreur\":\"overlay introuvable\"}\n", "application/json; charset=utf-8"},
      {"/o/x/autre", 404, "404 page not found\n", "text/plain; charset=utf-8"},
      {"/o/ov1/infos/plus", 404, "404 page not found\n", "text/plain; charset=utf-8"},
      {"/o/", 404, "404 page not found\n", "text/plain; charset=utf-8"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.cible);
    ReponseHTTP r = get(cas.cible);
    EXPECT_EQ(r.statut, cas.statut);
    EXPECT_EQ(r.corps, cas.corps);
    EXPECT_EQ(r.entete("Content-Type"), cas.type);
  }
}

TEST_F(E2EPages, InfosDUnOverlayExistant) {
  ReponseHTTP r = get("/o/ov1/infos");
  ASSERT_EQ(r.statut, 200);
  auto v = decoder(r.corps);
  ASSERT_TRUE(v.has_value()) << r.corps;
  const Json& overlay = (*v)["overlay"];
  EXPECT_EQ(overlay["id"], "ov1");
  EXPECT_EQ(overlay["type"], "compteur");
  EXPECT_EQ(overlay["nom"], "Compteur");
  EXPECT_EQ(overlay["config"], (Json{{"couleur", "#ff0000"}}));
  EXPECT_EQ(overlay["etat"], etatConnu());
  EXPECT_TRUE(v->contains("donnees"));
  EXPECT_EQ((*v)["points"], "points");
  EXPECT_EQ((*v)["repos"], (Json{{"mode", "pause"}, {"secondes", 6}}));
}

TEST_F(E2EPages, PlageDOctetsDUnFichier) {
  const std::string css = fichierWeb("css/commun.css");
  // With more than ten bytes in the file, the range asked for is a true part of it and not the
  // whole.
  ASSERT_GT(css.size(), 10u);
  // Both ends of a range are included, so 0-9 is ten bytes, while Content-Range also gives the
  // size of the full file.
  ReponseHTTP r = get("/css/commun.css", {{"Range", "bytes=0-9"}});
  EXPECT_EQ(r.statut, 206);
  EXPECT_EQ(r.entete("Content-Range"), "bytes 0-9/" + std::to_string(css.size()));
  EXPECT_EQ(r.corps, css.substr(0, 10));
}

}  // namespace
}  // namespace kyv::test
