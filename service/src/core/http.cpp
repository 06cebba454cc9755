/*
 * Carries a request from its headers to its JSON answer. Dispatch parses the body, signs the
 * caller in, looks for a kept answer and only then runs the handler, whose reply decides whether
 * the open transaction is committed. The context holds that transaction and the write lock, so any
 * path that leaves without a commit rolls back when the context ends. The middleware adds the CORS
 * headers, gives errors raised outside dispatch the same envelope and logs the request. The form
 * helpers gather field errors while they read, so a handler must check for them before it uses the
 * values.
 */
#include "http.hpp"

#include <chrono>
#include <cstdio>
#include <regex>

#include "builds.hpp"
#include "clock.hpp"
#include "contract_store.hpp"
#include "crypto.hpp"
#include "page.hpp"

namespace umbra {

namespace {

// A browser refuses a cross-origin request that carries a custom header not listed here, so a new
// client header has to be added.
constexpr const char* kAllowedHeaders =
    "Authorization, Content-Type, Idempotency-Key, X-Client-Platform, X-Client-Version, X-Human-Proof";

// Invalid UTF-8 is written as the replacement character; the library's default would throw while
// the answer is being rendered.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void send(http::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The order matters: an empty reply wins over everything, then ready-made text, and the JSON
  // body is rendered only when neither applies.
  if (reply.empty) {
    res.status = 204;
    res.body.clear();
    return;
  }
  if (!reply.text.empty()) {
    res.set_content(reply.text, "application/json; charset=utf-8");
    return;
  }
  res.set_content(dump(reply.body), "application/json; charset=utf-8");
}

namespace {

// Looks the bearer token up; nullopt for a missing, unknown or revoked token.
std::optional<User> authenticate(db::Conn& db, const http::Request& req, FairMutex& write_lock) {
  auto header = req.get_header_value("Authorization");
  // "Bearer " takes 7 characters, so a size of 8 means at least one character of token. The upper
  // limit turns away oversized headers before any hashing or lookup.
  if (header.rfind("Bearer ", 0) != 0 || header.size() < 8 || header.size() > 200) return std::nullopt;
  auto session = contract_store::session_by_token_hash(db, crypto::sha256_hex(header.substr(7)));
  if (!session) return std::nullopt;
  // Last-seen is kept to the nearest few minutes so reads stay reads.
  auto seen = clock::parse_iso(session->last_seen_at);
  auto now = clock::now_ms();
  // A last-seen time that cannot be parsed counts as old and is rewritten. The lock is held only
  // for this block, so it is free again before a handler calls write(), which takes the same one.
  if (!seen || now - *seen > 5 * clock::kMinute) {
    std::lock_guard writer(write_lock);
    contract_store::touch_session(db, session->user.session_id, clock::iso(now));
  }
  // The build in use is kept current, so the desk sees an update reach a device that stayed signed in.
  auto build = builds::of(req);
  // A request without a version leaves the recorded build alone. Comparing first means the write
  // lock is taken only when something changed.
  if (build.version && (build.version != session->client_version || build.platform != session->client_platform)) {
    std::lock_guard writer(write_lock);
    contract_store::set_session_build(db, session->user.session_id, build.platform, build.version);
  }
  return session->user;
}

bool has_body(const std::string& method) { return method != "GET" && method != "HEAD"; }

std::string request_hash(const http::Request& req) {
  return crypto::sha256_hex(req.method + " " + req.path + "\n" + req.body);
}

void store_answer(Ctx& ctx, std::int64_t user_id, const std::string& key, const Reply& reply) {
  // Joins the handler's transaction, or opens one if the handler wrote nothing, so the changes and
  // the kept answer are committed together or not at all. Old answers are cleared only when the
  // commit count is a multiple of 256, which spares most writes the extra DELETE.
  ctx.write();
  // Answers are kept two days: longer than any queued write lives on a device.
  if (db::generation() % 256 == 0)
    contract_store::forget_answers_before(ctx.db, clock::iso(clock::now_ms() - 2 * clock::kDay));
  contract_store::keep_answer(
      ctx.db, user_id, key,
      {request_hash(ctx.req), reply.empty ? 204 : reply.status, reply.empty ? std::string() : dump(reply.body)},
      clock::now_iso());
}

Reply replay(const contract_store::KeptAnswer& stored) {
  // A kept 204 has an empty text, which would not parse as JSON, so it is rebuilt without reading
  // the response.
  if (stored.status == 204) return no_content();
  Reply r;
  r.status = stored.status;
  r.body = json::parse(stored.response, nullptr, false);
  return r;
}

}  // namespace

// Runs the handler with the request's body, account and idempotency key sorted out.
Reply dispatch(Ctx& ctx, Access access, Replay replay_kind, const Handler& handler) {
  const auto& req = ctx.req;
  // With no body, or on GET and HEAD, the context keeps its default empty object, so handlers can
  // read fields without checking for one.
  if (has_body(req.method) && !req.body.empty()) {
    ctx.body = json::parse(req.body, nullptr, false);
    if (ctx.body.is_discarded() || !ctx.body.is_object())
      return Failure{Code::BadRequest, "The request could not be read. Send a JSON object."};
  }
  if (access == Access::SignedIn) {
    ctx.user = authenticate(ctx.db, req, ctx.app.write_lock);
    if (!ctx.user) return Failure{Code::Unauthorized, "Your session has ended. Sign in again."};
  }
  auto key = req.get_header_value("Idempotency-Key");
  if (!has_body(req.method) || key.empty() || replay_kind == Replay::NotKept) {
    Reply reply = handler(ctx);
    // A handler that never called write() has no transaction to commit. One that wrote and then
    // answered 300 or above is rolled back.
    if (reply.status < 300 && ctx.tx) ctx.tx->commit();
    return reply;
  }
  if (key.size() > 200) return Failure{Code::BadRequest, "The Idempotency-Key is too long."};
  // Keys are separate for each account; a public route has no user, so its keys fall under owner
  // 0.
  std::int64_t owner = ctx.user ? ctx.user->id : 0;
  // Held until dispatch returns, so a second request with the same key waits and then finds the
  // kept answer instead of running the handler again. It is taken before the write lock, and that
  // order must stay the same everywhere to avoid a deadlock.
  std::lock_guard lock(ctx.app.idempotency_locks.for_key(std::to_string(owner) + ":" + key));
  if (auto stored = contract_store::kept_answer(ctx.db, owner, key)) {
    if (stored->request_hash != request_hash(req))
      return Failure{Code::IdempotencyKeyReused, "This request key was already used for a different request."};
    return replay(*stored);
  }
  Reply reply = handler(ctx);
  // Failures are not kept, so a client may try again with the same key.
  if (reply.status >= 300) return reply;
  store_answer(ctx, owner, key, reply);
  // The transaction is open here even if the handler only read, because storing the answer calls
  // write().
  ctx.tx->commit();
  return reply;
}

std::string Ctx::param(const std::string& name) const {
  if (!param_names) return {};
  // Match 0 is the whole path, so the first name belongs to match 1. An unknown name gives an
  // empty string.
  for (size_t i = 0; i < param_names->size(); ++i)
    if ((*param_names)[i] == name && i + 1 < req.matches.size()) return req.matches[i + 1].str();
  return {};
}

Reply::Reply(const Failure& failure) : status(http_status(failure.code)) {
  json err{{"code", wire_code(failure.code)}, {"message", failure.message}};
  // The cause of an internal failure is for the log, never for the answer.
  if (failure.code == Code::Internal) err["message"] = "Something went wrong on our side. Try again in a moment.";
  if (!failure.details.is_null()) err["details"] = failure.details;
  body = json{{"error", std::move(err)}};
}

Reply ok(json data) {
  Reply r;
  r.body = json{{"data", std::move(data)}};
  return r;
}
Reply created(json data) {
  Reply r = ok(std::move(data));
  r.status = 201;
  return r;
}
Reply ok_message(const std::string& message) { return ok(json{{"message", message}}); }
Reply no_content() {
  Reply r;
  r.status = 204;
  r.empty = true;
  return r;
}

namespace {
bool is_api(const std::string& path) { return path.rfind("/api/", 0) == 0; }

void cors(App& app, const http::Request& req, http::Response& res) {
  auto origin = req.get_header_value("Origin");
  if (origin.empty() || !app.origin_allowed(origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  // The answer names one origin, so caches must be told that it varies with the Origin header.
  res.set_header("Vary", "Origin");
  if (req.method == "OPTIONS") {
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE");
    res.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
    res.set_header("Access-Control-Max-Age", "600");
  }
}
}  // namespace

void install_middleware(http::Server& server, App& app) {
  server.set_pre_routing_handler([&app](const http::Request& req, http::Response& res) {
    cors(app, req, res);
    if (req.method != "OPTIONS") return false;
    // A pre-flight from an origin that is not allowed gets no CORS headers, so the browser refuses.
    res.status = res.has_header("Access-Control-Allow-Origin") ? 204 : 403;
    return true;
  });
  server.set_error_handler([&app](const http::Request& req, http::Response& res) {
    // A request refused before routing (a body over the limit) still tells an allowed page why.
    if (!res.has_header("Access-Control-Allow-Origin")) cors(app, req, res);
    if (res.status == 204) return;
    // Addresses under /web/ are opened by browsers, so a miss there is a page, not an envelope.
    if (res.status == 404 && page::is_web_path(req.path)) {
      page::not_found(res);
      return;
    }
    Reply reply;
    if (res.status == 413) {
      reply = Failure{Code::TooLarge, "That request is too large."};
    } else if (res.status == 404) {
      reply = not_found(is_api(req.path) ? "There is no such operation." : "There is no such page.");
    } else if (res.status == 400) {
      reply = Failure{Code::BadRequest, "The request could not be read."};
    } else if (res.status == 414) {
      reply = Failure{Code::BadRequest, "That address is too long."};
      // Set after the assignment, which would otherwise leave the status that belongs to
      // BadRequest; the branches below do the same.
      reply.status = 414;
    } else if (res.status == 415) {
      reply = Failure{Code::BadRequest, "Send the request body as gzip, deflate or uncompressed."};
      reply.status = 415;
    } else {
      int status = res.status;
      reply = Failure{Code::BadRequest, "The request could not be handled."};
      reply.status = status;
    }
    send(res, reply);
  });
  server.set_exception_handler([](const http::Request&, http::Response& res) { send(res, internal("unexpected")); });
  // One line per request; the path carries no query (where single-use links put their tokens).
  server.set_logger([&app](const http::Request& req, const http::Response& res) {
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - req.started).count();
    std::string path = req.path;
    // Whatever follows a secret prefix stays out of the log: with the prefix "/a/", the path
    // "/a/b" is logged as "/a/…".
    for (const auto& prefix : app.secret_path_prefixes)
      if (path.rfind(prefix, 0) == 0) path = prefix + "…";
    std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), path.c_str(), res.status, ms);
  });
}

