#pragma once
// The host bridge: `window.__umbraHost.invoke(facility, operation, args)` on the page.
//
// Path of a call: the page-world script posts {"umbraBridge":"call", id, facility, operation,
// args} to its own window; a relay in the shell's isolated script world, installed in the top
// frame only, accepts it only when `event.source === window` and the page is on an allowed
// origin, and hands it to the native message handler (registered in the isolated world, so no
// framed page can reach it). The shell checks the web view is still on an allowed origin, parses
// the message (parseBridgeMessage), asks the permission set, and only then calls the facility.
// The answer travels back the same way and settles the page's promise; a refusal rejects it with
// an Error whose message names facility and operation.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "facility.h"
#include "result.h"

namespace umbra::shell {

/// Limits on a message from the page.
inline constexpr std::size_t kMaxBridgeNameLength = 64;
inline constexpr std::size_t kMaxBridgeMessageBytes = 1 << 20;

/// The call in a message ({"facility","operation","args"?}); an error for anything else: not an
/// object, names missing, empty, too long or not [A-Za-z0-9_.-], args not an object.
Result<Call> parseBridgeMessage(const nlohmann::json& message);
Result<Call> parseBridgeMessage(std::string_view json);

/// The page-world script that defines window.__umbraHost.
std::string bridgePageScript();
/// The isolated-world relay, admitting pages of the given origins only.
std::string bridgeRelayScript(const std::vector<std::string>& allowedOrigins);

/// The name of the native message handler in the isolated world.
inline constexpr std::string_view kBridgeHandlerName = "umbraHost";

}  // namespace umbra::shell
