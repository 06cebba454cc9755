// Rules that must hold on every path, against the real service: guessing limits on both sign-in
// steps and under simultaneous tries, holds that take no messages, the audit row of every staff
// change, the desk's report counts, finished jobs, closed accounts' answers, alerts that share a
// moment, and a conversation read whole and marked read only as far as it was returned.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <set>
#include <thread>

#include "db.hpp"
#include "demo.hpp"

namespace umbra::test {
namespace {

std::string oath(std::int64_t offset = 0) {
  return crypto::totp_code(*crypto::base32_decode("JBSWY3DPEHPK3PXP"), clock::now_ms() / 1000 + offset);
}

// A code that is not one of the three the service accepts now.
std::string wrong_code() {
  for (const char* c : {"000000", "111111", "222222"})
    if (c != oath(-30) && c != oath() && c != oath(30)) return c;
  return "333333";
}

std::unique_ptr<db::Conn> open_store(const Server& s) {
  std::string error;
  return db::Conn::open(s.db_path(), error);
}

Answer password_step(const Server& s, const std::string& email, const std::string& password = "demo-password-1!") {
  return s.call("POST", "/api/v1/auth/session", "", json{{"email", email}, {"password", password}});
}

std::string challenge(const Server& s, const std::string& email) {
  auto a = password_step(s, email);
  return a.status == 200 ? a.data().value("challengeToken", "") : std::string();
}

Answer code_step(const Server& s, const std::string& challenge_token, const std::string& code) {
  return s.call("POST", "/api/v1/auth/session/mfa", "", json{{"challengeToken", challenge_token}, {"code", code}});
}

TEST(SignInLimits, WrongCodesCountOnTheAccountAcrossChallengesAndLockIt) {
  Server s;
  const std::string staff = "dispatch@demo.test";
  // A challenge taken before the lock: its right code must not get through afterwards.
  auto kept = challenge(s, staff);
  ASSERT_FALSE(kept.empty());
  // Ten wrong codes over five fresh challenges, two each: each challenge alone stays under its five.
  for (int c = 0; c < 5; ++c) {
    auto token = challenge(s, staff);
    ASSERT_FALSE(token.empty()) << "challenge " << c << ": the password step does not lock before ten";
    for (int i = 0; i < 2; ++i) EXPECT_EQ(code_step(s, token, wrong_code()).code(), "invalid_code");
  }
  auto right = code_step(s, kept, oath());
  EXPECT_EQ(right.status, 429) << right.body;
  EXPECT_EQ(right.code(), "rate_limited");
  EXPECT_EQ(password_step(s, staff).code(), "rate_limited") << "locked for passwords too";
}

TEST(SignInLimits, WrongPasswordsAndWrongCodesShareOneCountThatOnlyASignInClears) {
  Server s;
  const std::string staff = "dispatch@demo.test";
  // Nine wrong codes, each behind a right password: the password step does not clear them.
  for (int i = 0; i < 9; ++i) {
    auto token = challenge(s, staff);
    ASSERT_FALSE(token.empty()) << i;
    EXPECT_EQ(code_step(s, token, wrong_code()).code(), "invalid_code");
  }
  // A right code completes the sign-in and starts the count again.
  auto signed_in = code_step(s, challenge(s, staff), oath());
  ASSERT_EQ(signed_in.status, 200) << signed_in.body;
  // Five wrong passwords and five wrong codes are ten wrong tries in a row.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(password_step(s, staff, "wrong-" + std::to_string(i)).status, 401);
  for (int i = 0; i < 5; ++i) {
    auto token = challenge(s, staff);
    ASSERT_FALSE(token.empty()) << "try " << 5 + i << " is not yet the tenth";
    EXPECT_EQ(code_step(s, token, wrong_code()).code(), "invalid_code");
  }
  EXPECT_EQ(password_step(s, staff).code(), "rate_limited");
}

TEST(SignInLimits, CodesGuessedInTheTwoStepSettingsCountToo) {
  Server s;
  auto token = s.sign_in("dispatch@demo.test");
  ASSERT_FALSE(token.empty());
  auto regenerate = [&](const std::string& code) {
    return s.call("POST", "/api/v1/me/two-step", token, json{{"action", "regenerate"}, {"code", code}});
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(regenerate(wrong_code()).code(), "invalid_code") << i;
  // The next step's code is one the account has not used yet.
  EXPECT_EQ(regenerate(oath(30)).code(), "rate_limited");
  EXPECT_EQ(password_step(s, "dispatch@demo.test").code(), "rate_limited");
}

// How many events of a type the security log holds for the account with this address.
int logged(const Server& s, const std::string& email, const std::string& type) {
  auto st = open_store(s)->prepare(
      "SELECT COUNT(*) FROM security_events e JOIN users u ON u.id = e.user_id WHERE u.email = ? AND e.type = ?");
  st.args(email, type);
  return st.step() ? static_cast<int>(st.i64(0)) : -1;
}

TEST(SignInLimits, PasswordsGuessedWhenClosingTheAccountCountTooAndALockedAccountStaysOpen) {
  Server s;
  // Jordan Ellis has no open jobs, so the right password would close the account.
  const std::string email = "mechanic3@demo.test";
  auto token = s.sign_in(email);
  ASSERT_FALSE(token.empty());
  auto close = [&](const std::string& password) {
    return s.call("POST", "/api/v1/me/deletion", token, json{{"password", password}});
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(close("wrong-" + std::to_string(i)).code(), "validation_failed") << i;
  EXPECT_EQ(logged(s, email, "SIGN_IN_FAILED"), 10);
  EXPECT_EQ(logged(s, email, "LOCKED_OUT"), 1);
  auto refused = close("demo-password-1!");
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(refused.code(), "rate_limited");
  EXPECT_EQ(s.call("GET", "/api/v1/me", token).status, 200) << "refused while locked, so the account is not closed";
  EXPECT_EQ(password_step(s, email).code(), "rate_limited") << "the same lock as signing in";
  EXPECT_EQ(logged(s, email, "SIGN_IN_FAILED"), 10) << "a try refused by the lock checks nothing and logs nothing";
}

TEST(SignInLimits, ARightPasswordRefusedWhenClosingTheAccountKeepsNothingOfItsTry) {
  Server s;
  // The demo operator has open jobs, so closing is refused even with the right password.
  const std::string email = "operator@demo.test";
  auto token = s.sign_in(email);
  ASSERT_FALSE(token.empty());
  auto close = [&](const std::string& password) {
    return s.call("POST", "/api/v1/me/deletion", token, json{{"password", password}});
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(close("wrong-" + std::to_string(i)).code(), "validation_failed") << i;
  EXPECT_EQ(close("demo-password-1!").code(), "conflict");
  // Nine wrong tries stand: the tenth, wherever it comes from, locks the account.
  EXPECT_EQ(password_step(s, email, "wrong-again").status, 401) << "the refused right password was not counted";
  EXPECT_EQ(password_step(s, email).code(), "rate_limited") << "the wrong passwords were";
}

TEST(SignInLimits, SimultaneousWrongPasswordsCheckAtMostTenBeforeTheLock) {
  Server s;
  constexpr int kTries = 24;
  std::barrier start(kTries);
  std::atomic<int> refused_password{0};
  std::atomic<int> rate_limited{0};
  std::atomic<int> other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kTries; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      Answer a;
      // A connection the listener dropped carried no request; it is sent again.
      for (int attempt = 0; attempt < 20 && a.status == 0; ++attempt)
        a = password_step(s, "operator@demo.test", "wrong-password-" + std::to_string(i));
      if (a.status == 401)
        ++refused_password;
      else if (a.status == 429)
        ++rate_limited;
      else
        ++other;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(refused_password.load(), 10) << "passwords checked before the lock";
  EXPECT_EQ(rate_limited.load(), kTries - 10);
  EXPECT_EQ(password_step(s, "operator@demo.test").code(), "rate_limited");
}

struct Demo : DemoServer {
  std::string staff = s.sign_in("dispatch@demo.test");

  std::string by_tail(const std::string& tail) const {
    for (const auto& j : s.call("GET", "/api/v1/me/jobs", op).data())
      if (j["tail"] == tail) return j["id"];
    return {};
  }
  json trail(const std::string& job) const {
    return s.call("GET", "/api/v1/admin/audit?type=JOB&target=" + job, staff).data()["rows"];
  }
  // Pays the job's checkout on the checkout page.
  bool pay(const std::string& job) const {
    auto url = s.call("POST", "/api/v1/jobs/" + job + "/payment", op).data()["checkoutUrl"].get<std::string>();
    auto path = url.substr(url.find("/pay/"));
    httplib::Client c("127.0.0.1", s.port());
    auto paid = c.Post(path, "decision=pay", "application/x-www-form-urlencoded");
    return paid && paid->status == 200;
  }
  std::string user_id(const std::string& token) const {
    return s.call("GET", "/api/v1/me", token).data()["user"]["id"];
  }
};

TEST(Holds, AFrozenJobTakesNoMessagesFromItsPartiesButDispatchCanWrite) {
  Demo d;
  auto job = d.by_tail("N55TW");
  auto path = "/api/v1/jobs/" + job + "/messages";
  ASSERT_EQ(d.s.call("POST", "/api/v1/admin/jobs/" + job + "/hold", d.staff,
                     json{{"freeze", true}, {"reason", "Checking who signed off."}})
                .status,
            204);
  for (const auto& token : {d.op, d.mech}) {
    auto refused = d.s.call("POST", path, token, json{{"body", "Are we still on?"}});
    EXPECT_EQ(refused.status, 409) << refused.body;
    EXPECT_EQ(refused.body["error"]["message"],
              "Vazovodo has put this job on hold. Nothing can change until it is released.");
  }
  auto rows = d.trail(job).size();
  EXPECT_EQ(d.s.call("POST", path, d.staff, json{{"body", "We are checking the sign-off; hold tight."}}).status, 201);
  auto trail = d.trail(job);
  ASSERT_EQ(trail.size(), rows + 1) << "dispatch's message is on the trail";
  EXPECT_EQ(trail[0]["label"], "Wrote in a job conversation");
  auto chat = d.s.call("GET", "/api/v1/jobs/" + job + "/chat", d.op).data()["messages"];
  EXPECT_EQ(chat.back()["senderRole"], "ADMIN");
  ASSERT_EQ(
      d.s.call("POST", "/api/v1/admin/jobs/" + job + "/hold", d.staff, json{{"freeze", false}, {"reason", ""}}).status,
      204);
  EXPECT_EQ(d.s.call("POST", path, d.op, json{{"body", "Thanks."}}).status, 201) << "released";
}

TEST(StaffAudit, ChangesThroughTheOrdinaryJobRoutesWriteTheirRow) {
  Demo d;
  // A staff cancellation that refunds a paid job.
  auto paid = d.by_tail("N55TW");
  ASSERT_TRUE(d.pay(paid));
  auto cancelled = d.s.call("POST", "/api/v1/jobs/" + paid + "/cancellation", d.staff);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.data()["refunded"], true);
  auto trail = d.trail(paid);
  ASSERT_EQ(trail.size(), 1u) << trail;
  EXPECT_EQ(trail[0]["label"], "Cancelled a job");
  EXPECT_EQ(trail[0]["highImpact"], true);
  EXPECT_EQ(trail[0]["targetLabel"], "N55TW · KAPA");
  EXPECT_NE(trail[0]["summary"].get<std::string>().find("refunded"), std::string::npos) << trail[0];
  EXPECT_EQ(trail[0]["adminEmail"], "dispatch@demo.test");
  // A refused staff cancellation leaves no row.
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + paid + "/cancellation", d.staff).code(), "conflict");
  EXPECT_EQ(d.trail(paid).size(), 1u);

  // A staff choice among the answers.
  auto choose = d.by_tail("N8823P");
  auto rafael = d.user_id(d.mech);
  auto chosen = d.s.call("POST", "/api/v1/jobs/" + choose + "/choice", d.staff, json{{"mechanicId", rafael}});
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  trail = d.trail(choose);
  ASSERT_EQ(trail.size(), 1u) << trail;
  EXPECT_EQ(trail[0]["label"], "Matched a job");
  EXPECT_EQ(trail[0]["highImpact"], false);
  EXPECT_NE(trail[0]["summary"].get<std::string>().find("N8823P · KFNL"), std::string::npos) << trail[0];
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + choose + "/choice", d.staff, json{{"mechanicId", rafael}}).code(),
            "conflict");
  EXPECT_EQ(d.trail(choose).size(), 1u) << "refused: no row";

