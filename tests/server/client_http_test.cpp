// Client HTTP sortant contre un petit serveur du test sur 127.0.0.1 : corps
// trop gros refusé, redirections comptées et contrôlées, délai, adresses
// non publiques refusées avant toute connexion.
#include "server/client_http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "aides/serveur_factice.h"
#include "core/operation_beast.h"
#include "server/ecouteur.h"

namespace kyv {
namespace {

using test::ServeurFactice;
namespace beast = boost::beast;

struct Resultat {
  std::optional<ReponseEntrante> reponse;
  std::string erreur;
};

// Gathers the response and the error text in one value, so that a failed assertion can print the
// reason.
Resultat envoyer(const RequeteSortante& r) {
  Resultat res;
  res.reponse = envoyerRequete(r, &res.erreur);
  return res;
}

RequeteSortante requete(std::string url) {
  RequeteSortante r;
  r.url = std::move(url);
  // Ten seconds bounds a stuck test while leaving room for a slow machine. Tests about limits
  // override the fields they need.
  r.delaiTotalMs = 10'000;
  return r;
}

// Une résolution qui ne revient pas (serveur DNS muet) ne retient pas
// l'appelant au-delà de son délai ; elle finit seule ensuite.
TEST(ClientHTTP, LaResolutionTientDansLeDelai) {
  std::mutex mu;
  std::condition_variable cv;
  bool relachee = false, finie = false;
  // Stands in for a resolver that hangs. It captures the test's local variables by reference and
  // runs on beyond resoudreAvant, so the test may not return before this function has finished
  // with them.
  auto bloquee = [&](const std::string&, const std::string&, beast::error_code&) {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return relachee; });
    finie = true;
    cv.notify_all();
    return boost::asio::ip::tcp::resolver::results_type();
  };
  beast::error_code ec;
  auto r = resoudreAvant("muet.example", "80",
                         std::chrono::steady_clock::now() + std::chrono::milliseconds(50), &ec, bloquee);
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(ec, beast::error::timeout);
  std::unique_lock<std::mutex> l(mu);
  // Still false here, which shows that the caller got its timeout after about 50 ms without
  // waiting for the resolver.
  EXPECT_FALSE(finie);  // rendu pendant que la résolution attendait encore
  relachee = true;
  cv.notify_all();
  // Waiting releases the mutex, which lets the blocked resolver wake up, set finie and notify.
  // Leaving earlier would destroy the mutex and the condition variable under a running thread.
  cv.wait(l, [&] { return finie; });
}

TEST(ClientHTTP, UneResolutionLocaleRendSesAdresses) {
  beast::error_code ec;
  // No resolver is passed, so the default one is used; a numeric address needs no DNS server.
  auto r =
      resoudreAvant("127.0.0.1", "8080", std::chrono::steady_clock::now() + std::chrono::seconds(5), &ec);
  ASSERT_TRUE(r.has_value()) << ec.message();
  ASSERT_FALSE(r->empty());
  EXPECT_EQ(r->begin()->endpoint().port(), 8080);
}

TEST(ClientHTTP, EnvoieLaRequeteEtRendLaReponse) {
  Requete recue;
  std::mutex mu;
  ServeurFactice serveur([&](Reponse& rep, const Requete& req) {
    // The handler runs outside the test's thread, so recue is written and later read under the
    // same mutex.
    std::lock_guard<std::mutex> l(mu);
    recue = req;
    rep.entetes().definir("X-Essai", "oui");
    rep.ecrire(201, "bonjour");
  });
  RequeteSortante r = requete(serveur.url("/a/b?x=1&y=%C3%A9"));
  r.methode = "POST";
  r.corps = "{\"k\":1}";
  r.entetes = {{"User-Agent", "Agent de test"}, {"Content-Type", "application/json"}};
  Resultat res = envoyer(r);
  ASSERT_TRUE(res.reponse) << res.erreur;
  EXPECT_EQ(res.reponse->statut, 201);
  EXPECT_EQ(res.reponse->corps, "bonjour");
  EXPECT_EQ(res.reponse->entetes.valeur("X-Essai"), "oui");
  // Without a redirection, the final address is the requested one, character for character.
  EXPECT_EQ(res.reponse->urlFinale, r.url);

  std::lock_guard<std::mutex> l(mu);
  EXPECT_EQ(recue.methode, "POST");
  // The target arrives as written in the address: %C3%A9 is neither decoded nor encoded a second
  // time.
  EXPECT_EQ(recue.cible, "/a/b?x=1&y=%C3%A9");
  EXPECT_EQ(recue.corps, "{\"k\":1}");
  EXPECT_EQ(recue.entete("User-Agent"), "Agent de test");
  // The port is part of Host because it is not the default one for http.
  EXPECT_EQ(recue.entete("Host"), "127.0.0.1:" + std::to_string(serveur.port()));
}

