#pragma once
// The one table of routes. Every route group adds its endpoints here at start-up; a method the
// server does not know, or a method and path registered twice, makes start-up fail instead of one
// handler silently shadowing another.

#include "server.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app.hpp"
#include "http.hpp"
#include "result.hpp"

namespace umbra {

class Router {
 public:
  Router(http::Server& server, App& app) : server_(server), app_(app) {}
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // A JSON endpoint with the contract wrapped around the handler. Patterns name path
  // segments as `:name` (read with Ctx::param).
  void api(const std::string& method, const std::string& pattern, Access access, Handler handler,
           Replay replay = Replay::Kept);

  // A page or another answer that is not the JSON envelope; the handler writes the response.
  // `params` are the `:name` segments in order. Exceptions end as a plain error page. An Inline
  // page runs on the network thread and must not block (nor touch the store).
  using PageHandler =
      std::function<void(const http::Request&, http::Response&, const std::vector<std::string>& params)>;
  void page(const std::string& method, const std::string& pattern, PageHandler handler,
            http::Run run = http::Run::OnWorker);

  // Done, or the first registration mistake (unknown method, duplicate route).
  Status status() const;
  // The running service, for route groups whose handlers are not API handlers.
  App& app() { return app_; }
  // "METHOD /pattern" of every route, in registration order.
  const std::vector<std::string>& routes() const { return listed_; }

 private:
  // Adds the raw handler under the method; false when the method is unknown.
  bool add(const std::string& method, const std::string& regex, http::Handler fn, http::Run run = http::Run::OnWorker);
  bool claim(const std::string& method, const std::string& pattern);

  http::Server& server_;
  App& app_;
  std::set<std::string> seen_;
  std::vector<std::string> listed_;
  std::vector<std::string> mistakes_;
};

}  // namespace umbra
