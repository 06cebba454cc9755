/*
 * Builds the service from a Config and keeps its background work going until it is destroyed.
 * `start` opens and seeds the store, registers the routes, binds the photo store and then the main
 * port, and last starts two threads: one checkpoints the SQLite log and runs the sweeps, the other
 * drains mail. Both sleep on `checkpoint_wake_` and watch `stopping_` under `checkpoint_mutex_`.
 * The destructor sets that flag, wakes and joins them, then truncates the log.
 */
#include "service.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "accounts/routes.hpp"
#include "aircraft/routes.hpp"
#include "airports/routes.hpp"
#include "alerts/routes.hpp"
#include "chat/routes.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/embedded.hpp"
#include "core/http.hpp"
#include "desk/routes.hpp"
#include "figures/routes.hpp"
#include "health/routes.hpp"
#include "incidents/routes.hpp"
#include "jobs/routes.hpp"
#include "ledgers/routes.hpp"
#include "mechanics/routes.hpp"
#include "pages/routes.hpp"
#include "registry/import.hpp"
#include "payments/routes.hpp"
#include "records/routes.hpp"
#include "reviews/routes.hpp"
#include "photos/demo.hpp"
#include "photos/photos.hpp"
#include "photos/routes.hpp"
#include "mail/drain.hpp"
#include "photos/sweep.hpp"
#include "security_log/security_log.hpp"
#include "seed.hpp"
#include "tiles/routes.hpp"

