/*
 * Brings an HTTP service up in a fixed order: crypto, store, seeds, routes, port, then a
 * background thread that checkpoints the SQLite log. `start` does all of this and returns nullptr
 * with `error` filled at the first step that fails; `run` then serves on the port already bound.
 * The thread and the destructor share `stopping_` under `checkpoint_mutex_`, and the destructor
 * joins the thread before it runs the last checkpoint.
 */
#include "server.hpp"

#include <fstream>
#include <sstream>

#include "crypto.hpp"
#include "embedded.hpp"
#include "http.hpp"
#include "routes.hpp"
#include "seed.hpp"

namespace umbra {

namespace {
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file sets the fail bit on `s`, yet the result is still an empty text and true; only a
  // file that cannot be opened gives false.
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool apply_seeds(const Config& config, const std::string& db_path, std::string& error) {
  auto conn = db::Conn::open(db_path, error);
  if (!conn) return false;
  if (config.demo && !seed::load(*conn, embedded::demo_seed(), error)) return false;
  if (!config.seed_file.empty()) {
    std::string text;
    if (!read_file(config.seed_file, text)) {
      error = "cannot read " + config.seed_file;
      return false;
    }
    if (!seed::load(*conn, text, error)) return false;
  }
  return true;
}
}  // namespace

// `app_` reads `opened_.db_path`, so `opened_` has to stay declared before it; the parameter
// `opened` is already moved from by then.
Service::Service(Config config, store::Opened opened)
    : opened_(std::move(opened)), app_(std::move(config), opened_.db_path) {}

void Service::checkpoint_loop() {
  std::string error;
  auto conn = db::Conn::open(opened_.db_path, error);
  std::unique_lock lock(checkpoint_mutex_);
  while (conn && !stopping_) {
    checkpoint_wake_.wait_for(lock, std::chrono::seconds(1));
    std::string ignored;
    conn->exec_script("PRAGMA wal_checkpoint(PASSIVE)", ignored);
  }
}

Service::~Service() {
  {
    std::lock_guard lock(checkpoint_mutex_);
    stopping_ = true;
  }
  checkpoint_wake_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
  std::string ignored;
  if (auto conn = db::Conn::open(opened_.db_path, ignored)) conn->exec_script("PRAGMA wal_checkpoint(TRUNCATE)", ignored);
}

std::unique_ptr<Service> Service::start(Config config, std::string& error) {
  if (!crypto::init()) {
    error = "libsodium could not start";
    return nullptr;
  }
  auto opened = store::open(config.data_dir, error);
  if (!opened) return nullptr;
  if (!apply_seeds(config, opened->db_path, error)) return nullptr;
  std::unique_ptr<Service> service(new Service(std::move(config), std::move(*opened)));
  auto& app = service->app_;
  auto& server = service->server_;
  // At least four workers: 2 in the config gives 4, while 16 stays 16.
  int threads = std::max(4, app.config.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server.set_keep_alive_max_count(1000);
  // Answers go out at once; waiting to coalesce small writes costs tens of milliseconds each.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(10, 0);
  install_middleware(server, app);
  register_auth(server, app);
  register_me(server, app);
  register_jobs(server, app);
  register_chat(server, app);
  register_pages(server, app);
  register_mechanics(server, app);
  if (app.config.port == 0) {
    service->port_ = server.bind_to_any_port(app.config.host);
  } else if (server.bind_to_port(app.config.host, app.config.port)) {
    service->port_ = app.config.port;
  } else {
    service->port_ = -1;
  }
  // Returning here destroys the service before `checkpointer_` has started, which is why the
  // destructor tests `joinable` first.
  if (service->port_ <= 0) {
    error = "cannot listen on " + app.config.host + ":" + std::to_string(app.config.port);
    return nullptr;
  }
  app.site_origin = "http://" + app.config.host + ":" + std::to_string(service->port_);
  service->checkpointer_ = std::thread([raw = service.get()] { raw->checkpoint_loop(); });
  return service;
}

bool Service::run() { return server_.listen_after_bind(); }

}  // namespace umbra
