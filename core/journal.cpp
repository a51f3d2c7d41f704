/*
 * Appends dated lines to one file under a single mutex, which covers the folder, the rotation and
 * the write; with no folder set, or if the file cannot be opened, the line is dropped.
 */
#include "core/journal.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/horloge.h"

namespace kyv {

namespace {
std::mutex journalMu;  // feuille : rien d'autre n'est pris dessous
std::string dossier;
constexpr long long tailleMax = 2 * 1024 * 1024;
}  // namespace

void definirDossierJournal(const std::string& d) {
  std::lock_guard<std::mutex> g(journalMu);
  dossier = d;
}

std::string dossierJournal() {
  std::lock_guard<std::mutex> g(journalMu);
  return dossier;
}

void journalTexte(const std::string& message) {
  std::lock_guard<std::mutex> g(journalMu);
  if (dossier.empty()) return;
  std::string chemin = dossier + "/kyv.log";
  struct stat st {};
  // Size is checked before appending, so the file can pass the limit by the last line written.
  if (::stat(chemin.c_str(), &st) == 0 && st.st_size > tailleMax) {
    std::string ancien = chemin + ".1";
    // On Windows, rename() fails when the target exists.
    std::remove(ancien.c_str());
    std::rename(chemin.c_str(), ancien.c_str());
  }
  FILE* f = std::fopen(chemin.c_str(), "a");
  if (!f) return;
  std::tm t = heureLocale(maintenant());
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &t);
  std::fprintf(f, "%s %s\n", date, message.c_str());
  std::fclose(f);
}

}  // namespace kyv
