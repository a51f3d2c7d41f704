// Médias et relais d'images du vrai serveur : envoi puis lecture, images du
// moteur de jeux (un faux sur 127.0.0.1) relayées et gardées en cache, image
// trop grosse refusée sans rien garder, adresses refusées.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "aides/client_http.h"
#include "aides/serveur_kyv.h"
#include "core/adresse.h"
#include "core/base64.h"
#include "core/empreinte.h"
#include "core/json.h"
#include "server/ecouteur.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// Sends media and image requests to a real server and checks the answers, the files on disk and
// the number of requests reaching a fake game engine. The fixture starts the engine first, writes
// its address in the server's settings, then starts the server. Relayed images are stored under
// the SHA-1 of their address, uploads under a name built from the SHA-1 of their content, so the
// tests compute the expected paths themselves. The length 16 below is needed because the header
// holds null bytes: without it the string would stop after 8.
const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "octets d'image";
// The large image is 12 MiB plus one byte, 12,582,913 in all, and starts with the same header as
// the small one, so its size is what sets it apart.
constexpr size_t douzeMio = 12u * 1024 * 1024;

// Writes the high half of each byte, then the low half: 0x4f gives "4f". The 20 bytes become 40
// characters.
std::string sha1(std::string_view s) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), md, &n, EVP_sha1(), nullptr);
  static const char h[] = "0123456789abcdef";
  std::string r;
  for (unsigned i = 0; i < n; ++i) r += {h[md[i] >> 4], h[md[i] & 15]};
  return r;
}

// Le moteur de jeux, joué par l'écouteur du serveur dans le processus du test.
class FauxMoteur {
 public:
  // Port 0 lets the system choose a free port, read back by base(). servir holds its thread until
  // the listener is stopped, so it gets one of its own.
  FauxMoteur() {
    std::string erreur;
    ecouteur_ = Ecouteur::ouvrir(0, &erreur);
    if (!ecouteur_) throw std::runtime_error(erreur);
    fil_ = std::thread(
        [this] { ecouteur_->servir([this](Reponse& rep, const Requete& req) { repondre(rep, req); }); });
  }
  // The stop has to come before the join, which would otherwise wait for a servir that doesn't
  // return.
  ~FauxMoteur() {
    ecouteur_->arreter();
    fil_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(ecouteur_->port()); }
  int demandes() const { return demandes_.load(); }

 private:
  // Counts every request, including those answered 404. The type is image/png in all cases, so the
  // HTML page can be told from an image by its content alone.
  void repondre(Reponse& rep, const Requete& req) {
    ++demandes_;
    rep.entetes().definir("Content-Type", "image/png");
    if (req.chemin == "/jeux/petite.png") return rep.ecrire(200, png);
    if (req.chemin == "/jeux/grande.png")
      return rep.ecrire(200, png + std::string(douzeMio + 1 - png.size(), 'x'));
    if (req.chemin == "/jeux/page.png") return rep.ecrire(200, "<html><body>pas une image</body></html>");
    rep.ecrire(404, "absente");
  }

  std::unique_ptr<Ecouteur> ecouteur_;
  // Atomic because the listener's side increments it while the test reads it.
  std::atomic<int> demandes_{0};
  std::thread fil_;
};

LancementKYV avecMoteur(const std::string& adresse) {
  LancementKYV l;
  l.fichiers = {{"reglages.json", encoder(Json{{"plugins", {{"qvn", {{"adresse", adresse}}}}}})}};
  return l;
}

class E2EMedias : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur.attendrePret()) << serveur.sortie() << serveur.journal(); }

  // The address is escaped so that its own separators stay inside the u parameter.
  ReponseHTTP image(const std::string& u, const EntetesHTTP& entetes = {}) {
    return requeteHTTP(serveur.port(), "GET", "/img?u=" + echapperRequete(u), entetes);
  }
  ReponseHTTP api(const std::string& cible, const std::string& corps) {
    return requeteHTTP(serveur.port(), "POST", cible, {{"X-KYV-Jeton", serveur.jeton()}}, corps);
  }
  // The key comes from the address, not from the image. Its first two characters name a subfolder:
  // a key starting with 3fa9 is stored under 3f, with its full name.
  std::string cache(const std::string& u) const {
    std::string k = sha1(u);
    return serveur.donnees() + "/cache/img/" + k.substr(0, 2) + "/" + k;
  }

  // Declared before the server, which needs its port, and therefore destroyed after it.
  FauxMoteur moteur;
  ServeurKYV serveur{avecMoteur(moteur.base())};
};

