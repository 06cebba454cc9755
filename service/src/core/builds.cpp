/*
 * Reads the app build from a request's headers and settles whether it is recent enough for a
 * change that cannot be undone. The check runs from the headers through the staleness test, which
 * compares versions number by number, to either done or a refusal. No state is kept between
 * requests.
 */
#include "builds.hpp"

#include <cstdlib>
#include <sstream>

namespace umbra::builds {

namespace {

// A header value kept only when it is short printable ASCII, as a build names itself.
std::optional<std::string> header(const http::Request& req, const char* name) {
  auto v = trim(req.get_header_value(name));
  if (v.empty() || v.size() > 40) return std::nullopt;
  for (char c : v)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) return std::nullopt;
  return v;
}

}  // namespace

ClientBuild of(const http::Request& req) { return {header(req, "X-Client-Platform"), header(req, "X-Client-Version")}; }

bool older(const std::string& a, const std::string& b) {
  std::istringstream sa(a);
  std::istringstream sb(b);
  std::string pa;
  std::string pb;
  // Missing parts count as 0, so "1" equals "1.0.0". For "0.9.0" and "0.10.0" the first parts tie
  // and 9 < 10 decides in the second round.
  for (int i = 0; i < 3; ++i) {
    if (!std::getline(sa, pa, '.')) pa = "0";
    if (!std::getline(sb, pb, '.')) pb = "0";
    long va = std::strtol(pa.c_str(), nullptr, 10);
    long vb = std::strtol(pb.c_str(), nullptr, 10);
    if (va != vb) return va < vb;
  }
  return false;
}

bool readable(const std::string& version) {
  int parts = 0;
  size_t digits = 0;
  for (char c : version) {
    if (c == '.') {
      // An empty part is refused here, as in "1..2"; a trailing dot, as in "1.", fails the final
      // digit check.
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 6) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && parts <= 2;
}

bool stale(const std::optional<std::string>& version, const std::optional<std::string>& minimum) {
  if (!minimum) return false;
  return !version || older(*version, *minimum);
}

Status current_enough(const Ctx& ctx) {
  const auto& minimum = ctx.app.config.min_client_version;
  auto build = of(ctx.req);
  // Past this line the minimum is set, since nothing is stale without one, so it can be
  // dereferenced.
  if (!stale(build.version, minimum)) return Status::done();
  return Failure{Code::UpdateRequired,
                 "This version of the app is too old to accept, close out, correct or cancel a job. Update it to " +
                     *minimum + " or newer and try again; nothing was changed.",
                 nlohmann::json{{"minimumVersion", *minimum}, {"version", or_null(build.version)}}};
}

}  // namespace umbra::builds
