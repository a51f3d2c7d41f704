// Motif : une expression régulière PCRE2 compilée une fois, en mode UTF et avec
// le JIT quand il est là. Immuable après construction, donc partageable entre
// fils : chaque recherche prend ses propres données de correspondance.
#pragma once

#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace kyv {

class Motif {
 public:
  struct Options {
    // Classes Unicode pour \b, \w, \d : éteintes, \b reste la frontière de mot ASCII.
    bool ucp = false;
  };

  // Lève std::invalid_argument (message de PCRE2 et position) si l'expression ne compile pas.
  Motif(std::string_view expression, Options options);
  explicit Motif(std::string_view expression) : Motif(expression, Options{}) {}
  ~Motif();
  Motif(Motif&& autre) noexcept;
  Motif& operator=(Motif&& autre) noexcept;
  Motif(const Motif&) = delete;
  Motif& operator=(const Motif&) = delete;

  // Vrai quand l'expression trouve une correspondance n'importe où dans le texte.
  // Un octet UTF-8 invalide du texte compte comme U+FFFD.
  bool trouve(std::string_view texte) const;

 private:
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace kyv
