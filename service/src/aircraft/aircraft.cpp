/*
 * Folds one reading of an operator's jobs into one entry per tail. A first pass over the jobs,
 * newest first, fixes the order of the entries and adds up jobs and costs. A second pass takes the
 * closed-out jobs oldest first, so that later records overwrite earlier ones. The recurring
 * directives that survive then go to their aircraft, and stable reordering brings the overdue
 * forward while leaving the order otherwise as it was.
 */
#include "aircraft/aircraft.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "ledgers/ledgers.hpp"

namespace umbra::aircraft {

bool Aircraft::overdue() const {
  return std::any_of(upcoming.begin(), upcoming.end(), [](const Directive& d) { return d.overdue_by_date; });
}

std::optional<double> hours_value(const std::string& text) {
  // Keeps out signs, exponents, spaces, "inf" and "nan", which strtod would accept. "1.2.3" passes
  // here but fails below, since strtod stops at the second point.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

Directive directive(const records::store::Directive& d, const ledgers::JobBook& b, const std::string& today) {
  Directive out;
  out.id = b.job_public_id + ":" + d.ad_number;
  out.ad_number = d.ad_number;
  out.description = d.description;
  if (!d.method.empty()) out.method = d.method;
  if (b.record->work_completed_at) out.complied_at = b.record->work_completed_at->substr(0, 10);
  out.recurring = d.recurring;
  if (d.next_due_at && !d.next_due_at->empty()) out.next_due_at = d.next_due_at->substr(0, 10);
  if (d.next_due_at_hours && !d.next_due_at_hours->empty()) {
    out.next_due_hours = hours_value(*d.next_due_at_hours);
    if (!out.next_due_hours) out.next_due_text = *d.next_due_at_hours;
  }
  // Dates compare as text; a directive due today is not yet overdue.
  out.overdue_by_date = out.next_due_at && *out.next_due_at < today;
  out.request_id = b.job_public_id;
  return out;
}

}  // namespace

Overview overview(const ledgers::Reading& reading, const std::string& today) {
  Overview out;
  out.truncated = reading.truncated;
  std::map<std::string, size_t> index;
  // Entries in the order of the most recent job per tail; the reading is newest first.
  for (const auto& b : reading.jobs) {
    // Positions are kept rather than pointers, because push_back may move the entries; a known
    // tail keeps the position it already has.
    auto [at, fresh] = index.try_emplace(b.tail, out.aircraft.size());
    if (fresh) {
      Aircraft entry;
      entry.tail = b.tail;
      entry.make_model = b.make_model;
      out.aircraft.push_back(std::move(entry));
    }
    auto& a = out.aircraft[at->second];
    ++a.jobs;
    if (auto cost = ledgers::cost_cents(b)) {
      ++a.costed_jobs;
      a.total_cents += *cost;
    }
  }
  // Closed-out jobs in the order they were closed out, so later records replace earlier ones.
  std::vector<const ledgers::JobBook*> closed;
  for (const auto& b : reading.jobs)
    if (b.record && b.closed_out_at) closed.push_back(&b);
  std::stable_sort(closed.begin(), closed.end(),
                   [](const auto* x, const auto* y) { return *x->closed_out_at < *y->closed_out_at; });
  std::map<std::pair<std::string, std::string>, Directive> latest;
  for (const auto* b : closed) {
    auto& a = out.aircraft[index.at(b->tail)];
    a.last_worked_at = b->closed_out_at;
    // A record without a time leaves the value of an earlier job standing.
    if (b->record->aircraft_time_in_service) a.latest_time_in_service = b->record->aircraft_time_in_service;
    for (const auto& d : b->record->directives) latest[{b->tail, d.ad_number}] = directive(d, *b, today);
  }
  // `recurring` is tested only after replacement, so a later non-recurring record of a directive
  // also takes the earlier recurring one off the list.
  for (auto& [key, d] : latest)
    if (d.recurring) out.aircraft[index.at(key.first)].upcoming.push_back(std::move(d));
  for (auto& a : out.aircraft)
    std::stable_sort(a.upcoming.begin(), a.upcoming.end(),
                     [](const Directive& x, const Directive& y) { return x.overdue_by_date > y.overdue_by_date; });
  // This comes last because it moves the entries, after which the positions in `index` no longer
  // hold.
  std::stable_partition(out.aircraft.begin(), out.aircraft.end(), [](const Aircraft& a) { return a.overdue(); });
  return out;
}

}  // namespace umbra::aircraft
