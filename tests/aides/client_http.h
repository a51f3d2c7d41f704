// Client HTTP/1.1 de test, bloquant, sur des sockets POSIX vers 127.0.0.1 :
// en-têtes libres, cible envoyée telle quelle (aucune normalisation), réponse
// entière (Content-Length ou chunked), flux SSE lus au fur et à mesure,
// poignée de main et trames WebSocket. Chaque lecture attend au plus le délai
// de réception. Une connexion n'est utilisée que par un fil à la fois.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace kyv::test {

using EntetesHTTP = std::vector<std::pair<std::string, std::string>>;

struct ReponseHTTP {
  int statut = 0;  // 0 : rien de lisible (délai, fermeture, réponse mal formée)
  EntetesHTTP entetes;
  std::string corps;

  // Première valeur du nom (sans la casse), "" si absent.
  std::string entete(std::string_view nom) const;
  std::vector<std::string> valeurs(std::string_view nom) const;
  bool contient(std::string_view nom) const;
};

// Codes de trame WebSocket.
enum CodeWS { wsTexte = 1, wsBinaire = 2, wsFermeture = 8, wsPing = 9, wsPong = 10 };

struct TrameWS {
  int code = -1;  // -1 : rien lu (délai ou fermeture)
  std::string donnees;
};

class ConnexionHTTP {
 public:
  // `tailleReception` > 0 : SO_RCVBUF posé avant connect, pour un lecteur qui traîne.
  explicit ConnexionHTTP(int port, int delaiMs = 5000, int tailleReception = 0);
  ~ConnexionHTTP();
  ConnexionHTTP(const ConnexionHTTP&) = delete;
  ConnexionHTTP& operator=(const ConnexionHTTP&) = delete;

  bool ouverte() const { return fd_ >= 0; }
  int port() const { return port_; }
  void changerDelai(int delaiMs);

  // Host vaut 127.0.0.1:<port> sauf s'il est dans `entetes`.
  bool envoyerRequete(std::string_view methode, std::string_view cible, const EntetesHTTP& entetes = {},
                      std::string_view corps = {});
  bool envoyerOctets(std::string_view octets);

  // Ligne d'état et en-têtes.
  ReponseHTTP lireEntetes();
  // Corps selon Content-Length, chunked ou jusqu'à la fermeture ; `head` : aucun.
  bool lireCorps(ReponseHTTP& rep, bool head = false);
  ReponseHTTP lireReponse(bool head = false);

  // Prochain événement d'un flux SSE (après lireEntetes), sans la ligne vide
  // qui le termine ; std::nullopt au délai ou à la fin du flux.
  std::optional<std::string> lireEvenementSSE();

  // Poignée de main WebSocket ; en cas de refus, le corps est lu.
  ReponseHTTP poigneeWS(std::string_view cible, const EntetesHTTP& entetes = {});
  // Trame masquée, comme l'envoie un navigateur.
  bool envoyerTrameWS(int code, std::string_view donnees);
  TrameWS lireTrameWS();

  // Vrai quand rien n'arrive pendant `ms` et que la connexion reste ouverte.
  bool muettePendant(int ms);
  // Lit et jette jusqu'à la fermeture par le serveur ; faux au délai.
  bool attendreFermeture();
  void fermer();

 private:
  bool remplir();
  std::optional<std::string> ligne();
  std::optional<std::string> prendre(size_t n);
  bool lireMorceau(std::string& sortie, bool& dernier);

  int fd_ = -1;
  int port_ = 0;
  std::string tampon_;     // octets reçus pas encore consommés
  bool morceaux_ = false;  // corps du flux courant en chunked
  std::string flux_;       // corps décodé du flux courant, pas encore rendu
};

// JSON de la ligne "data: " d'un événement SSE, std::nullopt sans elle ou mal formé.
std::optional<Json> donneesSSE(const std::optional<std::string>& evenement);

// Une requête sur une connexion neuve, fermée ensuite.
ReponseHTTP requeteHTTP(int port, std::string_view methode, std::string_view cible,
                        const EntetesHTTP& entetes = {}, std::string_view corps = {});

// Port que le noyau donne libre (lié au port 0 puis relâché).
int portLibre();

// Tient un port de 127.0.0.1 en écoute tant qu'il vit.
class PortPris {
 public:
  explicit PortPris(int port);
  ~PortPris();
  PortPris(const PortPris&) = delete;
  PortPris& operator=(const PortPris&) = delete;
  bool pris() const { return fd_ >= 0; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace kyv::test
