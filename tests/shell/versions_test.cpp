// Entrée du programme dans la liste des versions, comparaison des versions et
// forme JSON d'une offre.
#include "shell/versions.h"

#include <gtest/gtest.h>

namespace kyv {
namespace {

// Feeds version lists to lireFicheKyv and checks which ones yield an offer, then covers version
// ordering, the build's identity and the JSON form of FicheMaj. The list builder varies the
// Windows installer's name, fingerprint and size inside an otherwise constant document, and
// handwritten JSON covers the malformed shapes. Three outcomes must stay apart: an offer, no offer
// with no error, and no offer with an error text.
const std::string sha = "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b";

// Une liste des versions dont l'installateur Windows porte ces valeurs.
std::string liste(const Json& nom, const Json& empreinte, int64_t taille = 0) {
  Json windows{{"nom", nom}, {"sha256", empreinte}};
  // Size 0 leaves the key out altogether, so the default also tests a list without a size.
  if (taille) windows["taille"] = taille;
  // The Linux name, the other program's version and the extra keys have odd types on purpose:
  // entries that are not used must not make the list unreadable.
  Json j{{"applis",
          {{"kyv",
            {{"version", "2.4.0"},
             {"code", 180},
             {"notes", {"Nouveau tableau", "Corrections"}},
             {"fichiers", {{"windows", windows}, {"linux", {{"nom", 7}}}}},
             {"inconnue", true}}},
           {"autre", {{"version", 12}}}}},
         {"signee", "oui"}};
  return j.dump();
}

// The cast avoids passing a negative value to toupper, which is undefined.
std::string majuscules(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(FicheKyv, OffreLue) {
  // The size does not fit in 32 bits, so a narrower integer anywhere on the way would show.
  LectureFiche l = lireFicheKyv(liste("SOLK-2.4.0.exe", sha, 123'456'789'012));
  ASSERT_TRUE(l.fiche) << l.erreur;
  EXPECT_EQ(l.erreur, "");
  EXPECT_EQ(*l.fiche, (FicheMaj{.version = "2.4.0",
                                .code = 180,
                                .notes = {"Nouveau tableau", "Corrections"},
                                .fichier = "SOLK-2.4.0.exe",
                                .sha256 = sha,
                                .taille = 0}));
  // La taille annoncée est rendue à côté de l'offre, pas dedans.
  EXPECT_EQ(l.taille, 123'456'789'012);
}

TEST(FicheKyv, TableDesNomsEtDesEmpreintes) {
  // This error belongs to a bad fingerprint under an acceptable name. A bad or missing name gives
  // no offer and an empty error, and a used field of the wrong type makes the whole list
  // unreadable.
  const std::string refus = "empreinte de l'installateur absente ou invalide : refusé";
  struct Cas {
    const char* nom;
    std::string document;
    bool offre;
    std::string erreur;
    std::string fichier, empreinte;  // gardés tels quels / en minuscules
  } table[] = {
      {"remonte d'un dossier", liste("../SOLK.exe", sha), false, ""},
      {"deux points seuls", liste("SOLK..exe", sha), false, ""},
      {"barre oblique", liste("maj/SOLK.exe", sha), false, ""},
      {"barre inverse", liste("maj\\SOLK.exe", sha), false, ""},
      {"deux-points de lecteur", liste("C:SOLK.exe", sha), false, ""},
      {"autre extension", liste("SOLK.msi", sha), false, ""},
      {"extension cachée", liste("SOLK.exe.zip", sha), false, ""},
      {"nom vide", liste("", sha), false, ""},
      {"nom absent", liste(nullptr, sha), false, ""},
      {"extension en capitales gardée", liste("SOLK-Setup.EXE", sha), true, "", "SOLK-Setup.EXE", sha},
      {"empreinte en capitales", liste("s.exe", majuscules(sha)), true, "", "s.exe", sha},
      {"63 chiffres", liste("s.exe", sha.substr(1)), false, refus},
      {"65 chiffres", liste("s.exe", sha + "0"), false, refus},
      {"pas hexadécimal", liste("s.exe", "g" + sha.substr(1)), false, refus},
      {"empreinte absente", liste("s.exe", nullptr), false, refus},
      {"sans entrée kyv", R"({"applis":{"autre":{}}})", false, ""},
      {"sans applis", R"({})", false, ""},
      {"sans installateur Windows", R"({"applis":{"kyv":{"fichiers":{"linux":{"nom":"a.exe"}}}}})", false,
       ""},
      {"pas un objet", R"(["applis"])", false, "liste des versions illisible"},
      {"pas du JSON", "<html>", false, "liste des versions illisible"},
      {"code en texte", R"({"applis":{"kyv":{"code":"180"}}})", false, "liste des versions illisible"},
      {"taille décimale", R"({"applis":{"kyv":{"fichiers":{"windows":{"taille":1.5}}}}})", false,
       "liste des versions illisible"},
      {"applis en liste", R"({"applis":[]})", false, "liste des versions illisible"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    LectureFiche l = lireFicheKyv(cas.document);
    EXPECT_EQ(l.fiche.has_value(), cas.offre);
    EXPECT_EQ(l.erreur, cas.erreur);
    // Rows without an offer leave the last two columns empty, so they are compared when there is
    // an offer. The name keeps its case, while the fingerprint comes back in lower case.
    if (l.fiche) {
      EXPECT_EQ(l.fiche->fichier, cas.fichier);
      EXPECT_EQ(l.fiche->sha256, cas.empreinte);
    }
  }
}

TEST(Versions, PlusRecente) {
  struct Cas {
    const char *a, *b;
    bool recente;
  } table[] = {
      {"2.10.0", "2.9.9", true},     {"2.9.9", "2.10.0", false},
      {"2.3", "2.3.0", false},       {"2.3.0", "2.3", false},
      {"2.3.13", "2.3.13", false},   {"2.3.14", "2.3.13", true},
      {"3", "2.99.99", true},        {"2.4.0-beta", "2.3.99", true},
      {"v3.0.0", "0.0.0", false},    {"0.0.1", "v3.0.0", true},
      {"2..5", "2.0.4", false},      {"", "0.0.0", false},
      {"2.3.13.9", "2.3.13", false}, {"99999999999999999999", "1", false},
  };
  // Three numeric parts are compared, so 2.10.0 beats 2.9.9, and a missing part counts as 0,
  // making 2.3 equal to 2.3.0. Reading ends at the first part that is not a number: "2..5" is
  // worth 2.0.0 and does not beat 2.0.4. A fourth part is ignored, and a number too large to hold
  // does not win over 1.
  for (const auto& cas : table) EXPECT_EQ(plusRecente(cas.a, cas.b), cas.recente) << cas.a << " / " << cas.b;
}

TEST(Versions, IdentiteDeLaConstruction) {
  // KYV_CODE is text, so it is converted before the comparison with the numeric constant.
  EXPECT_EQ(codeKYV, std::stoll(KYV_CODE));
  EXPECT_EQ(agentKYV(), std::string("KYV/") + KYV_VERSION);
}

TEST(FicheMaj, ClesJSONEtTailleOmiseAZero) {
  // With taille left at 0, the expected object below has no such key.
  FicheMaj f{.version = "2.4.0", .code = 180, .notes = {"a"}, .fichier = "/maj/s.exe", .sha256 = sha};
  EXPECT_EQ(Json(f), (Json{{"version", "2.4.0"},
                           {"code", 180},
                           {"notes", {"a"}},
                           {"fichier", "/maj/s.exe"},
                           {"sha256", sha}}));
  // Above the 32-bit range, so writing and reading back must both keep 64 bits.
  f.taille = 5'000'000'000;
  EXPECT_EQ(Json(f)["taille"], 5'000'000'000);
  EXPECT_EQ(Json(f).get<FicheMaj>(), f);
  // Des notes jamais remplies s'écrivent null et se relisent vides.
  FicheMaj vide;
  EXPECT_TRUE(Json(vide)["notes"].is_null());
  EXPECT_EQ(Json(vide).get<FicheMaj>(), vide);
}

}  // namespace
}  // namespace kyv
