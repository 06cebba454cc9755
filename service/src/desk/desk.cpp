/*
 * Gives the route handlers small rules that need no database. A queue cursor is turned into text
 * and checked when it comes back, a requested status becomes a job action or a refusal, and a
 * refund is answered from the job's payment status.
 */
#include "desk/desk.hpp"

#include "core/clock.hpp"

namespace umbra::desk {

std::string write_cursor(const QueueCursor& c) { return c.first + "~" + std::to_string(c.second); }

std::optional<QueueCursor> read_cursor(const std::string& text) {
  auto cut = text.rfind('~');
  if (cut == std::string::npos || cut == 0 || cut + 1 >= text.size() || text.size() > 64) return std::nullopt;
  auto at = text.substr(0, cut);
  if (!clock::parse_iso(at)) return std::nullopt;
  std::int64_t id = 0;
  for (size_t i = cut + 1; i < text.size(); ++i) {
    char ch = text[i];
    // The bound is tested before the next digit is added, so the id ends at 10'000'000'000'009 at
    // most and cannot overflow.
    if (ch < '0' || ch > '9' || id > 1'000'000'000'000) return std::nullopt;
    id = id * 10 + (ch - '0');
  }
  return QueueCursor{at, id};
}

Result<jobs::JobAction> desk_action(const std::string& status) {
  using jobs::JobAction;
  // An unknown name parses to nothing, equals none of the four, and gets the same refusal as a
  // status the desk does not set.
  auto s = jobs::kStatusNames.parse(status);
  if (s == jobs::JobStatus::EnRoute) return JobAction::DeskEnRoute;
  if (s == jobs::JobStatus::InProgress) return JobAction::DeskInProgress;
  if (s == jobs::JobStatus::Complete) return JobAction::DeskComplete;
  if (s == jobs::JobStatus::Cancelled) return JobAction::DeskCancel;
  return invalid(nlohmann::json{{"status", "Pick EN_ROUTE, IN_PROGRESS, COMPLETE or CANCELLED."}},
                 "Pick EN_ROUTE, IN_PROGRESS, COMPLETE or CANCELLED.");
}

Refund refund_payment(const jobs::Job& job) {
  if (job.payment_status != jobs::PaymentStatus::Paid) return {false, "the job was not paid"};
  // The stand-in refunds every payment it took; a real provider may refuse with its reason.
  return {true, ""};
}

std::string job_label(const jobs::Job& job) { return job.tail + " · " + job.airport; }

}  // namespace umbra::desk
