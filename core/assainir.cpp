#include "core/assainir.h"

#include <arpa/inet.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/texte.h"

namespace kyv {

const std::array<std::string_view, 22> motsAdresse = {
    "image",  "images", "img",  "son",   "sons",   "sound",  "sounds", "audio",  "url",     "src",  "video",
    "videos", "gif",    "logo", "photo", "photos", "avatar", "media",  "medias", "fichier", "lien", "href"};

const std::array<std::string_view, 22> motifsInterdits = {
    "javascript:", "vbscript:", "expression(", "url(",   "@import", "-moz-binding",
    "behavior:",   "<script",   "</script",    "<style", "</style", "<iframe",
    "<object",     "<embed",    "<link",       "<meta",  "<svg",    "<img",
    "<base",       "<form",     "srcdoc",      "</"};

const std::array<std::string_view, 5> typesSensibles = {"programme", "clavier", "rcon", "webhook", "obs"};

const std::array<std::string_view, 4> hotesOuvrables = {"eulerstream.com", "www.eulerstream.com",
                                                        "store.steampowered.com", "qvn-studio.com"};

namespace {

const std::array<std::string_view, 3> prefixesPolice = {"police", "font", "typo"};
const std::array<std::string_view, 25> prefixesCouleur = {
    "couleur", "color",   "colour",     "bord",   "border",  "fond",    "background", "bg",   "accent",
    "halo",    "contour", "separateur", "cadre",  "anneau",  "ampoule", "lueur",      "glow", "ombre",
    "shadow",  "piste",   "lisere",     "teinte", "palette", "degrade", "gradient"};
const std::array<std::string_view, 3> exemptsCouleur = {"fondu", "fondus", "fondue"};
const std::array<std::string_view, 5> motsStyle = {"style", "styles", "css", "classe", "class"};
const std::array<std::string_view, 9> prefixesAdresse = {"/medias/", "http:", "https:", "//",  "\\\\",
                                                         "file:",    "data:", "ftp:",   "smb:"};
const std::array<std::string_view, 5> variablesSpectateur = {"pseudo", "identifiant", "message", "photo",
                                                             "cadeau"};
const std::array<std::string_view, 8> finsNonPubliques = {".localhost", ".local",    ".lan",  ".home",
                                                          ".internal",  ".intranet", ".corp", ".arpa"};

template <size_t N>
bool dans(const std::array<std::string_view, N>& table, std::string_view mot) {
  return std::find(table.begin(), table.end(), mot) != table.end();
}

bool lettreAscii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool chiffreAscii(char c) {
  return c >= '0' && c <= '9';
}
bool hexaAscii(char c) {
  return chiffreAscii(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
bool controle(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}
bool contientUnDe(std::string_view s, std::string_view caracteres) {
  return s.find_first_of(caracteres) != std::string_view::npos;
}

// {pseudo}, {cadeau}... : une variable que le modèle remplacera plus tard.
bool variableSeule(std::string_view t) {
  if (t.size() < 3 || t.front() != '{' || t.back() != '}') return false;
  return std::all_of(t.begin() + 1, t.end() - 1, lettreAscii);
}

// Nom fait de 1 à max lettres ou chiffres ASCII, '_' et '-'.
bool nomSimple(std::string_view s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return lettreAscii(c) || chiffreAscii(c) || c == '_' || c == '-'; });
}

// rgb, rgba, hsl ou hsla, sans casse.
bool fonctionCouleur(std::string_view nom) {
  std::string n = minusculesAscii(nom);
  return n == "rgb" || n == "rgba" || n == "hsl" || n == "hsla";
}

// -12, 3.5deg, 40% : un nombre de la configuration d'une couleur (angle, opacité).
bool nombreAvecUnite(std::string_view t) {
  if (t.ends_with("deg")) {
    t.remove_suffix(3);
  } else if (t.ends_with("%")) {
    t.remove_suffix(1);
  }
  if (t.starts_with("-")) t.remove_prefix(1);
  size_t point = t.find('.');
  std::string_view entiere = t.substr(0, point);
  std::string_view decimale = point == std::string_view::npos ? "0" : t.substr(point + 1);
  auto chiffres = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), chiffreAscii);
  };
  return chiffres(entiere) && chiffres(decimale);
}

