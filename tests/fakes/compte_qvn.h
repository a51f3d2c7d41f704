// Faux service de comptes QVN sur 127.0.0.1 : garde chaque appel (méthode,
// chemin, en-têtes, corps), range les enveloppes de partage sous un code et
// les rend à la lecture ; un test peut scripter la réponse de tout chemin.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "aides/serveur_factice.h"
#include "core/json.h"
#include "server/ecouteur.h"
#include "server/http.h"
#include "server/serveur.h"

namespace kyv::test {

class FauxCompteQVN {
 public:
  struct Appel {
    std::string methode;
    std::string chemin;
    Entetes entetes;
    std::string corps;
  };
  // Réponse scriptée d'un chemin ; elle passe avant le partage.
  using Script = std::function<void(Reponse&, const Requete&)>;

  FauxCompteQVN() : serveur_([this](Reponse& r, const Requete& q) { recevoir(r, q); }) {}

  std::string base() const { return serveur_.base(); }

  void scripter(const std::string& chemin, Script s) {
    std::lock_guard<std::mutex> g(mu_);
    scripts_[chemin] = std::move(s);
  }
  // Une réponse JSON fixe (statut, corps) pour ce chemin.
  void scripter(const std::string& chemin, int statut, const Json& corps) {
    scripter(chemin, [statut, corps](Reponse& r, const Requete&) {
      r.entetes().definir("Content-Type", "application/json");
      r.ecrire(statut, corps.dump());
    });
  }
  // Range une enveloppe sous un code choisi (paquet étranger, par exemple).
  void poserEnveloppe(const std::string& code, const Json& enveloppe) {
    std::lock_guard<std::mutex> g(mu_);
    enveloppes_[code] = enveloppe.dump();
  }
  // L'enveloppe rangée sous ce code, décodée ; null quand le code est inconnu.
  Json enveloppe(const std::string& code) const {
    std::lock_guard<std::mutex> g(mu_);
    auto it = enveloppes_.find(code);
    return it == enveloppes_.end() ? Json() : Json::parse(it->second, nullptr, false);
  }
  std::vector<Appel> appels() const {
    std::lock_guard<std::mutex> g(mu_);
    return appels_;
  }
  std::vector<Appel> appels(const std::string& chemin) const {
    std::vector<Appel> r;
    for (const Appel& a : appels())
      if (a.chemin == chemin) r.push_back(a);
    return r;
  }

  // Une adresse où rien n'écoute : le service éteint.
  static std::string adresseEteinte() {
    std::string erreur;
    auto e = Ecouteur::ouvrir(0, &erreur);
    int port = e ? e->port() : 1;
    e.reset();
    return "http://127.0.0.1:" + std::to_string(port);
  }

 private:
  void recevoir(Reponse& rep, const Requete& q) {
    Script s;
    {
      std::lock_guard<std::mutex> g(mu_);
      appels_.push_back({q.methode, q.chemin, q.entetes, q.corps});
      if (auto it = scripts_.find(q.chemin); it != scripts_.end()) s = it->second;
    }
    if (s) return s(rep, q);
    // Les enveloppes restent en texte : un paquet de 20 Mio n'est ni décodé ni réencodé ici.
    if (q.chemin == "/api/partage/creer" && q.corps.starts_with("{")) {
      std::string code;
      {
        std::lock_guard<std::mutex> g(mu_);
        code = "PQ" + std::to_string(1000 + enveloppes_.size());
        enveloppes_[code] = q.corps;
      }
      return repondre(rep, Json{{"code", code}, {"expire", "2027-03-27"}});
    }
    Json corps = Json::parse(q.corps, nullptr, false);
    if (q.chemin == "/api/partage/lire" && corps.is_object()) {
      std::lock_guard<std::mutex> g(mu_);
      auto it = enveloppes_.find(corps.value("code", ""));
      if (it == enveloppes_.end()) return erreur(rep, 404, "code inconnu");
      rep.entetes().definir("Content-Type", "application/json");
      return rep.ecrire(200, it->second);
    }
    erreur(rep, 404, "inconnu");
  }

  mutable std::mutex mu_;
  std::vector<Appel> appels_;
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::string> enveloppes_;  // code → enveloppe en JSON
  // En dernier : son fil appelle recevoir() dès sa construction.
  ServeurFactice serveur_;
};

}  // namespace kyv::test
