/*
 * Shows desktop notifications over the session bus, both for bridge calls and for the page's own
 * web notifications. Either kind passes through parseNotification and show; the service answers
 * later in onShown, which files the notification under an id of our own and settles the reply if
 * there is one. The service's signals are matched against that table to bring the window forward
 * or drop an entry. attach must run first, because it opens the bus connection and fills the state
 * the other methods read.
 */
#include "notify.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "native.h"

namespace umbra::shell {
namespace {

// The text limits count UTF-8 bytes, so fewer characters fit when the text is not plain ASCII.
constexpr std::size_t kMaxTitle = 256;
constexpr std::size_t kMaxBody = 2048;
constexpr std::size_t kMaxBatch = 50;
constexpr int kCallTimeoutMs = 5000;
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Shortens without leaving half a character: after the cut, trailing continuation bytes go first
// and then the lead byte they belonged to. With limit 4, the five bytes of `abcé` are cut to `abc`
// plus a lone lead byte, which is removed too, leaving `abc`.
std::string capped(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  text.resize(limit);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

// The icon as the notification service's "image-data" hint: (iiibiiay).
GVariant* imageData(GdkPixbuf* icon) {
  const int width = gdk_pixbuf_get_width(icon);
  const int height = gdk_pixbuf_get_height(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  const int channels = gdk_pixbuf_get_n_channels(icon);
  // The last row need not be padded to the full stride, so it counts only its pixels. With width
  // 3, height 2, 3 channels and stride 12 this gives 12 + 9 = 21 bytes; 24 could read past the
  // buffer.
  const gsize length = static_cast<gsize>(stride) * static_cast<gsize>(height - 1) +
                       static_cast<gsize>(width) * static_cast<gsize>(channels);
  // Copies the pixels into a floating variant, which the tuple below takes over through `@ay`.
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(icon), length, 1);
  return g_variant_new("(iiibii@ay)", width, height, stride, gdk_pixbuf_get_has_alpha(icon),
                       gdk_pixbuf_get_bits_per_sample(icon), channels, pixels);
}

}  // namespace

// Held by shared_ptr because a Notify call can still be in flight when the facility goes; its
// Pending keeps the state alive until the answer comes.
struct NotificationFacility::State {
  Shell* shell = nullptr;
  std::string windowLabel;
  std::string localOrigin;
  std::string appName;
  std::string desktopEntry;  // lets the desktop group the notifications under the program
  GObjectPtr<GdkPixbuf> icon;
  GObjectPtr<GDBusConnection> bus;
  guint actionSignal = 0;
  guint closedSignal = 0;
  // Cleared by detach and by the destructor; onShown then no longer records a notification.
  bool alive = true;
  // The page sees these ids, not the service's. One is used up only when the service has accepted
  // a notification.
  std::int64_t nextId = 1;
  // Shown and not yet closed: our id -> the service's id.
  std::map<std::int64_t, std::uint32_t> active;