// Début qui ressemble à une couleur : "#" et 3 chiffres hexadécimaux, ou "rgb(".
bool commeUneCouleur(std::string_view t) {
  if (t.starts_with("#")) {
    size_t n = 0;
    while (n < 3 && 1 + n < t.size() && hexaAscii(t[1 + n])) ++n;
    return n == 3;
  }
  size_t parenthese = t.find('(');
  return parenthese != std::string_view::npos && fonctionCouleur(t.substr(0, parenthese));
}

// Lettres et nombres de toute écriture, espaces et tirets : un nom de police.
bool nomDePolice(std::string_view t) {
  for (size_t i = 0; i < t.size();) {
    char32_t c = lirePointCode(t, i);
    if (c == ' ' || c == '-') continue;
    auto cp = static_cast<UChar32>(c);
    if (c == 0xFFFD || !(u_isalpha(cp) || (U_GET_GC_MASK(cp) & U_GC_N_MASK))) return false;
  }
  return true;
}

// Octets d'une adresse IPv4 ou IPv6 ; une IPv4 écrite en IPv6 (::ffff:a.b.c.d) rend ses 4 octets.
bool lireIp(std::string_view texte, uint8_t octets[16], size_t& taille) {
  std::string s(texte);
  if (inet_pton(AF_INET, s.c_str(), octets) == 1) {
    taille = 4;
    return true;
  }
  if (inet_pton(AF_INET6, s.c_str(), octets) != 1) return false;
  static const uint8_t prefixeV4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(octets, prefixeV4, 12) == 0) {
    std::memmove(octets, octets + 12, 4);
    taille = 4;
  } else {
    taille = 16;
  }
  return true;
}

bool ipv4Publique(const uint8_t* o) {
  if (o[0] == 0 || o[0] == 10 || o[0] == 127 || o[0] >= 224) return false;  // dont 0.0.0.0 et 224/4
  if (o[0] == 172 && (o[1] & 0xF0) == 16) return false;
  if (o[0] == 192 && o[1] == 168) return false;
  if (o[0] == 169 && o[1] == 254) return false;
  if (o[0] == 100 && (o[1] & 0xC0) == 64) return false;  // 100.64/10, partagée des opérateurs
  if (o[0] == 192 && o[1] == 0 && o[2] == 0) return false;
  if (o[0] == 198 && (o[1] & 0xFE) == 18) return false;
  return true;
}

bool ipv6Publique(const uint8_t* o) {
  static const uint8_t zeros[15] = {};
  if (std::memcmp(o, zeros, 15) == 0 && (o[15] == 0 || o[15] == 1)) return false;  // :: et ::1
  if ((o[0] & 0xFE) == 0xFC) return false;                                         // fc00::/7
  if (o[0] == 0xFE && (o[1] & 0xC0) == 0x80) return false;                         // fe80::/10
  if (o[0] == 0xFF) return false;                                                  // multidiffusion
  if (o[0] == 0x00 && o[1] == 0x64 && o[2] == 0xFF && o[3] == 0x9B) return false;  // 64:ff9b::/32 (NAT64)
  // Formes qui portent une IPv4 : elles valent ce que vaut cette IPv4.
  if (std::memcmp(o, zeros, 12) == 0) return ipv4Publique(o + 12);  // ::a.b.c.d (compatible IPv4)
  if (o[0] == 0x20 && o[1] == 0x02) return ipv4Publique(o + 2);     // 2002::/16 (6to4)
  if (o[0] == 0x20 && o[1] == 0x01 && o[2] == 0x00 && o[3] == 0x00) {
    // Teredo 2001::/32 : l'IPv4 du client est inversée dans les 4 derniers octets.
    uint8_t client[4] = {static_cast<uint8_t>(~o[12]), static_cast<uint8_t>(~o[13]), static_cast<uint8_t>(~o[14]),
                         static_cast<uint8_t>(~o[15])};
    return ipv4Publique(o + 4) && ipv4Publique(client);
  }
  return true;
}

