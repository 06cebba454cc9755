#pragma once
// What a mechanic sees of their earnings and an operator of their spend, as JSON.

#include <nlohmann/json.hpp>
#include <string>

#include "ledgers/ledgers.hpp"

namespace umbra::ledgers {

// The job type as a ledger line names it: "Maintenance" for ordinary work, the value itself when unknown.
std::string line_type_label(const std::string& type);
// How the money went, in a CSV's words.
std::string settlement_label(Settlement s);

nlohmann::json earnings_summary_view(const Earnings& e);
nlohmann::json earnings_ledger_view(const Earnings& e);
nlohmann::json spend_summary_view(const Spend& s);
nlohmann::json spend_ledger_view(const Spend& s);

}  // namespace umbra::ledgers
