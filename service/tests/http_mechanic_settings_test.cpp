// The mechanic's own settings over HTTP: payout set-up and the identity check through their
// stand-in pages, job-alert e-mail with quiet hours in the mechanic's own zone, time zone names,
// and the mail drain that writes the outbox as message files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "db.hpp"
#include "demo.hpp"
#include "harness.hpp"

namespace umbra::test {
namespace {

// Posts with a fresh client that carries no session, so the token in the path is all that
// identifies the mechanic. The page helper below reads in the same way.
httplib::Result form_post(const Server& s, const std::string& path, const std::string& form) {
  httplib::Client c("127.0.0.1", s.port());
  return c.Post(path, form, "application/x-www-form-urlencoded");
}

httplib::Result page(const Server& s, const std::string& path) {
  httplib::Client c("127.0.0.1", s.port());
  return c.Get(path);
}

// The path of a hosted page's address ("/payouts/…").
std::string path_of(const std::string& url) { return url.substr(url.find('/', url.find("//") + 2)); }

// A second connection to the database file of the running service, so a test can read or change
// rows directly.
std::unique_ptr<db::Conn> open_db(const Server& s) {
  std::string error;
  return db::Conn::open(s.db_path(), error);
}

// Gives the first column of the first row as text. No row and a NULL both come back as an empty
// string, and a count comes back as text, so callers compare with "0" or "1".
std::string one_text(const Server& s, const std::string& sql) {
  auto conn = open_db(s);
  auto st = conn->prepare(sql);
  return st.step() && !st.null(0) ? st.text(0) : std::string();
}

TEST(HostedPages, PayoutsFinishLaterThenCompleteOnceEach) {
  Server s;
  auto mech = s.sign_in("mechanic3@demo.test");
  auto me = s.call("GET", "/api/v1/me", mech).data();
  ASSERT_EQ(me["mechanic"]["payouts"], "incomplete");
  EXPECT_EQ(me["mechanic"]["idVerification"], "UNVERIFIED");
  EXPECT_EQ(s.call("POST", "/api/v1/me/payouts", s.sign_in("operator@demo.test")).code(), "forbidden");

  auto first = s.call("POST", "/api/v1/me/payouts", mech);
  ASSERT_EQ(first.status, 200) << first.body;
  auto url = first.data()["url"].get<std::string>();
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // address begins with the service's own host and port.
  EXPECT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(s.port()) + "/payouts/", 0), 0u) << url;
  // "/payouts/" is nine characters long, so substr(9) leaves the bare token. No stored hash may
  // contain it.
  EXPECT_EQ(one_text(s, "SELECT COUNT(*) FROM hosted_links WHERE token_hash LIKE '%" + path_of(url).substr(9) + "%'"),
            "0")
      << "only the token's hash is stored";
  auto shown = page(s, path_of(url));
  ASSERT_EQ(shown->status, 200);
  auto csp = shown->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("form-action 'self'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("script-src 'none'"), std::string::npos) << csp;
  EXPECT_EQ(shown->body.find("<script"), std::string::npos);
  EXPECT_NE(shown->body.find("Finish later"), std::string::npos);

  // A second start replaces the first link.
  auto second = path_of(s.call("POST", "/api/v1/me/payouts", mech).data()["url"].get<std::string>());
  // The first link was never used, yet it answers 410 because the second start took its place, and
  // the payout state stays as it was.
  EXPECT_EQ(form_post(s, path_of(url), "decision=complete")->status, 410);
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["mechanic"]["payouts"], "incomplete");

  // Putting it off is accepted with 200 and still spends the link, while payouts stay incomplete.
  // The mechanic needs a new link to go on.
  ASSERT_EQ(form_post(s, second, "decision=later")->status, 200);
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["mechanic"]["payouts"], "incomplete");
  EXPECT_EQ(form_post(s, second, "decision=complete")->status, 410) << "a link is good once";

  auto third = path_of(s.call("POST", "/api/v1/me/payouts", mech).data()["url"].get<std::string>());
  // An unknown decision is refused without spending the link, which is why the same link can
  // complete the set-up on the next line.
  EXPECT_EQ(form_post(s, third, "decision=maybe")->status, 400);
  ASSERT_EQ(form_post(s, third, "decision=complete")->status, 200);
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["mechanic"]["payouts"], "ready");
  EXPECT_EQ(s.call("POST", "/api/v1/me/payouts", mech).status, 409) << "nothing left to set up";

  // A token that was never issued gets the same 410 as a spent or replaced one.
  EXPECT_EQ(page(s, "/payouts/not-a-token")->status, 410);
}

