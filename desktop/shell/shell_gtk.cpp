/*
 * Builds the context on a thread of its own, then drives a GTK application whose first activation
 * creates the web context, the window and the bridge, attaches the facilities, loads the page and
 * runs the setup hook. The shell object owns these parts and hands out its own address and those
 * of its members to GLib callbacks, the bridge and the scheme handler, so it is neither copied nor
 * moved and takes them down in a fixed order. Work from other threads enters through the default
 * main context. An ordinary end goes through `exit`, which detaches the facilities before the loop
 * quits; a relaunch replaces the process only after the shell object is destroyed.
 */
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include <glib-unix.h>

#include "bridge.h"
#include "bridge_webkit.h"
#include "core_facilities.h"
#include "downloads_webkit.h"
#include "gobject_ptr.h"
#include "position_webkit.h"
#include "native.h"
#include "scheme_webkit.h"
#include "shell.h"
#include "window_gtk.h"

namespace umbra::shell {

namespace {

constexpr std::size_t kStartupStack = std::size_t{8} * 1024 * 1024;

// Lives on the stack of `buildContextOnStartupThread`, which joins the thread before it reads
// `result`; no lock is needed because the join orders the write before the read.
struct StartupJob {
  const std::function<Result<Context>()>* make;
  std::optional<Result<Context>> result;
};

void* runStartupJob(void* data) {
  auto* job = static_cast<StartupJob*>(data);
  job->result.emplace((*job->make)());
  return nullptr;
}

// The function object belongs to the timer source, not to this call, so it can run again;
// `deleteTask` frees it when the source is destroyed.
gboolean runRepeatedTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_CONTINUE;
}

void deleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Takes ownership of the heap-allocated function from `runOnMain`, so it is freed after its single
// run.
gboolean runTask(gpointer data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
  return G_SOURCE_REMOVE;
}

// One trial run of the sandbox tool with the namespaces the engine asks for.
bool sandboxAvailable() {
  constexpr const char* kTool = "/usr/bin/bwrap";
  // Both tools must be present, otherwise the answer is no without starting a process.
  if (!g_file_test(kTool, G_FILE_TEST_IS_EXECUTABLE) ||
      !g_file_test("/usr/bin/xdg-dbus-proxy", G_FILE_TEST_IS_EXECUTABLE)) {
    return false;
  }
  const char* argv[] = {kTool,
                        "--ro-bind",
                        "/",
                        "/",
                        "--unshare-user-try",
                        "--unshare-pid",
                        "--unshare-ipc",
                        "--unshare-uts",
                        "--proc",
                        "/proc",
                        "--dev",
                        "/dev",
                        "true",
                        nullptr};
  gint status = -1;
  const gboolean ran = g_spawn_sync(
      nullptr, const_cast<gchar**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_SEARCH_PATH_FROM_ENVP),
      nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  // True only when the tool could be started and also exited with code 0; a refused namespace
  // makes it exit with an error and so counts as no sandbox.
  return ran && g_spawn_check_wait_status(status, nullptr);
}

// The host of `origin` (scheme://host[:port]), or empty when it has none.
std::string originHost(const std::string& origin) {
  const std::size_t start = origin.find("://");
  if (start == std::string::npos) return {};
  std::string host = origin.substr(start + 3);
  host = host.substr(0, host.find('/'));
  // An IPv6 host contains colons itself, so it is cut after its bracket: `[::1]:8443` gives
  // `[::1]`. Without a closing bracket, npos + 1 wraps to 0 and the result is empty.
  if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

}  // namespace

Context buildContextOnStartupThread(const std::function<Result<Context>()>& makeContext) {
  StartupJob job{&makeContext, std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  bool created = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kStartupStack) == 0 &&
                 pthread_create(&thread, &attr, runStartupJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  // An empty `result` means the thread stored nothing; it is tested first so that neither `ok()`
  // nor `error()` is reached through an empty optional.
  if (!job.result || !job.result->ok()) {
    std::fprintf(stderr, "fatal error: the generated context failed during creation: %s\n",
                 job.result ? job.result->error().c_str() : "no context");
    std::exit(1);
  }
  return std::move(*job.result).value();
}

class ShellImpl final : public Shell {
 public:
  ShellImpl(Context context, std::vector<std::unique_ptr<Facility>>& facilities, Hooks& hooks, std::string program)
      : context_(std::move(context)), facilities_(facilities), hooks_(hooks), program_(std::move(program)) {}
  // The order matters: timers go first so that no task meets a half-destroyed shell, and the
  // bridge is disconnected while the window that owns its content manager still exists. The
  // application's handlers carry a raw `this` and are cut last. `app_` is null when the display
  // could not be opened.
  ~ShellImpl() override {
    stopTimers();
    downloads_.reset();
    position_.reset();
    if (bridgeConnected_) disconnectBridge(bridgeContent_, &bridge_);
    window_.reset();
    if (app_) g_signal_handlers_disconnect_by_data(app_.get(), this);
  }
  ShellImpl(const ShellImpl&) = delete;
  ShellImpl& operator=(const ShellImpl&) = delete;

  const Context& context() const override { return context_; }
  // Null until `createMainWindow` has run, and for every label but that of the one window.
  Window* window(std::string_view label) override {
    return window_ && window_->label() == label ? window_.get() : nullptr;
  }
  Facility* facility(std::string_view name) override {
    for (auto& f : facilities_) {
      if (f->name() == name) return f.get();
    }
    return nullptr;
  }
  // The label is copied because the view may not outlive the call, and the window is looked up at
  // delivery, so a script that arrives after the window is gone is dropped.
  void evaluate(std::string_view label, std::string script) override {
    runOnMain([this, l = std::string(label), s = std::move(script)] {
      if (Window* w = window(l)) w->evaluate(s);
    });
  }
  // GLib runs the task at once, before this returns, when the caller already owns the default main
  // context; from another thread it is queued while the loop runs. Callers on the main thread must
  // therefore be ready for the task to run inside the call.
  void runOnMain(std::function<void()> task) override {
    g_main_context_invoke(nullptr, runTask, new std::function<void()>(std::move(task)));
  }
  void every(std::chrono::milliseconds interval, std::function<void()> task) override {
    // Intervals below 1 ms, zero and negative ones included, become 1 ms; a negative count would
    // otherwise turn into a huge unsigned delay.
    const auto ms = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(interval.count(), 1));
    timers_.push_back(g_timeout_add_full(G_PRIORITY_DEFAULT, ms, runRepeatedTask,
                                         new std::function<void()>(std::move(task)), deleteTask));
  }
  void exit(int code) override;
  Status relaunchable() const override {
    std::error_code error;
    // `program_` is empty when the link could not be read at start-up. The `error` argument keeps
    // the file test from throwing.
    if (program_.empty() || !std::filesystem::is_regular_file(program_, error)) {
      return Error{"the program's file is gone"};
    }
    if (access(program_.c_str(), X_OK) != 0) return Error{"the program's file may not be run"};
    return {};
  }
  // Only sets the flag and ends the loop; `run` gives up the bus name afterwards and
  // `Builder::run` starts the program again, both only if the exit code is still 0.
  void relaunch() override {
    relaunch_ = true;
    exit(0);
  }

  int run(char* argv0);

  // Public for the `native*` accessors and `defaultWindowIcon` at the end. Being declared first,
  // these three are destroyed after all the other members.
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> webContext_;
  GObjectPtr<GdkPixbuf> icon_;

 private:
  static void onActivate(GApplication*, gpointer data);
  static void onShutdown(GApplication*, gpointer data);
  static gboolean onSignal(gpointer data);
  Status start();
  Status createWebContext();
  void createMainWindow();
  void detachAll();
  // Clearing the list lets both `exit` and the destructor call this without removing an id twice.
  // A timer task may itself end up here: GLib keeps the running callback's data alive until it
  // returns.
  void stopTimers() {
    for (guint id : timers_) g_source_remove(id);
    timers_.clear();
  }
  std::vector<std::string> allowedOrigins() const;
  std::string policy() const;
  void fail(const std::string& detail);

  Context context_;
  // Refers to the builder's list, so the facilities outlive this object and are still there for
  // `detach`.
  std::vector<std::unique_ptr<Facility>>& facilities_;
  Hooks& hooks_;
  std::string program_;
  GObjectPtr<WebKitSettings> settings_;
  WebKitUserContentManager* bridgeContent_ = nullptr;  // the window's
  bool bridgeConnected_ = false;
  std::unique_ptr<GtkShellWindow> window_;
  // A member, not a local, because the scheme registration is given its address; it points into
  // `context_` for the assets.
  LocalOrigin origin_;
  std::vector<guint> timers_;
  std::unique_ptr<DownloadKeeper> downloads_;
  std::unique_ptr<PositionKeeper> position_;
  BridgeEndpoint bridge_;
  // Tells the first activation, which builds everything, from later ones, which only notify the
  // facilities.
  bool started_ = false;
  bool detached_ = false;
  bool relaunch_ = false;
  int exitCode_ = 0;

  // The sandbox trial runs while GTK opens the display; the web context waits for its answer.
  std::future<bool> sandbox_;

  friend class Builder;
};

std::vector<std::string> ShellImpl::allowedOrigins() const {
  std::vector<std::string> origins{context_.localOrigin()};
  if (context_.developmentUrl) origins.push_back(uriOrigin(context_.developmentUrl->c_str()));
  return origins;
}

// Hashes the scripts the shell brings into the page so that the policy can name them. A hash fits
// one exact text, so `pageScripts()` must return the same strings here, before any facility is
// attached, as it does later in `start`.
std::string ShellImpl::policy() const {
  std::vector<std::string> hashes{scriptHashSource(bridgePageScript()),
                                  scriptHashSource(bridgeRelayScript(allowedOrigins()))};
  for (const auto& f : facilities_) {
    for (const std::string& script : f->pageScripts()) hashes.push_back(scriptHashSource(script));
  }
  for (const std::string& script : context_.evaluatedScripts) hashes.push_back(scriptHashSource(script));
  return buildPolicy(context_.policy, hashes);
}

void ShellImpl::fail(const std::string& detail) {
  std::fprintf(stderr, "error while running %s: %s\n", context_.identity.productName.c_str(), detail.c_str());
  exitCode_ = 1;
  detached_ = true;  // nothing was attached that could need writing
  g_application_quit(G_APPLICATION(app_.get()));
}

// Reached from `exit` and again from the shutdown signal; the flag is set before the loop, so a
// second or nested call does nothing. Reverse order lets a facility detach while those attached
// before it are still in place.
void ShellImpl::detachAll() {
  if (detached_) return;
  detached_ = true;
  for (auto it = facilities_.rbegin(); it != facilities_.rend(); ++it) (*it)->detach(*this);
}

// Timers stop first so that no repeated task runs against a detached facility. Quitting only asks
// the loop to end: this call returns to its caller, and the shutdown handler then finds the
// detaching already done.
void ShellImpl::exit(int code) {
  exitCode_ = code;
  stopTimers();
  detachAll();
  g_application_quit(G_APPLICATION(app_.get()));
}

Status ShellImpl::createWebContext() {
  const std::string& id = context_.identity.identifier;
  g_autofree char* data = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  g_autoptr(WebKitWebsiteDataManager) manager = UMBRA_NEW_DATA_MANAGER(data, cache);
  // A page that idles in the tray all day: past a third of the limit the engine drops caches it
  // can rebuild (conservative relief), past half it collects harder; it never kills the page.
  g_autoptr(WebKitMemoryPressureSettings) pressure = nullptr;
  // With a limit of 0 `pressure` stays null and the engine keeps its own defaults.
  if (context_.webProcessMemoryLimitMB > 0) {
    pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, context_.webProcessMemoryLimitMB);
    webkit_memory_pressure_settings_set_poll_interval(pressure, 5.0);
  }
  // Both properties can be set only at construction, which is why the context is made with
  // `g_object_new` from objects prepared beforehand.
  webContext_.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                    "memory-pressure-settings", pressure, nullptr)));
  if (webContext_ == nullptr) return Error{"the browser engine is missing"};
  // The page's process runs in the engine's bubblewrap sandbox wherever the machine can make one
  // (a kernel without user namespaces for this user cannot: then the page would never start).
  if (sandbox_.valid() ? sandbox_.get() : sandboxAvailable()) {
    // Must come before the first page process is started, since the setting does not reach a
    // process that already runs. Taking the trial's answer above blocks until the trial has
    // finished.
    webkit_web_context_set_sandbox_enabled(webContext_.get(), TRUE);
  }
  webkit_web_context_set_cache_model(webContext_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Asking for the service's address starts the engine's network process now, while the window is
  // built, instead of at the page's first call to the service.
  if (const std::string host = originHost(context_.policy.apiOrigin); !host.empty()) {
    webkit_web_context_prefetch_dns(webContext_.get(), host.c_str());
  }
  origin_ = LocalOrigin{context_.localOrigin(), &context_.assets, policy()};
  registerLocalOrigin(webContext_.get(), context_.scheme, &origin_);
  downloads_ = std::make_unique<DownloadKeeper>(webContext_.get(), context_.localOrigin());

  settings_.reset(webkit_settings_new());
  webkit_settings_set_user_agent(settings_.get(), context_.window.userAgent.c_str());
  webkit_settings_set_enable_developer_extras(settings_.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings_.get(), context_.consoleToStdout ? TRUE : FALSE);
  // NEVER by default: measured under Xvfb, pages composited in software started sooner and the
  // process tree idled smaller than with ALWAYS (bench/host).
  webkit_settings_set_hardware_acceleration_policy(settings_.get(), context_.acceleratedCompositing
                                                                        ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                        : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return {};
}

// Needs the web context and `settings_` from `createWebContext`. The window comes before the
// bridge and the position keeper, which both use its web view.
void ShellImpl::createMainWindow() {
  WindowCallbacks callbacks;
  callbacks.pageLoad = hooks_.pageLoad;
  callbacks.windowEvent = hooks_.windowEvent;
  callbacks.closed = [this] { exit(0); };
  callbacks.quit = [this] { exit(0); };
  callbacks.productName = context_.identity.productName;
  callbacks.navigation.localOrigins = allowedOrigins();
  for (const std::string& origin : {context_.policy.siteOrigin, context_.policy.apiOrigin}) {
    // Either origin may be unset; an empty string must not enter the list of allowed frame
    // origins.
    if (!origin.empty()) callbacks.navigation.frameOrigins.push_back(origin);
  }
  for (const std::string& origin : context_.policy.extraOrigins) callbacks.navigation.frameOrigins.push_back(origin);
  window_ =
      std::make_unique<GtkShellWindow>(app_.get(), webContext_.get(), context_, settings_.get(), std::move(callbacks));
  if (icon_) gtk_window_set_icon(window_->gtkWindow(), icon_.get());
  // Filled completely before its address goes to `connectBridge`. Facilities are looked up by name
  // at each call through the lambda, not captured here.
  bridge_ = BridgeEndpoint{context_.window.label, window_->webView(), allowedOrigins(), &context_.permissions,
                           [this](std::string_view name) { return facility(name); }};
  connectBridge(window_->contentManager(), &bridge_);
  // Borrowed from the window; kept with the flag so that the destructor disconnects only a bridge
  // that was really connected.
  bridgeContent_ = window_->contentManager();
  bridgeConnected_ = true;
  position_ = std::make_unique<PositionKeeper>(webContext_.get(), window_->webView(), allowedOrigins(),
                                               PositionSource{context_.fixedPositionSource, context_.fixedPosition});
}

namespace {

// Returns a reference the caller owns, or null when no entry can be decoded; damaged entries are
// skipped. Widths 32, 128, 64 leave the 128 one, and on a tie the earlier entry stays.
GdkPixbuf* largestIcon(const AssetMap& icons) {
  GdkPixbuf* best = nullptr;
  for (const AssetEntry& entry : icons.entries()) {
    Result<std::vector<std::uint8_t>> png = decompress(entry.compressed);
    if (!png) continue;
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr || !gdk_pixbuf_loader_write(loader, png.value().data(), png.value().size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader, nullptr)) {
      continue;
    }
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    if (image != nullptr && (best == nullptr || gdk_pixbuf_get_width(image) > gdk_pixbuf_get_width(best))) {
      g_clear_object(&best);
      // The loader owns its pixbuf and is released at the end of each round, so the kept image
      // needs a reference of its own.
      best = GDK_PIXBUF(g_object_ref(image));
    }
  }
  return best;
}

}  // namespace

