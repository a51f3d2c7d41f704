// Petits clients TCP des mesures : connexion à 127.0.0.1, envoi complet,
// lecture jusqu'à une marque.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kyv::banc {

inline int connecter(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  int un = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
  return fd;
}

inline void envoyerTout(int fd, const std::string& s) {
  size_t fait = 0;
  while (fait < s.size()) {
    ssize_t n = ::send(fd, s.data() + fait, s.size() - fait, MSG_NOSIGNAL);
    if (n <= 0) return;
    fait += static_cast<size_t>(n);
  }
}

// Lit jusqu'à trouver `fin` ; renvoie ce qui a été lu.
inline std::string lireJusqua(int fd, const std::string& fin) {
  std::string r;
  char b[4096];
  while (r.find(fin) == std::string::npos) {
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    if (n <= 0) break;
    r.append(b, static_cast<size_t>(n));
  }
  return r;
}

// Poignée de main WebSocket d'une page d'overlay (clé fixe).
inline std::string demandeWS(const std::string& cible, int port) {
  return "GET " + cible + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

}  // namespace kyv::banc
