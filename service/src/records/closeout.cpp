/*
 * Turns a submitted close-out or correction form into checked values, and decides whether the job
 * and the mechanic allow the filing. The approver's standing is worked out once and serves both
 * the terms shown and the close-out decision, so the two agree about the inspection authority. The
 * readers gather field errors in a Form and give a result only when it has none, which lets a
 * helper return a placeholder after recording an error. Nothing here reads or writes the database.
 */
#include "records/closeout.hpp"

#include <cmath>
#include <set>

#include "core/clock.hpp"
#include "core/http.hpp"

namespace umbra::records {

Approver approver(const std::string& name, const jobs::MechanicStanding& m, const std::string& certificate,
                  const std::string& ratings, const std::string& today) {
  // A mechanic who never claimed the authorization gets false for both flags; one whose claim is
  // no longer current gets false for held and true for lapsed.
  bool current = jobs::ia_current(m, today);
  return {name, "Airframe & Powerplant mechanic", ratings, certificate, current, m.is_ia && !current};
}

// The row limit sent here is the same constant that read_directives enforces.
nlohmann::json terms_view(const Approver& a) {
  return {{"approver",
           {{"name", a.name},
            {"kindLabel", a.kind_label},
            {"ratings", a.ratings},
            {"heldIA", a.held_ia},
            {"certificateNumber", a.certificate},
            {"iaClaimedButLapsed", a.ia_claimed_but_lapsed}}},
          {"attestation", kAttestation},
          {"maxAdRows", kMaxAdRows}};
}

// The order of the tests picks the message: a job on hold hears only of the hold, and a filed one
// is pointed to a correction before its status is looked at.
Status may_close_out(const jobs::Job& job, bool already_filed, const Approver& a) {
  if (job.on_hold) return conflict(jobs::kOnHold);
  if (already_filed || job.closed_out)
    return conflict("A completion summary is already filed for this job. Sign a correction to change it.");
  if (job.status != jobs::JobStatus::InProgress && job.status != jobs::JobStatus::Complete)
    return conflict("Start work on the job before you close it out.");
  if (job.requires_ia && !a.held_ia)
    return forbidden(
        "This job needs a current Inspection Authorization, and yours has lapsed. Dispatch can "
        "reassign the close-out.");
  return Status::done();
}

Status may_correct(const jobs::Job& job, const store::Record& record, std::int64_t mechanic_id) {
  if (job.on_hold) return conflict(jobs::kOnHold);
  if (record.mechanic_id != mechanic_id) return forbidden("Only the mechanic who signed a summary corrects it.");
  // Only a record that nothing supersedes can be corrected, so corrections form a single chain and
  // never branch.
  if (record.superseded_by_id)
    return conflict("That summary has already been corrected. Correct the newest one instead.");
  if (job.status == jobs::JobStatus::Cancelled) return conflict("This job was cancelled.");
  return Status::done();
}

namespace {

// Cents from typed dollars; nullopt when blank. Errors go to the form.
std::optional<std::int64_t> money(Form& form, const std::string& name) {
  auto text = form.text(name, 20);
  if (text.empty()) return std::nullopt;
  auto cents = jobs::dollars_to_cents(text);
  // The cap is in cents: exactly 100,000.00 dollars passes and one cent more is refused.
  if (!cents || *cents > 10'000'000) {
    form.error(name, "Enter an amount in dollars, for example 125.50.");
    return std::nullopt;
  }
  return cents;
}

// Hours to one decimal from typed text; nullopt when blank.
std::optional<double> hours(Form& form, const std::string& name, const std::string& what) {
  auto text = form.text(name, 20);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan", hence the finite test. The end pointer catches text with no
  // number at all and trailing text, such as "2.5h".
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0 || v > 100000) {
    form.error(name, "Enter " + what + " as a number of hours, for example 2.5.");
    return std::nullopt;
  }
  // 2.54 becomes 25.4, rounds to 25 and is kept as 2.5.
  return std::round(v * 10.0) / 10.0;
}

// A date no later than `latest` ("YYYY-MM-DD").
std::string date(Form& form, const std::string& name, const std::string& latest, bool required) {
  auto text = form.text(name, 10, required ? "Enter the date the work was completed." : "");
  // For a required date the form has already recorded the blank as an error; for an optional one,
  // blank simply means not given.
  if (text.empty()) return text;
  if (!clock::parse_date(text))
    form.error(name, "Enter the date as YYYY-MM-DD.");
  else if (text > latest)
    form.error(name, "The date cannot be in the future.");
  // The text comes back even when it was refused, so a caller must check the form before relying
  // on it.
  return text;
}

// The next-due hours in service of a directive row: a number (sent as a number, or as the digits
// typed), kept as its plain text to one decimal; anything else is the row's field error.
std::optional<std::string> due_hours(const nlohmann::json& row, Form& f) {
  static const std::string kBad = "Enter the next-due time in service as a number of hours, for example 1850.";
  if (!row.contains("nextDueAtHours") || row["nextDueAtHours"].is_null()) return std::nullopt;
  const auto& v = row["nextDueAtHours"];
  double hours = 0;
  if (v.is_number()) {
    hours = v.get<double>();
  } else {
    auto text = f.text("nextDueAtHours", 20);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    hours = std::strtod(text.c_str(), &end);
    // The character test refuses forms that strtod would accept, such as "1e3", "-5" and "0x10".
    // "1.2.3" passes it, but strtod stops at the second point, so the end test refuses it.
    if (text.find_first_not_of("0123456789.") != std::string::npos || end != text.c_str() + text.size()) {
      f.error("nextDueAtHours", kBad);
      return std::nullopt;
    }
  }
  if (!std::isfinite(hours) || hours < 0 || hours > 100000) {
    f.error("nextDueAtHours", kBad);
    return std::nullopt;
  }
  // Working in whole tenths keeps floating-point noise out of the text: 1850.26 gives 18503 and
  // then "1850.3", while 1850.04 gives 18500 and then "1850".
  auto tenths = static_cast<std::int64_t>(std::llround(hours * 10.0));
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

void read_directives(const nlohmann::json& body, Form& form, const std::string& latest_due,
                     std::vector<store::Directive>& out) {
  if (!body.contains("adCompliance")) return;
  const auto& rows = body["adCompliance"];
  if (!rows.is_array()) return form.error("adCompliance", "Send the directives as a list.");
  for (const auto& row : rows) {
    if (!row.is_object()) return form.error("adCompliance", "Each directive must be an object.");
    // Each row gets its own Form, so its field names and errors stay apart from those of the
    // summary and of other rows.
    Form f(row);
    store::Directive d;
    d.ad_number = f.text("adNumber", 40);
    d.method = f.text("method", 200);
    d.description = f.text("description", 500);
    // A row with neither a number nor a description is an empty row of the form.
    if (d.ad_number.empty() && d.description.empty()) continue;
    if (d.ad_number.empty()) f.error("adNumber", "Give the directive's number, for example 2024-13-05.");
    d.recurring = f.flag("recurring");
    // Next-due values are read only for a recurring directive; on other rows they are ignored,
    // even when malformed.
    if (d.recurring) {
      auto due = date(f, "nextDueAt", latest_due, false);
      if (!due.empty()) d.next_due_at = due;
      d.next_due_at_hours = due_hours(row, f);
    }
    // The row's first error is passed up under the list's name, and reading stops at that row.
    if (!f.ok()) return form.error("adCompliance", f.details().begin().value().get<std::string>());
    out.push_back(std::move(d));
  }
  // Counted after the loop, so skipped empty rows do not use up the limit.
  if (out.size() > kMaxAdRows)
    form.error("adCompliance", "Record at most " + std::to_string(kMaxAdRows) + " directives on one summary.");
}

}  // namespace

Result<store::Record> read_close_out(const nlohmann::json& body, const std::string& today, bool with_directives) {
  Form form(body);
  store::Record r;
  r.summary = form.text("workPerformed", 8000, "Describe the work performed.");
  // One day past `today` is accepted, which leaves room for a signer whose local date is ahead:
  // 2024-05-31 allows up to 2024-06-01. `today` must be a valid date, since its parse result is
  // dereferenced without a test.
  auto latest = clock::iso(*clock::parse_date(today) + clock::kDay).substr(0, 10);
  auto completed = date(form, "workCompletedAt", latest, true);
  if (!completed.empty()) r.work_completed_at = completed;
  // Only a JSON true counts as consent; the text "true" or the number 1 is refused. The type test
  // must precede get<bool>, which throws on other types.
  if (!form.has("confirmLogbookEntries") || !body["confirmLogbookEntries"].is_boolean() ||
      !body["confirmLogbookEntries"].get<bool>())
    form.error("confirmLogbookEntries", "Tick the statement about the aircraft's records to sign.");
  static const std::set<std::string> types{"", "ANNUAL", "HUNDRED_HOUR", "PROGRESSIVE"};
  r.inspection_type = form.text("inspectionType", 20);
  if (!types.contains(r.inspection_type)) form.error("inspectionType", "Pick a job type from the list.");
  r.aircraft_time_in_service = hours(form, "aircraftTimeInService", "the time in service");
  r.performed_by_name = form.text("performedByName", 120);
  r.hours_labor = hours(form, "hoursLabor", "the labour");
  auto parts = form.text("partsUsed", 2000);
  if (!parts.empty()) r.parts_used = parts;
  // A blank amount stays unset and is not stored as zero. Labour of 125.50 with blank parts and
  // total gives a total of 12550 cents, while a typed total is kept even if it differs from the
  // sum.
  r.labour_cents = money(form, "labourCost");
  r.parts_cents = money(form, "partsCost");
  r.total_cents = money(form, "totalCost");
  // A blank total is labour plus parts.
  if (!r.total_cents && (r.labour_cents || r.parts_cents))
    r.total_cents = r.labour_cents.value_or(0) + r.parts_cents.value_or(0);
  // Next-due dates normally lie ahead, so the upper bound that date() applies is set far off.
  // Without the flag, any directives sent are neither read nor checked.
  if (with_directives) read_directives(body, form, "2999-12-31", r.directives);
  if (!form.ok()) return form.first_refusal();
  return r;
}

// Checks only that both texts are present and fit; whether that summary may be corrected is
// decided by may_correct, which needs the record itself.
Result<CorrectionOf> read_correction(const nlohmann::json& body) {
  Form form(body);
  CorrectionOf c;
  c.reason = form.text("correctionReason", 500, "Say what you are correcting.");
  c.supersedes_id = form.text("supersedesId", 64, "Say which summary you are correcting.");
  if (!form.ok()) return form.first_refusal();
  return c;
}

}  // namespace umbra::records