TEST(ClientHTTP, CorpsAuDelaDeLaLimiteRefuseJamaisCoupe) {
  ServeurFactice serveur([](Reponse& rep, const Requete& req) {
    // The size of the body is chosen by the request, so one server covers the whole table.
    rep.ecrire(200, std::string(std::stoul(req.parametre("n")), 'x'));
  });
  struct Cas {
    size_t taille;
    // The limit of 1000 is inclusive: 1000 bytes pass and 1001 are refused. The refusal yields no
    // response at all, not a shortened body that a caller might take for a complete one.
    bool accepte;
  } table[] = {{0, true}, {1000, true}, {1001, false}, {200'000, false}};
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.taille);
    RequeteSortante r = requete(serveur.url("/?n=" + std::to_string(cas.taille)));
    r.tailleMax = 1000;
    Resultat res = envoyer(r);
    if (cas.accepte) {
      ASSERT_TRUE(res.reponse) << res.erreur;
      EXPECT_EQ(res.reponse->corps.size(), cas.taille);
    } else {
      EXPECT_FALSE(res.reponse);
      EXPECT_EQ(res.erreur, "réponse trop grosse");
    }
  }
}

TEST(ClientHTTP, CorpsCoupeALaLimiteQuandDemande) {
  ServeurFactice serveur([](Reponse& rep, const Requete& req) {
    std::string corps;
    // A repeating alphabet makes each position recognisable, so the test checks which bytes were
    // kept and not just how many.
    for (size_t i = 0, n = std::stoul(req.parametre("n")); i < n; ++i)
      corps += static_cast<char>('a' + i % 26);
    rep.ecrire(200, std::move(corps));
  });
  // Le Content-Length annoncé dépasse la limite : le début du corps est lu quand même.
  for (size_t taille : {size_t{0}, size_t{1000}, size_t{1001}, size_t{200'000}}) {
    SCOPED_TRACE(taille);
    RequeteSortante r = requete(serveur.url("/?n=" + std::to_string(taille)));
    r.tailleMax = 1000;
    r.couperCorps = true;
    Resultat res = envoyer(r);
    ASSERT_TRUE(res.reponse) << res.erreur;
    const std::string& corps = res.reponse->corps;
    ASSERT_EQ(corps.size(), std::min<size_t>(taille, 1000));
    if (!corps.empty()) {
      // For a body cut at 1000 bytes the last index is 999, and 999 % 26 is 11, so the last letter
      // must be l. Another letter would mean that bytes were skipped or that the end was kept
      // instead of the start.
      EXPECT_EQ(corps.back(), static_cast<char>('a' + (corps.size() - 1) % 26));
    }
  }
}

// /saut/<n> renvoie vers /saut/<n-1> (Location de la forme demandée), /saut/0 répond "arrivé".
class Redirections : public ::testing::Test {
 protected:
  Redirections()
      : serveur_([this](Reponse& rep, const Requete& req) {
          {
            std::lock_guard<std::mutex> l(mu_);
            // Method, target and body are joined by spaces, so a request without a body leaves a
            // trailing space, as the expected "GET /saut/0 " shows.
            vues_.push_back(req.methode + " " + req.cible + " " + req.corps);
          }
          std::string n = req.chemin.substr(req.chemin.rfind('/') + 1);
          // Zero ends the chain, and so does a path outside /saut/, before stoi could be given
          // something that is not a number.
          if (n == "0" || !req.chemin.starts_with("/saut/")) return rep.ecrire(200, "arrivé");
          std::string suivant = std::to_string(std::stoi(n) - 1);
          std::string forme = req.parametre("forme");
          // From /saut/2, the relative form "1" replaces the last segment, and "../saut/./1" must
          // be reduced to the same /saut/1. The network form omits the scheme, which the client
          // has to take from the current address. An unknown or empty form gives the full address.
          std::string lieu = forme == "relatif"  ? suivant
                             : forme == "racine" ? "/saut/" + suivant
                             : forme == "points" ? "../saut/./" + suivant
                             : forme == "reseau"
                                 ? "//127.0.0.1:" + std::to_string(serveur_.port()) + "/saut/" + suivant
                                 : serveur_.url("/saut/" + suivant);
          // The form is passed along so that each jump of the chain uses it. The status is not, so
          // it applies to the first answer only.
          if (!forme.empty()) lieu += "?forme=" + forme;
          rep.entetes().definir("Location", lieu);
          rep.ecrire(std::stoi(req.parametre("statut").empty() ? "302" : req.parametre("statut")), "");
        }) {}

  std::vector<std::string> vues() {
    std::lock_guard<std::mutex> l(mu_);
    return vues_;
  }

  std::mutex mu_;
  std::vector<std::string> vues_;
  // Declared last so that the mutex and the list exist before the server can call its handler, and
  // are still there while it shuts down.
  ServeurFactice serveur_;
};

TEST_F(Redirections, SuiviesJusquAuMaximum) {
  struct Cas {
    int sauts, maximum;
    int statut;  // 0 : échec « redirection refusée »
  } table[] = {
      {0, 0, 200}, {1, 0, 302}, {1, 1, 200}, {2, 2, 200}, {3, 2, 0}, {2, 1, 0},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(std::to_string(cas.sauts) + " sauts, " + std::to_string(cas.maximum) + " au plus");
    RequeteSortante r = requete(serveur_.url("/saut/" + std::to_string(cas.sauts)));
    r.redirectionsMax = cas.maximum;
    Resultat res = envoyer(r);
    if (cas.statut == 0) {
      EXPECT_FALSE(res.reponse);
      EXPECT_EQ(res.erreur, "redirection refusée");
      continue;
    }
    ASSERT_TRUE(res.reponse) << res.erreur;
    EXPECT_EQ(res.reponse->statut, cas.statut);
    if (cas.statut == 200) {
      EXPECT_EQ(res.reponse->corps, "arrivé");
      EXPECT_EQ(res.reponse->urlFinale, serveur_.url("/saut/0"));
    }
  }
}

TEST_F(Redirections, FormesDeLAdresseSuivante) {
  for (const char* forme : {"relatif", "racine", "points", "reseau", "absolue"}) {
    SCOPED_TRACE(forme);
    RequeteSortante r = requete(serveur_.url(std::string("/saut/2?forme=") + forme));
    // Exactly the two jumps needed from /saut/2, so a badly resolved address that added a detour
    // would fail.
    r.redirectionsMax = 2;
    Resultat res = envoyer(r);
    ASSERT_TRUE(res.reponse) << res.erreur;
    EXPECT_EQ(res.reponse->corps, "arrivé");
  }
}

TEST_F(Redirections, ChaqueSautRepasseLesControles) {
  std::vector<std::string> demandees;
  RequeteSortante r = requete(serveur_.url("/saut/2"));
  r.redirectionsMax = 5;
  // The callback receives each next address already resolved and decides before it is contacted.
  // It accepts /saut/1 and refuses /saut/0.
  r.redirectionPermise = [&](const std::string& url) {
    demandees.push_back(url);
    return !url.ends_with("/0");
  };
  Resultat res = envoyer(r);
  EXPECT_FALSE(res.reponse);
  EXPECT_EQ(res.erreur, "redirection refusée");
  EXPECT_EQ(demandees, (std::vector<std::string>{serveur_.url("/saut/1"), serveur_.url("/saut/0")}));
  // Two requests reached the server, /saut/2 and /saut/1, although the callback was asked about
  // two further addresses.
  EXPECT_EQ(vues().size(), 2u);  // /saut/0 jamais demandé
}

TEST_F(Redirections, MethodeEtCorpsSelonLeStatut) {
  struct Cas {
    const char* statut;
    const char* vueFinale;
  } table[] = {
      {"303", "GET /saut/0 "},
      {"302", "GET /saut/0 "},
      {"307", "POST /saut/0 corps"},
      {"308", "POST /saut/0 corps"},
  };
  // After 302 and 303 the POST becomes a GET without its body, while 307 and 308 repeat the method
  // and the body unchanged.
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.statut);
    RequeteSortante r = requete(serveur_.url(std::string("/saut/1?statut=") + cas.statut));
    r.methode = "POST";
    r.corps = "corps";
    r.redirectionsMax = 1;
    Resultat res = envoyer(r);
    ASSERT_TRUE(res.reponse) << res.erreur;
    // The list grows from one case to the next, so only the last request belongs to the current
    // one.
    EXPECT_EQ(vues().back(), cas.vueFinale);
  }
}

