/*
 * Gives the application the streamer's display name and picture. The route takes the pseudo from
 * the settings and asks CacheProfil, which runs a search only when its entry is too old or belongs
 * to another account. The search reuses the request built for the live check and reads other
 * fields of the answer.
 */
#include "tiktok/profil.h"

#include <cstdlib>

#include "core/accesseurs.h"
#include "core/environnement.h"
#include "core/horloge.h"
#include "core/magasin.h"
#include "server/client_http.h"
#include "tiktok/connexion.h"
#include "tiktok/salle.h"

namespace kyv {

std::string pseudoTikTok(const Magasin& magasin) {
  return normaliserPseudo(magasin.reglageTexte("connexion.pseudo"));
}

ProfilTikTok lireProfilTikTok(std::string_view reponse) {
  auto j = decoder(reponse);
  if (!j || !j->is_object()) return {};
  const Json* u = chemin(*j, "data.user");
  if (!u || !u->is_object()) return {};
  ProfilTikTok p;
  p.nom = texte(*u, "nickname");
  // Tried in order of preference, keeping the first that is not empty. With none, the name is
  // still returned and the photo stays empty.
  for (const char* cle : {"avatarMedium", "avatarLarger", "avatarThumb"}) {
    p.photo = texte(*u, cle);
    if (!p.photo.empty()) break;
  }
  return p;
}

ProfilTikTok chercherProfilTikTok(const std::string& adresse) {
  RequeteSortante r = requeteRechercheTikTok(adresse);
  // Set on the request before it is sent, and lifted only in a test instance.
  r.publiquesSeulement = !instanceDeTest();
  auto rep = envoyerRequete(r);
  if (!rep || rep->statut != 200) return {};
  return lireProfilTikTok(rep->corps);
}

std::string adresseProfilTikTok(const std::string& pseudo) {
  return adresseDeTest("KYV_TIKTOK_PROFIL_URL", "https://www.tiktok.com/@") + pseudo;
}

std::optional<ReponseEntrante> getProfil(const std::string& adresse, size_t tailleMax) {
  RequeteSortante r;
  r.url = adresse;
  r.entetes = {{"User-Agent",
                "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                "Chrome/131.0 Safari/537.36"},
               {"Accept-Language", "fr-FR,fr;q=0.9"}};
  r.delaiTotalMs = 15'000;
  r.tailleMax = tailleMax;
  r.couperCorps = true;
  r.redirectionsMax = 10;
  r.publiquesSeulement = !instanceDeTest();
  // The status is not checked here: a 404 page comes back as a response, so the caller must look
  // at statut.
  return envoyerRequete(r);
}

CacheProfil::CacheProfil(std::function<std::string(const std::string&)> adresse,
                         std::function<ProfilTikTok(const std::string&)> chercher)
    : adresse_(std::move(adresse)), chercher_(std::move(chercher)) {}

Json CacheProfil::pour(const std::string& pseudo) {
  std::lock_guard<std::mutex> g(mu_);
  const int64_t age = maintenant() - quand_;
  const bool autre = pseudo != pseudo_;
  // With a photo, an entry 30 minutes old is served as it is and one 61 minutes old is searched
  // again. Without a photo, 3 minutes are enough. A new pseudo searches at once.
  if (autre || (profil_.photo.empty() && age > reessaiSansPhotoMs) || age > dureeMs) {
    ProfilTikTok p = chercher_(adresse_(pseudo));
    // Un échec pour le même compte garde ce qui était connu.
    if (!p.photo.empty()) {
      profil_ = std::move(p);
    } else if (autre) {
      // The name may be kept, but the photo is cleared so that the previous account's picture is
      // not shown under the new pseudo.
      profil_ = ProfilTikTok{std::move(p.nom), {}};
    }
    pseudo_ = pseudo;
    // Set after a failed search too, which spaces out the retries instead of searching on each
    // request.
    quand_ = maintenant();
  }
  return Json{{"pseudo", pseudo}, {"nom", profil_.nom}, {"photo", profil_.photo}};
}

void routesProfil(const AjouterRoute& api, const Magasin& magasin, CacheProfil& profil) {
  api("/api/profil-tiktok",
      [&magasin, &profil](Reponse& rep, const Requete&, const std::vector<std::string>&) {
        const std::string pseudo = pseudoTikTok(magasin);
        if (pseudo.empty()) return repondre(rep, Json{{"pseudo", ""}});
        repondre(rep, profil.pour(pseudo));
      });
}

}  // namespace kyv
