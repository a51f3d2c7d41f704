// La mise à jour de soi et les canaux sur le vrai serveur d'une instance de
// test, contre le faux site de téléchargement (KYV_MAJ_ESSAI, KYV_CLE_MAJ_ESSAI).
#include "shell/maj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "aides/cle_signature.h"
#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "e2e/e2e.h"
#include "fakes/telechargements.h"
#include "shell/telechargements.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// Runs the update check and the channel API of a real server against a fake download site, then
// looks at the JSON state, the files left in the update folder and the requests the site received.
// AvecSite publishes an installer and a version list; the fixtures inherit it before ServeurE2E,
// so the site and its folder exist when the server's launch settings are built from them, and
// outlive the server at teardown. The fixtures differ in what is on disk at startup: nothing, a
// complete update, or an older last-seen version.
const std::string installateur = std::string(5000, 'k') + "installateur";
const char nomInstallateur[] = "kyv-2.4.0.exe";

// Le site, prêt avant le serveur qui le lit.
struct AvecSite {
  // The installer goes in first because its digest is needed by liste(), which describes it.
  // Publishing the list before sha is set would announce an empty digest.
  AvecSite() {
    site->deposer(nomInstallateur, installateur);
    sha = fichierEmpreinte(site->dossier() + "/" + nomInstallateur);
    site->deposer("versions.json", liste());
  }
  // Without an argument the list carries the real digest, and repeated calls give the same bytes.
  // The tests rely on that when they sign liste() again and compare the result with the signature
  // on disk. The announced size is 5012: 5000 letters plus the 12 of the last word.
  std::string liste(const std::string& empreinte = {}) const {
    return Json{{"applis",
                 {{"kyv",
                   {{"version", "2.4.0"},
                    {"code", 180},
                    {"notes", {"Plus rapide", "Moins de bruit"}},
                    {"fichiers",
                     {{"windows",
                       {{"nom", nomInstallateur},
                        {"sha256", empreinte.empty() ? sha : empreinte},
                        {"taille", static_cast<int64_t>(installateur.size())}}}}}}}}}}
        .dump();
  }
  // Les variables d'une instance qui vérifie ses mises à jour sur ce site.
  std::vector<std::string> variables() const {
    return {"KYV_MAJ_ESSAI=1", "KYV_CLE_MAJ_ESSAI=" + site->cle().publique(),
            "KYV_TELECHARGEMENTS=" + site->base(), "KYV_TELECHARGEMENTS_FIXE=" + site->base()};
  }
  // Compares the path alone, so a query string doesn't hide a request. Each match adds 1, since a
  // true comparison converts to 1.
  size_t demandes(const std::string& nom) const {
    size_t n = 0;
    for (const Requete& r : site->recues()) n += r.chemin == "/telechargements/" + nom;
    return n;
  }

  DossierTemporaire base;
  // Held by pointer so that a test can destroy the site while the server is still running.
  std::unique_ptr<FauxTelechargements> site = std::make_unique<FauxTelechargements>(cleDuBinaire());
  std::string sha;
};

class E2EMaj : public AvecSite, public ServeurE2E {
 protected:
  E2EMaj() : ServeurE2E(lancementMaj(*this)) {}
  // Static, because it runs while the ServeurE2E base is still being built: it may read the
  // finished AvecSite, but nothing of the fixture itself.
  static LancementKYV lancementMaj(const AvecSite& s,
                                   std::vector<std::pair<std::string, std::string>> f = {}) {
    LancementKYV l;
    l.base = s.base.chemin();
    l.variables = s.variables();
    l.fichiers = std::move(f);
    return l;
  }
  std::string maj() const { return base.chemin() + "/kyv/maj"; }
  EntetesHTTP page() const { return {{"X-KYV-Jeton", serveur.jeton()}}; }
  // Parses without exceptions: a body that isn't JSON gives a discarded value, and the status
  // check above it has already logged the body. It uses EXPECT because ASSERT needs a function
  // that returns void.
  Json appeler(const char* methode, const std::string& cible, int statut = 200) {
    ReponseHTTP r = requeteHTTP(port(), methode, cible, page());
    EXPECT_EQ(r.statut, statut) << cible << " " << r.corps;
    return Json::parse(r.corps, nullptr, false);
  }
};

