// Jobs: post, board, own jobs, one job, airports and the alert list.
#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "alerts.hpp"
#include "clock.hpp"
#include "geo.hpp"
#include "jobs.hpp"
#include "routes.hpp"
#include "store.hpp"

namespace umbra {

namespace {
using jobs::Job;

// Caps one board reply, and with it the number of placeholders board_items puts in its IN list.
constexpr size_t kBoardLimit = 100;

// A lower rank sorts earlier in board(). Any text other than the first two values shares rank 2
// with SCHEDULING_AHEAD, so an unknown urgency sinks to the bottom instead of failing.
int urgency_rank(const std::string& u) { return u == "GROUNDED_NOW" ? 0 : u == "WITHIN_24H" ? 1 : 2; }

// Dollars as typed ("450", "$1,200.50") to cents; nullopt when unreadable.
std::optional<std::int64_t> dollars_to_cents(std::string text) {
  // Dollar signs, commas and spaces are dropped wherever they stand, so the pattern below only has
  // to know digits and one optional fraction.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '$' || c == ',' || c == ' '; }),
             text.end());
  // The whole text must match: a minus sign, a bare trailing point as in "12." or a third decimal
  // makes the amount unreadable. Seven whole digits at most keep the later multiplication by 100
  // far inside 64 bits.
  static const std::regex money(R"(([0-9]{1,7})(\.([0-9]{1,2}))?)");
  std::smatch m;
  if (!std::regex_match(text, m, money)) return std::nullopt;
  std::int64_t cents = std::stoll(m[1].str()) * 100;
  // A single decimal means tens of cents. "450.5" gives 45000 + 5 * 10 = 45050, while "$1,200.50"
  // gives 120000 + 50 = 120050.
  if (m[3].matched) cents += std::stoll(m[3].str()) * (m[3].length() == 1 ? 10 : 1);
  return cents;
}

struct Posting {
  std::string tail, airport, aircraft, issue, urgency, match_mode, contact_name, contact_phone, contact_email,
      operator_name;
  json certifications = json::array();
  bool requires_ia = false;
  // In cents; empty when the operator gave no budget, which is stored as such and is not the same
  // as zero.
  std::optional<std::int64_t> budget;
};

// Copies the ticked certifications into the posting in upper case, in the order sent and without
// duplicates, so ["avionics", "AVIONICS"] is kept as one entry. The first unknown or non-text
// entry ends the loop with a single error. The list may then be partly filled, which does no harm
// because read_posting gives up the posting once the form has an error.
void read_certifications(Form& form, const json& body, Posting& p) {
  static const std::set<std::string> known{"AIRFRAME", "POWERPLANT", "AVIONICS"};
  if (!body.contains("certifications") || !body["certifications"].is_array()) {
    form.error("certifications", "Tick the certifications the work needs.");
    return;
  }
  for (const auto& c : body["certifications"]) {
    if (!c.is_string() || !known.count(upper(c.get<std::string>()))) {
      form.error("certifications", "Pick from Airframe, Powerplant and Avionics.");
      return;
    }
    auto v = upper(c.get<std::string>());
    if (std::find(p.certifications.begin(), p.certifications.end(), v) == p.certifications.end())
      p.certifications.push_back(v);
  }
  if (p.certifications.empty()) form.error("certifications", "Tick at least one certification the work needs.");
}

// Reads every field before judging any of them, so that one reply can list all the problems
// together. The checks further down skip empty values, which keeps a format error from being
// raised for a field that was left blank. Nothing is written here; the result is empty as soon as
// the form holds any error.
std::optional<Posting> read_posting(Ctx& ctx, Form& form) {
  Posting p;
  p.tail = upper(form.text("tailNumber", 10, "Enter the tail number, for example N172AB."));
  p.airport = upper(form.text("airportCode", 8, "Enter the airport where the aircraft is."));
  p.aircraft = form.text("aircraftMakeModel", 120, "Enter the make and model, for example Cessna 172S.");
  p.issue = form.text("issueDescription", 4000, "Describe what is wrong.");
  p.urgency = form.text("urgency", 20, "Pick how urgent it is.");
  p.match_mode = form.text("matchMode", 10, "Pick who gets the job.");
  read_certifications(form, ctx.body, p);
  p.requires_ia = form.flag("requiresIA");
  auto budget = form.text("budget", 20);
  p.contact_name = form.text("contactName", 120, "Enter who the mechanic should ask for.");
  p.contact_phone = form.text("contactPhone", 30, "Enter a phone number for the mechanic.");
  p.contact_email = form.text("contactEmail", 254, "Enter an email for the mechanic.");
  p.operator_name = form.text("operatorName", 120);
  form.flag("textUpdates");
  // A tail has 2 to 10 characters and cannot start with a hyphen. The pattern knows capitals only,
  // so it depends on the upper() applied when the tail was read.
  static const std::regex tail("[A-Z0-9][A-Z0-9-]{1,9}"), phone(R"([0-9+().\- ]{7,30})");
  if (!p.tail.empty() && !std::regex_match(p.tail, tail)) form.error("tailNumber", "Enter the tail number, for example N172AB.");
  if (!p.airport.empty() && !store::airport(ctx.db, p.airport))
    form.error("airportCode", "We do not know that airport. Pick one from the suggestions.");
  if (!p.urgency.empty() && p.urgency != "GROUNDED_NOW" && p.urgency != "WITHIN_24H" && p.urgency != "SCHEDULING_AHEAD")
    form.error("urgency", "Pick how urgent it is.");
  if (!p.match_mode.empty() && p.match_mode != "FIRST" && p.match_mode != "CHOOSE")
    form.error("matchMode", "Pick who gets the job.");
  if (!budget.empty()) {
    p.budget = dollars_to_cents(budget);
    // The limits are in cents: 100 is one dollar and 10'000'000 is 100,000 dollars. "450" becomes
    // 45000 and passes; "0.99" becomes 99 and is refused.
    if (!p.budget || *p.budget < 100 || *p.budget > 10'000'000)
      form.error("budget", "Enter the budget in dollars, for example 450.");
  }
  if (!p.contact_phone.empty() && !std::regex_match(p.contact_phone, phone))
    form.error("contactPhone", "Enter a valid phone number.");
  if (!p.contact_email.empty() && !looks_like_email(p.contact_email)) form.error("contactEmail", "Enter a valid email.");
  if (!form.ok()) return std::nullopt;
  return p;
}

// Validation comes first, so a refused posting never reaches ctx.write(). The new job is then read
// back through jobs::load, and the reply shows the stored row instead of the submitted text.
Reply post_job(Ctx& ctx) {
  if (!ctx.me().is_operator()) return forbidden("Only operator accounts post jobs.");
  Form form(ctx.body);
  auto p = read_posting(ctx, form);
  if (!p) return invalid(form.details());
  ctx.write();
  auto now = clock::now_iso();
  // Decides whether the job is released at once. Without a confirmed email released_at is stored
  // as NULL, and the released_at test in kOpenWhere keeps the job off the board.
  bool confirmed = ctx.me().email_confirmed;
  auto id = store::new_id("j_");
  ctx.db
      .prepare("INSERT INTO jobs (public_id, operator_id, tail, airport, aircraft, issue, urgency, match_mode, "
               "certifications, requires_ia, budget_cents, contact_name, contact_phone, contact_email, operator_name, "
               "status, released_at, posted_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
               "'SUBMITTED', ?, ?, ?)")
      .args(id, ctx.me().id, p->tail, p->airport, p->aircraft, p->issue, p->urgency, p->match_mode,
            p->certifications.dump(), p->requires_ia, p->budget, p->contact_name, p->contact_phone, p->contact_email,
            p->operator_name, confirmed ? std::optional<std::string>(now) : std::nullopt, now, now)
      .run();
  // last_id() is the numeric key of the row just inserted, whereas id is the public one. Keep this
  // call directly after the insert: another insert in between would attach the note to the wrong
  // row.
  jobs::note(ctx.db, ctx.db.last_id(), "SUBMITTED",
             confirmed ? "Posted" : "Posted; held until the operator confirms their email");
  auto job = jobs::load(ctx.db, id);
  Reply r = ok(jobs::full_record(ctx, *job, jobs::Relation::Operator));
  r.status = 201;
  return r;
}

// A job on the board before its full record is read: enough to filter and order it.
struct Candidate {
  std::int64_t id;
  int rank;
  // Distance from the mechanic's base; empty when there is no base to measure from.
  std::optional<double> miles;
};

// Defines an open job: submitted, released, not on hold and not yet assigned. The inner join also
// leaves out a job whose airport code has no row in airports, since it would have no coordinates.
const char* const kOpenWhere =
    " FROM jobs j JOIN airports a ON a.ident = j.airport WHERE j.status = 'SUBMITTED' "
    "AND j.released_at IS NOT NULL AND j.on_hold = 0 AND j.mechanic_id IS NULL";

// Open jobs inside the box around the base (all of them without a base), newest first.
std::vector<Candidate> candidates(db::Conn& conn, std::optional<jobs::Base> base, double radius) {
  std::string sql = std::string("SELECT j.id, j.urgency, a.latitude, a.longitude") + kOpenWhere;
  if (base) sql += " AND a.latitude BETWEEN ? AND ? AND a.longitude BETWEEN ? AND ?";
  sql += " ORDER BY j.posted_at DESC LIMIT 5000";
  auto st = conn.prepare(sql);
  if (base) {
    // Turns miles into degrees for a cheap filter in SQL. A degree of longitude shrinks with the
    // cosine of the latitude: at 40 degrees a radius of 100 miles gives about 1.45 degrees of
    // latitude and 1.89 of longitude. The floor of 1.0 keeps the divisor from reaching zero near
    // the poles.
    double dlat = radius / 69.0;
    double dlon = radius / std::max(1.0, 69.17 * std::cos(base->latitude * std::numbers::pi / 180.0));
    st.args(base->latitude - dlat, base->latitude + dlat, base->longitude - dlon, base->longitude + dlon);
  }
  std::vector<Candidate> out;
  while (st.step()) {
    Candidate c{st.i64(0), urgency_rank(st.text(1)), std::nullopt};
    if (base) {
      c.miles = geo::miles_between(base->latitude, base->longitude, st.real(2), st.real(3));
      // The box has corners that lie beyond the radius, so the measured distance makes the final
      // decision.
      if (*c.miles > radius) continue;
    }
    out.push_back(c);
  }
  return out;
}

// Full records of the chosen jobs, in the order chosen.
json board_items(db::Conn& conn, const std::vector<Candidate>& chosen) {
  json list = json::array();
  // The SQL below starts with one placeholder already written, so an empty choice has to leave
  // before it.
  if (chosen.empty()) return list;
  std::string sql = std::string("SELECT ") + jobs::kJobColumns +
                    " FROM jobs j JOIN airports a ON a.ident = j.airport WHERE j.id IN (?";
  for (size_t i = 1; i < chosen.size(); ++i) sql += ",?";
  sql += ")";
  auto st = conn.prepare(sql);
  // An IN list returns rows in no promised order. This map leads from a job's key back to its
  // place in the choice, so each record lands in the slot that matches its rank and its miles.
  std::map<std::int64_t, size_t> position;
  for (size_t i = 0; i < chosen.size(); ++i) {
    st.bind(static_cast<int>(i + 1), chosen[i].id);
    position[chosen[i].id] = i;
  }
  std::vector<json> items(chosen.size());
  while (st.step()) {
    auto job = jobs::read_job(st);
    auto i = position[job.id];
    items[i] = jobs::list_item(job, chosen[i].miles);
  }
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
  // Stays empty for staff, and for a mechanic for whom no home base is found. candidates() then
  // applies neither box nor distance, and the radius goes unused.
  std::optional<jobs::Base> base;
  double radius = 0;
  if (u.is_mechanic()) {
    base = jobs::home_base(ctx.db, u.id);
    auto st = ctx.db.prepare("SELECT service_radius FROM mechanics WHERE user_id = ?");
    st.args(u.id);
    radius = st.step() ? alerts::radius_miles(st.opt_text(0)) : 100;
  }
  auto found = candidates(ctx.db, base, radius);
  // The sort has to be stable: candidates() delivers newest first, and jobs equal in urgency and
  // distance keep that order. Without a base all distances count as 0, so age alone orders the
  // jobs within one urgency.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.miles.value_or(0) < b.miles.value_or(0);
  });
  if (found.size() > kBoardLimit) found.resize(kBoardLimit);
  Reply r;
  // The reply is serialised here, data wrapper included, so the cache can hand out the same text
  // again. The replace handler swaps invalid UTF-8 for a substitute character; the default handler
  // would throw and lose the whole board over one bad description.
  r.text = json{{"data", board_items(ctx.db, found)}}.dump(-1, ' ', false, json::error_handler_t::replace);
  ctx.app.boards.put(u.id, generation, r.text);
  return r;
}

