#include "photos/object_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/db.hpp"
#include "core/http.hpp"
#include "photos/photos.hpp"
#include "photos/store.hpp"

namespace umbra::photos {

namespace {

// A body this much larger than any photo is not drained before the refusal: the connection closes.
constexpr std::int64_t kDrainLimit = 64LL * 1024 * 1024;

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

// Reads and discards the body, so the client is not cut off before it reads the refusal.
void drain(const http::Request& req, const httplib::ContentReader& reader) {
  auto length = req.get_header_value<std::uint64_t>("Content-Length");
  if (length > static_cast<std::uint64_t>(kDrainLimit)) return;
  reader([](const char*, size_t) { return true; });
}

// Moves a photo's state inside a write transaction, as every writer of the store does.
bool move_state(App& app, const std::string& id, const std::string& from, const std::string& to) {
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
  if (!photo || (photo->state != "STORED" && photo->state != "CONFIRMED")) return std::nullopt;
  return photo->content_type;
}

// An open file that is removed unless it is kept.
class Incoming {
 public:
  explicit Incoming(std::filesystem::path path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  ~Incoming() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) std::filesystem::remove(path_, ignored_);
  }
  Incoming(const Incoming&) = delete;
  Incoming& operator=(const Incoming&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Not const: it writes the file this object owns.
  bool write(const char* data, size_t n) {  // NOLINT(readability-make-member-function-const)
    while (n > 0) {
      auto w = ::write(fd_, data, n);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  // Flushes to disk and renames into place; the file is whole or absent under its final name.
  bool keep_as(const std::filesystem::path& final_path) {
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) return false;
    fd_ = -1;
    std::error_code ec;
    std::filesystem::rename(path_, final_path, ec);
    kept_ = !ec;
    return kept_;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
  std::error_code ignored_;
};

}  // namespace

ObjectStore::ObjectStore(App& app) : app_(app) {
  server_.set_payload_max_length(static_cast<size_t>(kDrainLimit));
  server_.set_read_timeout(30, 0);
  server_.set_tcp_nodelay(true);
  server_.new_task_queue = [] { return new httplib::ThreadPool(8); };
  server_.Options(R"(/objects/([^/?]+))", [this](const http::Request& req, http::Response& res) {
    cors(app_, req, res);
    if (!res.has_header("Access-Control-Allow-Origin")) return answer(res, 403, "This origin may not upload here.");
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "PUT");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "600");
  });
  server_.Put(R"(/objects/([^/?]+))", [this](const http::Request& req, http::Response& res,
                                             const httplib::ContentReader& reader) { upload(req, res, reader); });
  server_.Get(R"(/objects/([^/?]+))", [this](const http::Request& req, http::Response& res) { serve(req, res); });
  server_.set_error_handler([](const http::Request&, http::Response& res) {
    if (res.body.empty()) answer(res, res.status, res.status == 413 ? "The photo is too large." : "Not here.");
  });
  server_.set_logger([](const http::Request& req, const http::Response& res) {
    // Paths only: the query holds the signature.
    std::fprintf(stderr, "store %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });
}

ObjectStore::~ObjectStore() { stop(); }

std::filesystem::path ObjectStore::folder(const App& app) {
  return std::filesystem::path(app.config.data_dir) / "photos";
}

Status ObjectStore::bind() {
  std::error_code ec;
  std::filesystem::create_directories(folder(app_), ec);
  if (ec) return internal("cannot create " + folder(app_).string());
  const auto& c = app_.config;
  listen_alone(server_);
  port_ = c.photo_port == 0 ? server_.bind_to_any_port(c.photo_host)
                            : (server_.bind_to_port(c.photo_host, c.photo_port) ? c.photo_port : -1);
  if (port_ <= 0) return internal("cannot listen on " + c.photo_host + ":" + std::to_string(c.photo_port));
  app_.photo_origin =
      c.photo_public_origin.empty() ? "http://" + c.photo_host + ":" + std::to_string(port_) : c.photo_public_origin;
  return Status::done();
}

void ObjectStore::start() {
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

void ObjectStore::stop() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void ObjectStore::upload(const http::Request& req, http::Response& res, const httplib::ContentReader& reader) {
  cors(app_, req, res);
  const std::string id = req.matches[1].str();
  Signer signer(app_.photo_key);
  auto grant = signer.verify(Grant::Upload, id, req.get_param_value("type"), req.get_param_value("size"),
                             req.get_param_value("max"), req.get_param_value("expires"), req.get_param_value("sig"),
                             clock::now_ms());
  if (!grant) {
    drain(req, reader);
    return answer(res, 403, "This upload address is not valid, or it has expired.");
  }
  if (req.get_header_value("Content-Type") != grant->content_type) {
    drain(req, reader);
    return answer(res, 415, "The file is not of the type this address was made for.");
  }
  if (!req.has_header("Content-Length")) return answer(res, 411, "The upload needs its length.");
  auto length = static_cast<std::int64_t>(req.get_header_value<std::uint64_t>("Content-Length"));
  if (length > grant->max_bytes) {
    drain(req, reader);
    return answer(res, 413, "The photo is too large.");
  }
  if (length != grant->size_bytes) {
    drain(req, reader);
    return answer(res, 400, "The upload is not the length that was declared.");
  }
  // The address is good for one upload: whoever moves it out of ASKED has it.
  if (!move_state(app_, id, "ASKED", "RECEIVING")) {
    drain(req, reader);
    return answer(res, 409, "This upload address has been used.");
  }
  auto final_path = folder(app_) / id;
  Incoming file(folder(app_) / (".incoming-" + id + "-" + crypto::random_token(6)));
  std::string head;
  std::int64_t received = 0;
  bool written = file.ok();
  bool readable = reader([&](const char* data, size_t n) {
    received += static_cast<std::int64_t>(n);
    if (received > length) return false;
    if (head.size() < 12) head.append(data, std::min(n, 12 - head.size()));
    if (written) written = file.write(data, n);
    return true;
  });
  const char* refusal = nullptr;
  int status = 400;
  if (!readable || received != length)
    refusal = "The upload did not arrive whole.";
  else if (!magic_matches(grant->content_type, head))
    refusal = "The file is not a JPEG, PNG or WebP image.", status = 415;
  else if (!written || !file.keep_as(final_path))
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
