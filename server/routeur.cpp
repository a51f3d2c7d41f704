#include "server/routeur.h"

#include <vector>

namespace kyv {

std::string cheminPropre(const std::string& p) {
  if (p.empty()) return "/";
  std::vector<std::string> pile;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string seg = p.substr(i, j - i);
    if (seg == "..") {
      if (!pile.empty()) pile.pop_back();
    } else if (!seg.empty() && seg != ".") {
      pile.push_back(seg);
    }
    i = j + 1;
  }
  std::string r;
  for (const auto& s : pile) r += "/" + s;
  if (r.empty()) r = "/";
  // Un "/" final garde la forme de dossier.
  if (p.back() == '/' && r != "/") r += "/";
  return r;
}

void Routeur::ajouter(const std::string& motif, Gestionnaire g) { motifs_[motif] = std::move(g); }

void Routeur::servir(Reponse& rep, const Requete& req) const {
  const std::string& chemin = req.chemin.empty() ? std::string("/") : req.chemin;
  if (req.methode != "CONNECT") {
    std::string propre = cheminPropre(chemin);
    if (propre != chemin) {
      std::string cible = propre;
      if (!req.requete.empty()) cible += "?" + req.requete;
      rep.entetes().definir("Location", cible);
      rep.entetes().definir("Content-Type", "text/html; charset=utf-8");
      rep.ecrire(301, "<a href=\"" + cible + "\">Moved Permanently</a>.\n\n");
      return;
    }
  }
  const Gestionnaire* choisi = nullptr;
  size_t longueur = 0;
  for (const auto& [motif, g] : motifs_) {
    bool ok = motif.back() == '/' ? chemin.compare(0, motif.size(), motif) == 0 : chemin == motif;
    if (ok && motif.size() >= longueur) {
      choisi = &g;
      longueur = motif.size();
    }
  }
  if (!choisi) {
    auto it = motifs_.find("/");
    if (it == motifs_.end()) {
      rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
      rep.entetes().definir("X-Content-Type-Options", "nosniff");
      rep.ecrire(404, "404 page not found\n");
      return;
    }
    choisi = &it->second;
  }
  (*choisi)(rep, req);
}

}  // namespace kyv
