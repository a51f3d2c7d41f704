/*
 * Finds the browser sources in services.json that point at a local /o/ address, multiplies their
 * pixel size by 2 or 3 and divides their scale by the same factor. The document goes from
 * lireServicesTikTok through sourcesSOLK and facteurSource into ameliorerNettete, and
 * appliquerNettete writes it back once the original bytes are saved. etatNettete computes factors
 * without writing, and annulerNettete restores the newest copy. The timer pass and the HTTP route
 * share these methods. Sizing a source can take the read lock of magasin_, so callers must not
 * already hold it.
 */
#include "tiktok/nettete.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/accesseurs.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/magasin.h"

namespace kyv {

namespace {

constexpr int coteMax = 3840;

bool chiffre(char c) {
  return c >= '0' && c <= '9';
}

bool alphanumerique(char c) {
  return chiffre(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// L'id de l'overlay : la première suite de lettres et de chiffres après "/o/".
std::string idOverlayDe(std::string_view url) {
  size_t p = url.find("/o/");
  if (p == std::string_view::npos) return "";
  p += 3;
  size_t fin = p;
  while (fin < url.size() && alphanumerique(url[fin])) ++fin;
  return std::string(url.substr(p, fin - p));
}

std::string urlDe(const JsonFidele& payload) {
  const JsonFidele* u = payload.membre("url");
  return u && u->type == JsonFidele::Type::texte ? u->texte : std::string();
}

// Le facteur le plus grand qui garde chaque côté dans 3840, sans descendre sous 1.
int borner(int f, double cx, double cy) {
  while (f > 1 && (f * cx > coteMax || f * cy > coteMax)) --f;
  // For a 1920 x 1080 source, f = 3 would give 5760 and is lowered to 2, since 3840 itself is
  // allowed. A source already wider than 3840 ends at 1, which means no change.
  return f;
}

// Écrit un fichier neuf (0644) ; `exclusif` : jamais par-dessus un fichier qui existe.
std::optional<std::string> ecrireOctets(const std::string& chemin, std::string_view octets, bool exclusif) {
  int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusif ? O_EXCL : O_TRUNC), 0644);
  if (fd < 0) return "écriture de " + chemin + " : " + std::strerror(errno);
  if (!ecrireToutFd(fd, octets)) {
    // errno is saved first because close and unlink may overwrite it before the message is built.
    int e = errno;
    ::close(fd);
    ::unlink(chemin.c_str());
    return "écriture de " + chemin + " : " + std::strerror(e);
  }
  // close can report a write error that write did not, so a file counts as written only once it
  // succeeds; otherwise the partial file is removed.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(chemin.c_str());
    return "écriture de " + chemin + " : " + std::strerror(e);
  }
  return std::nullopt;
}

// Visits a matching object before its members. The loop over membres starts only after the
// callback returns, so the callback may edit its own source; it must not touch the parents, whose
// members are still being iterated.
void parcourir(JsonFidele& v, const std::function<void(JsonFidele&)>& rappel) {
  if (v.type == JsonFidele::Type::tableau) {
    for (auto& e : v.elements) parcourir(e, rappel);
    return;
  }
  if (v.type != JsonFidele::Type::objet) return;
  const JsonFidele* type = v.membre("type");
  const JsonFidele* payload = v.membre("payload");
  if (type && type->type == JsonFidele::Type::texte && type->texte == "browser" && payload &&
      payload->estObjet() && adresseSOLK(urlDe(*payload)))
    rappel(v);
  for (auto& [cle, m] : v.membres) parcourir(m, rappel);
}

}  // namespace

std::string fichierServicesTikTok(const std::string& itinerantes) {
  return itinerantes + "/TikTok LIVE Studio/TTStore/services.json";
}

// Keeps the raw bytes beside the parsed tree, so that the backup is the file exactly as Studio
// left it and not a re-serialised version. A failed read and a failed parse both give nullopt.
std::optional<ServicesTikTok> lireServicesTikTok(const std::string& fichier, std::string* erreur) {
  ErreurFichier e;
  auto octets = lireFichier(fichier, &e);
  if (!octets) {
    if (erreur) *erreur = e.message;
    return std::nullopt;
  }
  auto doc = lireJsonFidele(*octets, erreur);
  if (!doc) return std::nullopt;
  return ServicesTikTok{std::move(*doc), std::move(*octets)};
}

