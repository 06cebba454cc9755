#include "photos/object_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/db.hpp"
#include "core/http.hpp"
#include "photos/photos.hpp"
#include "photos/store.hpp"

namespace umbra::photos {

namespace {

// A photo id as the store makes them (see new_photo_id), no longer than valid_photo_id allows.
constexpr const char* kObjectPath = R"(/objects/([A-Za-z0-9_-]{1,64}))";
// What a request other than an upload may carry.
constexpr std::int64_t kOtherBodyBytes = std::int64_t{64} * 1024;

void cors(const App& app, const http::Request& req, http::Response& res) {
  auto origin = req.get_header_value("Origin");
  if (!origin.empty() && app.origin_allowed(origin)) {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
  }
}

void answer(http::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(message + "\n", "text/plain; charset=utf-8");
  res.set_header("X-Content-Type-Options", "nosniff");
}

// Moves a photo's state inside a write transaction, as every writer of the store does.
bool move_state(App& app, const std::string& id, const std::string& from, const std::string& to) {
  // Returns false when the photo was not in `from` or has no record. That makes the move a claim:
  // of two requests that try the same step, one gets true.
  auto lease = app.pool.acquire();
  std::unique_lock guard(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  bool moved = store::move(*lease, id, from, to);
  tx.commit();
  return moved;
}

std::optional<std::string> content_type_of(App& app, const std::string& id) {
  auto lease = app.pool.acquire();
  auto photo = store::find(*lease, id);
  // In ASKED, RECEIVING or FAILED there is no finished image to show, so those states look the
  // same as an unknown id.
  if (!photo || (photo->state != "STORED" && photo->state != "CONFIRMED")) return std::nullopt;
  return photo->content_type;
}

// The first bytes of a file, enough to tell an image's kind.
std::string head_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(12, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

// Flushes an arrived upload to disk and renames it into place: whole or absent under its final name.
// (The listener removes the arrival file afterwards if it is still there.)
bool keep_as(const std::string& arrived, const std::filesystem::path& final_path) {
  int fd = ::open(arrived.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  std::error_code ec;
  if (synced) std::filesystem::rename(arrived, final_path, ec);
  return synced && !ec;
}

// The photo store's listener: a handful of workers, the request deadline long enough for the
// largest photo, and no compressed uploads (images are compressed already).
http::Limits store_limits(const App& app) {
  http::Limits limits;
  limits.workers = 8;
  // No upload address allows more; each upload is then held to its own address's cap (see admit).
  limits.body_bytes = static_cast<std::uint64_t>(std::max(app.config.photo_max_bytes, kOtherBodyBytes));
  limits.request_time = std::chrono::seconds(30);
  limits.inflate = false;
  return limits;
}

}  // namespace

ObjectStore::ObjectStore(App& app) : app_(app), server_(store_limits(app)) {
  server_.set_intake([this](const http::Request& req, http::Intake& intake) { admit(req, intake); });
  server_.add("OPTIONS", kObjectPath, [this](const http::Request& req, http::Response& res) {
    cors(app_, req, res);
    if (!res.has_header("Access-Control-Allow-Origin")) return answer(res, 403, "This origin may not upload here.");
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "PUT");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "600");
  });
  server_.add("PUT", kObjectPath, [this](const http::Request& req, http::Response& res) { upload(req, res); });
  server_.add("GET", kObjectPath, [this](const http::Request& req, http::Response& res) { serve(req, res); });
  server_.set_error_handler([this](const http::Request& req, http::Response& res) {
    cors(app_, req, res);
    const char* message = "The request could not be read.";
    if (res.status == 413) message = "The photo is too large.";
    if (res.status == 404) message = "Not here.";
    if (res.status == 414) message = "The address is too long.";
    if (res.status == 415) message = "Send the photo uncompressed.";
    answer(res, res.status, message);
  });
  server_.set_logger([](const http::Request& req, const http::Response& res) {
    // Paths only: the query holds the signature.
    std::fprintf(stderr, "store %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });
}

// The thread must be joined before the members go: destroying a joinable `std::thread` ends the
// process, and the thread uses `server_`.
ObjectStore::~ObjectStore() { stop(); }

std::filesystem::path ObjectStore::folder(const App& app) {
  return std::filesystem::path(app.config.data_dir) / "photos";
}

Status ObjectStore::bind() {
  std::error_code ec;
  std::filesystem::create_directories(folder(app_), ec);
  if (ec) return internal("cannot create " + folder(app_).string());
  const auto& c = app_.config;
  port_ = server_.bind(c.photo_host, c.photo_port);
  if (port_ <= 0) return internal("cannot listen on " + c.photo_host + ":" + std::to_string(c.photo_port));
  app_.photo_origin =
      c.photo_public_origin.empty() ? "http://" + c.photo_host + ":" + std::to_string(port_) : c.photo_public_origin;
  return Status::done();
}

void ObjectStore::start() {
  thread_ = std::thread([this] { server_.run(); });
}

// Stopping the server makes the listening call return, so the join can finish. The joinable check
// lets this run without a start, or again from the destructor.
void ObjectStore::stop() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void ObjectStore::admit(const http::Request& req, http::Intake& intake) const {
  static const std::regex object(kObjectPath);
  std::smatch m;
  intake.limit = static_cast<std::uint64_t>(kOtherBodyBytes);
  if (req.method != "PUT" || !std::regex_match(req.path, m, object)) return;
  auto refuse = [&](int status, const std::string& message) {
    http::Response res;
    cors(app_, req, res);
    answer(res, status, message);
    intake.answer = std::move(res);
  };
  const std::string id = m[1].str();
  Signer signer(app_.photo_key);
  auto grant = signer.verify(Grant::Upload, id, req.get_param_value("type"), req.get_param_value("size"),
                             req.get_param_value("max"), req.get_param_value("expires"), req.get_param_value("sig"),
                             clock::now_ms());
  if (!grant) return refuse(403, "This upload address is not valid, or it has expired.");
  if (req.get_header_value("Content-Type") != grant->content_type)
    return refuse(415, "The file is not of the type this address was made for.");
  // A body sent in chunks is taken too, up to the address's cap; its length is checked once it is in.
  if (req.has_header("Content-Length")) {
    auto length = std::strtoll(req.get_header_value("Content-Length").c_str(), nullptr, 10);
    if (length > grant->max_bytes) return refuse(413, "The photo is too large.");
    if (length != grant->size_bytes) return refuse(400, "The upload is not the length that was declared.");
  }
  intake.limit = static_cast<std::uint64_t>(grant->max_bytes);
  intake.spool = (folder(app_) / (".incoming-" + id + "-" + crypto::random_token(6))).string();
}

void ObjectStore::upload(const http::Request& req, http::Response& res) {
  cors(app_, req, res);
  const std::string id = req.matches[1].str();
  Signer signer(app_.photo_key);
  auto grant = signer.verify(Grant::Upload, id, req.get_param_value("type"), req.get_param_value("size"),
                             req.get_param_value("max"), req.get_param_value("expires"), req.get_param_value("sig"),
                             clock::now_ms());
  if (!grant || req.body_file.empty()) return answer(res, 403, "This upload address is not valid, or it has expired.");
  if (static_cast<std::int64_t>(req.body_size) != grant->size_bytes)
    return answer(res, 400, "The upload is not the length that was declared.");
  // The address is good for one upload: whoever moves it out of ASKED has it.
  if (!move_state(app_, id, "ASKED", "RECEIVING")) return answer(res, 409, "This upload address has been used.");
  auto final_path = folder(app_) / id;
  const char* refusal = nullptr;
  int status = 400;
  if (!magic_matches(grant->content_type, head_of(req.body_file)))
    refusal = "The file is not a JPEG, PNG or WebP image.", status = 415;
  else if (!keep_as(req.body_file, final_path))
    refusal = "The photo could not be stored.", status = 500;
  if (refusal) {
    move_state(app_, id, "RECEIVING", "FAILED");
    return answer(res, status, refusal);
  }
  // A photo swept away while its bytes were arriving has no record to hold them: the file goes too.
  if (!move_state(app_, id, "RECEIVING", "STORED")) {
    std::error_code ec;
    std::filesystem::remove(final_path, ec);
    return answer(res, 410, "This upload address has expired.");
  }
  res.status = 201;
}

void ObjectStore::serve(const http::Request& req, http::Response& res) {
  const std::string id = req.matches[1].str();
  Signer signer(app_.photo_key);
  auto grant = signer.verify(Grant::Read, id, "", "", "", req.get_param_value("expires"), req.get_param_value("sig"),
                             clock::now_ms());
  if (!grant) return answer(res, 403, "This image address is not valid, or it has expired.");
  auto type = content_type_of(app_, id);
  std::ifstream in(folder(app_) / id, std::ios::binary);
  if (!type || !in) return answer(res, 404, "Not here.");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  res.set_content(bytes.str(), *type);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  res.set_header("Cross-Origin-Resource-Policy", "cross-origin");
  res.set_header("Cache-Control", "private, max-age=3600");
}

}  // namespace umbra::photos
