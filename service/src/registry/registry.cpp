/*
 * Reads register text into airmen and judges mechanics' certificates against it, without touching
 * the database. parse is all or nothing: one bad line rejects the whole file, so a damaged
 * register cannot be taken in partly. Certificates are compared through cert_key and names through
 * name_key, which remove differences in case and punctuation. The two check functions turn a
 * lookup result into a status code, a short label and a sentence; both test for a register in
 * force before looking at the airman.
 */
#include "registry/registry.hpp"

#include <algorithm>
#include <cctype>

namespace umbra::registry {

namespace {

std::string upper_ascii(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Whether the bytes are UTF-8 without NUL bytes: a garbled or binary file fails here.
bool plain_text(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // Refuses a stray continuation byte or unknown lead byte, and a sequence running past the end,
    // before the loop below reads those bytes.
    if (extra < 0 || i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += 1 + extra;
  }
  return true;
}

// Splits one CSV line into fields; nullopt when a quote is left open.
std::optional<std::vector<std::string>> fields(std::string_view line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c != '"') {
        out.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  if (quoted) return std::nullopt;
  return out;
}

std::string trimmed(std::string_view s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

Failure damaged(const std::string& why) { return invalid(nullptr, "The register file is damaged: " + why); }

// Expects a key already passed through cert_key, so the 6 to 12 characters are counted without
// spaces and hyphens: "12-345 67" counts as 7.
bool good_key(const std::string& key) {
  if (key.size() < 6 || key.size() > 12) return false;
  return std::ranges::all_of(key, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Letters and digits only, upper case, words separated by one space.
std::string name_key(std::string_view name) {
  std::string out;
  bool gap = false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u >= 0x80) {
      if (gap && !out.empty()) out += ' ';
      out += static_cast<char>(std::toupper(u));
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

std::string day(const std::string& iso) { return iso.substr(0, 10); }

}  // namespace

// Drops only spaces and hyphens; other punctuation stays and makes good_key refuse the line in
// parse. Applying it to a finished key changes nothing.
std::string cert_key(std::string_view typed) {
  std::string out;
  for (char c : typed)
    if (c != ' ' && c != '-') out += c;
  return upper_ascii(out);
}

Result<std::vector<Airman>> parse(std::string_view text) {
  // Skips a UTF-8 byte order mark, which would otherwise become part of the heading and make it
  // fail.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.empty()) return damaged("it is empty.");
  if (!plain_text(text)) return damaged("it is not plain text.");
  // Besides catching a truncated file, this guarantees that the search for a line end in the loop
  // below always finds one.
  if (text.back() != '\n') return damaged("it ends in the middle of a line, so it was cut short.");
  std::vector<Airman> out;
  size_t at = 0;
  int line_no = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    auto line = text.substr(at, end - at);
    at = end + 1;
    ++line_no;
    // Accepts Windows line ends by dropping the carriage return left before the newline.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The heading must be the very first line, in any letter case; a blank line above it is
    // refused.
    if (line_no == 1) {
      if (upper_ascii(trimmed(line)) != "CERTIFICATE,NAME,RATINGS")
        return damaged("its first line is not the heading certificate,name,ratings.");
      continue;
    }
    // Blank lines are skipped but still counted, so the number in an error message matches the
    // line in the file.
    if (trimmed(line).empty()) continue;
    auto f = fields(line);
    std::string where = "line " + std::to_string(line_no) + " ";
    if (!f || f->size() != 3) return damaged(where + "does not hold a certificate, a name and ratings.");
    // The certificate is stored in its normalized form, while name and ratings keep their
    // spelling. Ratings may be empty; a name may not.
    Airman a{cert_key(trimmed((*f)[0])), trimmed((*f)[1]), trimmed((*f)[2])};
    if (!good_key(a.cert_key)) return damaged(where + "does not start with a certificate number.");
    if (a.name.empty()) return damaged(where + "has no name.");
    out.push_back(std::move(a));
  }
  if (out.empty()) return damaged("it lists nobody.");
  return out;
}

// The comparison is strict and needs an earlier count above zero. If the share were 0.5 and the
// last import had 100 rows, 49 would be too few and 50 accepted.
bool far_smaller(std::int64_t rows, std::int64_t last_rows) {
  return last_rows > 0 && static_cast<double>(rows) < static_cast<double>(last_rows) * kSmallestShare;
}

// Accepts the short form or both full words anywhere in the text, in any case. "Airframe;
// Powerplant" counts, "Airframe" alone does not.
bool holds_ap(std::string_view ratings) {
  auto u = upper_ascii(ratings);
  if (u.find("A&P") != std::string::npos || u.find("A & P") != std::string::npos) return true;
  return u.find("AIRFRAME") != std::string::npos && u.find("POWERPLANT") != std::string::npos;
}

// Two names without a single letter or digit do not match, thanks to the empty check. Word order
// counts: "Doe, Jane" and "Jane Doe" differ.
bool same_name(std::string_view a, std::string_view b) {
  auto ka = name_key(a);
  return !ka.empty() && ka == name_key(b);
}

Check faa_column(const std::optional<InForce>& in_force, const Listing& listing, const std::string& certificate) {
  if (!in_force)
    return {"UNAVAILABLE", "No register",
            "No airmen register has been imported yet. Configuration → Check the FAA now imports one."};
  auto since = " (register of " + day(in_force->imported_at) + ").";
  if (listing.airman) {
    const auto& a = *listing.airman;
    auto said = "The register lists " + certificate + " as " + a.name + ": " + a.ratings + since;
    if (holds_ap(a.ratings)) return {"MATCH_AP", "Listed, A&P", said};
    return {"MATCH_NO_AP", "Listed, no A&P", said};
  }
  // Reached only when the register in force lacks the certificate, so an earlier listing separates
  // someone who dropped off from someone never seen.
  if (listing.listed_before)
    return {"MATCH_STALE", "No longer listed",
            "An earlier register listed " + certificate + "; the one in force leaves it out" + since};
  return {"NO_MATCH", "Not listed", "The register does not list " + certificate + since};
}

Check certificate_check(const std::optional<InForce>& in_force, const std::optional<Airman>& airman,
                        const std::string& full_name, const std::optional<std::string>& verified_name,
                        const std::string& certificate, const std::string& now) {
  auto when = "Checked " + day(now) + ": ";
  if (!in_force)
    return {"UNAVAILABLE", check_label("UNAVAILABLE"),
            when + "no airmen register has been loaded, so nothing was compared. Import one under Configuration."};
  if (!airman) return {"NOT_FOUND", check_label("NOT_FOUND"), when + "the register does not list " + certificate + "."};
  // The verified name is preferred in the message, but either name may match. With verified "Jane
  // Doe", profile "J. Doe" and register "JANE DOE" the result is MATCH; with register "John Roe"
  // it is MISMATCH, naming "Jane Doe".
  const auto& name = verified_name.value_or(full_name);
  if (same_name(airman->name, name) || same_name(airman->name, full_name))
    return {"MATCH", check_label("MATCH"), when + certificate + " is " + airman->name + ", " + airman->ratings + "."};
  return {"MISMATCH", check_label("MISMATCH"),
          when + "the register lists " + certificate + " as " + airman->name + ", not " + name + "."};
}

// No status means the check has not been run. An unknown code is returned unchanged, so it stays
// visible instead of turning blank.
std::string check_label(const std::optional<std::string>& status) {
  if (!status) return "Not checked";
  if (*status == "MATCH") return "Matches the register";
  if (*status == "MISMATCH") return "Name differs";
  if (*status == "NOT_FOUND") return "Not in the register";
  if (*status == "UNAVAILABLE") return "Register unavailable";
  return *status;
}

}  // namespace umbra::registry
