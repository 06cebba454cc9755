// umbra-dispatch: the local dispatch service.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "core/builds.hpp"
#include "core/crypto.hpp"
#include "core/server.hpp"
#include "service.hpp"

namespace {

void usage() {
  std::fprintf(
      stderr,
      "usage: umbra-dispatch [--listen 127.0.0.1:PORT] [--data DIR] [--demo] [--seed FILE]\n"
      "                      [--allow-origin ORIGIN]... [--require-human-check] [--threads N]\n"
      "                      [--photo-store 127.0.0.1:PORT] [--photo-store-origin ORIGIN] [--photo-max-bytes N]\n"
      "                      [--client-min-version VERSION]   (else CLIENT_MIN_VERSION from the environment)\n"
      "       umbra-dispatch --hash-password   (reads a password on standard input)\n");
}

// Splits at the last colon, so an IPv6 host keeps its own: "::1:8080" gives host "::1" and port
// 8080. Host and port are written before the final host check, so a false return can leave config
// partly changed and the caller must give up on it.
bool parse_listen(const std::string& text, umbra::Config& config) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  config.host = text.substr(0, colon);
  char* end = nullptr;
  long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  // Trailing characters leave end short of the terminator, so "80x" is refused. Port 0 passes and
  // counts as a port the service picks for itself.
  if (*end != '\0' || port < 0 || port > 65535) return false;
  config.port = static_cast<int>(port);
  // The service is for this machine only.
  return config.host == "127.0.0.1" || config.host == "localhost" || config.host == "::1";
}

bool parse_photo_store(const std::string& text, umbra::Config& config) {
  // Parsing into a throwaway Config reuses the loopback rule without overwriting the service's own
  // host and port.
  umbra::Config probe;
  if (!parse_listen(text, probe)) return false;
  config.photo_host = probe.host;
  config.photo_port = probe.port;
  return true;
}

bool parse_args(int argc, char** argv, umbra::Config& config) {
  bool photo_store_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--demo")
      config.demo = true;
    else if (arg == "--require-human-check")
      config.require_human_check = true;
    else if (arg == "--listen") {
      const auto* v = value();
      if (!v || !parse_listen(v, config)) return false;
    } else if (arg == "--data") {
      const auto* v = value();
      if (!v) return false;
      config.data_dir = v;
    } else if (arg == "--seed") {
      const auto* v = value();
      if (!v) return false;
      config.seed_file = v;
    } else if (arg == "--allow-origin") {
      const auto* v = value();
      if (!v) return false;
      config.allowed_origins.emplace_back(v);
    } else if (arg == "--photo-store") {
      const auto* v = value();
      if (!v || !parse_photo_store(v, config)) return false;
      photo_store_given = true;
    } else if (arg == "--photo-store-origin") {
      const auto* v = value();
      if (!v) return false;
      config.photo_public_origin = v;
    } else if (arg == "--photo-max-bytes") {
      const auto* v = value();
      if (!v || std::atoll(v) <= 0) return false;
      config.photo_max_bytes = std::atoll(v);
    } else if (arg == "--client-min-version") {
      const auto* v = value();
      if (!v) return false;
      config.min_client_version = v;
    } else if (arg == "--threads") {
      const auto* v = value();
      if (!v) return false;
      config.threads = std::atoi(v);
    } else {
      return false;
    }
  }
  // A service on a port of its own choosing (tests, benchmarks) gives its photo store one too, so
  // that several run side by side.
  if (config.port == 0 && !photo_store_given) config.photo_port = 0;
  // The oldest trusted build is set where the service is deployed; a flag wins over the environment.
  if (const char* env = std::getenv("CLIENT_MIN_VERSION"); !config.min_client_version && env && *env)
    config.min_client_version = env;
  if (config.min_client_version && !umbra::builds::readable(*config.min_client_version)) {
    std::fprintf(stderr, "umbra-dispatch: the minimum client version must read like 0.2.2\n");
    return false;
  }
  if (config.data_dir.empty()) {
    const char* home = std::getenv("HOME");
    config.data_dir = std::string(home ? home : ".") + "/.local/share/umbra-vazovodo/dispatch";
  }
  return true;
}

int hash_password() {
  if (!umbra::crypto::init()) return 1;
  std::string line;
  std::getline(std::cin, line);
  auto hash = umbra::crypto::hash_password(line);
  if (!hash) return 1;
  std::printf("%s\n", hash->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--hash-password") == 0) return hash_password();
  umbra::Config config;
  if (!parse_args(argc, argv, config)) {
    usage();
    return 2;
  }
  // Signals are taken by one thread with sigwait, so no handler runs inside a request.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Room for both listeners' connection caps, and a margin for the store's files; said once.
  const umbra::http::Limits defaults;
  const auto wanted = std::uint64_t{2} * static_cast<std::uint64_t>(defaults.max_connections) + 1024;
  auto files = umbra::http::raise_open_file_limit(wanted);
  if (files.after != files.before)
    std::fprintf(stderr, "open files: limit raised from %llu to %llu\n", static_cast<unsigned long long>(files.before),
                 static_cast<unsigned long long>(files.after));
  if (files.after < wanted)
    std::fprintf(stderr, "open files: the limit of %llu is below the %llu the connection caps need\n",
                 static_cast<unsigned long long>(files.after), static_cast<unsigned long long>(wanted));
  auto started = umbra::Service::start(config);
  if (!started) {
    std::fprintf(stderr, "umbra-dispatch: %s\n", started.error().c_str());
    return 1;
  }
  auto service = std::move(started).value();
  std::printf("listening on %s:%d\n", config.host.c_str(), service->port());
  std::printf("photo store on %s:%d\n", config.photo_host.c_str(), service->photo_port());
  std::fflush(stdout);
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    std::fprintf(stderr, "stopping on signal %d\n", sig);
    service->stop();
  });
  bool ok = service->run();
  // The server stopped on its own (not by a signal): wake the waiter so it can end.
  // SIGTERM is blocked in every thread, so it only hands the waiter's sigwait a signal.
  pthread_kill(waiter.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  waiter.join();
  service.reset();
  return ok ? 0 : 1;
}
