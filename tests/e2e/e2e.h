// Socle des tests de bout en bout : un serveur lancé par test avec un overlay
// connu, et les requêtes d'une page sur son port.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "aides/client_http.h"
#include "aides/serveur_kyv.h"
#include "core/json.h"

namespace kyv::test {

// Un overlay avec des valeurs et un minuteur, pour reconnaître son état.
inline const char* const overlaysConnus = R"([
 {"id": "ov1", "type": "compteur", "nom": "Compteur", "config": {"couleur": "#ff0000"},
  "etat": {"valeurs": {"score": 12}, "minuteurs": {"m1": {"fin": 0, "restant": 30, "marche": false}}}}
])";

inline Json etatConnu() {
  return Json{{"valeurs", {{"score", 12}}},
              {"minuteurs", {{"m1", {{"fin", 0}, {"restant", 30}, {"marche", false}}}}}};
}

class ServeurE2E : public ::testing::Test {
 protected:
  ServeurE2E() : ServeurE2E(lancement()) {}
  // Un autre lancement que l'overlay connu seul.
  explicit ServeurE2E(LancementKYV l) : serveur(std::move(l)) {}

  void SetUp() override {
    ASSERT_TRUE(serveur.attendrePret()) << "sortie :\n"
                                        << serveur.sortie() << "\njournal :\n"
                                        << serveur.journal();
  }

  int port() const { return serveur.port(); }
  // Un autre port que celui du serveur.
  int autrePort() const { return port() == 65535 ? port() - 1 : port() + 1; }
  std::string p() const { return std::to_string(port()); }

  ReponseHTTP get(const std::string& cible, const EntetesHTTP& entetes = {}) {
    return requeteHTTP(port(), "GET", cible, entetes);
  }

  static LancementKYV lancement() {
    LancementKYV l;
    l.fichiers = {{"overlays.json", overlaysConnus}};
    return l;
  }

  ServeurKYV serveur;
};

}  // namespace kyv::test
