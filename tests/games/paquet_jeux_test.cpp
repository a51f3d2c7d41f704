// L'installeur du paquet des jeux contre le faux site de 127.0.0.1 et sa clé
// de test : fiche et signature, versions, attente du live, téléchargement
// vérifié, déballage sûr, passage du moteur, route et veille sous l'horloge.
#include "games/paquet_jeux.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "aides/zip_essai.h"
#include "core/empreinte.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "fakes/telechargements.h"
#include "platform/environnement.h"
#include "shell/signature.h"
#include "shell/telechargements.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;
using Corps = FauxTelechargements::Corps;

// Fiches carry the digest computed here from the very bytes served, so the installer's comparison
// succeeds unless a test deliberately changes one side.
std::string sha256De(std::string_view octets) {
  Sha256 h;
  h.ajouter(octets.data(), octets.size());
  return h.hexa();
}

// Nothing is validated, so a test can ask for a negative size, a separator in the file name or a
// shortened digest. The size goes out as a JSON number; a fiche with a quoted size has to be
// written by hand.
std::string fiche(const std::string& version, const std::string& fichier, int64_t taille,
                  const std::string& sha) {
  return Json{{"version", version}, {"fichier", fichier}, {"taille", taille}, {"sha256", sha}}.dump();
}

// Un dossier du moteur tel que le superviseur le reconnaît.
void moteurDans(const std::string& r) {
  // The text "// ancien" serves as a witness: after an installation the tests look for "// neuf"
  // in the same file.
  fs::create_directories(r + "/server/src");
  ecrireFichier(r + "/server/src/index.js", "// ancien");
}

// A test publishes a package with publier(), runs paquet_.installer(), then judges the result from
// its returned error text, from vue(), from evenements_ and from the disk. The links go to the
// fake site for documents and keys and to plain members for the live, game and root states, so a
// pass runs with real downloads and real unpacking but without a real engine or real waits.
class BancPaquet : public ::testing::Test {
 protected:
  BancPaquet() { fs::create_directories(racine_.chemin() + "/prog"); }
  // Stopping comes first because a pass may still be running on another thread and calling the
  // links, which use this fixture's members. The global clock is withdrawn only once that work is
  // over.
  ~BancPaquet() override {
    paquet_.arreter();
    definirHorloge(nullptr);
  }

  PaquetJeux::Liens liens() {
    PaquetJeux::Liens l;
    // The hook runs before the request, which lets a test hold a pass at this exact point. One
    // pass comes through here twice, for the fiche and then for its signature. An empty returned
    // string means success.
    l.lireDocument = [this](const std::string& url, size_t limite, std::string& octets) {
      if (lireDocument_) lireDocument_();
      Telecharge t = telechargerOctets(url, limite);
      octets = t.octets;
      return t.erreur;
    };
    // The check uses the fake site's public key, so a correctly formed signature made with another
    // key must fail here.
    l.signatureValide = [this](std::string_view d, std::string_view s) {
      auto cle = clePubliqueDe(site_.cle().publique());
      return signatureValide(d, s, *cle);
    };
    l.base = [this] { return site_.base(); };
    // This link and the next two read the members at each call, so a test can change the situation
    // between two passes without rebuilding the installer.
    l.racineTrouvee = [this] { return trouvee_; };
    l.enDirect = [this] { return enDirect_; };
    l.jeuLance = [this] { return jeuLance_; };
    // The suffix records whether the installation flag was already raised when the engine was told
    // to stop. That order matters to anything that consults the flag while the engine goes down.
    // The lambda may name paquet_ although it is built later, because it runs only during a pass.
    l.arreterMoteur = [this](const std::string& raison) {
      evenements_.push_back("arrêt : " + raison + (paquet_.installationEnCours() ? " (en cours)" : ""));
    };
    // The marker is read at the moment of the call, so the event proves that the version was
    // already on disk when the tour was requested.
    l.tour = [this] { evenements_.push_back("tour, marqueur " + versionPaquetInstallee(cible_)); };
    // The delay is noted and not slept, which keeps the tests fast and makes the exact waits
    // checkable.
    l.pause = [this](int64_t ms) { evenements_.push_back("pause " + std::to_string(ms)); };
    return l;
  }

