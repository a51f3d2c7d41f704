/*
 * Builds an HTTP request from a reaction's JSON and an event, sends it, and reduces the outcome to
 * success or a failure text. preparerWebhook works in a fixed order: URL, method, body, then
 * headers. The first check that fails sets echec and returns, so reactionWebhook sends only when
 * echec is empty. The variable values are computed once and shared by the URL, the body and the
 * headers.
 */
#include "rules/webhook.h"

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/assainir.h"
#include "core/format.h"
#include "core/journal.h"
#include "core/texte.h"
#include "rules/contexte.h"
#include "rules/hook.h"
#include "rules/modeles.h"

namespace kyv {

namespace {

constexpr int64_t delaiWebhookMs = 10'000;
constexpr size_t lectureMaxReponse = 65'536;
constexpr int redirectionsWebhook = 10;  // comme le client HTTP ordinaire

const char* const typeJSON = "application/json";
const char* const typeTexte = "text/plain; charset=utf-8";

bool caractereJeton(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Bytes of 0x80 and above match nothing here, so an accented letter makes a name invalid.
  static const std::string_view autres = "!#$%&'*+-.^_`|~";
  return autres.find(static_cast<char>(c)) != std::string_view::npos;
}

// Replaces rather than adds: a later call with "content-type" removes an earlier "Content-Type",
// whatever the case.
void definirEntete(std::vector<std::pair<std::string, std::string>>& entetes, std::string nom,
                   std::string valeur) {
  // Must run before nom is moved from, since the lambda reads it by reference.
  std::erase_if(entetes, [&](const auto& e) { return egalSansCasse(e.first, nom); });
  entetes.emplace_back(std::move(nom), std::move(valeur));
}

}  // namespace

bool nomEnteteValide(std::string_view nom) {
  if (nom.empty()) return false;
  for (unsigned char c : nom)
    if (!caractereJeton(c)) return false;
  return true;
}

bool valeurEnteteValide(std::string_view valeur) {
  // unsigned char matters: as negative signed values, UTF-8 bytes would fall below 0x20 and be
  // refused.
  for (unsigned char c : valeur)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// Upper case at the start and after each hyphen, lower case elsewhere: "x-API-key" becomes
// "X-Api-Key".
std::string nomEnteteCanonique(std::string_view nom) {
  if (!nomEnteteValide(nom)) return std::string(nom);
  std::string r(nom);
  bool debut = true;
  for (char& c : r) {
    if (debut && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!debut && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    debut = c == '-';
  }
  return r;
}

RequeteWebhook preparerWebhook(const ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois) {
  RequeteWebhook r;
  RequeteSortante& rq = r.requete;
  const Valeurs v = valeursVariables(ctx, &e, fois);

  // Les valeurs insérées sont encodées : un pseudo ne change ni l'hôte ni le chemin.
  rq.url = std::string(rogner(remplirURL(texte(reaction, "url"), v)));
  if (!rq.url.starts_with("http://") && !rq.url.starts_with("https://")) {
    r.echec = "adresse du webhook invalide";
    return r;
  }
  rq.methode = majuscules(texte(reaction, "methode"));
  if (rq.methode.empty()) rq.methode = "POST";

  std::string typeCorps;
  if (rq.methode != "GET") {
    std::string corps = texte(reaction, "corps");
    // A body of blanks counts as absent and gets the default event body below.
    if (!rogner(corps).empty()) {
      auto [json, bienForme] = remplirJSON(corps, v);
      if (bienForme) {
        rq.corps = std::move(json);
        typeCorps = typeJSON;
      } else {
        rq.corps = remplirAvec(corps, v);
        // Un texte de spectateur pourrait sinon donner sa forme au JSON.
        bool texteSimple = !Json::accept(rq.corps) || !contientVariableSpectateur(corps).empty();
        // JSON needs both a filled text that parses and a template without viewer variables; a
        // plain "Bonjour" does not parse and leaves as text.
        typeCorps = texteSimple ? typeTexte : typeJSON;
      }
    } else {
      // Vers le crochet d'un jeu local, le corps porte les clés VIP du spectateur.
      Json corps = corpsTik360(&e, fois);
      // ajouterVIP may be unset, hence the test; it has to change corps before encoder turns it
      // into text.
      if (const std::string jeu = jeuDuHook(rq.url); !jeu.empty() && ctx.jeux.liens.ajouterVIP)
        ctx.jeux.liens.ajouterVIP(corps, jeu, e);
      rq.corps = encoder(corps);
      typeCorps = typeJSON;
    }
  }

  // The method obeys the same token rule as header names, so a space inside it is refused.
  if (!nomEnteteValide(rq.methode)) {
    r.echec = "méthode invalide";
    return r;
  }
  if (!adresseHTTP(rq.url)) {
    r.echec = "adresse invalide";
    return r;
  }

  // Defaults go in first so that the reaction's own headers, set afterwards, can replace them. A
  // GET has no typeCorps and gets no default type.
  if (!typeCorps.empty()) definirEntete(rq.entetes, "Content-Type", typeCorps);
  definirEntete(rq.entetes, "User-Agent", std::string("KYV/") + KYV_VERSION);
  if (const Json* entetes = chemin(reaction, "entetes"); entetes && entetes->is_object()) {
    for (const auto& [nom, modele] : entetes->items()) {
      if (!modele.is_string()) continue;
      std::string valeur = remplirAvec(modele.get<std::string>(), v);
      // Refusé avant tout envoi : un saut de ligne venu d'un spectateur ajouterait des en-têtes.
      if (!nomEnteteValide(nom) || !valeurEnteteValide(valeur)) {
        journal("webhook : en-tête « %s » refusé (nom invalide ou caractère de contrôle)", nom);
        r.echec = "le webhook ne répond pas";
        return r;
      }
      definirEntete(rq.entetes, nomEnteteCanonique(nom), std::move(valeur));
    }
  }

  rq.delaiConnexionMs = delaiWebhookMs;
  rq.delaiTLSMs = delaiWebhookMs;
  // Covers all redirect hops together; the two delays above can only shorten it.
  rq.delaiTotalMs = delaiWebhookMs;
  rq.redirectionsMax = redirectionsWebhook;
  rq.tailleMax = lectureMaxReponse;
  // Without this, a response longer than tailleMax would turn a delivered webhook into a failure.
  rq.couperCorps = true;
  return r;
}

Issue reactionWebhook(const ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois) {
  RequeteWebhook w = preparerWebhook(ctx, reaction, e, fois);
  if (!w.echec.empty()) return w.echec;
  std::string erreur;
  auto reponse = envoyerRequete(w.requete, &erreur);
  if (!reponse) {
    // L'adresse n'est pas écrite : elle peut porter la clé d'un crochet.
    journal("webhook : %s", erreur);
    return std::string("le webhook ne répond pas");
  }
  if (reponse->statut >= 400) return formater("le webhook a répondu %d", reponse->statut);
  // An empty Issue means success.
  return std::nullopt;
}

}  // namespace kyv
