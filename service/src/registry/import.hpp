#pragma once
// Importing the airmen register: the one step behind "Check the FAA now".
//
//   auto outcome = registry::import_register(ctx.db, ctx.app.config.data_dir, clock::now_iso());
//   // outcome.ok, outcome.message (a sentence for the desk), outcome.listed, outcome.flagged
//
// Call it inside the request's write transaction (`ctx.write()`), and write the desk's audit row
// in that same transaction: the import and its flags then stand or fall with the row.

#include <cstdint>
#include <optional>
#include <string>

#include "core/db.hpp"
#include "core/result.hpp"

namespace umbra::registry {

// The register file a data folder may hold; without it the register bundled with the service is used.
inline constexpr const char* kRegisterFile = "faa/airmen.csv";

struct ImportOutcome {
  bool ok = false;
  // What happened, in a sentence fit to show: the refusal and that the last good register stays,
  // or what was imported and how many approved mechanics were flagged for re-check.
  std::string message;
  std::int64_t listed = 0;   // airmen in the register now in force
  std::int64_t flagged = 0;  // approved mechanics newly flagged for re-check
};

// Imports `<data_dir>/faa/airmen.csv` when it exists, else the bundled register. A damaged file
// (cut short, garbled, or far smaller than the last good import) is refused and changes nothing:
// the last good register stays in force. Approved mechanics whom the last register listed and
// this one does not are flagged for re-check.
ImportOutcome import_register(db::Conn& db, const std::string& data_dir, const std::string& now);

// When the register in force was imported, where from and how many it lists; nothing before the first import.
struct RegisterState {
  std::string imported_at, source;
  std::int64_t rows = 0;
};
std::optional<RegisterState> register_state(db::Conn& db);

// The demo starts with a register in force: imports one unless an import was made before.
Status seed_demo(db::Conn& db, const std::string& data_dir);

}  // namespace umbra::registry