  // Searches by value, since the table is keyed by our id while the signals carry the service's.
  // An unknown id removes nothing.
  void forget(std::uint32_t serviceId) {
    std::erase_if(active, [serviceId](const auto& entry) { return entry.second == serviceId; });
  }
  // The service's signals may concern other programs' notifications, so an id counts only if it is
  // in the table.
  bool ours(std::uint32_t serviceId) const {
    return std::ranges::any_of(active, [serviceId](const auto& entry) { return entry.second == serviceId; });
  }
  // Runs twice in a normal exit, from detach and then from the destructor; the zeroed ids make the
  // second run do nothing.
  void unsubscribe() {
    if (!bus) return;
    if (actionSignal != 0) g_dbus_connection_signal_unsubscribe(bus.get(), actionSignal);
    if (closedSignal != 0) g_dbus_connection_signal_unsubscribe(bus.get(), closedSignal);
    actionSignal = closedSignal = 0;
  }
};

// Text that is too long is shortened, not refused. A missing or null body becomes empty, while a
// body of another type is an error.
Result<NotificationText> parseNotification(const nlohmann::json& args) {
  // `contains` has to come before the lookup: on a const JSON object, operator[] with a missing
  // key is undefined behaviour.
  if (!args.is_object() || !args.contains("title")) return Error{"title must be non-empty text"};
  const nlohmann::json& title = args["title"];
  if (!title.is_string() || title.get_ref<const std::string&>().empty()) return Error{"title must be non-empty text"};
  NotificationText text{capped(title.get<std::string>(), kMaxTitle), ""};
  if (args.contains("body") && !args["body"].is_null()) {
    const nlohmann::json& body = args["body"];
    if (!body.is_string()) return Error{"body must be text"};
    text.body = capped(body.get<std::string>(), kMaxBody);
  }
  return text;
}

namespace {

// The page's own `new Notification(...)`: shown like a bridge call.
gboolean onShowNotification(WebKitWebView* /*view*/, WebKitNotification* notification, gpointer data) {
  auto* facility = static_cast<NotificationFacility*>(data);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  // A null title turns into an empty one, which parseNotification refuses, so nothing is shown for
  // it.
  auto text = parseNotification({{"title", title ? title : ""}, {"body", body ? body : ""}});
  if (text) facility->showFromPage(std::move(text.value()));
  // Tells WebKit that the notification is dealt with, also when its text was refused, so WebKit
  // does not show one itself.
  return TRUE;
}

// Notification permission is granted to the local origin only; every other request is denied.
gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  // FALSE passes other kinds of request on; WebKit denies a request that no handler takes.
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  const auto* origin = static_cast<const std::string*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string page = uri ? uri : "";
  // The added slash ends the origin, so a longer port or host name that merely begins with the
  // same text does not match.
  if (page.rfind(*origin + "/", 0) == 0) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// Runs on the context's signal and once directly from attach, so the grant does not depend on the
// signal still being to come.
void onInitializePermissions(WebKitWebContext* context, gpointer data) {
  const auto* origin = static_cast<const std::string*>(data);
  WebKitSecurityOrigin* local = webkit_security_origin_new_for_uri((*origin + "/").c_str());
  GList* allowed = g_list_append(nullptr, local);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // Frees only the list cells; the origin in it needs its own unref.
  g_list_free(allowed);
  webkit_security_origin_unref(local);
}

}  // namespace

namespace {

// What a Notify call carries until its answer arrives. A null `reply` means that nobody waits for
// the outcome, as with the page's own notifications and batch items.
struct Pending {
  std::shared_ptr<NotificationFacility::State> state;
  std::shared_ptr<Reply> reply;
};

struct Probe {
  std::function<void(bool)> then;
};

void onShown(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the object that show released into the call, so every return below frees it.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer == nullptr) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    if (pending->reply) pending->reply->reject("no notification service answered: " + message);
    return;
  }
  std::uint32_t serviceId = 0;
  g_variant_get(answer, "(u)", &serviceId);
  g_variant_unref(answer);
  auto& state = *pending->state;
  // A reply still waiting here is dropped unanswered, which rejects the page's promise.
  if (!state.alive) return;
  const auto id = state.nextId++;
  state.active[id] = serviceId;
  if (pending->reply) pending->reply->resolve(id);
}

void onProbed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
  // The error is not asked for, because only whether an answer came matters.
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (answer != nullptr) g_variant_unref(answer);
  probe->then(answer != nullptr);
}

// The desktop's signals: a click on a notification (its default action) brings the window
// forward; a closed one is forgotten.
void onActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer data) {
  auto* state = static_cast<NotificationFacility::State*>(data);
  std::uint32_t serviceId = 0;
  const gchar* action = nullptr;
  // `&s` borrows the string from `parameters`, so `action` must not be freed or kept after the
  // handler returns.
  g_variant_get(parameters, "(u&s)", &serviceId, &action);
  // `default` is the key under which show registers its one action.
  if (!state->ours(serviceId) || g_strcmp0(action, "default") != 0 || state->shell == nullptr) return;
  // The window is looked up by label at each click instead of being kept as a pointer, so a window
  // that no longer exists is skipped.
  if (Window* main = state->shell->window(state->windowLabel)) main->bringForward();
}

void onClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
              gpointer data) {
  std::uint32_t serviceId = 0;
  std::uint32_t reason = 0;
  // The reason is read only because the format has to match the signal's two values.
  g_variant_get(parameters, "(uu)", &serviceId, &reason);
  static_cast<NotificationFacility::State*>(data)->forget(serviceId);
}

}  // namespace

NotificationFacility::NotificationFacility() : state_(std::make_shared<State>()) {}

NotificationFacility::~NotificationFacility() {
  state_->alive = false;
  state_->unsubscribe();
}

void NotificationFacility::showFromPage(NotificationText text) { show(std::move(text), nullptr); }

void NotificationFacility::attach(Shell& shell, Window& main) {
  // The state is filled before any signal is connected, because the handlers read from it.
  state_->shell = &shell;
  state_->windowLabel = std::string(main.label());
  state_->localOrigin = shell.context().localOrigin();
  state_->appName = shell.context().identity.productName;
  state_->desktopEntry = shell.context().identity.identifier;
  // The shell owns the returned icon, so the state takes a reference of its own, which GObjectPtr
  // releases.
  if (GdkPixbuf* icon = defaultWindowIcon(shell)) state_->icon.reset(GDK_PIXBUF(g_object_ref(icon)));
  // Without a session bus this stays null and start-up goes on; the methods that call the service
  // check for it.
  state_->bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (state_->bus) {
    // The handlers get a bare pointer to the state, so unsubscribe has to run before the state is
    // destroyed.
    state_->actionSignal =
        g_dbus_connection_signal_subscribe(state_->bus.get(), nullptr, kService, "ActionInvoked", kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, onActionInvoked, state_.get(), nullptr);
    state_->closedSignal =
        g_dbus_connection_signal_subscribe(state_->bus.get(), nullptr, kService, "NotificationClosed", kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, onClosed, state_.get(), nullptr);
  }
  WebKitWebContext* context = nativeWebContext(shell);
  // The address of the string serves as handler data, and detach finds the handlers by that same
  // address. The string must therefore stay in place while they are connected.
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(onInitializePermissions),
                   &state_->localOrigin);
  onInitializePermissions(context, &state_->localOrigin);
  WebKitWebView* view = nativeWebView(main);
  g_signal_connect(view, "show-notification", G_CALLBACK(onShowNotification), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), &state_->localOrigin);
  context_ = context;
  view_ = view;
}

void NotificationFacility::detach(Shell& /*shell*/) {
  state_->alive = false;
  state_->unsubscribe();
  if (context_ != nullptr) g_signal_handlers_disconnect_by_data(context_, &state_->localOrigin);
  if (view_ != nullptr) {
    // The view has two handlers with different data, the facility and the origin string, so each
    // needs its own disconnect.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(view_, &state_->localOrigin);
  }
  context_ = nullptr;
  view_ = nullptr;
}

// Sends one notification and returns without waiting. A reply is settled later in onShown, or
// rejected at once when there is no bus.
void NotificationFacility::show(NotificationText text, std::shared_ptr<Reply> reply) {
  if (!state_->bus) {
    if (reply) reply->reject("no notification service answered: there is no session bus");
    return;
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions are a flat list of key and label pairs: `default` is the key and `Open` its label.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(state_->desktopEntry.c_str()));
  if (state_->icon) g_variant_builder_add(&hints, "{sv}", "image-data", imageData(state_->icon.get()));
  // 0 replaces no earlier notification and -1 leaves the duration to the service. Building the
  // tuple consumes both builders and the call takes over the tuple, so nothing is released here.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", state_->appName.c_str(), 0U, "", text.title.c_str(),
                                       text.body.c_str(), &actions, &hints, -1);
  g_dbus_connection_call(state_->bus.get(), kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, onShown,
                         new Pending{state_, std::move(reply)});
}

