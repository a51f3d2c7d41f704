/*
 * Copies or moves rules, overlays, the gift panel and settings from one scene to another, existing
 * or new. transfererScene validates the request and prepares a new scene before locking, then
 * selects items and finds duplicates through cleDoublon; a trial run stops there and returns the
 * counts. A real run writes a backup, then handles overlays before rules, because copied rules
 * need the new overlay ids. The exclusive lock is held from selection to the last change, since
 * the work relies on indices and references into the store. remplacerIds is a general walk over
 * any JSON value.
 */
#include "overlays/transfert_scene.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/identifiants.h"
#include "core/journal.h"
#include "core/texte.h"
#include "overlays/commandes.h"

namespace kyv {

namespace {

namespace fs = std::filesystem;

// Fichiers gardés dans sauvegardes-transfert : ceux des 12 derniers transferts.
constexpr size_t fichiersGardes = 24;
constexpr size_t nomSceneMax = 60;

// Accepts 1 to 80 characters among a-z, 0-9 and "-", not starting with "-". A refused game name
// simply leaves the new scene without a game.
bool slugJeu(std::string_view s) {
  if (s.empty() || s.size() > 80) return false;
  auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!ok(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return ok(c) || c == '-'; });
}

std::string horodatage(int64_t ms) {
  std::tm t = heureLocale(ms);
  char b[80];  // la place de tous les int : aucune troncature possible
  // Runs from year to second with zero padding, so alphabetical order is also chronological order;
  // the purge of old backups depends on that. tm_year counts from 1900 and tm_mon from 0, hence
  // the additions.
  std::snprintf(b, sizeof b, "%04d-%02d-%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return b;
}

// Le panneau des cadeaux d'une scène : le dernier overlay de la scène dont la
// configuration nomme la même scène ; -1 sans.
int panneauDe(const Magasin& m, const std::string& scene) {
  int r = -1;
  for (size_t i = 0; i < m.overlays.size(); ++i) {
    const Overlay& o = m.overlays[i];
    if (o.scene == scene && texte(o.config, "scene") == scene) r = static_cast<int>(i);
  }
  return r;
}

// Accepts a null pointer, for an absent field, and skips entries that aren't text. In both cases
// the result may be an empty list.
std::vector<std::string> textes(const Json* liste) {
  std::vector<std::string> r;
  if (liste && liste->is_array())
    for (const Json& v : *liste)
      if (v.is_string()) r.push_back(v.get<std::string>());
  return r;
}

// An empty filter keeps everything: a request that asks for rules without naming any transfers
// them all.
bool retenu(const std::vector<std::string>& filtre, const std::string& id) {
  return filtre.empty() || std::find(filtre.begin(), filtre.end(), id) != filtre.end();
}

// Remplace une id de règle ou d'overlay copiée par la nouvelle.
void remapper(Json& objet, const char* cle, const CorrespondanceIds& ids) {
  // An id missing from the table is left as it is, so a copied rule goes on citing the original
  // item when that item wasn't copied.
  auto it = objet.find(cle);
  if (it == objet.end() || !it->is_string()) return;
  auto n = ids.find(it->get<std::string>());
  if (n != ids.end()) *it = n->second;
}

}  // namespace

std::string cleDeclencheur(const Json& regle) {
  const Json* o = objet(regle, "declencheur");
  // The conditional produces a temporary copy, whose life the reference extends to the end of the
  // function. The pointers taken into d below depend on that.
  const Json& d = o ? *o : Json::object();
  std::string type = texte(d, "type");
  // Trimmed and lowercased, so "!Go " and "!go" in the same mode are the same trigger.
  if (type == "chat") return "chat|" + texte(d, "mode") + "|" + minuscules(rogner(texte(d, "texte")));
  if (type == "gift") {
    std::vector<std::string> cles;
    auto ajouter = [&](const Json& c) {
      if (!c.is_object()) return;
      // A positive id identifies the gift, otherwise its lowercased name does. The "id" and "n"
      // prefixes keep a gift named "12" apart from the gift with id 12.
      if (int64_t id = entier(c, "id"); id > 0)
        cles.push_back("id" + std::to_string(id));
      else
        cles.push_back("n" + minuscules(texte(c, {"name", "nom"})));
    };
    if (const Json* l = chemin(d, "cadeaux"); l && l->is_array())
      for (const Json& c : *l) ajouter(c);
    if (const Json* c = objet(d, "cadeau")) ajouter(*c);
    // Sorting makes the key independent of the order in which gifts were chosen. Gifts 7 and 5655
    // without a mode give "gift|specifique|id5655,id7", in text order.
    std::sort(cles.begin(), cles.end());
    std::string mode = texte(d, "mode");
    if (mode.empty()) mode = cles.empty() ? "tous" : "specifique";
    // In this mode only the bounds count; any gifts listed in the rule are ignored.
    if (mode == "valeur")
      return "gift|valeur|" + std::to_string(entier(d, "min")) + "|" + std::to_string(entier(d, "max"));
    std::string r = "gift|" + mode + "|";
    for (size_t i = 0; i < cles.size(); ++i) r += (i ? "," : "") + cles[i];
    return r;
  }
  if (type == "like") return "like|" + std::to_string(entier(d, "palier"));
  // Any other trigger is reduced to its type, so two rules of such a type have equal trigger keys
  // whatever their details.
  return type;
}

// Summarises a rule by one active reaction: the first that isn't a sound, a wait or speech,
// otherwise the first active one. A sound followed by a "clavier" reaction with touches "F1" gives
// "clavier|F1". A rule with nothing active gives "rien".
std::string cleAction(const Json& regle) {
  std::vector<const Json*> actives;
  if (const Json* l = chemin(regle, "reactions"); l && l->is_array())
    for (const Json& a : *l)
      if (a.is_object() && !vrai(a, "desactive")) actives.push_back(&a);
  if (actives.empty()) return "rien";
  const Json* choisie = actives.front();
  for (const Json* a : actives) {
    std::string t = texte(*a, "type");
    if (t != "son" && t != "attente" && t != "tts") {
      choisie = a;
      break;
    }
  }
  const Json& a = *choisie;
  std::string type = texte(a, "type");
  // Written like the webhook form below, so a direct game reaction and a hook for the same
  // lowercase game and action count as the same: both give "jeu|/hook/abc/jump".
  if (type == "qvn") return "jeu|/hook/" + texte(a, "jeu") + "/" + texte(a, "action");
  if (type == "son") return "son|" + texte(a, "url");
  if (type == "tts") return "tts|" + texte(a, "texte");
  if (type == "regle") return "regle|" + texte(a, "regle");
  if (type == "clavier") return "clavier|" + texte(a, "touches");
  if (type == "overlay") return "ov|" + texte(a, "overlay") + "|" + texte(a, "action");
  if (type == "webhook") {
    std::string url = texte(a, "url");
    // The query is cut, so two addresses that differ only by their parameters match. For a hook
    // the host is dropped as well, and the rest is lowercased.
    std::string u = url.substr(0, url.find('?'));
    if (size_t h = u.find("/hook/"); h != std::string::npos) return "jeu|" + minuscules(u.substr(h));
    return "wh|" + u;
  }
  return type;
}

std::string cleDoublon(const Json& regle) {
  return cleDeclencheur(regle) + "§" + cleAction(regle);
}

// Replaces a text only when the whole of it is a known id; an id inside a longer text, such as
// "o:<id>", stays. Object keys are not touched. The change is made in place and the same reference
// is returned.
Json& remplacerIds(Json& valeur, const CorrespondanceIds& ids) {
  if (valeur.is_string()) {
    auto it = ids.find(valeur.get_ref<const std::string&>());
    if (it != ids.end()) valeur = it->second;
  } else if (valeur.is_object() || valeur.is_array()) {
    for (Json& v : valeur) remplacerIds(v, ids);
  }
  return valeur;
}

// Reads the scenes and overlays without locking, so the caller has to hold the store's lock. It
// returns the stamp shared by both files, or an empty text if either could not be written.
std::string sauvegarderAvantTransfert(const Magasin& magasin, const std::string& dossierDonnees) {
  const std::string dossier = dossierDonnees + "/sauvegardes-transfert";
  const std::string stamp = horodatage(maintenant());
  bool ecrit = creerDossiers(dossier);
  if (ecrit) {
    Json scenes = Json::array();
    for (const Scene& s : magasin.scenes) scenes.push_back(Json(s));
    Json overlays = Json::array();
    for (const Overlay& o : magasin.overlays) overlays.push_back(Json(o));
    Echec a = ecrireJSON(dossier + "/" + stamp + "-scenes.json", scenes);
    Echec b = ecrireJSON(dossier + "/" + stamp + "-overlays.json", overlays);
    if (a || b) {
      ecrit = false;
      journal("transfert : sauvegarde non écrite : %s", (a ? a : b)->message);
    }
  } else {
    journal("transfert : sauvegarde non écrite : dossier %s impossible à créer", dossier);
  }
  // Les échecs de liste ne bloquent rien : le transfert suit.
  std::vector<std::string> noms;
  std::error_code ec;
  // Uses the error-code forms, so an absent or unreadable folder ends the loop instead of
  // throwing.
  for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::string nom = it->path().filename().string();
    if (nom.ends_with(".json")) noms.push_back(nom);
  }
  std::sort(noms.begin(), noms.end());
  // Removes the oldest names first. With 26 files, i = 0 and i = 1 pass the test and two are
  // removed; at i = 2 exactly 24 remain and the loop stops. The subtraction can't go below zero,
  // as i stops growing at that point.
  for (size_t i = 0; noms.size() - i > fichiersGardes; ++i) {
    fs::remove(dossier + "/" + noms[i], ec);
    fs::remove(dossier + "/" + noms[i] + ".bak", ec);
  }
  // Une sauvegarde qui n'existe pas n'est jamais annoncée à la page.
  return ecrit ? stamp : std::string();
}

