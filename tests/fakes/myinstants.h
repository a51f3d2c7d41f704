// Faux MyInstants sur 127.0.0.1, qui garde chaque requête reçue :
// - /fr/index/fr/?page=1 et 2 (la première renvoie à la seconde), 404 au-delà ;
// - /fr/search/?name=...&page=1 : une page de résultats pour tout nom, 404 au-delà,
//   et 500 pour le nom "panne" ;
// - les sons /media/sounds/ : court.mp3 (150 octets), applause.mp3, Bravo.MP3 et
//   cloche.flac (1 Kio), enorme.mp3 (16 Mio), renvoi.mp3 (302 vers applause.mp3),
//   404 pour les autres.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "aides/serveur_factice.h"
#include "server/http.h"

namespace kyv::test {

// Serves a small sound site from memory so that index reading, search and downloads can be tested
// locally. Each request is first recorded, then goes to the test's own responder if one is set,
// otherwise to servirParDefaut(), which picks a page, a redirect, a generated sound or an error by
// path. The server thread and the test share the request list and the responder, both guarded by
// mu_. The default answers and page builders are static and hold no state, so a custom responder
// can handle one path and pass the rest on to them.
class FauxMyinstants {
 public:
  using Repondeur = std::function<void(Reponse&, const Requete&)>;

  FauxMyinstants() : serveur_([this](Reponse& r, const Requete& q) { recevoir(r, q); }) {}

  std::string base() const { return serveur_.base(); }
  std::string url(const std::string& cible) const { return serveur_.url(cible); }
  int port() const { return serveur_.port(); }

  std::vector<Requete> recus() const {
    // Returns a copy, so the caller can go through it while the server thread keeps adding
    // requests.
    std::lock_guard<std::mutex> g(mu_);
    return recus_;
  }
  // Les cibles reçues (chemin et requête), dans l'ordre.
  std::vector<std::string> cibles() const {
    std::vector<std::string> c;
    for (const Requete& r : recus()) c.push_back(r.cible);
    return c;
  }
  // Remplace les réponses du site ; `servirParDefaut` reste appelable.
  void repondre(Repondeur r) {
    // Applies to requests received from now on; one already being answered keeps the responder it
    // copied. An empty function brings the default site back.
    std::lock_guard<std::mutex> g(mu_);
    repondeur_ = std::move(r);
  }

  // Les octets d'un son de cette taille (un en-tête ID3 puis un motif).
  static std::string son(size_t taille) {
    std::string s(taille, '\0');
    // The content depends on the size alone, so a test can call son() again to compare a download,
    // and sounds of equal size are identical. For 150 bytes it starts with ID3, then d at index 3,
    // up to w at index 22, and a again at 23.
    for (size_t i = 0; i < taille; ++i) s[i] = static_cast<char>('a' + i % 23);
    // The minimum keeps tiny sizes exact: son(2) gives ID, where a full three-byte header would
    // lengthen the string.
    s.replace(0, std::min<size_t>(3, taille), std::string_view("ID3").substr(0, std::min<size_t>(3, taille)));
    return s;
  }

  static void servirParDefaut(Reponse& rep, const Requete& req) {
    const std::string page = req.parametre("page");
    if (req.chemin == "/fr/index/fr/") {
      if (page == "1") return pageHTML(rep, pageIndex1());
      if (page == "2") return pageHTML(rep, pageIndex2());
      return rep.ecrire(404, "<html>Page introuvable</html>");
    }
    if (req.chemin == "/fr/search/") {
      // Tested before the page number, so this name fails with a 500 on any page.
      if (req.parametre("name") == "panne") return rep.ecrire(500, "panne");
      if (page == "1") return pageHTML(rep, pageRecherche());
      return rep.ecrire(404, "<html>Page introuvable</html>");
    }
    if (req.chemin == "/media/sounds/renvoi.mp3") {
      // The location is a path without a host, which the client must resolve against the address
      // it asked. Following it makes a second recorded request.
      rep.entetes().definir("Location", "/media/sounds/applause.mp3");
      return rep.ecrire(302, "");
    }
    // The comparison is exact, case included, so Bravo.MP3 answers and bravo.mp3 gets a 404.
    // boom.mp3 appears on the first index page but not here, so downloading it fails. cloche.flac
    // is also sent as audio/mpeg, whatever its extension says.
    for (const auto& [chemin, taille] :
         std::vector<std::pair<std::string, size_t>>{{"/media/sounds/court.mp3", 150},
                                                     {"/media/sounds/applause.mp3", 1024},
                                                     {"/media/sounds/Bravo.MP3", 1024},
                                                     {"/media/sounds/cloche.flac", 1024},
                                                     {"/media/sounds/enorme.mp3", 16u * 1024 * 1024}})
      if (req.chemin == chemin) {
        rep.entetes().definir("Content-Type", "audio/mpeg");
        return rep.ecrire(200, son(taille));
      }
    rep.ecrire(404, "introuvable");
  }

