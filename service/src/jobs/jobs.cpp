/*
 * Decides who a viewer is to a job, whether a mechanic may take it and what cancelling costs, and
 * reads postings and position fixes from JSON. The functions work only on what they are handed:
 * callers look up whether a mechanic answered, pass the mechanic's standing, and supply today's
 * date or the time of arrival. The readers collect field errors in a Form and build a result only
 * when there are none. The decisions return a Status or a plain value and change nothing in the
 * job.
 */
#include "jobs/jobs.hpp"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "core/clock.hpp"
#include "core/http.hpp"
#include "jobs/transitions.hpp"

namespace umbra::jobs {

// The order of the tests matters: staff come first even when they posted the job themselves, and
// the assigned mechanic is recognised before the board rules, so they keep access in every status
// and during a hold. Other mechanics see only a submitted, released job without a mechanic.
Relation relation(const User& viewer, const Job& job, bool answered) {
  if (viewer.acts_as_staff()) return Relation::Staff;
  if (job.operator_id == viewer.id) return Relation::Operator;
  if (!viewer.is_mechanic()) return Relation::None;
  if (job.assigned_to(viewer.id)) return Relation::Mechanic;
  if (job.status != JobStatus::Submitted || job.mechanic_id || job.held()) return Relation::None;
  if (!job.on_hold) return Relation::Browser;
  return answered ? Relation::Browser : Relation::None;
}

const char* role_name(Relation rel) {
  switch (rel) {
    case Relation::Operator:
      return "OPERATOR";
    case Relation::Mechanic:
      return "MECHANIC";
    case Relation::Staff:
      return "ADMIN";
    // None and Browser have no role in the records. Callers must rule them out or check for null
    // before making a string of the result.
    default:
      return nullptr;
  }
}

// Drops "$", commas and spaces wherever they stand, then matches the whole rest: "$1,200.50"
// becomes "1200.50" and gives 120050. A sign, a missing whole part as in ".50" or a third decimal
// gives nullopt. At most seven digits before the point keep the sum far from overflow.
std::optional<std::int64_t> dollars_to_cents(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '$' || c == ',' || c == ' '; }),
             text.end());
  static const std::regex money(R"(([0-9]{1,7})(\.([0-9]{1,2}))?)");
  std::smatch m;
  if (!std::regex_match(text, m, money)) return std::nullopt;
  std::int64_t cents = std::stoll(m[1].str()) * 100;
  // A single decimal means tens of cents: "450.5" is 45000 + 5 * 10 = 45050, while "450.05" is
  // 45005.
  if (m[3].matched) cents += std::stoll(m[3].str()) * (m[3].length() == 1 ? 10 : 1);
  return cents;
}

namespace {

void read_certifications(Form& form, const nlohmann::json& body, Posting& p) {
  static const std::set<std::string> known{"AIRFRAME", "POWERPLANT", "AVIONICS"};
  // The contains test must come first, because reading a missing key from a const json object with
  // [] is undefined.
  if (!body.contains("certifications") || !body["certifications"].is_array()) {
    form.error("certifications", "Tick the certifications the work needs.");
    return;
  }
  for (const auto& c : body["certifications"]) {
    // The type is tested before get, which throws on anything but a string. The first bad entry
    // ends the reading, so the field gets one error however many are wrong.
    if (!c.is_string() || !known.contains(upper(c.get<std::string>()))) {
      form.error("certifications", "Pick from Airframe, Powerplant and Avionics.");
      return;
    }
    auto v = upper(c.get<std::string>());
    // Entries are compared in upper case, so "airframe" and "AIRFRAME" are stored once.
    if (std::find(p.certifications.begin(), p.certifications.end(), v) == p.certifications.end())
      p.certifications.push_back(v);
  }
  if (p.certifications.empty()) form.error("certifications", "Tick at least one certification the work needs.");
}

}  // namespace

