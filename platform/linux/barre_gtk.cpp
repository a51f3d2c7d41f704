// Icône près de l'horloge sous Linux : un fil à lui avec sa boucle GTK (rien
// d'autre du serveur n'emploie GTK). Ayatana AppIndicator pour les hôtes
// StatusNotifier, et son repli, gardé ici, sur une icône XEmbed pour les
// zones de notification X11. Les bulles sont des notifications du bureau
// (org.freedesktop.Notifications, par GDBus).
#include <X11/Xlib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/image_icone.h"
#include "platform/linux/linux.h"

// GtkStatusIcon est déprécié, mais c'est la seule icône XEmbed de GTK 3.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace kyv::plateforme {

namespace {

constexpr const char* nomNotifications = "org.freedesktop.Notifications";
constexpr const char* cheminNotifications = "/org/freedesktop/Notifications";

GdkPixbuf* pixbufIcone(int taille) {
  auto* px = new std::vector<uint8_t>(imageIcone(taille));
  return gdk_pixbuf_new_from_data(
      px->data(), GDK_COLORSPACE_RGB, TRUE, 8, taille, taille, taille * 4,
      [](guchar*, gpointer d) { delete static_cast<std::vector<uint8_t>*>(d); }, px);
}

// L'indicateur dont le repli (aucun hôte StatusNotifier) est une icône XEmbed
// tenue ici, pour en suivre l'incrustation et les clics.
struct Indicateur {
  AppIndicator parent;
};
struct ClasseIndicateur {
  AppIndicatorClass parent;
};

// L'affichage du fil de l'icône perdu : GDK quitterait le processus (_exit(1)),
// or le serveur doit survivre à son bureau. La boucle du fil de l'icône
// s'arrête là, pour de bon ; les autres connexions X gardent leur gestionnaire.
Display* affichageIcone = nullptr;
XIOErrorHandler gestionnaireGdk = nullptr;
std::function<void()> surAffichagePerdu;

int erreurES(Display* d) {
  if (d == affichageIcone) return 0;
  return gestionnaireGdk ? gestionnaireGdk(d) : 0;
}

void affichagePerdu(Display*, void*) {
  if (surAffichagePerdu) surAffichagePerdu();
  // Rendre la main à Xlib libère l'affichage (fermé pour de bon) ; la boucle finit ensuite.
  gtk_main_quit();
}

GtkStatusIcon* repli(AppIndicator* indicateur);
void finRepli(AppIndicator* indicateur, GtkStatusIcon* icone);

GType typeIndicateur() {
  static GType t = g_type_register_static_simple(
      APP_INDICATOR_TYPE, "KyvIndicateur", sizeof(ClasseIndicateur),
      [](gpointer classe, gpointer) {
        auto* c = static_cast<AppIndicatorClass*>(classe);
        c->fallback = repli;
        c->unfallback = finRepli;
      },
      sizeof(Indicateur), nullptr, static_cast<GTypeFlags>(0));
  return t;
}

}  // namespace

struct BarreGtk::Interne {
  Rappels rappels;
  DonneesIcone donnees;  // fil de l'icône seul
  GtkWidget* menu = nullptr;
  GtkWidget* elementOuvrir = nullptr;
  GtkWidget* elementQuitter = nullptr;
  GdkPixbuf* petite = nullptr;
  AppIndicator* indicateur = nullptr;
  GtkStatusIcon* xembed = nullptr;
  bool retiree = false;
  std::string dossierImage;

  GDBusConnection* bus = nullptr;  // nul : pas de bus de session, pas de bulles
  std::mutex muBulles;
  std::set<guint32> bulles;  // nos notifications, pour leur clic
  std::vector<uint8_t> grande = imageIcone(64);

