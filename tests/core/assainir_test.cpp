#include "core/assainir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/identifiants.h"

namespace kyv {
namespace {

using namespace std::string_literals;

struct CasBool {
  std::string texte;
  bool attendu;
};

TEST(IdentifiantAleatoire, VingtSixCaracteresDeLAlphabetSansLettresAmbigues) {
  EXPECT_EQ(std::string(alphabetIdentifiants).size(), 32u);
  std::set<char> vus;
  std::set<std::string> ids;
  for (int i = 0; i < 500; ++i) {
    std::string id = idAleatoire();
    ASSERT_EQ(id.size(), 26u);
    for (char c : id) {
      ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '2' && c <= '9')) << id;
      ASSERT_EQ(std::string("lo01").find(c), std::string::npos) << id;
      vus.insert(c);
    }
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 500u);
  EXPECT_EQ(vus.size(), 32u);  // 13 000 tirages : chaque caractère de l'alphabet sort
}

TEST(AssainirAdresseOuvrable, SeulementHttpsVersLesHotesConnus) {
  CasBool cas[] = {
      {"https://eulerstream.com", true},
      {"https://www.eulerstream.com/pricing?x=1", true},
      {"https://EulerStream.COM/", true},
      {"https://store.steampowered.com/app/1", true},
      {"https://qvn-studio.com/#aide", true},
      {"", false},
      {"http://eulerstream.com/", false},
      {"https://eulerstream.com:443/", false},
      {"https://eulerstream.com:/", false},
      {"https://moi@eulerstream.com/", false},
      {"https://@eulerstream.com/", false},
      {"https://eulerstream.com/a b", false},
      {"https://eulerstream.com/a\tb", false},
      {"https://eulerstream.com/\r\nx", false},
      {"https://eulerstream.com/\"", false},
      {"https://eulerstream.com\\@evil.com/", false},
      {"https://evil.com/eulerstream.com", false},
      {"https://eulerstream.com.evil.com/", false},
      {"https://eulerstream.com./", false},
      {"https:eulerstream.com", false},
      {"https:/eulerstream.com", false},
      {"javascript:alert(1)", false},
      {"https://eulerstream.com/" + std::string(2030, 'a'), false},
  };
  for (const auto& c : cas) EXPECT_EQ(adresseOuvrable(c.texte), c.attendu) << c.texte;
  EXPECT_TRUE(adresseOuvrable("https://eulerstream.com/" + std::string(2048 - 24, 'a')));
}

TEST(AssainirIpPublique, RefuseLocalPriveReserveEtMultidiffusion) {
  CasBool cas[] = {
      {"127.0.0.1", false},
      {"127.255.0.9", false},
      {"10.1.2.3", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"192.168.1.1", false},
      {"0.0.0.0", false},
      {"0.1.2.3", false},
      {"169.254.1.1", false},
      {"224.0.0.1", false},
      {"239.1.1.1", false},
      {"255.255.255.255", false},
      {"100.64.0.1", false},
      {"100.127.255.255", false},
      {"192.0.0.8", false},
      {"198.18.0.1", false},
      {"198.19.255.255", false},
      {"::1", false},
      {"::", false},
      {"fc00::1", false},
      {"fd12:3456::1", false},
      {"fe80::1", false},
      {"febf::1", false},
      {"ff02::1", false},
      {"ff01::1", false},
      {"ff0e::1", false},
      {"64:ff9b::7f00:1", false},
      {"64:ff9b:1::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.1", false},
      {"::FFFF:192.168.0.1", false},
      {"::ffff:100.64.0.1", false},
      {"::ffff:0.0.0.0", false},
      {"", false},
      {"pas une ip", false},
      {"127.1", false},
      {"01.2.3.4", false},
      {"fe80::1%eth0", false},
      {" 8.8.8.8", false},
      {"8.8.8.8", true},
      {"1.1.1.1", true},
      {"172.15.255.255", true},
      {"172.32.0.1", true},
      {"100.63.255.255", true},
      {"100.128.0.1", true},
      {"192.0.1.1", true},
      {"198.17.255.255", true},
      {"198.20.0.1", true},
      {"223.255.255.255", true},
      {"169.253.0.1", true},
      {"::ffff:8.8.8.8", true},
      {"2001:4860:4860::8888", true},
      {"64:ff9a::1", true},
      {"fec0::1", true},
      // Formes IPv6 qui portent une IPv4 : jugées sur cette IPv4.
      {"::2", false},
      {"::10.0.0.1", false},
      {"::8.8.8.8", true},
      {"2002:0a00:0001::1", false},
      {"2002:7f00:0001::1", false},
      {"2002:0808:0808::1", true},
      {"2001:0:4136:e378:8000:63bf:f5ff:fffe", false},
      {"2001:0:0a00:0001:8000:63bf:3fff:fdd2", false},
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", true},
  };
  for (const auto& c : cas) EXPECT_EQ(ipPublique(c.texte), c.attendu) << c.texte;
}

