/*
 * Moves chains of goals forward as live events arrive. surEvt filters the event and takes the
 * exclusive lock; compterSousVerrou then works out what the event brings to the current step of
 * each chain, and avancerLu updates totals, bar, team and milestones. Once the lock is released
 * the changed states are pushed, and reporterBilans replays the notes taken for the hooks in
 * bilans. Commands come in through commande and share the same advance. The cached readings, the
 * teams and paliersDifferes_ have no lock of their own here: they rely on the store's exclusive
 * lock.
 */
#include "overlays/enchainements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "overlays/commandes.h"

namespace kyv {

namespace {

constexpr size_t maxContributeurs = 400;
constexpr size_t maxEquipe = 300;
constexpr size_t maxPaliers = 50;
constexpr size_t paliersComplets = 3;

// Par string_view : la longueur d'abord, chaque like passe ici pour chaque overlay.
bool estChaine(const Overlay& o) {
  const std::string_view t = o.type;
  return t == "enchainement-objectifs" || t == "collection-cartes";
}

// Les étapes ; rien pour une liste absente, vide ou d'un autre type.
const Json* etapesDe(const Json& config) {
  const Json* e = chemin(config, "etapes");
  // A non-null result has at least one step, which the code that indexes the list relies on.
  return e && e->is_array() && !e->empty() ? e : nullptr;
}

const Json& etapeA(const Json& etapes, size_t i) {
  // A step that is not an object is read as an empty one and keeps its place in the numbering: its
  // objective is 1, and with no gift condition no event brings it anything. It is static because a
  // reference to it is returned.
  static const Json vide = Json::object();
  const Json& e = etapes[i];
  return e.is_object() ? e : vide;
}

bool boucle(const Json& config) {
  return texte(config, "fin") == "boucle";
}

// Partie entière d'une valeur de l'état ; absente ou non finie : 0.
int64_t partieEntiere(const std::map<std::string, double>& v, const char* cle) {
  auto it = v.find(cle);
  if (it == v.end() || !std::isfinite(it->second)) return 0;
  // This bound lies under 2^53, so whole numbers stay exact as doubles and the cast to int64_t is
  // always defined.
  constexpr double borne = 1e15;
  return static_cast<int64_t>(std::trunc(std::clamp(it->second, -borne, borne)));
}

double valeur(const std::map<std::string, double>& v, const char* cle) {
  auto it = v.find(cle);
  return it == v.end() ? 0 : it->second;
}

double objectifDe(const Json& etape) {
  // At least 1, so the bar can divide by it. NaN fails the comparison and also gives 1.
  double o = nombre(etape, "objectif");
  return o >= 1 ? std::min(o, std::numeric_limits<double>::max()) : 1;
}

// Les seuls événements qu'une chaîne examine.
bool compte(const Evt& e) {
  const std::string_view t = e.type;
  return t == "gift" || t == "like" || t == "follow" || t == "share";
}

int64_t likesDe(const Evt& e) {
  return e.type == "like" && e.likes ? e.likes->count : 0;
}

}  // namespace

namespace {

QuoiEtape quoiDe(std::string_view quoi) {
  if (quoi.empty() || quoi == "cadeau") return QuoiEtape::cadeau;
  if (quoi == "cadeaux") return QuoiEtape::cadeaux;
  if (quoi == "points") return QuoiEtape::points;
  if (quoi == "likes") return QuoiEtape::likes;
  if (quoi == "abonnes") return QuoiEtape::abonnes;
  if (quoi == "partages") return QuoiEtape::partages;
  return QuoiEtape::autre;
}

// La règle de ce que compte une étape ; `etape` ne sert qu'au cadeau attendu.
double apportDe(QuoiEtape quoi, const Catalogue& catalogue, const Json& etape, const Evt& e) {
  // Guards the dereferences of e.gift below, including the one inside unites. For a gift of 5
  // coins sent 3 times, "cadeaux" counts 3 and "points" counts 15. A count of 0 is taken as 1 by
  // unites, but not by the points.
  const bool cadeau = e.type == "gift" && e.gift;
  auto unites = [&e] { return static_cast<double>(std::max<int64_t>(e.gift->count, 1)); };
  switch (quoi) {
    case QuoiEtape::cadeau: {
      if (!cadeau) return 0;
      const Json* condition = chemin(etape, "cadeau");
      return condition && cadeauCorrespond(catalogue, *condition, *e.gift) ? unites() : 0;
    }
    case QuoiEtape::cadeaux:
      return cadeau ? unites() : 0;
    case QuoiEtape::points:
      return cadeau ? static_cast<double>(e.gift->coins) * static_cast<double>(e.gift->count) : 0;
    case QuoiEtape::likes:
      return static_cast<double>(likesDe(e));
    case QuoiEtape::abonnes:
      return e.type == "follow" ? 1 : 0;
    case QuoiEtape::partages:
      return e.type == "share" ? 1 : 0;
    case QuoiEtape::autre:
      break;
  }
  return 0;
}

}  // namespace

double apportEtape(const Catalogue& catalogue, const Json& etape, const Evt& e) {
  return apportDe(quoiDe(texte(etape, "quoi")), catalogue, etape, e);
}

double likesEtape(const Json& etape) {
  // The likes field is a condition on top of the objective. A step that already counts likes has
  // none, so the same likes are not asked for twice.
  if (texte(etape, "quoi") == "likes") return 0;
  return nombre(etape, "likes");
}

namespace {

int casesPour(double objectif) {
  // One cell per unit up to 60: an objective of 12.7 gives 12 cells, one of 5000 gives 60.
  return static_cast<int>(std::clamp(std::trunc(objectif), 1.0, 60.0));
}

// Cases remplies pour x, d'un objectif (déjà borné à 1 au moins) de n cases.
int casesPour(double objectif, int n, double x) {
  // An objective of 100 has 60 cells of about 1.67 each, so x = 50 fills 30. The small term added
  // before floor keeps a quotient such as 29.9999999999 from losing the cell just completed.
  const double case1 = objectif / n;
  const double c = std::floor(x / case1 + 0.000000001);
  // Written this way round so that NaN gives 0 as well.
  if (!(c > 0)) return 0;
  return static_cast<int>(std::min(c, static_cast<double>(n)));
}

}  // namespace

int casesBarre(const Json& etape) {
  return casesPour(objectifDe(etape));
}

int casesRemplies(const Json& etape, double x) {
  const double objectif = objectifDe(etape);
  return casesPour(objectif, casesPour(objectif), x);
}

double scoreContribution(const Evt& e) {
  // 5 coins sent 3 times score 150; a gift worth nothing still scores 10.
  if (e.type == "gift" && e.gift)
    return std::max(static_cast<double>(e.gift->coins) * static_cast<double>(e.gift->count), 1.0) * 10;
  if (e.type == "like") return static_cast<double>(likesDe(e));
  if (e.type == "share") return 20;
  if (e.type == "follow") return 50;
  return 0;
}

Enchainements::Enchainements(Magasin& magasin, Hub& hub, const Catalogue& catalogue, Classeurs& classeurs)
    : magasin_(magasin), hub_(hub), catalogue_(catalogue), classeurs_(classeurs) {}

void Enchainements::lire(Lecture& l, const Json& config) {
  // The pointer leads into config, so a reading is valid only as long as that configuration is.
  // The texts are turned into numbers and an enum here so that each event need not parse them
  // again.
  l.etapes = etapesDe(config);
  l.boucle = boucle(config);
  l.report = vrai(config, "report");
  l.e.clear();
  if (!l.etapes) return;
  l.e.reserve(l.etapes->size());
  for (size_t i = 0; i < l.etapes->size(); ++i) {
    const Json& etape = etapeA(*l.etapes, i);
    EtapeLue s;
    s.quoi = quoiDe(texte(etape, "quoi"));
    s.objectif = objectifDe(etape);
    s.likes = likesEtape(etape);
    s.cases = casesPour(s.objectif);
    l.e.push_back(s);
  }
}

const Enchainements::Lecture& Enchainements::lectureDe(size_t place, const Overlay& o, const Json& config) {
  // Growing the list would invalidate references handed out earlier. compterSousVerrou sizes it
  // before its loop, so nothing moves while a reading is in use.
  if (lectures_.size() <= place) lectures_.resize(place + 1);
  Lecture& l = lectures_[place];
  // Une révision n'est jamais 0 ni portée par deux overlays : la même avec la
  // même configuration, c'est le même contenu. La liste est reprise à chaque
  // fois : un écrivain qui oublierait la révision laisserait des nombres
  // périmés, jamais un pointeur vers une liste disparue.
  const Json* etapes = etapesDe(config);
  if (l.config != &config || l.revision != o.revision.valeur() || l.etapes != etapes ||
      l.e.size() != (etapes ? etapes->size() : 0)) {
    lire(l, config);
    l.config = &config;
    l.revision = o.revision.valeur();
  }
  return l;
}

double Enchainements::apport(const Lecture& l, size_t etape, const Evt& e) const {
  return apportDe(l.e[etape].quoi, catalogue_, etapeA(*l.etapes, etape), e);
}

void Enchainements::surEvt(const Evt& e) {
  if (e.type == "live") {
    if (bilans.live) bilans.live(e);
    return;
  }
  if (!compte(e)) return;
  if (bilans.majLive) bilans.majLive();

  std::vector<std::string> changes;
  bool change = false;
  // Gardé d'un événement à l'autre : sa place ne se réalloue pas à chaque like.
  thread_local std::vector<BilanDiffere> differes;
  differes.clear();
  {
    std::unique_lock<std::shared_mutex> g(magasin_.mu);
    changes = compterSousVerrou(e, &change, differes);
  }
  if (change) {
    magasin_.marquer({"overlays"});
    // L'état n'est lu et mis en JSON que si une page le prend.
    for (const std::string& id : changes) hub_.versOverlayEtat(id);
  }
  // Called even when no chain changed, since the hooks also hear of events that brought nothing.
  reporterBilans(e, differes);
}

namespace {

// Ce qui ne dépend que de l'événement est fait une fois, pas à chaque chaîne.
struct Preparation {
  const CrochetsBilans& b;
  // The hook gets the event at the start and null from the destructor, even if an exception
  // passes, so it is told when the pointer stops being usable.
  Preparation(const CrochetsBilans& b, const Evt& e) : b(b) {
    if (b.evenement) b.evenement(&e);
  }
  ~Preparation() {
    if (b.evenement) b.evenement(nullptr);
  }
};

}  // namespace

std::vector<std::string> Enchainements::compterSousVerrou(const Evt& e, bool* changes,
                                                          std::vector<BilanDiffere>& differes) {
  const Utilisateur* qui = e.user ? &*e.user : nullptr;
  std::vector<std::string> ids;
  if (!compte(e)) return ids;
  const int64_t now = maintenant();
  const bool avecBilans = bilans.evt || bilans.palier;
  lectures_.resize(magasin_.overlays.size());
  for (size_t place = 0; place < magasin_.overlays.size(); ++place) {
    Overlay& o = magasin_.overlays[place];
    if (!estChaine(o)) continue;
    const Json& config = configOverlay(o);
    const Lecture& l = lectureDe(place, o, config);
    BilanDiffere* differe = nullptr;
    if (avecBilans) {
      // This pointer is good only until the next emplace_back, which may move the notes, so it
      // stays within one turn of the loop.
      differe = &differes.emplace_back();
      differe->place = place;
      differe->id = o.id;
    }
    // Le bilan de la chaîne, laissé pour après le verrou.
    auto bilan = [&](int etape, double montant) {
      if (!differe) return;
      differe->etape = etape;
      differe->montant = montant;
    };
    double c = 0;
    bool change = false;
    int64_t d = partieEntiere(o.etat.valeurs, "etape");
    if (l.etapes && d >= 0) {
      const int64_t n = static_cast<int64_t>(l.e.size());
      // With 3 steps, an index of 3 means the chain is finished: a looping chain starts again at
      // step 0, another one counts nothing more.
      if (d >= n && l.boucle) d = 0;
      if (d < n) {
        const double a = apport(l, static_cast<size_t>(d), e);
        // Side likes count only if the step asks for some. likesEtape gives 0 for a step that
        // counts likes, so one like never goes into both a and b.
        const double b = l.e[static_cast<size_t>(d)].likes > 0 ? static_cast<double>(likesDe(e)) : 0;
        if (a > 0 || b > 0) {
          if (e.type == "gift" && a > 0)
            o.etat.valeurs["diamants"] =
                valeur(o.etat.valeurs, "diamants") +
                static_cast<double>(e.gift->coins) * static_cast<double>(e.gift->count);
          c = a + b;
          bilan(static_cast<int>(d), c);
          // While this is set, noterPalier stores milestones in the note of this chain instead of
          // calling the hook under the exclusive lock. It goes back to null at once, so that a
          // later command reaches the hook directly.
          paliersDifferes_ = differe ? &differe->paliers : nullptr;
          change = avancerLu(o, l, qui, a, b, scoreContribution(e));
          paliersDifferes_ = nullptr;
        }
      }
    }
    // Un événement que la chaîne ne compte pas compte quand même dans les totaux du bilan.
    if (c <= 0) bilan(-1, 0);
    if (change) {
      o.maj = now;
      if (changes) *changes = true;
      ids.push_back(o.id);
    }
  }
  return ids;
}

void Enchainements::reporterBilans(const Evt& e, const std::vector<BilanDiffere>& differes) {
  if (differes.empty()) return;
  // preparer is called before the mutex is taken, with the ids of all the chains noted.
  if (bilans.preparer) {
    thread_local std::vector<std::string> ids;
    ids.resize(differes.size());
    for (size_t i = 0; i < differes.size(); ++i) ids[i] = differes[i].id;
    bilans.preparer(ids);
  }
  std::shared_lock<std::shared_mutex> g(magasin_.mu);
  // Declared after the lock, so destroyed before it: the closing call with null still happens
  // under the shared lock.
  Preparation preparation(bilans, e);
  const auto& overlays = magasin_.overlays;
  for (const BilanDiffere& d : differes) {
    // Overlays may have been moved or deleted between the two locks. The noted place is tried
    // first, then a search by id; a chain that is gone is skipped.
    const Overlay* o =
        d.place < overlays.size() && overlays[d.place].id == d.id ? &overlays[d.place] : nullptr;
    if (!o) {
      auto it =
          std::find_if(overlays.begin(), overlays.end(), [&d](const Overlay& x) { return x.id == d.id; });
      if (it == overlays.end()) continue;
      o = &*it;
    }
    if (bilans.evt) bilans.evt(*o, configOverlay(*o), e, d.etape, d.montant);
    if (bilans.palier)
      for (const Palier& p : d.paliers) bilans.palier(*o, p);
  }
}

bool Enchainements::avancer(Overlay& o, const Json& config, const Utilisateur* qui, double a, double b,
                            double s) {
  // A fresh reading, outside the cache, for callers that only have the configuration at hand.
  Lecture l;
  lire(l, config);
  return avancerLu(o, l, qui, a, b, s);
}

bool Enchainements::avancerLu(Overlay& o, const Lecture& l, const Utilisateur* qui, double a, double b,
                              double s) {
  if (!l.etapes || (a <= 0 && b <= 0)) return false;
  const int64_t n = static_cast<int64_t>(l.e.size());
  auto& v = o.etat.valeurs;
  int64_t e = std::max<int64_t>(partieEntiere(v, "etape"), 0);
  if (e >= n) {
    if (!l.boucle) return false;
    e = 0;
  }
  // Noted before the loop, so the person whose event completes the step is in its team. A score of
  // 0, as commande passes, adds nobody.
  noterEquipe(o, qui, s);
  // Écrites à la fin dans tous les cas : prises une fois (absentes, elles valent 0).
  double& compte = v["compte"];
  double& compteLikes = v["compteLikes"];
  double total = compte + std::max(a, 0.0);
  double likes = compteLikes + std::max(b, 0.0);
  if (a > 0) remplirBarreLue(o, l.e[static_cast<size_t>(e)], qui, compte, total);
  // One event can complete several steps. With carry-over on a looping chain a huge amount could
  // go round for very long, so 3 steps allow at most 12 advances; the rest stays in compte.
  for (int64_t tour = 0; tour < 4 * n; ++tour) {
    const EtapeLue& etape = l.e[static_cast<size_t>(e)];
    if (total < etape.objectif || likes < etape.likes) break;
    int64_t suivante = e + 1;
    if (l.boucle && suivante >= n) suivante = 0;
    v["fetes"] = valeur(v, "fetes") + 1;
    v["dernierAtteint"] = static_cast<double>(e);
    noterPalier(o, static_cast<int>(e), etapeA(*l.etapes, static_cast<size_t>(e)), qui);
    o.etat.barre.clear();
    o.etat.barreGens.clear();
    // With report, a total of 13 on an objective of 10 leaves 3 for the next step, and the new bar
    // is filled from 0 to 3 in the name of the same person. Without it, or after the last step,
    // the surplus is dropped.
    if (l.report && suivante < n) {
      total -= etape.objectif;
      remplirBarreLue(o, l.e[static_cast<size_t>(suivante)], qui, 0, total);
    } else {
      total = 0;
    }
    e = suivante;
    // Side likes never carry over, so a next step that asks for some stops the loop.
    likes = 0;
    // e is left equal to n, which is how a finished chain is stored.
    if (e >= n) break;
  }
  v["etape"] = static_cast<double>(e);
  compte = total;
  compteLikes = likes;
  return true;
}

void Enchainements::noterEquipe(const Overlay& o, const Utilisateur* qui, double score) {
  if (!qui || !(score > 0)) return;
  const std::string cle = cleContributeur(*qui);
  if (cle.empty()) return;
  // The table belongs to the step in progress: prendreEquipe removes it at each milestone, and a
  // change of step by command erases it.
  auto [place, neuve] = partsEquipe_.try_emplace(o.id);
  TableEquipe& table = place->second;
  // Toutes les chaînes voient les mêmes gens : leurs index grandiraient, et se
  // referaient, au même like. À leur taille finale d'emblée, ils ne se refont jamais.
  if (neuve) table.index.reserve(maxContributeurs);
  auto it = table.index.find(cle);
  if (it == table.index.end()) {
    // Once the table is full newcomers are ignored, while people already listed go on gaining
    // score.
    if (table.parts.size() >= maxContributeurs) return;
    it = table.index.emplace(cle, static_cast<uint32_t>(table.parts.size())).first;
    // The index holds positions in parts, which is only appended to. The size before the insertion
    // also serves as arrival order, to settle equal scores.
    table.parts.push_back(PartEquipe{{}, 0, static_cast<int64_t>(table.parts.size())});
  }
  // Recopiés champ par champ : chaque like passe ici, sans allocation quand rien ne change.
  PartEquipe& p = table.parts[it->second];
  Utilisateur& u = p.user;
  u.id = qui->id;
  u.unique = qui->unique;
  u.nick = qui->nick;
  u.pic = qui->pic;
  p.score += score;
}

std::vector<Utilisateur> Enchainements::prendreEquipe(const Overlay& o) {
  std::vector<Utilisateur> r;
  auto it = partsEquipe_.find(o.id);
  if (it == partsEquipe_.end()) return r;
  std::vector<PartEquipe> parts;
  parts.reserve(it->second.parts.size());
  it->second.parts.pourChacun([&parts](PartEquipe& p) { parts.push_back(std::move(p)); });
  // The people were moved out just above, so the table can go and the next step starts with an
  // empty team.
  partsEquipe_.erase(it);
  std::sort(parts.begin(), parts.end(), [](const PartEquipe& a, const PartEquipe& b) {
    return a.score != b.score ? a.score > b.score : a.arrivee < b.arrivee;
  });
  for (size_t i = 0; i < parts.size() && i < maxEquipe; ++i) r.push_back(std::move(parts[i].user));
  return r;
}

void Enchainements::remplirBarre(Overlay& o, const Json& etape, const Utilisateur* qui, double de, double a) {
  EtapeLue s;
  // Only these two fields are filled in because remplirBarreLue reads no others.
  s.objectif = objectifDe(etape);
  s.cases = casesPour(s.objectif);
  remplirBarreLue(o, s, qui, de, a);
}

void Enchainements::remplirBarreLue(Overlay& o, const EtapeLue& etape, const Utilisateur* qui, double de,
                                    double a) {
  auto& barre = o.etat.barre;
  // With an objective of 10, going from 3 to 5 adds cells 3 and 4. When the total falls, the bar
  // is cut from its end and the first cells keep their owners.
  const int c = casesPour(etape.objectif, etape.cases, de), fin = casesPour(etape.objectif, etape.cases, a);
  if (static_cast<size_t>(fin) < barre.size()) {
    barre.resize(static_cast<size_t>(fin));
    return;
  }
  // Cells already in the bar are not handed out a second time.
  const int premiere = std::max(c, static_cast<int>(barre.size()));
  if (premiere >= fin) return;
  // A cell stores a position in barreGens, or -1 when nobody can be named. Each person is listed
  // once, and the order of that list must not change while cells refer to it.
  int index = -1;
  if (qui) {
    const std::string cle = cleContributeur(*qui);
    if (!cle.empty()) {
      auto& gens = o.etat.barreGens;
      auto it = std::find_if(gens.begin(), gens.end(),
                             [&cle](const Utilisateur& u) { return cleContributeur(u) == cle; });
      if (it == gens.end()) {
        gens.push_back(utilisateurMince(*qui));
        it = gens.end() - 1;
      }
      index = static_cast<int>(it - gens.begin());
    }
  }
  for (int i = premiere; i < fin; ++i) barre.push_back(index);
}

void Enchainements::noterPalier(Overlay& o, int index, const Json& etape, const Utilisateur* qui) {
  Palier p;
  p.etape = index;
  p.quoi = texte(etape, "quoi");
  if (p.quoi.empty() || p.quoi == "cadeau") p.img = texte(etape, "cadeau.img");
  p.nom = libelleEtape(etape);
  if (qui) p.user = utilisateurMince(*qui);
  p.ts = maintenant();
  p.equipe = prendreEquipe(o);
  // Happens when the step is completed by a command, which gives no score: the person behind it
  // then stands for the team.
  if (p.equipe.empty() && qui) p.equipe.push_back(*p.user);
  // The copy is taken before the owners are looked up, so what the hooks receive does not include
  // them.
  if (paliersDifferes_)
    paliersDifferes_->push_back(p);
  else if (bilans.palier)
    bilans.palier(o, p);
  if (auto possesseurs = classeurs_.collectionPalier(o, etape, p)) {
    p.possesseurs = std::move(possesseurs->premiers);
    p.nbPossesseurs = possesseurs->nombre;
  }
  auto& paliers = o.etat.paliers;
  paliers.push_back(std::move(p));
  if (paliers.size() > maxPaliers) paliers.erase(paliers.begin(), paliers.end() - maxPaliers);
  // With 5 milestones, the first 2 lose their lists and the last 3 keep them. Adding to i, instead
  // of subtracting from size, avoids an unsigned wraparound when there are fewer than 3.
  for (size_t i = 0; i + paliersComplets < paliers.size(); ++i) {
    paliers[i].equipe.clear();
    paliers[i].possesseurs.clear();
  }
}

bool Enchainements::commande(Overlay& o, const Json& config, const std::string& op, const Utilisateur* qui,
                             double v, double f) {
  const Json* etapes = etapesDe(config);
  const int64_t c = etapes ? static_cast<int64_t>(etapes->size()) : 0;
  auto& val = o.etat.valeurs;
  const int64_t d = partieEntiere(val, "etape");
  std::optional<int64_t> nouvelle;
  if (op == "enchainement.aller") {
    const double x = std::isfinite(v) ? std::clamp(std::trunc(v), -1e15, 1e15) : 0;
    // Steps are numbered from 1 in the command: 3 gives index 2, and 0 or less gives the first
    // step. A number past the end gives the last step; without any steps it is kept as asked.
    const int64_t n = std::max<int64_t>(static_cast<int64_t>(x) - 1, 0);
    nouvelle = c == 0 || n < c ? n : c - 1;
  } else if (op == "enchainement.ajouter") {
    return avancer(o, config, qui, f * v, 0, 0);
  } else if (op == "enchainement.retirer") {
    const double compte = valeur(val, "compte");
    const double neuf = std::max(compte - f * v, 0.0);
    // No person is passed, since taking away normally only shortens the bar.
    if (etapes && d >= 0 && d < c)
      remplirBarre(o, etapeA(*etapes, static_cast<size_t>(d)), nullptr, compte, neuf);
    val["compte"] = neuf;
    return true;
  } else if (op == "enchainement.suivant") {
    // From the last of 3 steps this gives 3, the finished state, or 0 if the chain loops.
    nouvelle = std::min(d + 1, c);
    if (d + 1 >= c && boucle(config)) nouvelle = 0;
  } else if (op == "enchainement.precedent") {
    // From the finished state this returns to the last step; from the first step it stays there.
    nouvelle = std::max<int64_t>(d - 1 < c ? d - 1 : c - 1, 0);
  } else if (op == "enchainement.recommencer") {
    o.etat.paliers.clear();
    val["diamants"] = 0;
    nouvelle = 0;
  }
  if (!nouvelle) return false;
  // Changing step by command gives up the progress, team and bar of the step left behind, and
  // records no milestone for it.
  val["etape"] = static_cast<double>(*nouvelle);
  val["compte"] = 0;
  val["compteLikes"] = 0;
  partsEquipe_.erase(o.id);
  o.etat.barre.clear();
  o.etat.barreGens.clear();
  return true;
}

}  // namespace kyv