// Reads the fields first and checks their form afterwards, so one refusal can name several fields.
// The later checks skip empty values, which keeps a missing field from being called malformed as
// well. Defaults such as GroundedNow never stand in for an unknown urgency, since that sets an
// error and the posting is not returned.
Result<Posting> read_posting(const nlohmann::json& body, const std::function<bool(const std::string&)>& known_airport) {
  Form form(body);
  Posting p;
  p.tail = upper(form.text("tailNumber", 10, "Enter the tail number, for example N172AB."));
  p.airport = upper(form.text("airportCode", 8, "Enter the airport where the aircraft is."));
  p.aircraft = form.text("aircraftMakeModel", 120, "Enter the make and model, for example Cessna 172S.");
  p.issue = form.text("issueDescription", 4000, "Describe what is wrong.");
  auto urgency = form.text("urgency", 20, "Pick how urgent it is.");
  auto match_mode = form.text("matchMode", 10, "Pick who gets the job.");
  read_certifications(form, body, p);
  p.requires_ia = form.flag("requiresIA");
  auto budget = form.text("budget", 20);
  p.contact_name = form.text("contactName", 120, "Enter who the mechanic should ask for.");
  p.contact_phone = form.text("contactPhone", 30, "Enter a phone number for the mechanic.");
  p.contact_email = form.text("contactEmail", 254, "Enter an email for the mechanic.");
  p.operator_name = form.text("operatorName", 120);
  form.flag("textUpdates");
  // Two to ten characters, the first not a hyphen. The tail was put in upper case above, so
  // "n172ab" passes.
  static const std::regex tail("[A-Z0-9][A-Z0-9-]{1,9}");
  static const std::regex phone(R"([0-9+().\- ]{7,30})");
  if (!p.tail.empty() && !std::regex_match(p.tail, tail))
    form.error("tailNumber", "Enter the tail number, for example N172AB.");
  if (!p.airport.empty() && !known_airport(p.airport))
    form.error("airportCode", "We do not know that airport. Pick one from the suggestions.");
  if (auto u = kUrgencyNames.parse(urgency))
    p.urgency = *u;
  else if (!urgency.empty())
    form.error("urgency", "Pick how urgent it is.");
  if (auto m = kMatchModeNames.parse(match_mode))
    p.match_mode = *m;
  else if (!match_mode.empty())
    form.error("matchMode", "Pick who gets the job.");
  // The budget is optional. When given it must lie between 100 and 10,000,000 cents, that is $1 to
  // $100,000, both included.
  if (!budget.empty()) {
    p.budget = dollars_to_cents(budget);
    if (!p.budget || *p.budget < 100 || *p.budget > 10'000'000)
      form.error("budget", "Enter the budget in dollars, for example 450.");
  }
  if (!p.contact_phone.empty() && !std::regex_match(p.contact_phone, phone))
    form.error("contactPhone", "Enter a valid phone number.");
  if (!p.contact_email.empty() && !looks_like_email(p.contact_email))
    form.error("contactEmail", "Enter a valid email.");
  if (!form.ok()) return form.refusal();
  return p;
}

std::string certs_text(const std::string& certifications_json) {
  // Parsing with exceptions off turns broken text into a value that is not an array, so it ends in
  // the same fallback sentence as an empty list.
  auto list = nlohmann::json::parse(certifications_json, nullptr, false);
  std::string out;
  if (list.is_array())
    for (const auto& c : list) {
      if (!c.is_string()) continue;
      std::string v = c.get<std::string>();
      // A string without a label here is shown as it is stored.
      std::string label = v == "AIRFRAME"     ? "Airframe"
                          : v == "POWERPLANT" ? "Powerplant"
                          : v == "AVIONICS"   ? "Avionics"
                                              : v;
      out += (out.empty() ? "" : ", ") + label;
    }
  return out.empty() ? "Any certificated mechanic" : out;
}

bool ia_current(const MechanicStanding& m, const std::string& today) {
  // Dates in the form YYYY-MM-DD sort as text in calendar order, so the strings can be compared
  // directly. The expiry day itself still counts, and an IA without a date is not current.
  return m.is_ia && m.ia_expires_at && *m.ia_expires_at >= today;
}

Status in_good_standing(const MechanicStanding& m) {
  if (m.verification != "VERIFIED")
    return forbidden("Dispatch has not verified your certificate yet, so you cannot take work.");
  if (m.suspended) return forbidden(kSuspended);
  return Status::done();
}