// Les minuscules (casse simple) des points de code de s à partir de debut commencent par motif.
bool suiviDeSansCasse(std::string_view s, size_t debut, std::string_view motif) {
  for (size_t i = debut, j = 0; j < motif.size(); ++j) {
    if (i >= s.size()) return false;
    if (static_cast<char32_t>(u_tolower(static_cast<UChar32>(lirePointCode(s, i)))) !=
        static_cast<unsigned char>(motif[j]))
      return false;
  }
  return true;
}

bool nomKey(std::string_view nom) {
  return minuscules(nom) == "key";
}

// /hook/ puis au moins deux segments de minuscules, chiffres et tirets ASCII.
bool cheminDeHook(std::string_view chemin) {
  if (!chemin.starts_with("/hook/")) return false;
  chemin.remove_prefix(6);
  size_t segments = 0;
  while (true) {
    size_t barre = chemin.find('/');
    std::string_view segment = chemin.substr(0, barre);
    if (segment.empty()) return false;
    for (char c : segment)
      if (!((c >= 'a' && c <= 'z') || chiffreAscii(c) || c == '-')) return false;
    ++segments;
    if (barre == std::string_view::npos) break;
    chemin.remove_prefix(barre + 1);
  }
  return segments >= 2;
}

}  // namespace

bool adresseOuvrable(std::string_view adresse) {
  if (adresse.empty() || adresse.size() > 2048 || contientUnDe(adresse, "\"\r\n\t \\")) return false;
  auto a = lireAdresse(adresse);
  if (!a || a->schema != "https" || !a->autorite || a->utilisateur || !a->port.empty() || !a->opaque.empty())
    return false;
  return dans(hotesOuvrables, minusculesAscii(a->hote));
}

bool ipPublique(std::string_view ip) {
  uint8_t octets[16];
  size_t taille = 0;
  if (!lireIp(ip, octets, taille)) return false;
  return taille == 4 ? ipv4Publique(octets) : ipv6Publique(octets);
}

bool adresseMediaSure(std::string_view texte) {
  std::string_view t = rogner(texte);
  if (t.empty() || variableSeule(t)) return true;
  if (contientUnDe(t, "\\\"'`<>() \t\r\n")) return false;
  if (t.starts_with("/medias/")) {
    std::string_view nom = t.substr(8);
    nom = nom.substr(0, nom.find('?'));
    return !nom.empty() && nom.find("..") == std::string_view::npos &&
           std::all_of(nom.begin(), nom.end(), [](char c) {
             return lettreAscii(c) || chiffreAscii(c) || c == '.' || c == '_' || c == '-';
           });
  }
  if (t.starts_with("https://") && !t.starts_with("https:///")) {
    auto a = lireAdresse(t);
    return a && a->schema == "https" && a->autorite && !a->hote.empty() && !a->utilisateur &&
           a->opaque.empty();
  }
  return false;
}

bool adresseSonRecueSure(std::string_view texte) {
  std::string_view t = rogner(texte);
  if (t.empty()) return true;
  if (t.starts_with("/medias/")) return adresseMediaSure(t);
  if (!t.starts_with("https://") || !adresseMediaSure(t)) return false;
  auto a = lireAdresse(t);
  if (!a) return false;
  std::string hote = minusculesAscii(a->hote);
  if (hote.ends_with(".")) hote.pop_back();
  uint8_t octets[16];
  size_t taille = 0;
  if (lireIp(hote, octets, taille)) return ipPublique(hote);
  // 127.1, 0x7f.0.0.1, 2130706433 : des noms pour nous, des IPv4 pour le résolveur.
  if (in_addr v4; inet_aton(hote.c_str(), &v4) == 1) {
    char normal[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &v4, normal, sizeof normal) && ipPublique(normal);
  }
  if (hote.find('.') == std::string::npos || hote == "localhost") return false;
  return std::none_of(finsNonPubliques.begin(), finsNonPubliques.end(),
                      [&](std::string_view fin) { return hote.ends_with(fin); });
}

