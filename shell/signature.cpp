/*
 * Checks detached Ed25519 signatures through OpenSSL's EVP interface. The update key's text is
 * decoded from Base64 once, into a function-local static; the two-argument check reads that shared
 * value, while the three-argument one takes the key its caller passes. Every refusal, from
 * undecodable Base64 to a failed OpenSSL call, comes back as plain false with no reason attached.
 */
#include "shell/signature.h"

#include <openssl/evp.h>

#include <memory>

#include "core/base64.h"
#include "core/environnement.h"
#include "core/texte.h"

#ifndef KYV_CLE_MAJ
#error "KYV_CLE_MAJ : la clé publique des mises à jour vient de la construction"
#endif

namespace kyv {

namespace {

// Lue à la première demande (chargerCleMaj, au démarrage), jamais réécrite.
const std::optional<CleEd25519>& cleChargee() {
  // A failed decode is kept as well: the static then holds nullopt for the whole run, and every
  // two-argument check answers false.
  static const std::optional<CleEd25519> cle = clePubliqueDe(texteCleMaj());
  return cle;
}

}  // namespace

std::optional<CleEd25519> clePubliqueDe(std::string_view texte) {
  auto octets = decoderBase64(texte);
  if (!octets || octets->size() != 32) return std::nullopt;
  CleEd25519 cle;
  std::copy(octets->begin(), octets->end(), cle.begin());
  return cle;
}

std::string texteCleMaj() {
  return adresseDeTest("KYV_CLE_MAJ_ESSAI", KYV_CLE_MAJ);
}

bool chargerCleMaj() {
  return cleChargee().has_value();
}

bool signatureValide(std::string_view document, std::string_view signature, const CleEd25519& cle) {
  if (document.empty() || signature.empty()) return false;
  auto sig = decoderBase64(rogner(signature));
  if (!sig || sig->size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pub(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, cle.data(), cle.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pub || !ctx) return false;
  // Ed25519 signe le message entier : pas de condensé choisi, pas de contexte.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pub.get()) != 1) return false;
  // EVP_DigestVerify returns 1 for a match, 0 for a mismatch and possibly another value on error,
  // so only a comparison with 1 may count as valid.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                          reinterpret_cast<const unsigned char*>(document.data()), document.size()) == 1;
}

bool signatureValide(std::string_view document, std::string_view signature) {
  const auto& cle = cleChargee();
  return cle && signatureValide(document, signature, *cle);
}

}  // namespace kyv
