/*
 * Runs a small HTTP server on a thread of its own, so that tests can play an update feed. A test
 * sets the answer, the handlers read it under the mutex, and /feed records its query for the test
 * to read back. The destructor first releases a stalled transfer, then stops the server and joins
 * the thread.
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace umbra::update::testing {

// What the loopback feed answers.
struct FeedAnswer {
  int status = 200;
  std::string manifest;
  std::vector<std::uint8_t> package;
  bool stallPackage = false;  // send a first part of the package, then nothing
};

// An update feed and package server on 127.0.0.1 (ephemeral port): /feed and /pkg.
class FeedServer {
 public:
  FeedServer() {
    server_.Get("/feed", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Rebuilt in a fixed order, so a test can compare it whatever order the client sent the
      // parameters in.
      lastQuery_ = "version=" + req.get_param_value("version") + "&target=" + req.get_param_value("target") +
                   "&arch=" + req.get_param_value("arch");
      res.status = answer_.status;
      if (answer_.status == 200) res.set_content(answer_.manifest, "application/json");
    });
    server_.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) { servePackage(res); });
    // The port is bound before the thread starts, so port() and base() are valid once the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FeedServer() {
    {
      // Set under the mutex, so that a waiting transfer cannot miss the change between its test
      // and its sleep.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
    server_.stop();
    thread_.join();
  }
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  void answer(FeedAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string lastQuery() {
    std::lock_guard lock(mutex_);
    return lastQuery_;
  }

 private:
  void servePackage(httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (!answer_.stallPackage) {
      res.set_content(reinterpret_cast<const char*>(answer_.package.data()), answer_.package.size(),
                      "application/octet-stream");
      return;
    }
    // Promises the full package size to the client, although the provider below sends only the
    // start of it.
    res.set_content_provider(answer_.package.size(), "application/octet-stream",
                             [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // The stalled package must hold at least these 16 bytes.
                               if (offset == 0) sink.write(reinterpret_cast<const char*>(answer_.package.data()), 16);
                               // The provider runs after servePackage has returned and given up
                               // its lock, so the mutex can be taken again here.
                               std::unique_lock wait(mutex_);
                               // The limit is longer than the 15 seconds of
                               // FetchLimits::stallTimeout, so the silence can outlast that
                               // default.
                               wake_.wait_for(wait, std::chrono::seconds(20), [this] { return released_; });
                               // False breaks off the transfer, leaving the body shorter than
                               // announced.
                               return false;
                             });
  }

  FeedAnswer answer_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  std::string lastQuery_;
};

}  // namespace umbra::update::testing