// Page scripts are added and facilities attached before the load, so the first page already gets
// the scripts and finds the facilities ready. The setup hook runs last, with the window shown; an
// error from it ends the program through `fail`.
Status ShellImpl::start() {
  icon_.reset(largestIcon(context_.icons));
  if (icon_) gtk_window_set_default_icon(icon_.get());
  if (Status made = createWebContext(); !made) return made;
  createMainWindow();
  Window& main = *window_;
  for (auto& f : facilities_) {
    for (const std::string& script : f->pageScripts()) main.addUserScript(script, ScriptWorld::Page);
    f->attach(*this, main);
  }
  // The page's process starts with the load; GTK maps and draws the window meanwhile.
  std::string start =
      context_.developmentUrl ? *context_.developmentUrl : context_.localOrigin() + context_.window.startPath;
  window_->load(start);
  main.show();
  if (hooks_.setup) {
    if (Status ready = hooks_.setup(*this); !ready) return ready;
  }
  return {};
}

// GApplication forwards the activation of a second process to this one, where it arrives as
// another `activate`. `started_` is set before `start()` so that an activation arriving meanwhile
// cannot build a second window.
void ShellImpl::onActivate(GApplication*, gpointer data) {
  auto* self = static_cast<ShellImpl*>(data);
  if (self->started_) {
    for (auto& f : self->facilities_) f->secondLaunch(*self);
    return;
  }
  self->started_ = true;
  if (Status started = self->start(); !started) self->fail(started.error());
}

