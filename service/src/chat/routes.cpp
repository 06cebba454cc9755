// The job conversation: reading it (which marks it read) and sending a message.
#include "chat/routes.hpp"
#include "chat/store.hpp"
#include "core/clock.hpp"
#include "core/store.hpp"
#include "desk/desk.hpp"
#include "desk/trail.hpp"
#include "jobs/views.hpp"

namespace umbra::chat {

namespace {
using jobs::Relation;

const std::string kNoChat = "There is no conversation until a mechanic is chosen.";

// The job when the viewer has a conversation on it: an assigned job, viewed by a party to it.
std::optional<jobs::Seen> conversation(Ctx& ctx) {
  auto seen = jobs::as_party(ctx.db, ctx.me(), ctx.param("id"));
  if (!seen || !seen->job.mechanic_id) return std::nullopt;
  return seen;
}

// A new message's stamp: now, but always after the conversation's latest message, so stamps are
// unique and increasing within a conversation and "read up to" a stamp means exactly those messages.
std::string stamp_after(const std::optional<std::string>& last) {
  auto now = clock::now_ms();
  if (auto previous = last ? clock::parse_iso(*last) : std::nullopt; previous && *previous >= now) now = *previous + 1;
  return clock::iso(now);
}

Reply read(Ctx& ctx) {
  bool marks = false;
  auto c = conversation(ctx);
  if (!c) return not_found(kNoChat);
  // Reading the conversation marks it read; dispatch reading it does not. The mark is written with
  // the read, in one transaction, so nothing stored between them counts as read.
  if (c->rel != Relation::Staff) {
    ctx.write();
    marks = true;
    c = conversation(ctx);
    if (!c) return not_found(kNoChat);
  }
  const auto& job = c->job;
  auto record = jobs::full_record(ctx.db, ctx.me(), job, c->rel);
  // Every message, oldest first: the viewer's own carry the key they were sent with, so a device
  // that queued one can tell it arrived, even when the answer to its send was lost.
  auto keys = store::client_keys(ctx.db, job.id, ctx.me().id);
  json messages = json::array();
  std::optional<std::string> newest;
  for (const auto& m : store::messages(ctx.db, job.id)) {
    auto view = jobs::message_view(m, ctx.me());
    if (m.sender_id == ctx.me().id)
      if (auto k = keys.find(m.id); k != keys.end()) view["key"] = k->second;
    messages.push_back(std::move(view));
    if (!newest || m.at > *newest) newest = m.at;
  }
  // Read up to the newest message this answer holds, and no further.
  if (marks && newest) store::mark_seen(ctx.db, job.id, ctx.me().id, *newest);
  auto seen = store::seen(ctx.db, job.id, job.operator_id, *job.mechanic_id);
  return ok(
      json{{"viewerRole", record["viewerRole"]},
           {"tail", job.tail},
           {"airport", job.airport},
           {"status", jobs::to_string(job.status)},
           {"operatorName", job.operator_name.empty() ? store::full_name(ctx.db, job.operator_id) : job.operator_name},
           {"mechanic", {{"name", record["mechanic"].is_object() ? record["mechanic"]["fullName"] : json("")}}},
           {"seen", {{"operator", or_null(seen.op)}, {"mechanic", or_null(seen.mechanic)}}},
           {"notice",
            "Only you, the other person on this job and Vazovodo dispatch can read this. Keep "
            "payment outside the chat; pay through the job."},
           {"open", job.active()},
           {"messages", messages}});
}

Reply send_message(Ctx& ctx) {
  Form form(ctx.body);
  auto body = form.text("body", 2000, "Write a message first.");
  if (!form.ok()) return form.first_refusal();
  ctx.write();
  auto c = conversation(ctx);
  if (!c) return not_found(kNoChat);
  if (!c->job.active()) return conflict("This job is closed. The conversation stays here to read.");
  // A job frozen by dispatch takes no messages from its parties; dispatch can still write.
  bool staff = c->rel == Relation::Staff;
  if (c->job.on_hold && !staff) return conflict(jobs::kOnHold);
  const auto* role = jobs::role_name(c->rel);
  auto now = stamp_after(store::last_message_at(ctx.db, c->job.id));
  auto id = umbra::store::new_id("m_");
  std::optional<std::string> key;
  if (auto k = ctx.req.get_header_value("Idempotency-Key"); !k.empty() && k.size() <= 200) key = k;
  store::add_message(ctx.db, id, c->job.id, ctx.me().id, role, body, now, key);
  if (staff)
    desk::audit_job(ctx.db, ctx.me(), c->job, "Wrote in a job conversation",
                    "Wrote to the operator and the mechanic of " + desk::job_label(c->job) + ".", false);
  json sent{{"id", id},     {"senderRole", role}, {"senderName", ctx.me().full_name},
            {"body", body}, {"at", now},          {"mine", true}};
  if (key) sent["key"] = *key;
  return created(sent);
}

}  // namespace

void routes(Router& r) {
  r.api("GET", "/api/v1/jobs/:id/chat", Access::SignedIn, read);
  r.api("POST", "/api/v1/jobs/:id/messages", Access::SignedIn, send_message);
}

}  // namespace umbra::chat
