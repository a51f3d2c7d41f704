// Paire de clés Ed25519 faite au lancement du test par OpenSSL : aucune clé
// privée n'est dans le dépôt. Signe comme le site de téléchargement (Base64
// standard des 64 octets de la signature).
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base64.h"

namespace kyv::test {

class CleSignature {
 public:
  CleSignature() : cle_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
    if (!cle_) throw std::runtime_error("clé Ed25519 impossible à créer");
  }

  // Les 32 octets publics en Base64 (44 caractères), comme KYV_CLE_MAJ_ESSAI.
  std::string publique() const {
    unsigned char octets[32];
    size_t n = sizeof octets;
    EVP_PKEY_get_raw_public_key(cle_.get(), octets, &n);
    return encoderBase64(std::string_view(reinterpret_cast<const char*>(octets), n));
  }

  // Les 64 octets bruts de la signature de `document`.
  std::string signatureBrute(std::string_view document) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char sig[64];
    size_t n = sizeof sig;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, cle_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(document.data()),
                       document.size()) != 1)
      throw std::runtime_error("signature Ed25519 impossible");
    return std::string(reinterpret_cast<const char*>(sig), n);
  }

  // Le contenu d'un fichier .sig : 88 caractères de Base64.
  std::string signer(std::string_view document) const { return encoderBase64(signatureBrute(document)); }

 private:
  std::shared_ptr<EVP_PKEY> cle_;
};

// Une clé pour tout le binaire de test : la clé des mises à jour
// (KYV_CLE_MAJ_ESSAI) ne se lit qu'une fois par processus.
inline const CleSignature& cleDuBinaire() {
  static const CleSignature cle;
  return cle;
}

}  // namespace kyv::test
