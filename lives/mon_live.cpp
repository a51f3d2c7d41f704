/*
 * Serves the pages about a live: the lists of the current one, a full recap of any live, its
 * export, the subscriber count and the pinned window. A request enters through the handler built
 * in routesMonLive, which picks an action from the path segments and answers with JSON or an
 * error. The current view reads what the stores hold in memory, while the recap is recomputed on
 * each call from the live's journal file.
 */
#include "lives/mon_live.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/texte.h"
#include "lives/export_csv.h"
#include "server/gardes.h"

namespace kyv {

namespace {

using Segments = std::vector<std::string>;

constexpr size_t maxListeTopo = 4000;
constexpr size_t maxChatteurs = 30;
constexpr size_t maxGros = 12;

Json listeOuNull(const std::vector<LigneLive>& l) {
  if (l.empty()) return nullptr;
  return Json(l);
}

// Les `n` dernières seulement.
std::vector<LigneLive> dernieres(std::vector<LigneLive> l, size_t n) {
  // The size check keeps end minus n from landing before begin; with 4005 lines and n = 4000 the
  // first 5 go.
  if (l.size() > n) l.erase(l.begin(), l.end() - static_cast<std::ptrdiff_t>(n));
  return l;
}

Json versJsonListe(const ListeLignes& l) {
  Json r = Json::array();
  for (const LigneLive& x : l) r.push_back(x);
  return r;
}

// The key that groups lines by viewer: the id, or the pseudo when the id is empty. Lines with
// neither all share the empty key and end up in one entry.
std::string personne(const LigneLive& x) {
  return x.i.empty() ? x.u : x.i;
}

}  // namespace

bool vueEpingleConnue(const std::string& vue) {
  return vue == "casse" || vue == "nexus";
}

std::vector<LigneLive> fusionnerCombos(const std::vector<LigneLive>& lignes) {
  std::vector<LigneLive> r;
  r.reserve(lignes.size());
  // Maps a series key to the position of its merged line in r. Two lines with the same key, c 1, v
  // 5, t 100 then c 3, v 15, t 200, give one line with c 4, v 20 and t 200; a line without a key
  // is never merged.
  std::unordered_map<std::string, size_t> parCle;
  for (const LigneLive& x : lignes) {
    if (!x.k.empty()) {
      auto it = parCle.find(x.k);
      if (it != parCle.end()) {
        LigneLive& k = r[it->second];
        k.c += x.c;
        k.v += x.v;
        k.t = x.t;
        continue;
      }
      parCle.emplace(x.k, r.size());
    }
    r.push_back(x);
  }
  return r;
}

Json directMonLive(LiensMonLive& l) {
  const std::string id = l.lives.idEnCours();
  Json r{{"enDirect", !id.empty()}, {"etat", l.etatGeneral ? l.etatGeneral() : Json()}};
  if (!id.empty()) {
    JournalLive::Listes listes = l.journal.listes(id);
    r["cadeaux"] = versJsonListe(listes.cadeaux);
    r["messages"] = versJsonListe(listes.messages);
    r["follows"] = versJsonListe(listes.follows);
    r["top"] = Json(l.spectateurs.top("live", "points", 10));
    r["populaires"] = l.lives.populairesEnCours(8);
    r["serie"] = nullptr;
    r["specMax"] = 0;
    if (auto d = l.lives.detail(id)) {
      if (!d->serie.empty()) r["serie"] = d->serie;
      r["specMax"] = d->specMax;
    }
  }
  // The list is sorted by start, latest first, so the first match is the previous live. The id
  // test matters when the current live ends during this call: it then has an end time but must not
  // also appear as the previous one.
  for (const auto& live : l.lives.liste())
    if (live->fin != 0 && live->id != id) {
      Json d = *live;
      d.erase("serie");
      r["dernier"] = std::move(d);
      break;
    }
  return r;
}

std::optional<Json> topoLive(LiensMonLive& l, const std::string& id) {
  auto live = l.lives.detail(id);
  if (!live) return std::nullopt;
  // The lines are read back from disk just below, so the journal still open for this live is
  // flushed first.
  if (l.journal.idEnCours() == id) l.journal.flush();
  const std::vector<LigneLive> lignes = lireJournalLive(l.dossierDonnees, id);

  struct Donateur {
    LigneLive premiere;
    int64_t pts = 0, nb = 0, premier = 0, dernier = 0;
    std::string pic;
    std::map<std::string, int64_t> cadeaux;
  };
  struct Chatteur {
    LigneLive premiere;
    int64_t nb = 0;
  };
  std::vector<Donateur> donateurs;
  std::unordered_map<std::string, size_t> parDonateur;
  std::vector<CadeauCompte> cadeaux;
  std::unordered_map<std::string, size_t> parCadeau;
  std::vector<Chatteur> chatteurs;
  std::unordered_map<std::string, size_t> parChatteur;
  std::vector<LigneLive> messages, lignesCadeaux, partages, follows, unfollows, abonnes;
  // Viewers whose follow is listed and not yet undone. Follow, follow, unfollow, follow from one
  // person gives two follow lines and one unfollow.
  std::unordered_set<std::string> suivis;

  for (const LigneLive& x : lignes) {
    const std::string p = personne(x);
    if (x.ty == "chat") {
      messages.push_back(x);
      auto [it, neuf] = parChatteur.try_emplace(p, chatteurs.size());
      if (neuf) chatteurs.push_back({x, 0});
      ++chatteurs[it->second].nb;
    } else if (x.ty == "gift") {
      // The map stores an index, not a pointer, because donateurs moves its elements as it grows.
      // The first line fixes the identity and start time; later ones add to the sums and move the
      // last time.
      auto [it, neuf] = parDonateur.try_emplace(p, donateurs.size());
      if (neuf) {
        donateurs.push_back({});
        donateurs.back().premiere = x;
        donateurs.back().premier = x.t;
        donateurs.back().pic = x.p;
      }
      Donateur& d = donateurs[it->second];
      d.pts += x.v;
      d.nb += x.c;
      d.cadeaux[x.g] += x.c;
      d.dernier = x.t;
      if (!x.p.empty()) d.pic = x.p;
      // Totals per gift ignore case and show the first spelling met, whereas the donor's own map
      // above keeps each spelling apart.
      auto [c, nouveau] = parCadeau.try_emplace(minuscules(x.g), cadeaux.size());
      if (nouveau) cadeaux.push_back(CadeauCompte{x.g, x.gi, 0, 0});
      cadeaux[c->second].count += x.c;
      cadeaux[c->second].pts += x.v;
      lignesCadeaux.push_back(x);
    } else if (x.ty == "share") {
      partages.push_back(x);
    } else if (x.ty == "follow") {
      if (suivis.insert(p).second) follows.push_back(x);
    } else if (x.ty == "unfollow") {
      suivis.erase(p);
      unfollows.push_back(x);
    } else if (x.ty == "subscribe" || x.ty == "superfan") {
      abonnes.push_back(x);
    }
  }

  std::stable_sort(donateurs.begin(), donateurs.end(),
                   [](const Donateur& a, const Donateur& b) { return a.pts > b.pts; });
  std::stable_sort(cadeaux.begin(), cadeaux.end(),
                   [](const CadeauCompte& a, const CadeauCompte& b) { return a.pts > b.pts; });
  std::stable_sort(chatteurs.begin(), chatteurs.end(),
                   [](const Chatteur& a, const Chatteur& b) { return a.nb > b.nb; });
  if (chatteurs.size() > maxChatteurs) chatteurs.resize(maxChatteurs);

  Json jd = Json::array();
  for (const Donateur& d : donateurs)
    jd.push_back(Json{{"id", d.premiere.i},
                      {"unique", d.premiere.u},
                      {"nick", d.premiere.n},
                      {"pic", d.pic},
                      {"pts", d.pts},
                      {"nb", d.nb},
                      {"cadeaux", d.cadeaux},
                      {"premier", d.premier},
                      {"dernier", d.dernier}});
  Json jc = Json::array();
  for (const Chatteur& c : chatteurs)
    jc.push_back(Json{{"id", c.premiere.i},
                      {"unique", c.premiere.u},
                      {"nick", c.premiere.n},
                      {"pic", c.premiere.p},
                      {"nb", c.nb}});

  // Series are merged only for the two gift lists; the totals above come from the raw lines, and
  // merging adds the same amounts.
  std::vector<LigneLive> fusion = fusionnerCombos(lignesCadeaux);
  std::vector<LigneLive> gros = fusion;
  std::stable_sort(gros.begin(), gros.end(),
                   [](const LigneLive& a, const LigneLive& b) { return a.v > b.v; });
  if (gros.size() > maxGros) gros.resize(maxGros);

  // The messages are cut to their last 4000 only now, after all of them were counted for the
  // chatters. With no readable line, journal is false and the live's own record is still sent.
  return Json{{"live", Json(*live)},
              {"journal", !lignes.empty()},
              {"donateurs", std::move(jd)},
              {"cadeaux", Json(cadeaux)},
              {"chatteurs", std::move(jc)},
              {"follows", listeOuNull(follows)},
              {"unfollows", listeOuNull(unfollows)},
              {"messages", listeOuNull(dernieres(std::move(messages), maxListeTopo))},
              {"partages", listeOuNull(partages)},
              {"abonnes", listeOuNull(abonnes)},
              {"gros", listeOuNull(gros)},
              {"cadeauxListe", listeOuNull(dernieres(std::move(fusion), maxListeTopo))},
              {"enDirect", id == l.lives.idEnCours()}};
}

std::optional<std::string> lancerFenetreEpinglee(LiensMonLive& l, const std::string& vue) {
  std::vector<std::string> arguments{"--epingle"};
  if (!vue.empty()) arguments.push_back("--vue=" + vue);
  if (!l.processus.lancerDetache(l.processus.executable(), arguments))
    return std::string("la fenêtre ne s'ouvre pas");
  return std::nullopt;
}

void routesMonLive(const AjouterRoute& api, LiensMonLive liens) {
  auto l = std::make_shared<LiensMonLive>(std::move(liens));
  auto g = [l](Reponse& rep, const Requete& req, const Segments& p) {
    const size_t n = p.size();
    if (n == 1) return repondre(rep, directMonLive(*l));
    if (p[1] == "epingler" && n == 2) {
      if (!postSeulement(rep, req)) return;
      Json corps;
      std::string vue;
      // An unreadable body or a missing view is not an error: vue stays empty, an unknown one is
      // cleared below, and the window opens without the --vue argument.
      if (!lireCorps(req, corps) && corps.is_object()) vue = texteChamp(corps, "vue");
      if (!vueEpingleConnue(vue)) vue.clear();
      if (auto e = lancerFenetreEpinglee(*l, vue)) return erreur(rep, 500, *e);
      return repondre(rep, Json{{"ok", true}});
    }
    if (p[1] == "abonnes") {
      // Only this exact POST wakes the counter; other requests under abonnes just get the public
      // data.
      if (req.methode == "POST" && n == 3 && p[2] == "rafraichir") l->abonnes.reveiller();
      return repondre(rep, l->abonnes.publique());
    }
    if (p[1] == "live" && n == 3) {
      auto t = topoLive(*l, p[2]);
      if (!t) return erreur(rep, 404, "live introuvable");
      return repondre(rep, *t);
    }
    if (p[1] == "live" && n == 4 && p[3] == "exporter") {
      if (!postSeulement(rep, req)) return;
      auto r = exporterLive(*l, p[2]);
      if (!r.erreur.empty()) return erreur(rep, 500, r.erreur);
      return repondre(rep, Json{{"ok", true}, {"dossier", r.dossier}});
    }
    erreur(rep, 404, "introuvable");
  };
  api("/api/monlive", g);
  api("/api/monlive/", g);
}

}  // namespace kyv