bool couleurValide(std::string_view texte) {
  std::string_view t = rogner(texte);
  if (t.empty()) return false;
  if (t.front() == '#') {
    std::string_view hexa = t.substr(1);
    return (hexa.size() == 3 || hexa.size() == 6 || hexa.size() == 8) &&
           std::all_of(hexa.begin(), hexa.end(), hexaAscii);
  }
  if (size_t p = t.find('('); p != std::string_view::npos) {
    if (!fonctionCouleur(t.substr(0, p)) || t.back() != ')') return false;
    std::string_view dedans = t.substr(p + 1, t.size() - p - 2);
    return std::all_of(dedans.begin(), dedans.end(), [](char c) {
      return chiffreAscii(c) || c == '.' || c == ',' || c == '%' || c == ' ';
    });
  }
  return std::all_of(t.begin(), t.end(), lettreAscii);
}

std::vector<std::string> motsDeCle(std::string_view cle) {
  std::vector<std::string> mots;
  std::string mot;
  auto finir = [&] {
    if (!mot.empty()) mots.push_back(sansAccents(mot));
    mot.clear();
  };
  for (size_t i = 0; i < cle.size();) {
    char32_t c = lirePointCode(cle, i);
    auto cp = static_cast<UChar32>(c);
    if (u_isupper(cp)) {
      finir();
      ajouterUtf8(mot, c);
    } else if (u_isalpha(cp)) {
      ajouterUtf8(mot, c);
    } else {
      finir();
    }
  }
  finir();
  return mots;
}

std::string_view classeCle(std::string_view cle) {
  std::vector<std::string> mots = motsDeCle(cle);
  auto certains = [&](auto f) { return std::any_of(mots.begin(), mots.end(), f); };
  auto commencePar = [](std::string_view mot, const auto& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return mot.starts_with(p); });
  };
  if (certains([](const std::string& m) { return dans(motsAdresse, m); })) return "adresse";
  if (certains([&](const std::string& m) { return commencePar(m, prefixesPolice); })) return "police";
  if (certains(
          [&](const std::string& m) { return !dans(exemptsCouleur, m) && commencePar(m, prefixesCouleur); }))
    return "couleur";
  if (certains([](const std::string& m) { return dans(motsStyle, m); })) return "style";
  return "";
}

bool contientMotifInterdit(std::string_view texte) {
  std::string serre;
  serre.reserve(texte.size());
  for (size_t i = 0; i < texte.size();) {
    char32_t c = lirePointCode(texte, i);
    if (estBlanc(c) || controle(c) || c == '\\') continue;
    ajouterUtf8(serre, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
  return std::any_of(motifsInterdits.begin(), motifsInterdits.end(),
                     [&](std::string_view m) { return serre.find(m) != std::string::npos; });
}

std::string nettoyerTexteOverlay(std::string_view classe, std::string_view texte) {
  std::string_view t = rogner(texte);
  const std::string inchange(texte);
  if (t.empty() || variableSeule(t)) return inchange;
  if (classe == "style")
    return contientUnDe(t, "<>\"`") || contientMotifInterdit(t) ? std::string() : inchange;
  if (classe == "police") return nomDePolice(t) ? inchange : std::string();
  if (classe == "adresse") return adresseMediaSure(t) ? std::string(t) : std::string();
  if (classe == "couleur") return couleurValide(t) || nombreAvecUnite(t) ? inchange : std::string();

  if (contientMotifInterdit(t)) return "";
  std::string bas = minuscules(t);
  if (std::any_of(prefixesAdresse.begin(), prefixesAdresse.end(),
                  [&](std::string_view p) { return bas.starts_with(p); }))
    return adresseMediaSure(t) ? std::string(t) : std::string();
  if (commeUneCouleur(t) && !couleurValide(t) && contientUnDe(t, ";{}<>\"`")) return "";
  return inchange;
}

Json& nettoyerValeurOverlay(std::string_view classe, Json& valeur) {
  // Parcours avec une pile à nous : une configuration reçue peut être très profonde.
  std::vector<std::pair<Json*, std::string_view>> pile = {{&valeur, classe}};
  while (!pile.empty()) {
    auto [v, c] = pile.back();
    pile.pop_back();
    if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        std::string_view classeCleCourante = classeCle(it.key());
        if (classeCleCourante.empty() && c == "couleur") classeCleCourante = c;
        pile.emplace_back(&it.value(), classeCleCourante);
      }
    } else if (v->is_array()) {
      for (auto& element : *v) pile.emplace_back(&element, c);
    } else if (v->is_string()) {
      *v = nettoyerTexteOverlay(c, v->get_ref<const std::string&>());
    }
  }
  return valeur;
}

