/*
 * Reads the signed version list's bytes into an update offer, converts offers to and from JSON,
 * and compares version texts. Reading the list is strict: the types of the whole entry are checked
 * first, then the installer's name and hash, and only then is the offer filled in. Reading a
 * stored offer is lenient, field by field. Nothing here compares an offer with the running
 * version.
 */
#include "shell/versions.h"

#include <array>
#include <charconv>
#include <limits>

#include "core/texte.h"

namespace kyv {

namespace {

// Un champ présent doit avoir le type attendu ; null compte comme absent.
const Json* champ(const Json& objet, const char* nom) {
  auto it = objet.find(nom);
  return it == objet.end() || it->is_null() ? nullptr : &*it;
}

bool entier64(const Json& v) {
  // JSON integers above the int64 maximum are held as unsigned and would change value when read as
  // int64_t. So 9223372036854775807 passes and 9223372036854775808 is refused.
  return v.is_number_integer() &&
         (!v.is_number_unsigned() || v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()));
}

bool listeDeTextes(const Json& v) {
  if (!v.is_array()) return false;
  for (const auto& e : v)
    if (!e.is_string()) return false;
  return true;
}

// Les champs lus de l'entrée, chacun de son type quand il est là.
bool entreeLisible(const Json& kyv) {
  if (!kyv.is_object()) return false;
  const Json* v = champ(kyv, "version");
  const Json* c = champ(kyv, "code");
  const Json* n = champ(kyv, "notes");
  const Json* f = champ(kyv, "fichiers");
  if ((v && !v->is_string()) || (c && !entier64(*c)) || (n && !listeDeTextes(*n)) || (f && !f->is_object()))
    return false;
  const Json* w = f ? champ(*f, "windows") : nullptr;
  if (!w) return true;
  if (!w->is_object()) return false;
  const Json* nom = champ(*w, "nom");
  const Json* taille = champ(*w, "taille");
  const Json* sha = champ(*w, "sha256");
  return (!nom || nom->is_string()) && (!taille || entier64(*taille)) && (!sha || sha->is_string());
}

std::string texteDe(const Json* v) {
  return v ? v->get<std::string>() : "";
}

// Le nom de l'installateur reste une feuille du site : ni dossier, ni lecteur, ni remontée.
bool nomSur(std::string_view nom) {
  return !nom.empty() && nom.find_first_of("/\\:") == std::string_view::npos &&
         nom.find("..") == std::string_view::npos;
}

// Reads up to three dot-separated numbers and stops at the first part that does not fit, leaving
// the rest at 0. "1.4" gives {1, 4, 0}, "2.x.9" gives {2, 0, 0}, and "1.2.3-b" gives {1, 2, 3}
// because text after the third number is ignored.
std::array<int64_t, 3> triplet(std::string_view s) {
  std::array<int64_t, 3> r{0, 0, 0};
  const char* p = s.data();
  const char* fin = s.data() + s.size();
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == fin || *p != '.') break;
      ++p;
    }
    // The digit test is needed because from_chars accepts a minus sign: without it, "1.-2" would
    // give a negative part instead of {1, 0, 0}.
    if (p == fin || *p < '0' || *p > '9') break;
    int64_t n = 0;
    auto [suite, ec] = std::from_chars(p, fin, n);
    if (ec != std::errc()) break;  // trop grand : illisible, 0 comme la suite
    r[i] = n;
    p = suite;
  }
  return r;
}

}  // namespace

std::string agentKYV() {
  return "KYV/" + std::string(versionKYV);
}

void to_json(Json& j, const FicheMaj& f) {
  // Une liste jamais remplie s'écrit null, comme partout dans ces fichiers.
  j = Json{{"version", f.version},
           {"code", f.code},
           {"notes", f.notes.empty() ? Json(nullptr) : Json(f.notes)},
           {"fichier", f.fichier},
           {"sha256", f.sha256}};
  if (f.taille != 0) j["taille"] = f.taille;
}

void from_json(const Json& j, FicheMaj& f) {
  // Starting from a blank offer means a field that is absent or of the wrong type keeps its
  // default, rather than a value left in `f` by its previous use.
  f = FicheMaj{};
  if (!j.is_object()) return;
  if (const Json* v = champ(j, "version"); v && v->is_string()) f.version = v->get<std::string>();
  if (const Json* v = champ(j, "code"); v && entier64(*v)) f.code = v->get<int64_t>();
  if (const Json* v = champ(j, "notes"); v && listeDeTextes(*v)) f.notes = v->get<std::vector<std::string>>();
  if (const Json* v = champ(j, "fichier"); v && v->is_string()) f.fichier = v->get<std::string>();
  if (const Json* v = champ(j, "sha256"); v && v->is_string()) f.sha256 = v->get<std::string>();
  if (const Json* v = champ(j, "taille"); v && entier64(*v)) f.taille = v->get<int64_t>();
}

LectureFiche lireFicheKyv(std::string_view octets) {
  LectureFiche illisible;
  illisible.erreur = "liste des versions illisible";
  auto j = decoder(octets);
  if (!j || !j->is_object()) return illisible;
  const Json* applis = champ(*j, "applis");
  if (applis && !applis->is_object()) return illisible;
  const Json* kyv = applis ? champ(*applis, "kyv") : nullptr;
  // This check is what lets the code below call get without testing types again; removing it would
  // let a mistyped field throw there.
  if (kyv && !entreeLisible(*kyv)) return illisible;

  const Json* fichiers = kyv ? champ(*kyv, "fichiers") : nullptr;
  const Json* windows = fichiers ? champ(*fichiers, "windows") : nullptr;
  // A missing Windows entry, an unacceptable name or another extension means no offer and no
  // error, whereas a bad hash on an otherwise acceptable installer is reported as an error.
  if (!windows) return {};
  std::string nom = texteDe(champ(*windows, "nom"));
  if (!nomSur(nom)) return {};
  if (!minusculesAscii(nom).ends_with(".exe")) return {};
  std::string sha = texteDe(champ(*windows, "sha256"));
  if (!empreinteValide(sha))
    return {std::nullopt, 0, "empreinte de l'installateur absente ou invalide : refusé"};

  FicheMaj f;
  f.version = texteDe(champ(*kyv, "version"));
  if (const Json* c = champ(*kyv, "code")) f.code = c->get<int64_t>();
  if (const Json* n = champ(*kyv, "notes")) f.notes = n->get<std::vector<std::string>>();
  f.fichier = nom;
  f.sha256 = minusculesAscii(sha);
  const Json* taille = champ(*windows, "taille");
  // The announced size travels beside the offer and f.taille stays 0, so to_json omits it unless a
  // caller copies it in.
  return {std::move(f), taille ? taille->get<int64_t>() : 0, ""};
}

bool plusRecente(std::string_view a, std::string_view b) {
  // Arrays compare element by element as numbers, so "1.10.0" is newer than "1.9.9", which a text
  // comparison would get wrong. "1.2" and "1.2.0" are equal, and neither is newer.
  return triplet(a) > triplet(b);
}

}  // namespace kyv