TEST(AssainirAdresseMediaSure, MediasLocauxEtHttpsSansPiege) {
  CasBool cas[] = {
      {"", true},
      {"  ", true},
      {"{photo}", true},
      {"/medias/a.png?v=2", true},
      {"/medias/son_1-b.MP3", true},
      {" /medias/a.png ", true},
      {"https://cdn.example.com/a.png", true},
      {"https://cdn.example.com:8443/a.png?x=1#y", true},
      {"{pho to}", false},
      {"{}", false},
      {"{1}", false},
      {"/medias/../x", false},
      {"/medias/a..png", false},
      {"/medias/a b.png", false},
      {"/medias/", false},
      {"/medias/?v=1", false},
      {"/medias/a/b.png", false},
      {"/medias/a%2Fb.png", false},
      {"http://x", false},
      {"https:///x", false},
      {"https://", false},
      {"https://moi@x.com/a.png", false},
      {"https://x.com/a'b", false},
      {"https://x.com/(a)", false},
      {"https://x.com/a<b", false},
      {"https://x.com/a`b", false},
      {"https://x.com/a\\b", false},
      {"https://x.com/a\"b", false},
      {"https://x.com/a\nb", false},
      {"data:image/png;base64,AAAA", false},
      {"//x.com/a.png", false},
      {"a.png", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cas) EXPECT_EQ(adresseMediaSure(c.texte), c.attendu) << c.texte;
}

TEST(AssainirAdresseSonRecueSure, HotePublicSeulement) {
  CasBool cas[] = {
      {"", true},
      {"/medias/a.mp3", true},
      {"https://sons.example.com/a.mp3", true},
      {"https://8.8.8.8/a.mp3", true},
      {"https://[2001:4860:4860::8888]/a.mp3", true},
      {"https://cdn.example.com.:443/a.mp3", true},
      {"/medias/../a.mp3", false},
      {"{son}", false},
      {"http://sons.example.com/a.mp3", false},
      {"https://localhost/a.mp3", false},
      {"https://LOCALHOST./a.mp3", false},
      {"https://jeux.localhost/a.mp3", false},
      {"https://boite.local/a.mp3", false},
      {"https://nas.LAN/a.mp3", false},
      {"https://x.home./a.mp3", false},
      {"https://a.b.internal/a.mp3", false},
      {"https://srv.intranet/a", false},
      {"https://srv.corp/a", false},
      {"https://1.0.0.127.in-addr.arpa/a", false},
      {"https://intranet/a.mp3", false},
      {"https://10.0.0.5/a.mp3", false},
      {"https://127.0.0.1/a.mp3", false},
      {"https://127.0.0.1:8080/a.mp3", false},
      {"https://[::1]/a.mp3", false},
      {"https://[::ffff:127.0.0.1]/a.mp3", false},
      {"https://100.64.1.1/a.mp3", false},
      // Formes numériques que le résolveur lit comme des IPv4.
      {"https://127.1/a.mp3", false},
      {"https://0x7f.0.0.1/a.mp3", false},
      {"https://0177.0.0.1/a.mp3", false},
      {"https://10.1/a.mp3", false},
      {"https://2130706433/a.mp3", false},
  };
  for (const auto& c : cas) EXPECT_EQ(adresseSonRecueSure(c.texte), c.attendu) << c.texte;
}

TEST(AssainirCouleurValide, HexaFonctionsEtNoms) {
  CasBool cas[] = {
      {"#abc", true},
      {"#aabbcc", true},
      {"#AABBCCDD", true},
      {" #fff ", true},
      {"rgba(0, 0, 0, .5)", true},
      {"RGB(255,0,0)", true},
      {"hsl(120, 50%, 50%)", true},
      {"Hsla(1,2%,3%,1)", true},
      {"transparent", true},
      {"Red", true},
      {"#abcd", false},
      {"#ab", false},
      {"#aabbccd", false},
      {"#abcdefg", false},
      {"#ggg", false},
      {"rgb(var(--x))", false},
      {"rgb(0,0,0", false},
      {"rgb(0,0,0));", false},
      {"rgb(0;0;0)", false},
      {"cmyk(0,0,0,0)", false},
      {"light-blue", false},
      {"red;", false},
      {"url(x)", false},
      {"", false},
      {"rouge vif", false},
      {"é", false},
  };
  for (const auto& c : cas) EXPECT_EQ(couleurValide(c.texte), c.attendu) << c.texte;
}

TEST(AssainirMotsDeCle, CoupeAuxMajusculesEtAuxNonLettres) {
  struct Cas {
    std::string cle;
    std::vector<std::string> mots;
  } cas[] = {
      {"couleurFond", {"couleur", "fond"}},
      {"imageURL", {"image", "u", "r", "l"}},
      {"couleur2fond", {"couleur", "fond"}},
      {"fond_ÉCRAN", {"fond", "e", "c", "r", "a", "n"}},
      {"Épaisseur", {"epaisseur"}},
      {"bordureCadreÉtoile", {"bordure", "cadre", "etoile"}},
      {"dégradéHaut", {"degrade", "haut"}},
      {"--", {}},
      {"", {}},
  };
  for (const auto& c : cas) EXPECT_EQ(motsDeCle(c.cle), c.mots) << c.cle;
}

TEST(AssainirClasseCle, PremiereRegleQuiS_applique) {
  struct Cas {
    std::string cle, classe;
  } cas[] = {
      {"couleurFond", "couleur"},  {"fondu", ""},
      {"fonduDuree", ""},          {"fondue", ""},
      {"fondation", "couleur"},    {"imageURL", "adresse"},
      {"url", "adresse"},          {"policeTitre", "police"},
      {"fontSize", "police"},      {"typographie", "police"},
      {"imageFond", "adresse"},    {"lienCouleur", "adresse"},
      {"couleurPolice", "police"}, {"bgColor", "couleur"},
      {"séparateur", "couleur"},   {"dégradé", "couleur"},
      {"ombreStyle", "couleur"},   {"styleCarte", "style"},
      {"cssPerso", "style"},       {"class", "style"},
      {"stylesheet", ""},          {"titre", ""},
      {"imagination", ""},         {"", ""},
  };
  for (const auto& c : cas) EXPECT_EQ(classeCle(c.cle), c.classe) << c.cle;
}

TEST(AssainirContientMotifInterdit, TrouveLesFormesDeguisees) {
  CasBool cas[] = {
      {"javascript:alert(1)", true},
      {"JavaScript:x", true},
      {"java script:", true},
      {"java\tscript:", true},
      {"java\\script:", true},
      {"java\x01script:", true},
      {"java\u00A0script:", true},
      {"jav\u0085ascr\u3000ipt:", true},
      {"javascr\u0130pt:", true},  // İ devient i en minuscules
      {"vbscript:", true},
      {"width: ex pres sion(1)", true},
      {"background:URL(x)", true},
      {"<SCRIPT>", true},
      {"a</b", true},
      {"@IMPORT x", true},
      {"-moz-binding", true},
      {"behavior :", true},
      {"<iframe srcdoc", true},
      {"< svg", true},
      {"Bonjour à tous", false},
      {"url", false},
      {"script", false},
      {"<b>gras", false},
      {"java-script:", false},
      {"", false},
  };
  for (const auto& c : cas) EXPECT_EQ(contientMotifInterdit(c.texte), c.attendu) << c.texte;
}

TEST(AssainirNettoyerTexteOverlay, SelonLaClasse) {
  struct Cas {
    std::string classe, texte, attendu;
  } cas[] = {
      // Sans classe.
      {"", "java script:alert(1)", ""},
      {"", "JAVASCRIPT:alert(1)", ""},
      {"", "{pseudo}", "{pseudo}"},
      {"", "#ff0000;}", ""},
      {"", "rgb(0,0,0) ; x", ""},
      {"", "#abc fin { }", ""},
      {"", "#ff0000", "#ff0000"},
      {"", "Merci pour le cadeau !", "Merci pour le cadeau !"},
      {"", "  texte  ", "  texte  "},
      {"", "Prix : 5 ; promo {x}", "Prix : 5 ; promo {x}"},
      {"", "/medias/a.png", "/medias/a.png"},
      {"", " https://x.com/a.png ", "https://x.com/a.png"},
      {"", "http://x.com/a.png", ""},
      {"", "HTTPS://x.com/a.png", ""},
      {"", "data:text/html,x", ""},
      {"", "\\\\serveur\\partage", ""},
      {"", "FILE:///etc/passwd", ""},
      {"", "//x.com/a.png", ""},
      {"", "smb://nas/x", ""},
      // Style.
      {"style", "color: red", "color: red"},
      {"style", "a<b", ""},
      {"style", "background: url(x)", ""},
      {"style", "font-family: \"A\"", ""},
      {"style", "{style}", "{style}"},
      // Police.
      {"police", "Open Sans", "Open Sans"},
      {"police", "Noto Sans 日本語 2", "Noto Sans 日本語 2"},
      {"police", "Arial, sans-serif", ""},
      {"police", "x;}", ""},
      // Adresse.
      {"adresse", " /medias/a.png ", "/medias/a.png"},
      {"adresse", "http://x", ""},
      {"adresse", "{photo}", "{photo}"},
      {"adresse", "simple texte", ""},
      // Couleur.
      {"couleur", "#fff", "#fff"},
      {"couleur", " red ", " red "},
      {"couleur", "-12.5deg", "-12.5deg"},
      {"couleur", "40%", "40%"},
      {"couleur", "3", "3"},
      {"couleur", "10px", ""},
      {"couleur", "red;}", ""},
      {"couleur", "1.", ""},
      {"couleur", "-", ""},
  };
  for (const auto& c : cas)
    EXPECT_EQ(nettoyerTexteOverlay(c.classe, c.texte), c.attendu) << c.classe << " | " << c.texte;
}

TEST(AssainirNettoyerValeurOverlay, ClasseDesClesEtHeritageDeLaCouleur) {
  Json v = R"({
    "couleurs": {"titre": "red;}", "fond": "#000", "liste": ["#fff", "x;"], "nombre": 2},
    "image": {"texte": "Bonjour", "src": "http://x"},
    "policeTitre": "Arial;",
    "etapes": [{"imageFond": "http://x"}, "ok", "javascript:x"],
    "nombre": 5, "actif": true, "rien": null
  })"_json;
  Json attendu = R"({
    "couleurs": {"titre": "", "fond": "#000", "liste": ["#fff", ""], "nombre": 2},
    "image": {"texte": "Bonjour", "src": ""},
    "policeTitre": "",
    "etapes": [{"imageFond": ""}, "ok", ""],
    "nombre": 5, "actif": true, "rien": null
  })"_json;
  EXPECT_EQ(&nettoyerValeurOverlay("", v), &v);
  EXPECT_EQ(v, attendu);

  Json liste = Json::array({"#fff", "x;"});
  nettoyerValeurOverlay("couleur", liste);
  EXPECT_EQ(liste, Json::array({"#fff", ""}));
  Json seul = "<script>";
  EXPECT_EQ(nettoyerValeurOverlay("", seul), "");
}

