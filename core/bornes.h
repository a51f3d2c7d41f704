// Arithmétique bornée : des valeurs absurdes venues du live ne débordent pas,
// elles s'arrêtent au plus grand ou au plus petit entier.
#pragma once

#include <cstdint>
#include <limits>

namespace kyv {

inline int64_t sommeBornee(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

inline int64_t produitBorne(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace kyv
