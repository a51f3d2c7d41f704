// Faux services de la plateforme : ils enregistrent chaque appel et répondent
// ce que le test a réglé. FaussePlateforme les réunit en une Plateforme.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fakes/barre.h"
#include "fakes/clavier.h"
#include "fakes/fenetres.h"
#include "fakes/son.h"
#include "fakes/voix.h"
#include "platform/linux/linux.h"
#include "platform/plateforme.h"

namespace kyv::test {

// Un verrou déjà tenu par un autre processus le reste pour `occupes[nom]`
// essais (-1 : toujours) ; un verrou pris ici ne se reprend plus.
class FauxVerrous : public plateforme::Verrous {
 public:
  // Each attempt is logged, even a refused one. With occupes["x"] = 2, the calls return false,
  // false, then true, and false from then on because the name is already in tenus. A negative
  // count is not decremented, so it refuses every time.
  bool prendre(const std::string& nom) override {
    std::lock_guard<std::mutex> g(mu);
    essais.push_back(nom);
    if (auto it = occupes.find(nom); it != occupes.end() && it->second != 0) {
      if (it->second > 0) --it->second;
      return false;
    }
    return tenus.insert(nom).second;
  }

  std::mutex mu;
  std::map<std::string, int> occupes;
  std::set<std::string> tenus;
  std::vector<std::string> essais;
};

// Stands in for process control in three independent groups: detached launches, programs and
// supervised children under muProgrammes, and the list of live processes under muListe. Calls are
// logged even when set to fail. The fields outside those two locks, reel included, should be set
// before other threads start calling.
class FauxProcessus : public plateforme::Processus {
 public:
  struct Lancement {
    std::string executable;
    std::vector<std::string> arguments;
  };

  std::string executable() override { return cheminExecutable; }
  bool lancerDetache(const std::string& exe, const std::vector<std::string>& arguments) override {
    lancements.push_back({exe, arguments});
    // The hook runs after the launch is logged and before the result is returned, so it can
    // already see the entry in lancements.
    if (surLancement) surLancement();
    return lancementReussi;
  }
  bool lancerDetacheDans(const std::string& exe, const std::string& dossier) override {
    // The folder is folded into a single marked argument, so "/jeux" is logged as "(dossier)
    // /jeux" and stands apart from a launch with real arguments. surLancement is not called on
    // this path.
    lancements.push_back({exe, {"(dossier) " + dossier}});
    return lancementReussi;
  }
  // Programmes des réactions : `connus` donne le fichier de chaque nom ou chemin ;
  // avec `reel`, tout passe au vrai processus (et reste noté).
  struct Programme {
    std::string executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environnement;
  };
  std::string trouverProgramme(const std::string& programme) override {
    if (reel) return reel->trouverProgramme(programme);
    std::lock_guard<std::mutex> g(muProgrammes);
    auto it = connus.find(programme);
    // An unknown program gives an empty string, not an error.
    return it == connus.end() ? "" : it->second;
  }
  std::vector<std::string> environnement() override {
    if (reel) return reel->environnement();
    std::lock_guard<std::mutex> g(muProgrammes);
    return environnementHerite;
  }
  bool lancerProgramme(const std::string& exe, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& env) override {
    {
      // The inner block releases the lock before the real launch, so a slow start does not hold up
      // other callers.
      std::lock_guard<std::mutex> g(muProgrammes);
      programmes.push_back({exe, arguments, env});
    }
    return reel ? reel->lancerProgramme(exe, arguments, env) : programmeDemarre;
  }
  plateforme::Processus* reel = nullptr;
  // Processus surveillés : chaque lancement noté ; un faux fils qui tourne
  // jusqu'à `finir` ou `tuer` ; avec `reel`, le vrai.
  struct FauxFils : plateforme::ProcessusFils {
    // Atomic because the code under test may poll fini() from another thread. Setting it to true
    // directly makes the child end by itself, with tues still at 0.
    std::atomic<bool> termine{false};
    std::atomic<int> tues{0};
    bool fini() override { return termine; }
    void tuer() override {
      // Counts every call, even on a child that has already ended, so a repeated kill shows up.
      ++tues;
      termine = true;
    }
  };
  std::shared_ptr<plateforme::ProcessusFils> lancerFils(const plateforme::LancementFils& l,
                                                        std::string* erreur) override {
    if (reel) {
      std::lock_guard<std::mutex> g(muProgrammes);
      // The real child is not a FauxFils, so only the launch is kept and processus stays null. The
      // lock is dropped before the real call, hence the second test of reel.
      fils.push_back({l, nullptr});
    }
    if (reel) return reel->lancerFils(l, erreur);
    std::lock_guard<std::mutex> g(muProgrammes);
    if (!filsDemarre) {
      // A failed start is logged as well, with a null processus, and the caller may pass no
      // erreur. Check processus before using an entry of fils.
      if (erreur) *erreur = "No such file or directory";
      fils.push_back({l, nullptr});
      return nullptr;
    }
    auto f = std::make_shared<FauxFils>();
    // The log and the caller share the same object, so a test can end the child or count its kills
    // through fils.
    fils.push_back({l, f});
    return f;
  }
  struct Fils {
    plateforme::LancementFils lancement;
    std::shared_ptr<FauxFils> processus;
  };
  std::vector<Fils> fils;
  bool filsDemarre = true;