// Returns the first obstacle only, with the account's standing ahead of ID, insurance and IA.
// Insurance ending today still passes, and a mechanic with no insurance date stored is not stopped
// here. The job's status and hold play no part, so the caller has to check those.
Status may_take(const std::optional<MechanicStanding>& m, const Job& job, const std::string& today) {
  if (!m) return forbidden("Only mechanics take jobs.");
  if (auto standing = in_good_standing(*m); !standing) return standing;
  if (m->id_verification != "VERIFIED")
    return forbidden("Check your government ID under Account before you take work.");
  if (m->insurance_expires_at && *m->insurance_expires_at < today)
    return forbidden("Your liability insurance has expired. Update it before you take work.");
  if (job.requires_ia && !ia_current(*m, today)) return forbidden("This job needs a current Inspection Authorization.");
  return Status::done();
}

// Tests run from finished to under way, and each allowed outcome ends with the refund sentence
// when the job is paid.
Terms cancellation_terms(const Job& job) {
  std::string refund = job.payment_status == PaymentStatus::Paid ? " Your card payment is refunded in full." : "";
  if (!job.active()) return {false, 0, "This job is finished, so there is nothing to cancel."};
  // Whether a cancellation may happen at all is the transition table's; the fee is decided here.
  auto allowed = move(JobAction::Cancel, job.status, Actor::Operator);
  if (!allowed) return {false, 0, allowed.error()};
  if (job.status == JobStatus::Submitted)
    return {true, 0, "No mechanic is on the job yet, so cancelling costs nothing." + refund};
  if (job.status == JobStatus::Matched)
    return {true, 0, "Your mechanic has not set off yet, so cancelling costs nothing. We tell them at once." + refund};
  // Whatever the table allows beyond Submitted and Matched costs the fee. The amount is written
  // out in the text, so it must change together with kCallOutFeeCents.
  return {true, kCallOutFeeCents,
          "Your mechanic is already on the way. Cancelling now costs a $75.00 call-out fee for their travel, "
          "invoiced separately." +
              refund};
}

bool known_eta_minutes(std::int64_t minutes) {
  static const std::set<std::int64_t> allowed{15, 30, 45, 60, 90, 120};
  return allowed.contains(minutes);
}

// The latitude, longitude and time are dereferenced only after form.ok(), which relies on each
// failed read having left an error in the form.
Result<Fix> read_fix(const nlohmann::json& body, std::int64_t received_ms) {
  Form form(body);
  auto lat = form.number("latitude", -90, 90, "Latitude must be between -90 and 90.");
  auto lon = form.number("longitude", -180, 180, "Longitude must be between -180 and 180.");
  std::optional<std::int64_t> accuracy;
  if (form.has("accuracyM")) {
    // Desktop positions can be very coarse (a city from the network); they are kept, capped.
    auto metres = form.number("accuracyM", 0, 1e12, "Accuracy is metres, zero or more.");
    // The upper bound of 1e12 on the field keeps llround within range. A reading of 250,000.4
    // metres is stored as 100,000. Without the field, accuracy stays empty instead of zero, which
    // would claim an exact position.
    if (metres) accuracy = std::min<std::int64_t>(std::llround(*metres), kMaxAccuracyM);
  }
  auto at = clock::parse_iso(form.text("at", 40, "Give the time of the fix."));
  if (!at) form.error("at", "Give the time of the fix as an ISO 8601 instant.");
  if (!form.ok()) return form.refusal();
  // A clock running ahead on the device must not stamp a fix that later fixes can never replace.
  return Fix{*lat, *lon, accuracy, std::min(*at, received_ms)};
}

// Lower ranks come first. The switch has no default, so a compiler can warn when a new urgency is
// not handled; the last return covers values outside the enumerators.
int urgency_rank(Urgency u) {
  switch (u) {
    case Urgency::GroundedNow:
      return 0;
    case Urgency::Within24h:
      return 1;
    case Urgency::SchedulingAhead:
      return 2;
  }
  return 2;
}

}  // namespace umbra::jobs