  // The operator's own changes are not staff changes.
  auto own = d.post();
  ASSERT_EQ(d.s.call("POST", "/api/v1/jobs/" + own + "/cancellation", d.op).status, 200);
  EXPECT_TRUE(d.trail(own).empty());
}

TEST(DeskCounts, ReportsAreCountedOnTheOverviewAndTheDeskJob) {
  Demo d;
  auto overview = [&] { return d.s.call("GET", "/api/v1/admin/overview", d.staff).data()["counts"]["openReports"]; };
  auto demo = overview().get<int>();
  EXPECT_GE(demo, 1) << "the demo's open reports";
  auto job = d.en_route();
  auto desk_reports = [&] { return d.s.call("GET", "/api/v1/admin/jobs/" + job, d.staff).data()["reports"]; };
  EXPECT_EQ(desk_reports(), 0);
  for (const auto& token : {d.op, d.mech})
    ASSERT_EQ(d.s.call("POST", "/api/v1/jobs/" + job + "/incidents", token,
                       json{{"category", "CONDUCT"}, {"description", "Something went wrong on this job today."}})
                  .status,
              201);
  EXPECT_EQ(overview(), demo + 2);
  EXPECT_EQ(desk_reports(), 2);
  // The two reports just filed are the newest: one acknowledged, one closed.
  open_store(d.s)->exec(
      "UPDATE incidents SET status = 'ACKNOWLEDGED' WHERE id = (SELECT MAX(id) - 1 FROM incidents); "
      "UPDATE incidents SET status = 'CLOSED' WHERE id = (SELECT MAX(id) FROM incidents)");
  EXPECT_EQ(overview(), demo + 1) << "a closed report is not open; an acknowledged one still is";
  EXPECT_EQ(desk_reports(), 2) << "the job's reports, whatever their status";
}

