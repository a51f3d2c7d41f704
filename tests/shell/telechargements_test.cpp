// Documents et téléchargements vérifiés contre le faux site de 127.0.0.1 :
// limites, états, pannes de transport, refus avant toute requête, corps coupé,
// bloqué ou sans fin, remplacement de la destination ; empreinte de fichier,
// écriture brute et adresses de base.
#include "shell/telechargements.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "aides/serveur_factice.h"
#include "core/fichiers.h"
#include "fakes/telechargements.h"
#include "platform/environnement.h"
#include "shell/signature.h"
#include "shell/versions.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;
using test::DossierTemporaire;
using test::FauxTelechargements;
using test::VariablePosee;
using Corps = FauxTelechargements::Corps;

// Checks the two download paths against a local fake site, then file hashing, raw writing and base
// addresses. The small-document path returns a status, bytes and an error together, while the
// verified path returns an error text, empty on success, and puts the file in place by renaming a
// ".partiel" neighbour. The helpers here produce repeatable bodies and their expected SHA-256, so
// that results are compared with values computed apart from the code under test. Each test
// deposits a document, chooses how the site serves it, downloads, then looks at the outcome and
// often at the requests received.
std::string sha256De(std::string_view octets) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(octets.data(), octets.size(), md, &n, EVP_sha256(), nullptr);
  std::string hexa;
  for (unsigned i = 0; i < n; ++i) {
    char d[3];
    std::snprintf(d, sizeof d, "%02x", md[i]);
    hexa += d;
  }
  return hexa;
}

