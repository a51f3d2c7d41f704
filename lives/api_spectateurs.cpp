/*
 * Turns query text, path segments and the JSON body into calls on the store, and its results into
 * JSON. One handler serves both the bare path and the paths below it; the number of segments and
 * the method choose the branch. Either kind of successful change calls `marquerDonnees` before the
 * answer goes out. Deletion answers at once, while a points adjustment goes on to the same card
 * reading as a plain request.
 */
#include "lives/api_spectateurs.h"

#include <charconv>

#include "core/erreur.h"
#include "lives/store_spectateurs.h"

namespace kyv {

namespace {

using Segments = std::vector<std::string>;

// Un entier décimal occupant tout le texte (signe « + » admis), ou rien.
std::optional<int64_t> entierDuTexte(std::string_view s) {
  // `from_chars` refuses a leading "+", so one is removed first: "+12" gives 12, while "++12" and
  // "12a" give nothing.
  if (s.starts_with("+")) s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  int64_t v = 0;
  auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || fin != s.data() + s.size()) return std::nullopt;
  return v;
}

void liste(Reponse& rep, const Requete& req, StoreSpectateurs& store) {
  int64_t debut = entierDuTexte(req.parametre("debut")).value_or(0);
  int64_t n = entierDuTexte(req.parametre("n")).value_or(0);
  // An out-of-range size falls back to the default, not to the nearest bound: 501 gives 100, as
  // does a missing or unreadable `n`.
  if (n < 1 || n > 500) n = 100;
  Classement c = store.classement(req.parametre("periode"), req.parametre("tri"), req.parametre("sens"),
                                  req.parametre("q"), debut, n);
  Nombres nb = store.nombres();
  Json lignes = Json::array();
  for (const LigneClassement& l : c.lignes) lignes.push_back(l);
  repondre(rep, Json{{"total", c.total},
                     {"lignes", std::move(lignes)},
                     {"somme", c.somme},
                     {"spectateurs", nb.spectateurs},
                     {"donateurs", nb.donateurs}});
}

// {delta, note} sans la casse ; un corps illisible vaut delta 0 sans note.
std::pair<int64_t, std::optional<std::string>> lireAjustement(const Requete& req) {
  Json corps;
  if (lireCorps(req, corps) || !(corps.is_object() || corps.is_null())) return {0, std::nullopt};
  int64_t delta = 0;
  std::optional<std::string> note;
  if (const Json* d = champ(corps, "delta"); d && !d->is_null()) {
    // An unsigned value above INT64_MAX would turn negative in the conversion. A fraction such as
    // 1.5 is refused too, and the refusal drops the note along with the delta.
    if (!d->is_number_integer() || (d->is_number_unsigned() && d->get<uint64_t>() > INT64_MAX))
      return {0, std::nullopt};
    delta = d->get<int64_t>();
  }
  if (const Json* t = champ(corps, "note"); t && !t->is_null()) {
    if (!t->is_string()) return {0, std::nullopt};
    note = t->get<std::string>();
  }
  return {delta, note};
}

}  // namespace

void routesSpectateurs(const std::function<void(const std::string&, GestionnaireAPI)>& api,
                       StoreSpectateurs& store, std::function<void()> marquerDonnees) {
  GestionnaireAPI g = [&store, marquerDonnees](Reponse& rep, const Requete& req, const Segments& p) {
    if (p.size() < 2) return liste(rep, req, store);
    const std::string& id = p[1];
    if (p.size() == 2 && req.methode == "DELETE") {
      if (!store.oublier(id)) throw Erreur(404, "spectateur introuvable");
      marquerDonnees();
      return repondre(rep, Json{{"ok", true}});
    }
    if (p.size() >= 3 && p[2] == "points" && req.methode == "POST") {
      auto [delta, note] = lireAjustement(req);
      if (!store.ajuster(id, delta, note)) throw Erreur(404, "spectateur introuvable");
      marquerDonnees();
    }
    // Read after any adjustment above, so the POST answer reflects it.
    std::optional<Json> f = store.fiche(id);
    if (!f) throw Erreur(404, "spectateur introuvable");
    repondre(rep, *f);
  };
  api("/api/spectateurs", g);
  api("/api/spectateurs/", g);
}

}  // namespace kyv