TEST_F(E2EMaj, VerificationTelechargeUneFoisEtMontreLaVersionPrete) {
  Json e = appeler("POST", "/api/maj/verifier");
  ASSERT_TRUE(e.contains("nouvelle")) << e.dump();
  EXPECT_EQ(e["nouvelle"]["version"], "2.4.0");
  EXPECT_EQ(e["nouvelle"]["prete"], true);
  EXPECT_EQ(e["nouvelle"]["notes"], (Json{"Plus rapide", "Moins de bruit"}));
  EXPECT_EQ(e["auto"], false);
  EXPECT_FALSE(e.contains("erreur"));
  EXPECT_EQ(lireFichier(maj() + "/" + nomInstallateur), installateur);
  // The list is kept byte for byte as served. A signature covers exact bytes, so rewriting the
  // JSON, even with the same meaning, would no longer match the one stored beside it.
  EXPECT_EQ(lireFichier(maj() + "/liste.json"), lireFichier(site->dossier() + "/versions.json"));
  EXPECT_EQ(lireFichier(maj() + "/liste.json.sig"), site->cle().signer(liste()));
  EXPECT_EQ(appeler("GET", "/api/maj")["nouvelle"], e["nouvelle"]);
  EXPECT_EQ(demandes(nomInstallateur), 1u);

  // Déjà là et vérifié : la seconde vérification ne le reprend pas.
  e = appeler("POST", "/api/maj/verifier");
  EXPECT_EQ(e["nouvelle"]["prete"], true);
  // The list is asked for at both checks, hence 2, while the installer stays at 1.
  EXPECT_EQ(demandes("versions.json"), 2u);
  EXPECT_EQ(demandes(nomInstallateur), 1u);
  EXPECT_EQ(requeteHTTP(port(), "POST", "/api/maj/autre", page()).corps, "404 page not found\n");
}

// The cases share one server and one site and run in order, each starting from what the previous
// one left. The second removes the wrong signature, the third lifts the 404, and the last destroys
// the site, so nothing that uses it can come after.
TEST_F(E2EMaj, EchecsDeLaVerificationNeLaissentRienDansMaj) {
  struct Cas {
    const char* nom;
    std::function<void()> preparer;
    std::string message;
  };
  for (const Cas& c : std::vector<Cas>{
           {"signature d'une autre clé",
            [&] { site->deposer("versions.json.sig", CleSignature().signer(liste())); },
            "liste des versions sans signature valable (réessai plus tard)"},
           {"liste en 404",
            [&] {
              fs::remove(site->dossier() + "/versions.json.sig");
              site->servir("versions.json", {404});
            },
            "liste des versions : 404"},
           {"installateur abîmé",
            [&] {
              site->servir("versions.json", {});
              // One more byte makes 5013 where the list announces 5012, and the digest differs as
              // well.
              site->deposer(nomInstallateur, installateur + "!");
            },
            std::string(nomInstallateur) + " : "},
           {"site arrêté", [&] { site.reset(); }, "le site ne répond pas"},
       }) {
    c.preparer();
    Json e = appeler("POST", "/api/maj/verifier");
    // Compares the start of the message, since the end may hold details, as after the installer's
    // name.
    EXPECT_TRUE(texte(e, "erreur").starts_with(c.message)) << c.nom << " : " << e.dump();
    // A new version may still be announced after a failure, as long as it isn't marked ready. The
    // contains test comes first so that a missing key is never read.
    EXPECT_FALSE(e.contains("nouvelle") && e["nouvelle"]["prete"].get<bool>()) << c.nom;
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(maj(), ec) || fs::is_empty(maj(), ec)) << c.nom;
  }
}

// Une mise à jour prête sur le disque avant le démarrage.
class E2EMajPrete : public AvecSite, public ServeurE2E {
 protected:
  E2EMajPrete() : ServeurE2E(preparer(*this)) {}
  // Writes the files before the server starts, in the folder it will use as its base. The
  // signature is made over the same text as liste.json.
  static LancementKYV preparer(const AvecSite& s) {
    const std::string maj = s.base.chemin() + "/kyv/maj";
    fs::create_directories(maj);
    ecrireFichier(maj + "/" + nomInstallateur, installateur);
    ecrireFichier(maj + "/liste.json", s.liste());
    ecrireFichier(maj + "/liste.json.sig", s.site->cle().signer(s.liste()));
    LancementKYV l;
    l.base = s.base.chemin();
    l.variables = s.variables();
    return l;
  }
};

