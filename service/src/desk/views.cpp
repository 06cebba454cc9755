/*
 * Turns rows from the desk's store and whole job records into the JSON the desk shows. The list
 * views only reshape the rows they are handed, so order and limits are settled before they run.
 * The queue view also needs the output of read_reach, because it measures distances against radii
 * already turned into miles. The single-job view does its own reading: it gathers the desk's
 * parts, the timeline, the money and the candidates through the connection it is given.
 */
#include "desk/views.hpp"

#include "alerts/alerts.hpp"
#include "core/clock.hpp"
#include "core/geo.hpp"
#include "jobs/store.hpp"

namespace umbra::desk {

using json = nlohmann::json;
using jobs::JobStatus;
using jobs::PaymentStatus;

namespace {
// An absent value becomes an explicit null, so the key is present in the JSON either way.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
}  // namespace

json owed_json(const store::Owed& owed) {
  json out = json::array();
  for (const auto& r : owed.rows) {
    out.push_back({{"id", r.id},
                   {"tail", r.tail},
                   {"airport", r.airport},
                   {"contactName", r.contact_name},
                   {"cancelledAt", r.cancelled_at},
                   {"feeCents", r.fee_cents}});
  }
  // Count and total are the store's own figures, not sums over the rows, which stop at a limit:
  // with 3 rows listed out of 12 unsettled fees, count still reads 12.
  return json{{"totalCents", owed.total_cents}, {"count", owed.count}, {"rows", out}};
}

json found_json(const std::vector<store::Found>& rows) {
  json out = json::array();
  for (const auto& f : rows)
    out.push_back({{"id", f.id},
                   {"tail", f.tail},
                   {"airport", f.airport},
                   {"aircraft", f.aircraft},
                   {"mechanicName", opt(f.mechanic_name)},
                   {"postedAt", f.posted_at},
                   {"status", f.status},
                   {"paymentStatus", f.payment_status}});
  return out;
}

// Works out each radius once here, not again for every request in the queue's inner loop. A
// mechanic without a radius is kept, and alerts::radius_miles settles the miles.
std::vector<Reach> read_reach(const std::vector<store::Reach>& rows) {
  std::vector<Reach> out;
  out.reserve(rows.size());
  for (const auto& m : rows) out.push_back({m.latitude, m.longitude, alerts::radius_miles(m.radius)});
  return out;
}

json queue_rows_json(const std::vector<store::QueueRow>& rows, const std::vector<Reach>& reach) {
  json out = json::array();
  for (const auto& r : rows) {
    // Mechanics told: those on duty whose travel radius takes in the airport, as the board decides.
    std::int64_t told = 0;
    // A request that is unconfirmed, on hold or past SUBMITTED stays in the list with notified 0.
    // The radius is inclusive: a mechanic exactly 50 miles away who travels 50 counts.
    if (!r.email_unconfirmed && !r.on_hold && r.status == "SUBMITTED")
      for (const auto& m : reach)
        if (geo::miles_between(m.latitude, m.longitude, r.latitude, r.longitude) <= m.radius_miles) ++told;
    out.push_back({{"id", r.id},
                   {"tail", r.tail},
                   {"airport", r.airport},
                   {"urgency", r.urgency},
                   {"issue", r.issue},
                   {"aircraft", r.aircraft},
                   {"postedAt", r.posted_at},
                   {"status", r.status},
                   {"emailUnconfirmed", r.email_unconfirmed},
                   {"onHold", r.on_hold},
                   {"mechanicName", opt(r.mechanic_name)},
                   {"notified", told}});
  }
  return out;
}

namespace {

// The mechanic's share shows only while the job is Paid, so a share still stored after a refund
// does not read as a payout. Reconciling is offered only for an unpaid job with an open checkout.
json payment_json(const jobs::Job& job, const store::Money& money) {
  bool paid = job.payment_status == PaymentStatus::Paid;
  return {
      {"status", to_string(job.payment_status)},
      {"priceCents", job.budget_cents ? json(*job.budget_cents) : json(nullptr)},
      {"mechanicPayoutCents", paid && money.mechanic_share_cents ? json(*money.mechanic_share_cents) : json(nullptr)},
      {"canReconcile", money.open_checkout && job.payment_status == PaymentStatus::Unpaid}};
}

json timeline_json(db::Conn& db, const jobs::Job& job) {
  json out = json::array();
  for (const auto& t : jobs::store::timeline(db, job.id))
    out.push_back({{"id", std::to_string(t.id)}, {"status", t.status}, {"at", t.at}, {"note", t.note.value_or("")}});
  return out;
}

// A closed job gets an empty list and a total of 0 without looking up mechanics. For an active job
// the total counts every verified mechanic, so it can exceed the list, which stops at
// kCandidateLimit.
json match_json(db::Conn& db, const jobs::Job& job) {
  bool closed = !job.active();
  json candidates = json::array();
  if (!closed) {
    // The first ten characters of the ISO time are its date, such as 2025-03-09. It is taken once,
    // so all candidates are judged against the same day even if midnight passes during the loop.
    auto today = clock::iso(clock::now_ms()).substr(0, 10);
    for (const auto& c : store::candidates(db, kCandidateLimit)) {
      // A mechanic who may not take the job stays in the list with the reason as refusal; null
      // means they may. Standing is read per candidate, so the cost grows with the limit.
      auto may = jobs::may_take(jobs::store::standing(db, c.user_id), job, today);
      candidates.push_back({{"id", c.id},
                            {"name", c.name},
                            {"phone", c.phone},
                            {"homeBase", c.home_base},
                            {"ratings", c.ratings},
                            {"refusal", may ? json(nullptr) : json(may.error())},
                            {"assigned", job.assigned_to(c.user_id)}});
    }
  }
  return {{"closed", closed}, {"candidates", candidates}, {"total", closed ? 0 : store::verified_total(db)}};
}

}  // namespace

json desk_job_json(db::Conn& db, const jobs::Job& job) {
  auto parts = store::parts(db, job.id);
  auto timeline = timeline_json(db, job);
  std::string certs = jobs::certs_text(job.certifications);
  if (job.requires_ia) certs += " · Inspection Authorization";
  json mechanic = nullptr;
  if (job.mechanic_id && parts.mechanic_name)
    mechanic = {{"fullName", *parts.mechanic_name}, {"phone", parts.mechanic_phone.value_or("")}};
  json hold = nullptr;
  // A held job without a recorded hold time shows its posting time instead, so at is never null.
  if (job.on_hold) hold = {{"at", parts.hold_at.value_or(job.posted_at)}, {"reason", parts.hold_reason}};
  json fee = nullptr;
  // Zero cents means no fee and gives null; a settled fee still appears, marked as settled.
  if (parts.cancel_fee_cents > 0) fee = {{"cents", parts.cancel_fee_cents}, {"settled", parts.fee_settled}};
  auto money = store::money(db, job.id);
  json work_order = nullptr;
  // The sign-off time decides whether there is a work order; one signed off without a total keeps
  // a null totalCents.
  if (money.signed_off_at)
    work_order = {{"signedOffAt", *money.signed_off_at},
                  {"totalCents", money.record_total_cents ? json(*money.record_total_cents) : json(nullptr)}};
  // statusLocked needs both a cancelled job and a refunded payment; either alone leaves it false.
  return {{"id", job.public_id},
          {"tail", job.tail},
          {"airport", job.airport},
          {"urgency", to_string(job.urgency)},
          {"status", to_string(job.status)},
          {"aircraft", job.aircraft},
          {"issue", job.issue},
          {"postedAt", job.posted_at},
          {"certificationsNeeded", certs},
          {"contact", {{"name", job.contact_name}, {"phone", job.contact_phone}, {"email", job.contact_email}}},
          {"operatorName", job.operator_name.empty() ? json(nullptr) : json(job.operator_name)},
          {"mechanic", mechanic},
          {"hold", hold},
          {"messages", parts.messages},
          {"reports", parts.reports},
          {"payment", payment_json(job, money)},
          {"workOrder", work_order},
          {"cancellationFee", fee},
          {"timeline", timeline},
          {"match", match_json(db, job)},
          {"etaAt", opt(job.eta_at)},
          {"statusLocked", job.status == JobStatus::Cancelled && job.payment_status == PaymentStatus::Refunded}};
}

json audit_json(const std::vector<store::AuditRow>& rows, bool truncated) {
  json out = json::array();
  for (const auto& r : rows)
    out.push_back({{"id", std::to_string(r.id)},
                   {"label", r.label},
                   {"highImpact", r.high_impact},
                   {"createdAt", r.created_at},
                   {"summary", r.summary},
                   {"adminName", r.admin_name},
                   {"adminEmail", r.admin_email},
                   {"targetType", r.target_type},
                   {"targetId", r.target_id},
                   {"targetLabel", opt(r.target_label)}});
  // The cursor is the id of the last row, so the rows must already be cut to the page: with ids
  // 90, 89 and 88 and more to come, next is "88". It is null on the last page.
  json next = truncated && !rows.empty() ? json(std::to_string(rows.back().id)) : json(nullptr);
  return {{"rows", out}, {"truncated", truncated}, {"next", next}};
}

}  // namespace umbra::desk
