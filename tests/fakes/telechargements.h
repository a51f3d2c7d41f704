// Faux site de téléchargement sur 127.0.0.1 (sur ServeurFactice) : sert sous
// /telechargements/ les fichiers d'un dossier du test ; un "<nom>.sig" absent
// du dossier est la signature de "<nom>" par la clé du test. Par fichier, un
// état et une forme de corps choisis (coupé, allongé, sans fin, bloqué) ; chaque
// requête reçue est gardée avec sa requête et ses en-têtes. Les fils des
// connexions ne touchent que l'état partagé : un corps sans fin ou bloqué
// s'arrête quand le client part ou quand le faux disparaît.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "aides/cle_signature.h"
#include "aides/dossier_temporaire.h"
#include "aides/serveur_factice.h"
#include "core/fichiers.h"
#include "server/connexion_beast.h"

namespace kyv::test {

class FauxTelechargements {
 public:
  enum class Corps {
    Entier,        // Content-Length exact
    SansLongueur,  // la fin du corps est la fermeture
    Coupe,         // Content-Length du fichier entier, `ecart` octets de moins, puis fermeture
    Allonge,       // `ecart` octets de plus que le Content-Length annoncé
    SansFin,       // sans longueur, des octets tant que le client lit
    Bloque,        // Content-Length entier, la moitié du fichier, puis plus rien
    Lent,          // Content-Length entier, par morceaux de `ecart` octets espacés de 20 ms
  };
  struct Service {
    int statut = 200;
    Corps corps = Corps::Entier;
    size_t ecart = 1;
  };

  explicit FauxTelechargements(CleSignature cle = {})
      : etat_(std::make_shared<Etat>(std::move(cle), dossier_.chemin())),
        serveur_([e = etat_](Reponse& rep, const Requete& req) { e->repondre(rep, req); }) {}
  ~FauxTelechargements() { etat_->arret = true; }
  FauxTelechargements(const FauxTelechargements&) = delete;
  FauxTelechargements& operator=(const FauxTelechargements&) = delete;

  // "http://127.0.0.1:<port>/telechargements", sans "/" final.
  std::string base() const { return serveur_.url("/telechargements"); }
  std::string url(const std::string& nom) const { return base() + "/" + nom; }
  int port() const { return serveur_.port(); }
  const CleSignature& cle() const { return etat_->cle; }
  const std::string& dossier() const { return dossier_.chemin(); }

  // La signature se fait ici, sur le fil du test : celui d'une connexion, détaché,
  // peut encore vivre à la fin du processus avec l'état d'OpenSSL qu'elle lui donne.
  // Les gros fichiers (paquets, pas des fiches) gardent la signature à la demande.
  void deposer(const std::string& nom, std::string_view octets) {
    {
      std::optional<std::string> signature;
      if (octets.size() <= (1u << 20)) signature = etat_->cle.signer(octets);
      std::lock_guard<std::mutex> l(etat_->mu);
      if (signature)
        etat_->signatures[nom] = {std::string(octets), std::move(*signature)};
      else
        etat_->signatures.erase(nom);
    }
    ecrireFichier(dossier_ / nom, octets);
  }
  void servir(const std::string& nom, Service s) {
    std::lock_guard<std::mutex> l(etat_->mu);
    etat_->services[nom] = s;
  }
  std::vector<Requete> recues() const {
    std::lock_guard<std::mutex> l(etat_->mu);
    return etat_->recues;
  }

 private:
  struct Etat {
    Etat(CleSignature c, std::string d) : cle(std::move(c)), dossier(std::move(d)) {}

    void repondre(Reponse& rep, const Requete& req) {
      Service s;
      const std::string prefixe = "/telechargements/";
      std::string nom = req.chemin.starts_with(prefixe) ? req.chemin.substr(prefixe.size()) : "";
      {
        std::lock_guard<std::mutex> l(mu);
        recues.push_back(req);
        if (auto it = services.find(nom); it != services.end()) s = it->second;
      }
      std::optional<std::string> contenu;
      if (!nom.empty() && nom.find('/') == std::string::npos) {
        contenu = lireFichier(dossier + "/" + nom);
        if (!contenu && nom.ends_with(".sig")) {
          const std::string docNom = nom.substr(0, nom.size() - 4);
          if (auto doc = lireFichier(dossier + "/" + docNom)) {
            {
              std::lock_guard<std::mutex> l(mu);
              auto it = signatures.find(docNom);
              if (it != signatures.end() && it->second.first == *doc) contenu = it->second.second;
            }
            if (!contenu) contenu = cle.signer(*doc);
          }
        }
      }
      if (!contenu && s.statut == 200) return rep.ecrire(404, "404 page not found\n");
      std::string corps = contenu.value_or(raisonStatut(s.statut));
      ConnexionFlux* c = rep.connexion();
      if (s.corps == Corps::Entier || !c) return rep.ecrire(s.statut, std::move(corps));
      rep.marquerReprise();
      envoyerBrut(*c, s, corps);
    }

    void envoyerBrut(ConnexionFlux& c, const Service& s, const std::string& corps) {
      const int fd = c.fd;
      auto ecrire = [&](std::string_view octets) {
        while (!octets.empty() && !arret) {
          ssize_t n = ::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;
          octets.remove_prefix(static_cast<size_t>(n));
        }
        return !arret;
      };
      std::string tete = "HTTP/1.1 " + std::to_string(s.statut) + " " + raisonStatut(s.statut) +
                         "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
      const bool longueur = s.corps != Corps::SansLongueur && s.corps != Corps::SansFin;
      const size_t annonce =
          s.corps == Corps::Allonge ? corps.size() - std::min(s.ecart, corps.size()) : corps.size();
      if (longueur) tete += "Content-Length: " + std::to_string(annonce) + "\r\n";
      if (!ecrire(tete + "\r\n")) return;
      switch (s.corps) {
        case Corps::Entier:
        case Corps::SansLongueur:
        case Corps::Allonge:
          ecrire(corps);
          break;
        case Corps::Coupe:
          ecrire(std::string_view(corps).substr(0, corps.size() - std::min(s.ecart, corps.size())));
          break;
        case Corps::SansFin: {
          const std::string bloc(64 * 1024, 'x');
          while (ecrire(bloc)) {
          }
          break;
        }
        case Corps::Lent:
          for (size_t i = 0; i < corps.size(); i += std::max<size_t>(s.ecart, 1)) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!ecrire(std::string_view(corps).substr(i, std::max<size_t>(s.ecart, 1)))) break;
          }
          break;
        case Corps::Bloque:
          if (!ecrire(std::string_view(corps).substr(0, corps.size() / 2))) break;
          // Plus rien ne part tant que le client reste ; son départ ferme la connexion.
          while (!arret) {
            pollfd p{fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 50) != 0) break;
          }
          break;
      }
      ::shutdown(fd, SHUT_RDWR);
    }

    const CleSignature cle;
    const std::string dossier;
    std::atomic<bool> arret{false};
    mutable std::mutex mu;
    std::vector<Requete> recues;
    std::map<std::string, Service> services;
    std::map<std::string, std::pair<std::string, std::string>> signatures;  // nom → (octets, signature)
  };

  DossierTemporaire dossier_;
  std::shared_ptr<Etat> etat_;
  // En dernier : son fil répond dès sa construction.
  ServeurFactice serveur_;
};

}  // namespace kyv::test
