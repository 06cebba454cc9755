/*
 * Receives calls from the relay script, passes them to facilities and brings the answers back to
 * the page. A message must pass the origin check, the parser and the permission set, in that
 * order, before a facility is looked up and invoked. The facility gets a Reply that shares a
 * channel with the pending WebKit reply; it may answer later and from another thread, since
 * delivery is moved to the main context. The first answer on a channel wins, and a Reply destroyed
 * without one rejects the call.
 */
#include "bridge_webkit.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "bridge.h"
#include "native.h"

namespace umbra::shell {

// Holds its own references to the WebKit reply and the script context, taken in onMessage and
// released in deliver.
struct Reply::Channel {
  std::string name;  // facility.operation, prefixed to every rejection
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::atomic<bool> answered{false};
};

namespace {

struct Delivery {
  std::shared_ptr<Reply::Channel> channel;
  bool ok;
  std::string payload;
};

// Main thread: settles the page's promise, then drops the WebKit references here, so they are
// never released on a worker thread.
gboolean deliver(gpointer data) {
  std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
  Reply::Channel& c = *d->channel;
  if (c.reply == nullptr) return G_SOURCE_REMOVE;
  if (d->ok) {
    // The payload is JSON text handed over as a plain string; the relay script parses it.
    g_autoptr(JSCValue) value = jsc_value_new_string(c.context, d->payload.c_str());
    webkit_script_message_reply_return_value(c.reply, value);
  } else {
    webkit_script_message_reply_return_error_message(c.reply, d->payload.c_str());
  }
  webkit_script_message_reply_unref(c.reply);
  c.reply = nullptr;
  g_clear_object(&c.context);
  return G_SOURCE_REMOVE;
}

void send(const std::shared_ptr<Reply::Channel>& channel, bool ok, std::string payload) {
  // exchange returns the old value, so of two racing answers just one sees false and goes on. This
  // also drops the destructor's "gave no answer" after a normal answer.
  if (!channel || channel->answered.exchange(true)) return;
  // Runs deliver directly when the calling thread owns the default main context, otherwise queues
  // it there. Deliver takes ownership of the Delivery.
  g_main_context_invoke(nullptr, deliver, new Delivery{channel, ok, std::move(payload)});
}

}  // namespace

Reply::Reply(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
// A moved-from Reply has a null channel, so its destructor sends nothing.
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&& other) noexcept {
  // The call being replaced is rejected first, or its promise would stay pending. Without the
  // self-assignment test a Reply would reject its own call.
  if (this != &other) {
    if (channel_) send(channel_, false, channel_->name + " gave no answer");
    channel_ = std::move(other.channel_);
  }
  return *this;
}
Reply::~Reply() {
  if (channel_) send(channel_, false, channel_->name + " gave no answer");
}

void Reply::resolve(nlohmann::json value) {
  if (channel_) send(channel_, true, value.dump());
}

void Reply::reject(std::string message) {
  if (channel_) send(channel_, false, channel_->name + ": " + message);
}

std::string uriOrigin(const char* uri) {
  if (uri == nullptr) return {};
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  // Addresses without a host, such as "about:blank", have no origin here.
  if (parsed == nullptr || g_uri_get_host(parsed) == nullptr) return {};
  std::string origin = std::string(g_uri_get_scheme(parsed)) + "://" + g_uri_get_host(parsed);
  if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  return origin;
}

namespace {

void refuse(WebKitScriptMessageReply* reply, const std::string& message) {
  webkit_script_message_reply_return_error_message(reply, message.c_str());
}

bool fromAllowedPage(const BridgeEndpoint& endpoint) {
  // Read from the view for each message, so a page that has navigated elsewhere is judged by its
  // present address.
  std::string origin = uriOrigin(webkit_web_view_get_uri(endpoint.view));
  return std::ranges::any_of(endpoint.allowedOrigins, [&](const std::string& allowed) { return origin == allowed; });
}

// Each path returns TRUE to mark the message as handled. The refusals answer inside the handler
// and so need no reference of their own.
gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const BridgeEndpoint& endpoint = *static_cast<BridgeEndpoint*>(data);
  if (!fromAllowedPage(endpoint)) {
    refuse(reply, "the host bridge is not available to this page");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    refuse(reply, "bridge message: not a text");
    return TRUE;
  }
  g_autofree char* text = jsc_value_to_string(value);
  Result<Call> call = parseBridgeMessage(std::string_view(text));
  if (!call) {
    refuse(reply, call.error());
    return TRUE;
  }
  const Call& c = call.value();
  // Asked before the facility lookup, so a denied call gets the permission message whether or not
  // the facility exists.
  Decision decision = endpoint.permissions->decide(endpoint.windowLabel, c.facility, c.operation, c.args);
  if (!decision.allowed()) {
    refuse(reply, decision.message);
    return TRUE;
  }
  Facility* facility = endpoint.facility(c.facility);
  if (facility == nullptr) {
    refuse(reply, c.facility + "." + c.operation + ": not available");
    return TRUE;
  }
  auto channel = std::make_shared<Reply::Channel>();
  channel->name = c.facility + "." + c.operation;
  // The extra references keep the reply and context alive after this handler returns, for
  // facilities that answer later.
  channel->reply = webkit_script_message_reply_ref(reply);
  channel->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // No exception may cross back into WebKit: a facility that throws rejects the call.
  try {
    facility->invoke(c, Reply(channel));
  } catch (const std::exception& error) {
    send(channel, false, channel->name + ": failed (" + error.what() + ")");
  }
  return TRUE;
}

}  // namespace

void disconnectBridge(WebKitUserContentManager* content, BridgeEndpoint* endpoint) {
  // Handlers are matched by their data pointer, so this needs the same endpoint that connectBridge
  // was given.
  g_signal_handlers_disconnect_by_data(content, endpoint);
}

void connectBridge(WebKitUserContentManager* content, BridgeEndpoint* endpoint) {
  const char* world = shellScriptWorldName();
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  // Connected before the name is registered, so no message can arrive without a listener. The
  // signal detail after "::" must equal the registered name.
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onMessage), endpoint);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kBridgeHandlerName).c_str(), world);
  auto add = [content](const std::string& source, const char* worldName) {
    WebKitUserScript* script =
        worldName == nullptr ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
                             : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, worldName,
                                                                nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager holds its own reference to the script.
    webkit_user_script_unref(script);
  };
  // A null world means the page's own, where the page can see the invoke function. The relay goes
  // into the isolated world, where the handler is registered; the two meet through window
  // messages.
  add(bridgePageScript(), nullptr);
  add(bridgeRelayScript(endpoint->allowedOrigins), world);
}

}  // namespace umbra::shell
