// Une suite qui ne grandit que par la fin, rangée par blocs de taille fixe :
// les éléments voisins restent voisins en mémoire (comme dans un vecteur), et
// grandir ne déplace rien (comme une deque), si bien qu'une place ou une
// référence reste bonne jusqu'à `clear`. Pour des tables que plusieurs
// structures remplissent au même rythme : elles grandiraient toutes au même
// instant, et un vecteur y recopierait chaque fois tout son contenu.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kyv {

template <class T, size_t Bloc = 32>
class Rangee {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T& operator[](size_t i) { return blocs_[i / Bloc][i % Bloc]; }
  const T& operator[](size_t i) const { return blocs_[i / Bloc][i % Bloc]; }
  T& back() { return (*this)[n_ - 1]; }

  T& push_back(T v) {
    if (n_ == blocs_.size() * Bloc) blocs_.push_back(std::make_unique<T[]>(Bloc));
    T& place = (*this)[n_];
    place = std::move(v);
    ++n_;
    return place;
  }
  void clear() {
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
  std::vector<std::unique_ptr<T[]>> blocs_;
  size_t n_ = 0;
};

}  // namespace kyv
