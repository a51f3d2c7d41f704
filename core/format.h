// Mise en forme à la printf des textes du système (%s, %d, %v, %.1f, %q, %x, %%),
// avec les formes de nombres que ces textes ont toujours eues (1e+06 pour %v).
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace kyv {

// Le double dont l'écriture la plus courte est celle du float (0.1f donne 0.1).
double reelDeFloat(float f);

// Un argument de formater : texte, entier, réel ou booléen.
class ArgFormat {
 public:
  enum class Sorte { Texte, Entier, NonSigne, Reel, Booleen };

  ArgFormat(const std::string& s) : sorte_(Sorte::Texte), texte_(s) {}
  ArgFormat(std::string_view s) : sorte_(Sorte::Texte), texte_(s) {}
  ArgFormat(const char* s) : sorte_(Sorte::Texte), texte_(s ? s : "") {}
  ArgFormat(const std::exception& e) : sorte_(Sorte::Texte), texte_(e.what()) {}
  ArgFormat(bool b) : sorte_(Sorte::Booleen), entier_(b) {}
  ArgFormat(double d) : sorte_(Sorte::Reel), reel_(d) {}
  ArgFormat(float d) : sorte_(Sorte::Reel), reel_(reelDeFloat(d)) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
  ArgFormat(T v) {
    if constexpr (std::is_signed_v<T>) {
      sorte_ = Sorte::Entier;
      entier_ = static_cast<int64_t>(v);
    } else {
      sorte_ = Sorte::NonSigne;
      nonSigne_ = static_cast<uint64_t>(v);
    }
  }

  Sorte sorte() const { return sorte_; }
  const std::string& texte() const { return texte_; }
  int64_t entier() const { return entier_; }
  uint64_t nonSigne() const { return nonSigne_; }
  double reel() const { return reel_; }

 private:
  Sorte sorte_ = Sorte::Texte;
  std::string texte_;
  int64_t entier_ = 0;
  uint64_t nonSigne_ = 0;
  double reel_ = 0;
};

std::string formaterListe(std::string_view format, std::initializer_list<ArgFormat> args);

template <typename... A>
std::string formater(std::string_view format, const A&... args) {
  return formaterListe(format, {ArgFormat(args)...});
}

// Plus courte écriture décimale sans exposant (3, 2.5, 1 suivi de 21 zéros).
std::string reelSansExposant(double d);
// Écriture de %v : la plus courte, en notation exposant dès 1e+06 ou sous 1e-04.
std::string reelCourt(double d);

}  // namespace kyv
