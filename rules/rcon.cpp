/*
 * Sends one command to a Minecraft server over a short-lived TCP connection. RCON::commande reads
 * the address from the settings, takes the mutex, connects, identifies itself with the stored
 * password, writes the command and waits for one reply before closing. reactionRCON fills the
 * command from an event and hands it to the shared instance, and brancherRCON registers that
 * function with the executor. Failures come back as text; an empty result means the command was
 * written, not that the server carried it out.
 */
#include "rules/rcon.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>

#include "core/accesseurs.h"
#include "core/assainir.h"
#include "core/horloge.h"
#include "core/operation_beast.h"
#include "core/texte.h"
#include "platform/secrets.h"
#include "rules/contexte.h"
#include "rules/modeles.h"

namespace kyv {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

constexpr int portUsineRCON = 25575;
constexpr auto delaiConnexion = std::chrono::seconds(4);
constexpr auto delaiEchange = std::chrono::seconds(6);
// The smallest packet body: 4 bytes of id, 4 of type and the two NULs.
constexpr int32_t tailleMin = 10;
// Bounds the buffer allocated from a length that the server announces.
constexpr int32_t tailleMax = 1024 * 1024;
constexpr int32_t idIdentification = 1;
constexpr int32_t idCommande = 2;

const char* const muet = "le serveur Minecraft ne répond pas (RCON)";

// Low byte first: 10 becomes 0a 00 00 00. The shifts are done on an unsigned value so that a
// negative id has a defined byte pattern.
void ecrire32(std::string& s, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

int32_t lire32(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

struct PaquetLu {
  int32_t id = 0;
  std::string corps;
};

// Rien quand la lecture échoue ou que la taille est hors bornes (réponse
// illisible) : l'appelant n'en fait qu'un serveur qui ne répond pas.
std::optional<PaquetLu> lirePaquetRCON(asio::io_context& ioc, beast::tcp_stream& flux) {
  unsigned char entete[4];
  if (executerOperation(ioc, [&](auto f) { asio::async_read(flux, asio::buffer(entete), f); }))
    return std::nullopt;
  int32_t taille = lire32(entete);
  if (taille < tailleMin || taille > tailleMax) return std::nullopt;
  std::string reste(static_cast<size_t>(taille), '\0');
  if (executerOperation(ioc, [&](auto f) { asio::async_read(flux, asio::buffer(reste), f); }))
    return std::nullopt;
  PaquetLu p;
  p.id = lire32(reinterpret_cast<const unsigned char*>(reste.data()));
  // Skips the id and type, 4 bytes each; the minimum length checked above guarantees that they are
  // there.
  p.corps = reste.substr(8);
  while (!p.corps.empty() && p.corps.back() == '\0') p.corps.pop_back();
  return p;
}

}  // namespace

std::string paquetRCON(int32_t id, int32_t type, std::string_view charge) {
  std::string s;
  s.reserve(14 + charge.size());
  // The length leaves out its own 4 bytes: a charge of 4 characters announces 14 and makes a
  // packet of 18.
  ecrire32(s, static_cast<int32_t>(10 + charge.size()));
  ecrire32(s, id);
  ecrire32(s, type);
  s.append(charge);
  s.push_back('\0');
  s.push_back('\0');
  return s;
}

RCON::RCON(ContexteRegles& ctx) : ctx_(ctx) {}

std::optional<std::string> RCON::commande(std::string_view texte) {
  std::string_view t = rogner(texte);
  if (t.starts_with('/')) t.remove_prefix(1);
  std::string cmd(rogner(t));
  if (cmd.empty()) return std::string("aucune commande");
  auto [hote, port] = hotePortReglages(ctx_.magasin, "plugins.rcon", portUsineRCON);

  std::lock_guard<std::mutex> g(mu_);
  // À l'arrêt, les commandes en file ne font plus attendre : les écritures passent avant.
  if (ctx_.executeur.arretDemande()) return std::string("SOLK s'arrête : commande RCON abandonnée");
  // Un serveur qui vient de ne pas répondre n'est pas réessayé avant 2 s :
  // une rafale de réactions ne paie pas chacune le délai entier.
  const std::string cle = hote + '\n' + port;
  if (pause_.enCours(cle)) return std::string(muet);
  // Starts the 2 s pause as it builds the message. A write error or a refused password returns
  // without it, so the next command tries again at once.
  auto echec = [&] {
    pause_.noter(cle, muet);
    return std::string(muet);
  };
  asio::io_context ioc;
  beast::tcp_stream flux(ioc);
  {
    if (port.empty()) return echec();
    // La résolution compte dans les 4 s de la connexion.
    const auto fin = std::chrono::steady_clock::now() + delaiConnexion;
    auto adresses = resoudreAvant(hote, port, fin);
    if (!adresses) return echec();
    auto reste = fin - std::chrono::steady_clock::now();
    // The resolution may have used up the whole delay; at least 1 ms is kept so that the expiry is
    // not zero or negative.
    flux.expires_after(std::max<std::chrono::steady_clock::duration>(reste, std::chrono::milliseconds(1)));
    if (executerOperation(ioc, [&](auto f) { flux.async_connect(*adresses, f); })) return echec();
  }
  // Une seule échéance pour tout l'échange.
  flux.expires_after(delaiEchange);

  std::string login = paquetRCON(idIdentification, rconIdentification, secretLire(ctx_.coffre, "rcon"));
  if (auto ec = executerOperation(ioc, [&](auto f) { asio::async_write(flux, asio::buffer(login), f); }))
    return ec.message();
  auto reponse = lirePaquetRCON(ioc, flux);
  if (!reponse) return echec();
  // In this protocol the server answers a failed identification with id -1.
  if (reponse->id == -1) return std::string("mot de passe RCON refusé");

  std::string paquet = paquetRCON(idCommande, rconCommande, cmd);
  if (auto ec = executerOperation(ioc, [&](auto f) { asio::async_write(flux, asio::buffer(paquet), f); }))
    return ec.message();
  // La réponse du serveur (ou son absence) ne change rien.
  lirePaquetRCON(ioc, flux);
  beast::error_code ignore;
  flux.socket().shutdown(tcp::socket::shutdown_both, ignore);
  flux.close();
  return std::nullopt;
}

std::optional<std::string> reactionRCON(ContexteRegles& ctx, const Json& reaction, const Evt& e,
                                        int64_t fois) {
  std::string cmd = remplirAvec(ctx, texte(reaction, "commande"), &e, fois,
                                [](std::string_view v) { return nettoyerRCON(v); });
  return ctx.rcon.commande(cmd);
}

void brancherRCON(ContexteRegles& ctx) {
  // ctx is captured by reference, so it must outlive the executor's use of this function.
  ctx.executeur.brancher("rcon", [&ctx](const Json& reaction, const Evt& e, int64_t fois) {
    return reactionRCON(ctx, reaction, e, fois);
  });
}

}  // namespace kyv
