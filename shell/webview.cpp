/*
 * Hosts a web page in a platform window and lets its scripts call C++ functions. Binding a name
 * stores the callable and injects a start-up script that defines the page function and its
 * promise. A call comes back as a JSON message, which is decoded, matched to its binding and run;
 * the script that settles the promise then goes through the dispatch queue to the window. The
 * bindings and that queue share one mutex, which is released before a bound or queued function
 * runs.
 */
#include "shell/webview.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/environnement.h"

namespace kyv {

uint32_t WindowExStyle = 0;

namespace pont {

namespace {

const char* typeJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "number";
  }
}

// Le texte du décodeur : ce qu'il a reçu et le type qu'il attendait.
std::string refus(const Json& j, const char* type) {
  std::string recu = typeJson(j);
  if (j.is_number()) recu += " " + encoder(j);
  return "json: cannot unmarshal " + recu + " into Go value of type " + type;
}

// Stores an integer only when it fits T; null succeeds and leaves v as it was.
template <class T>
std::optional<std::string> entier(const Json& j, T& v, const char* type) {
  if (j.is_null()) return std::nullopt;
  if (j.is_number_unsigned()) {
    // The comparison is made in uint64_t so that a large value isn't narrowed first: 2147483648 is
    // refused for a 32-bit int instead of wrapping to a negative.
    if (j.get<uint64_t>() > uint64_t(std::numeric_limits<T>::max())) return refus(j, type);
    v = T(j.get<uint64_t>());
    return std::nullopt;
  }
  if (j.is_number_integer()) {
    int64_t x = j.get<int64_t>();
    if (x < int64_t(std::numeric_limits<T>::min()) || x > int64_t(std::numeric_limits<T>::max()))
      return refus(j, type);
    v = T(x);
    return std::nullopt;
  }
  // Floating-point numbers end here too, even 1.0, as the library doesn't class them as integers.
  return refus(j, type);
}

}  // namespace

std::optional<std::string> decoder(const Json& j, bool& v) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_boolean()) return refus(j, "bool");
  v = j.get<bool>();
  return std::nullopt;
}
std::optional<std::string> decoder(const Json& j, int& v) {
  return entier(j, v, "int");
}
std::optional<std::string> decoder(const Json& j, int64_t& v) {
  return entier(j, v, "int64");
}
std::optional<std::string> decoder(const Json& j, double& v) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_number()) return refus(j, "float64");
  v = j.get<double>();
  return std::nullopt;
}
std::optional<std::string> decoder(const Json& j, std::string& v) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_string()) return refus(j, "string");
  v = j.get<std::string>();
  return std::nullopt;
}
std::optional<std::string> decoder(const Json& j, Json& v) {
  // Null isn't skipped here: a Json parameter takes the value as it came.
  v = j;
  return std::nullopt;
}

}  // namespace pont

WebView::WebView(std::unique_ptr<plateforme::FenetreWeb> fenetre, const HostOptions& options)
    : fenetre_(std::move(fenetre)) {
  // The callback keeps a bare this, so the object must stay at one address; its mutex member
  // already rules out moving it.
  fenetre_->surMessage([this](const std::string& m) { traiterMessage(m); });
  fenetre_->reglerDebogage(options.debugMode);
}

void WebView::lierNom(const std::string& nom, pont::Liaison liaison) {
  {
    std::lock_guard<std::mutex> g(m_);
    bindings_[nom] = std::move(liaison);
  }
  // Le nom écrit en chaîne JSON ; toutes les liaisons d'un document partagent window._rpc.
  Init("(function() { var name = " + encoder(nom) +
       ";\n"
       "  var RPC = window._rpc = (window._rpc || {nextSeq: 1});\n"
       "  window[name] = function() {\n"
       "    var seq = RPC.nextSeq++;\n"
       "    var promise = new Promise(function(resolve, reject) {\n"
       "      RPC[seq] = {resolve: resolve, reject: reject};\n"
       "    });\n"
       "    window.external.invoke(JSON.stringify({\n"
       "      id: seq,\n"
       "      method: name,\n"
       "      params: Array.prototype.slice.call(arguments),\n"
       "    }));\n"
       "    return promise;\n"
       "  }\n"
       "})()");
}

