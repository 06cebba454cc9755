#include "tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>

#include "native.h"

namespace umbra::shell {
namespace {

namespace fs = std::filesystem;

// The indicator names its icon by file, so the default window icon is written (once per run)
// to a private folder of the user's runtime or cache directory.
Result<fs::path> writeIcon(GdkPixbuf* icon, const std::string& identifier) {
  const char* runtime = g_get_user_runtime_dir();
  const fs::path dir = fs::path(runtime ? runtime : g_get_user_cache_dir()) / identifier / "icons";
  std::error_code error;
  fs::create_directories(dir, error);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
  const auto file = dir / "tray.png";
  GError* gerror = nullptr;
  if (!gdk_pixbuf_save(icon, file.c_str(), "png", &gerror, nullptr)) {
    std::string message = gerror ? gerror->message : "unknown error";
    g_clear_error(&gerror);
    return Error{"the tray icon could not be written: " + message};
  }
  return file;
}

class IndicatorTray final : public Tray {
 public:
  explicit IndicatorTray(TraySpec spec) : spec_(std::move(spec)) {}
  ~IndicatorTray() override {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    stopRetry();
    for (GtkWidget* entry : entries_) g_signal_handlers_disconnect_by_data(entry, this);
    if (indicator_) {
      g_signal_handlers_disconnect_by_data(indicator_, this);
      g_object_unref(indicator_);
    }
  }
  IndicatorTray(const IndicatorTray&) = delete;
  IndicatorTray& operator=(const IndicatorTray&) = delete;

  bool shown() const override { return hostPresent_; }

  Status build(Shell& shell) {
    GdkPixbuf* icon = defaultWindowIcon(shell);
    if (icon == nullptr) return Error{"the program has no default window icon"};
    auto file = writeIcon(icon, shell.context().identity.identifier);
    if (!file) return Error{file.error()};
    id_ = shell.context().identity.identifier;
    iconFile_ = file.value();
    if (!makeIndicator()) return Error{"the tray icon could not be made"};
    watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
                              onHostAppeared, onHostVanished, this, nullptr);
    return {};
  }

 private:
  bool makeIndicator() {
    for (GtkWidget* entry : entries_) g_signal_handlers_disconnect_by_data(entry, this);
    entries_.clear();
    if (indicator_) {
      g_signal_handlers_disconnect_by_data(indicator_, this);
      g_object_unref(indicator_);
    }
    connected_ = false;
    // A fresh id each time: the icon given up may leave the bus only later, and must not take
    // the new icon's object path with it.
    const std::string id = made_++ == 0 ? id_ : id_ + "-" + std::to_string(made_);
    indicator_ =
        app_indicator_new_with_path(id.c_str(), iconFile_.stem().c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                    iconFile_.parent_path().c_str());
    if (indicator_ == nullptr) return false;
    g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(onConnectionChanged), this);
    app_indicator_set_title(indicator_, spec_.tooltip.c_str());
    app_indicator_set_menu(indicator_, buildMenu());
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return true;
  }
  // A tray host that comes after the icon was made (or comes back) gets a fresh icon: the
  // indicator does not always register again with a host that appears later.
  static void onHostAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<IndicatorTray*>(data);
    if (self->hostMissed_) self->makeIndicator();
    self->hostMissed_ = false;
    self->hostPresent_ = true;
    self->retries_ = 0;
    self->scheduleRetry(kFirstRetryMs);
  }
  static void onHostVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<IndicatorTray*>(data);
    self->hostPresent_ = false;
    self->hostMissed_ = true;
    self->stopRetry();
  }
  static void onConnectionChanged(AppIndicator*, gboolean connected, gpointer data) {
    auto* self = static_cast<IndicatorTray*>(data);
    self->connected_ = connected != FALSE;
    if (self->connected_) self->stopRetry();
  }

  // A tray host takes its bus name a moment before it accepts icons; an icon that registers in
  // that moment is refused and the indicator never asks again. So while the host is there and
  // the icon is not connected, a fresh icon is made after a growing pause, a few times.
  static constexpr guint kFirstRetryMs = 500;
  static constexpr int kMaxRetries = 5;
  void scheduleRetry(guint delayMs) {
    stopRetry();
    if (connected_ || retries_ >= kMaxRetries) return;
    retryDelayMs_ = delayMs;
    retry_ = g_timeout_add(delayMs, onRetry, this);
  }
  void stopRetry() {
    if (retry_ != 0) g_source_remove(retry_);
    retry_ = 0;
  }
  static gboolean onRetry(gpointer data) {
    auto* self = static_cast<IndicatorTray*>(data);
    self->retry_ = 0;
    if (self->connected_ || !self->hostPresent_) return G_SOURCE_REMOVE;
    ++self->retries_;
    self->makeIndicator();
    self->scheduleRetry(self->retryDelayMs_ * 2);
    return G_SOURCE_REMOVE;
  }
  static void activated(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<IndicatorTray*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "umbra-item-id"));
    if (id && self->spec_.onItem) self->spec_.onItem(id);
  }

  GtkMenu* buildMenu() {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : spec_.items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_name(entry, item.id.c_str());
      g_object_set_data_full(G_OBJECT(entry), "umbra-item-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(activated), this);
      entries_.push_back(entry);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
      gtk_widget_show(entry);
    }
    return GTK_MENU(menu);
  }

  TraySpec spec_;
  AppIndicator* indicator_ = nullptr;
  std::vector<GtkWidget*> entries_;  // owned by the indicator's menu
  guint watch_ = 0;
  bool hostPresent_ = false;
  bool hostMissed_ = false;
  bool connected_ = false;
  guint retry_ = 0;
  guint retryDelayMs_ = kFirstRetryMs;
  int retries_ = 0;
  int made_ = 0;
  std::string id_;
  fs::path iconFile_;
};

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(Shell& shell, TraySpec spec) {
  auto tray = std::make_unique<IndicatorTray>(std::move(spec));
  if (auto built = tray->build(shell); !built) return Error{built.error()};
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace umbra::shell
