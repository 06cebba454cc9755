#pragma once
// The airmen register: reading a register file, and what the register says about one mechanic —
// the FAA column of the roster and the verdict of a certificate check. No SQL and no HTTP here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace umbra::registry {

// A register file larger than this is refused unread.
inline constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} * 1024 * 1024;
// A register with fewer than this share of the last good one's rows is taken for a damaged file.
inline constexpr double kSmallestShare = 0.5;

// One airman as the register lists them; `cert_key` is the certificate number as compared.
struct Airman {
  std::string cert_key, name, ratings;
};

// The certificate number as the register and the roster's search compare it: without spaces or
// dashes, in upper case (the same as the store's `cert_key` column).
std::string cert_key(std::string_view typed);

// Reads a register file: the header "certificate,name,ratings", then one airman a line (fields as
// CSV, quotes allowed), ending in a line break. A file cut short, or with a line that is not an
// airman, is refused with a sentence that says where.
Result<std::vector<Airman>> parse(std::string_view text);

// Whether a register of `rows` airmen is too small beside the last good one to be trusted.
bool far_smaller(std::int64_t rows, std::int64_t last_rows);

// Whether the ratings hold both Airframe and Powerplant.
bool holds_ap(std::string_view ratings);

// Whether two names are the same person's as a register writes them: case, punctuation and
// repeated spaces aside.
bool same_name(std::string_view a, std::string_view b);

// The register in force: when it was imported, or nothing when none has been.
struct InForce {
  std::string imported_at;
};

// What the register says about one mechanic, for the roster's FAA column.
struct Listing {
  std::optional<Airman> airman;  // the register's row for the mechanic's certificate
  bool listed_before = false;    // an earlier import listed this certificate
};
struct Check {
  std::string status, label;
  std::optional<std::string> detail;
};
Check faa_column(const std::optional<InForce>& register_in_force, const Listing& listing,
                 const std::string& certificate);

// The verdict of a certificate check against the register in force, for a mechanic whose names
// (given and, when there is one, on the verified ID) and typed certificate number are given.
Check certificate_check(const std::optional<InForce>& register_in_force, const std::optional<Airman>& airman,
                        const std::string& full_name, const std::optional<std::string>& verified_name,
                        const std::string& certificate, const std::string& now);

// The words of a stored check status (a check never run has none).
std::string check_label(const std::optional<std::string>& status);

}  // namespace umbra::registry
