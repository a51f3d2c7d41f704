/*
 * Keeps one icon near the clock in step with what the platform reports, and passes bubbles and
 * menu choices through it. iconeBarre must come first: it starts the platform side, fills the
 * record, then lets poserIcone try to add the icon. Later gains and losses arrive through surEtat,
 * which tries again after a loss. The record and its flags are shared under mu_, and retirerIcone
 * ends these attempts for good.
 */
#include "shell/icone_barre.h"

#include <cstdio>

#include "core/environnement.h"

namespace kyv {

namespace {

using plateforme::Barre;
using plateforme::DonneesIcone;

// Longueur en octets du caractère UTF-8 qui commence par `c` (1 pour un octet isolé).
size_t longueurCaractere(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

// Counts UTF-16 units while moving through UTF-8, so a character is kept whole or dropped. With
// unites at 3, "ab" takes 2 units, a four-byte emoji after it would make 4, and "ab" is returned.
std::string couperUtf16(std::string_view texte, size_t unites) {
  size_t fin = 0, compte = 0;
  while (fin < texte.size()) {
    const size_t n = std::min(longueurCaractere(static_cast<unsigned char>(texte[fin])), texte.size() - fin);
    const size_t u = n == 4 ? 2 : 1;  // hors du plan de base : une paire de substitution
    if (compte + u > unites) break;
    compte += u;
    fin += n;
  }
  return std::string(texte.substr(0, fin));
}

std::string texteBulleIcone(const std::string& titre) {
  return couperUtf16(titre + " — en marche (overlays et règles actifs)", unitesBulleIcone);
}

void journalIconeTexte(const std::string& ligne) {
  if (variable("KYV_ICONE") != "1") return;
  std::fprintf(stderr, "%s\n", ligne.c_str());
  std::fflush(stderr);
}

void IconeBarre::iconeBarre(std::function<void()> quitter, const std::string& titre) {
  // Stored before demarrer, because a menu choice may need it as soon as the platform side runs.
  quitter_ = std::move(quitter);
  std::string erreur;
  const uintptr_t fenetre = liens_.barre.demarrer(
      {[this](int c) { menuIcone(c); }, [this](bool m, const std::string& d) { surEtat(m, d); }}, erreur);
  if (fenetre == 0) {
    journalIcone("fenêtre de l'icône impossible : %v", erreur);
    return;
  }
  DonneesIcone d;
  d.taille = sizeof(DonneesIcone);
  d.fenetre = fenetre;
  d.id = 1;
  d.drapeaux = DonneesIcone::nifMessage | DonneesIcone::nifIcone | DonneesIcone::nifBulle;
  d.messageRappel = DonneesIcone::messageRappelIcone;
  d.icone = 1;
  d.bulle = texteBulleIcone(titre);
  d.menuOuvrir = "Ouvrir " + titre;
  d.menuQuitter = "Quitter " + titre;
  {
    std::lock_guard<std::mutex> g(mu_);
    donnees_ = std::move(d);
  }
  poserIcone();
}

void IconeBarre::poserIcone() {
  std::lock_guard<std::mutex> g(mu_);
  // A zero window means iconeBarre has not filled the record yet. A failed add leaves montree_
  // false, so a later call can try again.
  if (montree_ || retiree_ || donnees_.fenetre == 0) return;
  std::string erreur;
  const Barre::Ajout a = liens_.barre.ajouter(donnees_, erreur);
  // En attente : la plateforme dira quand un hôte la prend.
  if (a == Barre::Ajout::enAttente) return;
  montree_ = a == Barre::Ajout::montre;
  journalIcone("icône près de l'horloge : posée=%v (%v)", montree_, erreur);
}

void IconeBarre::surEtat(bool montree, const std::string& detail) {
  {
    std::lock_guard<std::mutex> g(mu_);
    // A state that comes before the record is filled is dropped; iconeBarre calls poserIcone
    // itself afterwards.
    if (retiree_ || donnees_.fenetre == 0) return;
    if (montree) {
      montree_ = true;
      journalIcone("icône près de l'horloge : posée=%v (%v)", true, detail);
      return;
    }
    montree_ = false;
    journalIcone("icône près de l'horloge : posée=%v (%v)", false, detail);
  }
  // Called with the lock released: poserIcone takes mu_ again, and one thread can't lock a
  // std::mutex twice.
  poserIcone();
}

void IconeBarre::retirerIcone() {
  std::lock_guard<std::mutex> g(mu_);
  // Set even when no icon is shown, so that a later poserIcone does nothing.
  retiree_ = true;
  if (!montree_) return;
  liens_.barre.supprimer(donnees_);
  montree_ = false;
}

bool IconeBarre::bulleWindows(const std::string& titre, const std::string& texte) {
  std::lock_guard<std::mutex> g(mu_);
  if (!montree_ || donnees_.fenetre == 0) return false;
  // Une copie : la fiche gardée reste celle de l'icône seule.
  DonneesIcone b = donnees_;
  // The flags are replaced, not added to: this change concerns the bubble alone, while the copied
  // window and id still name the icon.
  b.drapeaux = DonneesIcone::nifInfo;
  b.info = couperUtf16(texte, unitesTexteBulle);
  b.titreInfo = couperUtf16(titre, unitesTitreBulle);
  // Notre grande image est dessinée par nous : elle est toujours là.
  b.drapeauxInfo = DonneesIcone::niifUtilisateur | DonneesIcone::niifGrandeIcone;
  b.iconeBulle = 2;
  std::string erreur;
  const bool ok = liens_.barre.modifier(b, erreur);
  journalIcone("notification Windows : %v (%v)", ok, erreur);
  return ok;
}

void IconeBarre::menuIcone(int commande) {
  if (commande == Barre::commandeOuvrir) return ouvrirFenetre();
  if (commande != Barre::commandeQuitter) return;
  // The icon is removed before the callbacks start the shutdown.
  retirerIcone();
  if (liens_.fermerFenetre) liens_.fermerFenetre();
  if (quitter_) quitter_();
}

void IconeBarre::ouvrirFenetre() {
  if (liens_.ramenerFenetre && liens_.ramenerFenetre()) return;
  // Un processus de fenêtre : il s'assure que ce serveur tourne et montre la page.
  liens_.processus.lancerDetache(liens_.processus.executable(), {});
}

plateforme::DonneesIcone IconeBarre::donnees() const {
  std::lock_guard<std::mutex> g(mu_);
  return donnees_;
}

bool IconeBarre::montree() const {
  std::lock_guard<std::mutex> g(mu_);
  return montree_;
}

}  // namespace kyv
