/*
 * Lets one setting of a VIP be tried on demand, as if that VIP had just acted in the live.
 * testerVIP finds the VIP by id, requires it to be switched on, then follows either "regle" (a
 * line or rule id) or, when that is empty, "quoi" (a kind of trial). The chosen branch builds what
 * it needs from the VIP's data and hands it to the pages, the executor, the games or the ordinary
 * event handling, and every path ends in a single reply. Events built by the two local helpers are
 * marked as tests and carry the VIP as their user.
 */
#include "app/testeur_vip.h"

#include "app/systeme.h"
#include "app/traiter.h"
#include "core/accesseurs.h"
#include "core/format.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "games/vip_carte.h"
#include "rules/api_scenes.h"

namespace kyv {

namespace {

// L'événement cadeau d'un essai ; `nomSeul` : le `name` du cadeau sans repli sur `nom`.
Evt cadeauDEssai(const Utilisateur& u, const Json& cadeau, bool nomSeul) {
  // Count and total of 1 with `end` set make this one finished gift, not a streak still running.
  Evt e;
  e.id = idEvt();
  e.type = "gift";
  e.ts = maintenant();
  e.test = true;
  e.user = u;
  CadeauEvt g;
  g.id = entier(cadeau, "id");
  g.name = nomSeul ? texte(cadeau, "name") : texte(cadeau, {"name", "nom"});
  g.img = texte(cadeau, "img");
  g.coins = entier(cadeau, "coins");
  g.count = 1;
  g.total = 1;
  g.end = true;
  e.gift = g;
  return e;
}

// Leaves the type-specific part empty: the callers add the comment or the VIP card before sending.
Evt evtDEssai(const std::string& type, const Utilisateur& u) {
  Evt e;
  e.id = idEvt();
  e.type = type;
  e.ts = maintenant();
  e.test = true;
  e.user = u;
  return e;
}

// The result points into `liste`, so the caller must keep that list alive while using it. The
// first match wins; a value that is not an array gives null.
const Json* parId(const Json& liste, const std::string& id) {
  if (!liste.is_array()) return nullptr;
  for (const Json& r : liste)
    if (texte(r, "id") == id) return &r;
  return nullptr;
}

// Une règle d'essai d'une ligne : son cadeau part aux pages, la règle tourne en fond.
void lancerLigne(Reponse& rep, Systeme& sys, const Json& regle, const Utilisateur& u,
                 const std::string& pseudo) {
  // Only the first gift of the trigger is played. With no gift list, or an empty one, the event
  // still goes out with an empty gift.
  const Json* cadeaux = chemin(regle, "declencheur.cadeaux");
  const Json cadeau = cadeaux && cadeaux->is_array() && !cadeaux->empty() ? (*cadeaux)[0] : Json::object();
  Evt e = cadeauDEssai(u, cadeau, false);
  sys.hub.versTous("evt", Json(e));
  sys.executeur.lancer(regle, e, 1);
  repondre(rep, Json{{"ok", true},
                     {"message",
                      formater("« %s » comme si @%s l'envoyait", texte(cadeau, {"nom", "name"}), pseudo)}});
}

}  // namespace

void jouerSonVIP(Systeme& sys, const std::string& nomRegle, const std::string& adresse, int64_t volume,
                 bool test, const Utilisateur& u) {
  // The general volume is a percentage, 80 when the setting is absent or not a number. The line's
  // own volume scales it: 80 and 50 give 80 * 50 / 100 / 100 = 0.4. A line volume of 0 or less
  // counts as 100, so it does not mute the sound.
  auto reglage = sys.magasin.reglage("sons.volume");
  const double general = reglage && reglage->is_number() ? reglage->get<double>() : 80;
  const double v = general * static_cast<double>(volume > 0 ? volume : 100) / 100 / 100;
  auto echec = sys.lecteur.jouer(adresse, false, v);
  // Success and failure both reach the engine's log; only a failure adds the message and a journal
  // line.
  Json entree{{"regle", nomRegle}, {"regleId", "vip-son"}, {"type", "son"},
              {"ok", !echec},      {"test", test},         {"pseudo", u.nick}};
  if (echec) {
    entree["message"] = *echec;
    journal("VIP : son « %s » : %v", nomRegle, *echec);
  }
  sys.moteur.noter(std::move(entree));
}

void testerVIP(Reponse& rep, const Requete& req, Systeme& sys, const std::string& id) {
  VIP trouve;
  for (const VIP& v : sys.vip.vipCopie(""))
    if (texte(*v, "id") == id) {
      trouve = v;
      break;
    }
  if (!trouve) return erreur(rep, 404, "VIP introuvable");
  // `vip`, and the line pointers taken from it below, refer to what `trouve` holds, so `trouve`
  // must stay in place until the function ends.
  const Json& vip = *trouve;
  const std::string pseudo = texte(vip, "pseudo");
  const std::string jeu = texte(vip, "jeu");
  if (!vrai(vip, "actif")) return erreur(rep, 400, "@" + pseudo + " est éteint : allume-le d'abord");

  Json corps;
  lireCorps(req, corps);  // un corps illisible compte pour vide
  if (!corps.is_object()) corps = Json::object();
  const std::string regle = texteChamp(corps, "regle");
  const std::string quoi = texteChamp(corps, "quoi");
  const Utilisateur u = utilisateurVIP(vip);
  const auto info = sys.jeux.dernierLu();

  // The prefixes do not overlap: "vipwl-" and "vipac-" do not begin with "vip-", so they cannot
  // fall into that later branch.
  if (regle.starts_with("vipwl-")) {
    const Json regles = reglesWinLoseVIP(vip, sys.vip.communActif(jeu));
    // Generated rules carry the VIP's id as a suffix: "vipwl-a" for VIP 7 is looked up as
    // "vipwl-a-7". `regles` stays a local because `r` points into it.
    const Json* r = parId(regles, regle + "-" + id);
    if (!r) return erreur(rep, 400, "choisis d'abord le cadeau de cette ligne (ou allume-la)");
    return lancerLigne(rep, sys, *r, u, pseudo);
  }
  if (regle.starts_with("vipac-")) {
    // Unlike the previous branch, this one refuses to go on without the shared settings, since its
    // rules are built from them.
    const auto commun = sys.vip.communActif(jeu);
    if (!commun) return erreur(rep, 400, "allume d'abord « Mêmes cadeaux pour tous les VIP »");
    const Json regles = reglesActionsCommunesVIP(vip, commun);
    const Json* r = parId(regles, regle + "-" + id);
    if (!r) return erreur(rep, 400, "choisis d'abord son action (ou allume la ligne)");
    return lancerLigne(rep, sys, *r, u, pseudo);
  }
  if (regle.starts_with("like-")) {
    const Json* ligne = nullptr;
    if (const Json* l = chemin(vip, "likes"); l && l->is_array())
      for (const Json& x : *l)
        if ("like-" + texte(x, "id") == regle) {
          ligne = &x;
          break;
        }
    if (!ligne) return erreur(rep, 404, "cette ligne de likes n'existe plus");
    if (auto echec = testerLike(sys.hub, sys.jeux, jeu, u, *ligne)) return erreur(rep, 400, *echec);
    return repondre(rep, Json{{"ok", true},
                              {"message", formater("%d likes de @%s : %s", entier(*ligne, "tous"), pseudo,
                                                   nomActionJeu(info.get(), jeu, texte(*ligne, "action")))}});
  }
  if (regle.starts_with("vip-") || regle.starts_with("vr_")) {
    // "vip-" is only a request prefix and is removed, while "vr_" belongs to the stored id:
    // "vip-12" looks for "12", "vr_12" for "vr_12". A line without an action is passed over and
    // ends in the 404.
    const std::string idLigne = regle.starts_with("vip-") ? regle.substr(4) : regle;
    const Json* ligne = nullptr;
    if (const Json* l = chemin(vip, "regles"); l && l->is_array())
      for (const Json& x : *l)
        if (texte(x, "id") == idLigne && !texte(x, "action").empty()) {
          ligne = &x;
          break;
        }
    if (!ligne) return erreur(rep, 404, "cette règle n'existe plus");
    const Json cadeau = ligne->value("cadeau", Json::object());
    Evt e = cadeauDEssai(u, cadeau, true);
    // The pages get the gift before the game is asked, so they show it even when the game refuses
    // and the reply is a 400.
    sys.hub.versTous("evt", Json(e));
    Json reaction{
        {"jeu", jeu}, {"action", texte(*ligne, "action")}, {"params", ligne->value("params", Json())}};
    if (auto echec = sys.jeux.reactionQVN(reaction, e, 1)) return erreur(rep, 400, *echec);
    // Le son seulement quand l'action du jeu a marché, sans retenir la réponse.
    if (std::string son = texte(*ligne, "son"); !son.empty())
      sys.executeur.tache([&sys, nom = "VIP @" + pseudo, son, volume = entier(*ligne, "volume"), u] {
        // Runs after the request may have ended, hence the copies of name, sound, volume and user;
        // only `sys` is held by reference.
        jouerSonVIP(sys, nom, son, volume, true, u);
      });
    return repondre(rep, Json{{"ok", true},
                              {"message", formater("son cadeau « %s » envoyé : %s", texte(cadeau, "name"),
                                                   nomActionJeu(info.get(), jeu, texte(*ligne, "action")))}});
  }
  if (!regle.empty()) {
    // Any other non-empty id is looked up among the stored rules.
    auto trouvee = sys.magasin.regle(regle);
    if (!trouvee) return erreur(rep, 404, "règle introuvable");
    // The event is derived from the rule itself, then its user, id and time are replaced so that
    // it comes from this VIP now.
    Evt e = evtDeTest(trouvee->first);
    e.user = u;
    e.id = idEvt();
    e.ts = maintenant();
    sys.hub.versTous("evt", Json(e));
    // The name is copied before the rule is moved into the executor, because the reply still needs
    // it.
    const std::string nom = texte(trouvee->first, "nom");
    sys.executeur.lancer(std::move(trouvee->first), e, 1);
    return repondre(
        rep,
        Json{{"ok", true}, {"message", formater("« %s » jouée comme si @%s l'avait envoyée", nom, pseudo)}});
  }
  // Goes through traiter rather than straight to the pages, so the word is handled like a chat
  // message. A missing or blank word becomes "!overlay".
  if (quoi == "overlay") {
    Evt e = evtDEssai("chat", u);
    std::string mot(rogner(texteChamp(corps, "mot")));
    e.comment = mot.empty() ? "!overlay" : mot;
    traiter(sys, e);
    return repondre(
        rep,
        Json{{"ok", true},
             {"message", formater("« %s » écrit dans le tchat comme si c'était @%s : son overlay s'affiche",
                                  e.comment, pseudo)}});
  }
  if (quoi == "entree") {
    // Without a ready card, a minimal one is built from the VIP. The entrance settings are then
    // written in both cases, replacing those the card had.
    auto carte = sys.cartesVIP.carteVIP(&u);
    if (!carte)
      carte = Json{{"pseudo", pseudo}, {"nom", u.nick}, {"photo", texte(vip, "photo")}, {"jeu", jeu}};
    (*carte)["entree"] = vueEntreeVIP(entreeDe(sys.vip.vipsDuPseudo(pseudo), vip));
    Evt e = evtDEssai("join", u);
    e.vip = std::move(*carte);
    sys.hub.versTous("evt", Json(e));
    return repondre(
        rep, Json{{"ok", true},
                  {"message", formater("entrée de @%s envoyée à l'overlay « Entrée des VIP »", pseudo)}});
  }
  if (quoi == "win" || quoi == "lose" || quoi == "choix") {
    // "win" becomes "wins-plus", "lose" becomes "wins-moins" and "choix" becomes "legende". The
    // event accompanies the game action only and is not sent to the pages here.
    const char* action = quoi == "win" ? "wins-plus" : quoi == "lose" ? "wins-moins" : "legende";
    Evt e = evtDEssai("manual", u);
    if (auto echec = sys.jeux.reactionQVN(Json{{"jeu", jeu}, {"action", action}}, e, 1))
      return erreur(rep, 400, *echec);
    return repondre(rep,
                    Json{{"ok", true},
                         {"message", formater("action « %s » envoyée au jeu comme si @%s l'avait envoyée",
                                              std::string(action), pseudo)}});
  }
  // Reached when "regle" is empty and "quoi" is absent or unknown, which includes an unreadable
  // body.
  erreur(rep, 400, "rien à essayer");
}

}  // namespace kyv