TEST(Accepting, AFinishedJobIsNotTheMechanicsAgain) {
  Demo d;
  // The demo's completed job, and a job of the mechanic's that the operator cancelled.
  auto cancelled = d.post();
  ASSERT_EQ(d.s.call("POST", "/api/v1/jobs/" + cancelled + "/acceptance", d.mech).status, 200);
  ASSERT_EQ(d.s.call("POST", "/api/v1/jobs/" + cancelled + "/cancellation", d.op).status, 200);
  for (const auto& job : {d.by_tail("N17KD"), cancelled}) {
    ASSERT_FALSE(job.empty());
    auto a = d.s.call("POST", "/api/v1/jobs/" + job + "/acceptance", d.mech);
    EXPECT_EQ(a.status, 409) << a.body;
    EXPECT_NE(a.body["error"]["message"].get<std::string>().find("nothing to accept"), std::string::npos) << a.body;
  }
  auto live = d.s.call("POST", "/api/v1/jobs/" + d.by_tail("N55TW") + "/acceptance", d.mech);
  EXPECT_EQ(live.status, 200);
  EXPECT_EQ(live.data()["message"], "This job is already yours.");
}

TEST(Answers, AClosedAccountsAnswerIsLeftOff) {
  Demo d;
  auto job = d.by_tail("N8823P");
  auto jordan = d.user_id(d.mech2);
  ASSERT_EQ(d.job(job, d.op)["responses"].size(), 2u);
  auto closed = d.s.call("POST", "/api/v1/me/deletion", d.mech2, json{{"password", "demo-password-1!"}});
  ASSERT_EQ(closed.status, 200) << closed.body;
  auto responses = d.job(job, d.op)["responses"];
  ASSERT_EQ(responses.size(), 1u) << responses;
  EXPECT_EQ(responses[0]["name"], "Rafael Moreno");
  EXPECT_EQ(d.job(job, d.staff)["responses"].size(), 1u);
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + job + "/choice", d.op, json{{"mechanicId", jordan}}).status, 422);
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + job + "/choice", d.op, json{{"mechanicId", responses[0]["mechanicId"]}})
                .status,
            200);
}

