#include "tiktok/categories_cadeaux.h"

#include <unordered_map>
#include <utility>

#include "core/motif.h"
#include "core/texte.h"
#include "tiktok/cle_nom.h"

namespace kyv {

namespace {

using Prix = std::unordered_map<std::string_view, int64_t>;

// Campagne « légende du gaming » : clé de nom → prix en pièces.
const Prix& prixLegende() {
  static const Prix t = {
      {"gg", 1},
      {"manettedejeu", 100},
      {"gamecontroller", 100},
      {"gamer2025", 299},
      {"joueureuse2025", 299},
      {"lunettesdedj", 500},
      {"djglasses", 500},
      {"couronnedecristal", 2000},
      {"crystalcrown", 2000},
      {"fusiladiamants", 5000},
      {"diamondgun", 5000},
      {"planetemerveilleuse", 10000},
      {"interstellar", 10000},
      {"phenix", 25999},
      {"phoenix", 25999},
      {"tiktokuniverse", 44999},
  };
  return t;
}

// Événement « Gaming Arena » : clé de nom → prix en pièces.
const Prix& prixArena() {
  static const Prix t = {
      {"gg", 1},
      {"manette", 10},
      {"gamepad", 10},
      {"maitredulive", 199},
      {"livemaster", 199},
      {"equipementdelive", 1400},
      {"streamerssetup", 1400},
      {"streamersetup", 1400},
      {"pistoletaeau", 5000},
      {"aquagun", 5000},
      {"consoledejeu", 15000},
      {"gamingconsole", 15000},
  };
  return t;
}

// \b y reste la frontière de mot ASCII (UCP éteint) ; (?i) replie aussi la
// casse des lettres accentuées, le mode UTF les lisant comme des caractères.
const std::vector<std::pair<std::string, Motif>>& motifsCategories() {
  static const std::vector<std::pair<std::string, Motif>> motifs = [] {
    const std::pair<const char*, const char*> table[] = {
        {"gaming",
         R"((?i)\bgam(e|es|ing|er|ers|er's)\b|manette|console|joystick|controller|arcade|e-?sports?\b|\bewc\b|press start|level up|\bgg\b|\bpad master)"},
        {"fest", R"((?i)live fest|^fest\b)"},
        {"halloween",
         R"((?i)halloween|pumpkin|citrouille|witch|sorci|ghost|fant[ôo]me|zombie|spooky|trick or treat|\bbat )"},
        {"noel",
         R"((?i)no[ëe]l|xmas|christmas|santa|reindeer|renne|snowman|snowpal|gingerbread|jingle|\belf\b)"},
        {"ramadan", R"((?i)ramadan|\beid\b)"},
        {"valentin", R"((?i)valentin|cupid)"},
        {"paques", R"((?i)easter|p[âa]ques|bunny|lapin)"},
        {"anniversaire", R"((?i)anniversary|anniversaire|birthday)"},
        {"nouvelan", R"((?i)new year|nouvel an)"},
    };
    std::vector<std::pair<std::string, Motif>> v;
    for (const auto& [etiquette, expression] : table) v.emplace_back(etiquette, Motif(expression));
    return v;
  }();
  return motifs;
}

// La clé du nom français ou anglais est dans la table, au prix de la table ou à un prix inconnu.
bool dansTable(const Prix& table, const std::string& cleFr, const std::string& cleEn, int64_t coins) {
  for (const std::string* cle : {&cleFr, &cleEn}) {
    auto it = table.find(*cle);
    if (it != table.end() && (coins == 0 || coins == it->second)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> categoriesCadeau(std::string_view nom, std::string_view en, std::string_view ev,
                                          int64_t coins) {
  std::string joint;
  joint.reserve(nom.size() + en.size() + ev.size() + 2);
  joint.append(nom).append(" ").append(en).append(" ").append(ev);
  const std::string cleFr = cleNom(nom), cleEn = cleNom(en);

  std::vector<std::string> etiquettes;
  if (minuscules(rogner(ev)) == "gaming arena" || dansTable(prixArena(), cleFr, cleEn, coins))
    etiquettes.emplace_back("arena");
  for (const auto& [etiquette, motif] : motifsCategories())
    if (motif.trouve(joint)) etiquettes.push_back(etiquette);
  if (dansTable(prixLegende(), cleFr, cleEn, coins)) etiquettes.emplace_back("legende");
  return etiquettes;
}

}  // namespace kyv
