/*
 * Exports one live as seven CSV tables in a folder named after its start time. exporterLive takes
 * the summary, donors, gifts and followers from topoLive, rereads the journal for the messages and
 * the full history, and takes the minute table from the live's "serie". The tables are all built
 * in memory first, then written one by one through ecrireCSV, which escapes each field with
 * champCSV. A failed table does not stop the next ones; its name goes into the returned error.
 */
#include "lives/export_csv.h"

#include <algorithm>
#include <cstdio>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/texte.h"

namespace kyv {

namespace {

using Lignes = std::vector<std::vector<std::string>>;

// Pads to two digits, so 7 gives "07"; a larger number keeps its extra digits.
std::string deux(int n) {
  char s[8];
  std::snprintf(s, sizeof s, "%02d", n);
  return s;
}

// Zero means no time is known and gives an empty cell rather than the hour of the epoch.
std::string heureMinute(int64_t ms) {
  if (ms == 0) return {};
  std::tm h = heureLocale(ms);
  return deux(h.tm_hour) + ":" + deux(h.tm_min);
}

std::string pseudo(const LigneLive& x) {
  return "@" + x.u;
}

// Gives for example "3 × Rose", used for both the donor details and the full history.
std::string texteCadeau(int64_t n, const std::string& nom) {
  return std::to_string(n) + " \u00D7 " + nom;
}

// A type missing from the table is shown under its raw name, so its line still says something.
std::string quoiDe(const std::string& ty) {
  static const std::pair<const char*, const char*> table[] = {
      {"chat", "Message"},        {"gift", "Cadeau"},        {"share", "Partage"},
      {"follow", "Follow"},       {"superfan", "Super fan"}, {"unfollow", "Ne suit plus"},
      {"subscribe", "Abonnement"}};
  for (const auto& [t, q] : table)
    if (ty == t) return q;
  return ty;
}

// Entries that ligneLiveDepuis refuses are skipped, so the follower counts in the summary match
// the rows of the follower table. Anything but an array gives an empty list.
std::vector<LigneLive> lignesDe(const Json& liste) {
  std::vector<LigneLive> r;
  if (!liste.is_array()) return r;
  for (const Json& j : liste)
    if (auto x = ligneLiveDepuis(j)) r.push_back(std::move(*x));
  return r;
}

}  // namespace

// The value a;"b" comes out as "a;""b""". A comma needs no quotes because the separator is ";". A
// CR LF pair becomes two blanks, which keeps each record on one physical line.
std::string champCSV(const std::string& v) {
  if (v.find_first_of(";\"\n\r") == std::string::npos) return v;
  std::string r = "\"";
  for (char c : v) {
    if (c == '\r' || c == '\n')
      r += ' ';
    else if (c == '"')
      r += "\"\"";
    else
      r += c;
  }
  return r + "\"";
}

std::string champCSV(int64_t v) {
  return std::to_string(v);
}

std::string heureTexte(int64_t ms) {
  if (ms == 0) return {};
  std::tm h = heureLocale(ms);
  return deux(h.tm_hour) + ":" + deux(h.tm_min) + ":" + deux(h.tm_sec);
}

std::optional<std::string> ecrireCSV(const std::string& chemin, const Lignes& lignes) {
  // The byte order mark lets spreadsheet programs recognise UTF-8; without it accented letters may
  // be read in a local code page.
  std::string octets = "\xEF\xBB\xBF";
  for (const auto& ligne : lignes) {
    for (size_t i = 0; i < ligne.size(); ++i) {
      if (i) octets += ';';
      octets += champCSV(ligne[i]);
    }
    octets += "\r\n";
  }
  // The whole file is handed over in one call. The result is an error message, so an empty
  // optional means success.
  if (auto e = ecrireFichierAtomique(chemin, octets)) return e->message;
  return std::nullopt;
}

// An unknown live or a folder that cannot be created returns before any table is built. After that
// the folder is returned in each case, even with an error, because part of the files may be there.
ResultatExport exporterLive(LiensMonLive& l, const std::string& id) {
  auto topo = topoLive(l, id);
  if (!topo) return {{}, "live introuvable"};
  const Json& live = (*topo)["live"];
  const int64_t debut = entier(live, "debut");
  std::tm h = heureLocale(debut);
  // The time is written as in "21h07", which avoids a colon in a folder name. It depends on the
  // start minute alone, so exporting the same live again gives the same name.
  const std::string nom = "Live du " + std::to_string(h.tm_year + 1900) + "-" + deux(h.tm_mon + 1) + "-" +
                          deux(h.tm_mday) + " " + deux(h.tm_hour) + "h" + deux(h.tm_min);
  const std::string dossier = dossierExportsPNG(l.dossiers) + "/Mes lives/" + nomPropre(nom, "Live");
  if (!creerDossiers(dossier)) return {{}, "impossible de créer le dossier dans Téléchargements"};

  int64_t fin = entier(live, "fin");
  // With no recorded end, the current time stands in for it, and the duration covers the live up
  // to now.
  if (fin == 0) fin = maintenant();
  // An end before the start counts as zero minutes. Otherwise 7,620,000 ms gives 127 minutes,
  // shown as "2h07".
  const int64_t minutes = std::max<int64_t>(fin - debut, 0) / 60'000;
  const std::vector<LigneLive> follows = lignesDe((*topo)["follows"]),
                               unfollows = lignesDe((*topo)["unfollows"]),
                               abonnes = lignesDe((*topo)["abonnes"]);
  const int64_t nbFollows = static_cast<int64_t>(follows.size()),
                nbUnfollows = static_cast<int64_t>(unfollows.size());

  // A vector keeps the tables in the order they are added, which is also the order of writing and
  // of the names in the error.
  std::vector<std::pair<std::string, Lignes>> fichiers;
  auto n = [&live](const char* c) { return champCSV(entier(live, c)); };
  fichiers.push_back(
      {"1 - Résumé.csv",
       {{"Live", "@" + texte(live, "pseudo")},
        {"Date", deux(h.tm_mday) + "/" + deux(h.tm_mon + 1) + "/" + std::to_string(h.tm_year + 1900)},
        {"Début", heureMinute(debut)},
        {"Fin", heureMinute(fin)},
        {"Durée", std::to_string(minutes / 60) + "h" + deux(static_cast<int>(minutes % 60))},
        {"Diamants reçus", n("pts")},
        {"Cadeaux", n("cadeaux")},
        {"Donateurs", champCSV(static_cast<int64_t>((*topo)["donateurs"].size()))},
        {"Nouveaux followers", champCSV(nbFollows)},
        {"Désabonnés pendant le live", champCSV(nbUnfollows)},
        {"Followers qui restent", champCSV(nbFollows - nbUnfollows)},
        {"Messages", n("messages")},
        {"Likes", n("likes")},
        {"Partages", n("partages")},
        {"Pic de spectateurs", n("specMax")}}});

  // The first row holds the headings, and each row added below must give its cells in that same
  // order.
  Lignes donateurs{
      {"Rang", "Pseudo", "Nom", "Diamants", "Cadeaux envoyés", "Détail", "Premier cadeau", "Dernier cadeau"}};
  int64_t rang = 0;
  for (const Json& d : (*topo)["donateurs"]) {
    std::vector<std::string> detail;
    if (const Json* c = objet(d, "cadeaux"))
      for (auto it = c->begin(); it != c->end(); ++it)
        detail.push_back(texteCadeau(it->get<int64_t>(), it.key()));
    // The order is that of the text, not of the counts: "12 × Rose" comes before "3 × Rose".
    std::sort(detail.begin(), detail.end());
    std::string joint;
    for (const std::string& t : detail) joint += (joint.empty() ? "" : ", ") + t;
    donateurs.push_back({champCSV(++rang), "@" + texte(d, "unique"), texte(d, "nick"),
                         champCSV(entier(d, "pts")), champCSV(entier(d, "nb")), joint,
                         heureTexte(entier(d, "premier")), heureTexte(entier(d, "dernier"))});
  }
  fichiers.push_back({"2 - Donateurs.csv", std::move(donateurs)});

  Lignes cadeaux{{"Cadeau", "Nombre", "Diamants"}};
  for (const Json& c : (*topo)["cadeaux"])
    cadeaux.push_back({texte(c, "nom"), champCSV(entier(c, "count")), champCSV(entier(c, "pts"))});
  fichiers.push_back({"3 - Cadeaux.csv", std::move(cadeaux)});

  // Three blocks follow one another, follows, then subscriptions and super fans, then unfollows.
  // The rows are not merged by time.
  Lignes fol{{"Heure", "Pseudo", "Nom", "Quoi"}};
  for (const LigneLive& x : follows) fol.push_back({heureTexte(x.t), pseudo(x), x.n, "Follow"});
  for (const LigneLive& x : abonnes)
    fol.push_back({heureTexte(x.t), pseudo(x), x.n, x.ty == "superfan" ? "Super fan" : "Abonnement"});
  for (const LigneLive& x : unfollows) fol.push_back({heureTexte(x.t), pseudo(x), x.n, "Ne suit plus"});
  fichiers.push_back({"4 - Followers et abonnés.csv", std::move(fol)});

  // Les messages et tout le live : une seconde lecture entière du journal, sans les coupes du topo.
  const std::vector<LigneLive> journal = lireJournalLive(l.dossierDonnees, id);
  Lignes messages{{"Heure", "Pseudo", "Nom", "Message"}};
  for (const LigneLive& x : journal)
    if (x.ty == "chat") messages.push_back({heureTexte(x.t), pseudo(x), x.n, x.m});
  fichiers.push_back({"5 - Messages.csv", std::move(messages)});

  Lignes tout{{"Heure", "Quoi", "Pseudo", "Nom", "Détail", "Diamants"}};
  // The journal goes through fusionnerCombos here, while the message table above reads its raw
  // lines.
  for (const LigneLive& x : fusionnerCombos(journal)) {
    // Both cells stay empty for types without a detail or a value, so a follow shows no diamonds
    // rather than 0.
    std::string detail, diamants;
    if (x.ty == "chat") detail = x.m;
    if (x.ty == "gift") {
      detail = texteCadeau(x.c, x.g);
      diamants = champCSV(x.v);
    }
    tout.push_back({heureTexte(x.t), quoiDe(x.ty), pseudo(x), x.n, detail, diamants});
  }
  fichiers.push_back({"6 - Tout le live.csv", std::move(tout)});

  Lignes minutes7{{"Minute", "Spectateurs", "Diamants", "Likes", "Follows", "Messages", "Cadeaux"}};
  if (const Json* s = chemin(live, "serie"); s && s->is_array())
    for (const Json& m : *s) {
      // Seven columns are read from each entry, so a shorter one is skipped before it is indexed.
      // The first is a time in ms, shown as HH:MM.
      if (!m.is_array() || m.size() < 7) continue;
      std::vector<std::string> ligne{heureMinute(m[0].get<int64_t>())};
      for (size_t i = 1; i < 7; ++i) ligne.push_back(champCSV(m[i].get<int64_t>()));
      minutes7.push_back(std::move(ligne));
    }
  fichiers.push_back({"7 - Minute par minute.csv", std::move(minutes7)});

  std::string rates;
  // ecrireCSV gives a value on failure, so the condition is true for a table that was not written.
  for (const auto& [nomFichier, lignes] : fichiers)
    if (ecrireCSV(dossier + "/" + nomFichier, lignes)) rates += (rates.empty() ? "" : ", ") + nomFichier;
  // Un fichier non écrit est dit, plutôt qu'un export annoncé réussi.
  if (!rates.empty()) return {dossier, "fichiers non écrits dans Téléchargements : " + rates};
  return {dossier, {}};
}

}  // namespace kyv
