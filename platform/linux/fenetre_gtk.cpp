// Fenêtre hôte sur GTK 3 et WebKitGTK 4.1, par le back end X11 de GDK seul
// (XWayland sous Wayland) : les fenêtres se trouvent et se placent par X11.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/environnement.h"
#include "platform/linux/linux.h"

// Après nos en-têtes : Xlib définit des macros (None, Bool, Status...).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kyv::plateforme {

namespace {

// GTK s'ouvre une fois par processus, au premier besoin ; faux sans affichage X11.
bool gtkPret() {
  // Decided at the first call and kept for the whole process, so a DISPLAY set later changes
  // nothing. The back end must be chosen before GTK is initialised, and gtk_init_check returns
  // false where gtk_init would end the process.
  static const bool pret = [] {
    if (variable("DISPLAY").empty()) return false;
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) == TRUE;
  }();
  return pret;
}

GdkMonitor* moniteurPrincipal() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return nullptr;
  // X11 may have no primary monitor declared; the first one then stands in, and the result is
  // still null if there is none.
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}

// At least 1, because sizes are divided by it. GTK counts in logical units: at scale 2, 1280
// physical pixels are 640 for GTK.
int echelle() {
  GdkMonitor* m = moniteurPrincipal();
  return m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
}

// L'hôte et le port d'une adresse http://hôte:port/..., port 80 par défaut.
bool pageDuServeur(const char* uri, int port) {
  // A view that has loaded nothing has no address, and a port of 0 or less matches no page.
  if (!uri || port <= 0) return false;
  GUri* u = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!u) return false;
  // The host belongs to u, so it is compared before u is released.
  const char* hote = g_uri_get_host(u);
  bool local = hote && (std::strcmp(hote, "127.0.0.1") == 0 || std::strcmp(hote, "localhost") == 0);
  int p = g_uri_get_port(u);
  bool http = g_strcmp0(g_uri_get_scheme(u), "http") == 0;
  if (p < 0) p = http ? 80 : -1;
  g_uri_unref(u);
  return local && p == port;
}

