#pragma once
// The embedded client: a constant map from request path (every key begins with "/") to the
// file's bytes, Brotli-compressed. The generator in tools/asset_map writes the map's source at
// build time from the built client.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace umbra::shell {

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
};

/// Paths longer than this are refused before any lookup.
inline constexpr std::size_t kMaxAssetPathLength = 1024;

class AssetMap {
 public:
  AssetMap() = default;
  explicit AssetMap(std::span<const AssetEntry> entries) : entries_(entries) {}

  std::span<const AssetEntry> entries() const { return entries_; }
  const AssetEntry* find(std::string_view path) const;

  /// The serving rule: exact path, then path + ".html", then "/index.html". Returns nullptr for
  /// a path that is not a clean absolute path (see cleanRequestPath) or when the map has no index.
  const AssetEntry* resolve(std::string_view requestPath) const;

 private:
  std::span<const AssetEntry> entries_;
};

/// The request path as a map key, or nothing when it must be refused: not starting with "/",
/// longer than kMaxAssetPathLength, containing NUL or control characters, a backslash, a "."
/// or ".." segment, or an empty segment. Percent-encoding is decoded once first (an encoded
/// "/", "\\", NUL or "%" is refused). The query and fragment are dropped.
std::optional<std::string> cleanRequestPath(std::string_view rawPath);

/// The file's content type from its extension ("application/octet-stream" when unknown).
std::string_view contentTypeFor(std::string_view path);

/// Brotli-decompresses an entry; an error for corrupt or truncated data.
Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed);

}  // namespace umbra::shell
