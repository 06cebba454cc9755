// The desk's people work against the real service: reports acknowledged and closed, the
// conversations it watches, the account look-up with its security log, and the support actions,
// each audited, and none of them open to anyone but staff with two-step sign-in.
#include <gtest/gtest.h>

#include "db.hpp"
#include "demo.hpp"

namespace umbra::test {
namespace {

struct People : DemoServer {
  std::string staff = s.sign_in("dispatch@demo.test");

  json reports() const { return s.call("GET", "/api/v1/admin/incidents", staff).data(); }
  Answer resolve(const std::string& id, const std::string& status, const std::string& note) const {
    return s.call("POST", "/api/v1/admin/incidents/" + id, staff, json{{"status", status}, {"note", note}});
  }
  json lookup(const std::string& email, const std::string& token = "") const {
    return s.call("GET", "/api/v1/admin/users?email=" + email, token.empty() ? staff : token).data();
  }
  Answer support(const std::string& action, const std::string& email, const std::string& reason = "",
                 const std::string& token = "") const {
    return s.call("POST", "/api/v1/admin/users/support", token.empty() ? staff : token,
                  json{{"action", action}, {"email", email}, {"reason", reason}});
  }
  size_t audit_rows(const std::string& type, const std::string& target) const {
    return s.call("GET", "/api/v1/admin/audit?type=" + type + "&target=" + target, staff).data()["rows"].size();
  }
  std::unique_ptr<db::Conn> db() const {
    std::string error;
    return db::Conn::open(s.db_path(), error);
  }
  std::string user_id(const std::string& email) const {
    auto st = db()->prepare("SELECT public_id FROM users WHERE email = ?");
    st.args(email);
    return st.step() ? st.text(0) : std::string();
  }
};

json report_with(const json& list, const std::string& category) {
  for (const auto& r : list)
    if (r["category"] == category) return r;
  return nullptr;
}

TEST(DeskPeople, EveryRouteIsForStaffOnlyAndStaffTargetsForTheOwnerOnly) {
  People p;
  auto report = report_with(p.reports()["open"], "SAFETY")["id"].get<std::string>();
  struct Route {
    std::string method, path;
    json body;
  };
  std::vector<Route> routes{
      {"GET", "/api/v1/admin/incidents", nullptr},
      {"POST", "/api/v1/admin/incidents/" + report, json{{"status", "CLOSED"}, {"note", "closing it"}}},
      {"GET", "/api/v1/admin/conversations", nullptr},
      {"GET", "/api/v1/admin/users?email=operator@demo.test", nullptr},
      {"POST", "/api/v1/admin/users/support", json{{"action", "sign_out"}, {"email", "operator@demo.test"}}}};
  for (const auto& token : {p.op, p.mech}) {
    for (const auto& r : routes) {
      auto a = r.body.is_null() ? p.s.call(r.method, r.path, token) : p.s.call(r.method, r.path, token, r.body);
      EXPECT_EQ(a.status, 404) << r.method << " " << r.path;
    }
  }
  for (const auto& r : routes)
    EXPECT_EQ((r.body.is_null() ? p.s.call(r.method, r.path) : p.s.call(r.method, r.path, "", r.body)).status, 401);
  EXPECT_EQ(p.s.call("GET", "/api/v1/me", p.op).status, 200) << "the refused sign-out signed no one out";
  EXPECT_EQ(report_with(p.reports()["open"], "SAFETY")["status"], "OPEN") << "the refused close changed nothing";

  auto owner = p.s.sign_in("owner@demo.test");
  for (const auto* token : {&p.staff, &owner}) {
    EXPECT_EQ(p.s.call("GET", "/api/v1/admin/incidents", *token).status, 200);
    EXPECT_EQ(p.s.call("GET", "/api/v1/admin/conversations", *token).status, 200);
    EXPECT_EQ(p.s.call("GET", "/api/v1/admin/users?email=dispatch@demo.test", *token).status, 200);
  }
  // A dispatcher acts on no staff account; the owner acts on a dispatcher's, and nobody on the owner's.
  struct Case {
    const std::string* token;
    std::string target, action;
    int status;
  };
  for (const auto& c : std::vector<Case>{{&p.staff, "owner@demo.test", "clear_two_step", 403},
                                         {&p.staff, "dispatch@demo.test", "clear_lockout", 403},
                                         {&owner, "owner@demo.test", "sign_out", 403},
                                         {&owner, "owner@demo.test", "clear_two_step", 403},
                                         {&p.staff, "operator@demo.test", "clear_lockout", 200},
                                         {&owner, "dispatch@demo.test", "clear_lockout", 200}}) {
    auto a = p.support(c.action, c.target, "Called back on the number on file.", *c.token);
    EXPECT_EQ(a.status, c.status) << c.action << " on " << c.target;
  }
  EXPECT_FALSE(p.lookup("owner@demo.test")["user"]["mfaEnabledAt"].is_null()) << "the owner keeps two-step sign-in";
  EXPECT_EQ(p.audit_rows("USER", p.user_id("owner@demo.test")), 0u);
  EXPECT_EQ(p.audit_rows("USER", p.user_id("dispatch@demo.test")), 1u);
}

TEST(DeskPeople, ReportsAreAcknowledgedThenClosedWithANoteAndClosedIsFinal) {
  People p;
  auto all = p.reports();
  ASSERT_EQ(all["open"].size(), 2u) << all.dump();
  EXPECT_EQ(all["open"][0]["category"], "CONDUCT") << "oldest first";
  auto safety = report_with(all["open"], "SAFETY");
  EXPECT_EQ(safety["safety"], true);
  EXPECT_EQ(safety["statusLabel"], "Open");
  EXPECT_EQ(safety["reporter"]["role"], "OPERATOR");
  EXPECT_EQ(safety["reporter"]["email"], "operator@demo.test");
  EXPECT_EQ(all["closed"][0]["category"], "PAYMENT");
  EXPECT_FALSE(all["closed"][0]["resolutionNote"].get<std::string>().empty());
  EXPECT_EQ(all["limits"]["open"], 50);
  EXPECT_EQ(all["more"]["open"], false);

  auto id = safety["id"].get<std::string>();
  auto job = safety["jobId"].get<std::string>();
  auto trail = p.audit_rows("JOB", job);
  // Blank notes, an unknown status and an overlong note are refused and change nothing.
  for (const auto& [status, note] : std::vector<std::pair<std::string, std::string>>{
           {"CLOSED", ""}, {"CLOSED", "   \n\t "}, {"OPEN", "x"}, {"CLOSED", std::string(2001, 'n')}})
    EXPECT_EQ(p.resolve(id, status, note).status, 422) << status << " '" << note.substr(0, 5) << "'";
  EXPECT_EQ(p.resolve("r_unknown", "ACKNOWLEDGED", "").status, 404);
  EXPECT_EQ(p.audit_rows("JOB", job), trail);

  EXPECT_EQ(p.resolve(id, "ACKNOWLEDGED", "").status, 204);
  EXPECT_EQ(p.resolve(id, "ACKNOWLEDGED", "").status, 409) << "already being looked at";
  EXPECT_EQ(report_with(p.reports()["open"], "SAFETY")["statusLabel"], "Being looked at");
  EXPECT_EQ(p.resolve(id, "CLOSED", "Spoke to the FBO; the truck driver was briefed.").status, 204);
  EXPECT_EQ(p.audit_rows("JOB", job), trail + 2);
  for (const auto* status : {"ACKNOWLEDGED", "CLOSED"}) {
    auto again = p.resolve(id, status, "second thoughts");
    EXPECT_EQ(again.status, 409) << status;
    EXPECT_EQ(again.code(), "conflict");
  }
  auto after = p.reports();
  EXPECT_TRUE(report_with(after["open"], "SAFETY").is_null());
  EXPECT_EQ(after["closed"][0]["id"], id) << "most recently closed first";
  EXPECT_EQ(after["closed"][0]["resolutionNote"], "Spoke to the FBO; the truck driver was briefed.");
  EXPECT_EQ(p.audit_rows("JOB", job), trail + 2) << "refusals leave no row";
  // The reporter sees the status the desk set.
  auto own = p.s.call("GET", "/api/v1/jobs/" + job + "/incidents", p.op).data();
  EXPECT_EQ(report_with(own, "SAFETY")["status"], "CLOSED");
}

TEST(DeskPeople, OpenReportsAreBoundedAndSayWhenThereAreMore) {
  People p;
  auto job = p.en_route();
  auto file = [&] {
    return p.s.call("POST", "/api/v1/jobs/" + job + "/incidents", p.op,
                    json{{"category", "OTHER"}, {"description", "Something worth a dispatcher's look here."}});
  };
  // Two demo reports are open; 48 more fill the limit exactly, and one more goes beyond it.
  for (int i = 0; i < 48; ++i) ASSERT_EQ(file().status, 201);
  auto full = p.reports();
  EXPECT_EQ(full["open"].size(), 50u);
  EXPECT_EQ(full["more"]["open"], false) << "exactly the limit is not more";
  ASSERT_EQ(file().status, 201);
  auto over = p.reports();
  EXPECT_EQ(over["open"].size(), 50u);
  EXPECT_EQ(over["more"]["open"], true);
}

TEST(DeskPeople, AReportWhoseReporterClosedTheirAccountHasNoReporter) {
  People p;
  auto up = p.s.call("POST", "/api/v1/auth/signup", "",
                     json{{"fullName", "Lee Gone"}, {"email", "gone@ops.test"}, {"password", "a-long-password!"}});
  ASSERT_EQ(up.status, 201);
  auto gone = up.data()["token"].get<std::string>();
  // The address is confirmed so the job reaches mechanics.
  p.db()
      ->prepare("UPDATE users SET email_confirmed_at = '2026-01-01T00:00:00.000Z' WHERE email = 'gone@ops.test'")
      .run();
  auto posted = p.s.call("POST", "/api/v1/jobs", gone, a_posting());
  ASSERT_EQ(posted.status, 201);
  auto job = posted.data()["id"].get<std::string>();
  ASSERT_EQ(p.s.call("POST", "/api/v1/jobs/" + job + "/acceptance", p.mech).status, 200);
  ASSERT_EQ(p.s.call("POST", "/api/v1/jobs/" + job + "/incidents", gone,
                     json{{"category", "CONDUCT"}, {"description", "The mechanic was rude to our line crew."}})
                .status,
            201);
  ASSERT_EQ(p.s.call("POST", "/api/v1/jobs/" + job + "/cancellation", gone, json::object()).status, 200);
  ASSERT_EQ(p.s.call("POST", "/api/v1/me/deletion", gone, json{{"password", "a-long-password!"}}).status, 200);
  json report;
  auto open = p.reports()["open"];
  for (const auto& r : open)
    if (r["jobId"] == job) report = r;
  ASSERT_EQ(report["jobId"], job);
  EXPECT_TRUE(report["reporter"].is_null()) << report.dump();
}

TEST(DeskPeople, ConversationsListEveryJobWithMessagesNewestFirst) {
  People p;
  auto answer = p.s.call("GET", "/api/v1/admin/conversations", p.staff).data();
  auto list = answer["conversations"];
  ASSERT_GE(list.size(), 4u) << answer.dump();
  EXPECT_EQ(answer["more"], false);
  for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1]["last"]["at"], list[i]["last"]["at"]);
  auto job = p.en_route();
  ASSERT_EQ(p.s.call("POST", "/api/v1/jobs/" + job + "/messages", p.mech, json{{"body", "Ten minutes out."}}).status,
            201);
  auto newest = p.s.call("GET", "/api/v1/admin/conversations", p.staff).data()["conversations"][0];
  EXPECT_EQ(newest["jobId"], job);
  EXPECT_EQ(newest["count"], 1);
  EXPECT_EQ(newest["mechanicName"], "Rafael Moreno");
  EXPECT_EQ(newest["last"]["senderRole"], "MECHANIC");
  EXPECT_EQ(newest["last"]["body"], "Ten minutes out.");
  EXPECT_EQ(newest["status"], "EN_ROUTE");
}