// Used to show that a fingerprint in capitals is accepted. The cast to unsigned char is needed
// because toupper is undefined for negative char values.
std::string majuscules(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Repeatable content, so a given size gives the same bytes each time. The i / 251 term breaks the
// 256-byte cycle of i * 7: byte 256 is 1792 + 1, stored as 1, where byte 0 is 0. A block lost or
// swapped thus changes the result.
std::string octetsDe(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// Takes a free port and starts nothing on it, so a connection there is expected to fail.
std::string adresseMorte() {
  return "http://127.0.0.1:" + std::to_string(test::portLibre()) + "/telechargements";
}

// --- Petits documents ----------------------------------------------------------

TEST(TelechargerOctets, LimiteALOctetPres) {
  FauxTelechargements site;
  const std::string doc = octetsDe(1000);
  site.deposer("versions.json", doc);
  struct Cas {
    Corps corps;
    size_t limite;
    bool accepte;
  } table[] = {
      {Corps::Entier, 1000, true},       {Corps::Entier, 999, false},     {Corps::SansLongueur, 1000, true},
      {Corps::SansLongueur, 999, false}, {Corps::SansFin, 65'536, false},
  };
  // The limit is inclusive: 1000 bytes pass under 1000 and fail under 999, whether or not a length
  // is announced. The endless body shows that reading stops at the limit instead of waiting for an
  // end.
  for (const auto& cas : table) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(cas.corps) << " limite " << cas.limite);
    site.servir("versions.json", {.corps = cas.corps});
    Telecharge t = telechargerOctets(site.url("versions.json"), cas.limite);
    // The status stays 200 even when the size is refused, so a caller must look at erreur as well.
    EXPECT_EQ(t.statut, 200);
    if (cas.accepte) {
      EXPECT_EQ(t.erreur, "");
      EXPECT_EQ(t.octets, doc);
    } else {
      EXPECT_EQ(t.erreur, "fichier trop gros");
      // Nothing of an oversized body is handed over, not even the part that fitted.
      EXPECT_EQ(t.octets, "");
    }
  }
}

TEST(TelechargerOctets, EnTetesSansCacheEtRequeteGardee) {
  FauxTelechargements site;
  site.deposer("evenements.json", "[]");
  Telecharge t = telechargerOctets(site.url("evenements.json?t=1750000000"), 262'144);
  EXPECT_EQ(t.octets, "[]");
  auto recues = site.recues();
  ASSERT_EQ(recues.size(), 1u);
  EXPECT_EQ(recues[0].methode, "GET");
  // The query must reach the site unchanged, while the fake still finds the document by its path.
  EXPECT_EQ(recues[0].requete, "t=1750000000");
  EXPECT_EQ(recues[0].entete("Cache-Control"), "no-cache");
  EXPECT_EQ(recues[0].entete("Pragma"), "no-cache");
  EXPECT_EQ(recues[0].entete("User-Agent"), std::string("KYV/") + KYV_VERSION);
}

TEST(TelechargerOctets, EtatsRendusTelsQuelsEtPannes) {
  FauxTelechargements site;
  site.deposer("panne.json", "en maintenance");
  site.servir("panne.json", {.statut = 503});
  site.deposer("coupe.json", octetsDe(5000));
  site.servir("coupe.json", {.corps = Corps::Coupe, .ecart = 10});
  site.deposer("allonge.json", "0123456789surplus");
  site.servir("allonge.json", {.corps = Corps::Allonge, .ecart = 7});
  site.deposer("bloque.json", octetsDe(5000));
  site.servir("bloque.json", {.corps = Corps::Bloque});
  // Le site suit ses renvois vers ses miroirs.
  test::ServeurFactice miroir([&](Reponse& rep, const Requete&) {
    // The target answers 503 with its own body, so the table can tell a followed redirect from a
    // returned 302.
    rep.entetes().definir("Location", site.url("panne.json"));
    rep.ecrire(302, "");
  });
  struct Cas {
    const char* nom;
    std::string url;
    int statut;
    std::string octets, erreur;  // erreur : son début
  } table[] = {
      {"absent : 404 et son corps, sans erreur", site.url("jeux-actus.json"), 404, "404 page not found\n",
       ""},
      {"503 et son corps", site.url("panne.json"), 503, "en maintenance", ""},
      {"redirection suivie", miroir.url("/panne.json"), 503, "en maintenance", ""},
      {"corps allongé : la longueur annoncée", site.url("allonge.json"), 200, "0123456789", ""},
      {"corps coupé : l'état sans octets", site.url("coupe.json"), 200, "", "réponse illisible"},
      {"corps bloqué : le délai", site.url("bloque.json"), 200, "", "délai dépassé"},
      {"site injoignable : état 0", adresseMorte() + "/versions.json", 0, "", "connexion à 127.0.0.1:"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    // The 1 MiB limit is far above these documents, so no row fails on size. The 500 is the delay
    // the blocked body runs into, kept short so the test does not linger.
    Telecharge t = telechargerOctets(cas.url, 1 << 20, 500);
    EXPECT_EQ(t.statut, cas.statut);
    EXPECT_EQ(t.octets, cas.octets);
    EXPECT_TRUE(t.erreur.starts_with(cas.erreur)) << t.erreur;
    // Needed beside the previous check: every string starts with "", so a row expecting no error
    // would otherwise accept one.
    EXPECT_EQ(t.erreur.empty(), cas.erreur.empty()) << t.erreur;
  }
}

TEST(TelechargerOctets, DocumentSigneParLeSite) {
  FauxTelechargements site;
  const std::string doc = R"({"applis":{"kyv":{"version":"2.4.0","code":180}}})";
  site.deposer("versions.json", doc);
  const auto cle = *clePubliqueDe(site.cle().publique());
  Telecharge d = telechargerOctets(site.url("versions.json?t=k3x9"), 2'097'152);
  Telecharge s = telechargerOctets(site.url("versions.json.sig?t=k3x9"), 4096);
  ASSERT_EQ(d.statut, 200);
  ASSERT_EQ(s.statut, 200);
  // 64 signature bytes make 22 Base64 groups, hence 22 * 4 = 88 characters, with no line end.
  EXPECT_EQ(s.octets.size(), 88u);
  EXPECT_TRUE(signatureValide(d.octets, s.octets, cle));
  // Une signature déposée remplace celle du site : celle d'un autre document ne vaut rien.
  site.deposer("versions.json.sig", site.cle().signer("{}"));
  s = telechargerOctets(site.url("versions.json.sig"), 4096);
  EXPECT_FALSE(signatureValide(d.octets, s.octets, cle));
}

// --- Téléchargement vérifié ----------------------------------------------------

class TelechargementVerifie : public ::testing::Test {
 protected:
  // Each test starts with an older file at the destination, so a failed download can be seen to
  // leave it alone.
  TelechargementVerifie() {
    site_.deposer("SOLK-2.4.0.exe", installateur_);
    ecrireFichier(destination_, "ancien installateur");
  }

  std::string telecharger(int64_t taille, const std::string& empreinte,
                          int64_t delaiMs = delaiTelechargementMs) {
    return telechargerVerifie(site_.url("SOLK-2.4.0.exe"), destination_, taille, empreinte, delaiMs);
  }
  // The marker keeps a missing file distinct from an empty one in failure messages and
  // comparisons.
  std::string destination() const { return lireFichier(destination_).value_or("(absente)"); }
  bool partielLaisse() const { return fs::exists(destination_ + ".partiel"); }

  // Members are initialised in declaration order: the body must come before the fingerprint
  // computed from it, and the temporary folder before the path built inside it.
  const std::string installateur_ = octetsDe(300'000);
  const std::string empreinte_ = sha256De(installateur_);
  FauxTelechargements site_;
  DossierTemporaire dossier_;
  const std::string destination_ = dossier_ / "maj/installateur.exe";
};

TEST_F(TelechargementVerifie, GardeLeFichierQuandTailleEtEmpreinteConcordent) {
  // 0666 under mask 027 gives 0640, the owner and group rights checked below. The mask belongs to
  // the whole process, so it is put back right after the call, before any check.
  const mode_t avant = ::umask(027);
  std::string erreur = telecharger(installateur_.size(), majuscules(empreinte_));
  ::umask(avant);
  EXPECT_EQ(erreur, "");
  EXPECT_EQ(destination(), installateur_);
  EXPECT_FALSE(partielLaisse());
  // Créé en 0666 sous le masque du processus.
  EXPECT_EQ(fs::status(destination_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto recues = site_.recues();
  ASSERT_EQ(recues.size(), 1u);
  EXPECT_EQ(recues[0].entete("User-Agent"), std::string("KYV/") + KYV_VERSION);
  // Unlike the small documents, the installer is requested without the headers that forbid
  // caching.
  EXPECT_FALSE(recues[0].entetes.contient("Cache-Control"));
  EXPECT_FALSE(recues[0].entetes.contient("Pragma"));

  // Taille 0 : l'empreinte seule décide.
  ecrireFichier(destination_, "ancien installateur");
  // The old content had to be put back first. With the right file still there, the call would
  // succeed without downloading and prove nothing about size 0.
  EXPECT_EQ(telecharger(0, empreinte_), "");
  EXPECT_EQ(destination(), installateur_);
}

TEST_F(TelechargementVerifie, DejaLaAucuneRequeteMemeSiteArrete) {
  ecrireFichier(destination_, installateur_);
  // Success against a dead address shows that the existing file is hashed before any connection.
  // The size of 1 is wrong on purpose and the fingerprint is in capitals.
  EXPECT_EQ(telechargerVerifie(adresseMorte() + "/SOLK-2.4.0.exe", destination_, 1, majuscules(empreinte_)),
            "");
  // La taille n'est pas regardée : l'empreinte suffit.
  EXPECT_EQ(telecharger(12, empreinte_), "");
  // The previous call did have a live site to ask, and still sent it nothing.
  EXPECT_TRUE(site_.recues().empty());
  EXPECT_EQ(destination(), installateur_);
}

// The rows fall into two groups: a malformed fingerprint is refused before any request, while the
// others reach the site and fail on the size, the hash, the status or the transport. In each case
// the old file must survive and the partial one must be gone.
TEST_F(TelechargementVerifie, ChaqueEchecLaisseLAncienFichierEtAucunPartiel) {
  const int64_t taille = static_cast<int64_t>(installateur_.size());
  const std::string abime = "fichier abîmé pendant le téléchargement";
  struct Cas {
    const char* nom;
    FauxTelechargements::Service service;
    int64_t taille;
    std::string empreinte, erreur;  // erreur : son début
    bool requete;
  } table[] = {
      {"empreinte de 63 chiffres", {}, taille, empreinte_.substr(1), "empreinte absente : refusé", false},
      {"empreinte pas hexadécimale",
       {},
       taille,
       "z" + empreinte_.substr(1),
       "empreinte absente : refusé",
       false},
      {"empreinte vide", {}, taille, "", "empreinte absente : refusé", false},
      {"un octet de moins que la taille", {}, taille + 1, empreinte_, abime, true},
      {"un octet de plus que la taille", {}, taille - 1, empreinte_, abime, true},
      {"autre empreinte", {}, 0, sha256De("autre"), abime, true},
      {"500", {.statut = 500}, taille, empreinte_, "téléchargement : 500", true},
      {"404", {.statut = 404}, taille, empreinte_, "téléchargement : 404", true},
      {"corps coupé", {.corps = Corps::Coupe, .ecart = 1}, taille, empreinte_, "réponse illisible", true},
      {"corps bloqué", {.corps = Corps::Bloque}, taille, empreinte_, "délai dépassé", true},
  };
  // Running total of expected requests, because the site's list grows across rows. The three
  // malformed fingerprints add nothing and the seven other rows add one each, so the list ends at
  // seven.
  size_t requetes = 0;
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    site_.servir("SOLK-2.4.0.exe", cas.service);
    // The 1000 replaces the default delay so that the blocked body ends soon.
    std::string erreur = telecharger(cas.taille, cas.empreinte, 1'000);
    EXPECT_TRUE(erreur.starts_with(cas.erreur)) << erreur;
    EXPECT_EQ(destination(), "ancien installateur");
    EXPECT_FALSE(partielLaisse());
    requetes += cas.requete;
    EXPECT_EQ(site_.recues().size(), requetes);
  }
  // Size 0 and the right fingerprint leave the connection as the one thing that can fail here.
  std::string erreur = telechargerVerifie(adresseMorte() + "/SOLK-2.4.0.exe", destination_, 0, empreinte_);
  EXPECT_TRUE(erreur.starts_with("connexion à 127.0.0.1:")) << erreur;
  EXPECT_EQ(destination(), "ancien installateur");
  EXPECT_FALSE(partielLaisse());
}

TEST_F(TelechargementVerifie, RenommageRateGardeLAncien) {
  // Un dossier non vide à la place de la destination : le renommage échoue.
  fs::remove(destination_);
  // A plain file cannot be renamed over a directory, so the failure comes at the last step, after
  // the body has been received and checked.
  fs::create_directories(destination_);
  ecrireFichier(destination_ + "/garde", "gardé");
  std::string erreur = telecharger(0, empreinte_);
  EXPECT_TRUE(erreur.starts_with("renommage de " + destination_ + ".partiel : ")) << erreur;
  EXPECT_EQ(lireFichier(destination_ + "/garde"), "gardé");
  // Le fichier reçu reste à côté, vérifié.
  EXPECT_EQ(lireFichier(destination_ + ".partiel"), installateur_);
}

// VmHWM (pic de mémoire résidente) et VmRSS, en kio.
int64_t ligneStatus(const char* nom) {
  std::ifstream f("/proc/self/status");
  std::string ligne;
  // The name is passed with its colon, as in "VmRSS:", and one more character is skipped for the
  // tab. stoll then passes over the leading spaces and stops at the unit.
  while (std::getline(f, ligne))
    if (ligne.starts_with(nom)) return std::stoll(ligne.substr(std::strlen(nom) + 1));
  // A line that is not found gives -1, which the check on avant turns into a failure.
  return -1;
}

TEST_F(TelechargementVerifie, CorpsSansFinArreteA600MioEnMemoireConstante) {
  // L'empreinte de 600 Mio de "x", ce que le faux envoie sans fin : la copie
  // s'arrête pile à la borne, et ce début-là est accepté.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Hashing piece by piece keeps the test itself from holding the whole body in memory, which
  // would spoil the measurement.
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  const std::string bloc(1 << 20, 'x');
  // The count must land exactly on the limit: 600 MiB in blocks of 1 MiB makes 600 turns. A limit
  // that is not a multiple of the block would make this hash cover more bytes than the file holds.
  for (int64_t n = 0; n < tailleMaxTelechargement; n += static_cast<int64_t>(bloc.size()))
    EVP_DigestUpdate(ctx, bloc.data(), bloc.size());
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, md, &n);
  EVP_MD_CTX_free(ctx);
  std::string empreinte;
  for (unsigned i = 0; i < n; ++i) {
    char d[3];
    std::snprintf(d, sizeof d, "%02x", md[i]);
    empreinte += d;
  }
  site_.servir("SOLK-2.4.0.exe", {.corps = Corps::SansFin});

  // Pic remis au niveau courant, puis relu après le téléchargement.
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t avant = ligneStatus("VmRSS:");
  EXPECT_EQ(telecharger(0, empreinte), "");
  // The peak is read straight after the download, so that later work in the test cannot raise it.
  const int64_t pic = ligneStatus("VmHWM:");
  EXPECT_EQ(fs::file_size(destination_), static_cast<uintmax_t>(tailleMaxTelechargement));
  // Removed before the assertion, which leaves the function when it fails, so that the large file
  // does not linger.
  fs::remove(destination_);
  ASSERT_GT(avant, 0);
  // Both values are in KiB, so the allowance is 64 MiB, about a tenth of the body. Keeping the
  // body in memory would exceed it.
  EXPECT_LT(pic - avant, 64 * 1024) << "pic " << pic << " kio, avant " << avant << " kio";
}

// --- Empreinte, écriture brute, adresses ----------------------------------------

TEST(FichierEmpreinte, ContenuEntierOuVide) {
  DossierTemporaire d;
  ecrireFichier(d / "abc", "abc");
  ecrireFichier(d / "vide", "");
  const std::string gros = octetsDe(3'000'000);  // plusieurs tampons de lecture
  ecrireFichier(d / "gros", gros);
  // This value and the next are the well-known SHA-256 digests of "abc" and of empty input, so
  // they do not depend on the helper above.
  EXPECT_EQ(fichierEmpreinte(d / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(fichierEmpreinte(d / "vide"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fichierEmpreinte(d / "gros"), sha256De(gros));
  // A file that cannot be read gives an empty text, which differs from the digest of an empty
  // file.
  EXPECT_EQ(fichierEmpreinte(d / "absent"), "");
  EXPECT_EQ(fichierEmpreinte(d.chemin()), "");  // s'ouvre, ne se lit pas
}

TEST(EcrireBrut, RemplaceDUnCoupEtGardeLAncienSiLeRenommageEchoue) {
  DossierTemporaire d;
  const std::string liste = d / "maj/liste.json";
  // 0666 under mask 022 gives 0644, the rights checked below.
  const mode_t avant = ::umask(022);
  // The "maj" folder has not been made yet, so this first write also covers creating the parent.
  // The second write covers replacing an existing file.
  EXPECT_EQ(ecrireBrut(liste, "premier"), "");
  EXPECT_EQ(ecrireBrut(liste, "second"), "");
  ::umask(avant);
  EXPECT_EQ(lireFichier(liste), "second");
  EXPECT_EQ(fs::status(liste).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(fs::exists(liste + ".tmp"));
  EXPECT_FALSE(fs::exists(liste + ".bak"));

  const std::string dossier = d / "maj/occupe";
  fs::create_directories(dossier);
  // The file inside keeps the directory from being empty, and its content later shows that the
  // failed rename touched nothing.
  ecrireFichier(dossier + "/garde", "gardé");
  std::string erreur = ecrireBrut(dossier, "nouveau");
  EXPECT_TRUE(erreur.starts_with("renommage de " + dossier + ".tmp : ")) << erreur;
  EXPECT_EQ(lireFichier(dossier + "/garde"), "gardé");
  // The temporary file is removed after a failed rename, whereas the verified download keeps its
  // ".partiel" in the same situation.
  EXPECT_FALSE(fs::exists(dossier + ".tmp"));
}

TEST(AdressesTelechargements, BaseFixeEtRemplacementsDEssai) {
  std::string fixe;
  {
    // With KYV_DOSSIER unset, the replacements are ignored and the built-in address comes back,
    // which serves as the reference for the table.
    VariablePosee d("KYV_DOSSIER", std::nullopt);
    fixe = adresseTelechargements();
  }
  EXPECT_TRUE(fixe.starts_with("https://")) << fixe;
  EXPECT_TRUE(fixe.ends_with("/telechargements")) << fixe;
  const std::string essai = "http://127.0.0.1:9/telechargements";
  struct Cas {
    const char* nom;
    std::optional<std::string> dossier, variable, variableFixe;
    std::string base, baseFixe;
  } table[] = {
      {"instance de test, deux / finaux ôtés", "/tmp/kyv", essai + "//", std::nullopt, essai, fixe},
      {"rien que des /", "/tmp/kyv", "///", std::nullopt, fixe, fixe},
      {"base fixe remplacée à part", "/tmp/kyv", essai, "http://127.0.0.1:8/fixe/", essai,
       "http://127.0.0.1:8/fixe"},
      {"installation normale : ignorées", std::nullopt, essai, essai, fixe, fixe},
      {"instance de test sans variables", "/tmp/kyv", std::nullopt, std::nullopt, fixe, fixe},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    // Trailing slashes are removed before the value is judged: two after the address leave the
    // address, while "///" leaves nothing and falls back to the built-in one. Without KYV_DOSSIER,
    // neither replacement counts.
    VariablePosee d("KYV_DOSSIER", cas.dossier), v("KYV_TELECHARGEMENTS", cas.variable),
        f("KYV_TELECHARGEMENTS_FIXE", cas.variableFixe);
    EXPECT_EQ(adresseTelechargements(), cas.base);
    // The fixed base follows its own variable. In the first row KYV_TELECHARGEMENTS moves the
    // ordinary base and leaves this one alone.
    EXPECT_EQ(adresseTelechargementsFixe(), cas.baseFixe);
  }
}

}  // namespace
}  // namespace kyv