TEST(HostedPages, ExpiredLinksAreRefused) {
  Server s;
  auto mech = s.sign_in("mechanic3@demo.test");
  auto path = path_of(s.call("POST", "/api/v1/me/identity", mech).data()["url"].get<std::string>());
  // Moves the expiry into the past in the table itself, so the test need not wait for a link to
  // age. Both the page and the form must then refuse it, and the mechanic's status must not move.
  open_db(s)->exec("UPDATE hosted_links SET expires_at = '2000-01-01T00:00:00.000Z'");
  auto shown = page(s, path);
  EXPECT_EQ(shown->status, 410);
  EXPECT_NE(shown->body.find("expired"), std::string::npos);
  EXPECT_EQ(form_post(s, path, "decision=start&idName=Jordan+Ellis")->status, 410);
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["mechanic"]["idVerification"], "UNVERIFIED");
}

TEST(HostedPages, IdentityCheckStartsPendingKeepsTheNameAndEndsOnce) {
  Server s;
  auto mech = s.sign_in("mechanic3@demo.test");
  auto path = path_of(s.call("POST", "/api/v1/me/identity", mech).data()["url"].get<std::string>());
  auto shown = page(s, path);
  ASSERT_EQ(shown->status, 200);
  EXPECT_NE(shown->body.find("value=\"Jordan Ellis\""), std::string::npos) << "prefilled with the full name";
  // Refusing a result before the start does not spend the link: the same path goes on to start the
  // check below.
  EXPECT_EQ(form_post(s, path, "decision=pass")->status, 410) << "the check must start first";
  // In a form body "+" stands for a space, so this name is three blanks. It is refused as empty,
  // and the link remains usable.
  EXPECT_EQ(form_post(s, path, "decision=start&idName=+++")->status, 422);
  // Decodes to "Jordan A. Ellis <b>". The markup checks both sides: the page must escape it, and
  // the table must keep it as typed.
  auto started = form_post(s, path, "decision=start&idName=Jordan+A.+Ellis+%3Cb%3E");
  ASSERT_EQ(started->status, 200);
  EXPECT_EQ(started->body.find("<b>"), std::string::npos) << "the name is shown escaped";
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["mechanic"]["idVerification"], "PENDING");
  EXPECT_EQ(
      one_text(
          s,
          "SELECT m.id_name FROM mechanics m JOIN users u ON u.id = m.user_id WHERE u.email = 'mechanic3@demo.test'"),
      "Jordan A. Ellis <b>");
  // Unlike the payout page, one identity link takes two posts: the start, then the result. Only
  // the result spends it, as the refused "pass" below shows.
  ASSERT_EQ(form_post(s, path, "decision=fail")->status, 200);
  EXPECT_EQ(s.call("GET", "/api/v1/me", mech).data()["mechanic"]["idVerification"], "FAILED");
  EXPECT_EQ(form_post(s, path, "decision=pass")->status, 410) << "spent";

  // After a failure the mechanic may run it again.
  auto again = path_of(s.call("POST", "/api/v1/me/identity", mech).data()["url"].get<std::string>());
  ASSERT_EQ(form_post(s, again, "decision=start&idName=Jordan+Ellis")->status, 200);
  ASSERT_EQ(form_post(s, again, "decision=pass")->status, 200);
  auto me = s.call("GET", "/api/v1/me", mech).data();
  EXPECT_EQ(me["mechanic"]["idVerification"], "VERIFIED");
  EXPECT_EQ(s.call("POST", "/api/v1/me/identity", mech).status, 409);
  EXPECT_EQ(
      one_text(
          s,
          "SELECT m.id_name FROM mechanics m JOIN users u ON u.id = m.user_id WHERE u.email = 'mechanic3@demo.test'"),
      "Jordan Ellis");
  // Ten characters is the length of "/identity/", so the search is for the token alone. It runs
  // last, when the log already covers the posts made with this link.
  EXPECT_EQ(s.log().find(again.substr(10)), std::string::npos) << "the token stays out of the log";
}

