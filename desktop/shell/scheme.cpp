/*
 * Maps a request path to a complete response: 400 for a path that fails the check, 404 for one
 * without an entry, 500 when decompression fails, else the file with its headers. Each response
 * owns its body.
 */
#include "scheme.h"

namespace umbra::shell {

namespace {

SchemeResponse plain(int status, std::string_view text) {
  SchemeResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace

SchemeResponse serveAsset(const AssetMap& assets, std::string_view rawPath, const std::string& policy) {
  // The check runs on the raw path before any lookup, so a refused path never reaches resolve.
  if (!cleanRequestPath(rawPath)) return plain(400, "Bad request");
  const AssetEntry* entry = assets.resolve(rawPath);
  if (entry == nullptr) return plain(404, "Not found");
  Result<std::vector<std::uint8_t>> bytes = decompress(entry->compressed);
  if (!bytes) return plain(500, "The embedded file " + std::string(entry->path) + " is damaged");
  SchemeResponse response;
  response.contentType = std::string(contentTypeFor(entry->path));
  response.body = std::move(bytes).value();
  response.headers["Cache-Control"] = "no-cache";
  response.headers["X-Content-Type-Options"] = "nosniff";
  // A prefix test, so a charset after the MIME type does not cost the page its policy.
  if (response.contentType.starts_with("text/html")) {
    response.headers["Content-Security-Policy"] = policy;
  }
  return response;
}

}  // namespace umbra::shell
