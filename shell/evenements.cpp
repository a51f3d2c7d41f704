/*
 * Downloads a signed list of events, turns it into checked records and tells the user about them
 * in the window or through a Windows notification. lireEvenementsQVN() keeps the list in memory
 * and falls back on a signed disk cache, and lireListeEvts() filters each entry. phaseEvt() and
 * etapeEvt() then derive from the clock what there is to announce, while the marks in vus_ prevent
 * repeats. mu_, muVus_, muHeure_ and muActus_ each guard their own state. Game news follows a
 * similar signed path, without a disk cache, in lireActusJeux().
 */
#include "shell/evenements.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "server/client_http.h"
#include "shell/telechargements.h"

namespace kyv {

namespace {

constexpr int64_t minute = 60'000;
const char* const moisEvt[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                               "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

bool idEvtValide(std::string_view s) {
  if (s.empty() || s.size() > 48) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A hyphen is accepted anywhere but first: "noel-2" passes, "-noel" and "Noel" do not.
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (i > 0 && c == '-');
    if (!ok) return false;
  }
  return true;
}

// Reads exactly n digits from position de: on "2024-05-01", de = 5 and n = 2 give 5. After a false
// return v must not be used, as it may be unset or half built.
bool chiffres(std::string_view s, size_t de, size_t n, int& v) {
  if (de + n > s.size()) return false;
  v = 0;
  for (size_t i = de; i < de + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

// Jours depuis le 1970-01-01 d'une date du calendrier grégorien.
int64_t joursCivils(int64_t a, int m, int j) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the year.
  a -= m <= 2;
  // Rounds down for negative years too; the calendar repeats every 400 years, or 146,097 days.
  int64_t ere = (a >= 0 ? a : a - 399) / 400;
  int64_t ae = a - ere * 400;
  // Day of the year counted from 1 March, which is 0; 1 January is 306.
  int64_t jda = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + j - 1;
  int64_t jde = ae * 365 + ae / 4 - ae / 100 + jda;
  // For 1970-01-01: a = 1969, ere = 4, ae = 369, jde = 135,080, and 584,388 + 135,080 - 719,468 =
  // 0.
  return ere * 146097 + jde - 719468;
}

int joursDuMois(int a, int m) {
  static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 and 2024 are leap years, 1900 is not. The month must already be between 1 and 12, since
  // it indexes the table.
  bool bis = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
  return m == 2 && bis ? 29 : n[m - 1];
}

// L'image gardée : https sur l'hôte du studio (avec ou sans www.), sans utilisateur ni port.
std::string imageEvt(std::string_view brut, const std::string& hote) {
  std::string s(rogner(brut));
  if (s.empty() || hote.empty()) return "";
  if (s[0] == '/') {
    // "//other/x.png" would name another host, so it is refused; "/x.png" is completed with the
    // studio's host.
    if (s.size() > 1 && s[1] == '/') return "";
    s = "https://" + hote + s;
  }
  auto a = lireAdresse(s);
  if (!a || a->schema != "https" || !a->autorite || a->utilisateur || !a->port.empty()) return "";
  std::string h = minusculesAscii(a->hote), base = minusculesAscii(hote);
  // Reduces the reference to its bare form, so either spelling of the studio's host accepts both
  // forms of the image's host.
  if (base.starts_with("www.")) base.erase(0, 4);
  if (h != base && h != "www." + base) return "";
  return s;
}

bool couleurEvt(std::string_view c) {
  if (c.size() != 7 || c[0] != '#') return false;
  // The cast matters: isxdigit is undefined for a negative char, which an accented byte can be.
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
  return true;
}

std::string champEvt(const Json& j, const char* cle, size_t n) {
  const Json* v = champ(j, cle);
  return v && v->is_string() ? coupeEvt(v->get<std::string>(), n) : std::string();
}

Json versJsonEvts(const std::map<std::string, std::map<std::string, VuEvt>>& vus) {
  Json o = Json::object();
  for (const auto& [id, etapes] : vus) {
    Json e = Json::object();
    for (const auto& [etape, v] : etapes) {
      Json r = Json::object();
      // A zero stamp means not shown there, and is left out of the file.
      if (v.fenetre) r["fenetre"] = v.fenetre;
      if (v.windows) r["windows"] = v.windows;
      e[etape] = r;
    }
    o[id] = e;
  }
  return o;
}

}  // namespace

std::string coupeEvt(std::string_view s, size_t n) {
  return debutTexte(rogner(s), n);
}

std::optional<int64_t> lireDateEvt(std::string_view s) {
  int a, m, j;
  // The order protects the reads: the length is known before s[4] and s[7], and the month is in
  // range before joursDuMois() uses it.
  if (!chiffres(s, 0, 4, a) || s.size() < 10 || s[4] != '-' || !chiffres(s, 5, 2, m) || s[7] != '-' ||
      !chiffres(s, 8, 2, j) || m < 1 || m > 12 || j < 1 || j > joursDuMois(a, m))
    return std::nullopt;
  // A date alone is midnight in the PC's time zone; tm_isdst = -1 lets the library work out
  // daylight saving. The same text is therefore a different instant in another zone.
  if (s.size() == 10) {
    std::tm t{};
    t.tm_year = a - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = j;
    t.tm_isdst = -1;
    return depuisHeureLocale(t);
  }
  int h, mi, se;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  // A second of 60 is accepted for leap seconds and counts as the first second of the next minute.
  if (!chiffres(s, 11, 2, h) || s.size() < 19 || s[13] != ':' || !chiffres(s, 14, 2, mi) || s[16] != ':' ||
      !chiffres(s, 17, 2, se) || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  size_t i = 19;
  int64_t ms = 0;
  if (i < s.size() && s[i] == '.') {
    size_t d = ++i;
    // The weight goes 100, 10, 1, then 0: ".5" gives 500 ms, ".1234" gives 123, and further digits
    // are read but add nothing.
    int64_t f = 0, pas = 100;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      f += (s[i] - '0') * pas;
      pas /= 10;
      ++i;
    }
    // A dot with no digit after it is refused.
    if (i == d) return std::nullopt;
    ms = f;
  }
  int64_t decalage = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int dh, dm;
    if (!chiffres(s, i + 1, 2, dh) || i + 3 >= s.size() || s[i + 3] != ':' || !chiffres(s, i + 4, 2, dm) ||
        dh > 23 || dm > 59)
      return std::nullopt;
    // "+02:00" gives 7,200,000 ms, subtracted at the end: 14:00+02:00 becomes 12:00 UTC.
    decalage = (s[i] == '+' ? 1 : -1) * (dh * 60 + dm) * minute;
    i += 6;
  } else {
    // A time without Z or an offset is refused rather than taken as local.
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  int64_t secondes = joursCivils(a, m, j) * 86400 + h * 3600 + mi * 60 + se;
  return secondes * 1000 + ms - decalage;
}

std::pair<std::vector<EvenementQVN>, std::string> lireListeEvts(std::string_view document,
                                                                const std::string& hoteStudio) {
  auto doc = decoder(document);
  if (!doc || !doc->is_object()) return {{}, "liste des événements illisible"};
  std::vector<EvenementQVN> liste;
  const Json* evts = champ(*doc, "evenements");
  // A document without this array is a valid empty list, not an error, so the caller replaces the
  // list it holds.
  if (!evts || !evts->is_array()) return {liste, ""};
  for (const Json& j : *evts) {
    // The limit counts events kept, not entries read: rejected ones take no place.
    if (liste.size() >= 20) break;
    if (!j.is_object()) continue;
    EvenementQVN e;
    e.id = std::string(rogner(texte(j, "id")));
    e.jeu = std::string(rogner(texte(j, "jeu")));
    if (!idEvtValide(e.id) || !idEvtValide(e.jeu)) continue;
    bool deja = false;
    // With a repeated id, the first valid event wins.
    for (const auto& x : liste) deja = deja || x.id == e.id;
    if (deja) continue;
    auto debut = lireDateEvt(texte(j, "debut")), fin = lireDateEvt(texte(j, "fin"));
    if (!debut || !fin || *fin <= *debut) continue;
    e.debut = *debut;
    e.fin = *fin;
    e.titre = champEvt(j, "titre", 80);
    if (e.titre.empty()) continue;
    const Json* pt = champ(j, "pourTous");
    e.pourTous = pt && pt->is_boolean() && pt->get<bool>();
    e.nomJeu = champEvt(j, "nomJeu", 60);
    e.sousTitre = champEvt(j, "sousTitre", 100);
    e.texte = champEvt(j, "texte", 400);
    // A refused image only leaves this field empty; the event itself stays.
    e.image = imageEvt(texte(j, "image"), hoteStudio);
    e.ou = champEvt(j, "ou", 80);
    std::string c(rogner(texte(j, "couleur")));
    if (couleurEvt(c)) e.couleur = c;
    if (const Json* p = champ(j, "points"); p && p->is_array())
      for (const Json& x : *p) {
        if (e.points.size() >= 6) break;
        if (!x.is_string()) continue;
        std::string v = coupeEvt(x.get<std::string>(), 60);
        if (!v.empty()) e.points.push_back(std::move(v));
      }
    e.notifAnnonce = champEvt(j, "notifAnnonce", 200);
    e.notifDebut = champEvt(j, "notifDebut", 200);
    liste.push_back(std::move(e));
  }
  return {liste, ""};
}

int64_t joursEntre(int64_t de, int64_t a) {
  // Both instants move to noon of their local day, so the result counts calendar days: from 23:00
  // to 01:00 the next day is 1. A 23-hour day at a clock change gives 0.96, rounded to 1.
  auto midi = [](int64_t ms) {
    std::tm t = heureLocale(ms);
    t.tm_hour = 12;
    t.tm_min = 0;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    return depuisHeureLocale(t);
  };
  return std::llround(static_cast<double>(midi(a) - midi(de)) / 3'600'000.0 / 24.0);
}

std::pair<std::string, int64_t> phaseEvt(int64_t t, const EvenementQVN& e) {
  // The start belongs to the event and the end does not: at t equal to fin it is already over.
  if (t < e.debut) return {"avant", joursEntre(t, e.debut)};
  if (t < e.fin) return {"pendant", joursEntre(t, e.fin)};
  return {"fini", 0};
}

std::string jourMoisEvt(int64_t ms) {
  std::tm t = heureLocale(ms);
  std::string jour = t.tm_mday == 1 ? "1er" : std::to_string(t.tm_mday);
  return jour + " " + moisEvt[t.tm_mon];
}

EvenementsQVN::EvenementsQVN(std::string dossierDonnees, Liens liens)
    : liens(std::move(liens)), dossier_(std::move(dossierDonnees)) {}

int64_t EvenementsQVN::heureEvts() {
  std::lock_guard<std::mutex> g(muHeure_);
  int64_t t = maintenant();
  // The offset is fixed at the first call and stays 0 outside a test instance. In a test, a value
  // longer than a plain date shifts the clock, which then keeps running.
  if (!decalage_) {
    decalage_ = 0;
    if (instanceDeTest())
      if (auto d = lireDateEvt(variable("KYV_EVT_MAINTENANT"));
          d && variable("KYV_EVT_MAINTENANT").size() > 10)
        decalage_ = *d - t;
  }
  return t + *decalage_;
}

std::vector<EvenementQVN> EvenementsQVN::lireEvenementsQVN(bool forcer) {
  // Held during the downloads, so simultaneous callers wait and then find the list just read.
  std::lock_guard<std::mutex> g(mu_);
  const int64_t t = maintenant();
  if (tenue_ && !forcer &&
      ((bonFetch_ && t - bonFetch_ < 10 * minute) || (tentative_ && t - tentative_ < 2 * minute)))
    return *tenue_;
  tentative_ = t;
  const std::string base = liens.base(), s = std::to_string(t / 1000);
  const std::string cache = dossier_ + "/evenements-cache.json";
  auto valable = [this](std::string_view doc, std::string_view sig) {
    // Without a verifier nothing is accepted, neither from the network nor from the cache.
    return liens.signatureValide && liens.signatureValide(doc, sig);
  };
  Telecharge d = telechargerOctets(base + "/evenements.json?t=" + s, 262'144);
  if (d.statut == 200 && d.erreur.empty()) {
    Telecharge sig = telechargerOctets(base + "/evenements.json.sig?t=" + s, 4096);
    if (sig.statut == 200 && sig.erreur.empty() && valable(d.octets, sig.octets)) {
      auto [liste, erreur] = lireListeEvts(d.octets, liens.hoteStudio());
      if (erreur.empty()) {
        tenue_ = std::move(liste);
        bonFetch_ = t;
        // The exact bytes are stored, because the signature would not match a re-encoded document.
        // A failed write is only logged.
        if (auto e = ecrireBrut(cache, d.octets); !e.empty()) journal("événements : %s", e);
        if (auto e = ecrireBrut(cache + ".sig", sig.octets); !e.empty()) journal("événements : %s", e);
        return *tenue_;
      }
      journal("événements : %s", erreur);
    } else {
      journal("événements : liste sans signature valable (ignorée)");
    }
  } else if (d.statut == 404) {
    // A 404 means no events: the list is emptied and counts as a good read for 10 minutes.
    tenue_ = std::vector<EvenementQVN>{};
    bonFetch_ = t;
    return *tenue_;
  }
  // After a failure, a list already held is kept; the disk is read only when there is none.
  if (!tenue_) {
    // Hors ligne au démarrage : le dernier cache signé, sans heure de bonne lecture.
    tenue_ = std::vector<EvenementQVN>{};
    auto doc = lireFichier(cache), sig = lireFichier(cache + ".sig");
    // The cached pair is verified again, since the files may have changed on disk.
    if (doc && sig && valable(*doc, *sig)) {
      auto [liste, erreur] = lireListeEvts(*doc, liens.hoteStudio());
      if (erreur.empty()) tenue_ = std::move(liste);
    }
  }
  return *tenue_;
}

std::string EvenementsQVN::nomJeuEvt(const EvenementQVN& e) {
  if (!e.nomJeu.empty()) return e.nomJeu;
  // Falls back in order on the event's own name, the game's "nom", its "name", then the raw id.
  if (liens.jeu)
    if (auto j = liens.jeu(e.jeu)) {
      std::string n = texte(*j, "nom");
      if (n.empty()) n = texte(*j, "name");
      if (!n.empty()) return n;
    }
  return e.jeu;
}

std::pair<std::string, std::string> EvenementsQVN::etapeEvt(int64_t t, const EvenementQVN& e) {
  auto phase = phaseEvt(t, e).first;
  if (phase == "avant") {
    if (!e.notifAnnonce.empty()) return {"annonce", e.notifAnnonce};
    return {"annonce", e.titre + " arrive le " + jourMoisEvt(e.debut) + " dans " + nomJeuEvt(e) + " !"};
  }
  if (phase == "pendant") {
    if (!e.notifDebut.empty()) return {"debut", e.notifDebut};
    // As the end is excluded, one second is taken off: an event ending on 1 June at 00:00 is
    // announced as running until 31 May.
    return {"debut", "C'est parti ! " + e.titre + " a commencé dans " + nomJeuEvt(e) + ", jusqu'au " +
                         jourMoisEvt(e.fin - 1000) + "."};
  }
  return {"", ""};
}

bool EvenementsQVN::concerne(const EvenementQVN& e) {
  // An event not meant for everyone is hidden only when the user view is on; without that link it
  // is shown.
  return e.pourTous || !(liens.enVueUtilisateur && liens.enVueUtilisateur());
}

Json EvenementsQVN::vueEvt(int64_t t, const EvenementQVN& e) {
  auto [phase, jours] = phaseEvt(t, e);
  return Json{{"id", e.id},
              {"jeu", e.jeu},
              {"nomJeu", nomJeuEvt(e)},
              {"titre", e.titre},
              {"sousTitre", e.sousTitre},
              {"texte", e.texte},
              {"debut", e.debut},
              {"fin", e.fin},
              {"image", e.image},
              {"ou", e.ou},
              {"couleur", e.couleur},
              {"points", e.points},
              {"phase", phase},
              {"jours", jours}};
}

void EvenementsQVN::chargerVus() {
  if (vusCharges_) return;
  // Set before reading, so a missing or broken file is not tried again at each call. The caller
  // must hold muVus_.
  vusCharges_ = true;
  Json j;
  if (lireJSON(dossier_ + "/evenements-vus.json", j) || !j.is_object()) return;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it->is_object()) continue;
    for (auto e = it->begin(); e != it->end(); ++e) {
      if (!e->is_object()) continue;
      vus_[it.key()][e.key()] = VuEvt{entier(*e, "fenetre"), entier(*e, "windows")};
    }
  }
}

VuEvt EvenementsQVN::dejaVuEvt(const std::string& id, const std::string& etape) {
  std::lock_guard<std::mutex> g(muVus_);
  chargerVus();
  auto it = vus_.find(id);
  if (it == vus_.end()) return {};
  auto e = it->second.find(etape);
  return e == it->second.end() ? VuEvt{} : e->second;
}

void EvenementsQVN::marquerVuEvt(const std::string& id, const std::string& etape, const std::string& ou) {
  std::lock_guard<std::mutex> g(muVus_);
  chargerVus();
  const int64_t t = maintenant();
  auto poser = [&](const std::string& e) {
    VuEvt& v = vus_[id][e];
    int64_t& champ = ou == "windows" ? v.windows : v.fenetre;
    // Only the first showing is dated; later calls leave the stamp alone.
    if (!champ) champ = t;
  };
  poser(etape);
  // Une annonce ne se montre jamais après le début.
  if (etape == "debut") poser("annonce");
  // The whole map is rewritten under muVus_. If the write fails, the mark still holds in memory
  // until the process ends.
  if (auto e = ecrireJSON(dossier_ + "/evenements-vus.json", versJsonEvts(vus_)))
    journal("événements : écriture de evenements-vus.json impossible : %s", e->message);
}

void EvenementsQVN::notifierEvenementsWindows() {
  const bool essai = instanceDeTest();
  // A test instance stays silent unless asked, and then notifies even with the window open.
  if (essai && variable("KYV_EVT_BULLE") != "1") return;
  if (liens.enDirect && liens.enDirect()) return;
  if (!essai && liens.fenetreOuverte && liens.fenetreOuverte()) return;
  const int64_t t = heureEvts();
  for (const EvenementQVN& e : lireEvenementsQVN(false)) {
    auto [etape, message] = etapeEvt(t, e);
    if (etape.empty() || !concerne(e)) continue;
    VuEvt v = dejaVuEvt(e.id, etape);
    // Having been shown in either place is enough to skip the notification, unlike in reponse(),
    // which looks only at the window's stamp.
    if (v.fenetre || v.windows) continue;
    std::string titre = e.titre + (etape == "debut" ? " · c'est parti !" : "");
    if (liens.bulle && liens.bulle(titre, message)) {
      // Marked only once the bubble was accepted, so a failed one is tried again at a later call.
      marquerVuEvt(e.id, etape, "windows");
      journal("événement %s : notification Windows (%s)", e.id, etape);
    }
    // Leaves after the first event due, shown or not: at most one notification per call.
    return;
  }
}

Json EvenementsQVN::reponse(bool forcer) {
  const int64_t t = heureEvts();
  const bool direct = liens.enDirect && liens.enDirect();
  Json evts = Json::array(), aMontrer = Json::array();
  for (const EvenementQVN& e : lireEvenementsQVN(forcer)) {
    if (phaseEvt(t, e).first == "fini" || !concerne(e)) continue;
    Json vue = vueEvt(t, e);
    evts.push_back(vue);
    // During a live the events are still listed but none is proposed. Nothing is marked, so they
    // come up afterwards.
    if (direct) continue;
    auto [etape, message] = etapeEvt(t, e);
    // An earlier Windows notification does not prevent the message in the window.
    if (etape.empty() || dejaVuEvt(e.id, etape).fenetre) continue;
    aMontrer.push_back(Json{{"id", e.id}, {"etape", etape}, {"message", message}, {"evenement", vue}});
  }
  return Json{{"evenements", evts}, {"aMontrer", aMontrer}, {"direct", direct}, {"maintenant", t}};
}

std::optional<std::string> EvenementsQVN::lireActusJeux(bool forcer) {
  std::lock_guard<std::mutex> g(muActus_);
  const int64_t t = maintenant();
  if (!forcer && actus_ && actusQuand_ && t - actusQuand_ < 10 * minute) return actus_;
  const std::string base = liens.baseActus();
  const std::string vide = R"({"format":1,"jeux":{}})";
  RequeteSortante rq;
  rq.url = base + "/jeux-actus.json";
  rq.entetes = {{"Cache-Control", "no-cache"}};
  rq.delaiTotalMs = 8'000;
  rq.tailleMax = 1024 * 1024;
  rq.redirectionsMax = 10;
  // Sans réponse, trop gros ou illisible : le document tenu, ou rien.
  auto r = envoyerRequete(rq);
  if (!r) return actus_;
  // Returned without touching the document held or its time, so the next call asks the site again
  // unless a good copy is still under 10 minutes old.
  if (r->statut == 404) return vide;
  if (r->statut != 200 || !decoder(r->corps)) return actus_;
  Telecharge sig = telechargerOctets(base + "/jeux-actus.json.sig?t=" + std::to_string(t / 1000), 4096);
  if (sig.statut == 200 && sig.erreur.empty() && liens.signatureValide &&
      liens.signatureValide(r->corps, sig.octets)) {
    // Moved only after the signature check, which needs the body as received.
    actus_ = std::move(r->corps);
    actusQuand_ = t;
    return actus_;
  }
  journal("actus des jeux : fichier sans signature valable (ignoré)");
  if (!actus_) {
    actus_ = vide;
    // A time of 0 keeps the empty document from counting as fresh, so the next call tries the
    // network again.
    actusQuand_ = 0;
  }
  return actus_;
}

void routesEvenements(const AjouterRoute& api, EvenementsQVN& evts) {
  auto gerer = [&evts](Reponse& rep, const Requete& req, const std::vector<std::string>& p) {
    // p[0] is the route's own segment, so "vu" arrives in p[1].
    if (p.size() <= 1) return repondre(rep, evts.reponse(req.parametre("forcer") == "1"));
    if (p.size() == 2 && p[1] == "vu") {
      Json corps;
      lireCorps(req, corps);  // illisible : inconnu
      std::string id = corps.is_object() ? texte(corps, "id") : "";
      std::string etape = corps.is_object() ? texte(corps, "etape") : "";
      // The form of both values is checked before they become keys in the saved file.
      if (!idEvtValide(id) || (etape != "annonce" && etape != "debut"))
        return erreur(rep, 400, "événement inconnu");
      evts.marquerVuEvt(id, etape, "fenetre");
      return repondre(rep, Json{{"ok", true}});
    }
    erreur(rep, 404, "introuvable");
  };
  api("/api/evenements", gerer);
  // The form with a final slash is there for the paths below it, such as /api/evenements/vu.
  api("/api/evenements/", gerer);
}

}  // namespace kyv
