#pragma once
// The app build behind a request: the platform and version every client sends in its headers, and
// the oldest version trusted with the irreversible operations (accepting, closing out, correcting
// and cancelling). A build below that minimum may read but is refused those operations.

#include <optional>
#include <string>

#include "http.hpp"

namespace umbra::builds {

// The platform and version a request says it comes from; empty when a header is missing or unreadable.
struct ClientBuild {
  std::optional<std::string> platform, version;
};
ClientBuild of(const http::Request& req);

// Whether version text a is older than b, part by part as numbers ("0.9.0" < "0.10.0").
bool older(const std::string& a, const std::string& b);
// Whether text reads as a version: one to three dot-separated numbers ("1", "0.2", "0.2.2").
bool readable(const std::string& version);

// Whether a build is below the minimum: a build that reports no version predates versions and is;
// nothing is below an unset minimum.
bool stale(const std::optional<std::string>& version, const std::optional<std::string>& minimum);

// Done when the request's build may make an irreversible change; otherwise the refusal
// (426 update_required) naming the oldest version that may.
Status current_enough(const Ctx& ctx);

}  // namespace umbra::builds
