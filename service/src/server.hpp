#pragma once
// The whole service: store, seed and HTTP server, started on a bound port.

#include <httplib.h>

#include <memory>
#include <string>

#include "app.hpp"
#include "store.hpp"

namespace umbra {

class Service {
 public:
  // Opens the data folder, seeds it when asked and binds the port; nullptr with `error` set otherwise.
  static std::unique_ptr<Service> start(Config config, std::string& error);
  int port() const { return port_; }
  // Serves until `stop`; in-flight requests finish first.
  bool run();
  void stop() { server_.stop(); }
  ~Service();

 private:
  Service(Config config, store::Opened opened);
  store::Opened opened_;
  App app_;
  httplib::Server server_;
  int port_ = 0;
};

}  // namespace umbra