  // Publie un ZIP de ces entrées sous la version donnée ; ses octets.
  std::string publier(const std::string& version, const std::vector<EntreeZip>& entrees) {
    // Size and digest come from the finished ZIP, so the published fiche is consistent by
    // construction. No signature is deposited: the site then signs the fiche with its own key.
    std::string zip = octetsZip(racine_ / "fait.zip", entrees);
    site_.deposer("SOLK-Jeux-" + version + ".zip", zip);
    site_.deposer("solk-jeux.json", fiche(version, "SOLK-Jeux-" + version + ".zip",
                                          static_cast<int64_t>(zip.size()), sha256De(zip)));
    return zip;
  }
  // The three entries differ on purpose: an explicit directory, a file without a given mode and a
  // file marked 0755. The permission checks rely on the last two.
  std::vector<EntreeZip> moteurNeuf() {
    return {{"server/", "", S_IFDIR | 0755},
            {"server/src/index.js", "// neuf"},
            {"runtime/node/bin/node", "#!/bin/sh\n", S_IFREG | 0755}};
  }
  // The site's log is never cleared within a test, so a file name published twice must be counted
  // as a difference between two readings.
  size_t demandes(const std::string& nom) {
    size_t n = 0;
    for (const auto& r : site_.recues())
      if (r.chemin == "/telechargements/" + nom) ++n;
    return n;
  }
  Json vue() { return paquet_.publique(); }

  // Declared first because cible_ and the environment variables below take their paths from it; it
  // is therefore also the last member destroyed.
  DossierTemporaire racine_;
  std::string cible_ = racine_.chemin() + "/QVN Playhouse";
  VariablePosee instance_{"KYV_DOSSIER", racine_.chemin()};
  VariablePosee essai_{"KYV_JEUX_ESSAI", "1"};
  VariablePosee qvn_{"KYV_QVN_RACINE", cible_};
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  // Posée avant l'installeur : l'échéance de sa veille court sur elle.
  struct HorlogePosee {
    // A member's constructor does this because the body of the fixture's constructor runs after
    // paquet_ has been built, which would be too late for its first deadline.
    explicit HorlogePosee(std::shared_ptr<Horloge> h) { definirHorloge(std::move(h)); }
  } horlogePosee_{horloge_};
  FauxTelechargements site_;
  FauxDossiers dossiers_;
  std::string trouvee_ = cible_;
  bool enDirect_ = false, jeuLance_ = false;
  std::function<void()> lireDocument_;
  std::vector<std::string> evenements_;
  // Kept last: the variables, the clock and the members captured by liens() exist before the
  // installer does, and they outlive it on destruction. Moving it up would let it start in the
  // wrong environment.
  PaquetJeux paquet_{racine_.chemin() + "/prog", dossiers_, liens()};
};

// Runs of digits are compared as numbers, so 1.10.0 beats 1.9.3 because 10 > 9. A missing run
// counts as 0, which makes 2.0 equal to 2.0.0, and text around the digits is ignored: "beta-2.3"
// behaves as 2.3. Twelve nines do not beat nine nines, while ten nines beat eight, so a very long
// run is bounded instead of overflowing.
TEST(VersionsPaquet, ComparaisonParSuitesDeChiffres) {
  struct Cas {
    const char *a, *b;
    bool plus;
  } cas[] = {
      {"1.10.0", "1.9.3", true},
      {"1.9.3", "1.10.0", false},
      {"2.0", "2.0.0", false},
      {"2.0.0", "2.0", false},
      {"2.0.1", "2.0", true},
      {"beta-2.3", "2.2.9", true},
      {"beta-2.3", "2.3", false},
      {"v3", "2.99.99", true},
      {"sans chiffre", "0", false},
      {"", "1", false},
      {"1", "", true},
      {"999999999999", "999999999", false},
      {"9999999999", "99999999", true},
      {"1.0.0", "1.0.0", false},
  };
  // Equality gives false in both directions; this is what keeps an installed version from being
  // downloaded again.
  for (const Cas& c : cas) EXPECT_EQ(versionPlusRecente(c.a, c.b), c.plus) << c.a << " / " << c.b;
}

