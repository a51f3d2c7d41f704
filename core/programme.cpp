#include "core/programme.h"

#include <cstdio>
#include <string>

namespace kyv {

int programme(int argc, char** argv) {
  std::fprintf(stderr, "SOLK\n");
  return 0;
}

}  // namespace kyv
