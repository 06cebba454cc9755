/*
 * Checks messages from the page and builds the two scripts that carry them. A text message is
 * limited in size and parsed as JSON, then goes through the same checks as an already parsed one.
 * The scripts work as a pair: the page script posts a call with an id and keeps its promise
 * pending, and the relay passes the call to the native handler and posts the reply with that id.
 * Nothing is kept here between calls.
 */
#include "bridge.h"

#include <algorithm>

namespace umbra::shell {

namespace {

Result<std::string> nameField(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  // The type test must precede get_ref, which throws when the value is not a string.
  if (it == message.end() || !it->is_string()) return Error{std::string("bridge message: ") + key + " is missing"};
  const auto& name = it->get_ref<const std::string&>();
  bool clean =
      !name.empty() && name.size() <= kMaxBridgeNameLength && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
      });
  if (!clean) return Error{std::string("bridge message: ") + key + " is not a valid name"};
  return name;
}

}  // namespace

Result<Call> parseBridgeMessage(const nlohmann::json& message) {
  if (!message.is_object()) return Error{"bridge message: not an object"};
  Result<std::string> facility = nameField(message, "facility");
  if (!facility) return Error{facility.error()};
  Result<std::string> operation = nameField(message, "operation");
  if (!operation) return Error{operation.error()};
  // Arguments start as an empty object, and an absent or null "args" leaves them so; facilities
  // can therefore look up keys without testing the type first.
  Call call{facility.value(), operation.value(), nlohmann::json::object()};
  auto args = message.find("args");
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object()) return Error{call.facility + "." + call.operation + ": arguments must be an object"};
    call.args = *args;
  }
  return call;
}

Result<Call> parseBridgeMessage(std::string_view json) {
  // Tested before parsing, so an oversized text costs no parse. Exactly 1048576 bytes still
  // passes.
  if (json.size() > kMaxBridgeMessageBytes) return Error{"bridge message: too large"};
  // The last argument turns exceptions off; bad JSON comes back as a discarded value.
  nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
  if (message.is_discarded()) return Error{"bridge message: not JSON"};
  return parseBridgeMessage(message);
}

// Ids count up from 1 and key the pending promises. An entry is removed before it is settled, so a
// second reply with the same id is ignored. postMessage throws for arguments that cannot be
// cloned, such as a function; the entry is then removed and the promise rejected at once.
std::string bridgePageScript() {
  return R"js((() => {
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__umbraHost')) return;
  const pending = new Map();
  let next = 1;
  window.addEventListener('message', (event) => {
    const m = event.data;
    if (event.source !== window || !m || m.umbraBridge !== 'reply' || !pending.has(m.id)) return;
    const settle = pending.get(m.id);
    pending.delete(m.id);
    if (m.ok) settle.resolve(m.value);
    else settle.reject(new Error(String(m.error)));
  });
  const invoke = (facility, operation, args) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    try {
      window.postMessage({ umbraBridge: 'call', id, facility: String(facility),
        operation: String(operation), args: args === undefined ? {} : args }, '*');
    } catch (error) {
      pending.delete(id);
      reject(new Error(`${facility}.${operation}: the arguments cannot be sent`));
    }
  });
  Object.defineProperty(window, '__umbraHost', { value: Object.freeze({ invoke }) });
})();)js";
}

// The native answer arrives as JSON text, so the relay parses it before posting it; an empty
// answer becomes null. Arguments cross as text too, which is why a value JSON cannot express, such
// as a circular one, is answered with an error here.
std::string bridgeRelayScript(const std::vector<std::string>& allowedOrigins) {
  nlohmann::json origins = allowedOrigins;
  std::string script = R"js((() => {
  const allowed = @ORIGINS@;
  if (window.top !== window || !allowed.includes(location.origin)) return;
  const handler = window.webkit.messageHandlers.@HANDLER@;
  window.addEventListener('message', (event) => {
    const m = event.data;
    if (event.source !== window || !m || m.umbraBridge !== 'call') return;
    const id = m.id;
    const answer = (reply) => window.postMessage(Object.assign({ umbraBridge: 'reply', id }, reply), '*');
    let text;
    try {
      text = JSON.stringify({ facility: m.facility, operation: m.operation, args: m.args });
    } catch (error) {
      answer({ ok: false, error: `${m.facility}.${m.operation}: the arguments cannot be sent` });
      return;
    }
    handler.postMessage(text).then(
      (reply) => answer({ ok: true, value: reply === undefined || reply === null ? null : JSON.parse(reply) }),
      (error) => answer({ ok: false, error: String((error && error.message) || error) }));
  });
})();)js";
  script.replace(script.find("@ORIGINS@"), 9, origins.dump());
  script.replace(script.find("@HANDLER@"), 9, std::string(kBridgeHandlerName));
  return script;
}

}  // namespace umbra::shell
