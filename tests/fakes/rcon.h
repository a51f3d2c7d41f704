// Faux serveur RCON de Minecraft sur 127.0.0.1 : vérifie le mot de passe du
// paquet d'identification (id -1 quand il est faux), note les commandes et y
// répond. Modes de panne : muet (la connexion s'établit, rien ne répond) et
// taille d'en-tête forcée dans la réponse à l'identification. Un fil par faux.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kyv::test {

class FauxRCON {
 public:
  struct Options {
    bool muet = false;        // l'écoute n'accepte rien : le noyau établit, personne ne répond
    int32_t tailleLogin = 0;  // non nul : la réponse à l'identification annonce cette taille
  };

  explicit FauxRCON(std::string motDePasse) : FauxRCON(std::move(motDePasse), Options{}) {}
  FauxRCON(std::string motDePasse, Options o) : motDePasse_(std::move(motDePasse)), o_(o) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    accepteur_.open(tcp::v4());
    accepteur_.set_option(tcp::acceptor::reuse_address(true));
    accepteur_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    accepteur_.listen();
    port_ = accepteur_.local_endpoint().port();
    if (!o_.muet) asio::co_spawn(ioc_, accepter(), asio::detached);
    fil_ = std::thread([this] {
      auto garde = boost::asio::make_work_guard(ioc_);
      ioc_.run();
    });
  }

  ~FauxRCON() {
    boost::asio::post(ioc_, [this] {
      boost::system::error_code ignore;
      accepteur_.close(ignore);
      for (auto& w : sockets_)
        if (auto s = w.lock()) s->close(ignore);
      ioc_.stop();
    });
    fil_.join();
  }
  FauxRCON(const FauxRCON&) = delete;
  FauxRCON& operator=(const FauxRCON&) = delete;

  int port() const { return port_; }
  // Corps des paquets de commande reçus après une identification réussie.
  std::vector<std::string> commandes() const {
    std::lock_guard<std::mutex> g(mu_);
    return commandes_;
  }
  // Mots de passe essayés.
  std::vector<std::string> identifications() const {
    std::lock_guard<std::mutex> g(mu_);
    return identifications_;
  }

  // Un paquet tel que le protocole l'écrit (indépendant du client).
  static std::string paquet(int32_t id, int32_t type, const std::string& corps, int32_t taille = 0) {
    std::string s;
    auto ajouter = [&s](int32_t v) {
      for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
    };
    ajouter(taille ? taille : static_cast<int32_t>(corps.size() + 10));
    ajouter(id);
    ajouter(type);
    s += corps;
    s.append(2, '\0');
    return s;
  }

 private:
  using tcp = boost::asio::ip::tcp;

  static int32_t lire32(const unsigned char* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
  }

  boost::asio::awaitable<void> accepter() {
    namespace asio = boost::asio;
    while (true) {
      boost::system::error_code ec;
      auto s = co_await accepteur_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      auto sock = std::make_shared<tcp::socket>(std::move(s));
      sockets_.push_back(sock);
      asio::co_spawn(ioc_, session(sock), asio::detached);
    }
  }

  boost::asio::awaitable<void> session(std::shared_ptr<tcp::socket> s) {
    namespace asio = boost::asio;
    bool identifie = false;
    try {
      while (true) {
        unsigned char entete[4];
        co_await asio::async_read(*s, asio::buffer(entete), asio::use_awaitable);
        int32_t taille = lire32(entete);
        if (taille < 10 || taille > 4096) co_return;
        std::string reste(static_cast<size_t>(taille), '\0');
        co_await asio::async_read(*s, asio::buffer(reste), asio::use_awaitable);
        auto p = reinterpret_cast<const unsigned char*>(reste.data());
        int32_t id = lire32(p), type = lire32(p + 4);
        std::string corps = reste.substr(8, reste.size() - 10);
        std::string reponse;
        if (type == 3) {
          {
            std::lock_guard<std::mutex> g(mu_);
            identifications_.push_back(corps);
          }
          identifie = corps == motDePasse_;
          // Minecraft répond par un paquet de type 2, id -1 quand le mot de passe est faux.
          reponse = paquet(identifie ? id : -1, 2, "", o_.tailleLogin);
        } else if (type == 2 && identifie) {
          {
            std::lock_guard<std::mutex> g(mu_);
            commandes_.push_back(corps);
          }
          reponse = paquet(id, 0, "Il y a 0 joueur sur 20 : ");
        } else {
          co_return;
        }
        co_await asio::async_write(*s, asio::buffer(reponse), asio::use_awaitable);
      }
    } catch (const std::exception&) {
      // Le client a fermé.
    }
  }

  std::string motDePasse_;
  Options o_;
  boost::asio::io_context ioc_;
  tcp::acceptor accepteur_{ioc_};
  int port_ = 0;
  std::thread fil_;
  std::list<std::weak_ptr<tcp::socket>> sockets_;  // sur le fil du faux

  mutable std::mutex mu_;
  std::vector<std::string> commandes_;
  std::vector<std::string> identifications_;
};

}  // namespace kyv::test