TEST_F(E2EMedias, ImageDuMoteurRelayeeEtGardee) {
  const std::string u = moteur.base() + "/jeux/petite.png";
  for (int i = 0; i < 2; ++i) {
    ReponseHTTP r = image(u);
    ASSERT_EQ(r.statut, 200) << r.corps;
    EXPECT_EQ(r.corps, png);
    EXPECT_EQ(r.entete("Content-Type"), "image/png");
    EXPECT_EQ(r.entete("Cache-Control"), "public, max-age=86400");
    EXPECT_EQ(r.entete("Content-Security-Policy"), "default-src 'none'; sandbox");
  }
  EXPECT_EQ(moteur.demandes(), 1);  // la seconde vient du cache
  EXPECT_TRUE(fs::exists(cache(u)));
  EXPECT_TRUE(fs::exists(cache(u) + ".type"));
}

TEST_F(E2EMedias, ImageRefuseeNeLaisseRienEnCache) {
  for (const char* chemin : {"/jeux/grande.png", "/jeux/page.png", "/jeux/absente.png"}) {
    SCOPED_TRACE(chemin);
    const std::string u = moteur.base() + chemin;
    // The counter runs on from case to case, 0, 1, then 2, so each one is compared with its own
    // starting value.
    const int avant = moteur.demandes();
    for (int i = 0; i < 2; ++i) {
      ReponseHTTP r = image(u);
      EXPECT_EQ(r.statut, 404);
      EXPECT_EQ(r.corps, "image indisponible\n");
      EXPECT_EQ(r.entete("Cache-Control"), "private, max-age=600");
    }
    EXPECT_EQ(moteur.demandes(), avant + 1);  // l'échec est retenu
    EXPECT_FALSE(fs::exists(cache(u)));
    EXPECT_FALSE(fs::exists(cache(u) + ".type"));
  }
}

// The first case uses an image address that is otherwise accepted, so the Sec-Fetch-Site header
// alone decides. The zero count at the end shows that the refusals come before any request to the
// engine.
TEST_F(E2EMedias, AdressesRefusees) {
  struct Cas {
    const char* nom;
    std::string u;
    EntetesHTTP entetes;
    int statut;
    const char* corps;
  } table[] = {
      {"autre site", moteur.base() + "/jeux/petite.png", {{"Sec-Fetch-Site", "cross-site"}}, 403, "refusé\n"},
      {"adresse IP", "https://1.2.3.4/a.png", {}, 400, "adresse refusée\n"},
      {"hôte hors de la liste", "https://p16.tiktokcdn.com.invalid/a.png", {}, 400, "adresse refusée\n"},
      {"port ailleurs que 80 et 443", "https://p16.tiktokcdn.com:8443/a.png", {}, 400, "adresse refusée\n"},
      {"API du moteur", moteur.base() + "/api/etat.png", {}, 400, "adresse refusée\n"},
      {"serveur lui-même",
       "http://127.0.0.1:" + std::to_string(serveur.port()) + "/api/jeton",
       {},
       400,
       "adresse refusée\n"},
      {"pas d'adresse", "", {}, 400, "adresse refusée\n"},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ReponseHTTP r = image(cas.u, cas.entetes);
    EXPECT_EQ(r.statut, cas.statut);
    EXPECT_EQ(r.corps, cas.corps);
  }
  EXPECT_EQ(moteur.demandes(), 0);
}

// Both uploads are sent while the table is being built, before the loop checks them. They carry
// the same bytes and the same name, so they must end at one address.
TEST_F(E2EMedias, EnvoiPuisLecture) {
  struct Cas {
    const char* nom;
    ReponseHTTP envoi;
  } table[] = {
      {"brut", api("/api/medias/brut?nom=" + echapperRequete("Logo Été!.PNG"), png)},
      {"Base64",
       api("/api/medias", encoder(Json{{"nom", "Logo Été!.PNG"},
                                       {"donnees", "data:image/png;base64," + encoderBase64(png)}}))},
  };
  // Ten characters of the content's SHA-1, then the cleaned name: "Logo Été!.PNG" becomes
  // "logo-ete.png", with no accents, capitals or exclamation mark and a dash for the space.
  const std::string attendu = "/medias/" + sha1(png).substr(0, 10) + "-logo-ete.png";
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ASSERT_EQ(cas.envoi.statut, 200) << cas.envoi.corps;
    EXPECT_EQ(decoder(cas.envoi.corps).value_or(Json())["url"], attendu);
  }
  ReponseHTTP r = requeteHTTP(serveur.port(), "GET", attendu);
  ASSERT_EQ(r.statut, 200);
  EXPECT_EQ(r.corps, png);
  EXPECT_EQ(r.entete("Content-Type"), "image/png");
  // The answer can be kept for a year because the name depends on the content: other bytes would
  // get another address.
  EXPECT_EQ(r.entete("Cache-Control"), "public, max-age=31536000, immutable");
  // Skips the 8 characters of "/medias/" to keep the file name.
  EXPECT_EQ(serveur.fichier("medias/" + attendu.substr(8)), png);

  for (const char* cible : {"/medias/a..b.png", "/medias/absent.png"}) {
    SCOPED_TRACE(cible);
    ReponseHTTP absent = requeteHTTP(serveur.port(), "GET", cible);
    EXPECT_EQ(absent.statut, 404);
    EXPECT_EQ(absent.corps, "404 page not found\n");
  }
}

