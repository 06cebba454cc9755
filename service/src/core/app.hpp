#pragma once
// The running service: its settings, its store and the locks that keep replays single.

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db.hpp"

namespace umbra {

struct Config {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string data_dir;
  bool demo = false;
  std::string seed_file;
  std::vector<std::string> allowed_origins;
  bool require_human_check = false;
  int threads = 64;
  // The oldest app version trusted with irreversible operations (--client-min-version, else the
  // CLIENT_MIN_VERSION environment variable); older builds read but are refused accepting, closing
  // out, correcting and cancelling, and their account record says "stale". Unset: every build is trusted.
  std::optional<std::string> min_client_version;
  // The photo store's own listener (port 0 picks one), the origin its addresses carry when it is
  // reached through another address (empty: its own), and its cap on one photo.
  std::string photo_host = "127.0.0.1";
  int photo_port = 8788;
  std::string photo_public_origin;
  std::int64_t photo_max_bytes = std::int64_t{12} * 1024 * 1024;
};

// Striped locks keyed by text: two requests with one Idempotency-Key run one after the other.
class KeyLocks {
 public:
  std::mutex& for_key(const std::string& key) { return stripes_[std::hash<std::string>{}(key) % stripes_.size()]; }

 private:
  std::array<std::mutex, 64> stripes_;
};

// A mutex that hands itself to waiters in arrival order, so no writer waits behind a stream of others.
class FairMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    auto ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0, serving_ = 0;
};

// Rendered boards per viewer, valid while no write has been committed since.
class BoardCache {
 public:
  std::optional<std::string> get(std::int64_t user, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(user);
    if (it == entries_.end() || it->second.first != generation) return std::nullopt;
    return it->second.second;
  }
  void put(std::int64_t user, std::uint64_t generation, std::string body) {
    std::lock_guard lock(mutex_);
    if (entries_.size() > 10000) entries_.clear();
    entries_[user] = {generation, std::move(body)};
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::int64_t, std::pair<std::uint64_t, std::string>> entries_;
};

// What a part of the service found when it started (the tile set opened or missing), kept for the
// configuration page, which reports evidence rather than probing.
class StartNotes {
 public:
  struct Note {
    bool ok = false;
    std::string detail;
  };
  void put(const std::string& key, Note note) {
    std::lock_guard lock(mutex_);
    notes_[key] = std::move(note);
  }
  std::optional<Note> get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = notes_.find(key);
    if (it == notes_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Note> notes_;
};

struct App {
  explicit App(Config c, std::string db_path) : config(std::move(c)), pool(std::move(db_path)) {}
  Config config;
  db::Pool pool;
  // Scheme, host and port of this service, for links in mail and pages.
  std::string site_origin;
  KeyLocks idempotency_locks;
  // Writers queue here rather than in SQLite's sleeping busy handler, which adds long waits.
  FairMutex write_lock;
  BoardCache boards;
  // The photo store's origin and the key its addresses are signed with (made at start, never stored).
  std::string photo_origin;
  std::string photo_key;
  // Paths whose rest is a secret (a single-use link's token); the request log cuts them there.
  // Filled while routes are registered, read-only once the server runs.
  std::vector<std::string> secret_path_prefixes;
  StartNotes start_notes;

  bool origin_allowed(const std::string& origin) const {
    return std::ranges::any_of(config.allowed_origins, [&](const auto& o) { return o == origin; });
  }
};

}  // namespace umbra
