#include "notify.h"

#include <libnotify/notify.h>

#include <atomic>
#include <cstdint>
#include <set>

#include "native.h"
#include "serial_worker.h"

namespace umbra::shell {
namespace {

constexpr std::size_t kMaxTitle = 256;
constexpr std::size_t kMaxBody = 2048;
constexpr std::size_t kMaxBatch = 50;

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
struct NotificationUnref {
  void operator()(NotifyNotification* n) const { g_object_unref(n); }
};
using NotificationPtr = std::unique_ptr<NotifyNotification, NotificationUnref>;

std::string capped(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  text.resize(limit);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

}  // namespace

struct NotificationFacility::State {
  Shell* shell = nullptr;
  std::string localOrigin;
  std::string desktopEntry;  // lets the desktop group the notifications under the program
  std::unique_ptr<GdkPixbuf, PixbufUnref> icon;
  SerialWorker worker;
  std::atomic<bool> alive{true};
  std::int64_t nextId = 1;  // main thread
  std::map<std::int64_t, std::shared_ptr<NotifyNotification>> active;  // main thread

  // Worker thread: one blocking round trip to the notification service.
  Result<std::shared_ptr<NotifyNotification>> display(const NotificationText& text) const {
    NotificationPtr n(notify_notification_new(text.title.c_str(), text.body.empty() ? nullptr : text.body.c_str(),
                                              nullptr));
    if (icon) notify_notification_set_image_from_pixbuf(n.get(), icon.get());
    if (!desktopEntry.empty()) {
      notify_notification_set_hint(n.get(), "desktop-entry", g_variant_new_string(desktopEntry.c_str()));
    }
    GError* error = nullptr;
    if (!notify_notification_show(n.get(), &error)) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      return Error{"the desktop did not show the notification: " + message};
    }
    return std::shared_ptr<NotifyNotification>(n.release(), NotificationUnref{});
  }
};

Result<NotificationText> parseNotification(const nlohmann::json& args) {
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
  auto text = parseNotification({{"title", title ? title : ""}, {"body", body ? body : ""}});
  if (text) facility->showFromPage(std::move(text.value()));
  return TRUE;
}

// Notification permission is granted to the local origin only; every other request is denied.
gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  const auto* origin = static_cast<const std::string*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string page = uri ? uri : "";
  if (page.rfind(*origin + "/", 0) == 0) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void onInitializePermissions(WebKitWebContext* context, gpointer data) {
  const auto* origin = static_cast<const std::string*>(data);
  WebKitSecurityOrigin* local = webkit_security_origin_new_for_uri((*origin + "/").c_str());
  GList* allowed = g_list_append(nullptr, local);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(local);
}

}  // namespace

NotificationFacility::NotificationFacility() : state_(std::make_shared<State>()) {}

NotificationFacility::~NotificationFacility() {
  state_->alive = false;
  state_->worker.stop();
}

void NotificationFacility::showFromPage(NotificationText text) { show(std::move(text), nullptr); }

void NotificationFacility::attach(Shell& shell, Window& main) {
  state_->shell = &shell;
  state_->localOrigin = shell.context().localOrigin();
  state_->desktopEntry = shell.context().identity.identifier;
  if (!notify_is_initted()) notify_init(shell.context().identity.productName.c_str());
  if (GdkPixbuf* icon = defaultWindowIcon(shell)) state_->icon.reset(GDK_PIXBUF(g_object_ref(icon)));
  WebKitWebContext* context = nativeWebContext(shell);
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(onInitializePermissions),
                   &state_->localOrigin);
  onInitializePermissions(context, &state_->localOrigin);
  WebKitWebView* view = nativeWebView(main);
  g_signal_connect(view, "show-notification", G_CALLBACK(onShowNotification), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), &state_->localOrigin);
}

void NotificationFacility::detach(Shell& /*shell*/) {
  state_->alive = false;
  state_->worker.stop();  // what was asked for is still shown, then the thread ends
}

void NotificationFacility::show(NotificationText text, std::shared_ptr<Reply> reply) {
  auto state = state_;
  state->worker.post([state, text = std::move(text), reply = std::move(reply)] {
    auto shown = state->display(text);
    if (!shown) {
      if (reply) reply->reject(shown.error());
      return;
    }
    if (!state->alive || state->shell == nullptr) return;
    state->shell->runOnMain([state, n = shown.value(), reply] {
      const auto id = state->nextId++;
      state->active[id] = n;
      if (reply) reply->resolve(id);
    });
  });
}

void NotificationFacility::invoke(const Call& call, Reply reply) {
  const auto& op = call.operation;
  if (op == "isPermissionGranted") return reply.resolve(true);
  if (op == "requestPermission" || op == "permissionState") return reply.resolve("granted");
  if (op == "notify" || op == "show") {
    auto text = parseNotification(call.args);
    if (!text) return reply.reject(text.error());
    return show(std::move(text.value()), std::make_shared<Reply>(std::move(reply)));
  }
  if (op == "batch") {
    const nlohmann::json none;
    const nlohmann::json& list = call.args.contains("notifications") ? call.args["notifications"] : none;
    if (!list.is_array() || list.size() > kMaxBatch) return reply.reject("notifications must be a list of at most 50");
    std::vector<NotificationText> texts;
    for (const auto& item : list) {
      auto text = item.is_object() ? parseNotification(item) : Result<NotificationText>(Error{"not an object"});
      if (!text) return reply.reject("a notification of the batch is malformed: " + text.error());
      texts.push_back(std::move(text.value()));
    }
    for (auto& text : texts) show(std::move(text), nullptr);
    return reply.resolve();
  }
  if (op == "active") {
    auto ids = nlohmann::json::array();
    for (const auto& [id, n] : state_->active) ids.push_back(id);
    return reply.resolve(ids);
  }
  if (op == "removeActive" || op == "removeAllActive") {
    std::set<std::int64_t> ids;
    if (call.args.contains("ids") && call.args["ids"].is_array()) {
      for (const auto& id : call.args["ids"]) {
        if (id.is_number_integer()) ids.insert(id.get<std::int64_t>());
      }
    }
    for (auto it = state_->active.begin(); it != state_->active.end();) {
      const bool chosen = op == "removeAllActive" || ids.contains(it->first);
      if (chosen) notify_notification_close(it->second.get(), nullptr);
      it = chosen ? state_->active.erase(it) : std::next(it);
    }
    return reply.resolve();
  }
  if (op == "pending" || op == "listChannels") return reply.resolve(nlohmann::json::array());
  if (op == "cancel" || op == "cancelAll" || op == "createChannel" || op == "removeChannel" ||
      op == "registerActionTypes" || op == "registerListener") {
    return reply.resolve();
  }
  reply.reject("not available");
}

}  // namespace umbra::shell
