/*
 * Keeps two process-wide flags, atomic so threads can read them without a lock, and derives the
 * window title from them.
 */
#include "core/edition.h"

#include <atomic>

namespace kyv {

namespace {
std::atomic<bool> admin{false};
std::atomic<bool> travail{false};
}  // namespace

bool editionAdmin() {
  return admin.load();
}

void definirEditionAdmin(bool a) {
  admin.store(a);
}

void definirTitreTravail(bool t) {
  travail.store(t);
}

const char* titreFenetre() {
  if (travail.load()) return "SOLK · EN TRAVAIL";
  return editionAdmin() ? "SOLK Admin" : "SOLK";
}

}  // namespace kyv