// Asks for the service's details only to learn whether one answers. `then` runs once: immediately
// with false when there is no bus, otherwise from onProbed, with false after an error or after
// 5000 ms without an answer.
void NotificationFacility::whenServiceAnswers(std::function<void(bool)> then) {
  if (!state_->bus) return then(false);
  g_dbus_connection_call(state_->bus.get(), kService, kPath, kService, "GetServerInformation", nullptr,
                         G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, onProbed,
                         new Probe{std::move(then)});
}

void NotificationFacility::invoke(const Call& call, Reply reply) {
  const auto& op = call.operation;
  // Permission here means that a notification service answers; the user is not asked.
  if (op == "isPermissionGranted" || op == "requestPermission" || op == "permissionState") {
    // std::function needs a copyable callable and Reply is move-only, so the reply travels in a
    // shared_ptr.
    auto shared = std::make_shared<Reply>(std::move(reply));
    const bool asText = op != "isPermissionGranted";
    return whenServiceAnswers([shared, asText](bool answers) {
      if (asText)
        shared->resolve(answers ? "granted" : "denied");
      else
        shared->resolve(answers);
    });
  }
  if (op == "notify" || op == "show") {
    auto text = parseNotification(call.args);
    if (!text) return reply.reject(text.error());
    return show(std::move(text.value()), std::make_shared<Reply>(std::move(reply)));
  }
  if (op == "batch") {
    // Takes the place of a missing list: null is not an array, so it meets the same rejection as a
    // wrong type.
    const nlohmann::json none;
    const nlohmann::json& list = call.args.contains("notifications") ? call.args["notifications"] : none;
    if (!list.is_array() || list.size() > kMaxBatch) return reply.reject("notifications must be a list of at most 50");
    // All items are parsed before the first is shown, so one malformed item keeps the whole batch
    // from appearing. An empty list passes and shows nothing.
    std::vector<NotificationText> texts;
    for (const auto& item : list) {
      auto text = item.is_object() ? parseNotification(item) : Result<NotificationText>(Error{"not an object"});
      if (!text) return reply.reject("a notification of the batch is malformed: " + text.error());
      texts.push_back(std::move(text.value()));
    }
    for (auto& text : texts) show(std::move(text), nullptr);
    // Resolves once the calls are sent, without waiting for the service. The items enter the
    // active table later, as their answers arrive.
    return reply.resolve();
  }
  if (op == "active") {
    auto ids = nlohmann::json::array();
    for (const auto& [id, n] : state_->active) ids.push_back(id);
    return reply.resolve(ids);
  }
  if (op == "removeActive" || op == "removeAllActive") {
    // Entries that are not integers are ignored. Without an `ids` list the set stays empty, and
    // removeActive then closes nothing.
    std::set<std::int64_t> ids;
    if (call.args.contains("ids") && call.args["ids"].is_array()) {
      for (const auto& id : call.args["ids"]) {
        if (id.is_number_integer()) ids.insert(id.get<std::int64_t>());
      }
    }
    for (auto it = state_->active.begin(); it != state_->active.end();) {
      const bool chosen = op == "removeAllActive" || ids.contains(it->first);
      if (chosen && state_->bus) {
        // Nobody waits for the outcome: the entry leaves the table now, and a later closed signal
        // for it finds nothing to forget.
        g_dbus_connection_call(state_->bus.get(), kService, kPath, kService, "CloseNotification",
                               g_variant_new("(u)", it->second), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                               nullptr, nullptr, nullptr);
      }
      // erase returns the following entry; advancing an erased iterator would be undefined.
      it = chosen ? state_->active.erase(it) : std::next(it);
    }
    return reply.resolve();
  }
  // No scheduled notifications or channels are kept, so both lists are empty, and the operations
  // after this resolve without doing anything.
  if (op == "pending" || op == "listChannels") return reply.resolve(nlohmann::json::array());
  if (op == "cancel" || op == "cancelAll" || op == "createChannel" || op == "removeChannel" ||
      op == "registerActionTypes" || op == "registerListener") {
    return reply.resolve();
  }
  reply.reject("not available");
}

}  // namespace umbra::shell
