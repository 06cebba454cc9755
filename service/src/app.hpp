#pragma once
// The running service: its settings, its store and the locks that keep replays single.

#include <array>
#include <mutex>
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
  // Clients older than this get the "stale" standing on their account record.
  std::string min_client_version = "0.2.0";
};

// Striped locks keyed by text: two requests with one Idempotency-Key run one after the other.
class KeyLocks {
 public:
  std::mutex& for_key(const std::string& key) { return stripes_[std::hash<std::string>{}(key) % stripes_.size()]; }

 private:
  std::array<std::mutex, 64> stripes_;
};

struct App {
  explicit App(Config c, std::string db_path) : config(std::move(c)), pool(std::move(db_path)) {}
  Config config;
  db::Pool pool;
  // Scheme, host and port of this service, for links in mail and pages.
  std::string site_origin;
  KeyLocks idempotency_locks;

  bool origin_allowed(const std::string& origin) const {
    for (const auto& o : config.allowed_origins)
      if (o == origin) return true;
    return false;
  }
};

}  // namespace umbra
