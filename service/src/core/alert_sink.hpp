#pragma once
// The local alert sink: where the service raises an alert for a person to act on (an e-mail that
// gave up, the mail drain failing, a test from the desk). Alerts are appended as JSON lines to
// `<data>/alerts/alerts.log`, which an operator's own tooling can follow; nothing leaves the machine.

#include <optional>
#include <string>

#include "result.hpp"

namespace umbra::alert_sink {

// The sink's file under a data folder.
std::string path(const std::string& data_dir);

// Appends one alert (time, title, detail) as a JSON line; refused with the reason when it cannot be written.
Status raise(const std::string& data_dir, const std::string& title, const std::string& detail, const std::string& now);

// The sink as the configuration page reports it: the last alert written and, when the latest
// attempt to write failed (in this run of the service), why.
struct State {
  std::optional<std::string> last_at, last_title;
  std::optional<std::string> failure;
};
State state(const std::string& data_dir);

}  // namespace umbra::alert_sink