bool adresseSOLK(std::string_view url) {
  if (url.starts_with("https://"))
    url.remove_prefix(8);
  else if (url.starts_with("http://"))
    url.remove_prefix(7);
  else
    return false;
  if (url.starts_with("127.0.0.1"))
    url.remove_prefix(9);
  else if (url.starts_with("localhost"))
    url.remove_prefix(9);
  else
    return false;
  // Le suffixe du nom à joker DNS : ce qui suit "127.0.0.1" dans ce nom.
  const std::string_view suffixe = std::string_view(hoteJokerDNS).substr(9);
  if (url.starts_with(suffixe)) url.remove_prefix(suffixe.size());
  // ":88", two digits and "/o/" make 8 characters; checking the size first keeps url[3] and url[4]
  // in range.
  return url.size() >= 8 && url.starts_with(":88") && chiffre(url[3]) && chiffre(url[4]) &&
         url.substr(5, 3) == "/o/";
}

void sourcesSOLK(JsonFidele& document, const std::function<void(JsonFidele& source)>& rappel) {
  parcourir(document, rappel);
}

std::optional<double> numF(const JsonFidele* valeur) {
  if (!valeur || valeur->type != JsonFidele::Type::nombre) return std::nullopt;
  // Le texte d'un nombre JSON se lit toujours ; au-delà des doubles, l'infini.
  return std::strtod(valeur->texte.c_str(), nullptr);
}

// A missing member or one that is not a number is left as it is, so a partial object gains no new
// fields.
void multiplier(JsonFidele& objet, std::initializer_list<const char*> noms, double facteur) {
  for (const char* nom : noms)
    if (JsonFidele* m = objet.membre(nom))
      if (auto v = numF(m)) *m = JsonFidele::nombre(*v * facteur);
}

NetteteStudio::NetteteStudio(Magasin& magasin, std::string dossierDonnees,
                             std::function<std::string()> fichierServices, std::function<bool()> studioOuvert)
    : veille(
          "nettete", [this] { passeAuto(); }, 40'000, 30'000),
      magasin_(magasin),
      donnees_(std::move(dossierDonnees)),
      fichier_(std::move(fichierServices)),
      studioOuvert_(std::move(studioOuvert)) {}

std::string NetteteStudio::dossierSecours() const {
  return donnees_ + "/secours-tiktok";
}

// The first overlay with this id decides: an unknown id and an overlay of another type both give
// nullopt, and facteurSource then relies on the scale alone. The pair is returned by value, so
// nothing refers to the overlays once the lock is released.
std::optional<std::pair<int, int>> NetteteStudio::formatPlancheDe(std::string_view id) const {
  std::shared_lock<std::shared_mutex> g(magasin_.mu);
  for (const Overlay& o : magasin_.overlays) {
    if (o.id != id) continue;
    if (o.type == "carte-vip") return std::pair{1600, 1200};
    if (o.type == "planche-cadeaux")
      return texte(o.config, "format") == "paysage" ? std::pair{1920, 1080} : std::pair{1080, 1920};
    return std::nullopt;
  }
  return std::nullopt;
}

// Takes the larger of two needs: the scale at which Studio shows the source, and the native size
// of a board overlay. Missing numbers count as 0 and skip the rule that needs them, which leaves
// 1.
int NetteteStudio::facteurSource(const JsonFidele& payload, const JsonFidele& transform) const {
  const double cx = numF(payload.membre("cx")).value_or(0);
  const double cy = numF(payload.membre("cy")).value_or(0);
  const double sx = numF(transform.membre("scaleX")).value_or(0);
  int f = 1;
  if (sx > 0.75 && cx > 0 && cy > 0)
    f = borner(static_cast<int>(std::min(3.0, std::ceil(sx / 0.75))), cx, cy);
  if (cx > 0 && cy > 0) {
    if (auto planche = formatPlancheDe(idOverlayDe(urlDe(payload)))) {
      // The tighter side decides. A 540 x 960 source for a 1080 x 1920 board has ratio 0.5, and
      // 0.95 / 0.5 = 1.9 gives 2. From a ratio of 0.95 upwards the result is 1. The tiny
      // subtraction stops a rounding error just above a whole number from adding a step.
      double ratio = std::min(cx / planche->first, cy / planche->second);
      int g = borner(static_cast<int>(std::min(3.0, std::ceil(0.95 / ratio - 0.000000001))), cx, cy);
      f = std::max(f, g);
    }
  }
  return f;
}

