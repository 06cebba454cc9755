/*
 * Registers routes with the server and wraps each handler so that a standard exception becomes an
 * error answer. A registration first claims its method and pattern, then turns the pattern into a
 * regular expression, then hands the wrapped handler to the server. Mistakes do not stop
 * registration; they are collected, and the caller has to ask for the status once all routes are
 * added.
 */
#include "router.hpp"

#include <cstdio>
#include <memory>
#include <regex>

#include "page.hpp"

namespace umbra {

namespace {

// The pattern as a regular expression, and the names of its `:name` segments in order.
std::string pattern_regex(const std::string& pattern, std::vector<std::string>& names) {
  // "/jobs/:id/notes" becomes "/jobs/([A-Za-z0-9_-]{1,64})/notes" with "id" added to the names.
  // The text between segments is copied as regular expression source. A segment that is empty,
  // longer than 64 or holds another character does not match the route.
  static const std::regex param(":([a-zA-Z]+)");
  std::string out;
  size_t last = 0;
  for (auto it = std::sregex_iterator(pattern.begin(), pattern.end(), param); it != std::sregex_iterator(); ++it) {
    out += pattern.substr(last, static_cast<size_t>(it->position()) - last);
    out += "([A-Za-z0-9_-]{1,64})";
    names.push_back((*it)[1]);
    last = static_cast<size_t>(it->position() + it->length());
  }
  out += pattern.substr(last);
  return out;
}

// Two patterns that differ only in their segment names match the same requests.
std::string shape(const std::string& pattern) {
  // "/jobs/:id" and "/jobs/:key" both become "/jobs/:", so the second one counts as a duplicate.
  static const std::regex param(":[a-zA-Z]+");
  return std::regex_replace(pattern, param, ":");
}

}  // namespace

bool Router::claim(const std::string& method, const std::string& pattern) {
  auto key = method + " " + shape(pattern);
  if (!seen_.insert(key).second) {
    mistakes_.push_back("the route " + method + " " + pattern + " is registered twice");
    return false;
  }
  listed_.push_back(method + " " + pattern);
  return true;
}

bool Router::add(const std::string& method, const std::string& regex, http::Handler fn, http::Run run) {
  // Pre-flights are answered before routing, for every path.
  if (method == "OPTIONS") return false;
  return server_.add(method, regex, std::move(fn), run);
}

void Router::api(const std::string& method, const std::string& pattern, Access access, Handler handler, Replay replay) {
  if (!claim(method, pattern)) return;
  // The handler shares ownership of the names, because the context is given only a plain pointer
  // to them and requests arrive long after this call returns.
  auto names = std::make_shared<std::vector<std::string>>();
  auto regex = pattern_regex(pattern, *names);
  // Captured by reference, so the App must outlive the server's handlers.
  App& app = app_;
  auto fn = [&app, access, replay, names, handler = std::move(handler)](const http::Request& req, http::Response& res) {
    Reply reply;
    // Nothing thrown inside a handler crosses into the server's callback.
    try {
      // The lease and the context live only inside the try block, so both are gone before the
      // reply is sent.
      auto lease = app.pool.acquire();
      Ctx ctx{req, app, *lease, std::nullopt, json::object(), {}, std::nullopt, nullptr};
      ctx.param_names = names.get();
      reply = dispatch(ctx, access, replay, handler);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      reply = internal(e.what());
    }
    send(res, reply);
  };
  if (!add(method, regex, std::move(fn))) mistakes_.push_back("unknown method " + method + " for " + pattern);
}

void Router::page(const std::string& method, const std::string& pattern, PageHandler handler, http::Run run) {
  if (!claim(method, pattern)) return;
  std::vector<std::string> names;
  auto regex = pattern_regex(pattern, names);
  auto count = names.size();
  auto fn = [count, handler = std::move(handler)](const http::Request& req, http::Response& res) {
    try {
      std::vector<std::string> params;
      // Match 0 is the whole path, so the segments start at 1.
      for (size_t i = 1; i <= count && i < req.matches.size(); ++i) params.push_back(req.matches[i].str());
      handler(req, res, params);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "page error %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      page::error(res);
    }
  };
  if (!add(method, regex, std::move(fn), run)) mistakes_.push_back("unknown method " + method + " for " + pattern);
}

Status Router::status() const {
  if (mistakes_.empty()) return Status::done();
  // Only the earliest mistake is reported; later ones show up after it is corrected.
  return internal(mistakes_.front());
}

}  // namespace umbra