  // Deux liens vers applause.mp3, un titre échappé, un son sans titre, un titre à rogner.
  static std::string pageIndex1() {
    // The html delimiter of the raw string is needed: the onclick attributes contain a closing
    // parenthesis followed by a quote, which would end a plain raw string. The entities &amp; and
    // &#224; stand for & and à, and the line breaks around the last title must be trimmed by the
    // reader.
    return R"html(<!doctype html><html lang="fr"><body><div id="instants_container">
<div class="instant">
  <button class="small-button" onclick="play('/media/sounds/applause.mp3', 'loader-1', 'applause-1')" title="Jouer Applaudissements"></button>
  <a href="/fr/instant/applaudissements-1/" class="instant-link link-secondary">Applaudissements</a>
</div>
<div class="instant">
  <button class="small-button" onclick="play('/media/sounds/Bravo.MP3', 'loader-2', 'bravo-2')"></button>
  <a href="/fr/instant/bravo-2/" class="instant-link link-secondary">Bravo &amp; merci</a>
</div>
<div class="instant">
  <button class="small-button" onclick="play('/media/sounds/applause.mp3', 'loader-3', 'applause-3')"></button>
  <a href="/fr/instant/applaudissements-3/" class="instant-link link-secondary">Applaudissements encore</a>
</div>
<div class="instant">
  <button class="small-button" onclick="play('/media/sounds/boom.mp3', 'loader-4', 'boom-4')"></button>
  <a href="/fr/instant/boom-4/" class="instant-link link-secondary"> </a>
</div>
<div class="instant">
  <button class="small-button" onclick="play('/media/sounds/cloche.flac', 'loader-5', 'cloche-5')"></button>
  <a href="/fr/instant/cloche-5/" class="instant-link">
     Cloche &#224; vache
  </a>
</div>
</div>
<a href="/fr/index/fr/?page=2" class="next">Suivant</a>
</body></html>)html";
  }

  static std::string pageIndex2() {
    // Holds the two size extremes, 150 bytes and 16 MiB, and a named entity where page 1 has a
    // numeric one. It links back to page 1 and has no next link, so a reader that counts pages
    // instead meets the 404 at page 3.
    return R"html(<!doctype html><html lang="fr"><body>
<div class="instant"><button onclick="play('/media/sounds/court.mp3', 'l-6', 'c-6')"></button>
<a href="/fr/instant/court-6/" class="instant-link">Trop court</a></div>
<div class="instant"><button onclick="play('/media/sounds/enorme.mp3', 'l-7', 'e-7')"></button>
<a href="/fr/instant/enorme-7/" class="instant-link">&Eacute;norme</a></div>
<a href="/fr/index/fr/?page=1" class="previous">Précédent</a>
</body></html>)html";
  }

  static std::string pageRecherche() {
    // The same single result whatever the name searched; a test checks the search term through
    // cibles(), not through the content.
    return R"html(<!doctype html><html lang="fr"><body>
<div class="instant"><button onclick="play('/media/sounds/Bravo.MP3', 'l-1', 'b-1')"></button>
<a href="/fr/instant/bravo-1/" class="instant-link">Bravo !</a></div>
</body></html>)html";
  }

 private:
  static void pageHTML(Reponse& rep, std::string corps) {
    // The charset matters because the pages contain raw accented letters, such as those of
    // Précédent.
    rep.entetes().definir("Content-Type", "text/html; charset=utf-8");
    rep.ecrire(200, std::move(corps));
  }

  void recevoir(Reponse& reponse, const Requete& q) {
    Repondeur r;
    {
      std::lock_guard<std::mutex> g(mu_);
      // Recorded before the answer is sent, so once a client has its response the request is
      // already in recus().
      recus_.push_back(q);
      // The responder is copied under the lock and called outside it, so it can itself call
      // recus(), cibles() or repondre() without blocking on mu_.
      r = repondeur_;
    }
    if (r)
      r(reponse, q);
    else
      servirParDefaut(reponse, q);
  }

  mutable std::mutex mu_;
  std::vector<Requete> recus_;
  Repondeur repondeur_;
  // En dernier : son fil appelle recevoir() dès sa construction.
  ServeurFactice serveur_;
};

}  // namespace kyv::test
