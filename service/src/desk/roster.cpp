/*
 * Checks and normalises what a dispatcher types before it reaches the roster's SQL. The query
 * reader turns raw parameters into a RosterQuery or a refusal; the search it keeps is later split
 * into a text and a certificate pattern, with LIKE wildcards escaped so they match as plain
 * characters.
 */
#include "desk/roster.hpp"

#include <cctype>

#include "core/http.hpp"
#include "registry/registry.hpp"

namespace umbra::desk {

namespace {

std::string like_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The backslash is escaped too, since the SQL names it as the escape character: "a_b" becomes
    // "a\_b".
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string collapsed(const std::string& text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A gap is only noted here and written before the next visible character, so leading and
      // trailing spaces vanish: "  Ann   Lee " gives "Ann Lee".
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

}  // namespace

Result<RosterQuery> read_roster_query(const std::optional<std::string>& tab, const std::optional<std::string>& search,
                                      const std::optional<std::string>& cursor) {
  RosterQuery q;
  if (tab) {
    auto known = kTabNames.parse(*tab);
    if (!known) return invalid(nlohmann::json{{"tab", "Pick pending, verified, suspended, rejected or all."}});
    q.tab = *known;
  }
  if (search) {
    if (utf8_length(*search) > kSearchMax)
      return invalid(nlohmann::json{{"search", "Look up with at most 60 characters."}},
                     "Look up with at most 60 characters.");
    auto text = collapsed(*search);
    // A search of nothing but spaces stays unset and lists the whole tab.
    if (!text.empty()) q.search = text;
  }
  if (cursor) {
    std::int64_t id = 0;
    // At most 15 digits, so the sum below fits in 64 bits.
    bool digits = !cursor->empty() && cursor->size() <= 15;
    for (char c : *cursor) {
      if (c < '0' || c > '9') digits = false;
      if (digits) id = id * 10 + (c - '0');
    }
    if (!digits || id <= 0)
      return invalid(nlohmann::json{{"r", "That page of the roster is not known. Start again from the top."}});
    q.after = id;
  }
  return q;
}

SearchPatterns search_patterns(const std::string& search) {
  auto key = registry::cert_key(search);
  // Without a letter or digit the certificate pattern is left empty, which switches that
  // comparison off in the SQL.
  bool any = false;
  for (char c : key) any = any || std::isalnum(static_cast<unsigned char>(c));
  return {like_escaped(collapsed(search)), any ? like_escaped(key) : std::string()};
}

std::string id_check_label(const std::string& status) {
  if (status == "VERIFIED") return "ID verified";
  if (status == "PENDING") return "ID check running";
  if (status == "FAILED") return "ID check failed";
  if (status == "UNVERIFIED") return "No ID check yet";
  return status;
}

Result<std::string> read_decision(const std::string& status) {
  if (status == "VERIFIED" || status == "REJECTED") return status;
  return invalid(nlohmann::json{{"status", "Pick VERIFIED or REJECTED."}}, "Pick VERIFIED or REJECTED.");
}

}  // namespace umbra::desk