// Covers a loop that ends without `exit`, so the facilities are detached then too.
void ShellImpl::onShutdown(GApplication*, gpointer data) { static_cast<ShellImpl*>(data)->detachAll(); }

// Runs from the main loop, not in signal context, so the full `exit` path may be used. The source
// is kept because `run` removes it by id after the loop.
gboolean ShellImpl::onSignal(gpointer data) {
  static_cast<ShellImpl*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

namespace {

// A relaunched process must not find this one still owning the bus name, or it would hand over
// to it and end; the name is given up explicitly before the program is started again.
void releaseBusName(GApplication* app, const std::string& name) {
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (bus == nullptr) return;
  // Waits at most 2000 ms and ignores a failure: the relaunch goes ahead in any case.
  [[maybe_unused]] g_autoptr(GVariant) released = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace

int ShellImpl::run(char* argv0) {
  // The destructor of this future waits for the trial, so even the early return below does not
  // leave the thread behind.
  sandbox_ = std::async(std::launch::async, sandboxAvailable);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running %s: cannot open the display\n", context_.identity.productName.c_str());
    return 1;
  }
  g_set_application_name(context_.identity.productName.c_str());
  app_.reset(gtk_application_new(context_.identity.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(app_.get(), "shutdown", G_CALLBACK(onShutdown), this);
  guint term = g_unix_signal_add(SIGTERM, onSignal, this);
  guint interrupt = g_unix_signal_add(SIGINT, onSignal, this);
  // Only the program's name is passed on, so GApplication does not try to parse the program's own
  // arguments.
  char* args[] = {argv0, nullptr};
  // Blocks until the application ends. In a second process it returns after handing over, without
  // `activate` having run here, so no window is built.
  int status = g_application_run(G_APPLICATION(app_.get()), 1, args);
  g_source_remove(term);
  g_source_remove(interrupt);
  // A code already set by `exit` or `fail` wins; GApplication's status counts only when that code
  // is 0.
  if (status != 0 && exitCode_ == 0) exitCode_ = status;
  if (relaunch_ && exitCode_ == 0) releaseBusName(G_APPLICATION(app_.get()), context_.identity.identifier);
  return exitCode_;
}

Builder::Builder() = default;
Builder::~Builder() = default;

// The order of these calls is the order of attaching, and of the name lookup, where the first
// match wins.
Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::hooks(Hooks hooks) {
  hooks_ = std::move(hooks);
  return *this;
}

int Builder::run(int argc, char** argv, std::function<Result<Context>()> makeContext) {
  (void)argc;
  // The program's path as it is now: an update install swaps the install folder, after which
  // /proc/self/exe names the old, removed file while this path names the new version.
  std::error_code noPath;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", noPath).string();
  Context context = buildContextOnStartupThread(makeContext);
  bool relaunch = false;
  int code = 0;
  {
    // The inner scope destroys the shell, and with it the window and web context, before `execv`,
    // which would run no destructors. That is why `relaunch_` is copied out first.
    ShellImpl shell(std::move(context), facilities_, hooks_, program);
    code = shell.run(argv[0]);
    relaunch = shell.relaunch_ && code == 0;
  }
  if (relaunch) {
    // Returns only on failure, so the lines below are the error path. The new program gets the
    // same arguments, in the same process id.
    execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv);
    std::perror("relaunch");
    return 1;
  }
  return code;
}

// These casts require the shell that `Builder::run` creates. The pointers stay owned by it; the
// web context is null before `createWebContext`, and the icon is null when none could be decoded.
GtkApplication* nativeApplication(Shell& shell) { return static_cast<ShellImpl&>(shell).app_.get(); }
WebKitWebContext* nativeWebContext(Shell& shell) { return static_cast<ShellImpl&>(shell).webContext_.get(); }
GdkPixbuf* defaultWindowIcon(Shell& shell) { return static_cast<ShellImpl&>(shell).icon_.get(); }

}  // namespace umbra::shell
