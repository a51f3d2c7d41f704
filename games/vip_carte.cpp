/*
 * Turns stored VIP records into what the live shows and plays: the card of a spectator, the VIP
 * keys added to a game request, and the rules used for trial runs. Building a card picks one
 * record for the spectator's pseudo, then puts the game's common gifts, when they are on, ahead of
 * the VIP's own. Names come from a catalogue pointer that may be null; lookups then fall back to
 * the id or the raw value. Apart from the like totals, which sit behind their own mutex, nothing
 * is kept between calls.
 */
#include "games/vip_carte.h"

#include <shared_mutex>

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/format.h"
#include "core/horloge.h"

namespace kyv {

namespace {

// The returned pointer looks into info, so it is valid only while the caller keeps that catalogue
// alive.
const Json* ficheDe(const InfoJeux* info, const std::string& jeu) {
  if (!info) return nullptr;
  for (const Json& j : info->jeux)
    if (texte(j, "id") == jeu) return &j;
  return nullptr;
}

// Les actions d'un jeu du catalogue (les entrées qui ne sont pas des objets sautées).
const Json* actionDe(const InfoJeux* info, const std::string& jeu, const std::string& action) {
  const Json* f = ficheDe(info, jeu);
  const Json* actions = f ? chemin(*f, "actions") : nullptr;
  if (!actions || !actions->is_array()) return nullptr;
  for (const Json& a : *actions)
    if (a.is_object() && texte(a, "id") == action) return &a;
  return nullptr;
}

// Un texte non vide est déjà au corps sous cette clé.
bool texteNonVide(const Json& corps, const char* cle) {
  auto it = corps.find(cle);
  return it != corps.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// "nombre" is tried before "quantite" and the first key present decides alone: {nombre: 5,
// quantite: 2} gives "5". With neither key the text is empty.
std::string quantiteDe(const Json& params) {
  if (!params.is_object()) return {};
  for (const char* k : {"nombre", "quantite"})
    if (auto it = params.find(k); it != params.end()) return texteParam(*it);
  return {};
}

Json cadeauOuNull(const Json& v, const char* cle) {
  const Json* c = chemin(v, cle);
  return c && c->is_object() ? *c : Json(nullptr);
}

}  // namespace

std::set<std::string> jeuxActifs(const Magasin& magasin) {
  std::set<std::string> r;
  // One shared lock covers both the settings and the scenes, so the active id and the list belong
  // to the same moment.
  std::shared_lock g(magasin.mu);
  const std::string active = texte(magasin.reglages, "sceneActive");
  for (const Scene& s : magasin.scenes)
    if ((s.id == active || s.toujours) && !s.jeu.empty()) r.insert(s.jeu);
  return r;
}

std::string nomActionJeu(const InfoJeux* info, const std::string& jeu, const std::string& action) {
  const Json* a = actionDe(info, jeu, action);
  return a ? texte(*a, "nom") : action;
}

std::string nomCineVIP(const InfoJeux* info, const std::string& jeu, const std::string& cote,
                       const std::string& valeur) {
  if (valeur.empty()) return {};
  const Json* a = actionDe(info, jeu, "vip");
  const Json* options = a ? chemin(*a, "fields." + cote + ".options") : nullptr;
  if (!options || !options->is_array()) return valeur;
  for (const Json& o : *options) {
    // An option is a [value, label] pair; anything shorter is skipped. Values go through
    // texteParam first, so a numeric 3 in the catalogue matches the text "3".
    if (!o.is_array() || o.size() < 2) continue;
    if (texteParam(o[0]) == valeur) return texteParam(o[1]);
  }
  return valeur;
}

std::string texteParam(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer()) return reelCourt(static_cast<double>(v.get<int64_t>()));
  if (v.is_number()) return reelCourt(v.get<double>());
  if (v.is_null()) return {};
  return v.dump();
}

Json entreeDe(const std::vector<VIP>& tous, const Json& vip) {
  // An entry counts as set when it is "rien", or "media" with a file. A cinematic does not count,
  // so another record can still supply the entry.
  auto reglee = [](const Json& v) {
    const std::string m = texte(v, "entreeMode");
    return (m == "media" && !texte(v, "entreeMedia").empty()) || m == "rien";
  };
  if (reglee(vip)) return vip;
  const std::string pseudo = texte(vip, "pseudo");
  // The first match in list order wins. The game is not compared, so a choice made for one game
  // serves the others.
  for (const VIP& v : tous)
    if (vrai(*v, "actif") && texte(*v, "pseudo") == pseudo && reglee(*v)) return *v;
  return vip;
}

Json vueEntreeVIP(const Json& vip) {
  std::string mode = texte(vip, "entreeMode");
  const std::string media = texte(vip, "entreeMedia");
  // A "media" mode without a file has nothing to show: it is cleared here, then becomes "cinema"
  // like an unset mode.
  if (mode == "media" && media.empty()) mode.clear();
  if (mode.empty()) mode = "cinema";
  Json r{{"mode", mode},
         {"media", media},
         {"son", texte(vip, "entreeSon")},
         {"volume", entier(vip, "entreeVolume")}};
  // Copied only when present, so a reader can tell a missing volume from one set to 0.
  if (vip.contains("entreeVolumeMedia")) r["volumeMedia"] = entier(vip, "entreeVolumeMedia");
  return r;
}

Json vueCoeurVIP(const InfoJeux* info, const Json& vip) {
  Json c = coeurDe(vip);
  if (!vrai(c, "actif") || !cadeauValide(c.value("cadeau", Json()))) return nullptr;
  const std::string quoi = texte(c, "quoi") == "lose" ? "lose" : "win";
  std::string cine = texte(c, "cine");
  // Without its own cinematic the heart takes the VIP's usual one for that side: with quoi at
  // "lose", the value of "lose".
  if (cine.empty()) cine = texte(vip, quoi);
  return Json{{"cadeau", c["cadeau"]},
              {"quoi", quoi},
              {"nombre", std::max<int64_t>(1, entier(c, "nombre"))},
              {"cine", nomCineVIP(info, texte(vip, "jeu"), quoi, cine)}};
}

Json vueLikes(const InfoJeux* info, const std::string& jeu, const Json& lignes) {
  Json r = Json::array();
  if (!lignes.is_array()) return r;
  for (const Json& l : lignes) {
    if (!l.is_object() || !vrai(l, "actif") || texte(l, "action").empty()) continue;
    r.push_back(Json{{"tous", entier(l, "tous")},
                     {"action", nomActionJeu(info, jeu, texte(l, "action"))},
                     {"quantite", quantiteDe(l.value("params", Json()))}});
  }
  return r;
}

Json regleDeLike(const std::string& id, const std::string& nom, const std::string& jeu, const Json& ligne) {
  Json reactions = Json::array();
  const Json params = ligne.value("params", Json());
  // The game reaction must stay first: testerLike runs reactions[0] and nothing else.
  reactions.push_back(
      Json{{"type", "qvn"}, {"jeu", jeu}, {"action", texte(ligne, "action")}, {"params", params}});
  if (std::string son = texte(ligne, "son"); !son.empty()) {
    // A volume of 0 is read as not set and becomes 100; 40 stays 40.
    const int64_t v = entier(ligne, "volume");
    reactions.push_back(Json{{"type", "son"}, {"url", son}, {"volume", v == 0 ? 100 : v}});
  }
  return Json{{"id", id},
              {"nom", nom},
              {"actif", true},
              {"declencheur", {{"type", "like"}, {"palier", entier(ligne, "tous")}}},
              {"reactions", std::move(reactions)}};
}

Utilisateur utilisateurVIP(const Json& vip) {
  Utilisateur u;
  const std::string pseudo = texte(vip, "pseudo");
  u.id = "vip-" + pseudo;
  u.unique = pseudo;
  u.nick = texte(vip, "nom");
  if (u.nick.empty()) u.nick = pseudo;
  u.pic = texte(vip, "photo");
  u.follower = true;
  u.fan = 3;
  u.niveau = 12;
  return u;
}

Json reglesWinLoseVIP(const Json& vip, const std::optional<Json>& commun) {
  const std::string idVip = texte(vip, "id");
  // Builds one gift rule. The side goes into the id, which keeps a VIP's rules apart
  // (vipwl-win-42, vipwl-coeur-42). The quantity is added to whatever params already holds and is
  // at least 1, so a nombre of 0 plays as 1.
  auto regle = [&](const std::string& cote, const Json& cadeau, int64_t nombre, const char* action,
                   Json params) {
    params["quantite"] = std::max<int64_t>(1, nombre);
    return Json{
        {"id", "vipwl-" + cote + "-" + idVip},
        {"nom", "VIP @" + texte(vip, "pseudo")},
        {"actif", true},
        {"declencheur", {{"type", "gift"}, {"mode", "specifique"}, {"cadeaux", Json::array({cadeau})}}},
        {"reactions", Json::array({{{"type", "qvn"},
                                    {"jeu", texte(vip, "jeu")},
                                    {"action", action},
                                    {"params", std::move(params)}}})}};
  };
  const Json& source = commun ? *commun : vip;
  const Json win = cadeauOuNull(source, "winCadeau"), lose = cadeauOuNull(source, "loseCadeau");
  const int64_t winN = entier(source, "winNombre"), loseN = entier(source, "loseNombre");
  Json r = Json::array();
  // With common gifts the order is win, lose, heart, and the VIP's own win and lose gifts are
  // ignored. Without them the heart comes first.
  if (commun) {
    r.push_back(regle("win", win, winN, "wins-plus", Json::object()));
    r.push_back(regle("lose", lose, loseN, "wins-moins", Json::object()));
  }
  const Json coeur = coeurDe(vip);
  const Json cadeauCoeur = coeur.value("cadeau", Json());
  const bool coeurAllume = vrai(coeur, "actif") && cadeauValide(cadeauCoeur);
  // The heart stays the VIP's own even with common gifts, unless cacheParCommun says they hide its
  // gift.
  if (coeurAllume && !cacheParCommun(commun, cadeauCoeur)) {
    const bool perte = texte(coeur, "quoi") == "lose";
    Json params = Json::object();
    if (std::string c = texte(coeur, "cine"); !c.empty()) params[perte ? "vipLose" : "vipWin"] = c;
    if (std::string s = texte(coeur, "son"); !s.empty()) params[perte ? "vipSonLose" : "vipSonWin"] = s;
    r.push_back(regle("coeur", cadeauCoeur, entier(coeur, "nombre"), perte ? "wins-moins" : "wins-plus",
                      std::move(params)));
  }
  if (commun) return r;
  // Un cadeau WIN ou LOSE qui est celui du cœur allumé n'est joué que par le cœur.
  if (cadeauValide(win) && !(coeurAllume && memeCadeauVIP(win, cadeauCoeur)))
    r.push_back(regle("win", win, winN, "wins-plus", Json::object()));
  if (cadeauValide(lose) && !(coeurAllume && memeCadeauVIP(lose, cadeauCoeur)))
    r.push_back(regle("lose", lose, loseN, "wins-moins", Json::object()));
  return r;
}

std::optional<std::string> testerLike(Hub& hub, CatalogueJeux& jeux, const std::string& jeu,
                                      const Utilisateur& u, const Json& ligne) {
  Evt e;
  e.id = idEvt();
  e.type = "like";
  e.ts = maintenant();
  e.test = true;
  e.user = u;
  const int64_t tous = entier(ligne, "tous");
  e.likes = LikesEvt{tous, tous};
  // Aux pages seulement : ni store, ni règle, ni jeu ne voit cet événement.
  hub.versTous("evt", Json(e));
  const Json regle = regleDeLike("essai", "essai", jeu, ligne);
  // Only the game action runs, so the line's sound is not played. If the action fails, the pages
  // have already received the event.
  return jeux.reactionQVN(regle["reactions"][0], e, 1);
}

CartesVIP::CartesVIP(StoreVIP& vip, CatalogueJeux& jeux, const Magasin& magasin)
    : vip_(vip), jeux_(jeux), magasin_(magasin) {}

void CartesVIP::ajouterVIP(Json& corps, const std::string& jeu, const Evt* e) {
  if (!e || !corps.is_object()) return;
  VIP v = vip_.vipDe(jeu, e->user ? &*e->user : nullptr);
  if (!v) return;
  corps["vip"] = true;
  corps["vipChoix"] = vrai(*v, "choix");
  // vipWin and vipLose are written even when the VIP has none, as empty texts, while the sound
  // keys below appear only with a value. vip and vipChoix replace whatever the body held.
  if (!texteNonVide(corps, "vipWin")) corps["vipWin"] = texte(*v, "win");
  if (!texteNonVide(corps, "vipLose")) corps["vipLose"] = texte(*v, "lose");
  for (auto [cle, champ] : {std::pair{"vipSonWin", "sonWin"}, std::pair{"vipSonLose", "sonLose"}}) {
    std::string son = texte(*v, champ);
    if (!son.empty() && !texteNonVide(corps, cle)) corps[cle] = son;
  }
}

std::optional<Json> CartesVIP::carteVIP(const Utilisateur* u) {
  // La dernière lecture du catalogue : jamais d'attente du moteur ici.
  const std::shared_ptr<const InfoJeux> info = jeux_.dernierLu();
  return kyv::carteVIP(vip_, info.get(), magasin_, u);
}

std::optional<Json> carteVIP(StoreVIP& store, const InfoJeux* i, const Magasin& magasin,
                             const Utilisateur* u) {
  if (!u) return std::nullopt;
  const std::string pseudo = pseudoVIP(u->unique);
  if (pseudo.empty()) return std::nullopt;
  // Les fiches de ce pseudo seulement : elles servent aussi l'entrée.
  const std::vector<VIP> tous = store.vipsDuPseudo(pseudo);
  if (tous.empty()) return std::nullopt;
  const std::set<std::string> actifs = jeuxActifs(magasin);
  std::map<std::string, bool> eteints;
  VIP choisi;
  // With records A, B and C in list order and only B's game live, A is taken first, B replaces it
  // and C changes nothing. With no game live, A stays.
  for (const VIP& v : tous) {
    if (!vrai(*v, "actif") || texte(*v, "pseudo") != pseudo) continue;
    const std::string jeu = texte(*v, "jeu");
    auto e = eteints.find(jeu);
    if (e == eteints.end()) e = eteints.emplace(jeu, store.jeuVipsEteint(jeu)).first;
    if (e->second) continue;
    // Le plus récent d'un jeu en direct l'emporte, sinon le plus ancien.
    if (!choisi || actifs.count(jeu)) choisi = v;
  }
  if (!choisi) return std::nullopt;
  const Json& r = *choisi;
  const std::string jeu = texte(r, "jeu");
  const std::string idVip = texte(r, "id");
  std::string jeuNom;
  if (const Json* f = ficheDe(i, jeu)) jeuNom = texte(*f, "nom");
  if (jeuNom.empty()) jeuNom = jeu;
  const std::optional<Json> commun = store.communActif(jeu);

  Json regles = Json::array();
  if (commun)
    if (const Json* a = chemin(*commun, "actions"); a && a->is_array())
      for (const Json& l : *a) {
        const Json cadeau = l.value("cadeau", Json());
        if (!vrai(l, "actif") || !cadeauValide(cadeau)) continue;
        // A common line concerns this VIP only if parts has an object with an action under the
        // record's id. The gift comes from the line, the action and its params from the part.
        const Json* part = chemin(l, "parts");
        part = part && part->is_object() && part->contains(idVip) ? &(*part)[idVip] : nullptr;
        if (!part || !part->is_object() || texte(*part, "action").empty()) continue;
        regles.push_back(Json{{"cadeau", cadeau},
                              {"action", nomActionJeu(i, jeu, texte(*part, "action"))},
                              {"quantite", quantiteDe(part->value("params", Json()))},
                              {"commun", true}});
      }
  if (const Json* l = chemin(r, "regles"); l && l->is_array())
    for (const Json& ligne : *l) {
      const Json* cadeau = chemin(ligne, "cadeau");
      if (!vrai(ligne, "actif") || texte(ligne, "action").empty() || !cadeau || !cadeau->is_object())
        continue;
      if (cacheParCommun(commun, *cadeau)) continue;
      regles.push_back(Json{{"cadeau", *cadeau},
                            {"action", nomActionJeu(i, jeu, texte(ligne, "action"))},
                            {"quantite", quantiteDe(ligne.value("params", Json()))}});
    }

  std::string nom = texte(r, "nom");
  if (nom.empty()) nom = texte(r, "pseudo");
  Json carte{{"pseudo", texte(r, "pseudo")},
             {"nom", nom},
             {"photo", u->pic.empty() ? texte(r, "photo") : u->pic},
             {"jeu", jeu},
             {"jeuNom", jeuNom},
             {"win", nomCineVIP(i, jeu, "win", texte(r, "win"))},
             {"lose", nomCineVIP(i, jeu, "lose", texte(r, "lose"))},
             {"choix", vrai(r, "choix")},
             {"regles", std::move(regles)},
             {"likes", vueLikes(i, jeu, r.value("likes", Json()))},
             {"winCadeau", cadeauOuNull(r, "winCadeau")},
             {"winNombre", entier(r, "winNombre")},
             {"loseCadeau", cadeauOuNull(r, "loseCadeau")},
             {"loseNombre", entier(r, "loseNombre")},
             {"coeur", vueCoeurVIP(i, r)},
             {"entree", vueEntreeVIP(entreeDe(tous, r))}};
  // Common win and lose gifts replace the VIP's own as a block: a gift missing on the common side
  // becomes null instead of keeping the VIP's.
  if (commun) {
    carte["winCadeau"] = cadeauOuNull(*commun, "winCadeau");
    carte["winNombre"] = entier(*commun, "winNombre");
    carte["loseCadeau"] = cadeauOuNull(*commun, "loseCadeau");
    carte["loseNombre"] = entier(*commun, "loseNombre");
    carte["commun"] = true;
    // The heart may already be null, and a non-const [] on JSON null would turn it into an object,
    // so is_object is tested first.
    if (carte["coeur"].is_object() && cacheParCommun(commun, carte["coeur"]["cadeau"]))
      carte["coeur"] = nullptr;
  }
  return carte;
}

void CartesVIP::likesSurEvt(const Evt& e, const std::string& live) {
  // Events without a user or with no positive count are dropped before the live is compared, so
  // they cannot reset the totals.
  if (e.type != "like" || !e.user || !e.likes || e.likes->count <= 0) return;
  std::lock_guard g(likesMu_);
  // Totals are kept for a single live. Likes of 15 then 10 from one spectator make 25; a like
  // event under another live clears everyone and starts again from its own count.
  if (live != live_) {
    likes_.clear();
    live_ = live;
  }
  // [] starts a new spectator at 0. The sum goes through sommeBornee, as a plain + on int64_t is
  // undefined on overflow.
  int64_t& n = likes_[e.user->id];
  n = sommeBornee(n, e.likes->count);
}

int64_t CartesVIP::likesDuLive(const std::string& idSpectateur) {
  std::lock_guard g(likesMu_);
  // find, unlike [], creates no entry for an unknown spectator. Until a new live brings its first
  // like event, the totals read here are still those of the previous one.
  auto it = likes_.find(idSpectateur);
  return it == likes_.end() ? 0 : it->second;
}

}  // namespace kyv
