#pragma once
// The HTTP listener under every route: one network thread reads requests and writes answers for
// any number of connections, and a fixed pool of workers runs the handlers, which do blocking
// store work. A connection holds a worker only while its request, read whole, is being handled,
// so slow or idle clients cost a socket and a little memory, never a worker.
//
// Bounds, whatever the framing: a request's head and body are limited by the parser (chunked
// bodies included), its target is held short enough for any route pattern, a chunk's framing to
// what the read buffer holds, a gzip body is inflated only up to the body limit, a request must
// arrive whole within a deadline from its first byte, a kept-alive connection is let go after a
// short idle time, and the listen backlog is the system's (SOMAXCONN). Out of file descriptors,
// the listener tries again after a short pause rather than at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace umbra::http {

// Header names compare without regard to case.
struct Caseless {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, Caseless>;
using Params = std::multimap<std::string, std::string>;

struct Request {
  std::string method;
  // The path and query as sent, and the path percent-decoded.
  std::string target;
  std::string path;
  Headers headers;
  // The query's parameters, and a posted form's fields (application/x-www-form-urlencoded).
  Params params;
  // The body, inflated when it came compressed; empty when it was spooled to a file.
  std::string body;
  // Where a spooled body was written (see Intake::spool), and its length.
  std::string body_file;
  std::uint64_t body_size = 0;
  // The peer's address as text (for the security log); empty when the socket no longer knows it.
  std::string remote_addr;
  // The route pattern's groups, matched against `path`.
  std::smatch matches;
  // When the request, read whole, was handed to its handler.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  Request() = default;
  // `matches` points into `path`, so a request is never copied.
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  bool has_header(const std::string& name) const { return headers.contains(name); }
  std::string get_header_value(const std::string& name, const char* fallback = "") const;
  bool has_param(const std::string& name) const { return params.contains(name); }
  std::string get_param_value(const std::string& name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  // Adds a header line (a name may repeat).
  void set_header(const std::string& name, const std::string& value) { headers.emplace(name, value); }
  bool has_header(const std::string& name) const { return headers.contains(name); }
  std::string get_header_value(const std::string& name) const;
  // Sets the body and its one Content-Type.
  void set_content(std::string content, const std::string& content_type);
};

using Handler = std::function<void(const Request&, Response&)>;

// Where a route's handler runs. Inline handlers run on the network thread and must not block:
// they answer even while every worker is busy (the health check).
enum class Run { OnWorker, Inline };

struct Limits {
  std::size_t header_bytes = std::size_t{32} * 1024;
  // The request target (path and query); a longer one gets 414 before any route pattern is tried.
  std::size_t target_bytes = std::size_t{8} * 1024;
  // The most body bytes a request may carry, and a compressed body may inflate to.
  std::uint64_t body_bytes = std::uint64_t{64} * 1024;
  // From a request's first byte to its last.
  std::chrono::milliseconds request_time{10'000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idle_time{5'000};
  // How long an answer may take to be taken by the client.
  std::chrono::milliseconds write_time{30'000};
  int workers = 4;
  // Connections beyond this are closed as they arrive.
  int max_connections = 4096;
  // Whether gzip and deflate bodies are inflated; otherwise any Content-Encoding gets 415.
  bool inflate = true;
};

// What becomes of a request's body, decided once its head has arrived (see Server::set_intake).
struct Intake {
  std::uint64_t limit = 0;
  // A file (created new) the body is written to instead of memory; removed after the handler ran
  // unless the handler moved it away.
  std::string spool;
  // An answer given at once, without reading the body; the connection then closes.
  std::optional<Response> answer;
};

// The process's soft limit on open files, before and after raise_open_file_limit.
struct OpenFiles {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};

// Raises the soft limit on open files toward `wanted`, never past the hard limit and never lowering
// it, so that the listeners' connection caps can be reached (each connection is a descriptor).
OpenFiles raise_open_file_limit(std::uint64_t wanted);

class Server {
 public:
  explicit Server(Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Adds a route: `pattern` is a regular expression that must match the whole path. False when
  // the method is not one the server knows. HEAD requests are answered by GET routes.
  bool add(const std::string& method, const std::string& pattern, Handler handler, Run run = Run::OnWorker);
  // Runs before routing; answering true means the response is complete and no route runs.
  void set_pre_routing_handler(std::function<bool(const Request&, Response&)> handler);
  // Fills an answer whose status is 400 or more and whose body is empty (no route, a refused body…).
  void set_error_handler(Handler handler);
  // Fills the answer when a handler throws.
  void set_exception_handler(Handler handler);
  // Called once per answered request.
  void set_logger(Handler handler);
  // Decides, from a request's head, how much body to take and where to put it.
  void set_intake(std::function<void(const Request&, Intake&)> intake);

  // Binds and listens on host:port (0 picks a free port); the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until `stop`, then lets the requests being handled finish; false if it could not serve.
  bool run();
  // Safe from any thread, before or during `run`.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace umbra::http