// The valid fiche is accepted first, so most of the refusals below can be put down to the one
// field that differs from it.
TEST(FichePaquet, LesQuatreRegles) {
  const std::string sha(64, 'a');
  ASSERT_TRUE(lireFichePaquetJeux(fiche("1.0", "p.zip", 5, sha)));
  // Upper-case hexadecimal is accepted and comes back unchanged, so code that compares digests
  // cannot assume lower case.
  EXPECT_EQ(lireFichePaquetJeux(fiche("1.0", "p.zip", 5, std::string(64, 'F')))->sha256,
            std::string(64, 'F'));
  // Removing one character tests the length of 64; removing one and adding "g" restores the
  // length, so that only the non-hexadecimal character can cause the refusal. The size written as
  // "5" shows that a string is not converted to a number.
  const std::string refusees[] = {
      fiche("1.0", "a/p.zip", 5, sha),
      fiche("1.0", "a\\p.zip", 5, sha),
      fiche("1.0", "p.zip", 0, sha),
      fiche("1.0", "p.zip", -3, sha),
      fiche("1.0", "p.zip", 5, sha.substr(1)),
      fiche("1.0", "p.zip", 5, sha.substr(1) + "g"),
      fiche("", "p.zip", 5, sha),
      fiche("1.0", "", 5, sha),
      R"({"version":"1","fichier":"p.zip","taille":"5","sha256":")" + sha + "\"}",
      "[]",
      "pas du json",
  };
  for (const auto& f : refusees) EXPECT_FALSE(lireFichePaquetJeux(f)) << f;
}

// Each case is checked on two levels: installer() returns a short technical reason, while the view
// carries the sentence meant for the user. The last case signs the exact text of the fiche, but
// with a different key.
TEST_F(BancPaquet, FicheOuSignatureRefuseesRienNEstTelecharge) {
  const std::string sha = std::string(64, 'a');
  struct Cas {
    std::string fiche;
    std::optional<std::string> signature;  // rien : signée par la clé du site
    int statutSig = 200;
    const char *message, *erreur;
  } cas[] = {
      {fiche("1.0", "a/p.zip", 5, sha),
       {},
       200,
       "La fiche du paquet des jeux est illisible",
       "fiche illisible"},
      {fiche("1.0", "a\\p.zip", 5, sha),
       {},
       200,
       "La fiche du paquet des jeux est illisible",
       "fiche illisible"},
      {fiche("1.0", "p.zip", 0, sha),
       {},
       200,
       "La fiche du paquet des jeux est illisible",
       "fiche illisible"},
      {fiche("1.0", "p.zip", 5, sha.substr(1)),
       {},
       200,
       "La fiche du paquet des jeux est illisible",
       "fiche illisible"},
      {fiche("1.0", "p.zip", 5, "z" + sha.substr(1)),
       {},
       200,
       "La fiche du paquet des jeux est illisible",
       "fiche illisible"},
      // Absente : le site répond 404 avec sa page.
      {fiche("1.0", "p.zip", 5, sha), "404 page not found\n", 404,
       "Le paquet des jeux n'est pas signé correctement : rien n'a été installé", "signature invalide"},
      {fiche("1.0", "p.zip", 5, sha), "", 200,
       "Le paquet des jeux n'est pas signé correctement : rien n'a été installé", "signature invalide"},
      {fiche("1.0", "p.zip", 5, sha), CleSignature().signer(fiche("1.0", "p.zip", 5, sha)), 200,
       "Le paquet des jeux n'est pas signé correctement : rien n'a été installé", "signature invalide"},
  };
  for (const Cas& c : cas) {
    site_.deposer("solk-jeux.json", c.fiche);
    std::error_code ec;
    // A signature deposited by an earlier case would otherwise be served for this one. The error
    // code is ignored because there is often nothing to remove.
    fs::remove(site_.dossier() + "/solk-jeux.json.sig", ec);
    if (c.signature) site_.deposer("solk-jeux.json.sig", *c.signature);
    // The status is set again for each case, so the 404 does not leak into the next ones. A
    // missing signature file is reported as an invalid signature and not as a network failure.
    site_.servir("solk-jeux.json.sig", {c.statutSig});
    EXPECT_EQ(paquet_.installer(true), c.erreur) << c.fiche;
    Json v = vue();
    EXPECT_EQ(v["etat"], "erreur");
    EXPECT_EQ(v["message"], c.message) << c.fiche;
    EXPECT_EQ(v["enCours"], false);
  }
  // Checked after all the cases: refusal comes before the ZIP is requested and even before the
  // download folder is created.
  EXPECT_EQ(demandes("p.zip"), 0u);
  EXPECT_FALSE(fs::exists(racine_.chemin() + "/prog/jeux"));
}