// Own jobs: an operator's postings newest first; a mechanic's assignments, latest activity first.
Reply my_jobs(Ctx& ctx) {
  const auto& u = ctx.me();
  // Both variants are fixed text and the user's id is bound separately, so joining strings here
  // brings no input into the SQL. Everyone who is not a mechanic, staff included, gets the
  // operator variant.
  std::string where = u.is_mechanic() ? "j.mechanic_id = ? ORDER BY j.updated_at DESC"
                                      : "j.operator_id = ? ORDER BY j.posted_at DESC";
  auto st = ctx.db.prepare(std::string("SELECT ") + jobs::kJobColumns +
                           " FROM jobs j JOIN airports a ON a.ident = j.airport WHERE " + where + " LIMIT 200");
  st.args(u.id);
  auto base = u.is_mechanic() ? jobs::home_base(ctx.db, u.id) : std::nullopt;
  json list = json::array();
  while (st.step()) {
    auto job = jobs::read_job(st);
    std::optional<double> miles;
    if (base) miles = geo::miles_between(base->latitude, base->longitude, job.latitude, job.longitude);
    list.push_back(jobs::list_item(job, miles));
  }
  return ok(list);
}

Reply one_job(Ctx& ctx) {
  auto job = jobs::load(ctx.db, ctx.param("id"));
  if (!job) return not_found("This job does not exist, or it is not yours to see.");
  auto rel = jobs::relation(ctx.db, ctx.me(), *job);
  // An unrelated user gets the same answer as for an unknown id, so the reply does not reveal that
  // the job exists. The relation found here is passed on to full_record.
  if (rel == jobs::Relation::None) return not_found("This job does not exist, or it is not yours to see.");
  return ok(jobs::full_record(ctx, *job, rel));
}

