/*
 * Fills the {name} markers of reaction templates with values taken from an event, and builds the
 * default JSON body for an event. The overloads taking a ContexteRegles compute the value map with
 * valeursVariables, then hand it to the overloads that do the filling. Those scan the template
 * once, left to right, and never rescan what they inserted, so a chat message containing {pseudo}
 * comes out as typed.
 */
#include "rules/modeles.h"

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/texte.h"
#include "rules/contexte.h"

namespace kyv {

namespace {

// Le nom entre l'accolade ouvrante à `i` et la première fermante qui suit, s'il est défini.
const std::string* repere(std::string_view s, size_t i, const Valeurs& v, size_t& fin) {
  // The name runs to the first closing brace, so in "{a{pseudo}" the lookup of "a{pseudo" fails,
  // the caller copies one brace, and the inner marker is still found at its own brace. `fin` is
  // written only on success.
  size_t f = s.find('}', i + 1);
  if (f == std::string_view::npos) return nullptr;
  auto it = v.find(std::string(s.substr(i + 1, f - i - 1)));
  if (it == v.end()) return nullptr;
  fin = f;
  return &it->second;
}

// Motif des nombres JSON : -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool nombreJSON(std::string_view s) {
  size_t i = 0;
  auto chiffres = [&] {
    size_t d = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // False when no digit was read, which is what rejects "1." and "1e".
    return i > d;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading zero must stand alone: "007" stops after its first digit, fails the final length
  // check and is therefore inserted as a quoted string.
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (i < s.size() && s[i] >= '1' && s[i] <= '9') {
    chiffres();
  } else {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!chiffres()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!chiffres()) return false;
  }
  return i == s.size();
}

std::string chaineJSON(const std::string& v) {
  return encoder(Json(v));
}

}  // namespace

Valeurs valeursVariables(const ContexteRegles& ctx, const Evt* e, int64_t fois) {
  // These names exist even without an event, so their markers become a default instead of staying
  // written. "rang" and "pointsTotal" have no default: {rang} stays as typed when the viewer has
  // no stats.
  Valeurs v{
      {"pseudo", ""},  {"identifiant", ""}, {"photo", ""},   {"cadeau", ""}, {"nombre", "1"},
      {"points", "0"}, {"total", ""},       {"message", ""}, {"niveau", ""}, {"fois", std::to_string(fois)}};
  v["spectateurs"] = std::to_string(ctx.connexion.spectateursActuels());
  if (!e) return v;
  if (e->user) {
    const Utilisateur& u = *e->user;
    v["pseudo"] = u.nick.empty() ? u.unique : u.nick;
    v["identifiant"] = u.unique;
    v["photo"] = u.pic;
    if (u.stats) {
      v["rang"] = std::to_string(u.stats->rang);
      v["pointsTotal"] = std::to_string(u.stats->points);
    }
  }
  if (e->gift) {
    v["cadeau"] = ctx.catalogue.nomFrancais(e->gift->name);
    v["nombre"] = std::to_string(e->gift->count);
    v["points"] = std::to_string(produitBorne(e->gift->coins, e->gift->count));
    v["total"] = std::to_string(e->gift->total);
  } else if (e->likes) {
    v["nombre"] = std::to_string(e->likes->count);
    v["total"] = std::to_string(e->likes->total);
  }
  v["message"] = e->comment;
  v["niveau"] = texte(e->levelup, "apres");
  return v;
}

std::string remplirAvec(std::string_view s, const Valeurs& v, const FiltreValeur& filtre) {
  if (s.find('{') == std::string_view::npos) return std::string(s);
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    size_t fin = 0;
    const std::string* val = s[i] == '{' ? repere(s, i, v, fin) : nullptr;
    if (!val) {
      r += s[i];
      continue;
    }
    r += filtre ? filtre(*val) : *val;
    // `fin` is the closing brace; the loop's own increment then steps past it.
    i = fin;
  }
  return r;
}

