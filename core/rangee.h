// Une suite qui ne grandit que par la fin, rangée par blocs de taille fixe :
// les éléments voisins restent voisins en mémoire (comme dans un vecteur), et
// grandir ne déplace rien (comme une deque), si bien qu'une place ou une
// référence reste bonne jusqu'à `clear`. Pour des tables que plusieurs
// structures remplissent au même rythme : elles grandiraient toutes au même
// instant, et un vecteur y recopierait chaque fois tout son contenu.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kyv {

template <class T, size_t Bloc = 32>
class Rangee {
 public:
  Rangee() = default;
  Rangee(const Rangee& autre) {
    for (size_t i = 0; i < autre.n_; ++i) push_back(autre[i]);
  }
  Rangee(Rangee&& autre) noexcept : blocs_(std::move(autre.blocs_)), n_(autre.n_) {
    autre.blocs_.clear();
    autre.n_ = 0;
  }
  Rangee& operator=(const Rangee& autre) {
    if (this != &autre) {
      Rangee copie(autre);
      *this = std::move(copie);
    }
    return *this;
  }
  Rangee& operator=(Rangee&& autre) noexcept {
    if (this != &autre) {
      clear();
      blocs_ = std::move(autre.blocs_);
      n_ = autre.n_;
      autre.blocs_.clear();
      autre.n_ = 0;
    }
    return *this;
  }
  ~Rangee() { clear(); }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T& operator[](size_t i) { return blocs_[i / Bloc][i % Bloc]; }
  const T& operator[](size_t i) const { return blocs_[i / Bloc][i % Bloc]; }
  T& back() { return (*this)[n_ - 1]; }

  // Un bloc neuf n'est que réservé : chaque élément se construit à son arrivée,
  // et la mémoire neuve se touche (et se paie) une place à la fois.
  T& push_back(T v) {
    if (n_ == blocs_.size() * Bloc) blocs_.push_back(std::allocator<T>().allocate(Bloc));
    T* place = &blocs_[n_ / Bloc][n_ % Bloc];
    ::new (static_cast<void*>(place)) T(std::move(v));
    ++n_;
    return *place;
  }
  void clear() {
    for (size_t i = 0; i < n_; ++i) (*this)[i].~T();
    for (T* b : blocs_) std::allocator<T>().deallocate(b, Bloc);
    blocs_.clear();
    n_ = 0;
  }

  // Parcours dans l'ordre d'arrivée.
  template <class F>
  void pourChacun(F&& f) const {
    for (size_t i = 0; i < n_; ++i) f((*this)[i]);
  }
  template <class F>
  void pourChacun(F&& f) {
    for (size_t i = 0; i < n_; ++i) f((*this)[i]);
  }

 private:
  std::vector<T*> blocs_;
  size_t n_ = 0;
};

}  // namespace kyv
