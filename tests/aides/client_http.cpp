/*
 * Speaks HTTP/1.1, server-sent events and WebSocket frames to a server on the loopback address,
 * over blocking sockets with timeouts, and finds or occupies ports for tests. Received bytes
 * collect in tampon_, from which lines and fixed-size blocks are cut. Reading the headers decides
 * whether the body is chunked and empties flux_, so it must come before reading a body or events.
 * Failures are not thrown: they show as false, an empty optional or a status of 0.
 */
#include "aides/client_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kyv::test {

namespace {

// Touches ASCII letters only, so the result doesn't depend on the locale.
std::string minuscules(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string rogner(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

bool contientNom(const EntetesHTTP& e, std::string_view nom) {
  for (const auto& [n, v] : e)
    if (minuscules(n) == minuscules(nom)) return true;
  return false;
}

sockaddr_in adresseLocale(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Clé fixe de l'exemple de la RFC 6455 : l'acceptation attendue est connue.
constexpr const char* cleWS = "dGhlIHNhbXBsZSBub25jZQ==";

}  // namespace

// Gives the first match only; an empty string means either no such header or an empty one, which
// contient tells apart.
std::string ReponseHTTP::entete(std::string_view nom) const {
  for (const auto& [n, v] : entetes)
    if (minuscules(n) == minuscules(nom)) return v;
  return {};
}

std::vector<std::string> ReponseHTTP::valeurs(std::string_view nom) const {
  std::vector<std::string> r;
  for (const auto& [n, v] : entetes)
    if (minuscules(n) == minuscules(nom)) r.push_back(v);
  return r;
}

bool ReponseHTTP::contient(std::string_view nom) const {
  return contientNom(entetes, nom);
}

ConnexionHTTP::ConnexionHTTP(int port, int delaiMs, int tailleReception) : port_(port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // The buffer size must be set before connect, because TCP settles its window scaling during the
  // handshake.
  if (tailleReception > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &tailleReception, sizeof tailleReception);
  changerDelai(delaiMs);
  sockaddr_in a = adresseLocale(port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fermer();
}

ConnexionHTTP::~ConnexionHTTP() {
  fermer();
}

void ConnexionHTTP::changerDelai(int delaiMs) {
  if (fd_ < 0) return;
  // 1500 ms becomes 1 s and 500000 µs; a delay of 0 means no timeout for the kernel.
  timeval t{delaiMs / 1000, (delaiMs % 1000) * 1000};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

void ConnexionHTTP::fermer() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ConnexionHTTP::envoyerOctets(std::string_view octets) {
  while (!octets.empty()) {
    if (fd_ < 0) return false;
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd_, octets.data(), octets.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ConnexionHTTP::envoyerRequete(std::string_view methode, std::string_view cible,
                                   const EntetesHTTP& entetes, std::string_view corps) {
  std::string r = std::string(methode) + " " + std::string(cible) + " HTTP/1.1\r\n";
  // Host and Content-Length are added only when the caller gave none, so a test can send its own
  // values, wrong ones included.
  if (!contientNom(entetes, "Host")) r += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (const auto& [n, v] : entetes) r += n + ": " + v + "\r\n";
  if (!corps.empty() && !contientNom(entetes, "Content-Length"))
    r += "Content-Length: " + std::to_string(corps.size()) + "\r\n";
  r += "\r\n";
  r.append(corps);
  return envoyerOctets(r);
}

// Adds whatever one recv yields; close, timeout and error all come back as false, and callers
// can't tell them apart.
bool ConnexionHTTP::remplir() {
  if (fd_ < 0) return false;
  char morceau[64 * 1024];
  while (true) {
    ssize_t n = ::recv(fd_, morceau, sizeof morceau, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    tampon_.append(morceau, static_cast<size_t>(n));
    return true;
  }
}

std::optional<std::string> ConnexionHTTP::ligne() {
  while (true) {
    size_t fin = tampon_.find("\r\n");
    if (fin != std::string::npos) {
      std::string l = tampon_.substr(0, fin);
      tampon_.erase(0, fin + 2);
      return l;
    }
    if (!remplir()) return std::nullopt;
  }
}

// All or nothing: on failure the bytes received so far stay in tampon_.
std::optional<std::string> ConnexionHTTP::prendre(size_t n) {
  while (tampon_.size() < n)
    if (!remplir()) return std::nullopt;
  std::string r = tampon_.substr(0, n);
  tampon_.erase(0, n);
  return r;
}

ReponseHTTP ConnexionHTTP::lireEntetes() {
  ReponseHTTP rep;
  auto etat = ligne();
  // Twelve characters is the length of "HTTP/1.1 200"; the code starts at offset 9.
  if (!etat || etat->size() < 12 || !etat->starts_with("HTTP/1.")) return rep;
  int statut = std::atoi(etat->c_str() + 9);
  while (true) {
    auto l = ligne();
    if (!l) return rep;
    if (l->empty()) break;
    size_t deuxPoints = l->find(':');
    if (deuxPoints == std::string::npos) return rep;
    rep.entetes.emplace_back(l->substr(0, deuxPoints), rogner(std::string_view(*l).substr(deuxPoints + 1)));
  }
  // Set only after the blank line, so a head cut short keeps the default status.
  rep.statut = statut;
  morceaux_ = minuscules(rep.entete("Transfer-Encoding")).find("chunked") != std::string::npos;
  flux_.clear();
  return rep;
}

bool ConnexionHTTP::lireMorceau(std::string& sortie, bool& dernier) {
  dernier = false;
  auto taille = ligne();
  if (!taille) return false;
  char* fin = nullptr;
  // strtoul stops at the first non-hex character, so a chunk extension is ignored: "1a;x" gives
  // 26.
  unsigned long n = std::strtoul(taille->c_str(), &fin, 16);
  if (fin == taille->c_str()) return false;
  if (n == 0) {
    // Fin du corps : les lignes de fin jusqu'à la ligne vide.
    while (true) {
      auto l = ligne();
      if (!l) return false;
      if (l->empty()) break;
    }
    dernier = true;
    return true;
  }
  auto octets = prendre(n);
  auto crlf = prendre(2);
  // An empty optional also differs from the string, so a missing line end fails here too; sortie
  // receives only complete chunks.
  if (!octets || crlf != "\r\n") return false;
  sortie += *octets;
  return true;
}

bool ConnexionHTTP::lireCorps(ReponseHTTP& rep, bool head) {
  if (head || rep.statut == 204 || rep.statut == 304 || (rep.statut >= 100 && rep.statut < 200)) return true;
  // Chunked framing is tested before Content-Length and wins when both are present.
  if (morceaux_) {
    bool dernier = false;
    while (!dernier)
      if (!lireMorceau(rep.corps, dernier)) return false;
    return true;
  }
  if (rep.contient("Content-Length")) {
    auto octets = prendre(std::strtoul(rep.entete("Content-Length").c_str(), nullptr, 10));
    if (!octets) return false;
    rep.corps = std::move(*octets);
    return true;
  }
  while (remplir()) {
  }
  rep.corps = std::move(tampon_);
  tampon_.clear();
  return true;
}

ReponseHTTP ConnexionHTTP::lireReponse(bool head) {
  ReponseHTTP rep = lireEntetes();
  // A body that fails to arrive resets the status, so callers need only test statut against 0.
  if (rep.statut != 0 && !lireCorps(rep, head)) rep.statut = 0;
  return rep;
}

std::optional<std::string> ConnexionHTTP::lireEvenementSSE() {
  while (true) {
    // Chunks and events don't line up: one event may span several chunks, or one chunk hold
    // several events, so text collects in flux_ and is cut at blank lines.
    size_t fin = flux_.find("\n\n");
    if (fin != std::string::npos) {
      std::string e = flux_.substr(0, fin);
      flux_.erase(0, fin + 2);
      return e;
    }
    if (morceaux_) {
      bool dernier = false;
      if (!lireMorceau(flux_, dernier) || dernier) return std::nullopt;
    } else {
      // Bytes that came along with the headers are used before reading more.
      if (tampon_.empty() && !remplir()) return std::nullopt;
      flux_ += tampon_;
      tampon_.clear();
    }
  }
}

std::optional<Json> donneesSSE(const std::optional<std::string>& evenement) {
  if (!evenement || !evenement->starts_with("data: ")) return std::nullopt;
  return decoder(std::string_view(*evenement).substr(6));
}

ReponseHTTP ConnexionHTTP::poigneeWS(std::string_view cible, const EntetesHTTP& entetes) {
  EntetesHTTP e = {{"Upgrade", "websocket"},
                   {"Connection", "Upgrade"},
                   {"Sec-WebSocket-Key", cleWS},
                   {"Sec-WebSocket-Version", "13"}};
  e.insert(e.end(), entetes.begin(), entetes.end());
  if (!envoyerRequete("GET", cible, e)) return {};
  ReponseHTTP rep = lireEntetes();
  // After 101 the following bytes are frames and must stay in tampon_ for lireTrameWS.
  if (rep.statut != 0 && rep.statut != 101 && !lireCorps(rep)) rep.statut = 0;
  return rep;
}

bool ConnexionHTTP::envoyerTrameWS(int code, std::string_view donnees) {
  std::string t;
  t += static_cast<char>(0x80 | (code & 0x0f));
  size_t n = donnees.size();
  // Lengths take three forms: 125 fits the byte itself, 300 is written as 126 then 01 2c, and
  // 65536 as 127 then eight bytes. The 0x80 bit announces the mask that RFC 6455 requires from
  // clients.
  if (n < 126) {
    t += static_cast<char>(0x80 | n);
  } else if (n < 65536) {
    t += static_cast<char>(0x80 | 126);
    t += static_cast<char>((n >> 8) & 0xff);
    t += static_cast<char>(n & 0xff);
  } else {
    t += static_cast<char>(0x80 | 127);
    for (int i = 7; i >= 0; --i) t += static_cast<char>((n >> (8 * i)) & 0xff);
  }
  const unsigned char masque[4] = {0x37, 0xfa, 0x21, 0x3d};
  for (unsigned char m : masque) t += static_cast<char>(m);
  for (size_t i = 0; i < n; ++i) t += static_cast<char>(donnees[i] ^ masque[i % 4]);
  return envoyerOctets(t);
}

TrameWS ConnexionHTTP::lireTrameWS() {
  TrameWS trame;
  auto tete = prendre(2);
  if (!tete) return trame;
  auto b0 = static_cast<unsigned char>((*tete)[0]), b1 = static_cast<unsigned char>((*tete)[1]);
  uint64_t n = b1 & 0x7f;
  if (n >= 126) {
    auto ext = prendre(n == 126 ? 2 : 8);
    if (!ext) return trame;
    n = 0;
    // Big-endian: 01 2c gives 1 * 256 + 44 = 300.
    for (char c : *ext) n = (n << 8) | static_cast<unsigned char>(c);
  }
  std::string masque;
  if (b1 & 0x80) {
    auto m = prendre(4);
    if (!m) return trame;
    masque = *m;
  }
  auto donnees = prendre(n);
  if (!donnees) return trame;
  if (!masque.empty())
    for (size_t i = 0; i < donnees->size(); ++i) (*donnees)[i] ^= masque[i % 4];
  trame.code = b0 & 0x0f;
  trame.donnees = std::move(*donnees);
  return trame;
}

bool ConnexionHTTP::muettePendant(int ms) {
  // Bytes already buffered count as noise, since poll sees only what is still in the socket.
  if (fd_ < 0 || !tampon_.empty() || !flux_.empty()) return false;
  pollfd p{fd_, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, ms);
  } while (n < 0 && errno == EINTR);
  // Only a full timeout counts as silence; a close by the peer also wakes poll and gives false.
  return n == 0;
}

bool ConnexionHTTP::attendreFermeture() {
  if (fd_ < 0) return true;
  char morceau[16 * 1024];
  while (true) {
    ssize_t n = ::recv(fd_, morceau, sizeof morceau, 0);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    // Au délai : toujours ouverte ; toute autre erreur : coupée.
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

ReponseHTTP requeteHTTP(int port, std::string_view methode, std::string_view cible,
                        const EntetesHTTP& entetes, std::string_view corps) {
  ConnexionHTTP c(port);
  EntetesHTTP e = entetes;
  // Asking for close lets a reply without a length end when the server hangs up.
  if (!contientNom(e, "Connection")) e.emplace_back("Connection", "close");
  if (!c.envoyerRequete(methode, cible, e, corps)) return {};
  return c.lireReponse(methode == "HEAD");
}

// Un port pris au hasard sous la plage éphémère du noyau (32768 et plus) : un
// port rendu par bind(0) peut être repris, avant que le serveur ne l'ouvre, par
// une des nombreuses connexions sortantes des tests qui tournent à côté.
int portLibre() {
  static thread_local std::mt19937 alea{std::random_device{}()};
  std::uniform_int_distribution<int> plage(20000, 32000);
  for (int essai = 0; essai < 200; ++essai) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const int port = plage(alea);
    sockaddr_in a = adresseLocale(port);
    // No SO_REUSEADDR here, so a port still in TIME-WAIT is passed over.
    const bool libre = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (libre) return port;
  }
  return 0;
}

PortPris::PortPris(int port) : port_(port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a = adresseLocale(port);
  // Comme l'écouteur du serveur : un port resté en TIME-WAIT compte pour libre.
  int un = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &un, sizeof un);
  // Listening matters: on Linux, SO_REUSEADDR on both sides would let a second bind succeed on a
  // port that is only bound.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

PortPris::~PortPris() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kyv::test
