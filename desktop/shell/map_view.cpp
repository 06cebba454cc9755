/*
 * Runs map pages in off-screen web views on behalf of the main page, which drives them by id
 * through invoke. A "send" goes into the map page as a script call; what the map page posts back
 * passes onMessage into the view's inbox and leaves it through a "next" call, which waits if the
 * inbox is empty. Each view is owned by the facility's table, and removing it there closes it and
 * answers its waiting call. Reloading the main page, detaching or destroying the facility removes
 * them all.
 */
#include "map_view.h"

#include <cmath>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "geometry.h"
#include "gobject_ptr.h"
#include "map_inbox.h"
#include "native.h"

namespace umbra::shell {

namespace {

using nlohmann::json;

constexpr const char* kHandlerName = "umbraMap";
/// The largest message the map page may send (a frame image of the largest view, as a data URL).
constexpr std::size_t kMaxMessageBytes = std::size_t{16} * 1024 * 1024;

// Accepts only JSON integers: 3 is an id, while 3.0 and "3" are not.
std::optional<long long> idOf(const json& args) {
  const auto it = args.find("id");
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

/// The view's size from `width` and `height`, each a number from 1 to kMaxMapViewEdge.
std::optional<Size> sizeOf(const json& args) {
  const auto edge = [&](const char* key) -> std::optional<int> {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // check comes before rounding: 0.6 is refused although it would round to 1, and 1.5 becomes 2.
    if (!(value >= 1 && value <= kMaxMapViewEdge)) return std::nullopt;
    return static_cast<int>(std::lround(value));
  };
  const std::optional<int> width = edge("width");
  const std::optional<int> height = edge("height");
  if (!width || !height) return std::nullopt;
  return Size{*width, *height};
}

const std::string kBadSize = "width and height must be numbers from 1 to " + std::to_string(kMaxMapViewEdge);

}  // namespace

// One map page with its window, inbox and at most one waiting call. The signal handlers hold its
// raw address, so it cannot be copied and must be closed before its memory goes; the destructor
// sees to that.
struct MapViewFacility::View {
  explicit View(std::string address) : uri(std::move(address)) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() { close(); }

  std::string uri;              // the map page; the one address this view may show
  GtkWidget* window = nullptr;  // the off-screen window; owns the web view
  WebKitWebView* webView = nullptr;
  GObjectPtr<WebKitUserContentManager> content;
  MapInbox inbox;
  std::optional<Reply> waiting;  // a `next` call waiting for a message
  bool closed = false;

  void open(WebKitWebContext* context, WebKitSettings* settings, Size size) {
    content.reset(webkit_user_content_manager_new());
    const std::string signal = std::string("script-message-received::") + kHandlerName;
    // Connected before the handler is registered, so no message can arrive without a listener.
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(onMessage), this);
    webkit_user_content_manager_register_script_message_handler(content.get(), kHandlerName);
    webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                           "user-content-manager", content.get(), nullptr));
    g_signal_connect(webView, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(webView, "web-process-terminated", G_CALLBACK(onTerminated), this);
    window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webView));
    // Needs `window` and `webView` set, as resize returns early without a window; done before
    // showing so the page starts at its proper size.
    resize(size);
    gtk_widget_show_all(window);
    // Loading comes last because this first load must itself pass onDecidePolicy.
    webkit_web_view_load_uri(webView, uri.c_str());
  }

  void resize(Size size) {
    if (window == nullptr) return;
    // The size request is a lower bound for the window, so it changes first; otherwise the old one
    // would stop the window from shrinking.
    gtk_widget_set_size_request(GTK_WIDGET(webView), size.width, size.height);
    gtk_window_resize(GTK_WINDOW(window), size.width, size.height);
  }

  void send(const json& message) const {
    if (webView == nullptr) return;
    // JSON with every character above ASCII escaped is a script expression as it stands.
    const std::string script = "window.__umbraMapReceive?.(" + message.dump(-1, ' ', true) + ")";
    webkit_web_view_evaluate_javascript(webView, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void deliver(json message) {
    inbox.deliver(std::move(message));
    pump();
  }

  void take(Reply reply) {
    if (waiting) {
      reply.reject("a call is already waiting for this map view");
      return;
    }
    waiting.emplace(std::move(reply));
    pump();
  }

  // Pairs a waiting call with the oldest message. Both deliver and take end here, so either side
  // may come first, and each waiting call gets exactly one message.
  void pump() {
    if (!waiting || inbox.empty()) return;
    Reply reply = std::move(*waiting);
    // The slot is emptied before the answer goes out, so the next call finds it free.
    waiting.reset();
    reply.resolve(*inbox.take());
  }

  // Ends the view and with it (the engine's rule for a process with no page left) its web process.
  void close() {
    // Runs once: a second call, such as the destructor's after an explicit close, does nothing.
    if (closed) return;
    closed = true;
    inbox.clear();
    if (content) {
      // Handlers go before the widgets, so nothing emitted during destruction reaches this view.
      g_signal_handlers_disconnect_by_data(content.get(), this);
      webkit_user_content_manager_unregister_script_message_handler(content.get(), kHandlerName);
    }
    if (webView != nullptr) g_signal_handlers_disconnect_by_data(webView, this);
    // Destroying the window also destroys the web view inside it, hence both pointers are cleared.
    if (window != nullptr) gtk_widget_destroy(window);
    window = nullptr;
    webView = nullptr;
    content.reset();
    if (waiting) {
      Reply reply = std::move(*waiting);
      waiting.reset();
      // Null, rather than an error, tells the caller of "next" that the view has ended.
      reply.resolve(nullptr);
    }
  }

  static void onMessage(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<View*>(data);
    // The handler lives on this view's own content only, and the view shows nothing but the map page.
    const char* shown = self->webView != nullptr ? webkit_web_view_get_uri(self->webView) : nullptr;
    if (shown == nullptr || self->uri != shown) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    g_autofree char* text = jsc_value_to_json(value, 0);
    if (text == nullptr) return;
    const std::string_view raw(text);
    if (raw.size() > kMaxMessageBytes) return;
    // With exceptions off, bad JSON yields a discarded value, which the object check below turns
    // away.
    json message = json::parse(raw, nullptr, false);
    // The inbox relies on "kind" being a string; its frame test would throw on another type.
    if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string()) return;
    self->deliver(std::move(message));
  }

  static gboolean onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<View*>(data);
    // FALSE leaves responses to the engine's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The match is exact, so even the same page with an added query is refused. New-window
      // requests skip this branch and are ignored below.
      if (uri != nullptr && self->uri == uri) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void onTerminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason /*reason*/, gpointer data) {
    // Queued like a page message, so earlier messages are read first. The view keeps its id and
    // its place in the count until it is closed.
    static_cast<View*>(data)->deliver(json{{"kind", "failed"}});
  }
};

