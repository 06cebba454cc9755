#pragma once
// Text placed in a URL: the one encoding the service uses for a path segment or a query value.

#include <string>
#include <string_view>

namespace umbra::url {

// Percent-encodes every byte but the unreserved characters (letters, digits, "-", "_", ".", "~"),
// so the text reads back unchanged from any part of a URL.
std::string encode(std::string_view text);

}  // namespace umbra::url
