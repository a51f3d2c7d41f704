// Faux service de notifications du bureau (org.freedesktop.Notifications) sur
// GDBus, sur le bus de session donné, servi par un fil à lui : il note
// chaque Notify et peut jouer le clic d'une bulle (ActionInvoked "default").
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kyv::test {

// Plays the desktop notification daemon on a given bus so that tests can read the bubbles shown
// and simulate a click. The constructor starts a thread that connects, exports the object, asks
// for the well-known name, then runs a GLib loop in which appel() records incoming bubbles. The
// constructor returns once that setup has ended, whether it succeeded or not, so check nomPris()
// before relying on the fake. The bubbles and the two flags are shared with the test under mu_,
// and cv_ signals both the end of the setup and new bubbles.
class FauxNotifications {
 public:
  struct Bulle {
    guint32 id = 0;
    std::string appli, titre, texte;
    std::vector<std::string> actions;
    bool image = false;
  };

  explicit FauxNotifications(const std::string& adresseBus) {
    // Started in the body because fil_ is declared first: from an initialiser, the thread could
    // use mu_ and cv_ before they are built. The address is copied, as the thread may outlive the
    // caller's string.
    fil_ = std::thread([this, adresseBus] { servir(adresseBus); });
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [this] { return pret_; });
  }
  ~FauxNotifications() {
    if (boucle_) g_main_loop_quit(boucle_);
    // The thread uses mu_, cv_ and bulles_, so it must have ended before the members are
    // destroyed.
    fil_.join();
  }

  bool nomPris() {
    std::lock_guard<std::mutex> g(mu_);
    return nomPris_;
  }
  // Attend au plus 5 s la n-ième bulle.
  bool attendre(size_t n) {
    std::unique_lock<std::mutex> l(mu_);
    // n counts all bubbles since construction, not new ones: after one bubble, attendre(1) returns
    // at once and attendre(2) waits for another.
    return cv_.wait_for(l, std::chrono::seconds(5), [&] { return bulles_.size() >= n; });
  }
  std::vector<Bulle> bulles() {
    std::lock_guard<std::mutex> g(mu_);
    return bulles_;
  }
  // Le clic de la bulle `id`.
  void cliquer(guint32 id) {
    // With no destination given, the signal is broadcast to the subscribers on the bus. Needs a
    // successful connection, and an id taken from bulles().
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, "default"), nullptr);
    // Pushes the signal out of the send queue before returning, so the test need not wait for it
    // to leave.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  // GDBus checks incoming arguments against these types before calling appel(), so they must stay
  // in step with the format string that unpacks Notify there.
  static constexpr const char* interfaceXml =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
      "<arg type='u' direction='out'/></method>"
      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
      "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
      "</interface></node>";

  void servir(const std::string& adresse) {
    GMainContext* ctx = g_main_context_new();
    // GDBus delivers method calls in the context that is the thread default when the object is
    // registered. Pushed first, this one makes appel() run on this thread, inside boucle_.
    g_main_context_push_thread_default(ctx);
    boucle_ = g_main_loop_new(ctx, FALSE);
    // A private connection, not the process's shared one, so the fake and the code under test
    // remain two separate bus clients. It is null when the connection fails.
    bus_ = g_dbus_connection_new_for_address_sync(
        adresse.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interfaceXml, nullptr);
      static const GDBusInterfaceVTable vtable = {&FauxNotifications::appel, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      // The registration keeps its own reference to the interface description, so the parsed node
      // can go now.
      g_dbus_node_info_unref(info);
      // The name is requested after the object is registered, so a client that sees the name finds
      // the object behind it. Flag 4 means do not queue: if another service holds the name, the
      // request fails at once. Reply 1 means this connection became the owner.
      GVariant* r = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
      guint32 rep = 0;
      if (r) {
        g_variant_get(r, "(u)", &rep);
        g_variant_unref(r);
      }
      std::lock_guard<std::mutex> g(mu_);
      nomPris_ = rep == 1;
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      // Set even when the connection failed, otherwise the constructor would wait forever.
      pret_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(boucle_);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_main_loop_unref(boucle_);
    // Must undo the push on this same thread, before the context is released.
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  static void appel(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode,
                    GVariant* params, GDBusMethodInvocation* invocation, gpointer d) {
    auto* self = static_cast<FauxNotifications*>(d);
    if (g_strcmp0(methode, "GetCapabilities") == 0) {
      const gchar* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
      return;
    }
    Bulle b;
    const gchar *appli, *icone, *titre, *texte;
    guint32 remplace;
    GVariantIter* actions;
    GVariant* indices;
    gint32 delai;
    // The strings taken with & point into params and are copied into the bubble below. The actions
    // iterator and the hints are ours to release. The replaced id is not used, so a replacement
    // request is recorded as one more bubble.
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &appli, &remplace, &icone, &titre, &texte, &actions,
                  &indices, &delai);
    b.appli = appli;
    b.titre = titre;
    b.texte = texte;
    const gchar* a;
    while (g_variant_iter_loop(actions, "&s", &a)) b.actions.push_back(a);
    g_variant_iter_free(actions);
    // The expected type is part of the lookup: an image-data hint of another type gives null and
    // counts as no image.
    GVariant* image = g_variant_lookup_value(indices, "image-data", G_VARIANT_TYPE("(iiibiiay)"));
    b.image = image != nullptr;
    if (image) g_variant_unref(image);
    g_variant_unref(indices);
    {
      std::lock_guard<std::mutex> g(self->mu_);
      // Numbered under the lock from the list size: the first bubble gets 1, the second 2, and
      // never 0, which Notify uses to mean no bubble to replace.
      b.id = static_cast<guint32>(self->bulles_.size() + 1);
      self->bulles_.push_back(b);
    }
    self->cv_.notify_all();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", b.id));
  }

  std::thread fil_;
  GMainLoop* boucle_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool pret_ = false, nomPris_ = false;
  std::vector<Bulle> bulles_;
};

}  // namespace kyv::test
