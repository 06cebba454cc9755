#pragma once
// The desk's rules: the cursor of the open requests, which status move a request asks for, refunds, and the sentences
// of the audit trail. No SQL and no HTTP here.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "jobs/jobs.hpp"
#include "jobs/transitions.hpp"

namespace umbra::desk {

// Rows of the open requests per page.
inline constexpr int kQueuePage = 12;
// Entries of the audit trail per page.
inline constexpr int kAuditPage = 25;
// Jobs "Find a job" lists at most.
inline constexpr int kFindLimit = 20;
// Unsettled cancellation fees the overview lists at most; its count and total cover all of them.
inline constexpr int kOwedRows = 100;
// Verified mechanics offered for a match at most.
inline constexpr int kCandidateLimit = 50;

// The open requests' cursor: the last row's posting time and row id.
using QueueCursor = std::pair<std::string, std::int64_t>;
std::string write_cursor(const QueueCursor& c);
// Nullopt for text that is not a cursor this service wrote.
std::optional<QueueCursor> read_cursor(const std::string& text);

// The desk's move to a status, or a refusal for a status the desk does not set by hand.
Result<jobs::JobAction> desk_action(const std::string& status);

// What the card-payment stand-in said about a refund.
struct Refund {
  bool refunded = false;
  std::string reason;
};
// Asks the card-payment stand-in to refund a paid job: refunded, or the provider's reason why not.
Refund refund_payment(const jobs::Job& job);

// "N55TW · KAPA", the label of a job in the audit trail.
std::string job_label(const jobs::Job& job);

}  // namespace umbra::desk