TEST(AssainirNettoyerValeurOverlay, ConfigurationTresProfonde) {
  const int profondeur = 200000;
  Json v = "javascript:x";
  for (int i = 0; i < profondeur; ++i) v = Json::array({std::move(v)});
  nettoyerValeurOverlay("", v);
  const Json* p = &v;
  for (int i = 0; i < profondeur; ++i) p = &(*p)[0];
  EXPECT_EQ(*p, "");
}

TEST(AssainirNettoyerOverlayRecu, TypeSkinEtContenus) {
  struct Cas {
    Json overlay;
    bool garde;
  } cas[] = {
      {nullptr, false},
      {Json::array(), false},
      {Json::object(), false},
      {{{"type", ""}}, false},
      {{{"type", "a b"}}, false},
      {{{"type", "é"}}, false},
      {{{"type", std::string(61, 'a')}}, false},
      {{{"type", 5}}, false},
      {{{"type", std::string(60, 'a')}}, true},
      {{{"type", "compteur_Like-2"}}, true},
  };
  for (auto& c : cas) EXPECT_EQ(nettoyerOverlayRecu(c.overlay), c.garde) << c.overlay;

  Json o = {{"type", "objectif"},
            {"skin", "néon!"},
            {"config", {{"couleurFond", "red;}"}, {"titre", "<svg onload=x>"}}},
            {"complete", {{"image", "/medias/fin.png"}, {"texte", "Bravo"}}},
            {"autre", "javascript:x"}};
  ASSERT_TRUE(nettoyerOverlayRecu(o));
  EXPECT_EQ(o["skin"], "");
  EXPECT_EQ(o["config"], (Json{{"couleurFond", ""}, {"titre", ""}}));
  EXPECT_EQ(o["complete"], (Json{{"image", "/medias/fin.png"}, {"texte", "Bravo"}}));
  EXPECT_EQ(o["autre"], "javascript:x");  // hors configuration : pas à nous

  for (Json skin : {Json("neon_2"), Json(""), Json(nullptr)}) {
    Json o2 = {{"type", "t"}, {"skin", skin}};
    ASSERT_TRUE(nettoyerOverlayRecu(o2));
    EXPECT_EQ(o2["skin"], skin);
  }
  Json o3 = {{"type", "t"}, {"skin", 3}};
  ASSERT_TRUE(nettoyerOverlayRecu(o3));
  EXPECT_EQ(o3["skin"], "");
  Json o4 = {{"type", "t"}};
  ASSERT_TRUE(nettoyerOverlayRecu(o4));
  EXPECT_EQ(o4, (Json{{"type", "t"}}));  // aucune clé ajoutée
}