void WebView::traiterMessage(const std::string& message) {
  // Les clés sans égard à la casse, les autres ignorées, comme le décodeur du système.
  std::optional<Json> j = decoder(message);
  std::string refus;
  int64_t id = 0;
  std::string methode;
  std::vector<Json> params;
  if (!j) {
    // The first decoder gives no reason, so the text is parsed again for the exception's message;
    // if that parse succeeds, nesting is taken as the cause.
    try {
      (void)Json::parse(message);
      refus = "JSON trop imbriqué";
    } catch (const Json::exception& e) {
      refus = e.what();
    }
  } else if (!j->is_object() && !j->is_null()) {
    refus = "json: cannot unmarshal " +
            std::string(j->is_array()    ? "array"
                        : j->is_string() ? "string"
                                         : "value") +
            " into Go value of type webview.rpcMessage";
  } else if (j->is_object()) {
    for (const auto& [cle, valeur] : j->items()) {
      std::string c = cle;
      for (char& ch : c) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      std::optional<std::string> e;
      if (c == "id") {
        e = pont::decoder(valeur, id);
      } else if (c == "method") {
        e = pont::decoder(valeur, methode);
      } else if (c == "params") {
        if (valeur.is_array())
          params.assign(valeur.begin(), valeur.end());
        else if (!valeur.is_null())
          e = "json: cannot unmarshal " + std::string(valeur.is_object() ? "object" : "value") +
              " into Go value of type []json.RawMessage";
      }
      // Decoding goes on after an error, but the first one is the one reported.
      if (e && refus.empty()) refus = *e;
    }
  }
  if (!refus.empty()) {
    std::fprintf(stderr, "invalid RPC message: %s\n", refus.c_str());
    return;
  }

  // The binding is copied so that the call runs without the lock; a bound function that itself
  // calls Bind or Dispatch would otherwise block on m_.
  std::optional<pont::Liaison> liaison;
  {
    std::lock_guard<std::mutex> g(m_);
    if (auto it = bindings_.find(methode); it != bindings_.end()) liaison = it->second;
  }
  // An unknown name leaves this default result, so the page's promise resolves with null instead
  // of being rejected.
  pont::Resultat r;
  if (liaison) {
    // The variadic parameter may receive nothing: with one fixed parameter and one variadic,
    // parametres is 2 and a single argument passes, since 1 + 1 >= 2.
    bool compte =
        liaison->variadique ? params.size() + 1 >= liaison->parametres : params.size() == liaison->parametres;
    if (!compte)
      r.erreur = "function arguments mismatch";
    else
      r = liaison->appel(params);
  }
  std::string ids = std::to_string(id);
  std::string script = r.erreur ? "window._rpc[" + ids + "].reject(" + encoder(*r.erreur) + ")"
                                : "window._rpc[" + ids + "].resolve(" + encoder(r.valeur) + ")";
  // The slot is cleared once the promise is settled, so the finished call's two closures can be
  // released.
  script += "; window._rpc[" + ids + "] = undefined";
  Dispatch([this, script] { Eval(script); });
}

void WebView::Destroy() {
  fenetre_->fermer();
}

void WebView::Dispatch(std::function<void()> f) {
  {
    std::lock_guard<std::mutex> g(m_);
    dispatchq_.push_back(std::move(f));
  }
  // Un réveil par appel ; le premier vide toute la file.
  fenetre_->reveiller([this] {
    // Swapping under the lock and running outside it lets a queued function call Dispatch again;
    // what it adds waits for its own wake-up.
    std::vector<std::function<void()>> pris;
    {
      std::lock_guard<std::mutex> g(m_);
      pris.swap(dispatchq_);
    }
    for (auto& f : pris) f();
  });
}