// Works on the document in memory only. With k = 2, cx 800 at scale 1.5 becomes 1600 at 0.75: the
// displayed width stays 1200 while the page has twice the pixels across.
int NetteteStudio::ameliorerNettete(JsonFidele& document) const {
  int n = 0;
  sourcesSOLK(document, [&](JsonFidele& source) {
    JsonFidele& payload = *source.membre("payload");
    JsonFidele* transform = source.membre("transform");
    if (!transform || !transform->estObjet()) return;
    auto cx = numF(payload.membre("cx")), cy = numF(payload.membre("cy"));
    // All checks come before the first edit, so a source is either skipped whole or has its size
    // and scale changed together.
    if (!cx || !cy || !numF(transform->membre("scaleX"))) return;
    const int k = facteurSource(payload, *transform);
    if (k < 2) return;
    // Entiers : Studio peut lire ces tailles comme des entiers.
    payload.poser("cx", JsonFidele::entier(static_cast<int64_t>(*cx * k)));
    payload.poser("cy", JsonFidele::entier(static_cast<int64_t>(*cy * k)));
    payload.poser("enableCustomResolution", JsonFidele::vrai(true));
    if (JsonFidele* taille = transform->membre("size"); taille && taille->estObjet())
      multiplier(*taille, {"cx", "cy"}, k);
    multiplier(*transform, {"scaleX", "scaleY"}, 1.0 / k);
    // The clip values are multiplied by k like the size, so they keep the same proportion to the
    // enlarged source.
    for (const char* nom : {"clip", "effectiveClip"})
      if (JsonFidele* c = source.membre(nom); c && c->estObjet()) multiplier(*c, {"x", "y", "z", "w"}, k);
    ++n;
  });
  return n;
}

Json NetteteStudio::etatNettete() const {
  // These defaults are also the answer when services.json cannot be read: present stays false,
  // while studioOuvert and secours still hold real values.
  Json etat{{"present", false},
            {"studioOuvert", studioOuvert_()},
            {"sources", 0},
            {"aAmeliorer", 0},
            {"secours", !derniereCopieTikTok().empty()}};
  auto services = lireServicesTikTok(fichier_());
  if (!services) return etat;
  int sources = 0, aAmeliorer = 0;
  sourcesSOLK(services->document, [&](JsonFidele& source) {
    ++sources;
    const JsonFidele* transform = source.membre("transform");
    if (transform && transform->estObjet() && facteurSource(*source.membre("payload"), *transform) > 1)
      ++aAmeliorer;
  });
  etat["present"] = true;
  etat["sources"] = sources;
  etat["aAmeliorer"] = aAmeliorer;
  return etat;
}

std::string NetteteStudio::derniereCopieTikTok() const {
  DIR* d = ::opendir(dossierSecours().c_str());
  if (!d) return "";
  std::string derniere;
  while (dirent* e = ::readdir(d)) {
    std::string_view nom = e->d_name;
    // "services-" and ".json" make 14 characters, so at least one must stand between them. Dates
    // are zero-padded from year to second, so the greatest name in text order is the newest.
    // Copies renamed to ".remise" no longer match.
    if (nom.size() > 14 && nom.starts_with("services-") && nom.ends_with(".json") && nom > derniere)
      derniere = nom;
  }
  ::closedir(d);
  return derniere.empty() ? "" : dossierSecours() + "/" + derniere;
}

