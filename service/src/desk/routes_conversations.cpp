// The conversations the desk watches: every job conversation between an operator and a mechanic,
// the most recently active first. Reading the list marks nothing read.
#include "chat/store.hpp"
#include "desk/routes.hpp"

namespace umbra::desk {

namespace {

// The overview lists at most this many conversations; the rest are a job search away.
constexpr int kConversationLimit = 50;

Reply list(Ctx& ctx) {
  if (!ctx.me().acts_as_staff()) return not_found();
  auto rows = chat::store::monitored(ctx.db, kConversationLimit);
  bool more = rows.size() > static_cast<size_t>(kConversationLimit);
  if (more) rows.resize(kConversationLimit);
  json out = json::array();
  for (const auto& c : rows)
    out.push_back(
        {{"jobId", c.job_id},
         {"tail", c.tail},
         {"airport", c.airport},
         {"sandbox", false},
         {"status", c.status},
         {"operatorName", c.operator_name},
         {"mechanicName", or_null(c.mechanic_name)},
         {"count", c.count},
         {"last",
          {{"senderRole", c.last_role}, {"senderName", c.last_sender}, {"body", c.last_body}, {"at", c.last_at}}}});
  return ok(json{{"conversations", out}, {"limit", kConversationLimit}, {"more", more}});
}

}  // namespace

void conversation_routes(Router& r) { r.api("GET", "/api/v1/admin/conversations", Access::SignedIn, list); }

}  // namespace umbra::desk
