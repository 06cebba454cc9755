/*
 * Holds the support desk's rules and wording, working on values passed in and never touching the
 * database. `read_request` turns a JSON body into a checked action and `may_act_on` compares the
 * two roles. `findings` turns the facts about an account into sentences, likely causes first, and
 * `near_misses` ranks addresses close to one that was typed.
 */
#include "support/support.hpp"

#include <algorithm>
#include <cctype>

#include "core/http.hpp"

namespace umbra::support {

namespace {

// The cast matters: `std::tolower` is undefined for a negative char, which bytes above 127 can be.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Without an "@" `find` gives npos and the whole text comes back.
std::string local_part(const std::string& email) { return email.substr(0, email.find('@')); }

// Edits (insertions, deletions, substitutions) between two short texts.
size_t distance(const std::string& a, const std::string& b) {
  // One row of the edit table is kept: after round i, `row[j]` is the cost of turning the first i
  // characters of `a` into the first j of `b`. For "ab" and "b" the row goes 0 1, then 1 1, then 2
  // 1, so the distance is 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs the previous round's value
      // as its diagonal.
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string plural(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Divisions round down: 119 minutes is "1 hour ago", 2879 is "47 hours ago" and 2880 is "2 days
// ago". A negative age, as from a clock that moved, reads "just now".
std::string ago(std::int64_t minutes) {
  if (minutes < 1) return "just now";
  if (minutes < 60) return plural(minutes, "minute", "minutes") + " ago";
  constexpr std::int64_t kHour = 60;
  if (minutes < 48 * kHour) return plural(minutes / 60, "hour", "hours") + " ago";
  return plural(minutes / (24 * kHour), "day", "days") + " ago";
}

}  // namespace

Result<Request> read_request(const nlohmann::json& body) {
  Form form(body);
  auto action = form.text("action", 40, "Say which support action to run.");
  auto email = form.text("email", 254, "Look the account up first.");
  // ClearLockout only fills the field until the action is matched below; an unknown action leaves
  // it there, but the form error then refuses the request before `r` is returned.
  Request r{Action::ClearLockout, email, form.text("reason", 1000)};
  if (action == "clear_lockout") {
    r.action = Action::ClearLockout;
  } else if (action == "reset") {
    r.action = Action::Reset;
  } else if (action == "sign_out") {
    r.action = Action::SignOut;
  } else if (action == "clear_two_step") {
    r.action = Action::ClearTwoStep;
    // Only this action checks the reason's length. The 10 in the message is written out, so it has
    // to change together with `kMinReason`.
    if (utf8_length(r.reason) < kMinReason)
      form.error("reason", "Say how you confirmed it is them, in at least 10 characters.");
  } else if (!action.empty()) {
    form.error("action", "That is not a support action.");
  }
  if (!form.ok()) return form.first_refusal();
  return r;
}

// The owner's account is refused first, even when the actor is the owner. An Admin target then
// needs an Owner actor, and any other target passes whatever the actor's role.
Status may_act_on(Role actor, Role target) {
  if (target == Role::Owner)
    return forbidden("The owner's account is not changed from the support desk. The owner manages it under Account.");
  if (target == Role::Admin && actor != Role::Owner)
    return forbidden("Only the owner can run support actions on a Vazovodo account.");
  return Status::done();
}

// Rounds up so a lock with seconds left never reads as 0 minutes: 1 and 60 give 1, 61 gives 2.
std::int64_t minutes_up(std::int64_t seconds) { return seconds <= 0 ? 0 : (seconds + 59) / 60; }

std::vector<Finding> findings(const Facts& f) {
  std::vector<Finding> likely;
  std::vector<Finding> other;
  // A lock and a plain count of failures exclude each other, as the lock's sentence already gives
  // the count.
  if (f.locked_seconds > 0) {
    auto minutes = minutes_up(f.locked_seconds);
    likely.push_back({"Locked out after " + plural(f.failed_sign_ins, "failed sign-in", "failed sign-ins") +
                          ". The lock lifts by itself in " + plural(minutes, "minute", "minutes") +
                          "; clearing it lets them try again now.",
                      true});
  } else if (f.failed_sign_ins > 0) {
    // From three failures on this counts as a likely cause; one or two go to the other list.
    Finding failed{plural(f.failed_sign_ins, "failed sign-in", "failed sign-ins") +
                       " since the last one that worked. Ten in a row lock the account for 15 minutes.",
                   f.failed_sign_ins >= 3};
    (failed.likely_cause ? likely : other).push_back(failed);
  }
  bool staff = f.role == Role::Admin || f.role == Role::Owner;
  if (staff && !f.two_step)
    likely.push_back(
        {"A Vazovodo account without two-step sign-in can sign in, but cannot open the desk until it is turned on.",
         true});
  if (f.two_step)
    other.push_back(
        {"Two-step sign-in is on: after the password they need the code from their authenticator app, "
         "or one of their recovery codes.",
         false});
  if (f.outstanding_resets > 0)
    other.push_back({plural(f.outstanding_resets, "reset link was", "reset links were") +
                         " sent and not used yet. Each works for an hour after it was sent.",
                     false});
  if (!f.email_confirmed)
    other.push_back(
        {"The address is not confirmed yet. That does not stop sign-in; jobs they post wait until it is.", false});
  // An empty status adds no sentence, so accounts without a mechanic record can leave it unset.
  if (f.mechanic_status && *f.mechanic_status != "VERIFIED")
    other.push_back({"Their mechanic certificate is " + lower(*f.mechanic_status) +
                         ": they can sign in, but no jobs reach them until it is verified.",
                     false});
  other.push_back({f.minutes_since_sign_in ? "Last signed in " + ago(*f.minutes_since_sign_in) + "."
                                           : "No sign-in in the last year.",
                   false});
  // Tests only the likely list, so this opening can still be followed by remarks such as two
  // failed sign-ins or an unconfirmed address.
  if (likely.empty())
    likely.insert(likely.begin(), Finding{"Nothing on this account stops them signing in. If they have forgotten the "
                                          "password, email them a reset link.",
                                          false});
  likely.insert(likely.end(), other.begin(), other.end());
  return likely;
}

std::vector<Candidate> near_misses(const std::string& typed, const std::vector<Candidate>& pool, int limit) {
  auto want = lower(typed);
  auto want_local = local_part(want);
  std::vector<std::pair<size_t, Candidate>> close;
  for (const auto& c : pool) {
    auto email = lower(c.email);
    // Case is already folded, so the typed address itself is left out however it was capitalised.
    if (email == want) continue;
    auto d = distance(email, want);
    if (d <= 3 || local_part(email) == want_local) close.emplace_back(d, c);
  }
  // Closest first, with ties ordered by address, so the result does not depend on the order of the
  // pool.
  std::ranges::sort(close, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.email < b.second.email;
  });
  std::vector<Candidate> out;
  for (const auto& [d, c] : close) {
    if (out.size() > static_cast<size_t>(limit)) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace umbra::support
