// Le dossier du moteur des jeux sur le PC et ce qu'on y lit : édition, port,
// valeurs de déploiement, domaine, jeton de l'agent. Sans état ni verrou :
// le catalogue les appelle sous le sien, le superviseur sous le sien.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyv {

// Port de l'édition publique : 8099 ; une instance de test le déplace avec
// KYV_MOTEUR_PORT (les tests tournent en parallèle). L'édition admin est un en dessous.
int portPublicQVN();
inline int portAdminQVN() {
  return portPublicQVN() - 1;
}

// Le dossier tient le script du serveur (server/src/index.js).
bool estRacineQVN(const std::string& dossier);

// Dossiers candidats, du premier au dernier (liste racine.txt, dossier du studio,
// Bureau, dossier des programmes), à partir des données locales et du Bureau.
std::vector<std::string> candidatsRacineQVN(const std::string& donneesLocales, const std::string& bureau);
// Le dossier du moteur : KYV_QVN_RACINE dans une instance de test, sinon le
// premier candidat qui est un dossier du moteur ; "" quand aucun.
std::string racineQVN(const std::string& donneesLocales, const std::string& bureau);

// Lignes d'un fichier de chemins : rognées (marque d'ordre, espaces, guillemets),
// sans les vides ni les commentaires "#". Fichier absent : aucune.
std::vector<std::string> lireLignesChemin(const std::string& fichier);

struct EditionQVN {
  std::string nom;  // "admin" ou "public"
  int port = 0;
};
// "admin" sur le port admin quand deploy/mode-administrateur.txt ou
// deploy/mode-developpeur.txt existe, sinon "public".
EditionQVN editionQVN(const std::string& racine);

// Les lignes CLE=valeur de deploy/serveur.env ; la dernière d'une clé gagne.
std::map<std::string, std::string> envServeurQVN(const std::string& racine);

// Domaine nettoyé (minuscules, sans schéma ni "/" final) ; "" quand refusé.
std::string nomDomaineQVN(std::string_view texte);

// Jeton de l'agent : deploy/jeton-local.txt quand il fait 16 octets ou plus,
// sinon un nouveau (32 chiffres hexadécimaux) écrit là en 0600 ; rien quand le
// hasard manque.
std::optional<std::string> jetonLocalQVN(const std::string& racine);

}  // namespace kyv