void transfererScene(Reponse& rep, const Requete& req, const std::string& depart, LiensEchange& liens) {
  Json corps;
  // A null body is accepted and read as an empty object, which then fails with the clearer message
  // about choosing something to transfer.
  if (lireCorps(req, corps) || !(corps.is_object() || corps.is_null()))
    return erreur(rep, 400, "demande de transfert illisible");
  if (corps.is_null()) corps = Json::object();

  std::set<std::string> quoi;
  for (const std::string& q : textes(champ(corps, "quoi")))
    if (q == "regles" || q == "overlays" || q == "panneau" || q == "reglages") quoi.insert(q);
  if (quoi.empty()) return erreur(rep, 400, "coche au moins une chose à transférer");
  const bool qRegles = quoi.count("regles"), qOverlays = quoi.count("overlays"),
             qPanneau = quoi.count("panneau"), qReglages = quoi.count("reglages");
  std::string doublons = texteChamp(corps, "doublons");
  if (doublons.empty()) doublons = "sauter";
  if (doublons != "sauter" && doublons != "remplacer" && doublons != "garder")
    return erreur(rep, 400, "choix des doublons inconnu");
  // Any mode other than "deplacer", including an absent one, means a copy, which leaves the
  // departure scene intact.
  const bool deplacer = texteChamp(corps, "mode") == "deplacer";
  const std::string mode = deplacer ? "deplacer" : "copier";
  const std::vector<std::string> filtreRegles = textes(champ(corps, "regles"));
  const std::vector<std::string> filtreOverlays = textes(champ(corps, "overlays"));
  const Json* essaiJ = champ(corps, "essai");
  // The bare value is wrapped in a small object so that vrai, which reads a named field, can
  // interpret it.
  const bool essai = essaiJ && vrai(Json{{"v", *essaiJ}}, "v");
  const std::string vers = texteChamp(corps, "vers");

  // La nouvelle scène : nom, jeu et image réglés avant tout verrou (le catalogue attend le moteur).
  const Json* nouvelle = champ(corps, "nouvelle");
  if (nouvelle && !nouvelle->is_object()) nouvelle = nullptr;
  std::optional<Scene> neuve;
  if (nouvelle) {
    Scene s;
    s.nom = std::string(rogner(texteChamp(*nouvelle, "nom")));
    std::string jeu(rogner(texteChamp(*nouvelle, "jeu")));
    if (slugJeu(jeu)) s.jeu = jeu;
    // Without a typed name, the catalogue's name for the game is used. If that is empty too, the
    // request is refused.
    if (s.nom.empty() && !s.jeu.empty() && liens.jeuConnu) {
      if (auto fiche = liens.jeuConnu(s.jeu)) s.nom = std::string(rogner(texte(*fiche, "nom")));
    }
    if (s.nom.empty()) return erreur(rep, 400, "donne un nom à la nouvelle scène");
    s.nom = debutTexte(s.nom, nomSceneMax);
    // The game's image is fetched only when settings aren't transferred, because those bring the
    // departure scene's image with them.
    if (!s.jeu.empty() && !qReglages && liens.imageDuJeu) s.image = liens.imageDuJeu(s.jeu);
    s.id = "s" + idAleatoire();
    s.cree = s.maj = maintenant();
    neuve = std::move(s);
  }

  Magasin& m = liens.magasin;
  std::unique_lock<std::shared_mutex> g(m.mu);
  auto indexScene = [&](const std::string& id) -> int {
    for (size_t i = 0; i < m.scenes.size(); ++i)
      if (m.scenes[i].id == id) return static_cast<int>(i);
    return -1;
  };
  const int iDep = indexScene(depart);
  if (iDep < 0) return erreur(rep, 404, "scène de départ introuvable");
  int iArr = -1;
  if (!neuve) {
    iArr = indexScene(vers);
    if (iArr < 0) return erreur(rep, 404, "scène d'arrivée introuvable");
    if (iArr == iDep) return erreur(rep, 400, "choisis une AUTRE scène d'arrivée");
  }
  // References into the store, or to neuve for a new scene. They hold as long as m.scenes isn't
  // resized, which is why the new scene is inserted at the very end.
  Scene& dep = m.scenes[iDep];
  Scene& arr = neuve ? *neuve : m.scenes[iArr];

  // Sélection.
  std::vector<size_t> regles;
  if (qRegles)
    for (size_t i = 0; i < dep.regles.size(); ++i)
      if (retenu(filtreRegles, texte(dep.regles[i], "id"))) regles.push_back(i);
  const int panneauDep = panneauDe(m, dep.id);
  const int panneauArr = neuve ? -1 : panneauDe(m, arr.id);
  // Holds indices and not pointers: copies are appended to m.overlays later, which may relocate
  // its elements but doesn't shift existing positions. The panel is left out because it has its
  // own option.
  std::vector<size_t> overlays;
  if (qOverlays)
    for (size_t i = 0; i < m.overlays.size(); ++i)
      if (static_cast<int>(i) != panneauDep && m.overlays[i].scene == dep.id &&
          retenu(filtreOverlays, m.overlays[i].id))
        overlays.push_back(i);

  std::map<std::string, std::vector<size_t>> index;  // clé de doublon → règles d'arrivée
  for (size_t i = 0; i < arr.regles.size(); ++i) index[cleDoublon(arr.regles[i])].push_back(i);
  // Parallel to regles: entry k lists the arrival rules that rule k duplicates. All are found
  // before any change, so two selected rules with the same key are not compared with each other.
  std::vector<std::vector<size_t>> doublonsDe(regles.size());
  Json listeDoublons = Json::array();
  for (size_t k = 0; k < regles.size(); ++k) {
    const Json& r = dep.regles[regles[k]];
    auto it = index.find(cleDoublon(r));
    if (it == index.end()) continue;
    doublonsDe[k] = it->second;
    Json avec = Json::array();
    for (size_t i : it->second) avec.push_back(texte(arr.regles[i], "nom"));
    listeDoublons.push_back({{"id", texte(r, "id")}, {"nom", texte(r, "nom")}, {"avec", std::move(avec)}});
  }
  Json versJ{{"id", arr.id}, {"nom", arr.nom}, {"nouvelle", neuve.has_value()}};
  const bool panneau = qPanneau && panneauDep >= 0;

  if (essai) {
    // The trial run has changed nothing so far. The lock is released before the reply is built
    // from the local results.
    g.unlock();
    size_t n = listeDoublons.size();
    return repondre(rep, Json{{"vers", versJ},
                              {"mode", mode},
                              {"regles", regles.size()},
                              {"overlays", overlays.size()},
                              {"panneau", panneau},
                              {"reglages", qReglages},
                              {"doublons", std::move(listeDoublons)},
                              {"nbDoublons", n}});
  }

  // Taken under the lock and before the first change, so it holds the exact state preceding the
  // transfer. A failed backup doesn't stop the transfer.
  const std::string sauvegarde = sauvegarderAvantTransfert(m, liens.dossierDonnees);
  const int64_t t = maintenant();
  const bool sauter = doublons == "sauter", remplacer = doublons == "remplacer";

  // Nouvelles ids (copie) : seules les règles vraiment posées entrent dans la
  // table, pour qu'aucune référence ne pointe vers une id qui n'existe nulle part.
  CorrespondanceIds idsRegles, idsOverlays;
  if (!deplacer) {
    for (size_t k = 0; k < regles.size(); ++k)
      if (doublonsDe[k].empty() || !sauter)
        idsRegles[texte(dep.regles[regles[k]], "id")] = "r" + idAleatoire();
  }

  // Overlays.
  for (size_t i : overlays) {
    if (deplacer) {
      // A move changes only the owning scene and the date; the id stays, so existing references to
      // the overlay remain valid.
      m.overlays[i].scene = arr.id;
      m.overlays[i].maj = t;
      continue;
    }
    // A copy by value, since the push_back below may relocate the overlays.
    Overlay c = m.overlays[i];
    c.id = m.nouvelIdCourt();
    c.scene = arr.id;
    c.cree = c.maj = t;
    c.config = copieProfonde(m.overlays[i].config);
    if (!m.overlays[i].complete.is_null()) c.complete = copieProfonde(m.overlays[i].complete);
    c.etat = copieEtat(m.overlays[i].etat);
    idsOverlays[m.overlays[i].id] = c.id;
    m.overlays.push_back(std::move(c));  // tout de suite : l'id suivante la voit
  }

  // Règles.
  int placees = 0, remplacees = 0, sautees = 0;
  std::set<std::string> transferees;
  // Sized for the arrival rules present before the transfer. Rules appended later lie beyond its
  // end, and the clean-up treats those as kept.
  std::vector<bool> retirer(arr.regles.size(), false);
  for (size_t k = 0; k < regles.size(); ++k) {
    const Json& source = dep.regles[regles[k]];
    if (!doublonsDe[k].empty() && sauter) {
      ++sautees;
      continue;
    }
    Json r;
    if (deplacer) {
      r = source;
    } else {
      r = copieProfonde(source);
      // The entry exists: the table was filled under the same condition that lets a rule reach
      // this point.
      r["id"] = idsRegles[texte(source, "id")];
      if (auto it = r.find("reactions"); it != r.end() && it->is_array()) {
        for (Json& a : *it) {
          if (!a.is_object()) continue;
          a["id"] = "a" + idAleatoire();
          std::string type = texte(a, "type");
          if (type == "regle" || type == "overlay") {
            remapper(a, "regle", idsRegles);
            remapper(a, "overlay", idsOverlays);
          }
        }
      }
      if (auto d = r.find("declencheur"); d != r.end() && d->is_object())
        remapper(*d, "overlay", idsOverlays);
    }
    transferees.insert(texte(source, "id"));
    ++placees;
    if (!doublonsDe[k].empty() && remplacer) {
      // Un doublon déjà remplacé par une règle précédente garde sa nouvelle place.
      size_t premier = doublonsDe[k].front();
      arr.regles[premier] = std::move(r);
      retirer[premier] = false;
      for (size_t j = 1; j < doublonsDe[k].size(); ++j) retirer[doublonsDe[k][j]] = true;
      ++remplacees;
    } else {
      arr.regles.push_back(std::move(r));
    }
  }
  // Removal waits until all rules are placed, because erasing during the loop would shift the
  // indices stored in doublonsDe.
  if (std::find(retirer.begin(), retirer.end(), true) != retirer.end()) {
    std::vector<Json> gardees;
    for (size_t i = 0; i < arr.regles.size(); ++i)
      if (i >= retirer.size() || !retirer[i]) gardees.push_back(std::move(arr.regles[i]));
    arr.regles = std::move(gardees);
  }
  // Removes only the rules that were really placed, so duplicates skipped during a move stay in
  // the departure scene.
  if (deplacer && !transferees.empty())
    std::erase_if(dep.regles, [&](const Json& r) { return transferees.count(texte(r, "id")) > 0; });

  // Réglages : jeu, image, pages de jeu.
  if (qReglages) {
    // An empty game or image at departure doesn't erase the one at arrival. The "j:" references
    // are added only if absent.
    if (!dep.jeu.empty()) arr.jeu = dep.jeu;
    if (!dep.image.empty()) arr.image = dep.image;
    for (const std::string& ref : dep.overlays)
      if (ref.starts_with("j:") &&
          std::find(arr.overlays.begin(), arr.overlays.end(), ref) == arr.overlays.end())
        arr.overlays.push_back(ref);
  }

  // Le look du panneau ; la page en refait le contenu d'après les règles d'arrivée.
  if (panneau) {
    Json config = copieProfonde(m.overlays[panneauDep].config);
    // A move keeps the rule ids, so only a copy needs its references translated.
    if (!deplacer) remplacerIds(config, idsRegles);
    config["scene"] = arr.id;
    config.erase("signature");
    if (auto a = config.find("auto"); a != config.end() && a->is_object()) {
      (*a)["nomAuto"] = arr.nom;
      a->erase("sigReglages");
    }
    // An existing arrival panel keeps its id, name, type and skin and receives only the config.
    // Otherwise a new panel is created. The departure panel stays where it is, even in a move.
    if (panneauArr >= 0) {
      m.overlays[panneauArr].config = std::move(config);
      m.overlays[panneauArr].revision.changer();
      m.overlays[panneauArr].maj = t;
    } else {
      Overlay o;
      o.id = m.nouvelIdCourt();
      o.type = m.overlays[panneauDep].type;
      o.skin = m.overlays[panneauDep].skin;
      o.nom = arr.nom;
      o.config = std::move(config);
      o.scene = arr.id;
      o.cree = o.maj = t;
      m.overlays.push_back(std::move(o));
    }
  }

  arr.maj = t;
  if (deplacer) dep.maj = t;
  // Copied now because dep and arr can't be used after the insertion below, while the log needs
  // both names.
  const std::string nomDep = dep.nom, nomArr = arr.nom;
  const size_t nbOverlays = overlays.size();
  if (neuve) m.scenes.insert(m.scenes.begin(), std::move(*neuve));  // dep et arr ne servent plus
  g.unlock();

  // Marking, saving and the log come after the lock is released, as in importerPaquet.
  m.marquer({"scenes", "overlays"});
  m.ecrire();
  if (liens.marquerDonnees) liens.marquerDonnees();
  journal(
      "transfert %s → %s (%s) : %d règle(s), %d remplacée(s), %d sautée(s), %d overlay(s), panneau %v, "
      "réglages %v",
      nomDep, nomArr, mode, placees, remplacees, sautees, nbOverlays, panneau, qReglages);
  repondre(rep, Json{{"ok", true},
                     {"vers", versJ},
                     {"mode", mode},
                     {"regles", placees},
                     {"remplacees", remplacees},
                     {"sautees", sautees},
                     {"overlays", nbOverlays},
                     {"panneau", panneau},
                     {"reglages", qReglages},
                     {"sauvegarde", sauvegarde}});
}

}  // namespace kyv