// A GTK window holding one WebKit view. Callers give and receive physical pixels, and GTK calls
// get those values divided by echelle_. Closing the window destroys the GTK widgets but not this
// object, which remembers it in detruite_. Control comes back from GTK and WebKit through signal
// handlers that receive this object as their last argument.
class FenetreGtk : public FenetreWeb {
 public:
  explicit FenetreGtk(const OptionsFenetreWeb& o)
      : echelle_(echelle()), portPressePapier_(o.portPressePapier) {
    fenetre_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK owns its toplevels and lets go of them on destroy; this extra reference keeps fenetre_ a
    // valid pointer until the destructor.
    g_object_ref_sink(fenetre_);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(fenetre_), o.classe.c_str(), o.classe.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(GTK_WINDOW(fenetre_), o.titre.c_str());
    // The visual has to be set before the window is realized at the end of the constructor. If the
    // screen has no RGBA visual, the window keeps its ordinary one.
    if (o.transparente) {
      if (GdkVisual* v = gdk_screen_get_rgba_visual(gtk_widget_get_screen(fenetre_))) {
        gtk_widget_set_visual(fenetre_, v);
        gtk_widget_set_app_paintable(fenetre_, TRUE);
      }
    }
    if (!o.icone.octets.empty()) {
      // The pixbuf does not copy the pixels, so it gets its own heap copy, deleted by the callback
      // when the pixbuf dies. Rows have no padding: an icon 32 pixels wide has rows of 128 bytes.
      auto* copie = new std::vector<uint8_t>(o.icone.octets);
      GdkPixbuf* p = gdk_pixbuf_new_from_data(
          copie->data(), GDK_COLORSPACE_RGB, TRUE, 8, o.icone.largeur, o.icone.hauteur, o.icone.largeur * 4,
          [](guchar*, gpointer c) { delete static_cast<std::vector<uint8_t>*>(c); }, copie);
      gtk_window_set_icon(GTK_WINDOW(fenetre_), p);
      g_object_unref(p);
    }

    int l = o.largeur > 0 ? o.largeur : 640, h = o.hauteur > 0 ? o.hauteur : 480;
    rect_ = {0, 0, l, h};
    gtk_window_set_default_size(GTK_WINDOW(fenetre_), l / echelle_, h / echelle_);
    if (o.centree) {
      if (auto e = ecranPrincipalGtk()) {
        // On a 1920 by 1080 screen at the origin, an 800 by 600 window gets x = 560 and y = 240,
        // so rect_ is {560, 240, 1360, 840}.
        int x = e->G + (e->largeur() - l) / 2, y = e->H + (e->hauteur() - h) / 2;
        rect_ = {x, y, x + l, y + h};
        gtk_window_move(GTK_WINDOW(fenetre_), x / echelle_, y / echelle_);
      }
    }

    WebKitWebsiteDataManager* donnees = nullptr;
    // A profile keeps its data and cache under its own folder; without one, WebKit picks its
    // default folders.
    if (!o.profil.empty()) {
      std::string cache = o.profil + "/cache";
      donnees = webkit_website_data_manager_new("base-data-directory", o.profil.c_str(),
                                                "base-cache-directory", cache.c_str(), nullptr);
    } else {
      donnees = webkit_website_data_manager_new(nullptr);
    }
    contexte_ = webkit_web_context_new_with_website_data_manager(donnees);
    // The context holds its own reference to the data manager.
    g_object_unref(donnees);
    contenu_ = webkit_user_content_manager_new();
    // Connected before the handler is registered, so that no message can arrive unheard. The
    // signal's detail must be the name registered below.
    g_signal_connect(contenu_, "script-message-received::external",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer moi) {
                       static_cast<FenetreGtk*>(moi)->message(r);
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler(contenu_, "external");
    // Both properties can be set only while the view is being built, hence g_object_new.
    vue_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_, "user-content-manager",
                                   contenu_, nullptr));
    g_signal_connect(vue_, "permission-request",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitPermissionRequest* r, gpointer moi) -> gboolean {
                       return static_cast<FenetreGtk*>(moi)->permission(v, r);
                     }),
                     this);
    // Returning true suppresses the menu. debogage_ is read at each opening, so reglerDebogage
    // takes effect at once.
    g_signal_connect(
        vue_, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer moi) -> gboolean { return !static_cast<FenetreGtk*>(moi)->debogage_; }),
        this);
    // The view paints an opaque background by default, which would hide the transparency of the
    // window behind it.
    if (o.transparente) {
      GdkRGBA transparent{0, 0, 0, 0};
      webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(vue_), &transparent);
    }
    gtk_container_add(GTK_CONTAINER(fenetre_), vue_);

    // Runs whether the user or the code closes the window. gtk_main_quit is valid only inside a
    // running loop, hence the test.
    g_signal_connect(fenetre_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer moi) {
                       auto* f = static_cast<FenetreGtk*>(moi);
                       f->detruite_ = true;
                       if (f->enBoucle_) gtk_main_quit();
                     }),
                     this);
    g_signal_connect(fenetre_, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer moi) {
                       static_cast<FenetreGtk*>(moi)->configure();
                       return FALSE;
                     }),
                     this);

    // Le pont de la page : window.external.invoke poste au gestionnaire "external".
    ajouterScriptDemarrage(
        "window.external = {invoke: function (s) { window.webkit.messageHandlers.external.postMessage(s); "
        "}};");

    // Montrée au début de la boucle : sans gestionnaire de fenêtres, GTK n'écrit
    // _NET_WM_STATE (dessus, hors barre des tâches) que sur une fenêtre pas encore montrée.
    gtk_widget_realize(fenetre_);
  }

  // Destroying first lets the destroy handler run while this object is whole; the handlers are
  // then cut before the references go. vue_ is not released here because the window, its
  // container, owns it.
  ~FenetreGtk() override {
    if (!detruite_) gtk_widget_destroy(fenetre_);
    g_signal_handlers_disconnect_by_data(fenetre_, this);
    g_signal_handlers_disconnect_by_data(contenu_, this);
    g_object_unref(fenetre_);
    g_object_unref(contenu_);
    g_object_unref(contexte_);
  }

  void naviguer(const std::string& adresse) override {
    if (!detruite_) webkit_web_view_load_uri(vue(), adresse.c_str());
  }
  void montrerHtml(const std::string& html) override {
    if (!detruite_) webkit_web_view_load_html(vue(), html.c_str(), nullptr);
  }
  void executerScript(const std::string& script) override {
    // Une réponse qui arrive après la fermeture n'a plus de page.
    if (detruite_) return;
    // The length is passed explicitly, and there is no callback: the script's result and its
    // errors are dropped.
    webkit_web_view_evaluate_javascript(vue(), script.c_str(), gssize(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  // Scripts add up and apply to pages loaded afterwards, frames included, before the page's own
  // scripts run. The manager keeps its own reference.
  void ajouterScriptDemarrage(const std::string& script) override {
    WebKitUserScript* s =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenu_, s);
    webkit_user_script_unref(s);
  }
  void surMessage(std::function<void(const std::string&)> rappel) override {
    surMessage_ = std::move(rappel);
  }
  void focus() override { gtk_widget_grab_focus(vue_); }
  void reglerDebogage(bool actif) override {
    debogage_ = actif;
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(vue()), actif);
  }
  std::optional<std::string> poserCouleurFond(COREWEBVIEW2_COLOR c) override {
    GdkRGBA r{c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0};
    webkit_web_view_set_background_color(vue(), &r);
    return std::nullopt;
  }
  std::optional<COREWEBVIEW2_COLOR> lireCouleurFond() override {
    GdkRGBA r{};
    webkit_web_view_get_background_color(vue(), &r);
    // Adding 0.5 rounds to the nearest byte, so a colour set by poserCouleurFond reads back
    // unchanged: 128 / 255 times 255 gives 128 again, not 127.
    auto octet = [](double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    return COREWEBVIEW2_COLOR{octet(r.alpha), octet(r.red), octet(r.green), octet(r.blue)};
  }
  // The snapshot arrives later through the main loop, so fin moves to the heap and the callback
  // frees it after its single call. A failed snapshot or a destroyed window gives std::nullopt.
  void capturer(std::function<void(std::optional<ImageRGBA>)> fin) override {
    if (detruite_) return fin(std::nullopt);
    auto* f = new std::function<void(std::optional<ImageRGBA>)>(std::move(fin));
    webkit_web_view_get_snapshot(
        vue(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer donnee) {
          std::unique_ptr<std::function<void(std::optional<ImageRGBA>)>> f(
              static_cast<std::function<void(std::optional<ImageRGBA>)>*>(donnee));
          cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
          (*f)(s ? image(s) : std::nullopt);
          if (s) cairo_surface_destroy(s);
        },
        f);
  }

  Rectangle rectangle() override { return rect_; }
  // rect_ changes at once, so rectangle() answers with the requested place before the window
  // manager confirms it; configure then puts in the real one.
  void deplacer(int x, int y) override {
    rect_ = {x, y, x + rect_.largeur(), y + rect_.hauteur()};
    gtk_window_move(GTK_WINDOW(fenetre_), x / echelle_, y / echelle_);
  }
  // The size asked for includes the frame. With borders of 4 and 30, 800 by 600 gives a client
  // area of 796 by 570, and tailleClient adds the borders back into rect_.
  void redimensionner(int largeur, int hauteur) override {
    auto [bordL, bordH] = bords();
    tailleClient(largeur - bordL, hauteur - bordH);
  }
  void tailleClient(int largeur, int hauteur) override {
    auto [bordL, bordH] = bords();
    rect_.D = rect_.G + largeur + bordL;
    rect_.B = rect_.H + hauteur + bordH;
    // GTK refuses a size of 0 or less, which a small request or the division could produce.
    gtk_window_resize(GTK_WINDOW(fenetre_), std::max(1, largeur / echelle_), std::max(1, hauteur / echelle_));
  }
  // A limit counts only when both its sides are positive: 400 by 0 sets no minimum. Each call
  // replaces the previous hints, so four zeros remove them.
  void limites(int minL, int minH, int maxL, int maxH) override {
    GdkGeometry g{};
    int masque = 0;
    if (minL > 0 && minH > 0) {
      g.min_width = minL / echelle_;
      g.min_height = minH / echelle_;
      masque |= GDK_HINT_MIN_SIZE;
    }
    if (maxL > 0 && maxH > 0) {
      g.max_width = maxL / echelle_;
      g.max_height = maxH / echelle_;
      masque |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(fenetre_), nullptr, &g, GdkWindowHints(masque));
  }
  void redimensionnable(bool oui) override {
    // Sans poignée, GTK ramène la fenêtre à sa demande : elle garde sa taille.
    if (!oui) {
      int l = 0, h = 0;
      gtk_window_get_size(GTK_WINDOW(fenetre_), &l, &h);
      gtk_widget_set_size_request(vue_, l, h);
    } else {
      // Lifts the size demanded when resizing was turned off; otherwise the window could not
      // shrink below it.
      gtk_widget_set_size_request(vue_, -1, -1);
    }
    gtk_window_set_resizable(GTK_WINDOW(fenetre_), oui);
  }
  void sansCadre() override { gtk_window_set_decorated(GTK_WINDOW(fenetre_), FALSE); }
  void garderDessus(bool oui) override { gtk_window_set_keep_above(GTK_WINDOW(fenetre_), oui); }
  void sansBarreDesTaches(bool oui) override { gtk_window_set_skip_taskbar_hint(GTK_WINDOW(fenetre_), oui); }
  void titre(const std::string& t) override { gtk_window_set_title(GTK_WINDOW(fenetre_), t.c_str()); }
  // The constructor realizes the window, so the X11 identifier exists before it is shown; 0 once
  // it is destroyed.
  uint64_t identifiant() override {
    GdkWindow* w = gtk_widget_get_window(fenetre_);
    return w ? uint64_t(GDK_WINDOW_XID(w)) : 0;
  }

  // Returns at once if the window is already destroyed, since its destroy signal would no longer
  // come to end the loop. A second call runs the loop again without showing the window again.
  void boucle() override {
    if (detruite_) return;
    if (!montree_) {
      montree_ = true;
      gtk_widget_show_all(fenetre_);
      gtk_widget_grab_focus(vue_);
    }
    enBoucle_ = true;
    gtk_main();
    enBoucle_ = false;
  }
  void fermer() override {
    // Comme WM_CLOSE posté : la destruction attend la fin de l'appel en cours.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer moi) -> gboolean {
          auto* f = static_cast<FenetreGtk*>(moi);
          // The window may have been destroyed between the post and this turn of the loop, for
          // instance by an earlier call to fermer.
          if (!f->detruite_) gtk_widget_destroy(f->fenetre_);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  // Stops the loop and leaves the window alive, so boucle can be entered again; outside the loop
  // it does nothing.
  void terminer() override {
    if (enBoucle_) gtk_main_quit();
  }
  // GLib accepts this from another thread; the callback runs in the thread of the main loop. The
  // copy on the heap is deleted by the last function, even if the source is removed before
  // running. Default priority puts it ahead of redraws.
  void reveiller(std::function<void()> rappel) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer r) -> gboolean {
          (*static_cast<std::function<void()>*>(r))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(rappel)),
        +[](gpointer r) { delete static_cast<std::function<void()>*>(r); });
  }

  static std::optional<Rectangle> ecranPrincipalGtk() { return rectangleDe(moniteurPrincipal()); }
  // GDK gives logical units, so both corners are scaled: x = 1920 and width 1920 at scale 2 span
  // 3840 to 7680.
  static std::optional<Rectangle> rectangleDe(GdkMonitor* m) {
    if (!m) return std::nullopt;
    GdkRectangle g{};
    gdk_monitor_get_geometry(m, &g);
    int e = std::max(1, gdk_monitor_get_scale_factor(m));
    return Rectangle{g.x * e, g.y * e, (g.x + g.width) * e, (g.y + g.height) * e};
  }

 private:
  WebKitWebView* vue() { return WEBKIT_WEB_VIEW(vue_); }

  // Cadre du gestionnaire de fenêtres autour de la zone cliente, pixels physiques.
  std::pair<int, int> bords() {
    // The frame's outer size minus the client size, both logical: 808 against 800 at scale 2 makes
    // 16 pixels. Without a frame the result is 0, and the floor at 0 covers sizes that disagree
    // for a moment.
    int l = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(fenetre_), &l, &h);
    GdkWindow* w = gtk_widget_get_window(fenetre_);
    if (!w) return {0, 0};
    GdkRectangle cadre{};
    gdk_window_get_frame_extents(w, &cadre);
    return {std::max(0, (cadre.width - l) * echelle_), std::max(0, (cadre.height - h) * echelle_)};
  }

  // Replaces the requested rectangle in rect_ with the one the window really has, frame included,
  // after a move or resize by the user or the window manager.
  void configure() {
    GdkWindow* w = gtk_widget_get_window(fenetre_);
    if (!w) return;
    GdkRectangle cadre{};
    gdk_window_get_frame_extents(w, &cadre);
    rect_ = {cadre.x * echelle_, cadre.y * echelle_, (cadre.x + cadre.width) * echelle_,
             (cadre.y + cadre.height) * echelle_};
  }

  // A message that is not a string still reaches the callback, as an empty text. The value belongs
  // to r and is not released here, unlike the string made from it.
  void message(WebKitJavascriptResult* r) {
    JSCValue* v = webkit_javascript_result_get_js_value(r);
    std::string texte;
    if (jsc_value_is_string(v)) {
      char* s = jsc_value_to_string(v);
      texte = s ? s : "";
      g_free(s);
    }
    if (surMessage_) surMessage_(texte);
  }

  // Lecture du presse-papiers permise aux seules pages du serveur (hôte et port) ;
  // le reste suit WebKit.
  gboolean permission(WebKitWebView* v, WebKitPermissionRequest* r) {
    // The address is read at each request, so the permission ends when the view navigates
    // elsewhere. TRUE tells WebKit the request has been answered.
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(r) &&
        pageDuServeur(webkit_web_view_get_uri(v), portPressePapier_)) {
      webkit_permission_request_allow(r);
      return TRUE;
    }
    return FALSE;
  }

  // Copies a cairo surface into tightly packed RGBA bytes. Pixel formats other than the two
  // handled here give std::nullopt.
  static std::optional<ImageRGBA> image(cairo_surface_t* s) {
    cairo_surface_t* img = cairo_surface_map_to_image(s, nullptr);
    if (!img) return std::nullopt;
    std::optional<ImageRGBA> r;
    if (cairo_image_surface_get_format(img) == CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_format(img) == CAIRO_FORMAT_RGB24) {
      bool alpha = cairo_image_surface_get_format(img) == CAIRO_FORMAT_ARGB32;
      cairo_surface_flush(img);
      int l = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
      // A row may be longer in memory than its pixels, so each one is located by the stride and
      // not by the width.
      int pas = cairo_image_surface_get_stride(img);
      const unsigned char* d = cairo_image_surface_get_data(img);
      r = ImageRGBA{l, h, {}};
      r->octets.reserve(size_t(l) * size_t(h) * 4);
      for (int y = 0; y < h; ++y) {
        const uint32_t* ligne = reinterpret_cast<const uint32_t*>(d + size_t(y) * size_t(pas));
        for (int x = 0; x < l; ++x) {
          uint32_t p = ligne[x];
          // ARGB prémultiplié, dans l'ordre de la machine.
          unsigned a = alpha ? p >> 24 : 255, rr = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
          // Undoes the premultiplication with rounding: alpha 128 and red 64 give (64 * 255 + 64)
          // / 128 = 128. Alpha 0 would divide by zero and 255 changes nothing, so both are
          // skipped.
          if (a > 0 && a < 255) {
            rr = std::min(255u, (rr * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
          }
          r->octets.insert(r->octets.end(), {uint8_t(rr), uint8_t(g), uint8_t(b), uint8_t(a)});
        }
      }
    }
    // The mapping has to be undone before the caller destroys s; by now the pixels have been
    // copied.
    cairo_surface_unmap_image(s, img);
    return r;
  }

  // Read once when the window is built, so each conversion in this object uses the same factor.
  const int echelle_;
  const int portPressePapier_;
  GtkWidget* fenetre_ = nullptr;
  GtkWidget* vue_ = nullptr;
  WebKitWebContext* contexte_ = nullptr;
  WebKitUserContentManager* contenu_ = nullptr;
  std::function<void(const std::string&)> surMessage_;
  // Outer rectangle in physical pixels, as last requested or as last reported by configure.
  Rectangle rect_;
  bool debogage_ = false;
  // Set by the destroy handler. From then on the view may no longer exist, while fenetre_ stays
  // valid through its own reference.
  bool detruite_ = false;
  bool enBoucle_ = false;
  bool montree_ = false;
};

}  // namespace

// Null when GTK cannot open an X11 display, so the caller must test the result.
std::unique_ptr<FenetreWeb> FenetresLinux::creer(const OptionsFenetreWeb& options) {
  if (!gtkPret()) return nullptr;
  return std::make_unique<FenetreGtk>(options);
}

std::optional<Rectangle> FenetresLinux::ecranPrincipal() {
  if (!gtkPret()) return std::nullopt;
  return FenetreGtk::ecranPrincipalGtk();
}

// Empty without a display. The order is GDK's, so the primary monitor is not necessarily first.
std::vector<Rectangle> FenetresLinux::ecrans() {
  std::vector<Rectangle> r;
  if (!gtkPret()) return r;
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0; d && i < gdk_display_get_n_monitors(d); ++i)
    if (auto e = FenetreGtk::rectangleDe(gdk_display_get_monitor(d, i))) r.push_back(*e);
  return r;
}

}  // namespace kyv::plateforme