std::string remplirURL(std::string_view s, const Valeurs& v) {
  // Seule la valeur est encodée, même quand elle ressemble au repère lui-même.
  return remplirAvec(s, v, [](std::string_view val) { return encoderComposant(val); });
}

std::pair<std::string, bool> remplirJSON(std::string_view s, const Valeurs& v) {
  std::string_view net = rogner(s);
  if (net.empty() || (net.front() != '{' && net.front() != '[')) return {"", false};
  std::string r;
  bool dansChaine = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // An escape is copied as a pair so that \" inside a string does not flip `dansChaine`.
    if (dansChaine && c == '\\') {
      r += c;
      if (i + 1 < s.size()) r += s[++i];
      continue;
    }
    size_t fin = 0;
    // Braces that open a JSON object are looked up too; their content is normally no known name,
    // so they are copied as ordinary characters.
    const std::string* val = c == '{' ? repere(s, i, v, fin) : nullptr;
    if (val) {
      // Inside a string the value loses its own quotes but keeps its escapes. Outside, 12 goes in
      // bare as a number, while Ana becomes "Ana" and an empty value becomes "".
      std::string q = chaineJSON(*val);
      if (dansChaine)
        r += q.substr(1, q.size() - 2);
      else
        r += nombreJSON(*val) ? *val : q;
      i = fin;
      continue;
    }
    r += c;
    // Only quotes written in the template get here; those brought in by a value skip this through
    // the `continue` above.
    if (c == '"') dansChaine = !dansChaine;
  }
  // Must be computed before `r` is moved into the result.
  bool bienForme = Json::accept(r);
  return {std::move(r), bienForme};
}

std::string remplirAvec(const ContexteRegles& ctx, std::string_view s, const Evt* e, int64_t fois,
                        const FiltreValeur& filtre) {
  // Without a brace there is nothing to fill, so the value map is not built.
  if (s.find('{') == std::string_view::npos) return std::string(s);
  return remplirAvec(s, valeursVariables(ctx, e, fois), filtre);
}

std::string remplirURL(const ContexteRegles& ctx, std::string_view adresse, const Evt* e, int64_t fois) {
  if (adresse.find('{') == std::string_view::npos) return std::string(adresse);
  return remplirURL(adresse, valeursVariables(ctx, e, fois));
}

std::pair<std::string, bool> remplirJSON(const ContexteRegles& ctx, std::string_view modele, const Evt* e,
                                         int64_t fois) {
  return remplirJSON(modele, valeursVariables(ctx, e, fois));
}

Json corpsTik360(const Evt* e, int64_t fois) {
  Json c{{"source", "kyv"}, {"test", e && e->test}, {"eventtype", e ? e->type : ""}, {"count", fois}};
  if (!e) return c;
  if (e->user) {
    const Utilisateur& u = *e->user;
    c["user"] = u.nick;
    c["nickname"] = u.nick;
    c["uniqueId"] = u.unique;
    c["userId"] = u.id;
    c["avatar"] = u.pic;
    c["profilePictureUrl"] = u.pic;
    c["isFollower"] = u.follower;
    c["isModerator"] = u.mod;
    c["isSubscriber"] = u.sub;
  }
  if (e->gift) {
    const CadeauEvt& g = *e->gift;
    c["giftName"] = g.name;
    c["giftId"] = g.id;
    c["giftPictureUrl"] = g.img;
    // The multiplicity of this execution, not the gift's own count. With `fois` 3 and a price of
    // 5, diamondCount stays 5 and coins is 15.
    c["repeatCount"] = fois;
    c["diamondCount"] = g.coins;
    c["coins"] = produitBorne(fois, g.coins);
  }
  if (e->likes) {
    c["likeCount"] = e->likes->count;
    c["totalLikeCount"] = e->likes->total;
  }
  if (!e->comment.empty()) c["comment"] = e->comment;
  return c;
}

}  // namespace kyv
