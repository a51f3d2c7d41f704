// La fenêtre hôte d'une vue web et son pont de scripts : une fonction liée sous
// un nom devient une fonction de la page qui rend une promesse ; ses appels
// arrivent en messages JSON {id, method, params}, les résultats repartent en
// scripts lancés dans la page. Tout se passe sur le fil de la fenêtre, sauf
// Dispatch, que tout fil peut appeler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "platform/fenetre.h"

namespace kyv {

struct HostOptions {
  bool debugMode = false;
  std::string dataFolder;  // profil du navigateur ; vide : celui de l'environnement
  bool focusOnActivate = true;
  std::string title;
  unsigned width = 0, height = 0;  // taille extérieure ; 0 : 640 × 480
  unsigned iconResource = 1;       // 1 : l'icône du programme ; 0 : aucune
  bool centered = false;
};

// Indice de SetSize : taille simple, fixe, minimale, maximale.
enum class Hint { none = 0, fixed = 1, min = 2, max = 3 };

// Résultat d'erreur d'une fonction liée : vide, pas d'erreur.
using ErreurLiee = std::optional<std::string>;
// Une valeur et une erreur : l'erreur posée, la valeur est perdue.
template <class T>
struct AvecErreur {
  T valeur{};
  ErreurLiee erreur;
};
// Dernier paramètre variadique : tous les arguments restants.
template <class T>
struct Variadique {
  std::vector<T> valeurs;
};

namespace pont {

// Décodage d'un argument JSON dans le type du paramètre, comme le décodeur du
// système : null laisse la valeur par défaut ; sinon le texte de l'erreur.
std::optional<std::string> decoder(const Json& j, bool& v);
std::optional<std::string> decoder(const Json& j, int& v);
std::optional<std::string> decoder(const Json& j, int64_t& v);
std::optional<std::string> decoder(const Json& j, double& v);
std::optional<std::string> decoder(const Json& j, std::string& v);
std::optional<std::string> decoder(const Json& j, Json& v);

struct Resultat {
  Json valeur;  // null sans valeur
  ErreurLiee erreur;
};

// Fonction liée, arguments déjà comptés ; rend son résultat.
using Liee = std::function<Resultat(const std::vector<Json>&)>;
struct Liaison {
  size_t parametres = 0;
  bool variadique = false;
  Liee appel;
};

template <class T>
struct EstVariadique : std::false_type {};
template <class T>
struct EstVariadique<Variadique<T>> : std::true_type {};

template <class T>
std::optional<std::string> decoderParam(const std::vector<Json>& args, size_t i, T& v) {
  return decoder(args[i], v);
}
template <class T>
std::optional<std::string> decoderParam(const std::vector<Json>& args, size_t i, Variadique<T>& v) {
  for (size_t k = i; k < args.size(); ++k) {
    v.valeurs.emplace_back();
    if (auto e = decoder(args[k], v.valeurs.back())) return e;
  }
  return std::nullopt;
}

template <class R>
Resultat resultat(R&& r) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, ErreurLiee>) {
    return {nullptr, r};
  } else if constexpr (requires {
                         r.erreur;
                         r.valeur;
                       }) {
    if (r.erreur) return {nullptr, r.erreur};
    return {Json(r.valeur), std::nullopt};
  } else {
    return {Json(std::forward<R>(r)), std::nullopt};
  }
}

template <class F, class... P, size_t... I>
Liaison lier(F f, std::index_sequence<I...>) {
  Liaison l;
  l.parametres = sizeof...(P);
  if constexpr (sizeof...(P) > 0)
    l.variadique =
        EstVariadique<std::decay_t<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>>::value;
  l.appel = [f = std::move(f)](const std::vector<Json>& args) -> Resultat {
    std::tuple<std::decay_t<P>...> valeurs;
    std::optional<std::string> erreur;
    ((erreur || (erreur = decoderParam(args, I, std::get<I>(valeurs)))), ...);
    if (erreur) return {nullptr, erreur};
    using R = std::invoke_result_t<F, P...>;
    if constexpr (std::is_void_v<R>) {
      f(std::get<I>(valeurs)...);
      return {};
    } else {
      return resultat(f(std::get<I>(valeurs)...));
    }
  };
  return l;
}

template <class F, class C, class R, class... P>
Liaison lierMembre(F f, R (C::*)(P...) const) {
  return lier<F, P...>(std::move(f), std::index_sequence_for<P...>{});
}
template <class F, class C, class R, class... P>
Liaison lierMembre(F f, R (C::*)(P...)) {
  return lier<F, P...>(std::move(f), std::index_sequence_for<P...>{});
}
template <class F>
Liaison lierFonction(F f) {
  return lierMembre(std::move(f), &F::operator());
}

}  // namespace pont

class WebView {
 public:
  WebView(std::unique_ptr<plateforme::FenetreWeb> fenetre, const HostOptions& options);

  // Une fonction (lambda) aux paramètres bool, int, int64_t, double,
  // std::string, Json ou Variadique<...> en dernier ; résultat : rien, une
  // valeur, ErreurLiee ou AvecErreur<T>. Une seconde liaison d'un nom remplace
  // la première ; seuls les documents créés ensuite voient la fonction.
  template <class F>
  void Bind(const std::string& name, F f) {
    lierNom(name, pont::lierFonction(std::move(f)));
  }
  // Ferme la fenêtre (comme WM_CLOSE posté).
  void Destroy();
  // Depuis tout fil : `f` tournera sur le fil de la fenêtre, après ceux déjà en file.
  void Dispatch(std::function<void()> f);
  void Eval(const std::string& js);
  void Init(const std::string& js);
  void Navigate(const std::string& url);
  // Boucle de la fenêtre, jusqu'à sa destruction ; les fonctions encore en file sont perdues.
  void Run();
  void SetHtml(const std::string& html);
  // Hint::none : la zone cliente à cette taille, sans bouger ; fixed : sans
  // poignée ; min, max : limites seulement.
  void SetSize(int width, int height, Hint hint);
  void SetTitle(const std::string& title);
  void Terminate();
  plateforme::FenetreWeb& Window() { return *fenetre_; }

  // Un message de la page (le rappel de la vue) : décode, appelle, répond.
  void traiterMessage(const std::string& message);

 private:
  void lierNom(const std::string& nom, pont::Liaison liaison);

  std::unique_ptr<plateforme::FenetreWeb> fenetre_;
  std::mutex m_;  // garde bindings_ et dispatchq_
  std::map<std::string, pont::Liaison> bindings_;
  std::vector<std::function<void()>> dispatchq_;
  int minL_ = 0, minH_ = 0, maxL_ = 0, maxH_ = 0;
};

// Style étendu de la prochaine fenêtre, 0 sauf réglé : 0x200000
// (WS_EX_NOREDIRECTIONBITMAP) donne une surface avec canal alpha.
extern uint32_t WindowExStyle;

// La fenêtre et sa vue, ou rien quand elles ne se créent pas (pas d'affichage,
// pas de vue). Profil : WEBVIEW2_USER_DATA_FOLDER quand posée, sinon
// `dataFolder`. Les pages du serveur sur `portServeur` lisent le presse-papiers.
std::unique_ptr<WebView> NewWithOptions(plateforme::Fenetres& fenetres, const HostOptions& options,
                                        int portServeur = 0);

// La barre d'état (aperçu des liens) coupée ; la vue WebKitGTK n'en a pas.
void sansBarreDEtat(WebView& w);

// L'icône du programme, dessinée ici (pas de ressource sous Linux).
ImageRGBA iconeProgramme();

}  // namespace kyv
