#include "server/routeur.h"

#include <algorithm>
#include <vector>

#include "core/adresse.h"
#include "server/serveur.h"

namespace kyv {

namespace {

// Chaque segment ré-encodé : rien de ce que le chemin décodé portait (CR LF,
// "\", guillemets) ne ressort tel quel, et aucun segment ne commence par "/"
// ou "\", donc la cible ne commence jamais par "//" ni "/\" (autre site).
std::string encoderChemin(const std::string& propre) {
  std::string r;
  size_t i = 0;
  while (i < propre.size()) {
    size_t j = propre.find('/', i);
    if (j == std::string::npos) j = propre.size();
    r += encoderComposant(std::string_view(propre).substr(i, j - i));
    if (j < propre.size()) r += '/';
    i = j + 1;
  }
  return r;
}

std::string echapperHTML(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&')
      r += "&amp;";
    else if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else if (c == '"')
      r += "&quot;";
    else
      r += c;
  }
  return r;
}

bool controle(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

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
  // Un %0d%0a décodé irait jusque dans un en-tête : aucun chemin n'en a besoin.
  if (std::any_of(chemin.begin(), chemin.end(), controle)) return texteBrut(rep, 400, "Bad Request");
  if (req.methode != "CONNECT") {
    std::string propre = cheminPropre(chemin);
    if (propre != chemin) {
      // La requête arrive brute, sans caractère de contrôle ni blanc (l'analyseur les refuse).
      std::string cible = encoderChemin(propre);
      if (!req.requete.empty()) cible += "?" + req.requete;
      rep.entetes().definir("Location", cible);
      rep.entetes().definir("Content-Type", "text/html; charset=utf-8");
      rep.ecrire(301, "<a href=\"" + echapperHTML(cible) + "\">Moved Permanently</a>.\n\n");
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