  // La liste des processus par nom : `vivants` (nom du fichier, en minuscules,
  // puis le processus et ses fenêtres visibles). Une fenêtre qui reçoit la
  // demande de fermeture emporte son processus quand `fermetureFerme`.
  struct Vivant {
    std::string nom;
    plateforme::ProcessusNomme processus;
    std::vector<uint64_t> fenetres;
  };
  std::vector<plateforme::ProcessusNomme> processusNommes(const std::string& nom) override {
    std::lock_guard<std::mutex> g(muListe);
    // Counts only the lookups made here by exact name; the prefix search and the window search
    // leave it alone.
    ++listes;
    std::vector<plateforme::ProcessusNomme> r;
    for (const auto& v : vivants)
      if (v.nom == nom) r.push_back(v.processus);
    return r;
  }
  std::vector<plateforme::ProcessusNomme> processusCommencantPar(
      const std::vector<std::string>& debuts) override {
    std::lock_guard<std::mutex> g(muListe);
    std::vector<plateforme::ProcessusNomme> r;
    for (const auto& v : vivants)
      for (const auto& d : debuts)
        if (v.nom.starts_with(d)) {
          r.push_back(v.processus);
          // Stops at the first matching prefix so a process is returned once: "jeu.exe" matches
          // both "je" and "jeu" but must not appear twice.
          break;
        }
    return r;
  }
  std::vector<uint64_t> fenetresVisibles(const std::set<uint32_t>& pids) override {
    std::lock_guard<std::mutex> g(muListe);
    std::vector<uint64_t> r;
    for (const auto& v : vivants)
      if (pids.count(v.processus.pid)) r.insert(r.end(), v.fenetres.begin(), v.fenetres.end());
    return r;
  }
  bool demanderFermeture(uint64_t fenetre) override {
    std::lock_guard<std::mutex> g(muListe);
    fermetures.push_back(fenetre);
    // The whole process goes, with its other windows. When fermetureFerme is false it stays in the
    // list, like a program that ignores the request, and only terminerNommes removes it. An
    // unknown window is logged and still returns true.
    if (fermetureFerme)
      std::erase_if(vivants, [&](const Vivant& v) {
        return std::find(v.fenetres.begin(), v.fenetres.end(), fenetre) != v.fenetres.end();
      });
    return true;
  }
  void terminerNommes(const std::string& nom) override {
    std::lock_guard<std::mutex> g(muListe);
    terminaisons.push_back(nom);
    // Removes every process with this exact name, whatever fermetureFerme says. A name that
    // matches nothing is still logged.
    std::erase_if(vivants, [&](const Vivant& v) { return v.nom == nom; });
  }
  std::mutex muListe;
  std::vector<Vivant> vivants;
  bool fermetureFerme = true;
  int listes = 0;
  std::vector<uint64_t> fermetures;
  std::vector<std::string> terminaisons;
  void retenirArret() override { retenu = true; }
  // Only the latest action is kept. Nothing in this class runs it: a test calls arret to simulate
  // a stop request.
  void surDemandeArret(std::function<void()> action) override { arret = std::move(action); }