// Corps en flux : ce que le puits a reçu, et les états que debutCorps a vus.
struct Puits {
  std::string recu;
  int morceaux = 0;
  std::vector<int> debuts;
  size_t arretApres = 0;  // non nul : faux dès que autant d'octets sont reçus
  bool accepterDebut = true;

  // The callbacks keep a pointer to this object, so it must stay in place and outlive the sending
  // of the request.
  void brancher(RequeteSortante& r) {
    r.debutCorps = [this](int statut) {
      debuts.push_back(statut);
      return accepterDebut;
    };
    r.puitsCorps = [this](std::string_view m) {
      // The piece is copied because the view is only relied on during the call.
      recu.append(m);
      ++morceaux;
      // Returning false asks the client to stop. With arretApres at 100,000, the piece that brings
      // the total to that size or beyond is still kept, so the total can exceed it slightly.
      return arretApres == 0 || recu.size() < arretApres;
    };
  }
};

TEST(ClientHTTP, CorpsEnFluxPasseAuPuitsSansEtreGarde) {
  // Au-delà de tailleMax et de la limite par défaut de Beast (8 Mio) : le puits borne seul.
  const std::string gros = [] {
    // 10 << 20 is 10,485,760 bytes, above the 8 MiB default, so a limit left in place would fail
    // the first case.
    std::string s(10u << 20, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
  }();
  ServeurFactice serveur([&](Reponse& rep, const Requete& req) {
    if (req.chemin == "/erreur") return rep.ecrire(500, "panne");
    if (req.chemin == "/renvoi") {
      rep.entetes().definir("Location", "/gros");
      // If this text reached the sink, the prefix comparison below would fail. The expected list
      // {200} also shows that debutCorps is not called for the 302.
      return rep.ecrire(302, "corps du renvoi, jamais lu");
    }
    rep.ecrire(200, gros);
  });
  struct Cas {
    const char* nom;
    std::string chemin;
    size_t arretApres;
    bool accepterDebut;
    std::vector<int> debuts;
    size_t recu;  // octets reçus : tout le corps, au moins arretApres, ou rien
  } table[] = {
      {"tout le corps, par morceaux", "/gros", 0, true, {200}, gros.size()},
      {"redirection suivie sans son corps", "/renvoi", 0, true, {200}, gros.size()},
      {"le puits arrête la lecture", "/gros", 100'000, true, {200}, 100'000},
      {"debutCorps refuse le corps", "/erreur", 0, false, {500}, 0},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    RequeteSortante r = requete(serveur.url(cas.chemin));
    // Far below the body's size, to show that this limit does not apply once a sink takes the
    // bytes.
    r.tailleMax = 1000;
    r.redirectionsMax = 1;
    Puits p{.arretApres = cas.arretApres, .accepterDebut = cas.accepterDebut};
    p.brancher(r);
    Resultat res = envoyer(r);
    // A stop requested by the sink or by debutCorps is not an error: the response still comes back
    // with its status, and with an empty body because nothing was stored.
    ASSERT_TRUE(res.reponse) << res.erreur;
    EXPECT_TRUE(res.reponse->corps.empty());
    EXPECT_EQ(p.debuts, cas.debuts);
    if (cas.arretApres == 0) {
      EXPECT_EQ(p.recu.size(), cas.recu);
    } else {
      // Arrêté au morceau qui passe la borne, bien avant la fin.
      EXPECT_GE(p.recu.size(), cas.recu);
      // The margin allows for the one piece that crosses the bound. Reading on to the end would
      // give more than ten million bytes.
      EXPECT_LT(p.recu.size(), cas.recu + 70'000);
    }
    // Holds for complete, stopped and refused bodies alike: what arrived must be the exact start
    // of the content, with no gap, repeat or disorder.
    EXPECT_EQ(p.recu, gros.substr(0, p.recu.size()));
    // More than 100 pieces for 10,485,760 bytes means under about 105,000 bytes each on average,
    // so the body was not gathered in memory and delivered at once.
    if (cas.recu == gros.size()) EXPECT_GT(p.morceaux, 100);
  }
}

TEST(ClientHTTP, DelaiDepasse) {
  // Partagé avec les fils des connexions, qui finissent après le test.
  struct Barriere {
    std::mutex mu;
    std::condition_variable cv;
    bool liberer = false;
  };
  auto b = std::make_shared<Barriere>();
  // The shared pointer is captured by value, so each handler still waiting keeps the mutex and the
  // condition variable alive.
  auto serveur = std::make_unique<ServeurFactice>([b](Reponse& rep, const Requete&) {
    std::unique_lock<std::mutex> l(b->mu);
    b->cv.wait(l, [&] { return b->liberer; });
    rep.ecrire(200, "trop tard");
  });
  struct Cas {
    const char* nom;
    int64_t total, entetes;
  } table[] = {{"délai total", 200, 0}, {"délai des en-têtes", 10'000, 200}};
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    RequeteSortante r = requete(serveur->url("/"));
    r.delaiTotalMs = cas.total;
    r.delaiEntetesMs = cas.entetes;
    Resultat res = envoyer(r);
    EXPECT_FALSE(res.reponse);
    EXPECT_EQ(res.erreur, "délai dépassé");
  }
  {
    std::lock_guard<std::mutex> l(b->mu);
    // Set under the mutex so that a handler cannot check the flag, miss the notification and then
    // sleep on. This must come before the server is destroyed, since its handlers are still
    // blocked.
    b->liberer = true;
  }
  b->cv.notify_all();
  serveur.reset();
}

TEST(ClientHTTP, AdressesNonPubliquesRefuseesAvantLaConnexion) {
  // Atomic because the handler increments it from outside the test's thread.
  std::atomic<int> recues{0};
  ServeurFactice serveur([&](Reponse& rep, const Requete&) {
    ++recues;
    rep.ecrire(200, "ok");
  });
  const std::string port = std::to_string(serveur.port());
  // Covers a literal address, a name that has to be resolved first, an IPv4 address wrapped in
  // IPv6, and IPv6 loopback. A check on the text alone would miss some of them.
  for (std::string hote : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]", "[::1]"}) {
    SCOPED_TRACE(hote);
    RequeteSortante r = requete("http://" + hote + ":" + port + "/");
    r.publiquesSeulement = true;
    Resultat res = envoyer(r);
    EXPECT_FALSE(res.reponse);
    EXPECT_EQ(res.erreur, "adresse refusée");
  }
  // The error text does not tell when the refusal happened; this zero shows that no request got
  // through.
  EXPECT_EQ(recues.load(), 0);

  // Sans la restriction, le même serveur répond : c'est bien le contrôle qui refusait.
  Resultat res = envoyer(requete("http://localhost:" + port + "/"));
  ASSERT_TRUE(res.reponse) << res.erreur;
  EXPECT_EQ(recues.load(), 1);
}

TEST(ClientHTTP, EchecsPropres) {
  struct Cas {
    std::string url;
    std::string debutErreur;
  } table[] = {
      {"ftp://127.0.0.1/", "adresse invalide"},
      {"http://moi@127.0.0.1/", "adresse invalide"},
      {"http:///sans-hote", "adresse invalide"},
      {"pas une adresse", "adresse invalide"},
      {"http://hote-inconnu.invalid/", "résolution de hote-inconnu.invalid impossible"},
      {"https://hote-inconnu.invalid/", "résolution de hote-inconnu.invalid impossible"},
      {"http://127.0.0.1:" + std::to_string(test::portLibre()) + "/", "connexion à 127.0.0.1:"},
  };
  // Only the start of the message is compared, because the end may hold a port chosen at run time
  // or a text from the system.
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.url);
    Resultat res = envoyer(requete(cas.url));
    EXPECT_FALSE(res.reponse);
    EXPECT_TRUE(res.erreur.starts_with(cas.debutErreur)) << res.erreur;
  }
}