// Puts a backslash before the LIKE wildcards and before the backslash itself, so that typed text
// matches literally: "a_b" becomes "a\_b". It only works in queries that declare ESCAPE '\'.
std::string like_pattern(const std::string& q) {
  std::string out;
  for (char c : q) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

Reply airports(Ctx& ctx) {
  auto q = trim(ctx.req.get_param_value("q"));
  json list = json::array();
  // Too short or too long a search gives an empty list and no error, which suits a suggestion box
  // that asks on each keystroke. The length is in bytes.
  if (q.size() < 2 || q.size() > 60) return ok(list);
  auto st = ctx.db.prepare(
      "SELECT ident, name, place FROM airports WHERE ident LIKE ?1 ESCAPE '\\' OR name LIKE ?2 ESCAPE '\\' "
      "OR place LIKE ?2 ESCAPE '\\' ORDER BY CASE WHEN ident = ?3 THEN 0 WHEN ident LIKE ?1 ESCAPE '\\' THEN 1 "
      "ELSE 2 END, ident LIMIT 10");
  auto pattern = like_pattern(q);
  // For "kp" the three values are "KP%", "%kp%" and "KP". An exact code ranks first, then codes
  // that start with the text, then matches found only in the name or place. The third value uses
  // the plain text, because it is compared with = and escapes would spoil it.
  st.args(upper(pattern) + "%", "%" + pattern + "%", upper(q));
  while (st.step()) {
    json a{{"ident", st.text(0)}, {"name", st.text(1)}};
    if (!st.text(2).empty()) a["place"] = st.text(2);
    list.push_back(a);
  }
  return ok(list);
}

}  // namespace

void register_job_actions(httplib::Server& server, App& app);

// The airport search is open to visitors who are not signed in; the other routes listed here need
// a session, and the handlers themselves then decide by role and by relation to the job.
void register_jobs(httplib::Server& server, App& app) {
  route(server, app, "GET", "/api/v1/jobs", Access::SignedIn, board);
  route(server, app, "POST", "/api/v1/jobs", Access::SignedIn, post_job);
  route(server, app, "GET", "/api/v1/me/jobs", Access::SignedIn, my_jobs);
  route(server, app, "GET", "/api/v1/jobs/:id", Access::SignedIn, one_job);
  route(server, app, "GET", "/api/v1/airports", Access::Public, airports);
  register_job_actions(server, app);
}

}  // namespace umbra
