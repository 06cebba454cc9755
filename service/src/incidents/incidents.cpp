/*
 * Turns a request body into a report or a refusal, gathering the errors in a Form before
 * answering.
 */
#include "incidents/incidents.hpp"

#include "core/http.hpp"

namespace umbra::incidents {

Result<NewReport> read_report(const nlohmann::json& body) {
  Form form(body);
  NewReport r;
  r.category = form.text("category", 20, "Choose what this is about.");
  r.description = form.text("description", 100'000, "Say what happened.");
  bool known = false;
  for (auto c : kCategories) known = known || c == r.category;
  // An empty category is left out here, as form.text was already given the message for it.
  if (!r.category.empty() && !known) form.error("category", "Choose what this is about.");
  // Counted in characters, not bytes. Both limits are inclusive: 20 and 4000 pass, 19 and 4001 do
  // not.
  auto length = utf8_length(r.description);
  if (!r.description.empty() && length < kMinDescription)
    form.error("description", "Say a little more: at least 20 characters.");
  if (length > kMaxDescription) form.error("description", "Keep it to 4,000 characters.");
  if (!form.ok()) return form.refusal();
  return r;
}

}  // namespace umbra::incidents
