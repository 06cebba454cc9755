#include "server.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace umbra::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bh = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

bool Caseless::operator()(const std::string& a, const std::string& b) const {
  return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string Request::get_header_value(const std::string& name, const char* fallback) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string(fallback) : it->second;
}

std::string Request::get_param_value(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string Response::get_header_value(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void Response::set_content(std::string content, const std::string& content_type) {
  body = std::move(content);
  headers.erase("Content-Type");
  headers.emplace("Content-Type", content_type);
}

namespace {

// After an answer that closes the connection, what the client still sends is read and dropped
// for a moment (up to this much), so that closing does not reset the connection under the answer.
constexpr std::size_t kLingerBytes = std::size_t{16} << 20;
constexpr auto kLingerTime = std::chrono::seconds(2);
// A connection's read buffer holds a request's head and then the body's framing (chunk-size lines
// and trailers), which the parser does not bound; body bytes are moved out as they arrive. So the
// buffer may hold the head limit and this much more, and framing that overflows it is refused.
constexpr std::size_t kReadSlack = std::size_t{16} << 10;
// After a failed accept (out of file descriptors, most often), the connection is still waiting in
// the backlog, so accepting again at once would fail again at once: the listener waits this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Requests being handled get this long to finish once the server is told to stop.
constexpr auto kDrainTime = std::chrono::seconds(15);

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; in a query or form "+" also stands for a space.
std::string decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plus_is_space && s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

void parse_pairs(std::string_view text, Params& params) {
  while (!text.empty()) {
    auto amp = text.find('&');
    auto pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto key = decode(pair.substr(0, eq), true);
    auto value = eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1), true);
    params.emplace(std::move(key), std::move(value));
  }
}

bool known_method(const std::string& m) {
  return m == "GET" || m == "HEAD" || m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE" || m == "OPTIONS";
}

enum class Inflated { Done, TooLarge, Unreadable };

// Inflates a gzip or zlib stream, stopping as soon as it would pass `limit`.
Inflated inflate_bounded(const std::string& in, std::uint64_t limit, std::string& out) {
  z_stream z{};
  // 15 + 32: either a gzip or a zlib header.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return Inflated::Unreadable;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  out.clear();
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof(chunk);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(chunk, sizeof(chunk) - z.avail_out);
    if (out.size() > limit) {
      inflateEnd(&z);
      out.clear();
      return Inflated::TooLarge;
    }
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    out.clear();
    return Inflated::Unreadable;
  }
  return Inflated::Done;
}

// A request body kept in memory or written to a file as it arrives. The parser enforces the limit.
struct Body {
  struct value_type {
    std::string data;
    int fd = -1;
    std::uint64_t size = 0;
    bool write_failed = false;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(bh::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    // NOLINTNEXTLINE(readability-convert-member-functions-to-static): the body reader's interface
    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t n = 0;
      for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers); ++it) {
        net::const_buffer b = *it;
        const char* p = static_cast<const char*>(b.data());
        if (body_.fd < 0) {
          body_.data.append(p, b.size());
        } else if (!body_.write_failed) {
          std::size_t left = b.size();
          while (left > 0) {
            auto w = ::write(body_.fd, p, left);
            if (w <= 0) {
              body_.write_failed = true;
              break;
            }
            p += w;
            left -= static_cast<std::size_t>(w);
          }
        }
        n += b.size();
      }
      body_.size += n;
      return n;
    }

    // NOLINTNEXTLINE(readability-convert-member-functions-to-static): the body reader's interface
    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

struct Route {
  std::regex pattern;
  Handler handler;
  Run run;
};

}  // namespace

struct Server::Impl {
  explicit Impl(Limits l) : limits(l) {}

  Limits limits;
  std::map<std::string, std::vector<Route>> routes;
  std::function<bool(const Request&, Response&)> pre_routing;
  Handler error_handler;
  Handler exception_handler;
  Handler logger;
  std::function<void(const Request&, Intake&)> intake;

  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer drain_timer{io};
  net::steady_timer accept_timer{io};
  std::atomic<bool> stopping{false};
  // Accepting has failed since it last succeeded (logged once per run of failures).
  bool accept_failing = false;

  class Session;
  // Every open connection; touched only on the network thread.
  std::set<std::shared_ptr<Session>> sessions;

  // The workers and their queue.
  std::mutex queue_mutex;
  std::condition_variable queue_wake;
  std::deque<std::function<void()>> queue;
  bool workers_done = false;
  std::vector<std::thread> workers;

  void post_work(std::function<void()> task) {
    {
      std::lock_guard lock(queue_mutex);
      queue.push_back(std::move(task));
    }
    queue_wake.notify_one();
  }

