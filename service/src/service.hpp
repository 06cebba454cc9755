#pragma once
// The whole service: store, seed, the one route table and the HTTP server, started on a bound port.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app.hpp"
#include "core/result.hpp"
#include "core/router.hpp"
#include "core/server.hpp"
#include "core/store.hpp"
#include "photos/object_store.hpp"

namespace umbra {

// Every route group of the service, in one visible list.
void register_routes(Router& router);

class Service {
 public:
  // Opens the data folder, seeds it when asked, registers the routes and binds the port.
  static Result<std::unique_ptr<Service>> start(Config config);
  int port() const { return port_; }
  int photo_port() const { return photos_ ? photos_->port() : 0; }
  // Serves until `stop`; requests being handled finish first.
  bool run();
  void stop() {
    server_.stop();
    if (photos_) photos_->stop();
  }
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

 private:
  Service(Config config, store::Opened opened);
  store::Opened opened_;
  App app_;
  http::Server server_;
  int port_ = 0;
  // The photo store's own listener, on its own origin.
  std::unique_ptr<photos::ObjectStore> photos_;
  // Copies the write-ahead log into the store every second, off the request path, so no
  // write waits for a checkpoint; and sweeps away abandoned photo uploads now and then.
  void checkpoint_loop();
  // Removes photos that were never confirmed and are old enough to be abandoned.
  void sweep_photos();
  // Writes the outbox's due mail as message files, at start and every few seconds, on its own thread.
  void mail_loop();
  void drain_mail();
  // Deletes security events past their year.
  void sweep_security_log() const;
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool stopping_ = false;
  std::thread checkpointer_;
  std::thread mailer_;
};

}  // namespace umbra
