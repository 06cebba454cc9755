/*
 * Turns JSON bodies into checked reports and resolutions, and decides whether a report's status
 * lets it take a resolution. Both readers gather field errors in a Form and hand back a value only
 * when the form holds none. may_resolve works on the stored status instead, which the body cannot
 * vouch for, so a well-formed resolution can still be refused there.
 */
#include "incidents/incidents.hpp"

#include "core/http.hpp"

namespace umbra::incidents {

Result<NewReport> read_report(const nlohmann::json& body) {
  Form form(body);
  NewReport r;
  r.category = form.text("category", 20, "Choose what this is about.");
  // The wide limit given to the form leaves the 4,000 limit to the check below, which has its own
  // message.
  r.description = form.text("description", 100'000, "Say what happened.");
  bool known = false;
  for (auto c : kCategories) known = known || c == r.category;
  if (!r.category.empty() && !known) form.error("category", "Choose what this is about.");
  auto length = utf8_length(r.description);
  if (!r.description.empty() && length < kMinDescription)
    form.error("description", "Say a little more: at least 20 characters.");
  if (length > kMaxDescription) form.error("description", "Keep it to 4,000 characters.");
  if (!form.ok()) return form.refusal();
  return r;
}

std::string status_label(std::string_view status) {
  if (status == "OPEN") return "Open";
  if (status == "ACKNOWLEDGED") return "Being looked at";
  if (status == "CLOSED") return "Closed";
  return std::string(status);
}

Result<Resolution> read_resolution(const nlohmann::json& body) {
  Form form(body);
  auto status = form.text("status", 20, "Say whether to acknowledge or close the report.");
  auto note = form.text("note", 100'000);
  Resolution r;
  r.note = note;
  // Only CLOSED changes the action; an accepted ACKNOWLEDGED keeps the default one and may come
  // without a note.
  if (status == "CLOSED") {
    r.action = Resolve::Close;
    if (note.empty())
      form.error("note", "Write what you concluded and what you did. A report is not closed without a note.");
  } else if (!status.empty() && status != "ACKNOWLEDGED") {
    form.error("status", "Say whether to acknowledge or close the report.");
  }
  if (utf8_length(note) > kMaxNote) form.error("note", "Keep the note to 2,000 characters.");
  if (!form.ok()) return form.first_refusal();
  return r;
}

// An OPEN report takes either action, and an ACKNOWLEDGED one can still be closed.
Status may_resolve(std::string_view status, Resolve action) {
  if (status == "CLOSED") return conflict("This report is closed. A closed report stays as it was closed.");
  if (action == Resolve::Acknowledge && status == "ACKNOWLEDGED")
    return conflict("Someone is already looking at this report.");
  return Status::done();
}

}  // namespace umbra::incidents
