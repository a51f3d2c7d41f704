/*
 * Asks TikTok whether a pseudo is live and turns the answer into a ResultatLive.
 * verifierLiveTikTok builds the address, sends the request and leaves the body to lireLiveTikTok.
 * Callers must read erreur before live, because live is also false when the check failed.
 */
#include "tiktok/salle.h"

#include <cstdlib>

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/environnement.h"
#include "core/format.h"
#include "core/json.h"
#include "server/client_http.h"

namespace kyv {

const char* const erreurCompteIntrouvable = "compte TikTok introuvable";

std::string adresseLiveTikTok(const std::string& pseudo) {
  return adresseDeTest("KYV_TIKTOK_URL", "https://www.tiktok.com/api-live/user/room/") +
         "?aid=1988&sourceType=54&uniqueId=" + echapperRequete(pseudo);
}

ResultatLive lireLiveTikTok(std::string_view corps) {
  ResultatLive r;
  auto lu = decoder(corps);
  if (!lu || !lu->is_object()) {
    r.erreur = "réponse de TikTok illisible";
    return r;
  }
  const Json& j = *lu;
  if (texte(j, "message") == "user_not_found") {
    // The pointer itself is stored, since introuvable() compares addresses and not text.
    r.type = erreurCompteIntrouvable;
    r.erreur = erreurCompteIntrouvable;
    return r;
  }
  const Json* user = chemin(j, "data.user");
  if (!user || !user->is_object()) {
    r.erreur = "réponse de TikTok sans utilisateur";
    return r;
  }
  int64_t statut = entier(*user, "status");
  // 0 is treated as no status and reported as an error, not as offline.
  if (statut == 0) {
    r.erreur = "réponse de TikTok sans statut";
    return r;
  }
  // Only 2 means live; any other non-zero status gives live = false with no error.
  r.live = statut == 2;
  return r;
}

RequeteSortante requeteRechercheTikTok(const std::string& adresse) {
  RequeteSortante rq;
  rq.url = adresse;
  rq.entetes = {{"User-Agent", std::string("SOLK/") + KYV_VERSION + " (QVN Studio)"},
                {"Accept", "application/json"}};
  rq.delaiTotalMs = 12'000;
  rq.redirectionsMax = 10;
  // The limit is 1 MiB for both the live check and the profile search.
  rq.tailleMax = 1'048'576;
  return rq;
}

ResultatLive verifierLiveTikTok(const std::string& pseudo) {
  std::string erreur;
  // erreur is compared by its exact text below, so that wording must stay the same as the
  // client's.
  auto rep = envoyerRequete(requeteRechercheTikTok(adresseLiveTikTok(pseudo)), &erreur);
  ResultatLive r;
  if (!rep) {
    // Un corps trop gros est une réponse coupée : illisible.
    r.erreur = erreur == "réponse trop grosse" ? "réponse de TikTok illisible" : erreur;
    return r;
  }
  if (rep->statut != 200) {
    r.erreur = formater("TikTok répond %d", rep->statut);
    return r;
  }
  return lireLiveTikTok(rep->corps);
}

}  // namespace kyv
