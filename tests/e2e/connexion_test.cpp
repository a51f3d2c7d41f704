// Bout en bout de la connexion au live contre le faux Euler Stream.
#include <gtest/gtest.h>

namespace kyv {
namespace {

TEST(ConnexionBoutEnBout, LiveNourriParLeFauxEuler) {
  GTEST_SKIP()
      << "pas encore écrit : serveur réel avec KYV_EULER_URL, KYV_EULER_API_URL et KYV_TIKTOK_URL vers "
         "les faux (flux, forfait et recherche de salle), codes 4005, 4401, 4429, 4555, clé absente du "
         "journal, kill -9 puis reprise du même live";
}

}  // namespace
}  // namespace kyv
