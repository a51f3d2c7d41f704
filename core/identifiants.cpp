/*
 * Draws 26 bytes from OpenSSL's generator and maps each to one character; on failure it journals
 * the reason and aborts.
 */
#include "core/identifiants.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "core/journal.h"

namespace kyv {

const char alphabetIdentifiants[] = "abcdefghijkmnpqrstuvwxyz23456789";

std::string idAleatoire() {
  unsigned char octets[26];
  if (RAND_bytes(octets, sizeof octets) != 1) {
    char raison[256];
    ERR_error_string_n(ERR_get_error(), raison, sizeof raison);
    std::string message = formater("hasard indisponible : %v", raison);
    journalTexte(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  std::string id(26, ' ');
  // 256 is a multiple of 32, so the mask favours no character: byte 37 gives index 5, 'f'.
  for (size_t i = 0; i < sizeof octets; ++i) id[i] = alphabetIdentifiants[octets[i] & 31];
  return id;
}

}  // namespace kyv