TEST(AssainirProgramme, VariableDeSpectateur) {
  struct Cas {
    std::string texte, nom;
  } cas[] = {
      {"Bonjour {pseudo}", "pseudo"},
      {"{cadeau} {pseudo}", "pseudo"},
      {"{message}", "message"},
      {"{photo}{identifiant}", "identifiant"},
      {"{cadeau}", "cadeau"},
      {"{Pseudo}", ""},
      {"pseudo", ""},
      {"{ pseudo }", ""},
      {"{diamants}", ""},
  };
  for (const auto& c : cas) EXPECT_EQ(contientVariableSpectateur(c.texte), c.nom) << c.texte;
}

TEST(AssainirProgramme, TexteSurPourScript) {
  struct Cas {
    std::string texte, attendu;
  } cas[] = {
      {"Jean & Co | x", "Jean  Co  x"},
      {"  été_2024.v-1  ", "été_2024.v-1"},
      {"日本語テキスト", "日本語テキスト"},
      {"a\"b'c`d$e%f^g!h(i)j<k>l", "abcdefghijkl"},
      {"\r\nx\0y\n"s, "xy"},
      {"١٢٣", "١٢٣"},  // chiffres décimaux d'une autre écriture
      {"½²Ⅻ", ""},     // nombres qui ne sont pas des chiffres décimaux
      {"😀 x \xFF", "x"},
      {"- . _", "- . _"},
  };
  for (const auto& c : cas) EXPECT_EQ(texteSurPourScript(c.texte), c.attendu) << c.texte;
}