// --- TLS ---------------------------------------------------------------------
// Une autorité du test tient lieu de magasin du système (SSL_CERT_FILE, et un
// SSL_CERT_DIR vide), posée avant le premier appel https du processus.

using ClePrivee = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificat = std::unique_ptr<X509, decltype(&X509_free)>;

// An elliptic-curve key is quick to generate, which suits tests that create several. The deleter
// stored in the pointer frees it.
ClePrivee nouvelleCle() {
  return ClePrivee(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
}

// Certificat de `nom` (CN et, s'il y a lieu, subjectAltName) signé par `signataire`
// (lui-même quand il est nul).
Certificat certificat(EVP_PKEY* cle, const char* nom, const char* san, X509* signataire,
                      EVP_PKEY* cleSignataire, bool autorite) {
  Certificat c(X509_new(), X509_free);
  // The field counts from zero, so 2 means X.509 version 3, which is the version that allows the
  // extensions added below.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), std::rand() + 1);
  // Valid from one hour ago to one hour ahead, so a small clock difference does not matter and the
  // certificates need no renewal.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 3600);
  X509_set_pubkey(c.get(), cle);
  X509_NAME* sujet = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(sujet, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(nom), -1, -1,
                             0);
  X509_set_issuer_name(c.get(), signataire ? X509_get_subject_name(signataire) : sujet);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  // The context names the issuer and the subject for extensions that refer to them. A self-signed
  // certificate is its own issuer.
  X509V3_set_ctx(&v3, signataire ? signataire : c.get(), c.get(), nullptr, nullptr, 0);
  auto ajouter = [&](int nid, const char* valeur) {
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &v3, nid, valeur);
    // X509_add_ext stores a copy, so the extension still belongs to this function and is freed
    // just after. The -1 appends it at the end.
    X509_add_ext(c.get(), e, -1);
    X509_EXTENSION_free(e);
  };
  ajouter(NID_basic_constraints, autorite ? "critical,CA:TRUE" : "CA:FALSE");
  // Only the authority may sign other certificates; the server certificates are marked CA:FALSE.
  if (autorite) ajouter(NID_key_usage, "critical,keyCertSign,cRLSign");
  if (san) ajouter(NID_subject_alt_name, san);
  // Signing comes last because the signature covers all the fields and extensions; a later change
  // would invalidate it. With no signing key given, the certificate's own key is used, which makes
  // it self-signed.
  X509_sign(c.get(), cleSignataire ? cleSignataire : cle, EVP_sha256());
  return c;
}