  std::mutex muProgrammes;
  std::map<std::string, std::string> connus;
  std::vector<std::string> environnementHerite;
  bool programmeDemarre = true;
  std::vector<Programme> programmes;

  std::string cheminExecutable = "/opt/kyv/kyv";
  bool lancementReussi = true;
  std::function<void()> surLancement;
  std::vector<Lancement> lancements;
  bool retenu = false;
  std::function<void()> arret;
};

class FauxOuvreur : public plateforme::Ouvreur {
 public:
  bool ouvrir(const std::string& adresse) override {
    // The address is kept even when reussit is false, so a test can check what was attempted in a
    // failure case.
    ouvertes.push_back(adresse);
    return reussit;
  }
  bool reussit = true;
  std::vector<std::string> ouvertes;
};

class FauxPressePapier : public plateforme::PressePapier {
 public:
  bool copier(const std::string& texte) override {
    // Logged before the result is decided, so a refused copy still shows its text.
    copies.push_back(texte);
    return reussit;
  }
  bool reussit = true;
  std::vector<std::string> copies;
};

class FausseBoiteMessage : public plateforme::BoiteMessage {
 public:
  struct Message {
    std::string titre, texte;
  };
  bool erreur(const std::string& titre, const std::string& texte) override {
    messages.push_back({titre, texte});
    // The result only tells whether the box is said to have been shown; the message is recorded
    // either way.
    return montree;
  }
  bool montree = true;
  std::vector<Message> messages;
};

class FauxDossiers : public plateforme::Dossiers {
 public:
  std::string donneesLocales() override { return locales; }
  std::string donneesItinerantes() override { return itinerantes; }
  std::string telechargements() override { return telecharges; }
  // Made-up paths that nothing here creates. A test that really reads or writes files must first
  // replace them with a folder of its own.
  std::string locales = "/faux/locales";
  std::string itinerantes = "/faux/itinerantes";
  std::string telecharges = "/faux/Telechargements";
};

// Protection réversible liée à un utilisateur : ce qu'un autre protège ne se
// relit pas, et le clair n'apparaît jamais tel quel dans la sortie.
class FausseProtection : public plateforme::Protection {
 public:
  explicit FausseProtection(std::string utilisateur = "moi") : utilisateur_(std::move(utilisateur)) {}

  std::optional<std::string> proteger(std::string_view clair, std::string* erreur = nullptr) override {
    // Counts calls in both directions, failed ones included.
    ++appels;
    if (echoue) {
      if (erreur) *erreur = "protection refusée";
      return std::nullopt;
    }
    // For user "moi", the text "A" (0x41) becomes "P[moi]" followed by 0x1b, since 0x41 ^ 0x5a =
    // 0x1b. The header stays readable and carries the user the data is bound to.
    return entete() + brouiller(clair);
  }
  std::optional<std::string> deproteger(std::string_view protege, std::string* erreur = nullptr) override {
    ++appels;
    // The closing bracket is part of the comparison, so data of "moi2" is not accepted for "moi".
    // echoue has no effect here: only proteger obeys it.
    if (!protege.starts_with(entete())) {
      if (erreur) *erreur = "pas à cet utilisateur";
      return std::nullopt;
    }
    return brouiller(protege.substr(entete().size()));
  }

  bool echoue = false;
  int appels = 0;

