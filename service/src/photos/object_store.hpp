#pragma once
// The photo store: a second loopback listener on its own origin, so uploaded bytes never share an
// origin with the service's pages. It takes one PUT per signed upload address and serves stored
// images by signed read addresses. Files live in the data folder under photos/; an upload is
// written beside its final name as it arrives and renamed into place only when whole and checked,
// so a half-written upload is never served.

#include <filesystem>
#include <string>
#include <thread>

#include "core/app.hpp"
#include "core/result.hpp"
#include "core/server.hpp"

namespace umbra::photos {

class ObjectStore {
 public:
  explicit ObjectStore(App& app);
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Binds the configured address (port 0 picks one) and records the store's public origin in the app.
  Status bind();
  int port() const { return port_; }
  // Serves on its own thread until `stop`.
  void start();
  void stop();

  // Where a photo's bytes live.
  static std::filesystem::path folder(const App& app);

 private:
  // Decides from an upload's head whether its body is taken (and into which file) or refused at once.
  void admit(const http::Request& req, http::Intake& intake) const;
  void upload(const http::Request& req, http::Response& res);
  void serve(const http::Request& req, http::Response& res);

  App& app_;
  http::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace umbra::photos
