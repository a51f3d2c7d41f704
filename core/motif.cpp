#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/motif.h"

#include <pcre2.h>

#include <memory>
#include <stdexcept>

#include "core/texte.h"

namespace kyv {

namespace {

std::string messagePCRE2(int code) {
  PCRE2_UCHAR tampon[256];
  int n = pcre2_get_error_message(code, tampon, sizeof tampon);
  return n < 0 ? "erreur PCRE2 " + std::to_string(code) : std::string(reinterpret_cast<char*>(tampon), n);
}

struct LibererDonnees {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

// Une paire de bornes suffit : seule l'existence d'une correspondance compte.
// Une par fil, pour ne pas allouer à chaque recherche.
pcre2_match_data* donneesDuFil() {
  thread_local std::unique_ptr<pcre2_match_data, LibererDonnees> d(pcre2_match_data_create(1, nullptr));
  return d.get();
}

bool erreurUTF8(int rc) {
  return rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21;
}

}  // namespace

Motif::Motif(std::string_view expression, Options options) {
  uint32_t drapeaux = PCRE2_UTF;
  if (options.ucp) drapeaux |= PCRE2_UCP;
  int code = 0;
  PCRE2_SIZE position = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), drapeaux, &code,
                        &position, nullptr);
  if (!code_)
    throw std::invalid_argument(messagePCRE2(code) + " (position " + std::to_string(position) + ") dans " +
                                std::string(expression));
  // Sans JIT, la recherche interprétée donne le même résultat, plus lentement.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Motif::~Motif() {
  pcre2_code_free(code_);
}

Motif::Motif(Motif&& autre) noexcept : code_(autre.code_) {
  autre.code_ = nullptr;
}

Motif& Motif::operator=(Motif&& autre) noexcept {
  if (this != &autre) {
    pcre2_code_free(code_);
    code_ = autre.code_;
    autre.code_ = nullptr;
  }
  return *this;
}

bool Motif::trouve(std::string_view texte) const {
  if (!code_) return false;
  auto chercher = [&](std::string_view t) {
    if (t.empty()) t = "";  // PCRE2 10.42 refuse un sujet nul, même vide
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), 0, 0, donneesDuFil(),
                       nullptr);
  };
  int rc = chercher(texte);
  // Un texte du live peut porter des octets cassés : PCRE2 les refuse en mode UTF.
  if (erreurUTF8(rc)) rc = chercher(reparerUtf8(texte));
  return rc >= 0;
}

}  // namespace kyv
