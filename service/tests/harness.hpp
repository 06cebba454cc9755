/*
 * Runs the dispatch binary as a child process and gives tests a small HTTP client for it. A Server
 * object ties the child to one temporary folder: the constructor empties the folder, spawns the
 * binary and polls its redirected stdout until a line there gives the port, and the destructor
 * stops the child before deleting the folder. Requests pass from call, which serialises the JSON,
 * to raw, which adds the headers and turns the reply into an Answer. A token from sign_in is
 * handed to later calls by the test. Failures to start, connect or sign in show as port -1, status
 * 0 or an empty token.
 */
#pragma once
// Starts the real umbra-dispatch on an ephemeral loopback port with a fresh data folder,
// and talks JSON to it.

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "clock.hpp"
#include "crypto.hpp"

namespace umbra::test {

using json = nlohmann::json;

// Status 0 with a null body means that no HTTP reply came at all.
struct Answer {
  int status = 0;
  json body;
  httplib::Headers headers;
  // A const lookup needs the key to exist, so a named Answer should be known to carry data; the
  // overload for temporaries gives null when it is absent.
  const json& data() const& { return body["data"]; }
  // A temporary answer hands out a copy, so `for (auto& j : s.call(...).data())` is safe.
  json data() && { return body["data"]; }
  std::string code() const { return body.contains("error") ? body["error"].value("code", "") : ""; }
};

class Server {
 public:
  explicit Server(std::vector<std::string> extra = {"--demo"}) {
    // The process id keeps parallel test programs apart, and the counter keeps several servers in
    // one program apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("umbra-svc-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    start(extra);
  }
  // The child must be gone before its folder is removed. The error_code form keeps a failed
  // removal from throwing out of the destructor.
  ~Server() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A copy would stop the same child and delete the same folder a second time.
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // May be called again after stop(): the data folder is kept, so the new child finds what the
  // last one stored.
  void start(const std::vector<std::string>& extra) {
    std::vector<std::string> args{UMBRA_DISPATCH_BIN,       "--listen",  "127.0.0.1:0", "--data",
                                  (dir_ / "data").string(), "--threads", "16"};
    args.insert(args.end(), extra.begin(), extra.end());
    // These pointers reach into the strings of args, so args must not change until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // An old stdout file would let wait_for_port read the port of the previous run.
    std::filesystem::remove(out_path());
    posix_spawn_file_actions_addopen(&fa, 1, out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Appending, unlike stdout, lets log() cover all starts of this server.
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    port_ = wait_for_port();
  }

  // Sends SIGTERM and waits; gives the exit status (or -1).
  int stop() {
    // Also guards the kill below: a pid of -1 would signal every process the user may signal.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Up to 200 waits of 25 ms give the child about five seconds to end by itself before SIGKILL.
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }

  int port() const { return port_; }
  std::string db_path() const { return (dir_ / "data" / "umbra.db").string(); }
  std::string dir() const { return dir_.string(); }
  std::string log() const {
    std::ifstream in(dir_ / "stderr.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  Answer call(const std::string& method, const std::string& path, const std::string& token = "",
              const std::optional<json>& body = std::nullopt, httplib::Headers headers = {}) const {
    return raw(method, path, token, body ? body->dump() : std::string(), std::move(headers));
  }

  // Sends the body as it stands, so a test can also send text that is not JSON.
  Answer raw(const std::string& method, const std::string& path, const std::string& token, const std::string& body,
             httplib::Headers headers = {}) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20, 0);
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // Every call says which build it comes from, as the app does; a test may name another build.
    if (headers.find("X-Client-Platform") == headers.end()) headers.emplace("X-Client-Platform", "windows");
    if (headers.find("X-Client-Version") == headers.end()) headers.emplace("X-Client-Version", "0.2.2");
    // An unknown method leaves this empty result in place and ends as status 0.
    httplib::Result res{nullptr, httplib::Error::Unknown};
    const char* type = "application/json";
    if (method == "GET")
      res = client.Get(path.c_str(), headers);
    else if (method == "POST")
      res = client.Post(path.c_str(), headers, body, type);
    else if (method == "PUT")
      res = client.Put(path.c_str(), headers, body, type);
    else if (method == "PATCH")
      res = client.Patch(path.c_str(), headers, body, type);
    else if (method == "DELETE")
      res = client.Delete(path.c_str(), headers, body, type);
    else if (method == "OPTIONS")
      res = client.Options(path.c_str(), headers);
    Answer a;
    if (!res) return a;
    a.status = res->status;
    a.headers = res->headers;
    a.body = json::parse(res->body, nullptr, false);
    // A reply that is not JSON, such as a page, is kept as a JSON string.
    if (a.body.is_discarded()) a.body = json(res->body);
    return a;
  }

  // Signs in with the demo password (and a fresh authenticator code for staff).
  std::string sign_in(const std::string& email, const std::string& password = "demo-password-1!") const {
    auto a = call("POST", "/api/v1/auth/session", "",
                  json{{"email", email}, {"password", password}, {"deviceLabel", "test"}});
    if (a.status != 200) return {};
    if (!a.data().value("mfaRequired", false)) return a.data()["token"];
    // The key must match the one the server holds for the account, or the second step is refused
    // and the token comes back empty.
    auto key = crypto::base32_decode("JBSWY3DPEHPK3PXP");
    // A code is good once per account, so each staff account signs in once per server.
    auto code = crypto::totp_code(*key, clock::now_ms() / 1000);
    auto m = call("POST", "/api/v1/auth/session/mfa", "",
                  json{{"challengeToken", a.data()["challengeToken"]}, {"code", code}, {"deviceLabel", "test"}});
    return m.status == 200 ? m.data()["token"].get<std::string>() : std::string();
  }

 private:
  std::string out_path() const { return (dir_ / "stdout.txt").string(); }
  int wait_for_port() const {
    for (int i = 0; i < 400; ++i) {
      std::ifstream in(out_path());
      std::string line;
      // in.good() is false when the line ended at end of file without a newline, so a half-written
      // port is not taken. The prefix is 23 characters long.
      if (std::getline(in, line) && line.rfind("listening on 127.0.0.1:", 0) == 0 && in.good())
        return std::stoi(line.substr(23));
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return -1;
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

}  // namespace umbra::test
