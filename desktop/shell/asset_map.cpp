/*
 * Turns the path of a page request into an embedded file, its content type and its unpacked bytes.
 * A lookup through resolve first cleans the path with cleanRequestPath, which cuts the query,
 * decodes percent escapes and then checks the decoded text, and only then searches the entries.
 * Content type and decompression are separate steps that work on a path or an entry's bytes and
 * share no state with the lookup. The map borrows its entries, so pointers it returns are valid
 * only while that storage is.
 */
#include "asset_map.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include <brotli/decode.h>

namespace umbra::shell {

// Linear, case-sensitive search; with duplicate paths the first entry wins. The pointer refers
// into the borrowed entries.
const AssetEntry* AssetMap::find(std::string_view path) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

const AssetEntry* AssetMap::resolve(std::string_view requestPath) const {
  std::optional<std::string> path = cleanRequestPath(requestPath);
  // A refused path ends here and never reaches the index fallback below.
  if (!path) return nullptr;
  if (const AssetEntry* exact = find(*path)) return exact;
  // "/about" finds "/about.html" when there is no entry named "/about".
  if (const AssetEntry* page = find(*path + ".html")) return page;
  return find("/index.html");
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX once; an encoded separator, backslash, NUL or percent sign is refused so that
// decoding can never produce a path the raw form would have been refused for.
std::optional<std::string> percentDecode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out.push_back(raw[i]);
      continue;
    }
    // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" has size 3
    // and gives 4 * 16 + 1 = 65, "A".
    if (i + 2 >= raw.size()) return std::nullopt;
    int high = hexValue(raw[i + 1]);
    int low = hexValue(raw[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '/' || decoded == '\\' || decoded == '\0' || decoded == '%') return std::nullopt;
    out.push_back(decoded);
    // Skips the two digits; the loop's own increment passes the percent sign.
    i += 2;
  }
  return out;
}

// Expects a path that starts with "/", which is why the scan begins at 1. In "/a//b" the empty
// segment is not the last, so it is refused; in "/a/" and "/" the empty segment is the last and is
// accepted.
bool cleanSegments(std::string_view path) {
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    bool last = end == path.size();
    if (segment == "." || segment == "..") return false;
    if (segment.empty() && !last) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> cleanRequestPath(std::string_view rawPath) {
  // The cut comes before decoding, so an encoded "%3F" stays part of the file name instead of
  // starting a query.
  std::string_view path = rawPath.substr(0, rawPath.find_first_of("?#"));
  // The length limit counts the raw text, query and fragment included.
  if (path.empty() || path.front() != '/' || rawPath.size() > kMaxAssetPathLength) return std::nullopt;
  std::optional<std::string> decoded = percentDecode(path);
  if (!decoded) return std::nullopt;
  // Checks the decoded text, so "%0A" is caught like a raw line feed. The unsigned cast keeps
  // UTF-8 bytes from 0x80 up from comparing as negative and being refused as control characters.
  bool control = std::any_of(decoded->begin(), decoded->end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == '\\';
  });
  // Segments are checked after decoding, so "/%2e%2e/x" is refused just like "/../x".
  if (control || !cleanSegments(*decoded)) return std::nullopt;
  return decoded;
}

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  std::size_t slash = path.rfind('/');
  // Only the last segment is searched for a dot, so "/v1.2/readme" has no extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // From the last dot, in lower case: "app.min.JS" gives ".js".
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [suffix, type] : kTypes) {
    if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return Error{"out of memory for the Brotli decoder"};
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, std::size_t{64} * 1024> buffer{};
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  for (;;) {
    // The buffer is reused each round. The decoder advances next_out, so the bytes up to it are
    // exactly what this round produced.
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), buffer.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return Error{"trailing bytes after the Brotli stream"};
      return out;
    }
    // The whole input was offered at once, so a wish for more means it was cut short. The one
    // result left, a full output buffer, goes round the loop again.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return Error{"truncated Brotli stream"};
    if (result == BROTLI_DECODER_RESULT_ERROR) {
      return Error{std::string("corrupt Brotli stream: ") +
                   BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
    }
  }
}

}  // namespace umbra::shell
