// Faux périphérique de son : note chaque commande (avec son fil) et fait durer
// un son `durees[chemin]` ms sur l'horloge du processus (sans durée : jusqu'à
// finir() ou arreter()).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/horloge.h"
#include "platform/son.h"

namespace kyv::test {

class FauxSon : public plateforme::Son {
 public:
  struct Commande {
    std::string quoi;  // "ouvrir", "volume", "jouer", "arreter", "fermer"
    std::string alias;
    std::string detail;  // chemin, niveau
    int64_t instant;
    std::thread::id fil;
  };

  bool ouvrir(const std::string& alias, const std::string& chemin) override {
    std::lock_guard<std::mutex> g(mu);
    noter("ouvrir", alias, chemin);
    if (illisibles.count(chemin) || ouverts_.count(alias)) return false;
    ouverts_[alias] = Etat{chemin};
    return true;
  }
  bool volume(const std::string& alias, int niveau) override {
    std::lock_guard<std::mutex> g(mu);
    noter("volume", alias, std::to_string(niveau));
    return ouverts_.count(alias) > 0;
  }
  bool jouer(const std::string& alias) override {
    std::lock_guard<std::mutex> g(mu);
    noter("jouer", alias, "");
    auto it = ouverts_.find(alias);
    if (it == ouverts_.end() || injouables.count(it->second.chemin)) return false;
    it->second.joue = true;
    it->second.debut = horloge().maintenant();
    return true;
  }
  void arreter(const std::string& alias) override {
    std::lock_guard<std::mutex> g(mu);
    noter("arreter", alias, "");
    if (auto it = ouverts_.find(alias); it != ouverts_.end()) it->second.joue = false;
  }
  bool joue(const std::string& alias) override {
    std::lock_guard<std::mutex> g(mu);
    fils.insert(std::this_thread::get_id());
    return actif(alias);
  }
  void fermer(const std::string& alias) override {
    std::lock_guard<std::mutex> g(mu);
    noter("fermer", alias, "");
    ouverts_.erase(alias);
  }

  // Le son de l'alias se termine de lui-même.
  void finir(const std::string& alias) {
    std::lock_guard<std::mutex> g(mu);
    if (auto it = ouverts_.find(alias); it != ouverts_.end()) it->second.joue = false;
  }
  // Alias qui jouent en ce moment.
  std::vector<std::string> enCours() {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::string> r;
    for (const auto& [alias, e] : ouverts_)
      if (actif(alias)) r.push_back(alias);
    return r;
  }
  std::vector<Commande> journal() {
    std::lock_guard<std::mutex> g(mu);
    return commandes;
  }
  // "quoi alias" de chaque commande, hors volume, dans l'ordre.
  std::vector<std::string> suite() {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::string> r;
    for (const auto& c : commandes)
      if (c.quoi != "volume") r.push_back(c.quoi + " " + c.alias);
    return r;
  }

  std::mutex mu;
  std::set<std::string> illisibles;  // chemins que ouvrir() refuse
  std::set<std::string> injouables;  // chemins que jouer() refuse
  std::map<std::string, int64_t> durees;
  std::vector<Commande> commandes;
  std::set<std::thread::id> fils;  // fils qui ont parlé au périphérique

 private:
  struct Etat {
    std::string chemin;
    bool joue = false;
    int64_t debut = 0;
  };
  void noter(const std::string& quoi, const std::string& alias, const std::string& detail) {
    commandes.push_back({quoi, alias, detail, horloge().maintenant(), std::this_thread::get_id()});
    fils.insert(std::this_thread::get_id());
  }
  bool actif(const std::string& alias) {  // mu tenu
    auto it = ouverts_.find(alias);
    if (it == ouverts_.end() || !it->second.joue) return false;
    auto d = durees.find(it->second.chemin);
    return d == durees.end() || horloge().maintenant() < it->second.debut + d->second;
  }
  std::map<std::string, Etat> ouverts_;
};

}  // namespace kyv::test
