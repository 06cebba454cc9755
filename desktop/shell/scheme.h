#pragma once
// The local origin (umbra://localhost): every request of the web view to it is answered from the
// asset map — exact path, then ".html" appended, then the index page; decompressed per request;
// content type from the extension; HTML pages carry the content-security policy header.
// A path that must be refused (see cleanRequestPath) gets a clean 400, never a read outside
// the map.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "asset_map.h"

namespace umbra::shell {

struct SchemeResponse {
  int status = 200;
  std::string contentType;
  std::map<std::string, std::string> headers;
  std::vector<std::uint8_t> body;
};

SchemeResponse serveAsset(const AssetMap& assets, std::string_view rawPath, const std::string& policy);

}  // namespace umbra::shell
