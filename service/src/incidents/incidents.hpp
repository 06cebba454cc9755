#pragma once
// Incident reports: the categories and statuses, and what a new report must hold. No SQL, no HTTP.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace umbra::incidents {

inline constexpr std::string_view kCategories[] = {"SAFETY", "CONDUCT", "PAYMENT", "OTHER"};
inline constexpr size_t kMinDescription = 20;
inline constexpr size_t kMaxDescription = 4000;

struct NewReport {
  std::string category, description;
};

// A category from the four and a description of 20 to 4,000 characters once trimmed.
Result<NewReport> read_report(const nlohmann::json& body);

}  // namespace umbra::incidents
