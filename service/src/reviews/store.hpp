#pragma once
// The SQL of reviews.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::reviews::store {

// Adds the job's one review; false when the job already has one.
bool add(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t mechanic_id,
         std::int64_t operator_id, std::int64_t rating, const std::string& comment, const std::string& at);

struct Summary {
  std::int64_t count = 0;
  std::optional<double> average;
};
Summary summary(db::Conn& db, std::int64_t mechanic_id);

struct Row {
  std::string id;
  std::int64_t rating;
  std::string comment, at;
};
// The mechanic's latest reviews, newest first.
std::vector<Row> latest(db::Conn& db, std::int64_t mechanic_id, int limit);

}  // namespace umbra::reviews::store
