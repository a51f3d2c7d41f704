/*
 * Fetches a TikTok profile page, picks the avatar address and the nickname out of its raw text
 * with two patterns, then downloads the avatar and stores it as a media file. Each of up to three
 * tries starts again from the page, and what an earlier try found is kept if a later one fails.
 */
#include "games/vip_profil.h"

#include <condition_variable>
#include <mutex>

#include "core/horloge.h"
#include "core/motif.h"
#include "games/vip.h"
#include "server/medias.h"
#include "server/proxy_image.h"
#include "tiktok/profil.h"

namespace kyv {

namespace {

constexpr size_t pageMax = 6u * 1024 * 1024;
constexpr size_t imageMax = 12u * 1024 * 1024;
constexpr int64_t pauseMs = 1500;

// L'intérieur d'une chaîne JSON, ses échappements résolus ; tel quel s'il ne se lit pas.
std::string lireJSONTexte(const std::string& brut) {
  auto j = decoder("\"" + brut + "\"");
  return j && j->is_string() ? j->get<std::string>() : brut;
}

void pause() {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> g(mu);
  // Nothing notifies this local cv and the predicate stays false, so only the deadline ends the
  // wait.
  horloge().attendreJusqua(g, cv, maintenant() + pauseMs, [] { return false; });
}

}  // namespace

std::optional<Json> profilVIPTikTok(const std::string& pseudo, const std::string& dossierDonnees) {
  static const Motif avatar(R"re("avatarLarger":"([^"]*)")re");
  static const Motif surnom(R"re("nickname":"((?:[^"\\]|\\.)*)")re");
  bool trouve = false;
  std::string nom, photo;
  for (int essai = 0; essai < 3; ++essai) {
    if (essai > 0) pause();
    auto page = getProfil(adresseProfilTikTok(pseudo), pageMax);
    if (!page || page->statut != 200) continue;
    auto a = avatar.capturer(page->corps);
    if (!a) continue;
    // Un avatar annoncé suffit : le nom compte même sans photo.
    trouve = true;
    if (auto n = surnom.capturer(page->corps)) nom = nettoyerTexteVIP(lireJSONTexte(*n), 60);
    auto image = getProfil(lireJSONTexte(*a), imageMax);
    // An image refused here costs a try, but trouve and nom stay: after the third, the profile is
    // returned with an empty photo.
    if (!image || image->statut != 200 || image->corps.size() < 1000 ||
        typeImageSur("", image->corps).empty())
      continue;
    try {
      photo = enregistrerMediaOctets(dossierDonnees, "vip-" + pseudo + ".jpg", image->corps);
      break;
    } catch (const std::exception&) {
      // Un échec d'écriture : l'essai suivant retente.
    }
  }
  if (!trouve) return std::nullopt;
  return Json{{"pseudo", pseudo}, {"nom", nom}, {"photo", photo}};
}

}  // namespace kyv