// The newest confirmation link mailed to an address.
std::string confirmation_link(const Server& s, const std::string& email) {
  auto st = open_store(s)->prepare("SELECT body FROM outbox WHERE to_email = ? ORDER BY id DESC");
  st.args(email);
  while (st.step()) {
    auto body = st.text(0);
    auto at = body.find("/confirm-email?token=");
    if (at != std::string::npos) return body.substr(at, body.find('\n', at) - at);
  }
  return {};
}

TEST(AlertOrder, JobsReleasedInOneMomentAllReachTheMechanic) {
  DemoServer d;
  auto signup =
      d.s.call("POST", "/api/v1/auth/signup", "",
               json{{"fullName", "Casey Operator"}, {"email", "casey@ops.test"}, {"password", "a-long-password!"}});
  ASSERT_EQ(signup.status, 201);
  std::string casey = signup.data()["token"];
  // More held jobs than one poll lists, all released by one confirmation.
  std::set<std::string> posted;
  for (int i = 0; i < 27; ++i) {
    auto a = d.s.call("POST", "/api/v1/jobs", casey, a_posting("KBJC"));
    ASSERT_EQ(a.status, 201);
    posted.insert(a.data()["id"].get<std::string>());
  }
  std::string cursor = d.s.call("GET", "/api/v1/me/alerts", d.mech).data()["now"];
  auto link = confirmation_link(d.s, "casey@ops.test");
  ASSERT_FALSE(link.empty());
  ASSERT_EQ(d.s.raw("GET", link, "", "").status, 200);
  // Polls as the desktop client does: the cursor becomes `now`, or the last alert's time.
  std::set<std::string> heard;
  for (int poll = 0; poll < 5; ++poll) {
    auto list = d.s.call("GET", "/api/v1/me/alerts?since=" + cursor, d.mech).data();
    cursor = list["alerts"].empty() ? list["now"].get<std::string>() : list["alerts"].back()["at"].get<std::string>();
    for (const auto& a : list["alerts"]) EXPECT_TRUE(heard.insert(a["jobId"].get<std::string>()).second) << "twice";
  }
  EXPECT_EQ(heard, posted);
}

