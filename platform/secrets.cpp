/*
 * Stores the API key and named secrets as protected files in the data folder, one file per secret.
 * Reads go through lireProtege, which turns every failure into an empty string. Writes go through
 * ecrireProtege, or through supprimer when the new value is empty. Writing functions return
 * nothing on success and a message on failure, so a result that tests true means an error.
 */
#include "platform/secrets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/fichiers.h"
#include "core/texte.h"

namespace kyv {

namespace {

const char fichierCleApi[] = "cle-api.dat";

// The prefix keeps named secrets apart from the API key: the name "cle-api" gives
// secret-cle-api.dat, not cle-api.dat.
std::string fichierSecret(const std::string& nom) {
  return "secret-" + nom + ".dat";
}

// Le vide reste vide, sans appel à la protection.
std::optional<std::string> proteger(plateforme::Protection& p, std::string_view clair, std::string* erreur) {
  if (clair.empty()) return std::string();
  return p.proteger(clair, erreur);
}

// Absent, d'un autre utilisateur ou abîmé : pas de secret.
std::string lireProtege(plateforme::Protection& p, const std::string& chemin) {
  auto octets = lireFichier(chemin);
  if (!octets || octets->empty()) return {};
  // No error text is requested: a caller cannot tell an unreadable secret from one that was never
  // stored.
  return p.deproteger(*octets).value_or("");
}

std::optional<std::string> ecrireProtege(plateforme::Protection& p, const std::string& chemin,
                                         std::string_view clair) {
  std::string erreur;
  // Protection comes before any write, so if it fails the existing file is left as it was.
  auto octets = proteger(p, clair, &erreur);
  if (!octets) return erreur;
  if (auto e = ecrireFichier(chemin, *octets)) return e->message;
  return std::nullopt;
}

// Avec son .bak : un secret effacé ne doit pas survivre à côté, ni dans une sauvegarde.
std::optional<std::string> supprimer(const std::string& chemin) {
  std::optional<std::string> echec;
  // Both files are tried even if the first cannot be removed, and the first error is the one
  // reported. A missing file is no error, so deleting a secret that does not exist succeeds.
  for (const std::string& c : {chemin, chemin + ".bak"})
    if (std::remove(c.c_str()) != 0 && errno != ENOENT && !echec)
      echec = "suppression de " + c + " : " + std::strerror(errno);
  return echec;
}

}  // namespace

std::string lireCleApi(plateforme::Protection& protection, const std::string& dossierDonnees) {
  // The copy into a string is made while the temporary from lireProtege still exists; a view kept
  // beyond this statement could dangle.
  return std::string(rogner(lireProtege(protection, dossierDonnees + "/" + fichierCleApi)));
}

std::optional<std::string> ecrireCleApi(plateforme::Protection& protection, const std::string& dossierDonnees,
                                        std::string_view cle) {
  std::string chemin = dossierDonnees + "/" + fichierCleApi;
  std::string_view rognee = rogner(cle);
  // Tested after trimming, so a key made only of blanks deletes the stored one instead of
  // replacing it.
  if (rognee.empty()) return supprimer(chemin);
  return ecrireProtege(protection, chemin, rognee);
}

std::string secretLire(plateforme::Protection& protection, const std::string& dossierDonnees,
                       const std::string& nom) {
  return lireProtege(protection, dossierDonnees + "/" + fichierSecret(nom));
}

std::optional<std::string> secretEcrire(plateforme::Protection& protection, const std::string& dossierDonnees,
                                        const std::string& nom, std::string_view valeur) {
  std::string chemin = dossierDonnees + "/" + fichierSecret(nom);
  // Unlike the API key, the value is not trimmed: a single space is stored as it is, and only a
  // truly empty value deletes.
  if (valeur.empty()) return supprimer(chemin);
  return ecrireProtege(protection, chemin, valeur);
}

// The Coffre overloads only unpack its protection and folder, so the rules above hold for them
// unchanged.
std::string lireCleApi(const Coffre& coffre) {
  return lireCleApi(coffre.protection, coffre.dossierDonnees);
}
std::optional<std::string> ecrireCleApi(const Coffre& coffre, std::string_view cle) {
  return ecrireCleApi(coffre.protection, coffre.dossierDonnees, cle);
}
std::string secretLire(const Coffre& coffre, const std::string& nom) {
  return secretLire(coffre.protection, coffre.dossierDonnees, nom);
}
std::optional<std::string> secretEcrire(const Coffre& coffre, const std::string& nom, std::string_view valeur) {
  return secretEcrire(coffre.protection, coffre.dossierDonnees, nom, valeur);
}

}  // namespace kyv
