// Clé des mises à jour et signatures détachées, avec des paires de clés faites
// par le test : la table des signatures, la clé de la construction et son
// remplacement réservé aux instances de test.
#include "shell/signature.h"

#include <gtest/gtest.h>

#include "aides/cle_signature.h"
#include "core/base64.h"
#include "platform/environnement.h"

namespace kyv {
namespace {

using test::CleSignature;
using test::VariablePosee;

// Drives signatureValide, clePubliqueDe and texteCleMaj with key pairs made on the spot. A
// CleSignature signs a document, its public text is decoded into a CleEd25519, and the table
// changes one thing at a time: the document, the key, the signature's length or its encoding.
// Blanks around the Base64 are tolerated, but an empty document is refused even when its signature
// is genuine. The last test reads the update key through environment variables, so each case sets
// them before calling.
TEST(Signature, TableDesSignatures) {
  CleSignature site, autre;
  const CleEd25519 cle = *clePubliqueDe(site.publique());
  const std::string doc = R"({"applis":{"kyv":{"version":"2.4.0"}}})";
  const std::string sig = site.signer(doc);
  // The raw signature bytes let the table cut one byte off or add one before encoding, so those
  // rows are valid Base64 of the wrong length.
  const std::string brute = site.signatureBrute(doc);
  struct Cas {
    const char* nom;
    std::string document, signature;
    bool valide;
  } table[] = {
      {"signature nue", doc, sig, true},
      {"suivie d'un saut de ligne", doc, sig + "\n", true},
      {"entourée de blancs", doc, " \t" + sig + "\r\n ", true},
      {"document modifié d'un octet", doc + " ", sig, false},
      {"autre clé", doc, autre.signer(doc), false},
      {"63 octets", doc, encoderBase64(brute.substr(0, 63)), false},
      {"65 octets", doc, encoderBase64(brute + "x"), false},
      {"pas du Base64", doc, "signature!", false},
      {"Base64 sans remplissage", doc, sig.substr(0, sig.size() - 2), false},
      {"signature vide", doc, "", false},
      {"signature de blancs", doc, " \n", false},
      {"document vide, même signé", "", site.signer(""), false},
      {"64 octets nuls", doc, encoderBase64(std::string(64, '\0')), false},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    EXPECT_EQ(signatureValide(cas.document, cas.signature, cle), cas.valide);
  }
}

TEST(Signature, ClePubliqueDe32OctetsSeulement) {
  const std::string bonne = CleSignature().publique();
  // 32 bytes fill eleven groups of three, the last one padded, hence 11 * 4 = 44 characters.
  ASSERT_EQ(bonne.size(), 44u);
  EXPECT_TRUE(clePubliqueDe(bonne));
  for (const std::string& texte :
       {std::string(), encoderBase64(std::string(31, 'k')), encoderBase64(std::string(33, 'k')),
        bonne.substr(1), std::string("pas une clé")})
    EXPECT_FALSE(clePubliqueDe(texte)) << texte;
}

TEST(Signature, CleDeLaConstructionRemplaceeDansUneInstanceDeTestSeulement) {
  const std::string essai = CleSignature().publique();
  std::string construction;
  {
    // Both variables are unset here, so the text read is the built-in key whatever environment
    // runs the test.
    VariablePosee d("KYV_DOSSIER", std::nullopt), e("KYV_CLE_MAJ_ESSAI", std::nullopt);
    construction = texteCleMaj();
  }
  // La clé livrée se décode : sinon aucun démarrage ne passerait.
  EXPECT_TRUE(clePubliqueDe(construction));
  // If the two keys were equal, the table below could not tell which one was returned.
  ASSERT_NE(construction, essai);
  struct Cas {
    const char* nom;
    std::optional<std::string> dossier, cle;
    std::string attendue;
  } table[] = {
      {"instance de test", "/tmp/kyv-essai", essai, essai},
      {"instance de test sans clé d'essai", "/tmp/kyv-essai", std::nullopt, construction},
      {"installation normale : ignorée", std::nullopt, essai, construction},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    // KYV_CLE_MAJ_ESSAI counts when KYV_DOSSIER is set too; alone, it leaves the built-in key in
    // place.
    VariablePosee d("KYV_DOSSIER", cas.dossier), e("KYV_CLE_MAJ_ESSAI", cas.cle);
    EXPECT_EQ(texteCleMaj(), cas.attendue);
  }
}

}  // namespace
}  // namespace kyv