void WebView::Eval(const std::string& js) {
  fenetre_->executerScript(js);
}
void WebView::Init(const std::string& js) {
  fenetre_->ajouterScriptDemarrage(js);
}
void WebView::Navigate(const std::string& url) {
  fenetre_->naviguer(url);
}
void WebView::Run() {
  fenetre_->boucle();
}
void WebView::SetHtml(const std::string& html) {
  fenetre_->montrerHtml(html);
}
void WebView::SetTitle(const std::string& title) {
  fenetre_->titre(title);
}
void WebView::Terminate() {
  fenetre_->terminer();
}

void WebView::SetSize(int width, int height, Hint hint) {
  // Each call resets this: after fixed, any other hint makes the window resizable again.
  fenetre_->redimensionnable(hint != Hint::fixed);
  if (hint == Hint::max) {
    // Both pairs are kept because limites takes them together, so setting a maximum doesn't lose
    // an earlier minimum.
    maxL_ = width;
    maxH_ = height;
    fenetre_->limites(minL_, minH_, maxL_, maxH_);
  } else if (hint == Hint::min) {
    minL_ = width;
    minH_ = height;
    fenetre_->limites(minL_, minH_, maxL_, maxH_);
  } else {
    fenetre_->tailleClient(width, height);
  }
}

std::unique_ptr<WebView> NewWithOptions(plateforme::Fenetres& fenetres, const HostOptions& o,
                                        int portServeur) {
  plateforme::OptionsFenetreWeb f;
  f.titre = o.title;
  f.largeur = o.width ? int(o.width) : 640;
  f.hauteur = o.height ? int(o.height) : 480;
  f.centree = o.centered;
  f.transparente = (WindowExStyle & 0x200000) != 0;
  std::string profil = variable("WEBVIEW2_USER_DATA_FOLDER");
  f.profil = profil.empty() ? o.dataFolder : profil;
  f.portPressePapier = portServeur;
  if (o.iconResource != 0) f.icone = iconeProgramme();
  auto fenetre = fenetres.creer(f);
  if (!fenetre) return nullptr;
  return std::make_unique<WebView>(std::move(fenetre), o);
}

void sansBarreDEtat(WebView&) {}

ImageRGBA iconeProgramme() {
  // Un carré arrondi violet et un disque blanc, 64 × 64, bords adoucis.
  const int n = 64;
  ImageRGBA img{n, n, std::vector<uint8_t>(size_t(n) * n * 4)};
  // Turns a signed distance to an edge into coverage: 1 at half a pixel inside, 0.5 on the edge, 0
  // at half a pixel outside.
  auto couvre = [](double d) { return std::clamp(0.5 - d, 0.0, 1.0); };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double cx = x + 0.5, cy = y + 0.5, r = 14;
      // Distance past an inner square of half-width 32 - 14 - 2 = 16; with the radius of 14 the
      // shape reaches 30 from the centre, leaving a 2-pixel margin.
      double qx = std::max(std::abs(cx - 32) - (32 - r - 2), 0.0),
             qy = std::max(std::abs(cy - 32) - (32 - r - 2), 0.0);
      double fond = couvre(std::hypot(qx, qy) - r);
      double disque = couvre(std::hypot(cx - 32, cy - 32) - 12);
      uint8_t* p = &img.octets[(size_t(y) * n + x) * 4];
      // Colour blends from violet to white by the disc's coverage and is not multiplied by alpha,
      // which follows the square alone.
      p[0] = uint8_t(124 + (255 - 124) * disque);
      p[1] = uint8_t(58 + (255 - 58) * disque);
      p[2] = uint8_t(237 + (255 - 237) * disque);
      p[3] = uint8_t(255 * fond);
    }
  return img;
}

}  // namespace kyv
