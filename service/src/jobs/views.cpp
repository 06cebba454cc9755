/*
 * Builds the JSON a viewer gets for a job, from the short list item to the full record cut to
 * their relation to it. The relation comes first, through `relation_to` or `as_party`, and is then
 * handed to `full_record`, which starts from `list_item` and adds keys to it. The helpers in the
 * unnamed namespace read their part from the database without checking who is asking, so the
 * conditions in `full_record` alone decide which of those parts a viewer receives.
 */
#include "jobs/views.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/geo.hpp"
#include "core/http.hpp"
#include "jobs/store.hpp"
#include "records/records.hpp"
#include "reviews/store.hpp"
#include "reviews/views.hpp"

namespace umbra::jobs {

namespace {
using nlohmann::json;

// Row ids go out with a "t" in front, so entry 17 becomes "t17".
json timeline_view(db::Conn& db, const Job& job) {
  json list = json::array();
  for (const auto& t : store::timeline(db, job.id))
    list.push_back({{"id", "t" + std::to_string(t.id)}, {"status", t.status}, {"note", or_null(t.note)}, {"at", t.at}});
  return list;
}

// The record's window on the conversation: its latest messages. The conversation itself
// (GET /jobs/{id}/chat) has them all.
json messages_view(db::Conn& db, const Job& job, const User& viewer) {
  // Starting from an explicit array makes a job without messages give [] where a default json
  // value would give null.
  json list = json::array();
  for (const auto& m : store::messages(db, job.id, 50)) list.push_back(message_view(m, viewer));
  return list;
}

// Arrival is the time of the answer plus its ETA, not the ETA alone: 45 minutes answered at 10:00
// (10:45) comes before 20 minutes answered at 10:30 (10:50).
json answers_view(db::Conn& db, const Job& job) {
  // The numeric arrival travels beside each object as the sort key and is dropped once the rows
  // are in order.
  std::vector<std::pair<std::int64_t, json>> rows;
  for (const auto& a : store::answers(db, job.id)) {
    auto at = clock::parse_iso(a.at).value_or(0);
    auto arrives = at + a.eta_minutes * clock::kMinute;
    json miles =
        a.latitude ? json(geo::round_tenth(geo::miles_between(*a.latitude, *a.longitude, job.latitude, job.longitude)))
                   : json(nullptr);
    auto reviewed = reviews::store::summary(db, a.mechanic_id);
    rows.emplace_back(arrives, json{{"mechanicId", a.mechanic_public_id},
                                    {"name", a.name},
                                    {"homeBase", a.home_base},
                                    {"miles", miles},
                                    {"isIA", a.is_ia},
                                    {"reviewCount", reviewed.count},
                                    {"avgRating", reviews::average_view(reviewed)},
                                    {"arrivesBy", clock::iso(arrives)},
                                    {"note", a.note.empty() ? json(nullptr) : json(a.note)}});
  }
  // Soonest arrival first: the operator's page marks the first answer as the soonest.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json list = json::array();
  for (auto& r : rows) list.push_back(std::move(r.second));
  return list;
}

// Null tells a mechanic that they have not answered. An empty note stays an empty string here,
// whereas `answers_view` turns it into null.
json own_answer_view(db::Conn& db, const Job& job, const User& viewer) {
  auto a = store::own_answer(db, job.id, viewer.id);
  if (!a) return nullptr;
  return json{{"etaMinutes", a->eta_minutes}, {"note", a->note}, {"at", a->at}};
}

// Requires an assigned mechanic, because `mechanic_id` is dereferenced unchecked; `full_record`
// tests it before calling. The phone key is left out, not null, when there is no number.
json mechanic_view(db::Conn& db, const Job& job) {
  auto m = store::assigned_mechanic(db, *job.mechanic_id);
  if (!m) return nullptr;
  json out{{"id", m->id}, {"fullName", m->full_name}, {"homeBase", m->home_base}};
  if (m->phone) out["phone"] = *m->phone;
  return out;
}

json position_view(db::Conn& db, const Job& job) {
  auto p = store::position(db, job.id);
  if (!p) return nullptr;
  return json{
      {"latitude", p->latitude}, {"longitude", p->longitude}, {"accuracyM", or_null(p->accuracy_m)}, {"at", p->at}};
}

}  // namespace

// The && order keeps the store query for last, so it runs only for a mechanic and a job on hold;
// in other cases `relation` is told false without having asked.
Relation relation_to(db::Conn& db, const User& viewer, const Job& job) {
  // Whether the viewer answered matters only for a mechanic looking at a frozen open job.
  bool answered = viewer.is_mechanic() && job.on_hold && store::answered(db, job.id, viewer.id);
  return relation(viewer, job, answered);
}

// A missing job and a viewer who is no party give the same empty result, so a caller cannot tell
// from it whether the id exists.
std::optional<Seen> as_party(db::Conn& db, const User& viewer, const std::string& public_id) {
  auto job = store::load(db, public_id);
  if (!job) return std::nullopt;
  auto rel = relation_to(db, viewer, *job);
  if (!is_party(rel)) return std::nullopt;
  return Seen{*job, rel};
}

// The sender's numeric id is used only to work out `mine` and is not sent out.
json message_view(const store::Message& m, const User& viewer) {
  return json{{"id", m.id}, {"senderRole", m.sender_role},     {"senderName", m.sender_name}, {"body", m.body},
              {"at", m.at}, {"mine", m.sender_id == viewer.id}};
}

// Uses only what is already in the job and the distance passed in, so building a list costs no
// query per item. Miles are rounded to a tenth here, so callers pass the raw figure.
json list_item(const Job& job, std::optional<double> miles) {
  json item{{"id", job.public_id},
            {"tail", job.tail},
            {"status", to_string(job.status)},
            {"urgency", to_string(job.urgency)},
            {"matchMode", to_string(job.match_mode)},
            {"airport", job.airport},
            {"airportName", job.airport_name},
            {"aircraft", job.aircraft},
            {"issue", job.issue},
            {"postedAt", job.posted_at},
            {"certs", certs_text(job.certifications)},
            {"requiresIA", job.requires_ia},
            {"budgetCents", or_null(job.budget_cents)},
            {"isAssigned", job.mechanic_id.has_value()}};
  item["miles"] = miles ? json(geo::round_tenth(*miles)) : json(nullptr);
  return item;
}

// `rel` must be the relation of this same viewer to this same job, since it is trusted here
// without being worked out again. Some keys are present but null when they do not apply
// (`contact`, `mechanic`, `mechanicPosition`), while others are absent (`viewerRole`, `messages`,
// `responses`, `myResponse`).
json full_record(db::Conn& db, const User& viewer, const Job& job, Relation rel) {
  // Distance is measured from the mechanic's home base and stays empty for other viewers or when
  // no base is stored.
  std::optional<double> miles;
  if (viewer.is_mechanic())
    if (auto base = store::home_base(db, viewer.id))
      miles = geo::miles_between(base->latitude, base->longitude, job.latitude, job.longitude);
  json r = list_item(job, miles);
  bool party = is_party(rel);
  if (const auto* role = role_name(rel)) r["viewerRole"] = role;
  r["held"] = job.held();
  r["onHold"] = job.on_hold;
  r["onHoldMessage"] =
      job.on_hold ? json(job.on_hold_message.value_or("Vazovodo has put this job on hold.")) : json(nullptr);
  r["etaAt"] = or_null(job.eta_at);
  r["aircraftLocation"] = {{"latitude", job.latitude}, {"longitude", job.longitude}};
  r["paymentStatus"] = to_string(job.payment_status);
  r["closedOut"] = job.closed_out;
  r["canAddPhotos"] = may_add_photos(rel, job);
  r["canReadRecords"] = records::can_read(rel);
  r["timeline"] = timeline_view(db, job);
  r["contact"] =
      rel == Relation::Mechanic ? json{{"name", job.contact_name}, {"phone", job.contact_phone}} : json(nullptr);
  r["mechanic"] = job.mechanic_id && party ? mechanic_view(db, job) : json(nullptr);
  // The position is read only while the job is en route, so a stored fix stops being shown as soon
  // as the status changes.
  r["mechanicPosition"] = party && job.status == JobStatus::EnRoute ? position_view(db, job) : json(nullptr);
  // Set before the condition so that the key exists, as 0, even when there is no conversation to
  // count.
  r["chatUnread"] = 0;
  if (party && job.mechanic_id) {
    r["messages"] = messages_view(db, job, viewer);
    r["chatUnread"] = store::unread(db, job.id, viewer.id);
  }
  if (job.match_mode == MatchMode::Choose) {
    // Other mechanics do not get the list of answers; a mechanic sees just their own below.
    if (rel == Relation::Operator || rel == Relation::Staff) r["responses"] = answers_view(db, job);
    if (viewer.is_mechanic()) r["myResponse"] = own_answer_view(db, job, viewer);
  }
  return r;
}

}  // namespace umbra::jobs
