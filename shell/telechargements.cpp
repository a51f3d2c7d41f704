/*
 * Fetches small documents into memory and large files to disk through envoyerRequete, and hashes
 * or replaces local files. Both downloads give the HTTP client two callbacks: one sees the status
 * before the body, the other takes the chunks, and returning false asks for a stop. A verified
 * download first hashes the existing destination, then streams into the .partiel file while
 * hashing, flushes it, tests size and hash, and renames it last.
 */
#include "shell/telechargements.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/empreinte.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/texte.h"
#include "server/client_http.h"
#include "shell/versions.h"

#ifndef KYV_TELECHARGEMENTS
#error "KYV_TELECHARGEMENTS : la base fixe du site vient de la construction"
#endif

namespace kyv {

namespace {

// Le site suit ses propres renvois (miroirs) ; au-delà, la redirection de trop échoue.
constexpr int redirectionsSite = 10;

std::string sansBarresFinales(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string baseDeTest(const char* variable) {
  std::string v = sansBarresFinales(adresseDeTest(variable, ""));
  return v.empty() ? sansBarresFinales(KYV_TELECHARGEMENTS) : v;
}

std::string erreurSysteme(const char* quoi, const std::string& chemin, int e) {
  return std::string(quoi) + " " + chemin + " : " + std::strerror(e);
}

}  // namespace

std::string adresseTelechargements() {
  return baseDeTest("KYV_TELECHARGEMENTS");
}

std::string adresseTelechargementsFixe() {
  return baseDeTest("KYV_TELECHARGEMENTS_FIXE");
}

std::string adresseActus() {
  return baseDeTest("KYV_ACTUS_URL");
}

Telecharge telechargerOctets(const std::string& url, size_t limite, int64_t delaiMs) {
  Telecharge t;
  RequeteSortante rq;
  rq.url = url;
  rq.entetes = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}, {"User-Agent", agentKYV()}};
  rq.delaiTotalMs = delaiMs;
  rq.redirectionsMax = redirectionsSite;
  // L'état est connu avant le corps : une lecture qui échoue ensuite le rend quand même.
  rq.debutCorps = [&t](int statut) {
    t.statut = statut;
    return true;
  };
  rq.puitsCorps = [&t, limite](std::string_view morceau) {
    // One byte past the limit is kept on purpose, to tell a body of exactly `limite` bytes from a
    // longer one. With a limit of 10 and 8 bytes held, a chunk of 5 is cut to 11 - 8 = 3; the size
    // becomes 11 and the next line returns false.
    t.octets.append(morceau.substr(0, limite + 1 - t.octets.size()));
    return t.octets.size() <= limite;
  };
  auto rep = envoyerRequete(rq, &t.erreur);
  if (rep) t.statut = rep->statut;
  if (rep && t.octets.size() > limite) t.erreur = "fichier trop gros";
  // Bytes and an error are never returned together: a body cut short is dropped, while the status
  // stays for the caller.
  if (!t.erreur.empty()) t.octets.clear();
  return t;
}

std::string telechargerVerifie(const std::string& url, const std::string& destination, int64_t taille,
                               const std::string& sha256, int64_t delaiMs) {
  // This test must come before the comparison below: fichierEmpreinte returns an empty string for
  // a file it cannot open, so an empty expected hash would make a missing destination look like a
  // success.
  if (!empreinteValide(sha256)) return "empreinte absente : refusé";
  const std::string attendue = minusculesAscii(sha256);
  // A destination that already has the right hash ends the call without any network request;
  // `taille` is not consulted here.
  if (fichierEmpreinte(destination) == attendue) return "";

  const std::string partiel = destination + ".partiel";
  int fd = -1;
  std::string erreurCopie;
  int64_t copies = 0;
  Sha256 hache;
  RequeteSortante rq;
  rq.url = url;
  rq.entetes = {{"User-Agent", agentKYV()}};
  rq.delaiTotalMs = delaiMs;
  rq.redirectionsMax = redirectionsSite;
  rq.debutCorps = [&](int statut) {
    // Refusing before the open leaves fd at -1, so an error page creates no .partiel file and the
    // early return on the status below has nothing to close or delete.
    if (statut != 200) return false;
    fd = ::open(partiel.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) erreurCopie = erreurSysteme("écriture de", partiel, errno);
    return fd >= 0;
  };
  rq.puitsCorps = [&](std::string_view morceau) {
    // The cut keeps the file within the cap: `copies` is below it whenever a chunk is accepted, so
    // the difference stays positive, and the chunk that reaches the cap returns false.
    morceau = morceau.substr(0, static_cast<size_t>(tailleMaxTelechargement - copies));
    if (!ecrireToutFd(fd, morceau)) {
      erreurCopie = erreurSysteme("écriture de", partiel, errno);
      return false;
    }
    hache.ajouter(morceau.data(), morceau.size());
    copies += static_cast<int64_t>(morceau.size());
    return copies < tailleMaxTelechargement;
  };
  std::string erreur;
  auto rep = envoyerRequete(rq, &erreur);
  if (rep && rep->statut != 200) return "téléchargement : " + std::to_string(rep->statut);
  if (fd >= 0) {
    // Vidé sur disque avant de prendre la place de la destination.
    if (erreurCopie.empty() && ::fsync(fd) != 0) erreurCopie = erreurSysteme("écriture de", partiel, errno);
    // close can report a write error too, so its result counts; the first error recorded is the
    // one kept.
    if (::close(fd) != 0 && erreurCopie.empty()) erreurCopie = erreurSysteme("écriture de", partiel, errno);
  }
  // A zero or negative `taille` skips only the size test; the hash is compared in every case.
  if (rep && erreurCopie.empty() && !((taille <= 0 || taille == copies) && hache.hexa() == attendue))
    erreurCopie = "fichier abîmé pendant le téléchargement";
  if (!rep || !erreurCopie.empty()) {
    if (fd >= 0) ::unlink(partiel.c_str());
    return rep ? erreurCopie : erreur;
  }
  // Renommé par-dessus la destination (remplacement atomique) : un arrêt brutal
  // garde l'ancien fichier ou le nouveau, et un renommage raté laisse l'ancien.
  if (std::rename(partiel.c_str(), destination.c_str()) != 0)
    return erreurSysteme("renommage de", partiel, errno);
  return "";
}

std::string fichierEmpreinte(const std::string& chemin) {
  int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string e = empreinteDescripteur(fd);
  ::close(fd);
  return e;
}

std::string ecrireBrut(const std::string& chemin, std::string_view octets) {
  auto e = ecrireFichierAtomique(chemin, octets);
  return e ? e->message : "";
}

}  // namespace kyv
