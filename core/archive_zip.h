// Écriture d'une archive ZIP (Deflate), un fichier à la fois : un fichier qui
// disparaît ou ne se lit pas n'échoue que lui. Noms en UTF-8 (drapeau posé),
// Zip64 quand une taille le demande. Un seul fil à la fois.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kyv {

class ArchiveZip {
 public:
  // Crée (ou remplace) l'archive ; ouverte() dit si cela a marché.
  explicit ArchiveZip(const std::string& chemin);
  // Ferme l'archive si fermer() ne l'a pas fait.
  ~ArchiveZip();
  ArchiveZip(const ArchiveZip&) = delete;
  ArchiveZip& operator=(const ArchiveZip&) = delete;

  bool ouverte() const { return zip_ != nullptr; }
  // Le message de la dernière erreur de l'archive elle-même.
  const std::string& erreur() const { return erreur_; }

  // Ajoute le fichier ordinaire `source` (un lien n'est pas suivi) sous `nom`,
  // chemin à barres obliques. Les octets copiés ; rien quand il ne s'ouvre pas
  // ou ne se lit pas jusqu'au bout.
  std::optional<uint64_t> ajouter(const std::string& nom, const std::string& source);
  // Écrit le répertoire central et ferme le fichier ; faux sur échec.
  bool fermer();

 private:
  void* zip_ = nullptr;  // zipFile
  std::string erreur_;
};

}  // namespace kyv