namespace umbra {

// The groups return nothing here; `start` asks `router.status()` once, after the last of them.
void register_routes(Router& r) {
  accounts::session_routes(r);
  accounts::me_routes(r);
  accounts::two_step_routes(r);
  jobs::job_routes(r);
  jobs::action_routes(r);
  chat::routes(r);
  photos::routes(r);
  incidents::routes(r);
  alerts::routes(r);
  airports::routes(r);
  mechanics::routes(r);
  mechanics::hosted_routes(r);
  desk::routes(r);
  desk::roster_routes(r);
  figures::routes(r);
  health::routes(r);
  payments::routes(r);
  reviews::routes(r);
  records::routes(r);
  ledgers::routes(r);
  aircraft::routes(r);
  pages::routes(r);
  tiles::routes(r);
}

namespace {
Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return internal("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first failure is returned as it is and keeps the service from starting. With both sources
// set, the demo data goes in before the seed file.
Status apply_seeds(const Config& config, const std::string& db_path) {
  auto conn = db::Conn::open(db_path);
  if (!conn) return conn.failure();
  if (config.demo) {
    if (auto done = seed::load(**conn, embedded::demo_seed()); !done) return done;
    if (auto done = photos::seed_demo(**conn, config.data_dir); !done) return done;
    if (auto done = incidents::seed_demo(**conn); !done) return done;
    if (auto done = registry::seed_demo(**conn, config.data_dir); !done) return done;
    if (auto done = security_log::seed_demo(**conn); !done) return done;
  }
  if (!config.seed_file.empty()) {
    auto text = read_file(config.seed_file);
    if (!text) return text.failure();
    if (auto done = seed::load(**conn, *text); !done) return done;
  }
  return Status::done();
}
}  // namespace

namespace {
// The service's listener: --threads workers (at least 4) for the handlers, the API's body limit.
http::Limits api_limits(const Config& config) {
  http::Limits limits;
  limits.workers = std::max(4, config.threads);
  limits.body_bytes = kMaxBodyBytes;
  return limits;
}
}  // namespace

// Members are built in declaration order: `opened_` before `app_`, which reads its path, and
// `app_` before `server_`, which reads `app_.config` because `config` is moved from by then.
Service::Service(Config config, store::Opened opened)
    : opened_(std::move(opened)), app_(std::move(config), opened_.db_path), server_(api_limits(app_.config)) {}

// Also runs on the checkpoint thread, where an exception that got out would end the whole process.
void Service::sweep_photos() {
  // A failed sweep costs only disk space until the next one, so it is logged and the service goes on.
  try {
    auto swept = photos::sweep_unconfirmed(app_, clock::now_ms());
    if (swept.photos > 0 || swept.files > 0)
      std::fprintf(stderr, "swept %d unconfirmed photos and %d files\n", swept.photos, swept.files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "photo sweep failed: %s\n", e.what());
  }
}

void Service::drain_mail() {
  // A mail that could not be written stays in the outbox for the next drain.
  try {
    mail::drain_outbox(app_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mail drain failed: %s\n", e.what());
  }
}

void Service::mail_loop() {
  drain_mail();
  std::unique_lock lock(checkpoint_mutex_);
  while (!stopping_) {
    checkpoint_wake_.wait_for(lock, std::chrono::milliseconds(mail::kDrainEveryMs));
    if (stopping_) break;
    // The mutex is free while mail is written, so the destructor can set `stopping_` and the
    // checkpoint thread can go on. The loop condition reads the flag again once the lock is back.
    lock.unlock();
    drain_mail();
    lock.lock();
  }
}

void Service::sweep_security_log() const {
  // Events past their year are deleted; one the sweep misses waits for the next hour.
  try {
    auto conn = db::Conn::open(opened_.db_path);
    if (!conn) return;
    if (auto swept = security_log::sweep(**conn); swept > 0)
      std::fprintf(stderr, "swept %d security events older than a year\n", swept);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "security log sweep failed: %s\n", e.what());
  }
}

// Without a connection the loop never runs and the thread ends. The mutex is released only inside
// `wait_for`, so checkpoints and sweeps run while it is held, and the destructor waits for the one
// in progress.
void Service::checkpoint_loop() {
  auto conn = db::Conn::open(opened_.db_path);
  auto next_sweep = clock::now_ms() + photos::kSweepEveryMs;
  std::unique_lock lock(checkpoint_mutex_);
  while (conn && !stopping_) {
    checkpoint_wake_.wait_for(lock, std::chrono::seconds(1));
    (void)(*conn)->exec_script("PRAGMA wal_checkpoint(PASSIVE)");
    if (clock::now_ms() < next_sweep || stopping_) continue;
    sweep_photos();
    sweep_security_log();
    // Counted from the end of the sweep, so a slow one is not followed at once by another.
    next_sweep = clock::now_ms() + photos::kSweepEveryMs;
  }
}

Service::~Service() {
  {
    // Set under the mutex so the change cannot fall between a thread's test of the flag and its
    // wait, where the notification would be missed.
    std::lock_guard lock(checkpoint_mutex_);
    stopping_ = true;
  }
  checkpoint_wake_.notify_all();
  // The threads reach the members through a raw pointer, so both must end before any member is
  // destroyed. A `start` that failed gets here with threads that never began, hence the `joinable`
  // tests.
  if (checkpointer_.joinable()) checkpointer_.join();
  if (mailer_.joinable()) mailer_.join();
  if (auto conn = db::Conn::open(opened_.db_path)) (void)(*conn)->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
}

Result<std::unique_ptr<Service>> Service::start(Config config) {
  if (!crypto::init()) return internal("libsodium could not start");
  auto opened = store::open(config.data_dir);
  if (!opened) return opened.failure();
  // Has to come before `opened` is moved into the service, since it reads the path from it.
  if (auto done = apply_seeds(config, opened->db_path); !done) return done.failure();
  std::unique_ptr<Service> service(new Service(std::move(config), std::move(opened).value()));
  auto& app = service->app_;
  auto& server = service->server_;
  install_middleware(server, app);
  Router router(server, app);
  register_routes(router);
  if (auto routes = router.status(); !routes) return routes.failure();
  app.photo_key = photos::new_signing_key();
  service->photos_ = std::make_unique<photos::ObjectStore>(app);
  if (auto bound = service->photos_->bind(); !bound) return bound.failure();
  // Before the first request, so what a previous run left unconfirmed is gone when it is served.
  service->sweep_photos();
  service->sweep_security_log();
  service->port_ = server.bind(app.config.host, app.config.port);
  if (service->port_ <= 0)
    return internal("cannot listen on " + app.config.host + ":" + std::to_string(app.config.port));
  app.site_origin = "http://" + app.config.host + ":" + std::to_string(service->port_);
  // The threads start after the last step that can fail. `raw` stays valid because returning moves
  // the pointer, not the Service.
  service->checkpointer_ = std::thread([raw = service.get()] { raw->checkpoint_loop(); });
  service->mailer_ = std::thread([raw = service.get()] { raw->mail_loop(); });
  return service;
}

bool Service::run() {
  // Comes first because `server_.run` does not return until serving ends.
  photos_->start();
  return server_.run();
}

}  // namespace umbra
