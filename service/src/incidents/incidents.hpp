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

// The desk shows at most this many open reports (oldest first) and recently closed ones.
inline constexpr int kDeskOpenLimit = 50;
inline constexpr int kDeskClosedLimit = 20;
inline constexpr size_t kMaxNote = 2000;

// Words for a report's status; unknown values are shown as they are.
std::string status_label(std::string_view status);

// What the desk asks of a report: someone is looking at it, or it is closed with a note.
enum class Resolve { Acknowledge, Close };
struct Resolution {
  Resolve action = Resolve::Acknowledge;
  std::string note;
};
// `status` ACKNOWLEDGED or CLOSED, and a note of at most 2,000 characters that closing needs.
Result<Resolution> read_resolution(const nlohmann::json& body);
// Whether the report, now in `status`, may take the resolution: a closed report is final, and a
// report already being looked at is not acknowledged twice.
Status may_resolve(std::string_view status, Resolve action);

}  // namespace umbra::incidents