TEST_F(E2EMajPrete, MontreeDesLeDemarrageSansRequete) {
  ReponseHTTP r = requeteHTTP(port(), "GET", "/api/maj", {{"X-KYV-Jeton", serveur.jeton()}});
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json e = Json::parse(r.corps);
  EXPECT_EQ(e["nouvelle"]["version"], "2.4.0");
  EXPECT_EQ(e["nouvelle"]["prete"], true);
  // No verifie field and no request on the site: the ready version was found from the disk alone.
  EXPECT_FALSE(e.contains("verifie"));
  EXPECT_TRUE(site->recues().empty());
}

class E2EMajNotes : public AvecSite, public ServeurE2E {
 protected:
  E2EMajNotes() : ServeurE2E(lancement(*this)) {}
  static LancementKYV lancement(const AvecSite& s) {
    LancementKYV l;
    l.base = s.base.chemin();
    l.variables = s.variables();
    // Makes the server believe that 2.3.12 was the last version seen, so the running one counts as
    // new.
    l.fichiers = {{"version-vue", "2.3.12\n"}};
    return l;
  }
  // Takes the server as a parameter because the test questions two of them in turn, the fixture's
  // and the relaunched one.
  Json etat(ServeurKYV& s) {
    ReponseHTTP r = requeteHTTP(s.port(), "GET", "/api/maj", {{"X-KYV-Jeton", s.jeton()}});
    EXPECT_EQ(r.statut, 200) << r.corps;
    return Json::parse(r.corps, nullptr, false);
  }
};

TEST_F(E2EMajNotes, LesNotesDUneNouvelleVersionUneFois) {
  Json e = etat(serveur);
  EXPECT_EQ(e["notesMaj"], Json(notesVersion()));
  // The file already holds the running version although the notes are still to be shown, so it
  // doesn't tell whether the page has seen them.
  EXPECT_EQ(serveur.fichier("version-vue"), KYV_VERSION);
  // Toujours là tant que la page ne les a pas vues, puis plus jamais.
  EXPECT_EQ(etat(serveur)["notesMaj"], e["notesMaj"]);
  ReponseHTTP r = requeteHTTP(port(), "POST", "/api/maj/vu", {{"X-KYV-Jeton", serveur.jeton()}});
  EXPECT_EQ(Json::parse(r.corps), (Json{{"ok", true}}));
  EXPECT_FALSE(etat(serveur).contains("notesMaj"));
  serveur.tuer();
  LancementKYV l = lancement(*this);
  // The relaunch keeps the folder but must not write version-vue again: putting 2.3.12 back would
  // make the notes due once more.
  l.fichiers.clear();
  ServeurKYV relance(l);
  ASSERT_TRUE(relance.attendrePret());
  EXPECT_FALSE(etat(relance).contains("notesMaj"));
}

// Les canaux d'une instance de test : la version publiée lue sur la base fixe,
// une fois par 10 min ; jamais de changement.
TEST_F(E2EMaj, CanalDUneInstanceDeTest) {
  Json e = appeler("GET", "/api/canal");
  EXPECT_EQ(e["oska"], false);
  EXPECT_EQ(e["canal"], "publie");
  EXPECT_EQ(e["version"], KYV_VERSION);
  EXPECT_EQ(e["publie"], (Json{{"version", "2.4.0"}, {"code", 180}}));
  EXPECT_EQ(e["travail"]["present"], false);
  // The same answer with the counts still at 1 below shows that this second call didn't go back to
  // the site.
  EXPECT_EQ(appeler("GET", "/api/canal"), e);
  EXPECT_EQ(demandes("versions.json"), 1u);
  EXPECT_EQ(demandes("versions.json.sig"), 1u);
  for (const Requete& r : site->recues()) EXPECT_TRUE(r.requete.starts_with("t=")) << r.requete;
  ReponseHTTP r = requeteHTTP(port(), "POST", "/api/canal", page(), R"({"canal":"publie"})");
  EXPECT_EQ(r.statut, 403);
  EXPECT_EQ(Json::parse(r.corps), (Json{{"erreur", "réservé à QVN Studio"}}));
  EXPECT_FALSE(fs::exists(base.chemin() + "/maison/partage/KYV/canal.txt"));
}

}  // namespace
}  // namespace kyv::test