  void work() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(queue_mutex);
        queue_wake.wait(lock, [&] { return workers_done || !queue.empty(); });
        if (queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      task();
    }
  }

  // The first route of the method (of `run`'s kind) whose pattern matches the whole path.
  const Route* find(Request& req, Run run) const {
    auto it = routes.find(req.method == "HEAD" ? "GET" : req.method);
    if (it == routes.end()) return nullptr;
    for (const auto& r : it->second)
      if (r.run == run && std::regex_match(req.path, req.matches, r.pattern)) return &r;
    return nullptr;
  }

  // Fills in an error answer that has no body yet.
  void fill_error(const Request& req, Response& res) const {
    if (res.status >= 400 && res.body.empty() && error_handler) error_handler(req, res);
  }

  // Routing and the handler: everything from a whole request to its answer.
  void handle(Request& req, Response& res, const Route* route) const {
    req.started = Clock::now();
    try {
      if (!route) route = find(req, Run::OnWorker);
      if (pre_routing && pre_routing(req, res)) {
      } else if (route) {
        route->handler(req, res);
      } else {
        res.status = known_method(req.method) ? 404 : 400;
      }
    } catch (...) {
      res = Response{};
      res.status = 500;
      if (exception_handler) exception_handler(req, res);
    }
    fill_error(req, res);
    if (logger) logger(req, res);
  }

  void accept();
  void close_idle() const;
  void session_gone(const std::shared_ptr<Session>& s) {
    sessions.erase(s);
    if (stopping && sessions.empty()) drain_timer.cancel();
  }
};

