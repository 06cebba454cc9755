// Jobs: post, the board, own jobs, one job and the account's activity.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "alerts/alerts.hpp"
#include "alerts/mail.hpp"
#include "core/clock.hpp"
#include "core/geo.hpp"
#include "core/store.hpp"
#include "jobs/routes.hpp"
#include "jobs/store.hpp"
#include "jobs/views.hpp"

namespace umbra::jobs {

namespace {

constexpr size_t kBoardLimit = 100;

Reply post_job(Ctx& ctx) {
  if (!ctx.me().is_operator()) return forbidden("Only operator accounts post jobs.");
  auto p = read_posting(ctx.body,
                        [&](const std::string& ident) { return umbra::store::airport(ctx.db, ident).has_value(); });
  if (!p) return p.failure();
  ctx.write();
  auto now = clock::now_iso();
  bool confirmed = ctx.me().email_confirmed;
  auto public_id = umbra::store::new_id("j_");
  auto id = store::add_job(ctx.db, *p, ctx.me().id, public_id,
                           confirmed ? std::optional<std::string>(now) : std::nullopt, now);
  store::note(ctx.db, id, JobStatus::Submitted,
              confirmed ? "Posted" : "Posted; held until the operator confirms their email");
  auto job = store::load(ctx.db, public_id);
  if (confirmed) alerts::queue_job_mail(ctx.db, *job, clock::now_ms());
  return created(full_record(ctx.db, ctx.me(), *job, Relation::Operator));
}

// A job on the board before its full record is read: enough to filter and order it.
struct Candidate {
  std::int64_t id;
  int rank;
  std::optional<double> miles;
};

// Open jobs within the radius of the base (all of them without a base); jobs that need an
// Inspection Authorization only when the viewer may take them.
std::vector<Candidate> candidates(db::Conn& db, std::optional<store::Base> base, double radius, bool ia_jobs) {
  std::optional<store::Box> box;
  if (base) {
    double dlat = radius / 69.0;
    double dlon = radius / std::max(1.0, 69.17 * std::cos(base->latitude * std::numbers::pi / 180.0));
    box = store::Box{base->latitude - dlat, base->latitude + dlat, base->longitude - dlon, base->longitude + dlon};
  }
  std::vector<Candidate> out;
  for (const auto& j : store::open_jobs(db, box)) {
    if (j.requires_ia && !ia_jobs) continue;
    Candidate c{j.id, urgency_rank(j.urgency), std::nullopt};
    if (base) {
      c.miles = geo::miles_between(base->latitude, base->longitude, j.latitude, j.longitude);
      if (*c.miles > radius) continue;
    }
    out.push_back(c);
  }
  return out;
}

// List items of the chosen jobs, in the order chosen.
json board_items(db::Conn& db, const std::vector<Candidate>& chosen) {
  std::vector<std::int64_t> ids;
  std::map<std::int64_t, size_t> position;
  for (size_t i = 0; i < chosen.size(); ++i) {
    ids.push_back(chosen[i].id);
    position[chosen[i].id] = i;
  }
  std::vector<json> items(chosen.size());
  for (const auto& job : store::jobs_by_id(db, ids)) {
    auto i = position[job.id];
    items[i] = list_item(job, chosen[i].miles);
  }
  json list = json::array();
  for (auto& item : items)
    if (!item.is_null()) list.push_back(std::move(item));
  return list;
}

// The board: open jobs within the mechanic's travel radius, most urgent first, then nearest.
Reply board(Ctx& ctx) {
  const auto& u = ctx.me();
  if (u.is_operator()) return forbidden("The board is for mechanics. Your jobs are under Your jobs.");
  if (u.is_staff() && !u.acts_as_staff()) return not_found("Turn on two-step sign-in to open this.");
  // Reads far outnumber writes; a board stays valid until the next committed write.
  auto generation = db::generation();
  if (auto cached = ctx.app.boards.get(u.id, generation)) {
    Reply r;
    r.text = *cached;
    return r;
  }
  std::optional<store::Base> base;
  double radius = 0;
  bool ia_jobs = true;
  if (u.is_mechanic()) {
    base = store::home_base(ctx.db, u.id);
    radius = alerts::radius_miles(store::service_radius(ctx.db, u.id));
    // A job that needs an IA is kept off the board of a mechanic without a current one on file.
    auto standing = store::standing(ctx.db, u.id);
    ia_jobs = standing && ia_current(*standing, clock::now_iso().substr(0, 10));
  }
  auto found = candidates(ctx.db, base, radius, ia_jobs);
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.miles.value_or(0) < b.miles.value_or(0);
  });
  if (found.size() > kBoardLimit) found.resize(kBoardLimit);
  Reply r;
  r.text = json{{"data", board_items(ctx.db, found)}}.dump(-1, ' ', false, json::error_handler_t::replace);
  ctx.app.boards.put(u.id, generation, r.text);
  return r;
}

// Own jobs: an operator's postings newest first; a mechanic's assignments, latest activity first.
Reply my_jobs(Ctx& ctx) {
  const auto& u = ctx.me();
  auto base = u.is_mechanic() ? store::home_base(ctx.db, u.id) : std::nullopt;
  json list = json::array();
  for (const auto& job : store::own_jobs(ctx.db, u.id, u.is_mechanic())) {
    std::optional<double> miles;
    if (base) miles = geo::miles_between(base->latitude, base->longitude, job.latitude, job.longitude);
    list.push_back(list_item(job, miles));
  }
  return ok(list);
}

Reply one_job(Ctx& ctx) {
  auto job = store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(kGone);
  auto rel = relation_to(ctx.db, ctx.me(), *job);
  if (rel == Relation::None) return not_found(kGone);
  return ok(full_record(ctx.db, ctx.me(), *job, rel));
}

Reply activity(Ctx& ctx) {
  json list = json::array();
  for (const auto& a : store::activity(ctx.db, ctx.me().id, 100))
    list.push_back({{"id", "t" + std::to_string(a.entry.id)},
                    {"at", a.entry.at},
                    {"jobId", a.job_id},
                    {"tail", a.tail},
                    {"airport", a.airport},
                    {"status", a.entry.status},
                    {"note", or_null(a.entry.note)}});
  return ok(list);
}

}  // namespace

void job_routes(Router& r) {
  r.api("GET", "/api/v1/jobs", Access::SignedIn, board);
  r.api("POST", "/api/v1/jobs", Access::SignedIn, post_job);
  r.api("GET", "/api/v1/me/jobs", Access::SignedIn, my_jobs);
  r.api("GET", "/api/v1/jobs/:id", Access::SignedIn, one_job);
  r.api("GET", "/api/v1/me/activity", Access::SignedIn, activity);
}

}  // namespace umbra::jobs
