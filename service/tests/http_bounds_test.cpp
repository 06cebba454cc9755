// The listeners under hostile and heavy use, from raw sockets: bodies bounded whatever their
// framing or encoding, requests that must arrive whole within a deadline, idle connections that
// are let go, more connections than request threads, and bursts of new connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "demo.hpp"
#include "harness.hpp"

namespace umbra::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One raw loopback connection.
class Conn {
 public:
  explicit Conn(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A send that cannot go on for this long means the server stopped reading.
    timeval t{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof(t));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~Conn() { ::close(fd_); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  bool connected() const { return connected_; }
  // Sends everything; false when the server stopped taking bytes or closed.
  bool send(std::string_view data) const {
    while (!data.empty()) {
      auto n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Reads one answer (head and a body of Content-Length), or whatever came before the server closed
  // or `limit` passed. Empty when nothing came.
  std::string answer(std::chrono::milliseconds limit = 20s) {
    auto end = Clock::now() + limit;
    while (true) {
      auto head_end = buffer_.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        size_t length = 0;
        auto at = lower(buffer_.substr(0, head_end)).find("content-length:");
        if (at != std::string::npos) length = std::stoul(buffer_.substr(at + 15));
        if (buffer_.size() >= head_end + 4 + length) {
          auto one = buffer_.substr(0, head_end + 4 + length);
          buffer_.erase(0, one.size());
          return one;
        }
      }
      if (!fill(end)) {
        auto rest = buffer_;
        buffer_.clear();
        return rest;
      }
    }
  }
  // Whether something (an answer, or the end of the stream) is waiting to be read.
  bool readable() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Whether the server closes the connection (end of stream or reset) within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (!fill(end)) return Clock::now() < end;
    }
    return false;
  }

 private:
  static std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  // Reads what is there; false at end of stream, on a reset or when `end` passes.
  bool fill(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[65536];
    auto n = ::recv(fd_, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

int status_of(const std::string& answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// A body in chunks of 16 KiB, with the terminating empty chunk.
std::string chunked(const std::string& body) {
  std::string out;
  for (size_t at = 0; at < body.size(); at += 16384) {
    auto piece = body.substr(at, 16384);
    char size[16];
    std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

std::string gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A JSON sign-in whose password is `pad` bytes long.
std::string padded_sign_in(size_t pad) {
  return R"({"email":"operator@demo.test","deviceLabel":"t","password":")" + std::string(pad, 'a') + "\"}";
}

// Sends a request of `head` lines and a chunked `body`, and reads the answer.
int send_chunked(int port, const std::string& head, const std::string& body) {
  Conn c(port);
  c.send(head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  // The server may answer and stop reading before the body is all sent: the answer still counts.
  c.send(chunked(body));
  return status_of(c.answer());
}

int photo_port(const Server& s) {
  std::ifstream in(s.dir() + "/stdout.txt");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("photo store on 127.0.0.1:", 0) == 0) return std::stoi(line.substr(25));
  return -1;
}

// The service's process: the one holding its data folder's lock.
std::string service_proc(const Server& s) {
  auto lock = std::filesystem::path(s.dir()) / "data" / ".lock";
  std::error_code ec;
  for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
    auto name = proc.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", ec))
      if (std::filesystem::read_symlink(fd.path(), ec) == lock) return proc.path().string();
  }
  return {};
}

// The largest resident size the service's process has had, in MiB.
long peak_mib(const Server& s) {
  std::ifstream in(service_proc(s) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

// How many of the process `proc`'s descriptors are open (those numbered below `below`).
int open_files(const std::string& proc, int below = std::numeric_limits<int>::max()) {
  int count = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec))
    count += std::stoi(fd.path().filename().string()) < below;
  return count;
}

// The soft limit on open files of the process `proc`.
long open_file_limit(const std::string& proc) {
  std::ifstream in(proc + "/limits");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Max open files", 0) == 0) return std::stol(line.substr(std::string("Max open files").size()));
  return -1;
}

// The processor time the process `proc` has used, in clock ticks (user and system).
long cpu_ticks(const std::string& proc) {
  std::ifstream in(proc + "/stat");
  std::string text;
  std::getline(in, text);
  // After the command's name: the state (field 3), ... utime (14) and stime (15).
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  long ticks = 0;
  for (int at = 3; at <= 15 && fields >> field; ++at)
    if (at >= 14) ticks += std::stol(field);
  return ticks;
}

std::string health_request() { return "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// The health check on a fresh connection; its status, or 0 when no answer came within `limit`.
int health(int port, std::chrono::milliseconds limit) {
  Conn c(port);
  c.send(health_request());
  return status_of(c.answer(limit));
}

TEST(Bounds, ChunkedBodiesOverTheLimitAreRefusedOnEveryListener) {
  Server s({"--demo", "--photo-max-bytes", "500000"});
  std::string megabyte(1 << 20, 'x');
  auto post = [](const std::string& path, const char* type) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\n";
  };
  EXPECT_EQ(send_chunked(s.port(), post("/api/v1/auth/session", "application/json"), padded_sign_in(1 << 20)), 413);
  EXPECT_EQ(send_chunked(s.port(), post("/reset-password", "application/x-www-form-urlencoded"),
                         "token=abc&password=" + megabyte),
            413);
  EXPECT_EQ(send_chunked(s.port(), post("/pay/abc", "application/x-www-form-urlencoded"), "decision=" + megabyte), 413);
  // A chunked body within the limit is read as it always was.
  auto small = padded_sign_in(10);
  EXPECT_EQ(send_chunked(s.port(), post("/api/v1/auth/session", "application/json"), small), 401);

  // The photo store: an upload address for 400,000 bytes under a cap of 500,000, and a megabyte sent in chunks.
  std::string op = s.sign_in("operator@demo.test");
  std::string mech = s.sign_in("mechanic@demo.test");
  auto job = s.call("POST", "/api/v1/jobs", op, a_posting()).data()["id"].get<std::string>();
  s.call("POST", "/api/v1/jobs/" + job + "/acceptance", mech);
  s.call("POST", "/api/v1/jobs/" + job + "/progress", mech, json{{"status", "EN_ROUTE"}});
  auto asked =
      s.call("POST", "/api/v1/jobs/" + job + "/photos", op, json{{"contentType", "image/png"}, {"sizeBytes", 400000}});
  ASSERT_EQ(asked.status, 201) << asked.body;
  std::string url = asked.data()["uploadUrl"];
  auto path = url.substr(url.find('/', 7));
  EXPECT_EQ(send_chunked(photo_port(s), "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\n",
                         megabyte),
            413);
}

TEST(Bounds, GzipBodiesAreInflatedOnlyUpToTheLimit) {
  Server s;
  auto send_gzip = [&](const std::string& text) {
    auto body = gzip(text);
    Conn c(s.port());
    c.send(
        "POST /api/v1/auth/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Encoding: gzip\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    return c.answer();
  };
  // A compressed body within the limit is read whole: here a wrong password.
  auto small = send_gzip(padded_sign_in(20));
  EXPECT_EQ(status_of(small), 401) << small;
  EXPECT_NE(small.find("invalid_credentials"), std::string::npos) << small;
  // 48 KB (under the limit) that would inflate to 48 MiB are refused, eight at once, without the memory to hold them.
  auto bomb = padded_sign_in(size_t{48} << 20);
  std::vector<std::thread> senders;
  std::atomic<int> refused{0};
  for (int i = 0; i < 8; ++i)
    senders.emplace_back([&] {
      if (status_of(send_gzip(bomb)) == 413) ++refused;
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(refused, 8);
  auto peak = peak_mib(s);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 256) << "MiB at the peak";
  EXPECT_EQ(health(s.port(), 5s), 200);
}

// A request target longer than any address the service makes is refused before a route pattern
// runs on it, on either listener; a photo id longer than any the store makes is no photo's.
TEST(Bounds, LongRequestTargetsAreRefusedBeforeAnyRouteIsTried) {
  Server s;
  auto request = [](const std::string& method, const std::string& target) {
    std::string body = method == "PUT" ? "abcd" : "";
    return method + " " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  // A target of exactly `length` bytes.
  auto health_of_length = [](size_t length) {
    std::string target = "/api/v1/health?pad=";
    return target + std::string(length - target.size(), 'a');
  };
  const std::string long_id(30000, 'a');
  struct Case {
    const char* what;
    bool photo_store;
    std::string method;
    std::string target;
    int status;
  };
  const std::vector<Case> cases = {
      {"a photo read with a 30,000-byte id", true, "GET", "/objects/" + long_id + "?expires=1&sig=x", 414},
      {"a photo upload with a 30,000-byte id", true, "PUT", "/objects/" + long_id + "?type=image/png&sig=x", 414},
      {"a photo id longer than any the store makes", true, "GET", "/objects/p_" + std::string(4000, 'a'), 404},
      {"an API path of 30,000 bytes", false, "GET", "/api/v1/jobs/" + long_id, 414},
      {"a target of 8 KiB", false, "GET", health_of_length(8192), 200},
      {"a target one byte longer", false, "GET", health_of_length(8193), 414},
  };
  for (const auto& c : cases) {
    Conn conn(c.photo_store ? photo_port(s) : s.port());
    conn.send(request(c.method, c.target));
    EXPECT_EQ(status_of(conn.answer(10s)), c.status) << c.what;
  }
  // Both listeners still answer.
  EXPECT_EQ(health(s.port(), 5s), 200);
  Conn photo(photo_port(s));
  photo.send("GET /objects/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(status_of(photo.answer(5s)), 403);
}

// Chunked framing that never reaches its end (a chunk-size line's extension, or a trailer, that goes
// on and on) is refused once the connection's read buffer is full, not held in memory as it comes.
TEST(Bounds, EndlessChunkFramingIsRefusedWithoutGrowingMemory) {
  Server s;
  const long before = peak_mib(s);
  struct Case {
    const char* what;
    std::string framing;
  };
  const std::vector<Case> cases = {
      {"a chunk extension", "1;ext="},
      {"a trailer", "1\r\nx\r\n0\r\nX-Trailer: "},
  };
  constexpr size_t kMost = size_t{256} << 20;
  const std::string filler(size_t{1} << 16, 'a');
  for (const auto& c : cases) {
    Conn conn(s.port());
    conn.send(
        "POST /api/v1/auth/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" +
        c.framing);
    // Sends until the server answers or stops taking bytes, or 256 MiB have gone.
    size_t sent = 0;
    while (sent < kMost && !conn.readable() && conn.send(filler)) sent += filler.size();
    EXPECT_EQ(status_of(conn.answer(10s)), 413) << c.what;
    EXPECT_LT(sent, size_t{64} << 20) << c.what << ": bytes taken before the answer";
  }
  EXPECT_LT(peak_mib(s) - before, 32) << "MiB the peak grew by";
  EXPECT_EQ(health(s.port(), 5s), 200);
}

// Clients that send a header line now and then, never finishing their request.
struct Trickle {
  std::vector<std::unique_ptr<Conn>> conns;
  std::atomic<bool> stop{false};
  std::atomic<int> cut_off{0};
  std::thread sender;
  Trickle(int port, int count) {
    for (int i = 0; i < count; ++i) {
      conns.push_back(std::make_unique<Conn>(port));
      conns.back()->send("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    sender = std::thread([this] {
      std::vector<bool> open(conns.size(), true);
      for (int round = 0; round < 40 && !stop; ++round) {
        std::this_thread::sleep_for(1s);
        for (size_t i = 0; i < conns.size(); ++i)
          if (open[i] && !conns[i]->send("X-Slow-" + std::to_string(round) + ": 1\r\n")) {
            open[i] = false;
            ++cut_off;
          }
        if (cut_off == static_cast<int>(conns.size())) break;
      }
    });
  }
  ~Trickle() {
    stop = true;
    sender.join();
  }
};

TEST(Bounds, SlowClientsNeitherStallTheServiceNorHoldItsConnectionsForever) {
  Server s;  // 16 request threads
  {
    Trickle api(s.port(), 100);
    Trickle store(photo_port(s), 30);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(health(s.port(), 5s), 200) << "the health check answers while slow clients hold 100 connections";
    Conn photo(photo_port(s));
    photo.send("GET /objects/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(status_of(photo.answer(5s)), 403) << "the photo store answers too";
    // A request must arrive whole within its deadline, however steadily its lines trickle in.
    api.sender.join();
    store.sender.join();
    api.sender = std::thread([] {});
    store.sender = std::thread([] {});
    EXPECT_EQ(api.cut_off, 100);
    EXPECT_EQ(store.cut_off, 30);
  }
}

TEST(Bounds, KeepAliveConnectionsBeyondTheThreadsAreServedAndIdleOnesLetGo) {
  Server s;  // 16 request threads
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < 100; ++i) conns.push_back(std::make_unique<Conn>(s.port()));
  // Two requests on each of 100 keep-alive connections, handled by the workers (the health check
  // runs on the network thread): a connection waiting for its next request holds no worker.
  for (int round = 0; round < 2; ++round) {
    for (auto& c : conns) c->send("GET /api/v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    int answered = 0;
    for (auto& c : conns) answered += status_of(c->answer(10s)) == 401;
    EXPECT_EQ(answered, 100) << "round " << round;
  }
  // Idle, they are closed after a while; the server does not wait for the client to go.
  EXPECT_TRUE(conns.front()->closed_within(30s));
}

// Started under a low limit on open files, the service raises it so that its connection caps can be
// reached; held at the limit, its listener waits for a file to free instead of spinning, and serves
// again once connections close.
TEST(Bounds, AtTheOpenFileLimitTheListenerWaitsAndThenServesAgain) {
  rlimit mine{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &mine), 0);
  rlimit low = mine;
  low.rlim_cur = std::min<rlim_t>(mine.rlim_max, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  auto s = std::make_unique<Server>();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &mine), 0);
  auto proc = service_proc(*s);
  ASSERT_FALSE(proc.empty());
  EXPECT_GE(open_file_limit(proc), static_cast<long>(std::min<rlim_t>(mine.rlim_max, 2 * 4096)));

  // Twenty files to spare, and sixty connections that each begin a request.
  pid_t pid = std::stoi(std::filesystem::path(proc).filename().string());
  rlimit theirs{};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &theirs), 0);
  const int limit = open_files(proc) + 20;
  theirs.rlim_cur = static_cast<rlim_t>(limit);
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &theirs, nullptr), 0);
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < 60; ++i) {
    conns.push_back(std::make_unique<Conn>(s->port()));
    conns.back()->send("GET /api/v1/health HTTP/1.1\r\n");
  }
  // Every descriptor under the limit taken (one inherited above it may stay open).
  for (int i = 0; i < 200 && open_files(proc, limit) < limit; ++i) std::this_thread::sleep_for(25ms);
  ASSERT_EQ(open_files(proc, limit), limit);
  // With connections still waiting to be taken, the listener does not keep a processor busy.
  auto ticks = cpu_ticks(proc);
  std::this_thread::sleep_for(1s);
  auto used = cpu_ticks(proc) - ticks;
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 4) << "clock ticks used in a second at the limit";
  EXPECT_EQ(open_files(proc, limit), limit) << "still at the limit";
  conns.clear();
  EXPECT_EQ(health(s->port(), 10s), 200);
}

// Connections that arrive together wait in the listen backlog, none dropped or left unanswered.
TEST(Bounds, ABurstOfConnectionsIsAllAnswered) {
  Server s;
  constexpr int kClients = 400;
  std::latch start(kClients);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&] {
      start.arrive_and_wait();
      Conn c(s.port());
      bool sent =
          c.connected() && c.send("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
      if (sent && status_of(c.answer(20s)) == 200) ++answered;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, kClients);
}

// The queue of connections not yet accepted, as the kernel reports it for the socket listening
// on `port` (the Send-Q column of a listening socket); -1 when it cannot be read.
long listen_backlog(int port) {
  std::string command = "ss -ltnH 'sport = :" + std::to_string(port) + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
  if (!out) return -1;
  std::string state;
  long recv_q = 0;
  long send_q = -1;
  std::array<char, 512> line{};
  if (std::fgets(line.data(), line.size(), out.get()) == nullptr) return -1;
  std::istringstream fields(line.data());
  fields >> state >> recv_q >> send_q;
  return state == "LISTEN" ? send_q : -1;
}

// A burst beyond a short listen queue is reset, so both listeners queue as many as the system
// allows.
TEST(Bounds, BothListenersQueueAsManyConnectionsAsTheSystemAllows) {
  Server s;
  std::ifstream limit("/proc/sys/net/core/somaxconn");
  long somaxconn = 0;
  ASSERT_TRUE(limit >> somaxconn);
  EXPECT_EQ(listen_backlog(s.port()), somaxconn) << "the API";
  EXPECT_EQ(listen_backlog(photo_port(s)), somaxconn) << "the photo store";
}

}  // namespace
}  // namespace umbra::test
