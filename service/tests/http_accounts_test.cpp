// Accounts over HTTP: sign-in and its second step, sign-up, the mechanic application, password
// reset, e-mail confirmation, devices, two-step sign-in, deletion and the mechanic's settings.
#include <gtest/gtest.h>

#include "db.hpp"
#include "harness.hpp"

namespace umbra::test {
namespace {

// A sign-up that is accepted as it stands. Refusal cases copy it and change one field, so a
// refusal has a single cause.
const json kSignUp{{"fullName", "Casey Operator"},
                   {"email", "casey@ops.test"},
                   {"password", "a-long-password!"},
                   {"deviceLabel", "Umbra Vazovodo on Windows"}};

// A mechanic application that is accepted as it stands, with the insurance fields left blank. The
// airport is in lower case on purpose: the service is expected to store `KBJC`. Years of
// experience go as text, while `isIA` must be a real boolean.
json application() {
  return json{{"fullName", "Kim Wrench"},       {"phone", "+1 303 555 0100"},
              {"email", "kim@wrench.test"},     {"password", "wrench-password!"},
              {"certificateNumber", "3344556"}, {"isIA", true},
              {"iaExpiresAt", "2031-03-31"},    {"ratings", "Airframe, Powerplant"},
              {"homeBaseAirport", "kbjc"},      {"serviceRadius", "100mi"},
              {"yearsExperience", "7"},         {"insuranceCarrier", ""},
              {"insurancePolicyNumber", ""},    {"insuranceExpiresAt", ""},
              {"insuranceNotes", ""},           {"deviceLabel", "Umbra Vazovodo on Windows"}};
}

// The newest link of a kind in the outbox for an address.
std::string mailed_link(const Server& s, const std::string& email, const std::string& path) {
  // Reads the database file of the running server directly, since mail is only queued in the
  // outbox table there.
  std::string error;
  auto conn = db::Conn::open(s.db_path(), error);
  auto st = conn->prepare("SELECT body FROM outbox WHERE to_email = ? ORDER BY id DESC");
  st.args(email);
  // Rows come newest first, so the first match is the latest link. The result starts at the path,
  // leaving out the origin, and ends before the line break, or at the end of the body if there is
  // none. It can be passed to `raw()` as it is, for example `/confirm-email?token=...`.
  while (st.step()) {
    auto body = st.text(0);
    auto at = body.find(path + "?token=");
    if (at != std::string::npos) return body.substr(at, body.find('\n', at) - at);
  }
  return {};
}

// The authenticator code for the present moment, moved by `offset` seconds. A code is accepted
// once per account, so a test that has already spent the current one asks for a later one. The
// default secret is the one `sign_in` uses for staff.
std::string oath(std::int64_t offset = 0, const std::string& secret = "JBFHX9CSUMMI2IFV") {
  return crypto::totp_code(*crypto::base32_decode(secret), clock::now_ms() / 1000 + offset);
}

// Follows one token from issue to sign-out. After that the revoked token, an invented one and a
// missing one must all get 401.
TEST(Session, SignInSignOutAnd401Afterwards) {
  Server s;
  auto bad = s.call("POST", "/api/v1/auth/session", "", json{{"email", "operator@demo.test"}, {"password", "nope"}});
  EXPECT_EQ(bad.status, 401);
  EXPECT_FALSE(bad.body["error"]["message"].get<std::string>().empty());
  auto token = s.sign_in("operator@demo.test");
  ASSERT_FALSE(token.empty());
  auto me = s.call("GET", "/api/v1/me", token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.data()["user"]["role"], "OPERATOR");
  EXPECT_EQ(me.data()["client"]["standing"], "current");
  // The mechanic section belongs to mechanics only; an operator's answer leaves the key out
  // altogether.
  EXPECT_FALSE(me.data().contains("mechanic"));
  EXPECT_EQ(s.call("DELETE", "/api/v1/auth/session", token).status, 204);
  EXPECT_EQ(s.call("GET", "/api/v1/me", token).status, 401);
  EXPECT_EQ(s.call("GET", "/api/v1/me", "made-up-token").status, 401);
  EXPECT_EQ(s.call("GET", "/api/v1/me").status, 401);
  // Nothing of the token reaches the log.
  EXPECT_EQ(s.log().find(token), std::string::npos);
  EXPECT_EQ(s.log().find("demo-password-1!"), std::string::npos);
}

// The eleventh attempt carries the right password and still gets 429, which shows that the lock is
// checked regardless of whether the password is correct. The lock belongs to this test's own
// server, so other tests can still sign in.
TEST(Session, TenWrongPasswordsLockTheAccountForAWhile) {
  Server s;
  for (int i = 0; i < 10; ++i)
    s.call("POST", "/api/v1/auth/session", "",
           json{{"email", "operator@demo.test"}, {"password", "wrong-" + std::to_string(i)}});
  auto locked = s.call("POST", "/api/v1/auth/session", "",
                       json{{"email", "operator@demo.test"}, {"password", "demo-password-1!"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.code(), "rate_limited");
}

// Walks through both steps by hand instead of using `sign_in`, because the challenge and the code
// have to be replayed afterwards.
TEST(Session, StaffSignInNeedsTheAuthenticatorCodeOnce) {
  Server s;
  auto first = s.call("POST", "/api/v1/auth/session", "",
                      json{{"email", "dispatch@demo.test"}, {"password", "demo-password-1!"}});
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.data()["mfaRequired"].get<bool>());
  EXPECT_FALSE(first.data().contains("token"));
  auto challenge = first.data()["challengeToken"];
  // A wrong code gives 400 but does not spend the challenge: the same challenge succeeds just
  // below.
  auto wrong = s.call("POST", "/api/v1/auth/session/mfa", "", json{{"challengeToken", challenge}, {"code", "000000"}});
  EXPECT_EQ(wrong.status, 400);
  // Kept in a variable so that exactly this code can be replayed later, even if the clock has
  // moved on to the next one.
  auto code = oath();
  auto good = s.call("POST", "/api/v1/auth/session/mfa", "",
                     json{{"challengeToken", challenge}, {"code", code}, {"deviceLabel", "desk"}});
  ASSERT_EQ(good.status, 200);
  EXPECT_EQ(s.call("GET", "/api/v1/me", good.data()["token"]).status, 200);
  // The challenge is spent, and the same code cannot be used for a second sign-in.
  EXPECT_EQ(s.call("POST", "/api/v1/auth/session/mfa", "", json{{"challengeToken", challenge}, {"code", code}}).status,
            401);
  // A fresh challenge rules out the spent one as the cause, so the 400 below comes from the reused
  // code. A spent challenge gives 401 instead.
  auto again = s.call("POST", "/api/v1/auth/session", "",
                      json{{"email", "dispatch@demo.test"}, {"password", "demo-password-1!"}});
  EXPECT_EQ(s.call("POST", "/api/v1/auth/session/mfa", "",
                   json{{"challengeToken", again.data()["challengeToken"]}, {"code", code}})
                .status,
            400);
}

// Signing up already mails a link and returns a working token, so the account can be used while
// its address is unconfirmed. The test then asks for a second link, follows it and tries it again.
TEST(SignUp, CreatesAnUnconfirmedOperatorAndConfirmsByMail) {
  Server s;
  auto a = s.call("POST", "/api/v1/auth/signup", "", kSignUp);
  ASSERT_EQ(a.status, 201) << a.body;
  std::string token = a.data()["token"];
  auto me = s.call("GET", "/api/v1/me", token);
  EXPECT_EQ(me.data()["user"]["emailConfirmed"], false);
  EXPECT_EQ(me.data()["user"]["fullName"], "Casey Operator");
  auto link = mailed_link(s, "casey@ops.test", "/confirm-email");
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(s.call("POST", "/api/v1/me/email-confirmation", token).status, 429) << "a link went out a moment ago";
  {
    // Moves the links back to the year 2000, so that the pause between two mails counts as over
    // without the test having to wait. The inner scope closes the connection before the server is
    // asked again.
    std::string error;
    auto conn = db::Conn::open(s.db_path(), error);
    conn->exec("UPDATE email_links SET created_at = '2000-01-01T00:00:00.000Z'");
  }
  auto resent = s.call("POST", "/api/v1/me/email-confirmation", token);
  ASSERT_EQ(resent.status, 200);
  EXPECT_NE(resent.data()["message"].get<std::string>().find("casey@ops.test"), std::string::npos);
  auto newest = mailed_link(s, "casey@ops.test", "/confirm-email");
  EXPECT_NE(newest, link) << "a fresh link";
  link = newest;
  // Opening the link is what confirms the address; no token is sent, because the link itself
  // carries the proof.
  auto page = s.raw("GET", link, "", "");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(s.call("GET", "/api/v1/me", token).data()["user"]["emailConfirmed"], true);
  // The page is HTML, which the harness keeps as a string, so the text can be searched. A second
  // visit has to report the link as expired.
  auto reused = s.raw("GET", link, "", "");
  EXPECT_NE(reused.body.get<std::string>().find("expired"), std::string::npos);
  EXPECT_EQ(s.call("POST", "/api/v1/me/email-confirmation", token).data()["message"],
            "Your email is already confirmed.");
}

// One refused sign-up: the fields to overwrite in `kSignUp` and the key that must appear in the
// error details. `name` becomes part of the test's name, so it has to be unique and made of
// letters and digits.
struct FieldCase {
  const char* name;
  json change;
  const char* field;
};

// GoogleTest finds this by its argument type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class SignUpRefusal : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SignUpRefusal, NamesTheFieldAndCreatesNothing) {
  // Shared by the cases that run in one process, which saves a start for each. That works because
  // a refused sign-up must leave nothing behind; if one did create the account, the count below
  // would show it.
  static Server s;
  auto body = kSignUp;
  // Overwrites only the keys named by the case; the other fields keep their accepted values.
  for (auto& [k, v] : GetParam().change.items()) body[k] = v;
  auto a = s.call("POST", "/api/v1/auth/signup", "", body);
  EXPECT_EQ(a.status, 422) << a.body;
  EXPECT_EQ(a.code(), "validation_failed");
  EXPECT_TRUE(a.body["error"]["details"].contains(GetParam().field)) << a.body;
  EXPECT_FALSE(a.body["error"]["message"].get<std::string>().empty());
  std::string error;
  auto conn = db::Conn::open(s.db_path(), error);
  auto st = conn->prepare("SELECT COUNT(*) FROM users WHERE email = ?");
  st.args(body["email"].is_string() ? body["email"].get<std::string>() : std::string());
  st.step();
  // The count is normally 0. The exception is `TakenEmail`, where the seeded operator already owns
  // the address, so exactly 1 row must remain. `BadEmail` also names the email field but still
  // expects 0.
  EXPECT_EQ(st.i64(0), GetParam().field == std::string("email") && body["email"] == "operator@demo.test" ? 1 : 0);
}

// Each value breaks one rule. `twelvecharacters` is long enough at 16 letters but has no symbol,
// `short-1!` has a symbol but only 8 characters, and a name of three spaces counts as missing. The
// number and the array check that a wrong JSON type is answered with 422 like any other bad value.
INSTANTIATE_TEST_SUITE_P(Cases, SignUpRefusal,
                         ::testing::Values(FieldCase{"ShortPassword", {{"password", "short-1!"}}, "password"},
                                           FieldCase{"NoSymbol", {{"password", "twelvecharacters"}}, "password"},
                                           FieldCase{"BadEmail", {{"email", "not-an-email"}}, "email"},
                                           FieldCase{"TakenEmail", {{"email", "operator@demo.test"}}, "email"},
                                           FieldCase{"MissingName", {{"fullName", "   "}}, "fullName"},
                                           FieldCase{"NameNotText", {{"fullName", 42}}, "fullName"},
                                           FieldCase{"LongName", {{"fullName", std::string(121, 'x')}}, "fullName"},
                                           FieldCase{"PasswordNotText", {{"password", json::array()}}, "password"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The application both creates the account and signs it in. The new mechanic starts out pending,
// unverified and off duty, whatever the form said.
TEST(Mechanic, ApplicationCreatesAPendingMechanicSignedIn) {
  Server s;
  auto a = s.call("POST", "/api/v1/auth/signup/mechanic", "", application());
  ASSERT_EQ(a.status, 201) << a.body;
  auto me = s.call("GET", "/api/v1/me", a.data()["token"]);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.data()["user"]["role"], "MECHANIC");
  // A reference is fine here because `me` is a named variable that lives to the end of the test.
  const auto& m = me.data()["mechanic"];
  EXPECT_EQ(m["verificationStatus"], "PENDING");
  EXPECT_EQ(m["idVerification"], "UNVERIFIED");
  EXPECT_EQ(m["payouts"], "not_started");
  EXPECT_EQ(m["homeBaseAirport"], "KBJC");
  EXPECT_EQ(m["iaExpiresAt"], "2031-03-31");
  EXPECT_EQ(m["isAvailable"], false);
}

// Each case spoils one field of the accepted application and expects that field's name among the
// details. An expiry date that is past or blank is refused while `isIA` is true.
TEST(Mechanic, ApplicationRefusalsAreKeyedByField) {
  Server s;
  struct Case {
    json change;
    const char* field;
  };
  for (const auto& c :
       {Case{{{"homeBaseAirport", "ZZZZ"}}, "homeBaseAirport"},
        Case{{{"certificateNumber", "12"}}, "certificateNumber"}, Case{{{"iaExpiresAt", "2001-01-01"}}, "iaExpiresAt"},
        Case{{{"iaExpiresAt", ""}}, "iaExpiresAt"}, Case{{{"yearsExperience", "-3"}}, "yearsExperience"},
        Case{{{"phone", "call me"}}, "phone"}, Case{{{"insuranceExpiresAt", "soon"}}, "insuranceExpiresAt"},
        Case{{{"isIA", "yes"}}, "isIA"}}) {
    auto body = application();
    // `body` is built anew on every pass, so one case's change cannot leak into the next.
    for (auto& [k, v] : c.change.items()) body[k] = v;
    auto a = s.call("POST", "/api/v1/auth/signup/mechanic", "", body);
    EXPECT_EQ(a.status, 422) << c.field;
    EXPECT_TRUE(a.body["error"]["details"].contains(c.field)) << c.field << " " << a.body;
  }
  // Without IA the expiry date is not needed.
  auto body = application();
  // The e-mail address is the same as in the refused applications above, so the 201 also shows
  // that none of them created an account.
  body["isIA"] = false;
  body["iaExpiresAt"] = "";
  EXPECT_EQ(s.call("POST", "/api/v1/auth/signup/mechanic", "", body).status, 201);
}

// Covers the whole reset: asking for the link, a password that is too weak, the accepted one, and
// what happens to sessions and the old password afterwards.
TEST(PasswordReset, AnswersAlikeAndTheLinkSetsANewPasswordSigningOutEverywhere) {
  Server s;
  auto token = s.sign_in("operator@demo.test");
  auto known = s.call("POST", "/api/v1/auth/password-reset", "", json{{"email", "operator@demo.test"}});
  // An unknown address gets the same 200 as a known one, so the status does not tell who has an
  // account. Only text that is not an address at all is refused, with 422.
  auto unknown = s.call("POST", "/api/v1/auth/password-reset", "", json{{"email", "nobody@demo.test"}});
  ASSERT_EQ(known.status, 200);
  EXPECT_EQ(unknown.status, 200);
  EXPECT_FALSE(known.data()["message"].get<std::string>().empty());
  EXPECT_EQ(s.call("POST", "/api/v1/auth/password-reset", "", json{{"email", "nope"}}).status, 422);
  auto link = mailed_link(s, "operator@demo.test", "/reset-password");
  ASSERT_FALSE(link.empty());
  // The link has the form `/reset-password?token=...`, so everything after the first equals sign
  // is the token.
  auto token_value = link.substr(link.find('=') + 1);
  // The reset page takes an ordinary web form, while `raw()` labels every body it sends as JSON,
  // so a client is used directly.
  httplib::Client c("127.0.0.1", s.port());
  // A weak password must not use up the link: the same token is sent again below and has to work.
  auto weak = c.Post("/reset-password", httplib::Params{{"token", token_value}, {"password", "short"}});
  ASSERT_TRUE(weak);
  EXPECT_NE(weak->body.find("12 characters"), std::string::npos);
  auto set = c.Post("/reset-password", httplib::Params{{"token", token_value}, {"password", "a-brand-new-password!"}});
  ASSERT_TRUE(set);
  EXPECT_NE(set->body.find("password is set"), std::string::npos);
  // The session opened before the reset is gone, the demo password no longer signs in, and the new
  // one does.
  EXPECT_EQ(s.call("GET", "/api/v1/me", token).status, 401);
  EXPECT_TRUE(s.sign_in("operator@demo.test").empty());
  EXPECT_FALSE(s.sign_in("operator@demo.test", "a-brand-new-password!").empty());
}

// Three sign-ins to one account make three devices. One is revoked from another, then all of them
// are signed out at once.
TEST(Devices, ListRevokeAndSignOutEverywhere) {
  Server s;
  auto one = s.sign_in("operator@demo.test");
  auto two = s.sign_in("operator@demo.test");
  auto three = s.sign_in("operator@demo.test");
  auto list = s.call("GET", "/api/v1/me/devices", one);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.data()["devices"].size(), 3u);
  std::string other;
  int current = 0;
  // Leaves `other` holding the id of a device that is not the caller's. `sign_in` labels every
  // device `test`, so only the `current` flag tells them apart.
  for (const auto& d : list.data()["devices"]) {
    EXPECT_EQ(d["label"], "test");
    if (d["current"].get<bool>())
      ++current;
    else
      other = d["id"];
  }
  EXPECT_EQ(current, 1);
  EXPECT_EQ(s.call("DELETE", "/api/v1/me/devices/" + other, one).status, 204);
  // Another account cannot touch this account's devices.
  auto mech = s.sign_in("mechanic@demo.test");
  EXPECT_EQ(s.call("DELETE", "/api/v1/me/devices/" + other, mech).status, 404);
  // The list does not say whether `other` belongs to `two` or `three`, so the test counts how many
  // of them still work: one revoked and one left gives 1.
  int still = (s.call("GET", "/api/v1/me", two).status == 200) + (s.call("GET", "/api/v1/me", three).status == 200);
  EXPECT_EQ(still, 1);
  // Without an id the request ends every session of the account, including the one that sent it.
  // The mechanic's session belongs to another account and must go on working.
  EXPECT_EQ(s.call("DELETE", "/api/v1/me/devices", one).status, 204);
  for (const auto& t : {one, two, three}) EXPECT_EQ(s.call("GET", "/api/v1/me", t).status, 401);
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).status, 200);
}

// Takes an operator through the whole cycle with one session, which stays signed in throughout.
// Each step that needs proof uses a code not spent before: the authenticator code to confirm,
// backup codes 0 and 1 to sign in and regenerate, and a code from the new set to disable.
TEST(TwoStep, StartConfirmRegenerateDisable) {
  Server s;
  auto token = s.sign_in("operator@demo.test");
  auto state = s.call("GET", "/api/v1/me/two-step", token);
  EXPECT_EQ(state.data()["enabled"], false);
  EXPECT_EQ(state.data()["required"], false);
  EXPECT_TRUE(state.data()["setup"].is_null());
  auto started = s.call("POST", "/api/v1/me/two-step", token, json{{"action", "start"}});
  ASSERT_EQ(started.status, 200);
  // The key is needed below to work out the confirming code, just as an authenticator app would
  // after reading it from the address.
  std::string key = started.data()["setup"]["key"];
  EXPECT_EQ(started.data()["setup"]["uri"].get<std::string>().rfind("otpauth://totp/", 0), 0u);
  // A missing code is a malformed request and gives 422; a code that is present but wrong gives
  // 400. Neither ends the setup, which is confirmed right after.
  EXPECT_EQ(s.call("POST", "/api/v1/me/two-step", token, json{{"action", "confirm"}}).status, 422);
  EXPECT_EQ(s.call("POST", "/api/v1/me/two-step", token, json{{"action", "confirm"}, {"code", "000000"}}).status, 400);
  auto on = s.call("POST", "/api/v1/me/two-step", token, json{{"action", "confirm"}, {"code", oath(0, key)}});
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_EQ(on.data()["enabled"], true);
  ASSERT_EQ(on.data()["backupCodes"].size(), 10u);
  EXPECT_EQ(on.data()["backupCodesRemaining"], 10);
  // The backup codes are given out only in the answer that creates them; a later look at the state
  // leaves them out.
  EXPECT_FALSE(s.call("GET", "/api/v1/me/two-step", token).data().contains("backupCodes"));
  // Signing in now takes a second step; a recovery code works once.
  auto signin = s.call("POST", "/api/v1/auth/session", "",
                       json{{"email", "operator@demo.test"}, {"password", "demo-password-1!"}});
  ASSERT_TRUE(signin.data()["mfaRequired"].get<bool>());
  std::string recovery = on.data()["backupCodes"][0];
  EXPECT_EQ(s.call("POST", "/api/v1/auth/session/mfa", "",
                   json{{"challengeToken", signin.data()["challengeToken"]}, {"code", recovery}})
                .status,
            200);
  // A new challenge is needed, since the first was spent by the successful sign-in. With it, the
  // 400 can only come from the reused recovery code.
  auto signin2 = s.call("POST", "/api/v1/auth/session", "",
                        json{{"email", "operator@demo.test"}, {"password", "demo-password-1!"}});
  EXPECT_EQ(s.call("POST", "/api/v1/auth/session/mfa", "",
                   json{{"challengeToken", signin2.data()["challengeToken"]}, {"code", recovery}})
                .status,
            400);
  // Uses the second code because the first was spent above. The answer carries a full set of ten
  // again, not the eight or nine left over.
  auto regen = s.call("POST", "/api/v1/me/two-step", token,
                      json{{"action", "regenerate"}, {"code", on.data()["backupCodes"][1]}});
  ASSERT_EQ(regen.status, 200);
  EXPECT_EQ(regen.data()["backupCodes"].size(), 10u);
  auto off = s.call("POST", "/api/v1/me/two-step", token,
                    json{{"action", "disable"}, {"code", regen.data()["backupCodes"][0]}});
  ASSERT_EQ(off.status, 200);
  EXPECT_EQ(off.data()["enabled"], false);
  EXPECT_EQ(s.call("POST", "/api/v1/me/two-step", token, json{{"action", "explode"}}).status, 422);
}

// For staff the second step is both on and required, so turning it off is refused outright.
TEST(TwoStep, StaffCannotTurnItOff) {
  Server s;
  auto token = s.sign_in("dispatch@demo.test");
  ASSERT_FALSE(token.empty());
  auto state = s.call("GET", "/api/v1/me/two-step", token);
  EXPECT_EQ(state.data()["enabled"], true);
  EXPECT_EQ(state.data()["required"], true);
  // `sign_in` has just spent the current code, so this one is taken 30 seconds ahead. The refusal
  // expected is about the role, not about the code.
  EXPECT_EQ(s.call("POST", "/api/v1/me/two-step", token, json{{"action", "disable"}, {"code", oath(30)}}).code(),
            "forbidden");
}

// Uses two accounts: the seeded operator, whose open jobs block the deletion, and a fresh one that
// has none and can be closed.
TEST(Deletion, BlockedByOpenJobsThenClosesTheAccount) {
  Server s;
  auto op = s.sign_in("operator@demo.test");
  auto check = s.call("GET", "/api/v1/me/deletion", op);
  EXPECT_EQ(check.data()["allowed"], false);
  EXPECT_FALSE(check.data()["reason"].get<std::string>().empty());
  auto signup = s.call("POST", "/api/v1/auth/signup", "", kSignUp);
  std::string token = signup.data()["token"];
  EXPECT_EQ(s.call("GET", "/api/v1/me/deletion", token).data()["allowed"], true);
  // The password is asked for again even though the session is valid; a wrong one gives 422 and
  // leaves the account open for the next request.
  EXPECT_EQ(s.call("POST", "/api/v1/me/deletion", token, json{{"password", "wrong"}}).status, 422);
  auto closed = s.call("POST", "/api/v1/me/deletion", token, json{{"password", "a-long-password!"}});
  ASSERT_EQ(closed.status, 200);
  EXPECT_FALSE(closed.data()["message"].get<std::string>().empty());
  // Closing the account ends its session and its password stops working.
  EXPECT_EQ(s.call("GET", "/api/v1/me", token).status, 401);
  EXPECT_TRUE(s.sign_in("casey@ops.test", "a-long-password!").empty());
  // The address is free for a new account.
  EXPECT_EQ(s.call("POST", "/api/v1/auth/signup", "", kSignUp).status, 201);
}

// Goes through the settings a mechanic can change. After an update the state is mostly read back
// with a separate request, so that an answer which merely echoes its input would not pass.
TEST(MechanicSettings, DutyPreferencesAndProfile) {
  Server s;
  auto mech = s.sign_in("mechanic@demo.test");
  auto op = s.sign_in("operator@demo.test");
  auto off = s.call("PUT", "/api/v1/me/availability", mech, json{{"available", false}});
  ASSERT_EQ(off.status, 200);
  EXPECT_EQ(off.data()["isAvailable"], false);
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["mechanic"]["isAvailable"], false);
  // The text `no` is refused rather than read as false, and an operator gets `forbidden`, since
  // duty exists only for mechanics.
  EXPECT_EQ(s.call("PUT", "/api/v1/me/availability", mech, json{{"available", "no"}}).status, 422);
  EXPECT_EQ(s.call("PUT", "/api/v1/me/availability", op, json{{"available", true}}).code(), "forbidden");
  // The quiet hours run from 22 to 6, across midnight, so a start later than the end has to be
  // accepted.
  auto prefs =
      s.call("PUT", "/api/v1/me/notifications", mech,
             json{{"notify", true}, {"quietHours", {{"start", 22}, {"end", 6}, {"timeZone", "America/Denver"}}}});
  ASSERT_EQ(prefs.status, 200) << prefs.body;
  EXPECT_EQ(prefs.data()["quietHours"]["start"], 22);
  EXPECT_FALSE(prefs.data()["note"].get<std::string>().empty());
  // Hour 25 is out of range. The read that follows must still show the Denver time zone, not UTC,
  // which proves that the refused change was not stored.
  EXPECT_EQ(s.call("PUT", "/api/v1/me/notifications", mech,
                   json{{"notify", true}, {"quietHours", {{"start", 25}, {"end", 6}, {"timeZone", "UTC"}}}})
                .status,
            422);
  EXPECT_EQ(s.call("GET", "/api/v1/me/notifications", mech).data()["quietHours"]["timeZone"], "America/Denver");
  // An explicit null removes the quiet hours.
  auto cleared = s.call("PUT", "/api/v1/me/notifications", mech, json{{"notify", false}, {"quietHours", nullptr}});
  EXPECT_TRUE(cleared.data()["quietHours"].is_null());
  EXPECT_EQ(s.call("GET", "/api/v1/me/notifications", op).code(), "forbidden");
  // The airport code is sent in lower case and read back as `KDEN`. Success is a 204 without a
  // body, hence the separate read.
  EXPECT_EQ(s.call("PATCH", "/api/v1/me", mech,
                   json{{"fullName", "Rafa Moreno"}, {"homeBaseAirport", "kden"}, {"serviceRadius", "80mi"}})
                .status,
            204);
  auto me = s.call("GET", "/api/v1/me", mech).data();
  EXPECT_EQ(me["user"]["fullName"], "Rafa Moreno");
  EXPECT_EQ(me["mechanic"]["homeBaseAirport"], "KDEN");
  // Several bad fields are reported together rather than one at a time, and the stored name must
  // stay as the accepted change left it.
  auto bad =
      s.call("PATCH", "/api/v1/me", mech, json{{"fullName", ""}, {"homeBaseAirport", "NOPE"}, {"serviceRadius", ""}});
  EXPECT_EQ(bad.status, 422);
  EXPECT_TRUE(bad.body["error"]["details"].contains("fullName"));
  EXPECT_TRUE(bad.body["error"]["details"].contains("homeBaseAirport"));
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["user"]["fullName"], "Rafa Moreno")
      << "a refused change keeps nothing";
}

}  // namespace
}  // namespace umbra::test