TEST(Notifications, TimeZonesComeFromTheZoneList) {
  Server s;
  auto mech = s.sign_in("mechanic@demo.test");
  // Keeps notify on and varies only the quiet hours, so a refusal can come only from them.
  auto put = [&](const json& quiet) {
    return s.call("PUT", "/api/v1/me/notifications", mech, json{{"notify", true}, {"quietHours", quiet}});
  };
  // The order matters: the last zone here is the one the final check of this test expects to find
  // stored.
  for (const char* zone : {"America/Denver", "Pacific/Auckland", "UTC", "Asia/Kolkata", "America/Argentina/Salta"})
    EXPECT_EQ(put({{"start", 22}, {"end", 6}, {"timeZone", zone}}).status, 200) << zone;
  for (const char* zone : {"Mars/Olympus_Mons", "America/Nowhere", "GMT+5", "", "America/Denver; DROP"})
    EXPECT_EQ(put({{"start", 22}, {"end", 6}, {"timeZone", zone}}).status, 422) << zone;
  // The hour must be a JSON whole number: the text "22" is refused, and so is 21.5 below, rather
  // than being converted or rounded.
  EXPECT_EQ(put({{"start", "22"}, {"end", 6}, {"timeZone", "UTC"}}).status, 422) << "hours are whole numbers";
  EXPECT_EQ(put({{"start", 21.5}, {"end", 6}, {"timeZone", "UTC"}}).status, 422);
  // Still the last zone accepted above, so none of the refused requests changed the stored
  // settings.
  EXPECT_EQ(s.call("GET", "/api/v1/me/notifications", mech).data()["quietHours"]["timeZone"],
            "America/Argentina/Salta");
}

json posting(const std::string& airport) { return a_posting(airport); }

// A job mail as queued. held says only that the row has a not_before time; it does not compare
// that time with the clock.
struct Queued {
  std::string to;
  bool held;
};
// Reads job mails in the order they were queued, so tests can index them. Sent rows are not
// filtered out, so the counts grow over a test and the mail drain cannot lower them.
std::vector<Queued> job_mail(const Server& s) {
  auto conn = open_db(s);
  auto st = conn->prepare("SELECT to_email, not_before FROM outbox WHERE subject LIKE 'New job near%' ORDER BY id");
  std::vector<Queued> out;
  while (st.step()) out.push_back({st.text(0), !st.null(1)});
  return out;
}

// The zone whose wall clock now stands at `hour`, for quiet hours that are on (or off) right now.
int hour_in_utc() {
  // Gives the current UTC hour, 0 to 23. For example, 1,000,000 seconds is 277 whole hours, and
  // 277 % 24 is 13.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return static_cast<int>((secs.count() / 3600) % 24);
}

TEST(JobMail, ReachesMechanicsWhoAskedInReachAndWaitsOutQuietHours) {
  Server s;
  auto mech = s.sign_in("mechanic@demo.test");    // KAPA, 150 mi, verified, on duty
  auto mech2 = s.sign_in("mechanic2@demo.test");  // KFNL, verified, on duty
  auto fresh = s.sign_in("newmechanic@demo.test");
  auto op = s.sign_in("operator@demo.test");
  // Read once so that all the windows agree. At 23 the first mechanic is quiet from 23 to 1 and
  // the second from 1 to 3. Two-hour windows keep both cases true even if the hour turns while the
  // test runs.
  int now = hour_in_utc();
  // mechanic: quiet right now (UTC); mechanic2: quiet hours that are not now; newmechanic: not verified.
  ASSERT_EQ(
      s.call("PUT", "/api/v1/me/notifications", mech,
             json{{"notify", true}, {"quietHours", {{"start", now}, {"end", (now + 2) % 24}, {"timeZone", "UTC"}}}})
          .status,
      200);
  ASSERT_EQ(s.call("PUT", "/api/v1/me/notifications", mech2,
                   json{{"notify", true},
                        {"quietHours", {{"start", (now + 2) % 24}, {"end", (now + 4) % 24}, {"timeZone", "UTC"}}}})
                .status,
            200);
  // On duty and asking for mail, so this mechanic's absence from the queue below is down to the
  // missing verification.
  ASSERT_EQ(s.call("PUT", "/api/v1/me/availability", fresh, json{{"available", true}}).status, 200);
  ASSERT_EQ(s.call("PUT", "/api/v1/me/notifications", fresh, json{{"notify", true}, {"quietHours", nullptr}}).status,
            200);

  ASSERT_EQ(s.call("POST", "/api/v1/jobs", op, posting("KDEN")).status, 201);
  auto queued = job_mail(s);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].to, "mechanic@demo.test");
  EXPECT_TRUE(queued[0].held) << "held through the quiet hours";
  EXPECT_EQ(queued[1].to, "mechanic2@demo.test");
  EXPECT_FALSE(queued[1].held);
  auto held_until = one_text(s, "SELECT not_before FROM outbox WHERE to_email = 'mechanic@demo.test'");
  char expected[8];
  // The mail must be held until the quiet hours end: with now at 23 this gives "T01:00". That is
  // six characters and a terminator, which fits the buffer of eight.
  std::snprintf(expected, sizeof expected, "T%02d:00", (now + 2) % 24);
  EXPECT_NE(held_until.find(expected), std::string::npos) << held_until;

  // Far away (Teterboro): nobody is in reach. Off duty: no mail either.
  ASSERT_EQ(s.call("POST", "/api/v1/jobs", op, posting("KTEB")).status, 201);
  ASSERT_EQ(s.call("PUT", "/api/v1/me/availability", mech2, json{{"available", false}}).status, 200);
  ASSERT_EQ(s.call("POST", "/api/v1/jobs", op, posting("KBJC")).status, 201);
  queued = job_mail(s);
  // The two mails from the first job plus one for KBJC. KTEB added none, and the second mechanic
  // is off duty by the time KBJC is posted.
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[2].to, "mechanic@demo.test");
}