 private:
  std::string entete() const { return "P[" + utilisateur_ + "]"; }
  static std::string brouiller(std::string_view s) {
    std::string r(s);
    // XOR with a constant undoes itself, so the same function serves both directions: 0x1b ^ 0x5a
    // gives 0x41 back. The length does not change.
    for (char& c : r) c = static_cast<char>(c ^ 0x5a);
    return r;
  }
  std::string utilisateur_;
};

// L'entrée de démarrage et la tâche planifiée, en mémoire. `coupee` : coupée
// par l'utilisateur ; `echecEntree` et `echecTache` font échouer l'opération.
class FauxDemarrage : public plateforme::Demarrage {
 public:
  std::optional<plateforme::EntreeDemarrage> lireEntree() override {
    std::lock_guard<std::mutex> g(mu);
    return entree;
  }
  std::optional<std::string> ecrireEntree(const std::string& exe) override {
    std::lock_guard<std::mutex> g(mu);
    // In this class a returned text means failure and nullopt means success. A failure leaves the
    // existing entry as it was.
    if (!echecEntree.empty()) return echecEntree;
    // The quotes keep a path with spaces in one piece: /opt/kyv/kyv gives "/opt/kyv/kyv"
    // --demarrage. The entry is replaced whole, with false as its second field whatever it held
    // before.
    entree = plateforme::EntreeDemarrage{"\"" + exe + "\" --demarrage", false};
    return std::nullopt;
  }
  std::optional<std::string> supprimerEntree() override {
    std::lock_guard<std::mutex> g(mu);
    if (!echecEntree.empty()) return echecEntree;
    // Removing an entry that does not exist succeeds too.
    entree.reset();
    return std::nullopt;
  }
  std::optional<plateforme::EchecTache> inscrireTache(const std::string& exe) override {
    std::lock_guard<std::mutex> g(mu);
    // The attempt is logged before the failure test, so inscriptions can be longer than the number
    // of successes; tache changes only on success.
    inscriptions.push_back(exe);
    // The simulated tool output has leading spaces and a final newline, so callers meet untrimmed
    // text.
    if (!echecTache.empty()) return plateforme::EchecTache{echecTache, "  sortie de l'outil\n"};
    tache = exe;
    return std::nullopt;
  }
  std::optional<plateforme::EchecTache> retirerTache() override {
    std::lock_guard<std::mutex> g(mu);
    // Counts failed removals as well. On failure the task stays registered, and the output is
    // empty here, unlike in inscrireTache.
    ++retraits;
    if (!echecTache.empty()) return plateforme::EchecTache{echecTache, ""};
    tache.clear();
    return std::nullopt;
  }

  std::mutex mu;
  std::optional<plateforme::EntreeDemarrage> entree;
  std::string tache;  // l'exécutable inscrit ; vide : aucune tâche
  std::vector<std::string> inscriptions;
  int retraits = 0;
  // Empty means the operation succeeds; otherwise the text is the error returned. The two are
  // separate, so the entry can fail while the task works, or the reverse.
  std::string echecEntree, echecTache;
};

// L'installateur : une vraie lecture du fichier (par un descripteur), un
// lancement noté qui réussit ou rend `echecLancement`.
class FauxInstallateur : public plateforme::Installateur {
 public:
  // Only reports the setting: lancer does not consult peut and would still log a launch.
  bool peutLancer() override { return peut; }
  std::unique_ptr<plateforme::FichierTenu> ouvrirSansEcrivain(const std::string& chemin,
                                                              std::string* erreur) override {
    std::lock_guard<std::mutex> g(mu);
    // Counted before the real opening, so a missing file counts too. Its error text comes from the
    // real implementation through erreur.
    ++ouvertures;
    return reel.ouvrirSansEcrivain(chemin, erreur);
  }
  std::optional<std::string> lancer(const std::string& chemin) override {
    std::lock_guard<std::mutex> g(mu);
    // Only the path is noted; no installer is run and the file is not checked.
    lances.push_back(chemin);
    if (echecLancement.empty()) return std::nullopt;
    return echecLancement;
  }
  std::mutex mu;
  bool peut = true;
  int ouvertures = 0;
  std::vector<std::string> lances;
  std::string echecLancement;
  plateforme::InstallateurLinux reel;
};

// Owns one of each fake and wires them into the Plateforme that the code under test receives. A
// test sets and reads the fakes directly, and hands over plateforme.
struct FaussePlateforme {
  FauxVerrous verrous;
  FauxProcessus processus;
  FauxOuvreur ouvreur;
  FauxPressePapier pressePapier;
  FausseBoiteMessage boiteMessage;
  FauxDossiers dossiers;
  FausseProtection protection;
  FauxClavier clavier;
  FauxSon son;
  FausseParole parole;
  FauxDemarrage demarrage;
  FaussesFenetres fenetres;
  FausseBarre barre;
  FauxInstallateur installateur;
  // Declared last because members are built in declaration order, and the fakes must exist before
  // they are passed here. The arguments are positional, so a new service has to be inserted at the
  // place Plateforme expects.
  Plateforme plateforme{verrous, processus, ouvreur,   pressePapier, boiteMessage, dossiers,    protection,
                        clavier, son,       parole,    demarrage,    fenetres,     barre,       installateur};
};

}  // namespace kyv::test
