#pragma once
// The SQL of the airmen register: the register in force, its imports, and the marks an import
// leaves on mechanics (listed, flagged for re-check). Nothing here decides anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "registry/registry.hpp"

namespace umbra::registry::store {

struct Import {
  std::string source;
  std::int64_t rows;
  std::string digest, imported_at;
};
// The newest good import, which is the register in force.
std::optional<Import> last_import(db::Conn& db);

// Replaces the register in force with `airmen` and records the import. A certificate listed twice
// keeps its first line.
void replace(db::Conn& db, const std::vector<Airman>& airmen, const Import& import);

// Flags approved mechanics, not suspended and not flagged yet, whom an earlier import listed and
// the register in force does not; answers how many were flagged.
std::int64_t flag_unlisted(db::Conn& db, const std::string& now);
// Marks every mechanic whose certificate the register in force lists, and lifts the re-check flag
// of those an earlier import flagged: they are listed again, so there is nothing left to check.
void mark_listed(db::Conn& db, const std::string& now);

// The register's row for a certificate key.
std::optional<Airman> airman(db::Conn& db, const std::string& cert_key);

}  // namespace umbra::registry::store