  // Sur le fil de l'icône, plus tard, même quand on y est déjà : aucun rappel
  // ne part de l'intérieur d'un appel (l'appelant tient le verrou de l'icône).
  void surFil(std::function<void()> f) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          (*static_cast<std::function<void()>*>(d))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(f)),
        [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
  }

  void construireMenu() {
    menu = gtk_menu_new();
    elementOuvrir = gtk_menu_item_new_with_label("");
    elementQuitter = gtk_menu_item_new_with_label("");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), elementOuvrir);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), elementQuitter);
    auto commande = [](GtkMenuItem*, gpointer d) {
      auto* self = static_cast<Interne*>(g_object_get_data(G_OBJECT(d), "kyv"));
      int c = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "commande"));
      if (self && self->rappels.commande) self->rappels.commande(c);
    };
    for (auto [e, c] :
         {std::pair{elementOuvrir, Barre::commandeOuvrir}, {elementQuitter, Barre::commandeQuitter}}) {
      g_object_set_data(G_OBJECT(e), "kyv", this);
      g_object_set_data(G_OBJECT(e), "commande", GINT_TO_POINTER(c));
      g_signal_connect(e, "activate", G_CALLBACK(+commande), e);
    }
    gtk_widget_show_all(menu);
  }

  // L'image de l'indicateur : un fichier, seul moyen de la passer à un hôte StatusNotifier.
  void poserImage() {
    std::string d = dossierExecution();
    if (d.empty()) return;
    dossierImage = d + "/kyv-icone-" + std::to_string(::getpid());
    g_mkdir_with_parents(dossierImage.c_str(), 0700);
    GdkPixbuf* p = pixbufIcone(64);
    gdk_pixbuf_save(p, (dossierImage + "/kyv-icone.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(p);
  }

  void ajouter(const DonneesIcone& d) {
    donnees = d;
    retiree = false;
    gtk_menu_item_set_label(GTK_MENU_ITEM(elementOuvrir), d.menuOuvrir.c_str());
    gtk_menu_item_set_label(GTK_MENU_ITEM(elementQuitter), d.menuQuitter.c_str());
    if (!indicateur) {
      indicateur = static_cast<AppIndicator*>(g_object_new(typeIndicateur(), "id", "kyv", "category",
                                                           "ApplicationStatus", "icon-name", "kyv-icone",
                                                           "icon-theme-path", dossierImage.c_str(), nullptr));
      g_object_set_data(G_OBJECT(indicateur), "kyv", this);
      app_indicator_set_menu(indicateur, GTK_MENU(menu));
      // Le clic du milieu d'un hôte StatusNotifier ouvre la fenêtre.
      app_indicator_set_secondary_activate_target(indicateur, elementOuvrir);
      g_signal_connect(indicateur, "connection-changed",
                       G_CALLBACK(+[](AppIndicator*, gboolean c, gpointer s) {
                         auto* self = static_cast<Interne*>(s);
                         if (self->rappels.etat)
                           self->rappels.etat(c, c ? "hôte StatusNotifier" : "hôte StatusNotifier absent");
                       }),
                       this);
    }
    app_indicator_set_title(indicateur, d.bulle.c_str());
    app_indicator_set_status(indicateur, APP_INDICATOR_STATUS_ACTIVE);
    if (xembed) {
      gtk_status_icon_set_title(xembed, d.bulle.c_str());
      gtk_status_icon_set_tooltip_text(xembed, d.bulle.c_str());
      gtk_status_icon_set_visible(xembed, TRUE);
    }
  }

  void supprimer() {
    retiree = true;
    if (indicateur) app_indicator_set_status(indicateur, APP_INDICATOR_STATUS_PASSIVE);
    if (xembed) gtk_status_icon_set_visible(xembed, FALSE);
  }

  GtkStatusIcon* creerXembed() {
    GtkStatusIcon* s = gtk_status_icon_new_from_pixbuf(petite);
    gtk_status_icon_set_name(s, "kyv");
    gtk_status_icon_set_title(s, donnees.bulle.c_str());
    gtk_status_icon_set_tooltip_text(s, donnees.bulle.c_str());
    // Clic gauche (et double clic) : la fenêtre ; clic droit : le menu.
    g_signal_connect(s, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer d) {
                       auto* self = static_cast<Interne*>(d);
                       if (self->rappels.commande) self->rappels.commande(Barre::commandeOuvrir);
                     }),
                     this);
    g_signal_connect(s, "popup-menu",
                     G_CALLBACK(+[](GtkStatusIcon* i, guint bouton, guint temps, gpointer d) {
                       auto* self = static_cast<Interne*>(d);
                       gtk_menu_popup(GTK_MENU(self->menu), nullptr, nullptr, gtk_status_icon_position_menu,
                                      i, bouton, temps);
                     }),
                     this);
    g_signal_connect(s, "notify::embedded", G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer d) {
                       auto* self = static_cast<Interne*>(d);
                       const bool dedans = gtk_status_icon_is_embedded(GTK_STATUS_ICON(o));
                       if (self->rappels.etat)
                         self->rappels.etat(dedans, dedans ? "zone XEmbed" : "zone XEmbed absente");
                     }),
                     this);
    gtk_status_icon_set_visible(s, !retiree);
    xembed = s;
    return s;
  }

  void finXembed(GtkStatusIcon* s) {
    g_signal_handlers_disconnect_by_data(s, this);
    gtk_status_icon_set_visible(s, FALSE);
    if (xembed == s) xembed = nullptr;
    g_object_unref(s);
  }

  // Le clic d'une de nos bulles.
  static void surSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* params, gpointer d) {
    auto* self = static_cast<Interne*>(d);
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0) {
      const gchar* action = nullptr;
      g_variant_get(params, "(u&s)", &id, &action);
      bool nous = false;
      {
        std::lock_guard<std::mutex> g(self->muBulles);
        nous = self->bulles.count(id) > 0;
      }
      if (nous && g_strcmp0(action, "default") == 0 && self->rappels.commande)
        self->rappels.commande(Barre::commandeOuvrir);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0) {
      guint32 raison = 0;
      g_variant_get(params, "(uu)", &id, &raison);
      std::lock_guard<std::mutex> g(self->muBulles);
      self->bulles.erase(id);
    }
  }
};