TEST(JobMail, ASuspendedMechanicGetsNoMailUntilTheSuspensionIsLifted) {
  Server s;
  auto mech2 = s.sign_in("mechanic2@demo.test");  // KFNL, verified, on duty
  auto op = s.sign_in("operator@demo.test");
  auto staff = s.sign_in("dispatch@demo.test");
  ASSERT_EQ(s.call("PUT", "/api/v1/me/notifications", mech2, json{{"notify", true}, {"quietHours", nullptr}}).status,
            200);
  auto rows = s.call("GET", "/api/v1/admin/overview?tab=all&search=Priya", staff).data()["roster"]["rows"];
  // The search must match one mechanic only, since the id in rows[0] decides who is suspended.
  ASSERT_EQ(rows.size(), 1u);
  auto suspension = "/api/v1/admin/mechanics/" + rows[0]["id"].get<std::string>() + "/suspension";
  // Counts by address over the whole queue, so mail to other mechanics about the same job does not
  // affect the result.
  auto mailed_to_priya = [&] {
    size_t n = 0;
    for (const auto& q : job_mail(s)) n += q.to == "mechanic2@demo.test" ? 1 : 0;
    return n;
  };

  ASSERT_EQ(s.call("POST", suspension, staff, json{{"suspend", true}, {"reason", "Logbook query"}}).status, 204);
  ASSERT_EQ(s.call("POST", "/api/v1/jobs", op, posting("KFNL")).status, 201);
  EXPECT_EQ(mailed_to_priya(), 0u) << "no job mail reaches a suspended mechanic";

  ASSERT_EQ(s.call("POST", suspension, staff, json{{"suspend", false}, {"reason", ""}}).status, 204);
  ASSERT_EQ(s.call("POST", "/api/v1/jobs", op, posting("KFNL")).status, 201);
  // One, not two: the job posted during the suspension is not mailed afterwards.
  EXPECT_EQ(mailed_to_priya(), 1u) << "lifting the suspension brings the mail back";
}

TEST(JobMail, AJobHeldForAnUnconfirmedAddressIsMailedWhenItIsConfirmed) {
  Server s;
  auto mech = s.sign_in("mechanic@demo.test");
  ASSERT_EQ(s.call("PUT", "/api/v1/me/notifications", mech, json{{"notify", true}, {"quietHours", nullptr}}).status,
            200);
  auto op = s.sign_in("newoperator@demo.test");
  ASSERT_EQ(s.call("GET", "/api/v1/me", op).data()["user"]["emailConfirmed"], false);
  ASSERT_EQ(s.call("POST", "/api/v1/jobs", op, posting("KAPA")).status, 201);
  EXPECT_TRUE(job_mail(s).empty()) << "held, not sent to mechanics";
  open_db(s)->exec("UPDATE email_links SET created_at = '2000-01-01T00:00:00.000Z'");
  ASSERT_EQ(s.call("POST", "/api/v1/me/email-confirmation", op).status, 200);
  // Newest first, and one_text takes only the first row, so this is the mail with the link just
  // asked for.
  auto body = one_text(s, "SELECT body FROM outbox WHERE to_email = 'newoperator@demo.test' ORDER BY id DESC");
  auto at = body.find("/confirm-email?token=");
  ASSERT_NE(at, std::string::npos);
  // Cuts the path and token out of the mail up to the end of its line. Opening that page, with no
  // session, is what confirms the address and releases the held job.
  ASSERT_EQ(page(s, body.substr(at, body.find('\n', at) - at))->status, 200);
  auto queued = job_mail(s);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].to, "mechanic@demo.test");
}