class Server::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), buffer_(server.limits.header_bytes + kReadSlack) {}

  void start() { await_request(); }

  // Ends a connection that is waiting for (or part-way through) a request; one whose request is
  // being handled finishes it first.
  void close_if_idle() {
    if (phase_ == Phase::Reading || phase_ == Phase::Lingering) stream_.socket().close(ignored_);
  }

 private:
  const Limits& limits() const { return server_.limits; }

  void await_request() {
    if (server_.stopping) return finish();
    phase_ = Phase::Reading;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().header_bytes));
    parser_->body_limit(limits().body_bytes);
    req_ = std::make_unique<Request>();
    res_ = Response{};
    route_ = nullptr;
    spool_.clear();
    compressed_ = false;
    unread_ = false;
    if (buffer_.size() > 0) {
      stream_.expires_after(limits().request_time);
      return read_head();
    }
    // Waiting for a request costs no worker; after the idle time the connection is let go.
    stream_.expires_after(limits().idle_time);
    auto self = shared_from_this();
    stream_.async_read_some(buffer_.prepare(16384), [self](beast::error_code ec, std::size_t n) {
      if (ec) return self->finish();
      self->buffer_.commit(n);
      // The whole request must arrive within its deadline from its first byte.
      self->stream_.expires_after(self->limits().request_time);
      self->read_head();
    });
  }

  void read_head() {
    auto self = shared_from_this();
    bh::async_read_header(stream_, buffer_, *parser_, [self](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

  void take_head() {
    auto& m = parser_->get();
    req_->method = std::string(m.method_string());
    req_->target = std::string(m.target());
    auto q = req_->target.find('?');
    req_->path = decode(std::string_view(req_->target).substr(0, q), false);
    if (q != std::string::npos) parse_pairs(std::string_view(req_->target).substr(q + 1), req_->params);
    for (const auto& field : m) req_->headers.emplace(std::string(field.name_string()), std::string(field.value()));
    beast::error_code ec;
    auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) req_->remote_addr = peer.address().to_string();
  }

  void on_head(beast::error_code ec) {
    if (ec == bh::error::header_limit || ec == bh::error::buffer_overflow) return refuse(431);
    // Route patterns are matched by a regex engine that recurses per character, so a target is held
    // to its limit before anything looks at it.
    if ((!ec || ec == bh::error::body_limit) && parser_->get().target().size() > limits().target_bytes) {
      req_->method = std::string(parser_->get().method_string());
      return refuse(414);
    }
    if (ec == bh::error::body_limit) {
      take_head();
      return refuse(413);
    }
    if (ec) return quiet_or_refuse(ec);
    take_head();
    Intake taken;
    taken.limit = limits().body_bytes;
    if (server_.intake) server_.intake(*req_, taken);
    if (taken.answer) {
      res_ = std::move(*taken.answer);
      return answer_now();
    }
    auto encoding = req_->get_header_value("Content-Encoding");
    if (!encoding.empty() && ::strcasecmp(encoding.c_str(), "identity") != 0) {
      bool known = ::strcasecmp(encoding.c_str(), "gzip") == 0 || ::strcasecmp(encoding.c_str(), "deflate") == 0;
      if (!limits().inflate || !known) return refuse(415);
      compressed_ = true;
    }
    body_limit_ = taken.limit;
    // A declared length was held to the listener's limit when the head arrived; now to the request's own.
    if (auto length = parser_->content_length(); length && *length > taken.limit) return refuse(413);
    parser_->body_limit(taken.limit);
    if (!taken.spool.empty()) {
      int fd = ::open(taken.spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return refuse(500);
      spool_ = taken.spool;
      parser_->get().body().fd = fd;
    }
    if (::strcasecmp(req_->get_header_value("Expect").c_str(), "100-continue") == 0) {
      auto self = shared_from_this();
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(stream_, net::buffer(kContinue), [self](beast::error_code e, std::size_t) {
        if (e) return self->finish();
        self->read_body();
      });
    }
    read_body();
  }

  void read_body() {
    auto self = shared_from_this();
    bh::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(beast::error_code ec) {
    auto& body = parser_->get().body();
    if (body.fd >= 0) ::close(body.fd);
    // A body over its limit, or a chunk's framing (extension or trailer) that overflowed the buffer.
    if (ec == bh::error::body_limit || ec == bh::error::buffer_overflow) return refuse(413);
    if (ec) return quiet_or_refuse(ec);
    if (body.write_failed) return refuse(500);
    keep_alive_ = parser_->get().keep_alive();
    if (compressed_) {
      compressed_ = false;
      std::string inflated;
      auto r = inflate_bounded(body.data, body_limit_, inflated);
      if (r == Inflated::TooLarge) return refuse(413);
      if (r == Inflated::Unreadable) return refuse(400);
      body.data = std::move(inflated);
    }
    req_->body = std::move(body.data);
    req_->body_file = spool_;
    req_->body_size = spool_.empty() ? req_->body.size() : body.size;
    auto type = req_->get_header_value("Content-Type");
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) parse_pairs(req_->body, req_->params);
    // Inline routes are looked up here; the others by the worker, off the network thread.
    route_ = server_.find(*req_, Run::Inline);
    if (route_) {
      server_.handle(*req_, res_, route_);
      return write();
    }
    // The worker owns the request until it posts the answer back to the network thread.
    phase_ = Phase::Handling;
    stream_.expires_never();
    auto self = shared_from_this();
    auto guard = net::make_work_guard(server_.io);
    server_.post_work([self, guard]() mutable {
      self->server_.handle(*self->req_, self->res_, self->route_);
      net::post(self->server_.io, [self] { self->write(); });
      guard.reset();
    });
  }

  // A read that failed: a client that went away or ran out of time is let go without an answer;
  // one that sent what cannot be read is told so.
  void quiet_or_refuse(beast::error_code ec) {
    if (ec == beast::error::timeout || ec == net::error::eof || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == bh::error::end_of_stream || ec == bh::error::partial_message)
      return finish();
    refuse(400);
  }

  // Answers a request that cannot be taken, and closes the connection after it.
  void refuse(int status) {
    res_ = Response{};
    res_.status = status;
    answer_now();
  }

  void answer_now() {
    req_->started = Clock::now();
    keep_alive_ = false;
    unread_ = true;
    server_.fill_error(*req_, res_);
    if (server_.logger) server_.logger(*req_, res_);
    write();
  }

  void write() {
    if (!spool_.empty()) {
      std::filesystem::remove(spool_, ignored_code_);
      spool_.clear();
    }
    if (server_.stopping) keep_alive_ = false;
    phase_ = Phase::Writing;
    out_ = {};
    out_.version(11);
    out_.result(static_cast<unsigned>(res_.status));
    for (const auto& [name, value] : res_.headers) out_.insert(name, value);
    bool head = req_->method == "HEAD";
    auto length = res_.body.size();
    if (!head) out_.body() = std::move(res_.body);
    out_.keep_alive(keep_alive_);
    if (res_.status != 204 && res_.status != 304 && !(res_.status >= 100 && res_.status < 200))
      out_.content_length(length);
    stream_.expires_after(limits().write_time);
    auto self = shared_from_this();
    bh::async_write(stream_, out_, [self](beast::error_code ec, std::size_t) {
      if (ec) return self->finish();
      if (self->unread_) return self->linger();
      if (!self->keep_alive_) return self->finish();
      self->await_request();
    });
  }

  // Stops sending, then reads and drops what the client still sends for a moment before closing.
  void linger() {
    phase_ = Phase::Lingering;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored_);
    stream_.expires_after(kLingerTime);
    drop_more();
  }

  void drop_more() {
    auto self = shared_from_this();
    stream_.async_read_some(net::buffer(scratch_), [self](beast::error_code ec, std::size_t n) {
      self->lingered_ += n;
      if (ec || self->lingered_ > kLingerBytes) return self->finish();
      self->drop_more();
    });
  }

  void finish() {
    if (done_) return;
    done_ = true;
    if (!spool_.empty()) std::filesystem::remove(spool_, ignored_code_);
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored_);
    stream_.close();
    server_.session_gone(shared_from_this());
  }

  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bh::request_parser<Body>> parser_;
  std::unique_ptr<Request> req_;
  Response res_;
  const Route* route_ = nullptr;
  bh::response<bh::string_body> out_;
  std::string spool_;
  bool compressed_ = false;
  bool keep_alive_ = false;
  enum class Phase { Reading, Handling, Writing, Lingering };
  Phase phase_ = Phase::Reading;
  // The answer went out before the whole request was read.
  bool unread_ = false;
  std::uint64_t body_limit_ = 0;
  bool done_ = false;
  std::size_t lingered_ = 0;
  std::array<char, 16384> scratch_{};
  beast::error_code ignored_;
  std::error_code ignored_code_;
};

