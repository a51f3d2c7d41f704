/*
 * Fills the image cache with the catalogue's gift pictures. One pass reads the catalogue in the
 * calling thread and feeds a bounded queue, from which worker threads filter, download and count.
 * The queue, the stop flag and the total share arretMu_, and a single condition variable wakes
 * everyone. After arreter(), a pass ends at once until demarrer() clears the flag.
 */
#include "tiktok/prechargement_images.h"

#include <deque>
#include <exception>
#include <filesystem>
#include <thread>
#include <unordered_set>

#include "core/adresse.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/magasin.h"
#include "tiktok/catalogue.h"

namespace kyv {

PrechargeurImages::PrechargeurImages(const Catalogue& catalogue, const Magasin& magasin,
                                     std::string dossierDonnees, std::function<bool()> liveEnCours,
                                     Options options)
    : catalogue_(catalogue),
      magasin_(magasin),
      dossier_(std::move(dossierDonnees)),
      liveEnCours_(std::move(liveEnCours)),
      options_(std::move(options)),
      tache_(
          "images des cadeaux", [this] { prechargerImagesCadeaux(); }, premierDelaiMs, 0) {}

PrechargeurImages::~PrechargeurImages() {
  arreter();
}

void PrechargeurImages::demarrer() {
  {
    std::lock_guard<std::mutex> l(arretMu_);
    // Cleared before the task starts; a flag left by an earlier arreter() would end the new pass
    // immediately.
    arret_ = false;
  }
  tache_.demarrer();
}

void PrechargeurImages::arreter() {
  {
    std::lock_guard<std::mutex> l(arretMu_);
    arret_ = true;
    arretCv_.notify_all();
  }
  // Called after the lock is released: the running pass needs arretMu_ to see the flag and finish,
  // so waiting for it with the lock held would block both.
  tache_.arreter();
}

// Takes arretMu_ itself, so it must not be called by code that already holds it.
bool PrechargeurImages::arrete() {
  std::lock_guard<std::mutex> l(arretMu_);
  return arret_;
}

void PrechargeurImages::attendre(int64_t ms) {
  if (options_.pause) return options_.pause(ms);
  std::unique_lock<std::mutex> l(arretMu_);
  horloge().attendreJusqua(l, arretCv_, maintenant() + ms, [this] { return arret_; });
}

int PrechargeurImages::prechargerImagesCadeaux() {
  const std::string moteur = magasin_.reglageTexte("plugins.qvn.adresse");
  // File bornée gardée par arretMu_ : arreter() réveille d'un coup producteur et ouvriers.
  std::deque<std::string> file;
  bool fermee = false;
  int total = 0;

  auto ouvrier = [&] {
    int gardees = 0;
    while (true) {
      std::string u;
      {
        std::unique_lock<std::mutex> l(arretMu_);
        arretCv_.wait(l, [&] { return arret_ || fermee || !file.empty(); });
        // An empty queue here means it was closed, so entries queued before closing are still
        // handled. A stop leaves them behind.
        if (arret_ || file.empty()) break;
        u = std::move(file.front());
        file.pop_front();
        // notify_all is needed because producer, workers and pauses wait on the same variable;
        // notify_one could wake one that has nothing to do.
        arretCv_.notify_all();
      }
      // Rien n'est récupéré pendant un live : la connexion lui est laissée.
      while (liveEnCours_ && liveEnCours_() && !arrete()) attendre(attenteLiveMs);
      if (arrete()) break;
      // Les chemins locaux (/img/cadeaux/...) tombent ici : servis par l'arbre web.
      auto adresse = lireAdresse(u);
      const ClasseImage classe = imageAutorisee(adresse, moteur, options_.domaines);
      if (classe == ClasseImage::refusee) continue;
      const std::string chemin = cheminCacheImage(dossier_, u);
      std::error_code ec;
      // An empty file counts as missing and is downloaded again. Skipped images go on without the
      // pause.
      if (auto taille = std::filesystem::file_size(chemin, ec); !ec && taille > 0) continue;
      bool ok = false;
      // An exception leaving a thread function would end the process, so one bad image is logged
      // and the worker continues.
      try {
        ok = options_.telecharger ? options_.telecharger(*adresse, classe, chemin)
                                  : telechargerImage(*adresse, classe, chemin, options_.domaines);
      } catch (const std::exception& e) {
        journal("cadeaux : image %s : %v", u, e.what());
      }
      attendre(pauseMs);
      if (ok) ++gardees;
    }
    std::lock_guard<std::mutex> l(arretMu_);
    total += gardees;
  };

  std::vector<std::thread> fils;
  for (int i = 0; i < ouvriers; ++i) fils.emplace_back(ouvrier);
  std::unordered_set<std::string> vues;
  for (const Cadeau& c : catalogue_.liste()) {
    // Gifts may share a picture; queuing each address once also keeps two workers from writing the
    // same cache file together.
    if (c.img.empty() || !vues.insert(c.img).second) continue;
    std::unique_lock<std::mutex> l(arretMu_);
    arretCv_.wait(l, [&] { return arret_ || file.size() < tailleFile; });
    if (arret_) break;
    file.push_back(c.img);
    arretCv_.notify_all();
  }
  {
    std::lock_guard<std::mutex> l(arretMu_);
    // Also done after a stop, and always before the joins: workers waiting on an empty queue leave
    // only once it is closed or stopped.
    fermee = true;
    arretCv_.notify_all();
  }
  // The workers use this function's locals by reference, so they must finish before total is read
  // and the function returns.
  for (auto& f : fils) f.join();
  if (total > 0) journal("cadeaux : %d images téléchargées et gardées sur le PC", total);
  return total;
}

}  // namespace kyv
