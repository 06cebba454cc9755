#pragma once
// Seed documents: accounts and jobs loaded once into a store (the demo, tests, benchmarks).

#include <string>
#include <string_view>

#include "core/db.hpp"
#include "core/result.hpp"

namespace umbra::seed {

// Loads the document unless its accounts are already in the store; true when loaded or skipped.
// Times in the document are relative ("minutesAgo") so seeded jobs look fresh.
Status load(db::Conn& conn, std::string_view text);
// The same with the reason in a text (the unit tests' fixtures).
bool load(db::Conn& conn, std::string_view text, std::string& error);

}  // namespace umbra::seed
