/*
 * Hands the command line to kyv::programme and returns its exit code.
 */
#include "app/programme.h"

int main(int argc, char** argv) {
  return kyv::programme(argc, argv);
}
