/*
 * Checks how a request path is cleaned, matched to a handler or redirected, then how JSON bodies
 * are read and written. Routing tests fill a Requete by hand and pass it with an empty Reponse to
 * Routeur::servir, so status, headers and body are inspected directly. Each test builds its own
 * objects, but the port set through definirPortCourant is global and outlives its test.
 */
#include "server/routeur.h"

#include <gtest/gtest.h>

#include "server/serveur.h"

namespace kyv {
namespace {

TEST(Routeur, CheminPropre) {
  struct Cas {
    const char* entree;
    const char* sortie;
  };
  // A trailing slash is kept, yet a final "." or ".." leaves none: "/a/b/.." gives "/a". Going up
  // from the root stays at the root.
  for (auto c : {Cas{"/", "/"}, Cas{"/a/../b", "/b"}, Cas{"//x", "/x"}, Cas{"/a/./b", "/a/b"},
                 Cas{"/a/b/", "/a/b/"}, Cas{"/a//b//", "/a/b/"}, Cas{"/..", "/"}, Cas{"/a/.", "/a"},
                 Cas{"/a/b/..", "/a"}, Cas{"/o/x", "/o/x"}})
    EXPECT_EQ(cheminPropre(c.entree), c.sortie) << c.entree;
}

TEST(Routeur, PlusLongMotifEtRepliSurRacine) {
  Routeur r;
  std::string vu;
  // nom is captured by copy because the parameter is gone when the handler runs; vu is shared by
  // reference so the test sees who answered.
  auto g = [&vu](std::string nom) { return [&vu, nom](Reponse&, const Requete&) { vu = nom; }; };
  r.ajouter("/", g("racine"));
  r.ajouter("/o/", g("o"));
  r.ajouter("/img", g("img"));
  r.ajouter("/api/scenes", g("scenes"));
  r.ajouter("/api/scenes/", g("scenes/"));
  struct Cas {
    const char* chemin;
    const char* gagnant;
  };
  // A pattern ending in a slash covers what lies below it, one without matches exactly: "/img/x"
  // falls back to the root, and so does "/o", since only "/o/" is registered.
  for (auto c : {Cas{"/", "racine"}, Cas{"/css/a.css", "racine"}, Cas{"/o/x/flux", "o"}, Cas{"/o", "racine"},
                 Cas{"/img", "img"}, Cas{"/img/x", "racine"}, Cas{"/api/scenes", "scenes"},
                 Cas{"/api/scenes/s1", "scenes/"}, Cas{"/api/scenesx", "racine"}}) {
    Requete q;
    q.methode = "GET";
    q.chemin = c.chemin;
    Reponse rep;
    // Without this, a request that reached no handler would still show the previous winner, and
    // two neighbouring rows expect "racine".
    vu.clear();
    r.servir(rep, q);
    EXPECT_EQ(vu, c.gagnant) << c.chemin;
  }
}

TEST(Routeur, RedirigeLesCheminsSales) {
  Routeur r;
  bool appele = false;
  r.ajouter("/", [&](Reponse&, const Requete&) { appele = true; });
  Requete q;
  q.methode = "GET";
  q.chemin = "/a/../b";
  q.requete = "x=1";
  Reponse rep;
  r.servir(rep, q);
  EXPECT_FALSE(appele);
  EXPECT_EQ(rep.statut(), 301);
  EXPECT_EQ(rep.entetes().valeur("Location"), "/b?x=1");
}

// Le chemin arrive décodé : la redirection le ré-encode, et un chemin qui porte
// un caractère de contrôle est refusé avant toute route.
TEST(Routeur, CheminsHostiles) {
  Routeur r;
  bool appele = false;
  r.ajouter("/", [&](Reponse&, const Requete&) { appele = true; });
  struct Cas {
    const char* brut;     // tel que dans la ligne de requête
    const char* requete;  // après le "?", brute
    int statut;
    const char* lieu;  // "" : aucun Location
  } table[] = {
      {"//x%0d%0aSet-Cookie:%20kyv_jeton_1=x", "", 400, ""},
      {"/o/ov1%00/infos", "", 400, ""},
      {"/a%7f", "", 400, ""},
      {"//%5Cevil.example/", "", 301, "/%5Cevil.example/"},
      {"/x/..//%5C%5Cevil.example", "", 301, "/%5C%5Cevil.example"},
      {"/x/%2E%2E/%2F%2Fevil.example/", "", 301, "/evil.example/"},
      {"/a/../b%22%3E%3Cscript%3E", "q=\"<x>\"", 301, "/b%22%3E%3Cscript%3E?q=\"<x>\""},
      {"/a/../%C3%A9t%C3%A9 x", "", 301, "/%C3%A9t%C3%A9%20x"},
  };
  // Cleaning works on the decoded path: "/x/%2E%2E/%2F%2F" becomes "/x/..///", then "/". The
  // Location must start with a single slash, because browsers read two as the start of a host
  // name, and they treat a backslash like a slash, hence the %5C.
  for (const auto& c : table) {
    SCOPED_TRACE(c.brut);
    Requete q;
    q.methode = "GET";
    q.cheminBrut = c.brut;
    q.chemin = decoderPourcent(c.brut);
    q.requete = c.requete;
    Reponse rep;
    appele = false;
    r.servir(rep, q);
    EXPECT_FALSE(appele);
    EXPECT_EQ(rep.statut(), c.statut);
    EXPECT_EQ(rep.entetes().valeur("Location"), c.lieu);
    EXPECT_FALSE(rep.entetes().contient("Set-Cookie"));
    // Ni guillemet ni chevron bruts dans le lien du corps.
    const std::string& corps = rep.corps();
    // The query reaches Location unchanged, "<x>" included, but the body may not repeat it in that
    // form.
    EXPECT_EQ(corps.find("<script"), std::string::npos) << corps;
    EXPECT_EQ(corps.find("<x>"), std::string::npos) << corps;
  }
}

TEST(Routeur, Parties) {
  // Doubled and trailing slashes yield no empty part. The extra parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  EXPECT_EQ(parties("/a//b/"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(parties("/").empty());
  EXPECT_EQ(parties("scenes"), (std::vector<std::string>{"scenes"}));
}

TEST(Routeur, LireCorps) {
  Requete q;
  Json cible = Json{{"garde", 1}};
  // lireCorps returns true on failure, so false here means that an empty body is accepted.
  EXPECT_FALSE(lireCorps(q, cible));
  EXPECT_EQ(cible["garde"], 1);  // corps vide : cible intacte
  q.corps = R"({"Nom":"x"})";
  EXPECT_FALSE(lireCorps(q, cible));
  // ASSERT, since the result is dereferenced just below. The key sent as "Nom" is found as "nom".
  ASSERT_TRUE(champ(cible, "nom"));
  EXPECT_EQ(*champ(cible, "nom"), "x");
  q.corps = "{pas du json";
  EXPECT_TRUE(lireCorps(q, cible));
  q.corps = R"({"a":1})";
  // The body is valid JSON, so the flag alone causes the failure.
  q.corpsTropLong = true;
  EXPECT_TRUE(lireCorps(q, cible));
}

TEST(Routeur, ReponsesJSON) {
  Reponse rep;
  repondre(rep, Json{{"a", 1}});
  EXPECT_EQ(rep.corps(), "{\"a\":1}\n");
  EXPECT_EQ(rep.entetes().valeur("Cache-Control"), "no-store");
  EXPECT_EQ(rep.entetes().valeur("Content-Type"), "application/json; charset=utf-8");
  Reponse err;
  erreur(err, 404, "overlay introuvable");
  EXPECT_EQ(err.statut(), 404);
  EXPECT_EQ(err.corps(), "{\"erreur\":\"overlay introuvable\"}\n");
  EXPECT_FALSE(err.entetes().contient("Cache-Control"));
}

TEST(Routeur, Adresses) {
  definirPortCourant(8852);
  EXPECT_EQ(adresses(), (Json{{"port", 8852}, {"local", "http://127.0.0.1:8852"},
                              {"tiktok", "http://127.0.0.1.nip.io:8852"}}));
}

}  // namespace
}  // namespace kyv