namespace {

GtkStatusIcon* repli(AppIndicator* indicateur) {
  auto* self = static_cast<BarreGtk::Interne*>(g_object_get_data(G_OBJECT(indicateur), "kyv"));
  return self ? self->creerXembed() : nullptr;
}

void finRepli(AppIndicator* indicateur, GtkStatusIcon* icone) {
  auto* self = static_cast<BarreGtk::Interne*>(g_object_get_data(G_OBJECT(indicateur), "kyv"));
  if (self && icone) self->finXembed(icone);
}

}  // namespace

uintptr_t BarreGtk::demarrer(Rappels rappels, std::string& erreur) {
  if (i_) {
    erreur = "icône déjà lancée";
    return 0;
  }
  auto* i = new Interne();  // vit autant que le processus, comme son fil
  i->rappels = std::move(rappels);
  std::promise<std::string> pret;
  auto attente = pret.get_future();
  try {
    std::thread([i, &pret] {
      if (!gtk_init_check(nullptr, nullptr)) {
        const char* d = std::getenv("DISPLAY");
        pret.set_value(std::string("aucun affichage graphique (DISPLAY « ") + (d ? d : "") + " »)");
        return;
      }
      if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        affichageIcone = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        surAffichagePerdu = [i] {
          if (i->rappels.etat) i->rappels.etat(false, "affichage perdu");
        };
        gestionnaireGdk = XSetIOErrorHandler(erreurES);
        XSetIOErrorExitHandler(affichageIcone, affichagePerdu, nullptr);
      }
      i->petite = pixbufIcone(22);
      i->construireMenu();
      i->poserImage();
      GError* e = nullptr;
      i->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
      if (e) g_error_free(e);
      // Le bus de session qui s'en va ne doit pas emporter le serveur (SIGTERM par défaut).
      if (i->bus) g_dbus_connection_set_exit_on_close(i->bus, FALSE);
      if (i->bus)
        g_dbus_connection_signal_subscribe(i->bus, nullptr, nomNotifications, nullptr, cheminNotifications,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Interne::surSignal, i,
                                           nullptr);
      pret.set_value("");
      gtk_main();
    }).detach();
  } catch (const std::system_error& e) {
    delete i;
    erreur = e.what();
    return 0;
  }
  erreur = attente.get();
  if (!erreur.empty()) {
    delete i;  // son fil n'y touche plus après l'avoir dit
    return 0;
  }
  i_ = i;
  return reinterpret_cast<uintptr_t>(i);
}

Barre::Ajout BarreGtk::ajouter(const DonneesIcone& d, std::string& erreur) {
  if (!i_) {
    erreur = "icône non lancée";
    return Ajout::refuse;
  }
  Interne* i = i_;
  i->surFil([i, d] { i->ajouter(d); });
  return Ajout::enAttente;
}

bool BarreGtk::modifier(const DonneesIcone& d, std::string& erreur) {
  Interne* i = i_;
  if (!i || !i->bus) {
    erreur = "aucun bus de session";
    return false;
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", d.menuOuvrir.c_str());
  GVariantBuilder indices;
  g_variant_builder_init(&indices, G_VARIANT_TYPE("a{sv}"));
  if (d.drapeauxInfo & DonneesIcone::niifGrandeIcone) {
    GVariant* octets = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, i->grande.data(), i->grande.size(), 1);
    g_variant_builder_add(&indices, "{sv}", "image-data",
                          g_variant_new("(iiibii@ay)", 64, 64, 64 * 4, TRUE, 8, 4, octets));
  }
  const std::string appli = d.menuOuvrir.size() > 7 ? d.menuOuvrir.substr(7) : "SOLK";  // "Ouvrir " + titre
  GError* e = nullptr;
  GVariant* r =
      g_dbus_connection_call_sync(i->bus, nomNotifications, cheminNotifications, nomNotifications, "Notify",
                                  g_variant_new("(susssasa{sv}i)", appli.c_str(), 0u, "", d.titreInfo.c_str(),
                                                d.info.c_str(), &actions, &indices, -1),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, &e);
  if (!r) {
    erreur = e ? e->message : "sans réponse";
    if (e) g_error_free(e);
    return false;
  }
  guint32 id = 0;
  g_variant_get(r, "(u)", &id);
  g_variant_unref(r);
  std::lock_guard<std::mutex> g(i->muBulles);
  i->bulles.insert(id);
  return true;
}

void BarreGtk::supprimer(const DonneesIcone&) {
  if (!i_) return;
  Interne* i = i_;
  i->surFil([i] { i->supprimer(); });
}

}  // namespace kyv::plateforme

G_GNUC_END_IGNORE_DEPRECATIONS
