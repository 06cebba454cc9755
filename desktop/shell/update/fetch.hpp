#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result.hpp"

namespace umbra::update {

struct FetchLimits {
  std::size_t maxBytes = std::size_t{64} * 1024;
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds totalTimeout{60'000};
  // A transfer that moves no byte for this long is given up, whatever the total allows.
  std::chrono::seconds stallTimeout{15};
};

struct FetchResponse {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// HTTPS anywhere; plain HTTP only to this machine (loopback test feeds).
bool urlAllowed(const std::string& text);

// One GET with the limits above; redirects are followed only to HTTPS.
Result<FetchResponse> fetch(const std::string& url, const FetchLimits& limits);

// The same GET, with the body written to the open file `fd` as it arrives (never held whole in
// memory); answers the HTTP status.
Result<long> fetchToFile(const std::string& url, const FetchLimits& limits, int fd);

}  // namespace umbra::update
