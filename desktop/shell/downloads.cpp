/*
 * Holds the rules for files the page saves: whether the address is the page's own, what plain name
 * the file may have, which path is free, and how the page is told. The text functions work on
 * their arguments alone. freePath reads the file system but creates nothing, so its answer holds
 * only for the moment of the check.
 */
#include "downloads.h"

#include <system_error>

namespace umbra::shell {

namespace fs = std::filesystem;

bool pageGeneratedDownload(std::string_view uri, std::string_view localOrigin) {
  constexpr std::string_view kBlob = "blob:";
  if (!uri.starts_with(kBlob)) return false;
  const std::string_view rest = uri.substr(kBlob.size());
  return rest.starts_with(localOrigin) && rest.size() > localOrigin.size() && rest[localOrigin.size()] == '/';
}

std::string safeFileName(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (unsigned char c : suggested) {
    // Bytes from 0x80 up are kept, so UTF-8 names come through.
    if (c < 0x20 || c == 0x7f || c == ':') continue;
    name.push_back(static_cast<char>(c));
  }
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 200) name.resize(200);
  return name.empty() ? "download" : name;
}

fs::path freePath(const fs::path& folder, const std::string& name) {
  std::error_code error;
  fs::path candidate = folder / name;
  if (!fs::exists(candidate, error)) return candidate;
  const fs::path plain(name);
  // The split is at the last dot: "a.tar.gz" becomes "a.tar (1).gz".
  const std::string stem = plain.stem().string();
  const std::string extension = plain.extension().string();
  for (int n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    // A check that fails with an error counts as "does not exist", which also ends the search.
    if (!fs::exists(candidate, error)) return candidate;
  }
}

std::string savedNameScript(std::string_view name) {
  // Every character that could end the literal or the line is escaped; the rest of the UTF-8 stays.
  std::string literal = "\"";
  for (unsigned char c : name) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>') {
      static constexpr char kHex[] = "0123456789abcdef";
      literal += "\\u00";
      literal += kHex[c >> 4];
      literal += kHex[c & 0xf];
    } else {
      literal += static_cast<char>(c);
    }
  }
  literal += '"';
  // U+2028 and U+2029 end a line in older script engines; escape them too.
  for (const auto& [raw, escaped] : {std::pair<std::string_view, std::string_view>{"\xE2\x80\xA8", "\\u2028"},
                                     std::pair<std::string_view, std::string_view>{"\xE2\x80\xA9", "\\u2029"}})
    for (auto at = literal.find(raw); at != std::string::npos; at = literal.find(raw, at + escaped.size()))
      literal.replace(at, raw.size(), escaped);
  // The && makes the script do nothing on a page that defines no such function.
  return "window.__umbraFileSaved && window.__umbraFileSaved(" + literal + ")";
}

}  // namespace umbra::shell