TEST(Conversation, ReadWholeInOrderAndMarkedReadOnlyAsFarAsReturned) {
  DemoServer d;
  auto job = d.en_route();
  auto path = "/api/v1/jobs/" + job;
  constexpr int kMessages = 60;
  for (int i = 0; i < kMessages; ++i)
    ASSERT_EQ(d.s.call("POST", path + "/messages", i % 3 == 0 ? d.mech : d.op, json{{"body", "m" + std::to_string(i)}},
                       {{"Idempotency-Key", "key-" + std::to_string(i)}})
                  .status,
              201);
  auto read = d.s.call("GET", path + "/chat", d.mech).data();
  auto messages = read["messages"];
  ASSERT_EQ(messages.size(), static_cast<size_t>(kMessages)) << "every message, none cut";
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_EQ(messages[i]["body"], "m" + std::to_string(i));
    if (i > 0) {
      EXPECT_GT(messages[i]["at"].get<std::string>(), messages[i - 1]["at"].get<std::string>()) << i;
    }
    if (i % 3 == 0) {
      EXPECT_EQ(messages[i]["key"], "key-" + std::to_string(i)) << "own messages carry their key";
    }
  }
  // Read up to the newest message returned, not up to the moment of reading.
  auto seen = d.s.call("GET", path + "/chat", d.op).data()["seen"]["mechanic"];
  EXPECT_EQ(seen, messages.back()["at"]);
  ASSERT_EQ(d.s.call("POST", path + "/messages", d.op, json{{"body", "one more"}}).status, 201);
  EXPECT_EQ(d.job(job, d.mech)["chatUnread"], 1);
  EXPECT_EQ(d.job(job, d.mech)["messages"].size(), 50u) << "the job record keeps its window of the latest";
}

}  // namespace
}  // namespace umbra::test