// Nothing is written until a source needs changing. After that the order matters: the backup
// first, then the new content in a temporary file, then the rename, so a failure before the rename
// leaves services.json as it was.
NetteteStudio::Resultat NetteteStudio::appliquerNettete() const {
  if (studioOuvert_()) return {0, "Ferme d'abord TikTok LIVE Studio : il réécrit ses réglages en quittant"};
  const std::string fichier = fichier_();
  auto services = lireServicesTikTok(fichier);
  if (!services) return {0, "les réglages de TikTok LIVE Studio sont introuvables"};
  const int n = ameliorerNettete(services->document);
  // Zero changes is a success without an error, and no backup is made for it.
  if (n == 0) return {0, std::nullopt};

  // If the folder cannot be created, the exclusive open below fails and the method stops before
  // touching Studio's file.
  creerDossiers(dossierSecours());
  std::tm t = heureLocale(maintenant());
  char nom[64];
  std::snprintf(nom, sizeof nom, "/services-%04d%02d%02d-%02d%02d%02d.json", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  const std::string copie = dossierSecours() + nom;
  // Une copie de la même seconde n'est jamais écrasée : elle garde peut-être l'original.
  if (ecrireOctets(copie, services->octets, true))
    return {0, "copie de secours impossible : rien n'a été changé"};

  // Sans ce remplacement, la copie ne sert à rien : elle part avec lui.
  auto echouer = [&](const std::string& tmp, std::string message) {
    if (!tmp.empty()) ::unlink(tmp.c_str());
    ::unlink(copie.c_str());
    return Resultat{0, std::move(message)};
  };
  // The temporary file sits beside the target, because rename replaces a file in one step only
  // within the same filesystem.
  const std::string tmp = fichier + ".solk";
  // An empty tmp is passed here because ecrireOctets removes its own file after a failed write.
  if (auto e = ecrireOctets(tmp, ecrireJsonFidele(services->document), false)) return echouer("", *e);
  // Studio may have started while the files were being written, and it would overwrite the new
  // settings on exit; a second look just before the rename shortens that window.
  if (studioOuvert_()) return echouer(tmp, "TikTok LIVE Studio vient de s'ouvrir : rien n'a été changé");
  if (std::rename(tmp.c_str(), fichier.c_str()) != 0)
    return echouer(tmp, "renommage de " + tmp + " : " + std::strerror(errno));
  journal(
      "netteté : %d overlay(s) d'SOLK dessinés plus grands dans TikTok LIVE Studio (copie de secours gardée)",
      n);
  return {n, std::nullopt};
}

std::optional<std::string> NetteteStudio::annulerNettete() const {
  if (studioOuvert_()) return "Ferme d'abord TikTok LIVE Studio";
  const std::string copie = derniereCopieTikTok();
  if (copie.empty()) return "aucune copie de secours";
  ErreurFichier e;
  auto octets = lireFichier(copie, &e);
  if (!octets) return e.message;
  // Par un fichier temporaire renommé : un échec laisse le fichier de Studio tel quel.
  if (auto echec = ecrireFichierAtomique(fichier_(), *octets)) return echec->message;
  // Done only after the restore succeeded, so a failed one can be tried again with the same copy.
  // Once renamed, the copy is ignored by derniereCopieTikTok, and the next cancellation goes to
  // the one before it.
  std::rename(copie.c_str(), (copie + ".remise").c_str());
  journal("netteté : réglages de TikTok LIVE Studio remis comme avant");
  return std::nullopt;
}

void NetteteStudio::passeAuto() const {
  if (instanceDeTest()) return;
  auto reglage = magasin_.reglage("tiktok.netteteAuto");
  // Only an explicit false turns the pass off; a missing setting or one of another type leaves it
  // on.
  if (reglage && reglage->is_boolean() && !reglage->get<bool>()) return;
  if (studioOuvert_()) return;
  // Counting first avoids a write attempt on passes with nothing to enlarge.
  if (etatNettete().value("aAmeliorer", 0) <= 0) return;
  Resultat r = appliquerNettete();
  if (!r.erreur && r.changees > 0)
    journal("netteté automatique : %d overlay(s) d'SOLK rendus nets dans TikTok LIVE Studio", r.changees);
}

void routesNettete(const AjouterRoute& api, NetteteStudio& nettete, Magasin& magasin) {
  api("/api/tiktok-nettete",
      [&nettete, &magasin](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
        if (req.methode != "POST") return repondre(rep, nettete.etatNettete());
        if (instanceDeTest()) return erreur(rep, 400, "pas dans un SOLK d'essai");
        Json corps;
        lireCorps(req, corps);  // un corps illisible réécrit, comme la page
        // Any action other than "annuler", including none, asks for the rewrite.
        if (texteChamp(corps, "action") == "annuler") {
          if (auto e = nettete.annulerNettete()) return erreur(rep, 400, *e);
          // Sans quoi la veille referait la réécriture dans les 30 s.
          magasin.changerReglages(Json{{"tiktok", {{"netteteAuto", false}}}});
          return repondre(rep, Json{{"ok", true}, {"etat", nettete.etatNettete()}});
        }
        auto r = nettete.appliquerNettete();
        if (r.erreur) return erreur(rep, 400, *r.erreur);
        // Reached with changees at 0 as well, so a request that finds nothing to enlarge still
        // turns the automatic pass back on.
        magasin.changerReglages(Json{{"tiktok", {{"netteteAuto", true}}}});
        repondre(rep, Json{{"ok", true}, {"changees", r.changees}, {"etat", nettete.etatNettete()}});
      });
}

}  // namespace kyv