bool nettoyerOverlayRecu(Json& overlay) {
  if (!overlay.is_object()) return false;
  auto type = overlay.find("type");
  if (type == overlay.end() || !type->is_string() || !nomSimple(type->get_ref<const std::string&>(), 60))
    return false;
  if (auto skin = overlay.find("skin"); skin != overlay.end() && !skin->is_null()) {
    bool bon = skin->is_string() && (skin->get_ref<const std::string&>().empty() ||
                                     nomSimple(skin->get_ref<const std::string&>(), 60));
    if (!bon) *skin = "";
  }
  for (const char* cle : {"config", "complete"})
    if (auto v = overlay.find(cle); v != overlay.end()) nettoyerValeurOverlay("", *v);
  return true;
}

std::string contientVariableSpectateur(std::string_view texte) {
  for (std::string_view nom : variablesSpectateur)
    if (texte.find("{" + std::string(nom) + "}") != std::string_view::npos) return std::string(nom);
  return "";
}

std::string texteSurPourScript(std::string_view texte) {
  std::string garde;
  garde.reserve(texte.size());
  for (size_t i = 0; i < texte.size();) {
    char32_t c = lirePointCode(texte, i);
    auto cp = static_cast<UChar32>(c);
    bool bon =
        c == ' ' || c == '-' || c == '.' || c == '_' || (c != 0xFFFD && (u_isalpha(cp) || u_isdigit(cp)));
    if (bon) ajouterUtf8(garde, c);
  }
  return std::string(rogner(garde));
}

bool lanceParCmd(std::string_view cheminProgramme) {
  std::string_view p = rogner(cheminProgramme);
  size_t separateur = p.find_last_of("/\\");
  if (separateur != std::string_view::npos) p.remove_prefix(separateur + 1);
  std::string nom = minuscules(rogner(p));
  // Windows ignore les points et espaces de queue : "x.bat." lance x.bat.
  while (!nom.empty() && (nom.back() == '.' || nom.back() == ' ')) nom.pop_back();
  return nom.ends_with(".bat") || nom.ends_with(".cmd") || nom == "cmd.exe" || nom == "cmd";
}

std::vector<std::string> sansVariables(const std::vector<std::string>& environnement,
                                       const std::vector<std::string>& prefixes) {
  std::vector<std::string> prefixesHauts;
  for (const auto& p : prefixes) prefixesHauts.push_back(majuscules(p));
  std::vector<std::string> gardees;
  for (const auto& entree : environnement) {
    std::string haut = majuscules(entree);
    if (std::none_of(prefixesHauts.begin(), prefixesHauts.end(),
                     [&](const std::string& p) { return haut.starts_with(p); }))
      gardees.push_back(entree);
  }
  return gardees;
}

std::string nettoyerRCON(std::string_view texte) {
  std::string garde;
  garde.reserve(texte.size());
  for (size_t i = 0; i < texte.size();) {
    char32_t c = lirePointCode(texte, i);
    if (controle(c) || c == U'§' || c == 0x2028 || c == 0x2029) continue;
    if (c != 0 && c < 0x80 && std::strchr("\"';@[\\]{}", static_cast<char>(c))) continue;
    ajouterUtf8(garde, c);
  }
  return std::string(rogner(garde));
}