Status check_human(Ctx& ctx, const std::string& action) {
  if (!ctx.app.config.require_human_check) return Status::done();
  auto header = ctx.req.get_header_value("X-Human-Proof");
  // The cheap shape checks come first, so a malformed header never reaches the store. If the
  // handler has already called write(), the spending is part of that transaction and is undone
  // when it rolls back.
  if (header.rfind("ts:", 0) == 0 && header.size() > 3 && header.size() < 200 &&
      contract_store::spend_human_proof(ctx.db, crypto::sha256_hex(header.substr(3)), action, clock::now_iso()))
    return Status::done();
  return Failure{Code::HumanCheckRequired, "Confirm that you are a person to go on.",
                 json{{"action", action}, {"layers", "turnstile"}}};
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string upper(std::string s) {
  // Only ASCII letters change; the bytes of multi-byte characters pass through as they are.
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool looks_like_email(const std::string& s) {
  static const std::regex shape(R"([^@\s]{1,64}@[^@\s.]+(\.[^@\s.]+)+)");
  return s.size() <= 254 && std::regex_match(s, shape);
}

size_t utf8_length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Form::text(const std::string& name, size_t max_len, const std::string& required_message) {
  // Must come before the lookup below, because reading a missing key from a const JSON object is
  // undefined. A null counts as missing.
  if (!has(name)) {
    if (!required_message.empty()) error(name, required_message);
    return {};
  }
  const auto& v = body_[name];
  if (!v.is_string()) {
    error(name, "This must be text.");
    return {};
  }
  auto s = trim(v.get<std::string>());
  if (s.find('\0') != std::string::npos) {
    error(name, "This contains characters we cannot store.");
    return {};
  }
  if (s.empty() && !required_message.empty()) error(name, required_message);
  // The text is returned even when it is too long, so the error is the only sign of it.
  if (utf8_length(s) > max_len) error(name, "Keep this to " + std::to_string(max_len) + " characters or fewer.");
  return s;
}

bool Form::flag(const std::string& name) {
  if (!has(name)) return false;
  if (!body_[name].is_boolean()) {
    error(name, "This must be true or false.");
    return false;
  }
  return body_[name].get<bool>();
}

std::optional<std::int64_t> Form::integer(const std::string& name, std::int64_t min, std::int64_t max,
                                          const std::string& message) {
  // Fractions are refused by type, so 3.0 fails even though its value is whole. A missing field is
  // an error here, unlike in flag(), where it reads as false.
  if (!has(name) || !body_[name].is_number_integer()) {
    error(name, message);
    return std::nullopt;
  }
  auto v = body_[name].get<std::int64_t>();
  if (v < min || v > max) {
    error(name, message);
    return std::nullopt;
  }
  return v;
}

std::optional<double> Form::number(const std::string& name, double min, double max, const std::string& message) {
  if (!has(name) || !body_[name].is_number()) {
    error(name, message);
    return std::nullopt;
  }
  auto v = body_[name].get<double>();
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(v >= min && v <= max)) {
    error(name, message);
    return std::nullopt;
  }
  return v;
}

}  // namespace umbra
