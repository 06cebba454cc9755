#pragma once
// Rules of the configuration page: the state of every outside service this system depends on,
// decided from evidence of real work (the outbox, the last import, the tile set found at start, the
// alert sink's file), never from a probe; the summary of those states; and the client builds in use.
// No SQL and no HTTP.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/alert_sink.hpp"
#include "core/app.hpp"
#include "health/store.hpp"
#include "mail/store.hpp"
#include "registry/import.hpp"

namespace umbra::health {

// Mail due longer than this and still not sent means the drain is not draining.
inline constexpr std::int64_t kOverdueMs = 10 * 60'000;
// A register older than this is out of date: the FAA publishes a new file every month.
inline constexpr std::int64_t kRegisterStaleDays = 45;
// Builds used within this many days are listed.
inline constexpr int kBuildDays = 30;
// Dead letters listed at most.
inline constexpr int kDeadLetterLimit = 50;

// How to turn a line on, when it is not.
struct Setup {
  std::optional<std::string> on_purpose, waits_on;
  std::vector<std::string> steps;
};

// One outside service: `state` is ok, degraded, down or not_configured.
struct Line {
  std::string key, label, state, detail;
  std::optional<Setup> setup;
};

// Everything the lines are decided from.
struct Evidence {
  std::int64_t now_ms = 0;
  std::string data_dir, photo_origin;
  mail::store::Queue mail;
  std::optional<registry::RegisterState> faa;
  std::optional<store::Run> faa_run, airports_run;
  store::Work work;
  std::optional<StartNotes::Note> tiles;
  alert_sink::State sink;
  bool human_check_required = false;
};

std::vector<Line> lines(const Evidence& e);

struct Summary {
  std::int64_t broken = 0, total = 0, working = 0, to_do = 0, on_purpose = 0;
};
Summary summarise(const std::vector<Line>& lines);

// A client build in use, and whether it is below the minimum version.
struct Build {
  std::optional<std::string> platform, version;
  std::int64_t devices = 0;
  bool stale = false;
};
// The builds, newest version first within each platform, with their standing against `minimum`.
std::vector<Build> builds(const std::vector<store::BuildRow>& rows, const std::optional<std::string>& minimum);

// "3 e-mails", "1 e-mail".
std::string count(std::int64_t n, const std::string& one, const std::string& many);

}  // namespace umbra::health