TEST(AssainirProgramme, LanceParCmd) {
  CasBool cas[] = {
      {"C:\\scripts\\lancer.bat", true},
      {"lancer.CMD", true},
      {"cmd.exe", true},
      {"CMD", true},
      {"C:/Windows/System32/cmd.exe", true},
      {"  x.bat  ", true},
      {"x.bat.", true},  // Windows ignore le point final
      {"notepad.exe", false},
      {"/usr/bin/bash", false},
      {"batch.exe", false},
      {"x.bat.exe", false},
      {"C:\\cmd\\prog.exe", false},
      {"mycmd", false},
      {"", false},
  };
  for (const auto& c : cas) EXPECT_EQ(lanceParCmd(c.texte), c.attendu) << c.texte;
}

TEST(AssainirProgramme, SansVariables) {
  std::vector<std::string> env = {"KYV_PSEUDO=a", "kyv_test=1", "PATH=/bin", "HOME=/h", "KYVX=1", "=x"};
  EXPECT_EQ(sansVariables(env, {"kyv_"}), (std::vector<std::string>{"PATH=/bin", "HOME=/h", "KYVX=1", "=x"}));
  EXPECT_EQ(sansVariables(env, {"KYV_", "path"}), (std::vector<std::string>{"HOME=/h", "KYVX=1", "=x"}));
  EXPECT_EQ(sansVariables(env, {}), env);
}

