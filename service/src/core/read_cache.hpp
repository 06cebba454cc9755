// A value read from the database and kept until a write is committed: the desk's overview and
// figures are asked for every minute by every desk, and most of those reads see no change.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "core/db.hpp"

namespace umbra {

template <class T>
class ReadCache {
 public:
  // The kept value while no write was committed since it was read and it is younger than
  // `max_age_ms`; otherwise `read()` again, kept for the next caller.
  template <class Read>
  T get(std::int64_t now_ms, Read&& read, std::int64_t max_age_ms = std::numeric_limits<std::int64_t>::max()) {
    auto generation = db::generation();
    {
      std::lock_guard lock(mutex_);
      if (generation_ == generation && generation != 0 && now_ms - read_at_ < max_age_ms) return value_;
    }
    T fresh = read();
    std::lock_guard lock(mutex_);
    generation_ = generation;
    read_at_ = now_ms;
    value_ = fresh;
    return fresh;
  }

  // The kept value while no write was committed since it was read.
  template <class Read>
  T get(Read&& read) {
    return get(0, std::forward<Read>(read));
  }

 private:
  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::int64_t read_at_ = 0;
  T value_{};
};

}  // namespace umbra