TEST(DeskPeople, LookUpExplainsALockoutAndClearingItLetsThemIn) {
  People p;
  auto found = p.lookup("LOCKED@demo.test");
  ASSERT_EQ(found["found"], true) << found.dump();
  EXPECT_EQ(found["user"]["email"], "locked@demo.test");
  EXPECT_EQ(found["roleLabel"], "Operator");
  ASSERT_EQ(found["lockouts"].size(), 1u);
  EXPECT_EQ(found["lockouts"][0]["attempts"], 10);
  EXPECT_GT(found["lockouts"][0]["retryAfterSeconds"].get<int>(), 0);
  EXPECT_EQ(found["findings"][0]["likelyCause"], true);
  EXPECT_EQ(found["securityEvents"][0]["type"], "Locked out");
  EXPECT_EQ(p.s.sign_in("locked@demo.test"), "") << "locked";

  auto cleared = p.support("clear_lockout", "locked@demo.test");
  ASSERT_EQ(cleared.status, 200) << cleared.body.dump();
  auto after = p.lookup("locked@demo.test");
  EXPECT_TRUE(after["lockouts"].empty()) << "the count and the lock time are both gone";
  auto st = p.db()->prepare("SELECT failed_logins, locked_until FROM users WHERE email = 'locked@demo.test'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.i64(0), 0);
  EXPECT_TRUE(st.null(1));
  EXPECT_NE(p.s.sign_in("locked@demo.test"), "");
  auto events = p.lookup("locked@demo.test")["securityEvents"];
  EXPECT_EQ(events[0]["type"], "Signed in");
  EXPECT_EQ(events[1]["type"], "Lockout cleared");
  EXPECT_NE(events[1]["detail"].get<std::string>().find("Morgan Reyes"), std::string::npos);

  auto missing = p.lookup("locked@demo.tst");
  EXPECT_EQ(missing["found"], false);
  ASSERT_FALSE(missing["suggestions"].empty());
  EXPECT_EQ(missing["suggestions"][0]["email"], "locked@demo.test");
  EXPECT_EQ(p.s.call("GET", "/api/v1/admin/users?email=%20", p.staff).status, 422);
}

TEST(DeskPeople, LookUpShowsAMechanicsSuspensionWhileItLasts) {
  People p;
  auto marta = p.lookup("marta@demo.test")["mechanic"];
  EXPECT_EQ(marta["verificationStatus"], "VERIFIED");
  ASSERT_TRUE(marta["suspendedAt"].is_string()) << marta << ": the demo's suspended mechanic";
  EXPECT_LT(marta["suspendedAt"].get<std::string>(), clock::now_iso());
  EXPECT_EQ(marta["suspendedReason"], "An operator reported a missed sign-off; waiting on the logbook entry.");

  auto mechanic = [&] { return p.lookup("mechanic@demo.test")["mechanic"]; };
  EXPECT_EQ(mechanic()["suspendedAt"], nullptr);
  EXPECT_EQ(mechanic()["suspendedReason"], nullptr);
  auto rafael = p.s.call("GET", "/api/v1/admin/overview?tab=all&search=Rafael", p.staff).data()["roster"]["rows"];
  ASSERT_EQ(rafael.size(), 1u);
  auto suspension = "/api/v1/admin/mechanics/" + rafael[0]["id"].get<std::string>() + "/suspension";
  auto before = clock::now_iso();
  ASSERT_EQ(p.s.call("POST", suspension, p.staff, json{{"suspend", true}, {"reason", "Logbook query"}}).status, 204);
  auto suspended = mechanic();
  ASSERT_TRUE(suspended["suspendedAt"].is_string()) << suspended;
  EXPECT_GE(suspended["suspendedAt"].get<std::string>(), before);
  EXPECT_EQ(suspended["suspendedReason"], "Logbook query");
  ASSERT_EQ(p.s.call("POST", suspension, p.staff, json{{"suspend", false}, {"reason", ""}}).status, 204);
  EXPECT_EQ(mechanic()["suspendedAt"], nullptr) << "lifted";
  EXPECT_EQ(mechanic()["suspendedReason"], nullptr);
  EXPECT_EQ(p.lookup("operator@demo.test")["mechanic"], nullptr) << "not a mechanic";
}

TEST(DeskPeople, ResetLinkGoesOnlyToTheAccountsOwnAddress) {
  People p;
  auto sent = p.support("reset", "Operator@Demo.test");
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  auto text = sent.body.dump();
  EXPECT_EQ(text.find("token"), std::string::npos) << text;
  EXPECT_EQ(text.find("reset-password"), std::string::npos) << text;
  EXPECT_FALSE(sent.data().contains("link"));
  auto st = p.db()->prepare("SELECT to_email, body FROM outbox WHERE body LIKE '%reset-password?token=%'");
  std::vector<std::string> to;
  while (st.step()) to.push_back(st.text(0));
  EXPECT_EQ(to, std::vector<std::string>{"operator@demo.test"}) << "to the stored address, once";
  EXPECT_EQ(p.support("reset", "operator@demo.test").status, 409) << "one a minute";
  EXPECT_EQ(p.lookup("operator@demo.test")["outstandingResets"], 1);
  EXPECT_EQ(p.audit_rows("USER", p.user_id("operator@demo.test")), 1u);
}

TEST(DeskPeople, RemovingTwoStepNeedsAReasonAndSignsEveryDeviceOut) {
  People p;
  // The operator turns two-step sign-in on.
  auto secret = p.s.call("POST", "/api/v1/me/two-step", p.op, json{{"action", "start"}}).data()["setup"]["key"];
  auto code = crypto::totp_code(*crypto::base32_decode(secret.get<std::string>()), clock::now_ms() / 1000);
  ASSERT_EQ(p.s.call("POST", "/api/v1/me/two-step", p.op, json{{"action", "confirm"}, {"code", code}}).status, 200);
  ASSERT_FALSE(p.lookup("operator@demo.test")["user"]["mfaEnabledAt"].is_null());

  auto short_reason = p.support("clear_two_step", "operator@demo.test", " 123456789 ");
  EXPECT_EQ(short_reason.status, 422);
  EXPECT_TRUE(short_reason.body["error"]["details"].contains("reason"));
  EXPECT_EQ(p.s.call("GET", "/api/v1/me", p.op).status, 200) << "the refusal changed nothing";
  EXPECT_EQ(p.audit_rows("USER", p.user_id("operator@demo.test")), 0u);

  auto removed = p.support("clear_two_step", "operator@demo.test", "1234567890");
  ASSERT_EQ(removed.status, 200) << removed.body.dump();
  EXPECT_EQ(p.s.call("GET", "/api/v1/me", p.op).status, 401) << "every device is signed out";
  auto after = p.lookup("operator@demo.test");
  EXPECT_TRUE(after["user"]["mfaEnabledAt"].is_null());
  EXPECT_EQ(after["securityEvents"][0]["type"], "Two-step sign-in removed");
  EXPECT_EQ(after["securityEvents"][1]["type"], "Two-step sign-in turned on");
  auto trail = p.s.call("GET", "/api/v1/admin/audit?type=USER&target=" + p.user_id("operator@demo.test"), p.staff)
                   .data()["rows"];
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(trail[0]["highImpact"], true);
  EXPECT_NE(trail[0]["summary"].get<std::string>().find("1234567890"), std::string::npos);
  EXPECT_EQ(p.support("clear_two_step", "operator@demo.test", "1234567890").status, 409) << "already off";
  EXPECT_NE(p.s.sign_in("operator@demo.test"), "") << "the password alone signs in now";
}

TEST(DeskPeople, SignOutEverywhereEndsEverySessionOfThatAccountOnly) {
  People p;
  ASSERT_EQ(p.support("sign_out", "mechanic@demo.test").status, 200);
  EXPECT_EQ(p.s.call("GET", "/api/v1/me", p.mech).status, 401);
  EXPECT_EQ(p.s.call("GET", "/api/v1/me", p.mech2).status, 200);
  EXPECT_EQ(p.support("wipe", "mechanic@demo.test").status, 422);
  EXPECT_EQ(p.support("sign_out", "nobody@demo.test").status, 404);
}

TEST(DeskPeople, SignInsAndFailuresAreLoggedAndTheLogTakesNoEdits) {
  People p;
  EXPECT_EQ(p.s.call("POST", "/api/v1/auth/session", "",
                     json{{"email", "mechanic2@demo.test"}, {"password", "not-the-password!"}})
                .status,
            401);
  auto events = p.lookup("mechanic2@demo.test")["securityEvents"];
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0]["type"], "Sign-in failed");
  EXPECT_EQ(events[0]["ip"], "127.0.0.1");
  EXPECT_EQ(events[1]["type"], "Signed in");

  auto conn = p.db();
  for (const auto* sql : {"UPDATE security_events SET detail = 'nothing happened'",
                          "UPDATE security_events SET created_at = '2000-01-01T00:00:00.000Z'",
                          "DELETE FROM security_events", "DELETE FROM security_events WHERE type = 'SIGN_IN_FAILED'"})
    EXPECT_THROW(conn->prepare(sql).run(), db::Fault) << sql;
  EXPECT_EQ(p.lookup("mechanic2@demo.test")["securityEvents"], events) << "nothing was edited or removed";
  // A row past its year is what the sweep may delete, and nothing younger.
  conn->prepare(
          "INSERT INTO security_events (user_id, type, created_at) SELECT id, 'SIGNED_IN', "
          "'2020-01-01T00:00:00.000Z' FROM users WHERE email = 'mechanic2@demo.test'")
      .run();
  EXPECT_EQ(conn->prepare("DELETE FROM security_events WHERE created_at < '2021-01-01'").run(), 1);
}

}  // namespace
}  // namespace umbra::test