TEST(AssainirNettoyerRCON, OteCeQuiCasseUneCommande) {
  struct Cas {
    std::string texte, attendu;
  } cas[] = {
      {"say \"salut\"; op @a", "say salut op a"},
      {"[x]{y}\\z§'", "xyz"},
      {"a\u2028b\u2029c", "abc"},
      {"  a\r\nb\0c  "s, "abc"},
      {"\u0085x\u009F", "x"},
      {"é ü 日本", "é ü 日本"},
      {" ; ", ""},
  };
  for (const auto& c : cas) EXPECT_EQ(nettoyerRCON(c.texte), c.attendu) << c.texte;
}

TEST(AssainirNeutraliserReactionsSensibles, DesactiveEtCompteLesNouvelles) {
  Json scene = R"({"regles": [
    {"reactions": [{"type": "programme"}, {"type": "SON"}, {"type": "RCON", "desactive": true},
                   {"type": "Webhook"}, {"type": " obs "}]},
    {"reactions": [{"type": "clavier", "desactive": false}, "pas un objet"]},
    {"nom": "sans réactions"},
    "pas une règle"
  ]})"_json;
  EXPECT_EQ(neutraliserReactionsSensibles(scene), 4);  // RCON l'était déjà
  for (const auto& regle : scene["regles"]) {
    if (!regle.is_object() || !regle.contains("reactions")) continue;
    for (const auto& r : regle["reactions"]) {
      if (!r.is_object()) continue;
      bool sensible = r["type"] != "SON";
      EXPECT_EQ(r.value("desactive", false), sensible) << r;
      EXPECT_EQ(r.value("aVerifier", false), sensible) << r;
    }
  }
  EXPECT_FALSE(scene["regles"][0]["reactions"][1].contains("desactive"));
  EXPECT_EQ(neutraliserReactionsSensibles(scene), 0);  // déjà toutes désactivées

  for (Json rien : {Json(nullptr), Json::object(), Json{{"regles", "x"}}, Json{{"regles", Json::array()}}})
    EXPECT_EQ(neutraliserReactionsSensibles(rien), 0) << rien;
}

TEST(AssainirWebhookJeu, Vide) {
  struct Cas {
    Json valeur;
    bool attendu;
  } cas[] = {
      {nullptr, true},
      {Json::array(), true},
      {"  \t", true},
      {Json::object(), true},
      {"", true},
      {"x", false},
      {0, false},
      {false, false},
      {Json::array({nullptr}), false},
      {Json{{"a", nullptr}}, false},
  };
  for (const auto& c : cas) EXPECT_EQ(vide(c.valeur), c.attendu) << c.valeur;
}

