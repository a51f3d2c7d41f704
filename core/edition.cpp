#include "core/edition.h"

#include <atomic>

namespace kyv {

namespace {
std::atomic<bool> admin{false};
}  // namespace

bool editionAdmin() {
  return admin.load();
}

void definirEditionAdmin(bool a) {
  admin.store(a);
}

const char* titreFenetre() {
  return editionAdmin() ? "SOLK Admin" : "SOLK";
}

}  // namespace kyv