MapViewFacility::MapViewFacility(std::string pagePath) : pagePath_(std::move(pagePath)) {}

MapViewFacility::~MapViewFacility() { closeAll(); }

void MapViewFacility::attach(Shell& shell, Window& main) {
  shell_ = &shell;
  main_ = &main;
  // A new document in the main window (a reload) has no map any more.
  loadHandler_ = g_signal_connect(nativeWebView(main), "load-changed",
                                  G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                    if (event == WEBKIT_LOAD_STARTED) static_cast<MapViewFacility*>(data)->closeAll();
                                  }),
                                  this);
}

void MapViewFacility::detach(Shell& /*shell*/) {
  // Clearing the handler id afterwards makes a second detach harmless.
  if (main_ != nullptr && loadHandler_ != 0) g_signal_handler_disconnect(nativeWebView(*main_), loadHandler_);
  loadHandler_ = 0;
  closeAll();
}

void MapViewFacility::closeAll() { views_.clear(); }

// "open" is handled first because it alone has no id. For an unknown id, "close" and "next"
// resolve with null, so a call that arrives after the view has gone is no error; other operations
// are rejected.
void MapViewFacility::invoke(const Call& call, Reply reply) {
  const std::string& op = call.operation;
  if (op == "open") {
    const std::optional<Size> size = sizeOf(call.args);
    if (!size) return reply.reject(kBadSize);
    if (shell_ == nullptr || main_ == nullptr) return reply.reject("not available");
    if (views_.size() >= kMaxMapViews) return reply.reject("too many map views are open");
    // Ids only count up, so a stale id cannot reach a newer view.
    const long long id = nextId_++;
    auto view = std::make_unique<View>(shell_->context().localOrigin() + pagePath_);
    // The map view shares the main view's settings object, so a later change to it affects both.
    view->open(nativeWebContext(*shell_), webkit_web_view_get_settings(nativeWebView(*main_)), *size);
    views_.emplace(id, std::move(view));
    return reply.resolve(json{{"id", id}});
  }
  const std::optional<long long> id = idOf(call.args);
  if (!id) return reply.reject("id must be a whole number");
  const auto it = views_.find(*id);
  View* view = it == views_.end() ? nullptr : it->second.get();
  if (op == "close") {
    // Erasing destroys the view, which resolves a waiting "next" with null; `view` must not be
    // used after this.
    if (view != nullptr) views_.erase(it);
    return reply.resolve(nullptr);
  }
  if (op == "next") {
    if (view == nullptr) return reply.resolve(nullptr);
    // The reply moves into the view and may be answered much later, by a message or by closing.
    return view->take(std::move(reply));
  }
  if (view == nullptr) return reply.reject("no such map view");
  if (op == "send") {
    const auto message = call.args.find("message");
    if (message == call.args.end() || !message->is_object()) return reply.reject("message must be an object");
    view->send(*message);
    return reply.resolve(nullptr);
  }
  if (op == "resize") {
    const std::optional<Size> size = sizeOf(call.args);
    if (!size) return reply.reject(kBadSize);
    view->resize(*size);
    return reply.resolve(nullptr);
  }
  reply.reject("unknown operation");
}

}  // namespace umbra::shell