TEST_F(BancPaquet, SiteInjoignableOuFicheTropGrosse) {
  // 65'537 bytes is one more than 64 KiB. The content does not matter, since the size alone must
  // end the reading.
  site_.deposer("solk-jeux.json", std::string(65'537, ' '));
  EXPECT_EQ(paquet_.installer(false), "fichier trop gros");
  EXPECT_EQ(vue()["etat"], "erreur");
  std::string m = vue()["message"];
  // The technical reason stays in the returned value. The user gets advice about the connection,
  // and the next check makes sure the site's address does not show in the message.
  EXPECT_NE(m.find("vérifie ta connexion à internet"), std::string::npos) << m;
  EXPECT_EQ(m.find("127.0.0.1"), std::string::npos);
}

// An installation is due when the published version is newer than the marker, when the engine has
// no marker, or when the marker stands alone without an engine. Otherwise the pass still succeeds,
// with no download.
TEST_F(BancPaquet, VersionsInstalleesEtMoteurSansMarqueur) {
  struct Cas {
    bool moteur;
    const char* marqueur;  // nullptr : aucun
    const char* publiee;
    bool installe;
  } cas[] = {
      {true, "2.0.0", "2.0", false},   {true, "1.10.0", "1.9.3", false}, {true, "1.9.3", "1.10.0", true},
      {true, nullptr, "1.0.0", true},   // un moteur sans marqueur est toujours réinstallé
      {false, "3.0.0", "1.0.0", true},  // un marqueur sans moteur ne compte pas
  };
  for (const Cas& c : cas) {
    std::error_code ec;
    fs::remove_all(cible_, ec);
    fs::create_directories(cible_);
    if (c.moteur) moteurDans(cible_);
    // The trailing CR LF must be dropped when the marker is read, or the "installe" field checked
    // below would not equal the bare version.
    if (c.marqueur) ecrireFichier(cible_ + "/version-paquet.txt", std::string(c.marqueur) + "\r\n");
    publier(c.publiee, moteurNeuf());
    // Version 1.0.0 is published by two rows, so only the increase since this point says whether
    // the present row downloaded it.
    const size_t avant = demandes("SOLK-Jeux-" + std::string(c.publiee) + ".zip");
    EXPECT_EQ(paquet_.installer(false), "") << c.publiee;
    Json v = vue();
    EXPECT_EQ(v["etat"], "pret");
    EXPECT_EQ(v["message"], "Les jeux sont installés");
    EXPECT_EQ(v["version"], c.publiee);
    EXPECT_EQ(demandes("SOLK-Jeux-" + std::string(c.publiee) + ".zip") - avant, c.installe ? 1u : 0u)
        << c.publiee;
    // "version" names what the site publishes, whereas "installe" names what is on disk; they
    // differ when an older or equal package is left aside.
    EXPECT_EQ(v["installe"], c.installe ? c.publiee : c.marqueur) << c.publiee;
  }
}

// Waiting needs three things together: an engine already present, a pass that is not forced, and a
// live or a running game. The third row is forced and the fourth has no engine, so both install in
// spite of the live and the game.
TEST_F(BancPaquet, LiveOuJeuLanceAttendSeulementUneMiseAJourAutomatique) {
  struct Cas {
    bool moteur, force, direct, jeu;
    bool installe;
  } cas[] = {
      {true, false, true, false, false}, {true, false, false, true, false}, {true, true, true, true, true},
      {false, false, true, true, true},  {true, false, false, false, true},
  };
  for (const Cas& c : cas) {
    std::error_code ec;
    fs::remove_all(cible_, ec);
    fs::create_directories(cible_);
    if (c.moteur) moteurDans(cible_);
    ecrireFichier(cible_ + "/version-paquet.txt", "1.0.0");
    publier("1.1.0", moteurNeuf());
    enDirect_ = c.direct;
    jeuLance_ = c.jeu;
    // Waiting is not a failure: the error is empty and the state is "pret". The message and the
    // unchanged marker are what tell it apart from a completed installation.
    EXPECT_EQ(paquet_.installer(c.force), "");
    Json v = vue();
    EXPECT_EQ(v["etat"], "pret");
    EXPECT_EQ(v["message"],
              c.installe ? "Les jeux sont installés" : "Une mise à jour des jeux attend la fin de ton live")
        << c.moteur << c.force << c.direct << c.jeu;
    EXPECT_EQ(v["installe"], c.installe ? "1.1.0" : "1.0.0");
  }
}

TEST_F(BancPaquet, InstallationArreteLeMoteurAttendPuisRelanceUnTour) {
  moteurDans(cible_);
  ecrireFichier(cible_ + "/a-garder.txt", "à moi");
  ecrireFichier(cible_ + "/version-paquet.txt", "0.9");
  std::vector<EntreeZip> entrees = moteurNeuf();
  // The marker's name is recognised whatever its case, as a file or as a directory, and such
  // entries are skipped. On a file system that ignores case, this one would land on the real
  // marker and announce 9.9.9.
  entrees.push_back({"VERSION-PAQUET.TXT", "9.9.9"});
  entrees.push_back({"Version-Paquet.TXT/", "", S_IFDIR | 0755});
  // Backslashes inside an entry name act as separators, so this file is expected in
  // jeux/cloudfort.
  entrees.push_back({"jeux\\cloudfort\\jeu.json", "{}"});
  // No directory mode is given here: the final slash alone must be enough to create a folder.
  entrees.push_back({"vide/", ""});
  entrees.push_back({"lien", "/etc/passwd", S_IFLNK | 0777});
  const std::string zip = publier("1.2.0", entrees);
  EXPECT_EQ(paquet_.installer(true), "");
  // The exact order counts. The engine is stopped while the installation flag is up, 1500 ms are
  // left after the stop, and the tour comes last, once the marker already reads 1.2.0.
  EXPECT_EQ(evenements_, (std::vector<std::string>{"arrêt : mise à jour du moteur des jeux (en cours)",
                                                   "pause 1500", "tour, marqueur 1.2.0"}));
  EXPECT_EQ(lireFichier(cible_ + "/server/src/index.js"), "// neuf");
  EXPECT_EQ(lireFichier(cible_ + "/jeux/cloudfort/jeu.json"), "{}");
  EXPECT_TRUE(fs::is_directory(cible_ + "/vide"));
  EXPECT_FALSE(fs::exists(cible_ + "/Version-Paquet.TXT"));
  // Unpacking goes over the existing folder without emptying it first, so a file that the package
  // does not contain survives.
  EXPECT_EQ(lireFichier(cible_ + "/a-garder.txt"), "à moi");
  // Le marqueur vient du programme, sans fin de ligne ; jamais du paquet.
  EXPECT_EQ(lireFichier(cible_ + "/version-paquet.txt"), "1.2.0");
  EXPECT_FALSE(fs::exists(cible_ + "/VERSION-PAQUET.TXT"));
  // Un lien du paquet est un fichier ordinaire ; le programme de node reste exécutable.
  EXPECT_FALSE(fs::is_symlink(cible_ + "/lien"));
  EXPECT_EQ(lireFichier(cible_ + "/lien"), "/etc/passwd");
  EXPECT_NE(fs::status(cible_ + "/runtime/node/bin/node").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(fs::status(cible_ + "/server/src/index.js").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // Le ZIP est parti ; la vue a suivi le téléchargement jusqu'au bout.
  EXPECT_FALSE(fs::exists(paquet_.fichierPaquet()));
  EXPECT_FALSE(fs::exists(paquet_.fichierPaquet() + ".partiel"));
  Json v = vue();
  EXPECT_EQ(v["fait"], static_cast<int64_t>(zip.size()));
  EXPECT_EQ(v["total"], static_cast<int64_t>(zip.size()));
  EXPECT_EQ(v["installe"], "1.2.0");
  EXPECT_EQ(v["present"], true);
  EXPECT_EQ(v["enCours"], false);
  // The flag seen raised in the stop event must be down again by the time installer() returns.
  EXPECT_FALSE(paquet_.installationEnCours());
  // Sans moteur, rien à arrêter ni à attendre.
  evenements_.clear();
  fs::remove_all(cible_);
  publier("1.3.0", moteurNeuf());
  EXPECT_EQ(paquet_.installer(false), "");
  EXPECT_EQ(evenements_, std::vector<std::string>{"tour, marqueur 1.3.0"});
}

// Both separators are understood, so the six names cover climbing out, absolute paths and a drive
// letter. For example, jeux/../../x enters one folder and leaves two, ending beside the target at
// the temporary root.
TEST_F(BancPaquet, CheminQuiSortDeLaCibleArreteToutLeDeballage) {
  for (const char* nom :
       {"../x", "jeux/../../x", "/tmp/x-paquet", "\\x-paquet", "C:\\x", "jeux\\..\\..\\x"}) {
    std::error_code ec;
    fs::remove_all(cible_, ec);
    moteurDans(cible_);
    ecrireFichier(cible_ + "/version-paquet.txt", "1.0");
    // The bad name sits between two good ones: the missing apres.txt proves that unpacking stops
    // there instead of skipping the entry. Nothing is asserted about avant.txt, which comes
    // earlier in the archive.
    publier("2.0", {{"avant.txt", "1"}, {nom, "dehors"}, {"apres.txt", "2"}});
    evenements_.clear();
    // The message quotes the name exactly as the archive holds it, before separators are
    // converted.
    EXPECT_EQ(paquet_.installer(true), std::string("chemin refusé dans le paquet : ") + nom);
    Json v = vue();
    EXPECT_EQ(v["etat"], "erreur");
    EXPECT_EQ(v["message"],
              std::string("L'installation des jeux a échoué : chemin refusé dans le paquet : ") + nom);
    EXPECT_FALSE(fs::exists(racine_.chemin() + "/x"));
    EXPECT_FALSE(fs::exists("/tmp/x-paquet"));
    EXPECT_FALSE(fs::exists(cible_ + "/apres.txt"));
    // Le marqueur reste effacé : la passe suivante réinstalle.
    EXPECT_FALSE(fs::exists(cible_ + "/version-paquet.txt")) << nom;
    // With the marker erased, a tour would be recorded with an empty version. Finding none means
    // that a failed unpacking does not go on to the tour.
    EXPECT_EQ(std::count(evenements_.begin(), evenements_.end(), "tour, marqueur "), 0);
  }
}

// The rows separate the ways a download can go wrong: one byte too many, one too few, the right
// size with another digest, a broken connection, an endless body and an error status. Size and
// digest mismatches share one message, while transport errors keep their own.
TEST_F(BancPaquet, PaquetAbimeAuTelechargementSansPartielLaisse) {
  const std::string zip = octetsZip(racine_ / "p.zip", moteurNeuf());
  const int64_t n = static_cast<int64_t>(zip.size());
  struct Cas {
    std::string servi;
    int64_t taille;
    std::string sha;
    FauxTelechargements::Service service;
    const char* erreur;
  } cas[] = {
      {zip + "x", n, sha256De(zip), {}, "fichier abîmé pendant le téléchargement"},
      {zip.substr(1), n, sha256De(zip), {}, "fichier abîmé pendant le téléchargement"},
      {zip, n, sha256De(zip + "x"), {}, "fichier abîmé pendant le téléchargement"},
      {zip, n, sha256De(zip), {200, Corps::Coupe, 1}, "connexion coupée"},
      {zip, n, sha256De(zip), {200, Corps::SansFin}, "fichier abîmé pendant le téléchargement"},
      {zip, n, sha256De(zip), {500}, "le site répond 500"},
  };
  for (const Cas& c : cas) {
    site_.deposer("p.zip", c.servi);
    // An empty service is applied too, so a row starts from normal serving and does not inherit
    // the fault of the previous one.
    site_.servir("p.zip", c.service);
    site_.deposer("solk-jeux.json", fiche("1.0", "p.zip", c.taille, c.sha));
    EXPECT_EQ(paquet_.installer(false), c.erreur) << c.servi.size() << " " << c.taille;
    Json v = vue();
    EXPECT_EQ(v["message"], std::string("Le téléchargement des jeux a échoué : ") + c.erreur);
    // Jamais plus d'un octet au-delà de la taille, même d'un corps sans fin.
    EXPECT_LE(v["fait"].get<int64_t>(), n + 1);
    // Neither the partial file nor the final one may remain, so the next pass cannot take damaged
    // bytes for a finished download.
    EXPECT_FALSE(fs::exists(paquet_.fichierPaquet() + ".partiel"));
    EXPECT_FALSE(fs::exists(paquet_.fichierPaquet()));
  }
  // The target folder was never created, which shows that a failed download ends the pass before
  // unpacking begins.
  EXPECT_FALSE(fs::exists(cible_));
}

TEST_F(BancPaquet, ZipDejaLaReprisSansRequeteEtAgentDuProgramme) {
  const std::string zip = publier("1.0", moteurNeuf());
  // Le ZIP déjà là avec la bonne empreinte : aucune requête.
  fs::create_directories(racine_.chemin() + "/prog/jeux");
  // The file sits at the path the installer itself uses, which does not depend on the version; the
  // digest decides whether it can serve for the published fiche.
  ecrireFichier(paquet_.fichierPaquet(), zip);
  EXPECT_EQ(paquet_.installer(false), "");
  EXPECT_EQ(demandes("SOLK-Jeux-1.0.zip"), 0u);
  EXPECT_EQ(versionPaquetInstallee(cible_), "1.0");
  publier("1.1", moteurNeuf());
  EXPECT_EQ(paquet_.installer(false), "");
  // This must stop the test if it fails: without a ZIP request in the log, the loop below would
  // check nothing and still pass.
  ASSERT_EQ(demandes("SOLK-Jeux-1.1.zip"), 1u);
  for (const auto& r : site_.recues()) {
    if (r.chemin.ends_with(".zip")) EXPECT_EQ(r.entetes.valeur("User-Agent"), "KYV/" KYV_VERSION);
  }
}

// A source that never appears uses up all 80 attempts. There are 79 pauses because none follows
// the last failure, so the longest wait is 79 × 500 ms = 39.5 s, recorded here without sleeping.
TEST(RenommagePatient, QuatreVingtsEssaisEspacesDe500ms) {
  DossierTemporaire d;
  std::vector<int64_t> pauses;
  auto pause = [&](int64_t ms) { pauses.push_back(ms); };
  std::string e = renommerPatient(d / "absent", d / "b", pause);
  EXPECT_NE(e.find("renommage de " + (d / "absent")), std::string::npos) << e;
  EXPECT_EQ(pauses, std::vector<int64_t>(79, 500));
  pauses.clear();
  ecrireFichier(d / "a", "x");
  EXPECT_EQ(renommerPatient(d / "a", d / "b", pause), "");
  // A rename that works at the first attempt must not wait at all.
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(lireFichier(d / "b"), "x");
}

// extraireZip checks the file again just before unpacking, since it may have changed after the
// download. Each row breaks one condition: unusable arguments, a file that cannot be opened,
// another size, then another digest.
TEST(PaquetReverifie, TailleEmpreinteOuFichierChangesRefuses) {
  DossierTemporaire d;
  const std::string zip = octetsZip(d / "p.zip", {{"a.txt", "a"}});
  const std::string sha = sha256De(zip);
  const int64_t n = static_cast<int64_t>(zip.size());
  struct Cas {
    std::string fichier;
    int64_t taille;
    std::string sha;
    std::string debut;
  } cas[] = {
      {d / "p.zip", 0, sha, "taille ou empreinte du paquet absente : refusé"},
      {d / "p.zip", n, sha.substr(1), "taille ou empreinte du paquet absente : refusé"},
      {d / "absent.zip", n, sha, "paquet des jeux introuvable ou en cours d'écriture : No such file"},
      {d / "p.zip", n - 1, sha, "la taille du paquet des jeux a changé depuis sa vérification : refusé"},
      {d / "p.zip", n, sha256De("autre"),
       "l'empreinte du paquet des jeux a changé depuis sa vérification : refusé"},
      {d / "p.zip", n, sha, ""},
  };
  for (const Cas& c : cas) {
    std::string e = extraireZip(c.fichier, c.taille, c.sha, d / "cible");
    // Only the start is compared because system text may follow. An expected empty string is a
    // prefix of anything, so the second condition is needed to demand real success in the last
    // row.
    EXPECT_TRUE(e.starts_with(c.debut) && (e.empty() == c.debut.empty())) << e;
  }
  EXPECT_EQ(lireFichier(d / "cible/a.txt"), "a");
  // Ce qui a la bonne empreinte mais n'est pas un ZIP.
  ecrireFichier(d / "pas-zip", "pas un zip");
  // The text is exactly 10 bytes long and its digest is right, so it passes both checks and fails
  // only when it is read as an archive.
  EXPECT_TRUE(extraireZip(d / "pas-zip", 10, sha256De("pas un zip"), d / "cible")
                  .starts_with("paquet des jeux illisible"));
}

// An engine found outside the target may be managed only if it carries the version marker and has
// no developer-mode file. With KYV_JEUX_ESSAI at "0", permission is refused even without such an
// engine.
TEST_F(BancPaquet, PermisEtVeilleSousLHorloge) {
  struct Cas {
    const char* essai;
    bool moteurAilleurs, marqueur, admin;
    bool permis;
  } cas[] = {
      {"1", false, false, false, true}, {"0", false, false, false, false}, {"1", true, false, false, false},
      {"1", true, true, false, true},   {"1", true, true, true, false},
  };
  for (const Cas& c : cas) {
    // This covers the fixture's own value for one turn of the loop.
    VariablePosee essai("KYV_JEUX_ESSAI", c.essai);
    std::error_code ec;
    fs::remove_all(racine_ / "ailleurs", ec);
    trouvee_ = cible_;
    if (c.moteurAilleurs) {
      trouvee_ = racine_ / "ailleurs";
      moteurDans(trouvee_);
      if (c.marqueur) ecrireFichier(trouvee_ + "/version-paquet.txt", "1");
      fs::create_directories(trouvee_ + "/deploy");
      // The file is empty: its presence alone withdraws the permission, even when the marker is
      // there.
      if (c.admin) ecrireFichier(trouvee_ + "/deploy/mode-developpeur.txt", "");
    }
    EXPECT_EQ(paquet_.permis(), c.permis) << c.essai << c.moteurAilleurs << c.marqueur << c.admin;
    EXPECT_EQ(vue()["permis"], c.permis);
  }
  trouvee_ = cible_;
  // A fiche without fields ends each pass early, so counting the requests for it counts the
  // passes.
  site_.deposer("solk-jeux.json", "{}");
  // Première passe 20 s après, puis toutes les heures, automatiques.
  horloge_->avancer(19'999);
  EXPECT_FALSE(paquet_.veille.passerSiEchue());
  horloge_->avancer(1);
  EXPECT_TRUE(paquet_.veille.passerSiEchue());
  EXPECT_EQ(demandes("solk-jeux.json"), 1u);
  horloge_->avancer(3'599'999);
  EXPECT_FALSE(paquet_.veille.passerSiEchue());
  horloge_->avancer(1);
  EXPECT_TRUE(paquet_.veille.passerSiEchue());
  EXPECT_EQ(demandes("solk-jeux.json"), 2u);
}

TEST_F(BancPaquet, RouteUnePasseALaFoisEt409HorsGestion) {
  definirPortCourant(8850);
  definirJetonLocal("j");
  Routeur routeur;
  // The handlers are registered in a local router through enveloppeAPI, so the test reads statuses
  // and JSON bodies as the routes answer them.
  routesPaquetJeux(
      [&](const std::string& c, GestionnaireAPI g) { routeur.ajouter(c, enveloppeAPI(std::move(g))); },
      paquet_);
  auto appeler = [&](const char* methode, const char* cible) {
    Reponse rep;
    routeur.servir(rep, requetePage(methode, cible));
    return rep;
  };
  // La première passe reste sur la fiche tant que le test ne la lâche pas.
  std::mutex mu;
  std::condition_variable cv;
  int lectures = 0;
  bool lache = false;
  // This runs on the thread of the pass, not on the one that made the request. It first announces
  // its arrival, then waits for permission. Once true, "lache" stays true, so the reading of the
  // signature goes straight through.
  lireDocument_ = [&] {
    std::unique_lock<std::mutex> g(mu);
    ++lectures;
    cv.notify_all();
    cv.wait(g, [&] { return lache; });
  };
  site_.deposer("solk-jeux.json", "{}");
  Reponse r = appeler("POST", "/api/jeux-paquet/installer");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  {
    std::unique_lock<std::mutex> g(mu);
    // Without this wait, the second POST could arrive before the first pass had really begun, and
    // the states checked below would depend on timing.
    cv.wait(g, [&] { return lectures == 1; });
  }
  // A second request during a pass succeeds and returns the current view; it does not start or
  // queue another pass.
  r = appeler("POST", "/api/jeux-paquet/installer");
  Json v = Json::parse(r.corps());
  EXPECT_EQ(v["etat"], "verification");
  EXPECT_EQ(v["message"], "Je cherche le paquet des jeux…");
  EXPECT_EQ(v["enCours"], true);
  // An unknown sub-path answers a GET with the same view as the main route.
  EXPECT_EQ(Json::parse(appeler("GET", "/api/jeux-paquet/autre").corps())["enCours"], true);
  {
    std::lock_guard<std::mutex> g(mu);
    lache = true;
    cv.notify_all();
  }
  paquet_.arreter();       // attend les passes de la route
  EXPECT_EQ(lectures, 2);  // la fiche et sa signature d'une seule passe
  // Two POSTs were made and two waits of 300 ms were recorded, so the request that started no pass
  // waited as well.
  EXPECT_EQ(std::count(evenements_.begin(), evenements_.end(), "pause 300"), 2);
  v = Json::parse(appeler("GET", "/api/jeux-paquet").corps());
  EXPECT_EQ(v["message"], "La fiche du paquet des jeux est illisible");
  EXPECT_EQ(v["enCours"], false);

  // With the variable removed, permission is lost at all three entrances: the route, demarrer()
  // and a direct installer(), even a forced one. The unchanged count of readings shows that the
  // refusal comes before any network access.
  VariablePosee horsEssai("KYV_JEUX_ESSAI", std::nullopt);
  r = appeler("POST", "/api/jeux-paquet/installer");
  EXPECT_EQ(r.statut(), 409);
  EXPECT_EQ(Json::parse(r.corps())["erreur"], "Le moteur des jeux de ce PC est géré à part");
  EXPECT_FALSE(paquet_.demarrer());
  EXPECT_EQ(paquet_.installer(true), "le moteur des jeux de ce PC est géré à part");
  EXPECT_EQ(lectures, 2);
}

}  // namespace
}  // namespace kyv::test
