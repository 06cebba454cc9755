/*
 * Shapes the status lines, builds and dead letters into the JSON the desk receives. `status_json`
 * gives the short form for the overview and `config_json` the whole page, with the summary worked
 * out from the very lines it sends, so counts and list agree.
 */
#include "health/views.hpp"

namespace umbra::health {

using json = nlohmann::json;

namespace {

// A missing value is sent as null, so the key is still present for the reader.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// A line without a setup gets null. Inside a setup, `onPurpose` and `waitsOn` are left out when
// unset, while `steps` is there even if empty.
json setup_json(const std::optional<Setup>& setup) {
  if (!setup) return nullptr;
  json out{{"steps", setup->steps}};
  if (setup->on_purpose) out["onPurpose"] = *setup->on_purpose;
  if (setup->waits_on) out["waitsOn"] = *setup->waits_on;
  return out;
}

}  // namespace

json status_json(const std::vector<Line>& lines) {
  // Starting from an explicit array makes an empty list come out as [] and not null.
  json out = json::array();
  for (const auto& l : lines)
    out.push_back({{"key", l.key}, {"label", l.label}, {"state", l.state}, {"detail", l.detail}});
  return json{{"lines", out}};
}

json config_json(const std::vector<Line>& lines, const std::vector<Build>& builds,
                 const std::optional<std::string>& minimum, const std::vector<mail::store::DeadLetter>& dead) {
  auto s = summarise(lines);
  json line_list = json::array();
  for (const auto& l : lines)
    line_list.push_back(
        {{"key", l.key}, {"label", l.label}, {"state", l.state}, {"detail", l.detail}, {"setup", setup_json(l.setup)}});
  json build_list = json::array();
  for (const auto& b : builds)
    build_list.push_back(
        {{"platform", opt(b.platform)}, {"version", opt(b.version)}, {"devices", b.devices}, {"stale", b.stale}});
  // The id is sent as text, the form the retry route reads from its path. A missing `last_error`
  // becomes an empty string here, not null.
  json letters = json::array();
  for (const auto& d : dead)
    letters.push_back({{"id", std::to_string(d.id)},
                       {"subject", d.subject},
                       {"kind", d.kind},
                       {"recipient", d.recipient},
                       {"attempts", d.attempts},
                       {"createdAt", d.created_at},
                       {"lastError", d.last_error.value_or("")}});
  return json{{"summary",
               {{"broken", s.broken},
                {"total", s.total},
                {"working", s.working},
                {"toDo", s.to_do},
                {"onPurpose", s.on_purpose}}},
              {"lines", line_list},
              {"builds", build_list},
              {"minimumVersion", opt(minimum)},
              {"deadLetters", letters}};
}

}  // namespace umbra::health