struct Autorite {
  // The key is declared before the certificate because the certificate's initialiser uses it.
  ClePrivee cle = nouvelleCle();
  Certificat cert = certificat(cle.get(), "Autorité du test", nullptr, nullptr, nullptr, true);
};

Autorite& autorite() {
  // One authority for the whole process: the one written to the trust file must be the one that
  // signs the test certificates. It is created at the first call.
  static Autorite a;
  return a;
}

class MagasinDuTest : public ::testing::Environment {
 public:
  // GoogleTest runs this before the first test, so the variables are in place when a client first
  // loads its trusted certificates. The empty folder keeps the system's own authorities out.
  void SetUp() override {
    std::string fichier = dossier_ / "autorite.pem";
    FILE* f = std::fopen(fichier.c_str(), "w");
    PEM_write_X509(f, autorite().cert.get());
    std::fclose(f);
    ::mkdir((dossier_ / "vide").c_str(), 0700);
    ::setenv("SSL_CERT_FILE", fichier.c_str(), 1);
    ::setenv("SSL_CERT_DIR", (dossier_ / "vide").c_str(), 1);
  }

 private:
  test::DossierTemporaire dossier_;
};

// Registered while global variables are initialised, before the tests start. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const magasin =
    ::testing::AddGlobalTestEnvironment(new MagasinDuTest);

