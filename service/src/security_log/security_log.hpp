#pragma once
// The security log: sign-ins, failures and account-security changes of one account, kept a year.
// The table takes inserts only (its triggers refuse edits, and deletions of anything younger than
// a year), so every writer calls `record` and nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/http.hpp"

namespace umbra::security_log {

// What happened. The log keeps the value; the desk shows its words (`label`).
enum class Type {
  SignedIn,
  SignInFailed,
  LockedOut,
  TwoStepOn,
  TwoStepOff,
  RecoveryCodesReplaced,
  ResetLinkSent,
  PasswordReset,
  LockoutCleared,
  SignedOutEverywhere,
  TwoStepRemoved,
};

// The words the desk shows for a stored type; unknown values are shown as they are.
std::string label(std::string_view type);

struct Event {
  std::int64_t user_id = 0;
  Type type = Type::SignedIn;
  std::string detail;
  std::optional<std::string> ip;
  // The staff account that ran a support action.
  std::optional<std::int64_t> actor_id;
};

// Appends one event, stamped now, inside whatever transaction the connection is in.
void record(db::Conn& db, const Event& event);
// The address a request came from, as the log keeps it.
std::optional<std::string> ip_of(const Ctx& ctx);
// Records an event of a request that is about to be refused. A refusal rolls the request's
// transaction back, so that is done first (the caller has written nothing it means to keep) and
// the event is appended on its own, still under the request's write lock.
void record_refused(Ctx& ctx, const Event& event);

struct Row {
  std::int64_t id;
  std::string created_at, type, detail;
  std::optional<std::string> ip;
};
// The account's newest events first, at most `limit` + 1 (the extra one says there are more).
std::vector<Row> recent(db::Conn& db, std::int64_t user_id, int limit);
// When the account last signed in, if the log still remembers it.
std::optional<std::string> last_sign_in(db::Conn& db, std::int64_t user_id);

// Deletes events more than a year and a day old (the day keeps the sweep clear of the trigger's
// own boundary, so a sweep is never refused); gives how many. Runs at start and every hour.
int sweep(db::Conn& db);

// Once per store: the demo's locked-out operator (locked@demo.test) with the failures that locked
// them, and a sign-in history for the demo operator.
Status seed_demo(db::Conn& db);

}  // namespace umbra::security_log