// Pic de mémoire résidente du processus (VmHWM), en Kio.
size_t memoireMaxKio(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string ligne;
  // The number starts after the 6 characters of the label; stoul skips the blanks before it and
  // stops at the unit. Without such a line the result is 0.
  while (std::getline(f, ligne))
    if (ligne.starts_with("VmHWM:")) return std::stoul(ligne.substr(6));
  return 0;
}

// Une vidéo plus grosse que la limite des corps JSON : reçue en flux jusqu'au
// fichier, sans être tenue en mémoire.
TEST_F(E2EMedias, UneGrosseVideoPasseEnFlux) {
  constexpr size_t mio = 1024 * 1024, taille = 130 * mio;
  std::string morceau(mio, '\0');
  // A pattern that repeats every 251 bytes: 0, 31, 62 and so on, with the tenth value at 279 - 251
  // = 28.
  for (size_t i = 0; i < mio; ++i) morceau[i] = static_cast<char>(i * 31 % 251);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr);
  // Hashes the same piece 130 times, which gives the digest of the whole video without ever
  // building its 136,314,880 bytes in the test.
  for (size_t n = 0; n < taille; n += mio) EVP_DigestUpdate(ctx.get(), morceau.data(), mio);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &n);
  const std::string fichier = enHexa(md, n).substr(0, 10) + "-video.mp4";

  // Read before the upload: the peak doesn't go down, so the difference measured afterwards is
  // what the upload added.
  const size_t memoireAvant = memoireMaxKio(serveur.pid());
  ConnexionHTTP c(serveur.port(), 60'000);
  ASSERT_TRUE(c.envoyerOctets("POST /api/medias/brut?nom=video.mp4 HTTP/1.1\r\nHost: " + serveur.hote() +
                              "\r\nX-KYV-Jeton: " + serveur.jeton() +
                              "\r\nContent-Length: " + std::to_string(taille) + "\r\n\r\n"));
  for (size_t envoye = 0; envoye < taille; envoye += mio) ASSERT_TRUE(c.envoyerOctets(morceau));
  ReponseHTTP r = c.lireReponse();

  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(decoder(r.corps).value_or(Json())["url"], "/medias/" + fichier);
  EXPECT_EQ(fs::file_size(serveur.donnees() + "/medias/" + fichier), taille);
  // The limit is 64 MiB, about half of the video, so a server holding the whole body would go past
  // it.
  EXPECT_LT(memoireMaxKio(serveur.pid()) - memoireAvant, 64u * 1024) << "le corps a été gardé en mémoire";
  // Rien d'autre que le fichier : pas de temporaire laissé.
  size_t fichiers = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(serveur.donnees() + "/medias")) ++fichiers;
  EXPECT_EQ(fichiers, 1u);
}

// Un envoi coupé en route ne laisse rien : ni fichier, ni temporaire.
TEST_F(E2EMedias, UnEnvoiCoupeNeLaisseRien) {
  const fs::path medias = serveur.donnees() + "/medias";
  // A folder that doesn't exist yet counts as empty.
  auto vide = [&] { return !fs::exists(medias) || fs::is_empty(medias); };
  // Un processus à part : on le regarde à petits pas.
  auto attendre = [](const std::function<bool()>& condition) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Stops after 5 seconds at the latest. The condition is evaluated once more on return, so a
    // change during the last pause still counts.
    while (!condition() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  };
  {
    ConnexionHTTP c(serveur.port());
    ASSERT_TRUE(c.envoyerOctets("POST /api/medias/brut?nom=video.mp4 HTTP/1.1\r\nHost: " + serveur.hote() +
                                "\r\nX-KYV-Jeton: " + serveur.jeton() +
                                "\r\nContent-Length: 10485760\r\n\r\n"));
    // Sends 1 MiB of the 10 announced, which leaves the server waiting for the rest.
    ASSERT_TRUE(c.envoyerOctets(std::string(1024 * 1024, 'v')));
    // Without this wait the connection could close before anything was written, and the folder
    // would be empty without proving any cleanup.
    ASSERT_TRUE(attendre([&] { return !vide(); }));  // le temporaire de l'envoi en cours
  }                                                  // coupé
  EXPECT_TRUE(attendre(vide));
  EXPECT_EQ(requeteHTTP(serveur.port(), "GET", "/api/ping").statut, 200);
}

}  // namespace
}  // namespace kyv::test
