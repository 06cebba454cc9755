#pragma once
// Clearing away photos that were asked for but never confirmed, with their files.

#include <cstdint>
#include <string>

#include "core/app.hpp"
#include "core/clock.hpp"

namespace umbra::photos {

// An unconfirmed photo is removed once it is this old. Its upload address lives 15 minutes and a
// client whose upload fails at any step never comes back to confirm it, so a photo still
// unconfirmed after a day is abandoned; the day leaves even a slow upload under way far behind.
inline constexpr std::int64_t kUnconfirmedLifeMs = clock::kDay;
// Whether an unconfirmed photo asked for at `asked_at` is past its life at `now_ms`. The sweep removes
// exactly these; until it has run, confirming one is answered as if it already had.
inline bool abandoned(const std::string& asked_at, std::int64_t now_ms) {
  return asked_at < clock::iso(now_ms - kUnconfirmedLifeMs);
}
// How often the running service sweeps (it also sweeps once at start).
inline constexpr std::int64_t kSweepEveryMs = clock::kHour;

struct Swept {
  int photos = 0;  // records removed
  int files = 0;   // files removed, theirs and strays
};

// Removes every photo not confirmed and asked for more than `kUnconfirmedLifeMs` before `now_ms`.
// The records go first, in one committed transaction, and only then their files: a crash between
// leaves files without a record, which the store never serves and a later sweep removes. Files in
// the photo folder without a record (such leftovers, or a crashed upload's partial file) are
// removed once they are as old. Confirmed photos are never touched.
Swept sweep_unconfirmed(App& app, std::int64_t now_ms);

}  // namespace umbra::photos
