#include "app/sauvegardes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/accesseurs.h"
#include "core/archive_zip.h"
#include "core/environnement.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"

namespace kyv {

namespace fs = std::filesystem;

namespace {

// Ce qui ne part jamais dans l'archive : fichiers en cours d'écriture, journaux.
bool exclu(const std::string& relatif) {
  std::string bas = minusculesAscii(relatif);
  for (const char* fin : {".tmp", ".partiel", ".log", ".log.1"})
    if (bas.ends_with(fin)) return true;
  return horsSauvegarde(relatif);
}

struct Bilan {
  int64_t fichiers = 0;
  int64_t octets = 0;
};

// Le dossier de données entier, sauf cache/ et les exclus ; les liens ne sont pas suivis.
Bilan archiver(const std::string& donnees, ArchiveZip& zip) {
  Bilan b;
  std::error_code ec;
  fs::recursive_directory_iterator it(donnees, fs::directory_options::skip_permission_denied, ec), fin;
  for (; !ec && it != fin; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string relatif = p.lexically_relative(donnees).generic_string();
    if (it.depth() == 0 && minusculesAscii(relatif) == "cache") {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e) || exclu(relatif)) continue;
    // Un fichier qui ne s'ouvre plus (effacé entre-temps) est laissé de côté.
    if (auto n = zip.ajouter(relatif, p.string())) {
      ++b.fichiers;
      b.octets += static_cast<int64_t>(*n);
    }
  }
  return b;
}

}  // namespace

bool horsSauvegarde(const std::string& chemin) {
  std::string nom = fs::path(chemin).filename().string();
  return nom == "jeton-local.txt" || nom == "jeton-local.txt.bak";
}

void nettoyerSauvegardes(const std::string& dossier, size_t garder) {
  std::vector<std::string> noms;
  std::error_code ec;
  for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::string nom = it->path().filename().string();
    if (nom.starts_with("KYV ") && nom.ends_with(".zip")) noms.push_back(std::move(nom));
  }
  if (noms.size() <= garder) return;
  std::sort(noms.begin(), noms.end());
  for (size_t i = 0; i + garder < noms.size(); ++i) fs::remove(fs::path(dossier) / noms[i], ec);
}

std::string nomArchive(int64_t ms) {
  std::tm t = heureLocale(ms);
  char nom[64];
  std::snprintf(nom, sizeof nom, "KYV %04d-%02d-%02d %02dh%02d.zip", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min);
  return nom;
}

Sauvegardes::Sauvegardes(std::string dossierRacine, std::function<void()> ecrireStores,
                         std::function<bool()> enDirect)
    : racine_(std::move(dossierRacine)),
      donnees_(racine_ + "/donnees"),
      ecrireStores_(std::move(ecrireStores)),
      enDirect_(std::move(enDirect)),
      veille_(
          "sauvegardes", [this] { passeVeille(); }, premierDelaiMs, periodeMs) {}

std::vector<std::string> Sauvegardes::dossiers() const {
  if (std::string d = variable("KYV_SAUVEGARDES"); !d.empty()) return {d};
  return {racine_ + "/sauvegardes"};
}

Json Sauvegardes::sauvegarder() {
  std::lock_guard<std::mutex> g(mu_);
  // L'archive tient l'état du moment, pas celui de la dernière écriture de fond.
  if (ecrireStores_) ecrireStores_();
  const std::string nom = nomArchive(maintenant());
  const std::string temporaire = donnees_ + "/cache/" + nom + ".partiel";
  creerDossiers(donnees_ + "/cache");
  // L'archive temporaire ne reste jamais, quelle que soit l'issue.
  struct Effacer {
    const std::string& chemin;
    ~Effacer() { std::remove(chemin.c_str()); }
  } effacer{temporaire};

  Bilan bilan;
  {
    ArchiveZip zip(temporaire);
    if (!zip.ouverte()) throw Erreur(500, zip.erreur());
    bilan = archiver(donnees_, zip);
    // Une archive mal écrite (disque plein) ne part nulle part.
    if (!zip.erreur().empty() || !zip.fermer()) throw Erreur(500, zip.erreur());
  }

  Json recus = Json::array();
  for (const std::string& dossier : dossiers()) {
    if (!creerDossiers(dossier)) continue;
    // Copiée sous un nom provisoire puis renommée : une copie coupée ne passe
    // jamais pour la plus récente, et ne remplace pas la bonne de la même minute.
    const std::string final = dossier + "/" + nom, enCours = final + ".partiel";
    Echec echec = copie_(temporaire, enCours);
    std::error_code ec;
    if (!echec) fs::rename(enCours, final, ec);
    if (echec || ec) {
      fs::remove(enCours, ec);
      continue;
    }
    recus.push_back(dossier);
    nettoyerSauvegardes(dossier, archivesGardees);
  }
  if (recus.empty()) throw Erreur(500, "aucun dossier de sauvegarde disponible");

  Json resume{{"quand", maintenant()},
              {"fichiers", bilan.fichiers},
              {"octets", bilan.octets},
              {"dossiers", std::move(recus)},
              {"nom", nom}};
  ecrireJSON(donnees_ + "/derniere-sauvegarde.json", resume);
  journal("sauvegarde faite : %s (%d fichiers)", nom, bilan.fichiers);
  return resume;
}

std::optional<Json> Sauvegardes::derniere() const {
  Json j;
  if (lireJSON(donnees_ + "/derniere-sauvegarde.json", j) || !j.is_object()) return std::nullopt;
  return j;
}

bool Sauvegardes::veilleActive() const {
  return !instanceDeTest() || !variable("KYV_SAUVEGARDES").empty();
}

void Sauvegardes::demarrer() {
  if (veilleActive()) veille_.demarrer();
}

void Sauvegardes::arreter() {
  veille_.arreter();
}

void Sauvegardes::passeVeille() {
  if (!veilleActive()) return;
  auto d = derniere();
  int64_t quand = d ? entier(*d, "quand") : 0;
  // Une sauvegarde ratée se retente à l'heure suivante : `quand` n'a pas bougé.
  if (maintenant() - quand > intervalleMs && !(enDirect_ && enDirect_())) sauvegarder();
}

}  // namespace kyv
