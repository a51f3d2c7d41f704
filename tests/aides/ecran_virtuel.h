// Un écran X virtuel à soi (Xvfb, numéro choisi par le serveur) pour les
// fenêtres d'un test, ce qu'on y voit par Xlib, et les processus lancés dessus.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kyv::test {

class EcranVirtuel {
 public:
  // Faux `pret()` quand Xvfb manque ou ne démarre pas.
  explicit EcranVirtuel(int largeur = 1920, int hauteur = 1080);
  ~EcranVirtuel();
  EcranVirtuel(const EcranVirtuel&) = delete;
  EcranVirtuel& operator=(const EcranVirtuel&) = delete;

  bool pret() const { return !affichage_.empty(); }
  // ":N".
  const std::string& affichage() const { return affichage_; }

  struct Fenetre {
    unsigned long id = 0;
    std::string titre;
    int x = 0, y = 0, largeur = 0, hauteur = 0;
    bool montree = false;
    std::vector<std::string> etats;  // atomes de _NET_WM_STATE
  };
  // Les fenêtres de premier niveau de classe `classe` qui ont un titre.
  std::vector<Fenetre> fenetres(const std::string& classe = "webview") const;
  // Attend qu'une fenêtre de ce titre soit montrée, au plus `delaiMs`.
  std::optional<Fenetre> attendreFenetre(const std::string& titre, int delaiMs = 30'000) const;

 private:
  pid_t pid_ = -1;
  std::string affichage_;
};

// Un processus lancé avec les variables données par-dessus celles du lanceur
// (sans ses KYV_, HOME, XDG_ ni affichage), ses deux sorties dans un fichier.
class ProcessusLance {
 public:
  ProcessusLance(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
                 const std::string& sortie);
  ~ProcessusLance();
  // Code de sortie (128 + signal), rien au délai (le processus vit encore).
  std::optional<int> attendreFin(int delaiMs);
  bool vivant();
  std::string sortie() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> fin_;
  std::string sortie_;
};

}  // namespace kyv::test
