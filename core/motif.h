// Motif : une expression régulière PCRE2 compilée une fois, en mode UTF et avec
// le JIT quand il est là. Immuable après construction, donc partageable entre
// fils : chaque recherche prend ses propres données de correspondance.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;

namespace kyv {

class Motif {
 public:
  struct Options {
    // Classes Unicode pour \b, \w, \d : éteintes, \b reste la frontière de mot ASCII.
    bool ucp = false;
    // Plafond du travail d'une recherche (limite de correspondance de PCRE2), pour
    // qu'un texte hostile ne tienne pas un fil longtemps ; 0 : celui de PCRE2.
    uint32_t limite = 0;
  };

  // Une correspondance : [0] tout ce qu'elle couvre, puis chaque groupe capturant
  // (vide quand il n'y a pas pris part).
  using Groupes = std::vector<std::string_view>;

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
  // Le texte du premier groupe de la première correspondance, ou rien.
  std::optional<std::string> capturer(std::string_view texte) const;

  // Appelle `f` pour chaque correspondance, dans l'ordre, chacune cherchée après la
  // fin de la précédente. Faux quand la limite a arrêté le parcours : les
  // correspondances déjà passées à `f` restent bonnes. Les vues pointent dans le
  // texte, ou dans sa copie réparée quand il porte des octets invalides, le temps de l'appel.
  bool pourChaque(std::string_view texte, const std::function<void(const Groupes&)>& f) const;

 private:
  pcre2_real_code_8* code_ = nullptr;
  pcre2_real_match_context_8* contexte_ = nullptr;  // la limite ; nul sans elle
};

}  // namespace kyv
