/*
 * Turns ranking messages into one entry per ranking type, adds up gift coins for the local hour
 * and day, and builds the JSON view of both. A message is first queued as a raw line, then its
 * fields go to poser, which updates the entry under mu_ and calls marquerDonnees_ once the lock is
 * released. Gifts come in separately through cadeau. Both cadeau and publique call recaler first,
 * so totals of a past hour or day are zeroed before they are used. The raw lines wait in a bounded
 * queue until the write task copies them to disk.
 */
#include "tiktok/classement_tiktok.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "core/bornes.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"

namespace kyv {

namespace {

constexpr int64_t heureMs = 3'600'000;

struct Code {
  const char* nom;
  const char* code;
};

// The names are listed without their prefixes, since typeRang strips those before it compares.
constexpr Code codesRang[] = {
    {"HOURLY_RANK", "0"},
    {"WEEKLY_RANK", "1"},
    {"HOURLY_STAR_RANK", "2"},
    {"WEEKLY_ROOKIE", "5"},
    {"DAILY_RANK", "8"},
    {"GAME_RANK", "10"},
    {"DAILY_GAME", "11"},
    {"RANK_LEAGUE", "13"},
    {"DAILY_ROOKIE", "14"},
    {"DAILY_GAME_PUB_G", "20"},
    {"DAILY_GAME_MLB_B", "21"},
    {"DAILY_GAME_FREE_FIRE", "22"},
    {"WEEKLY_GAME_SUBCATEGORY_ONE", "23"},
    {"WEEKLY_GAME_SUBCATEGORY_TWO", "24"},
    {"WEEKLY_GAME_SUBCATEGORY_THREE", "25"},
};

// Code is reused with other roles here: nom holds the numeric code and code holds the French
// label.
constexpr Code libellesRang[] = {
    {"0", "Classement horaire"},           {"1", "Classement de la semaine"},
    {"2", "Étoiles de l’heure"},           {"5", "Nouveaux créateurs de la semaine"},
    {"8", "Classement du jour"},           {"10", "Jeux vidéo · cette heure"},
    {"11", "Jeux vidéo · aujourd’hui"},    {"13", "Ligue"},
    {"14", "Nouveaux créateurs du jour"},  {"20", "Jeux vidéo · PUBG"},
    {"21", "Jeux vidéo · Mobile Legends"}, {"22", "Jeux vidéo · Free Fire"},
    {"23", "Jeux vidéo · la semaine"},     {"24", "Jeux vidéo · la semaine"},
    {"25", "Jeux vidéo · la semaine"},
};

bool estEntier(std::string_view s) {
  // A sign may lead but digits must follow: "-5" passes, "+" alone and the empty string do not.
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool oterPrefixe(std::string& s, std::string_view prefixe) {
  if (s.compare(0, prefixe.size(), prefixe) != 0) return false;
  s.erase(0, prefixe.size());
  return true;
}

// Le texte d'un morceau : sa chaîne, sinon le pseudo de son utilisateur.
std::string texteMorceau(const Json& morceau) {
  std::string t = texte(morceau, {"stringValue", "string_value"});
  if (!t.empty()) return t;
  return texte(morceau, "userValue.user.nickname");
}

}  // namespace

void to_json(Json& j, const RangTikTok& r) {
  j = Json{{"type", r.type}, {"rang", r.rang}, {"avant", r.avant},    {"texte", r.texte},
           {"fin", r.fin},   {"maj", r.maj},   {"libelle", r.libelle}};
}

// PROFIT_RANK_TYPE_DAILY_RANK becomes DAILY_RANK, then "8". A name absent from codesRang comes
// back in upper case without its prefixes, and an empty text stays empty, which poser then
// ignores.
std::string typeRang(std::string_view brut) {
  std::string_view t = rogner(brut);
  if (estEntier(t)) return std::string(t);
  std::string s = majuscules(t);
  oterPrefixe(s, "PROFIT_RANK_TYPE_");
  oterPrefixe(s, "TYPE_");
  for (const Code& c : codesRang)
    if (s == c.nom) return c.code;
  return s;
}

std::string libelleRang(const std::string& code) {
  for (const Code& c : libellesRang)
    if (code == c.nom) return c.code;
  return "Classement TikTok";
}

bool typeJeu(const std::string& code) {
  static const char* jeux[] = {"10", "11", "20", "21", "22", "23", "24", "25"};
  return std::any_of(std::begin(jeux), std::end(jeux), [&](const char* j) { return code == j; });
}

// The result points inside v, so it must not outlive it. An empty list does not stop the search:
// the next path is tried.
const Json* tab1(const Json& v, Chemins chemins) {
  for (auto c : chemins)
    if (const Json* a = chemin(v, c); a && a->is_array() && !a->empty()) return a;
  return nullptr;
}

// With the pieces "Top" and "3", the pattern "{0:string} n°{1}" gives "Top n°3". A hole whose
// piece is absent is dropped, while a brace that forms no hole stays in the text.
std::string texteTikTok(const Json* affichage) {
  if (!affichage || !affichage->is_object()) return {};
  const std::string motif = texte(*affichage, {"defaultPattern", "default_pattern"});
  const Json* morceaux = tab1(*affichage, {"piecesList", "pieces"});
  std::string r;
  r.reserve(motif.size());
  size_t i = 0;
  while (i < motif.size()) {
    // {chiffres} ou {chiffres:minuscules} ; tout le reste est recopié tel quel.
    if (motif[i] == '{') {
      size_t j = i + 1;
      while (j < motif.size() && motif[j] >= '0' && motif[j] <= '9') ++j;
      if (j > i + 1 && j < motif.size()) {
        size_t k = j;
        if (motif[k] == ':') {
          size_t m = k + 1;
          while (m < motif.size() && motif[m] >= 'a' && motif[m] <= 'z') ++m;
          // A colon with no letter after it leaves k on the colon, so the brace test below fails
          // and "{0:}" is copied as text.
          if (m > k + 1) k = m;
        }
        if (k < motif.size() && motif[k] == '}') {
          const std::string_view chiffres(motif.data() + i + 1, j - i - 1);
          size_t n = std::numeric_limits<size_t>::max();
          // Nine digits fit a 32-bit size_t, so stoul cannot overflow. A longer number keeps the
          // maximum, which is outside the list, and its hole gives nothing.
          if (chiffres.size() <= 9) n = std::stoul(std::string(chiffres));
          if (morceaux && n < morceaux->size()) r += texteMorceau((*morceaux)[n]);
          i = k + 1;
          continue;
        }
      }
    }
    // Advancing by one character lets "{{0}" give a brace followed by piece 0.
    r += motif[i++];
  }
  return std::string(rogner(r));
}

ClassementTikTok::ClassementTikTok(std::string dossierDonnees, std::function<void()> marquerDonnees)
    : dossier_(std::move(dossierDonnees)),
      marquerDonnees_(std::move(marquerDonnees)),
      tache_(
          "classement-tiktok-brut", [this] { ecrireBrut(); }, Tache::jamais, 0) {}

void ClassementTikTok::message(const std::string& type, const Json& m) {
  noterBrut(type, m);
  if (!m.is_object()) return;
  if (type == "WebcastRankTextMessage") {
    const int64_t rang = entier(m, {"ownerIdxAfterUpdate", "owner_idx_after_update"});
    if (rang <= 0) return;
    std::string choisi;
    {
      // The lock covers the choice alone: poser takes the same non-recursive mutex and would block
      // if it were still held.
      std::lock_guard<std::mutex> g(mu_);
      choisi = typePourTexte();
    }
    poser(choisi, rang, texteTikTok(objet(m, {"selfGetBadgeMsg", "self_get_badge_msg"})), 0);
  } else if (type == "WebcastHourlyRankMessage") {
    const Json* r = objet(m, {"data.rankings", "data.rankingData.rankdata"});
    if (!r) return;
    const int64_t rang = entier(*r, "label");
    if (rang <= 0) return;
    poser(typeRang(texte(*r, "type")), rang, {}, 0);
  } else if (type == "WebcastRankUpdateMessage") {
    const Json* liste = tab1(m, {"updatesList", "updates_list", "updates"});
    if (!liste) return;
    for (const Json& u : *liste) {
      if (!u.is_object()) continue;
      // An update without a positive rank still goes through: poser keeps the known rank but
      // refreshes the date, and the text and countdown when they are given.
      poser(typeRang(texte(u, {"rankType", "rank_type"})), entier(u, {"ownerRank", "owner_rank"}),
            texteTikTok(objet(u, {"defaultContent", "default_content"})), entier(u, "countdown"));
    }
  }
}

std::string ClassementTikTok::typePourTexte() const {
  // Un classement de jeux avant tout autre ; à égalité de sorte, le plus récent.
  const RangTikTok* meilleur = nullptr;
  for (const auto& [code, r] : rangs_) {
    if (!meilleur) {
      meilleur = &r;
      continue;
    }
    // If "8" was updated at 2000 and "10" at 1000, "10" wins as a game ranking; dates decide only
    // between two rankings of the same kind.
    const bool jeu = typeJeu(r.type), jeuMeilleur = typeJeu(meilleur->type);
    if (jeu != jeuMeilleur) {
      if (jeu) meilleur = &r;
    } else if (r.maj > meilleur->maj) {
      meilleur = &r;
    }
  }
  return meilleur ? meilleur->type : "10";
}

void ClassementTikTok::poser(const std::string& type, int64_t rang, const std::string& texteRang,
                             int64_t decompteS) {
  if (type.empty()) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    const int64_t t = maintenant();
    auto [it, neuf] = rangs_.try_emplace(type);
    RangTikTok& r = it->second;
    if (neuf) r.type = type;
    // Going from 12 to 9 sets avant to 12. Receiving 9 again changes neither field, so avant keeps
    // the last different rank. A new rank without text also clears the old text, which described
    // the previous rank.
    if (rang > 0 && rang != r.rang) {
      r.avant = r.rang;
      r.rang = rang;
      if (texteRang.empty()) r.texte.clear();
    }
    if (!texteRang.empty()) r.texte = texteRang;
    // Borné : un compte à rebours absurde ne déborde pas.
    if (decompteS > 0) r.fin = sommeBornee(t, std::min<int64_t>(decompteS, int64_t{1} << 40) * 1000);
    r.maj = t;
    r.libelle = libelleRang(type);
  }
  // Called with mu_ released, so a callback that reads publique does not block on it.
  marquerDonnees_();
}

void ClassementTikTok::recaler() {
  const std::tm l = heureLocale(maintenant());
  // L'année compte avec le jour : le même jour un an plus tard est un autre jour.
  const int jour = (l.tm_year + 1900) * 1000 + l.tm_yday;
  if (jour != jour_) {
    jour_ = jour;
    pointsJour_ = 0;
    // Un autre jour est aussi une autre heure, même à la même heure d'horloge.
    heure_ = -1;
  }
  if (l.tm_hour != heure_) {
    heure_ = l.tm_hour;
    pointsHeure_ = 0;
  }
}

void ClassementTikTok::cadeau(int64_t pieces) {
  if (pieces <= 0) return;
  std::lock_guard<std::mutex> g(mu_);
  // Must come before the additions, or the first gift of a new hour would join the old total and
  // then be wiped with it.
  recaler();
  pointsHeure_ = sommeBornee(pointsHeure_, pieces);
  pointsJour_ = sommeBornee(pointsJour_, pieces);
  dernierCadeau_ = maintenant();
}

Json ClassementTikTok::publique() {
  std::lock_guard<std::mutex> g(mu_);
  // Without a gift to trigger it, the change of hour has to be noticed here too.
  recaler();
  const int64_t t = maintenant();
  Json rangs = Json::array();
  for (const auto& [code, r] : rangs_)
    if (t - r.maj < fraicheurMs) rangs.push_back(r);
  // Début de l'heure locale : les minutes et secondes locales retirées.
  const std::tm l = heureLocale(t);
  // At 14:25:10.300, 300 ms and then 1510 s are removed, giving 14:00:00.000, so finHeure is
  // 15:00. Using local minutes keeps this right in zones offset by half an hour.
  const int64_t debutHeure = t - ((t % 1000) + 1000) % 1000 - (l.tm_min * 60 + l.tm_sec) * int64_t{1000};
  return Json{{"rangs", std::move(rangs)},
              {"pointsHeure", pointsHeure_},
              {"pointsJour", pointsJour_},
              {"finHeure", debutHeure + heureMs},
              {"dernierCadeau", dernierCadeau_}};
}

void ClassementTikTok::noterBrut(const std::string& type, const Json& m) {
  std::string ligne;
  try {
    // Encoding happens before the lock, and a failure loses just the raw line: message still
    // handles the ranking.
    ligne = encoder(Json{{"t", maintenant()}, {"type", type}, {"data", m}});
  } catch (const std::exception&) {
    return;
  }
  bool echu;
  int64_t reste = 0;
  {
    std::lock_guard<std::mutex> g(mu_);
    brut_.push_back(std::move(ligne));
    while (brut_.size() > maxBrut) brut_.pop_front();
    const int64_t depuis = maintenant() - brutEcrit_;
    echu = depuis > delaiBrutMs;
    // Two seconds after a write, reste is 3001 ms, so the task wakes at 5001 ms, just past the
    // delay.
    reste = delaiBrutMs + 1 - depuis;
  }
  // Les dernières lignes d'une rafale partent au plus 5 s plus tard, sans attendre un autre message.
  if (echu) {
    tache_.reveiller();
  } else if (tache_.echeance() == Tache::jamais) {
    tache_.programmer(reste);
  }
}

void ClassementTikTok::ecrireBrut() {
  std::string contenu;
  {
    // The queue is copied, not emptied, so a write carries up to maxBrut lines, old ones included.
    std::lock_guard<std::mutex> g(mu_);
    if (brut_.empty()) return;
    brutEcrit_ = maintenant();
    for (const std::string& l : brut_) {
      contenu += l;
      contenu += '\n';
    }
  }
  std::lock_guard<std::mutex> g(ecritureMu_);
  // Les messages bruts ne sont lisibles que du propriétaire.
  if (ecrireFichierPrive(dossier_ + "/" + fichierBrut, contenu))
    journal("classement TikTok : écriture de %s impossible", fichierBrut);
}

}  // namespace kyv