// Binary mode keeps "\r\n" as written, which the checks on line endings below rely on. A file that
// cannot be opened reads as empty.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MailDrain, WritesEachDueMailAsAMessageFileOnce) {
  Server s;
  auto mail_dir = std::filesystem::path(s.dir()) / "data" / "mail";
  {
    auto conn = open_db(s);
    // Each value tests one rule of the writer: a line break in the address, non-ASCII text in the
    // subject, and bare line feeds and "=" signs in the body.
    conn->prepare("INSERT INTO outbox (to_email, subject, body, created_at) VALUES (?, ?, ?, ?)")
        .args("kim@wrench.test\r\nBcc: everyone@example.test", "Grüße aus Denver — job KAPA",
              "Line one\nhttp://127.0.0.1/confirm-email?token=abc=def\n", "2026-05-01T14:03:09.120Z")
        .run();
    conn->prepare("INSERT INTO outbox (to_email, subject, body, created_at, not_before) VALUES (?, ?, ?, ?, ?)")
        .args("later@wrench.test", "Later", "Held", "2026-05-01T14:03:09.120Z", "2999-01-01T00:00:00.000Z")
        .run();
  }
  std::vector<std::filesystem::path> files;
  // Looks up to 100 times, 100 ms apart, so for about ten seconds, and stops at the first match.
  // The list is cleared on each pass so that a file is not counted twice.
  for (int i = 0; i < 100 && files.size() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    files.clear();
    if (std::filesystem::exists(mail_dir))
      for (const auto& e : std::filesystem::directory_iterator(mail_dir))
        if (e.path().extension() == ".eml" && read_all(e.path()).find("kim@") != std::string::npos)
          files.push_back(e.path());
  }
  ASSERT_EQ(files.size(), 1u) << "the drain runs every few seconds";
  auto text = read_all(files[0]);
  // The carriage return and the line feed each become a space, hence the two spaces before "Bcc:".
  EXPECT_NE(text.find("To: kim@wrench.test  Bcc: everyone@example.test\r\n"), std::string::npos)
      << "no header can be slipped in through a line break:\n"
      << text;
  EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
  EXPECT_NE(text.find("Subject: =?UTF-8?B?"), std::string::npos) << text;
  // The date comes from the row's created_at, not from the time of sending, and drops the
  // milliseconds.
  EXPECT_NE(text.find("Date: Fri, 01 May 2026 14:03:09 +0000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  // The blank line ends the headers, and line feeds in the body become "\r\n". The "=" signs stay
  // as they are; quoted-printable would turn each into "=3D".
  EXPECT_NE(text.find("\r\n\r\nLine one\r\nhttp://127.0.0.1/confirm-email?token=abc=def\r\n"), std::string::npos)
      << "links stay readable by hand";
  // Draining keeps the row and stamps sent_at, while the mail held until 2999 stays unstamped.
  EXPECT_EQ(one_text(s, "SELECT COUNT(*) FROM outbox WHERE to_email LIKE 'kim@%' AND sent_at IS NOT NULL"), "1");
  EXPECT_EQ(one_text(s, "SELECT COUNT(*) FROM outbox WHERE to_email = 'later@wrench.test' AND sent_at IS NULL"), "1")
      << "a held mail waits";
  // Leaves time for the drain to run again before counting. The count takes in files of any
  // extension, not just .eml.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(mail_dir))
    if (read_all(e.path()).find("kim@") != std::string::npos) ++count;
  EXPECT_EQ(count, 1) << "a drained mail is not written again";
}

}  // namespace
}  // namespace umbra::test