int neutraliserReactionsSensibles(Json& scene) {
  if (!scene.is_object()) return 0;
  auto regles = scene.find("regles");
  if (regles == scene.end() || !regles->is_array()) return 0;
  int nouvelles = 0;
  for (auto& regle : *regles) {
    if (!regle.is_object()) continue;
    auto reactions = regle.find("reactions");
    if (reactions == regle.end() || !reactions->is_array()) continue;
    for (auto& reaction : *reactions) {
      if (!reaction.is_object()) continue;
      // Rogné aussi : un type " rcon" ne doit pas échapper au filtre.
      if (!dans(typesSensibles, minuscules(rogner(texte(reaction, "type"))))) continue;
      if (!vrai(reaction, "desactive")) ++nouvelles;
      reaction["desactive"] = true;
      reaction["aVerifier"] = true;
    }
  }
  return nouvelles;
}

bool vide(const Json& valeur) {
  if (valeur.is_null() || valeur.is_discarded()) return true;
  if (valeur.is_array() || valeur.is_object()) return valeur.empty();
  if (valeur.is_string()) return rogner(valeur.get_ref<const std::string&>()).empty();
  return false;
}

std::optional<std::string> webhookJeuRefaisable(const Json& reaction, std::string_view adresseMoteur,
                                                std::string_view cleMoteur) {
  if (adresseMoteur.empty() || cleMoteur.empty() || !reaction.is_object()) return std::nullopt;
  std::string methode = majuscules(rogner(texte(reaction, "methode")));
  if (!methode.empty() && methode != "POST") return std::nullopt;
  for (const char* cle : {"entetes", "corps"})
    if (auto v = reaction.find(cle); v != reaction.end() && !vide(*v)) return std::nullopt;
  // Un chemin tout en [a-z0-9-] n'a pas de forme échappée à part.
  auto source = lireAdresse(rogner(texte(reaction, "url")));
  if (!source || !cheminDeHook(source->chemin)) return std::nullopt;
  auto moteur = lireAdresse(adresseMoteur);
  if (!moteur || moteur->hote.empty()) return std::nullopt;

  Parametres gardes;
  for (auto& [nom, valeurs] : lireParametres(source->requete.value_or("")))
    if (!nomKey(nom) && nomSimple(nom, 40)) gardes[nom] = std::move(valeurs);
  gardes["key"] = {std::string(cleMoteur)};

  Adresse sortie;
  sortie.schema = moteur->schema;
  sortie.autorite = true;
  sortie.hote = moteur->hote;
  sortie.port = moteur->port;
  sortie.chemin = source->chemin;
  sortie.requete = encoderParametres(gardes);
  return sortie.texte();
}

std::string sansCleWebhook(std::string_view adresse) {
  if (minuscules(adresse).find("/hook/") == std::string::npos) return std::string(adresse);
  if (auto a = lireAdresse(adresse)) {
    Parametres p = lireParametres(a->requete.value_or(""));
    std::erase_if(p, [](const auto& paire) { return nomKey(paire.first); });
    std::string requete = encoderParametres(p);
    a->requete = requete.empty() ? std::nullopt : std::optional<std::string>(requete);
    return a->texte();
  }
  // Illisible : couper chaque "key=..." au motif, en gardant le '?' ou le '&' d'avant.
  std::string s(adresse);
  for (size_t i = 0; i < s.size(); ++i) {
    if ((s[i] != '?' && s[i] != '&') || !suiviDeSansCasse(s, i + 1, "key=")) continue;
    size_t fin = s.find_first_of("&#", i + 1);
    if (fin == std::string::npos) {
      fin = s.size();
    } else if (s[fin] == '&') {
      ++fin;
    }
    s.erase(i + 1, fin - (i + 1));
    --i;  // le séparateur gardé peut ouvrir un autre "key="
  }
  return s;
}

}  // namespace kyv