void Server::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      if (!accept_failing) {
        beast::error_code ignored;
        auto port = acceptor.local_endpoint(ignored).port();
        std::fprintf(stderr, "listener on port %u cannot accept connections (%s); trying again every %lld ms\n",
                     static_cast<unsigned>(port), ec.message().c_str(), static_cast<long long>(kAcceptPause.count()));
        accept_failing = true;
      }
      accept_timer.expires_after(kAcceptPause);
      accept_timer.async_wait([this](beast::error_code e) {
        if (!e && acceptor.is_open()) accept();
      });
      return;
    }
    accept_failing = false;
    if (static_cast<int>(sessions.size()) >= limits.max_connections) {
      socket.close(ec);
    } else {
      socket.set_option(tcp::no_delay(true), ec);
      auto session = std::make_shared<Session>(*this, std::move(socket));
      sessions.insert(session);
      session->start();
    }
    accept();
  });
}

void Server::Impl::close_idle() const {
  // Copied: closing a session may remove it from the set.
  auto open = sessions;
  for (const auto& s : open) s->close_if_idle();
}

OpenFiles raise_open_file_limit(std::uint64_t wanted) {
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return {};
  OpenFiles files{now.rlim_cur, now.rlim_cur};
  // RLIM_INFINITY is the largest rlim_t, so it needs no case of its own.
  auto target = std::min<rlim_t>(static_cast<rlim_t>(wanted), now.rlim_max);
  if (target <= now.rlim_cur) return files;
  rlimit raised = now;
  raised.rlim_cur = target;
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files.after = target;
  return files;
}

Server::Server(Limits limits) : impl_(std::make_unique<Impl>(limits)) {}

Server::~Server() {
  stop();
  std::lock_guard lock(impl_->queue_mutex);
  impl_->workers_done = true;
}

bool Server::add(const std::string& method, const std::string& pattern, Handler handler, Run run) {
  if (method != "GET" && method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE" &&
      method != "OPTIONS")
    return false;
  impl_->routes[method].push_back(Route{std::regex(pattern), std::move(handler), run});
  return true;
}

void Server::set_pre_routing_handler(std::function<bool(const Request&, Response&)> handler) {
  impl_->pre_routing = std::move(handler);
}
void Server::set_error_handler(Handler handler) { impl_->error_handler = std::move(handler); }
void Server::set_exception_handler(Handler handler) { impl_->exception_handler = std::move(handler); }
void Server::set_logger(Handler handler) { impl_->logger = std::move(handler); }
void Server::set_intake(std::function<void(const Request&, Intake&)> intake) { impl_->intake = std::move(intake); }

int Server::bind(const std::string& host, int port) {
  beast::error_code ec;
  auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return -1;
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // Lets a restart take a port that closed connections still hold in TIME_WAIT; no SO_REUSEPORT,
  // so a second service cannot share the port and take half of the requests.
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    a.close(ec);
    return -1;
  }
  return a.local_endpoint().port();
}

bool Server::run() {
  auto& s = *impl_;
  if (!s.acceptor.is_open()) return false;
  {
    std::lock_guard lock(s.queue_mutex);
    s.workers_done = false;
  }
  for (int i = 0; i < std::max(1, s.limits.workers); ++i) s.workers.emplace_back([&s] { s.work(); });
  s.accept();
  s.io.run();
  {
    std::lock_guard lock(s.queue_mutex);
    s.workers_done = true;
  }
  s.queue_wake.notify_all();
  for (auto& t : s.workers) t.join();
  s.workers.clear();
  return true;
}

void Server::stop() {
  auto& s = *impl_;
  if (s.stopping.exchange(true)) return;
  net::post(s.io, [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
    s.accept_timer.cancel();
    s.close_idle();
    if (s.sessions.empty()) return;
    // Whatever is still open after the drain time is cut off.
    s.drain_timer.expires_after(kDrainTime);
    s.drain_timer.async_wait([&s](beast::error_code e) {
      if (!e) s.io.stop();
    });
  });
}

}  // namespace umbra::http
