#pragma once
// The web view's user agent: a common desktop browser string followed by the program's token,
// which carries the version and changes with it.

#include <string>
#include <string_view>

namespace umbra::shell {

std::string userAgentFor(std::string_view programToken, std::string_view version);

}  // namespace umbra::shell