// Serveur TLS minimal : une réponse "ok" par connexion, le nom SNI reçu retenu.
class ServeurTLS {
 public:
  ServeurTLS(X509* cert, EVP_PKEY* cle) : ctx_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
    SSL_CTX_use_certificate(ctx_.get(), cert);
    SSL_CTX_use_PrivateKey(ctx_.get(), cle);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays at zero, so the system picks a free one, and getsockname reads it back
    // afterwards. Listening on loopback only keeps the server off the network.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("écoute TLS impossible");
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    // Started last, because the thread uses the context and the listening socket at once.
    fil_ = std::thread([this] { servir(); });
  }
  ~ServeurTLS() {
    // The flag is raised before the socket is shut down, so that the thread, woken from accept,
    // finds it set or gets an error and leaves. The socket is closed only after the join, so its
    // number cannot be reused while the thread still holds it.
    arret_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    fil_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string nomSNI() {
    // The name is written by the serving thread, so reading it takes the same mutex.
    std::lock_guard<std::mutex> l(mu_);
    return sni_;
  }

 private:
  void servir() {
    while (!arret_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      SSL* s = SSL_new(ctx_.get());
      SSL_set_fd(s, c);
      // The handshake fails when the client rejects the certificate, as several cases expect. The
      // connection is then released and the loop waits for the next one.
      if (SSL_accept(s) == 1) {
        if (const char* nom = SSL_get_servername(s, TLSEXT_NAMETYPE_host_name)) {
          std::lock_guard<std::mutex> l(mu_);
          sni_ = nom;
        }
        std::string lu;
        char tampon[4096];
        // The request may arrive in several reads, so they are accumulated up to the blank line
        // that ends the headers. A body is not expected.
        while (lu.find("\r\n\r\n") == std::string::npos) {
          int n = SSL_read(s, tampon, sizeof tampon);
          if (n <= 0) break;
          lu.append(tampon, static_cast<size_t>(n));
        }
        const char reponse[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        // The -1 leaves out the terminating zero of the literal, which is not part of the
        // response.
        SSL_write(s, reponse, sizeof reponse - 1);
        SSL_shutdown(s);
      }
      SSL_free(s);
      ::close(c);
    }
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> arret_{false};
  std::mutex mu_;
  std::string sni_;
  std::thread fil_;
};

TEST(ClientHTTPS, CertificatVerifieContreLeMagasinEtLeNom) {
  Autorite& ca = autorite();
  ClePrivee cle = nouvelleCle();
  // The three certificates share one key and differ in a single respect each: this one is right,
  // the next has another name, and the last has the right name but is not signed by the authority.
  Certificat local = certificat(cle.get(), "localhost", "DNS:localhost", ca.cert.get(), ca.cle.get(), false);
  Certificat autreNom =
      certificat(cle.get(), "autre.exemple", "DNS:autre.exemple", ca.cert.get(), ca.cle.get(), false);
  Certificat autoSigne = certificat(cle.get(), "localhost", "DNS:localhost", nullptr, nullptr, false);
  struct Cas {
    const char* nom;
    X509* cert;
    const char* hote;
    bool accepte;
  } table[] = {
      {"signé par le magasin, bon nom", local.get(), "localhost", true},
      {"signé par le magasin, autre nom", autreNom.get(), "localhost", false},
      {"nom seul, adresse IP demandée", local.get(), "127.0.0.1", false},
      {"auto-signé", autoSigne.get(), "localhost", false},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    // A new server for each case, so the name it remembers cannot come from an earlier connection.
    ServeurTLS serveur(cas.cert, cle.get());
    Resultat res =
        envoyer(requete("https://" + std::string(cas.hote) + ":" + std::to_string(serveur.port()) + "/"));
    if (cas.accepte) {
      ASSERT_TRUE(res.reponse) << res.erreur;
      EXPECT_EQ(res.reponse->corps, "ok");
      // The client must announce the host name during the handshake, which a server holding
      // several certificates needs to choose the right one.
      EXPECT_EQ(serveur.nomSNI(), cas.hote);
    } else {
      EXPECT_FALSE(res.reponse);
      // Only the prefix is compared, since the rest is the detail of the TLS failure and differs
      // between a wrong name and an unknown signer.
      EXPECT_TRUE(res.erreur.starts_with("TLS : ")) << res.erreur;
    }
  }
}

}  // namespace
}  // namespace kyv
