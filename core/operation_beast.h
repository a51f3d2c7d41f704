// Une opération asynchrone d'asio ou de Beast menée jusqu'au bout sur le fil
// appelant : les délais de Beast ne valent que pour les opérations asynchrones.
// Seuls les fichiers qui compilent Beast l'incluent.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace kyv {

// `lancer` reçoit le gestionnaire de fin ; l'io_context tourne jusqu'à ce
// qu'il n'ait plus rien à faire. Rend le code d'erreur de l'opération.
template <typename Lancer>
boost::beast::error_code executerOperation(boost::asio::io_context& ioc, Lancer lancer) {
  boost::beast::error_code resultat;
  lancer([&resultat](boost::beast::error_code ec, auto&&...) { resultat = ec; });
  ioc.restart();
  ioc.run();
  return resultat;
}

// Résolution bloquante d'un hôte et d'un port numérique ; `ec` dit l'échec.
using Resolution = std::function<boost::asio::ip::tcp::resolver::results_type(
    const std::string& hote, const std::string& port, boost::beast::error_code& ec)>;

// Celle du système (getaddrinfo).
inline boost::asio::ip::tcp::resolver::results_type resolutionSysteme(const std::string& hote,
                                                                      const std::string& port,
                                                                      boost::beast::error_code& ec) {
  // Un contexte seulement pour construire les résolveurs : jamais lancé, sans descripteur.
  static auto* contexte = new boost::asio::io_context();
  boost::asio::ip::tcp::resolver resolveur(*contexte);
  return resolveur.resolve(hote, port, boost::asio::ip::tcp::resolver::numeric_service, ec);
}

// Résolution d'un hôte et d'un port numérique avant `fin` ; rien quand elle
// échoue, ne trouve rien ou dépasse (`erreur` vaut alors beast::error::timeout).
// getaddrinfo ne s'interrompt pas : il tourne sur un fil à lui, laissé finir
// seul quand le délai passe, pour que l'appelant ne l'attende jamais au-delà.
inline std::optional<boost::asio::ip::tcp::resolver::results_type> resoudreAvant(
    const std::string& hote, const std::string& port, std::chrono::steady_clock::time_point fin,
    boost::beast::error_code* erreur = nullptr, const Resolution& resoudre = resolutionSysteme) {
  using Resultats = boost::asio::ip::tcp::resolver::results_type;
  struct Attente {
    std::mutex mu;
    std::condition_variable cv;
    bool fini = false;
    boost::beast::error_code ec;
    Resultats adresses;
  };
  auto a = std::make_shared<Attente>();
  try {
    std::thread([a, hote, port, resoudre] {
      boost::beast::error_code ec;
      Resultats r = resoudre(hote, port, ec);
      std::lock_guard<std::mutex> l(a->mu);
      a->ec = ec;
      a->adresses = std::move(r);
      a->fini = true;
      a->cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    if (erreur) *erreur = e.code();
    return std::nullopt;
  }
  std::unique_lock<std::mutex> l(a->mu);
  if (!a->cv.wait_until(l, fin, [&] { return a->fini; })) {
    if (erreur) *erreur = boost::beast::error::timeout;
    return std::nullopt;
  }
  if (!a->ec && a->adresses.empty()) a->ec = boost::asio::error::host_not_found;
  if (erreur) *erreur = a->ec;
  if (a->ec) return std::nullopt;
  return a->adresses;
}

}  // namespace kyv
