/*
 * Escapes text byte by byte, so a multi-byte UTF-8 character becomes several escapes; a space,
 * byte 0x20, comes out as "%20".
 */
#include "core/url.hpp"

#include <cctype>

namespace umbra::url {

std::string encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace umbra::url
