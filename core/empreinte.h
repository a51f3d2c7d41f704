// Empreintes : le SHA-1 d'une adresse (noms des fichiers de cache), le SHA-256
// des gros fichiers du site de téléchargement, en flux.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kyv {

// SHA-1 de `texte`, 40 chiffres hexadécimaux en minuscules.
std::string sha1Hexa(std::string_view texte);

// Deux chiffres hexadécimaux minuscules par octet.
std::string enHexa(const unsigned char* octets, size_t n);

// 64 chiffres hexadécimaux, d'une casse ou de l'autre.
bool empreinteValide(std::string_view sha256);

// SHA-256 nourri morceau par morceau ; hexa() le termine (64 chiffres minuscules).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void ajouter(const void* p, size_t n);
  std::string hexa();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

// SHA-256 d'un descripteur lu depuis l'octet 0 (pread : sa position ne bouge
// pas) jusqu'à la fin ; vide sur une erreur de lecture.
std::string empreinteDescripteur(int fd);

}  // namespace kyv
