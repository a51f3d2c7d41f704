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

// Une paire de bornes suffit à trouve() : seule l'existence d'une correspondance compte.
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
  if (options.limite > 0) {
    contexte_ = pcre2_match_context_create(nullptr);
    if (!contexte_) {
      pcre2_code_free(code_);
      throw std::bad_alloc();
    }
    pcre2_set_match_limit(contexte_, options.limite);
  }
}

Motif::~Motif() {
  pcre2_code_free(code_);
  pcre2_match_context_free(contexte_);
}

Motif::Motif(Motif&& autre) noexcept : code_(autre.code_), contexte_(autre.contexte_) {
  autre.code_ = nullptr;
  autre.contexte_ = nullptr;
}

Motif& Motif::operator=(Motif&& autre) noexcept {
  if (this != &autre) {
    pcre2_code_free(code_);
    pcre2_match_context_free(contexte_);
    code_ = autre.code_;
    contexte_ = autre.contexte_;
    autre.code_ = nullptr;
    autre.contexte_ = nullptr;
  }
  return *this;
}

bool Motif::trouve(std::string_view texte) const {
  if (!code_) return false;
  auto chercher = [&](std::string_view t) {
    if (t.empty()) t = "";  // PCRE2 10.42 refuse un sujet nul, même vide
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), 0, 0, donneesDuFil(),
                       contexte_);
  };
  int rc = chercher(texte);
  // Un texte du live peut porter des octets cassés : PCRE2 les refuse en mode UTF.
  if (erreurUTF8(rc)) rc = chercher(reparerUtf8(texte));
  return rc >= 0;
}

bool Motif::pourChaque(std::string_view texte, const std::function<void(const Groupes&)>& f) const {
  if (!code_) return false;
  std::unique_ptr<pcre2_match_data, LibererDonnees> donnees(
      pcre2_match_data_create_from_pattern(code_, nullptr));
  if (!donnees) throw std::bad_alloc();
  std::string repare;
  if (texte.empty()) texte = "";  // PCRE2 10.42 refuse un sujet nul, même vide
  size_t debut = 0;
  // La première recherche vérifie tout le texte en UTF-8 ; les suivantes s'en dispensent.
  uint32_t drapeaux = 0;
  Groupes groupes;
  while (debut <= texte.size()) {
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(texte.data()), texte.size(), debut, drapeaux,
                         donnees.get(), contexte_);
    if (erreurUTF8(rc) && drapeaux == 0) {
      repare = reparerUtf8(texte);
      texte = repare;
      continue;
    }
    if (rc == PCRE2_ERROR_NOMATCH) return true;
    if (rc < 0) return false;  // limite atteinte
    drapeaux = PCRE2_NO_UTF_CHECK;
    const PCRE2_SIZE* bornes = pcre2_get_ovector_pointer(donnees.get());
    const uint32_t n = pcre2_get_ovector_count(donnees.get());
    groupes.assign(n, std::string_view());
    for (uint32_t i = 0; i < n && i < static_cast<uint32_t>(rc); ++i)
      if (bornes[2 * i] != PCRE2_UNSET)
        groupes[i] = texte.substr(bornes[2 * i], bornes[2 * i + 1] - bornes[2 * i]);
    f(groupes);
    size_t fin = bornes[1];
    if (fin == bornes[0]) {
      // Correspondance vide : on avance d'un point de code pour ne pas la retrouver.
      if (fin >= texte.size()) return true;
      lirePointCode(texte, fin);
    }
    debut = fin;
  }
  return true;
}

std::optional<std::string> Motif::capturer(std::string_view texte) const {
  if (!code_) return std::nullopt;
  std::unique_ptr<pcre2_match_data, LibererDonnees> d(pcre2_match_data_create(2, nullptr));
  std::string repare;
  auto chercher = [&](std::string_view t) {
    if (t.empty()) t = "";
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), 0, 0, d.get(), nullptr);
  };
  std::string_view sujet = texte;
  int rc = chercher(sujet);
  if (erreurUTF8(rc)) {
    repare = reparerUtf8(texte);
    sujet = repare;
    rc = chercher(sujet);
  }
  if (rc < 2) return std::nullopt;
  PCRE2_SIZE* v = pcre2_get_ovector_pointer(d.get());
  if (v[2] == PCRE2_UNSET) return std::nullopt;
  return std::string(sujet.substr(v[2], v[3] - v[2]));
}

}  // namespace kyv