class AssainirWebhookJeuRefaisable : public ::testing::Test {
 protected:
  Json reaction = {
      {"type", "webhook"},
      {"methode", " post "},
      {"url",
       " https://jeux.example.com/hook/minecraft/spawn-zombie?key=VIEILLE&nombre=3&Key=x&mauvais.nom=1"
       "&b=x+y&" +
           std::string(41, 'n') + "=1&v=%C3%A9 "},
      {"entetes", Json::object()},
      {"corps", "  "},
  };
  const std::string moteur = "http://127.0.0.1:8765/ignore?z=1";
};

TEST_F(AssainirWebhookJeuRefaisable, PointeVersLeMoteurLocalAvecSaCle) {
  EXPECT_EQ(webhookJeuRefaisable(reaction, moteur, "ma cle"),
            "http://127.0.0.1:8765/hook/minecraft/spawn-zombie?b=x+y&key=ma+cle&nombre=3&v=%C3%A9");
  reaction.erase("methode");
  reaction.erase("entetes");
  reaction["url"] = "http://ailleurs/hook/a/b/c";
  EXPECT_EQ(webhookJeuRefaisable(reaction, "https://[::1]:9/", "k"), "https://[::1]:9/hook/a/b/c?key=k");
}

TEST_F(AssainirWebhookJeuRefaisable, RefuseCeQuIlNePeutPasRefaire) {
  struct Cas {
    std::string cle;
    Json valeur;
  } cas[] = {
      {"methode", "GET"},
      {"entetes", {{"X-Cle", "1"}}},
      {"corps", "{\"a\":1}"},
      {"corps", {{"a", 1}}},
      {"url", "https://j.example.com/hook/minecraft"},
      {"url", "https://j.example.com/hook/Minecraft/x"},
      {"url", "https://j.example.com/hook/a/b/"},
      {"url", "https://j.example.com/hook//b"},
      {"url", "https://j.example.com/hook/a%2Fb/c"},
      {"url", "https://j.example.com/hook/a_b/c"},
      {"url", "https://j.example.com/api/a/b"},
      {"url", "https://j.example.com/hook/a b/c"},
      {"url", ""},
  };
  for (const auto& c : cas) {
    Json r = reaction;
    r[c.cle] = c.valeur;
    EXPECT_FALSE(webhookJeuRefaisable(r, moteur, "k")) << c.cle << " = " << c.valeur;
  }
  EXPECT_FALSE(webhookJeuRefaisable(reaction, "", "k"));
  EXPECT_FALSE(webhookJeuRefaisable(reaction, moteur, ""));
  EXPECT_FALSE(webhookJeuRefaisable(reaction, "127.0.0.1:8765", "k"));
  EXPECT_FALSE(webhookJeuRefaisable(reaction, "file:///jeux", "k"));
}

TEST(AssainirSansCleWebhook, OteLesClesDesAdressesHook) {
  struct Cas {
    std::string adresse, attendu;
  } cas[] = {
      {"https://j.example/hook/a/b?key=1&x=2&Key=3&KEY=4&y=z", "https://j.example/hook/a/b?x=2&y=z"},
      {"https://j.example/hook/a/b?key=1", "https://j.example/hook/a/b"},
      {"https://j.example/hook/a/b?z=1&a=2#f", "https://j.example/hook/a/b?a=2&z=1#f"},
      {"https://j.example/HOOK/a?b=2&\u212Aey=1", "https://j.example/HOOK/a?b=2"},
      {"https://j.example/api?key=1", "https://j.example/api?key=1"},
      // Illisibles : coupées au motif.
      {"https://j.example/hook/a b?x=1&key=2&KEY=3#f", "https://j.example/hook/a b?x=1&#f"},
      {"/hook/a/b?key=1&c=2", "/hook/a/b?c=2"},
      {"/hook/a b?monkey=1&key=2", "/hook/a b?monkey=1&"},
      {"/hook/a b?Key=1", "/hook/a b?"},
  };
  for (const auto& c : cas) EXPECT_EQ(sansCleWebhook(c.adresse), c.attendu) << c.adresse;
}

}  // namespace
}  // namespace kyv
