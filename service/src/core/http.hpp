#pragma once
// The contract every route keeps: the envelope, error answers, bearer sign-in, idempotent
// replays, one transaction per write, CORS for allowed origins and a log line per request.

#include "server.hpp"

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "db.hpp"
#include "result.hpp"
#include "roles.hpp"

namespace umbra {

using json = nlohmann::json;

// What a handler answers: the data of a success, a 204, or a failure.
struct Reply {
  int status = 200;
  json body;
  bool empty = false;
  // An answer already rendered as JSON text (a cached board); sent as it is.
  std::string text;

  Reply() = default;
  // A refusal becomes its error envelope: {"error": {code, message, details?}}.
  Reply(const Failure& failure);  // NOLINT(google-explicit-constructor)
};

Reply ok(json data);
Reply created(json data);
Reply ok_message(const std::string& message);
Reply no_content();

struct Ctx {
  const http::Request& req;
  App& app;
  db::Conn& db;
  std::optional<User> user;
  json body = json::object();
  std::unique_lock<FairMutex> write_guard{};
  std::optional<db::Tx> tx;

  // Starts the request's one write transaction (once); everything read after it is consistent
  // with what is written, and nothing is kept unless the handler answers with success.
  void write() {
    if (tx) return;
    write_guard = std::unique_lock(app.write_lock);
    tx.emplace(db, db::Tx::Kind::Immediate);
  }
  // The path segment named `:name` in the route's pattern.
  std::string param(const std::string& name) const;
  const std::vector<std::string>* param_names = nullptr;
  const User& me() const { return *user; }
};

enum class Access { Public, SignedIn };
// Whether an answer may be kept for Idempotency-Key replays. Answers that carry a bearer token or
// a proof are never kept: secrets are stored only as hashes.
enum class Replay { Kept, NotKept };
using Handler = std::function<Reply(Ctx&)>;

// Runs one API request through the contract: body, account, idempotency key, transaction.
Reply dispatch(Ctx& ctx, Access access, Replay replay, const Handler& handler);
// Writes a reply into the response with the headers every API answer carries.
void send(http::Response& res, const Reply& reply);

// The most a request body may hold on the service's listener (after inflating a compressed one).
inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{64} * 1024;

// Installs CORS, the request log and JSON error answers (a body over the limit among them) on the server.
void install_middleware(http::Server& server, App& app);

// With the human check on: done when the request carries a valid, unused proof for `action`
// (which is then spent); otherwise the "human_check_required" refusal.
Status check_human(Ctx& ctx, const std::string& action);

// Reads fields of a request body, collecting a message per bad field.
class Form {
 public:
  explicit Form(const json& body) : body_(body) {}
  // Text field; trimmed; empty allowed unless `required_message` is given.
  std::string text(const std::string& name, size_t max_len, const std::string& required_message = "");
  bool flag(const std::string& name);
  std::optional<std::int64_t> integer(const std::string& name, std::int64_t min, std::int64_t max,
                                      const std::string& message);
  std::optional<double> number(const std::string& name, double min, double max, const std::string& message);
  bool has(const std::string& name) const { return body_.contains(name) && !body_[name].is_null(); }
  void error(const std::string& name, const std::string& message) {
    if (!details_.contains(name)) details_[name] = message;
  }
  bool ok() const { return details_.empty(); }
  const json& details() const { return details_; }
  // The refusal for everything collected so far.
  Failure refusal(const std::string& message = "Some fields need fixing.") const { return invalid(details_, message); }
  // The same, with the first bad field's message (in name order) as its message; only when a field is bad.
  Failure first_refusal() const { return refusal(details_.begin()->get<std::string>()); }

 private:
  const json& body_;
  json details_ = json::object();
};

// An optional value as JSON, null when empty.
template <typename T>
json or_null(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

std::string trim(const std::string& s);
bool looks_like_email(const std::string& s);
std::string upper(std::string s);
// Counts characters, not bytes, so limits read as people expect.
size_t utf8_length(const std::string& s);

}  // namespace umbra
