// Card payment through the hosted checkout, reviews, completion records and cancelling a paid job.
#include <gtest/gtest.h>

#include "db.hpp"
#include <set>

#include "demo.hpp"

namespace umbra::test {
namespace {

// Drives a running demo service over HTTP and checks card payment, cancelling, reviews and
// completion records. A test finds a demo job by its tail number, asks for a checkout as the
// operator, cuts the returned address down to its path and presses a button on that page. The
// outcome is then read back through the API, or straight from the database where the API does not
// show it. Several tests change the job they use, so the order of steps inside them matters:
// refusals come before the one success that would alter the answer.
struct Workflows : DemoServer {
  std::string desk = s.sign_in("dispatch@demo.test");

  // A demo job of the operator's by its tail number.
  std::string by_tail(const std::string& tail) const {
    // Searches the operator's own job list, so the tail has to be on a job this operator posted;
    // the first match wins.
    for (const auto& j : s.call("GET", "/api/v1/me/jobs", op).data())
      if (j["tail"] == tail) return j["id"];
    // An unknown tail gives an empty id, which shows up later as a refused request rather than as
    // an error here.
    return {};
  }
  // Starts a checkout as the operator and returns the full address of the payment page, or an
  // empty string when the service refuses. Calling it twice for one job replaces the first link.
  std::string checkout(const std::string& job) const {
    auto a = s.call("POST", "/api/v1/jobs/" + job + "/payment", op);
    return a.status == 200 ? a.data()["checkoutUrl"].get<std::string>() : std::string();
  }
  // The path of a checkout address on this service.
  std::string path_of(const std::string& url) const {
    auto origin = "http://127.0.0.1:" + std::to_string(s.port());
    return url.rfind(origin, 0) == 0 ? url.substr(origin.size()) : std::string();
  }
  // Posts the form as a browser would, without a sign-in token: the token in the path is what
  // identifies the payment. The result is empty when no answer came, so it has to be tested before
  // its fields are read.
  httplib::Result decide(const std::string& path, const std::string& decision) const {
    httplib::Client c("127.0.0.1", s.port());
    return c.Post(path, "decision=" + decision, "application/x-www-form-urlencoded");
  }
  // Loading the page does not spend the link; the first test opens it and pays through the same
  // path afterwards.
  httplib::Result open_page(const std::string& path) const {
    httplib::Client c("127.0.0.1", s.port());
    return c.Get(path);
  }
  // The parameter hides the inherited method of the same name, hence the explicit this.
  std::string payment_status(const std::string& job) const { return this->job(job, op)["paymentStatus"]; }
  // Opens a separate connection to the running service's database file, for reading stored columns
  // and moving dates back. The caller owns it.
  std::unique_ptr<db::Conn> store() const {
    std::string error;
    return db::Conn::open(s.db_path(), error);
  }
};

// N55TW: MATCHED, budget $450.00, unpaid. N906SR: EN_ROUTE, $700.00. N17KD: COMPLETE with records.
// N3309Q: CANCELLED. N240EA: IN_PROGRESS and paid.

TEST(Payment, CheckoutPageDeclineThenPayOnceAndTheSplitIsRecorded) {
  Workflows w;
  auto job = w.by_tail("N55TW");
  auto url = w.checkout(job);
  auto path = w.path_of(url);
  // A refused checkout or a foreign origin leaves the path empty, so the test stops here instead
  // of requesting a wrong page.
  ASSERT_EQ(path.rfind("/pay/", 0), 0u) << "a page on the service's own origin: " << url;
  auto page = w.open_page(path);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("$450.00"), std::string::npos);
  EXPECT_NE(page->body.find("N55TW"), std::string::npos);
  // The page's buttons post back to its own origin, which form-action 'self' permits; it runs no
  // script and may not be framed by another site.
  auto csp = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("form-action 'self'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("script-src 'none'"), std::string::npos) << csp;

  // Declining comes first because the same link must still work for the payment below.
  auto declined = w.decide(path, "decline");
  ASSERT_TRUE(declined);
  EXPECT_EQ(declined->status, 200);
  EXPECT_EQ(w.payment_status(job), "UNPAID") << "declining changes nothing";

  auto paid = w.decide(path, "pay");
  ASSERT_TRUE(paid);
  EXPECT_EQ(paid->status, 200);
  EXPECT_EQ(w.payment_status(job), "PAID");
  auto row = w.store()->prepare(
      "SELECT p.amount_cents, p.mechanic_share_cents, p.platform_fee_cents, p.paid_at IS NOT NULL FROM payments p "
      "JOIN jobs j ON j.id = p.job_id WHERE j.public_id = ?");
  row.args(job);
  ASSERT_TRUE(row.step());
  // The $450.00 budget is 45000 cents: 40500 to the mechanic and 4500, a tenth, to the platform,
  // which together make up the whole amount.
  EXPECT_EQ(row.i64(0), 45000);
  EXPECT_EQ(row.i64(1), 40500);
  EXPECT_EQ(row.i64(2), 4500);
  EXPECT_EQ(row.i64(3), 1);

  // The link is spent: neither the page nor a second press takes money again.
  EXPECT_EQ(w.open_page(path)->status, 410);
  EXPECT_EQ(w.decide(path, "pay")->status, 410);
  // Asking for a new checkout is refused as well, so a paid job cannot be charged through a fresh
  // link.
  auto again = w.s.call("POST", "/api/v1/jobs/" + job + "/payment", w.op);
  EXPECT_EQ(again.code(), "conflict");
  EXPECT_FALSE(again.body["error"]["message"].get<std::string>().empty());
  EXPECT_EQ(w.s.log().find(path), std::string::npos) << "the token never reaches the log";
}

// Tries a link that was replaced, one that expired and one that was never issued. All three answer
// 410, and the job is still unpaid at the end.
TEST(Payment, ExpiredReplacedAndForeignLinksTakeNoMoney) {
  Workflows w;
  auto job = w.by_tail("N906SR");
  auto first = w.path_of(w.checkout(job));
  auto second = w.path_of(w.checkout(job));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(w.open_page(first)->status, 410) << "one open checkout per job: the newer replaces it";
  EXPECT_EQ(w.decide(first, "pay")->status, 410);
  EXPECT_EQ(w.open_page(second)->status, 200);
  // Thirty minutes later the link has expired.
  w.store()->exec("UPDATE checkouts SET expires_at = '2020-01-01T00:00:00.000Z' WHERE closed_at IS NULL");
  // The same link answered 200 just before, so the changed expiry alone accounts for the refusal.
  EXPECT_EQ(w.open_page(second)->status, 410);
  EXPECT_EQ(w.decide(second, "pay")->status, 410);
  EXPECT_EQ(w.payment_status(job), "UNPAID");
  EXPECT_EQ(w.open_page("/pay/not-a-real-token-at-all")->status, 410);
}

// N55TW can be paid, so its refusals depend on the caller alone. The mechanic on the job and the
// desk can see it and get forbidden; a mechanic outside it gets not_found, as if the job did not
// exist.
TEST(Payment, WhoMayStartACheckoutAndWhenNot) {
  Workflows w;
  auto path = [&](const std::string& tail) { return "/api/v1/jobs/" + w.by_tail(tail) + "/payment"; };
  EXPECT_EQ(w.s.call("POST", path("N3309Q"), w.op).code(), "conflict") << "cancelled";
  EXPECT_EQ(w.s.call("POST", path("N240EA"), w.op).code(), "conflict") << "already paid";
  EXPECT_EQ(w.s.call("POST", path("N55TW"), w.mech).code(), "forbidden") << "the mechanic does not pay";
  EXPECT_EQ(w.s.call("POST", path("N55TW"), w.desk).code(), "forbidden") << "nor does the desk";
  EXPECT_EQ(w.s.call("POST", path("N55TW"), w.mech2).code(), "not_found");
  auto open = w.post();
  EXPECT_EQ(w.s.call("POST", "/api/v1/jobs/" + open + "/payment", w.op).code(), "conflict") << "no mechanic yet";
}

TEST(Cancel, APaidJobIsRefundedAndAnOpenCheckoutDiesWithTheJob) {
  Workflows w;
  auto paid = w.by_tail("N55TW");
  // Pays first, so that cancelling has something to refund.
  ASSERT_EQ(w.decide(w.path_of(w.checkout(paid)), "pay")->status, 200);
  // GET states the terms without cancelling; POST on the same address carries the cancellation
  // out.
  auto terms = w.s.call("GET", "/api/v1/jobs/" + paid + "/cancellation", w.op).data();
  EXPECT_EQ(terms["allowed"], true);
  EXPECT_EQ(terms["feeCents"], 0) << "free until the mechanic sets off";
  auto cancelled = w.s.call("POST", "/api/v1/jobs/" + paid + "/cancellation", w.op);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.data()["refunded"], true);
  auto seen = w.job(paid, w.op);
  EXPECT_EQ(seen["status"], "CANCELLED");
  EXPECT_EQ(seen["paymentStatus"], "REFUNDED");
  auto refund = w.store()->prepare(
      "SELECT p.refunded_at IS NOT NULL FROM payments p JOIN jobs j ON j.id = p.job_id WHERE j.public_id = ?");
  refund.args(paid);
  ASSERT_TRUE(refund.step());
  EXPECT_EQ(refund.i64(0), 1);

  auto en_route = w.by_tail("N906SR");
  // The link is taken before cancelling, to show that a checkout already open stops working with
  // the job. The fee is 7500 cents, $75.00, and refunded is false because nothing had been paid.
  auto link = w.path_of(w.checkout(en_route));
  EXPECT_EQ(w.s.call("GET", "/api/v1/jobs/" + en_route + "/cancellation", w.op).data()["feeCents"], 7500);
  auto fee = w.s.call("POST", "/api/v1/jobs/" + en_route + "/cancellation", w.op);
  EXPECT_EQ(fee.data()["refunded"], false);
  EXPECT_EQ(fee.data()["feeCents"], 7500);
  EXPECT_EQ(w.decide(link, "pay")->status, 410) << "a cancelled job cannot be paid";
  EXPECT_EQ(w.payment_status(en_route), "UNPAID");
  auto working = w.by_tail("N240EA");
  EXPECT_EQ(w.s.call("POST", "/api/v1/jobs/" + working + "/cancellation", w.op).code(), "conflict")
      << "not once work has started";
}

TEST(Reviews, OnlyTheOperatorOnceTheJobIsCompleteAndOnce) {
  Workflows w;
  auto done = w.by_tail("N17KD");
  auto path = "/api/v1/jobs/" + done + "/reviews";
  json five{{"rating", 5}, {"comment", "Found it fast."}};
  // The refusals run while the job is still unrated, so none of them can be mistaken for the
  // conflict a second review causes.
  auto staff = w.s.call("POST", path, w.desk, five);
  EXPECT_EQ(staff.code(), "forbidden") << "a staff rating is never stored as the operator's";
  EXPECT_FALSE(staff.body["error"]["message"].get<std::string>().empty());
  EXPECT_EQ(w.s.call("POST", path, w.mech, five).code(), "forbidden");
  EXPECT_EQ(w.s.call("POST", path, w.mech2, five).code(), "not_found");
  // Zero, six, a number sent as text and a missing rating are refused as invalid input.
  for (const json& bad : {json{{"rating", 0}}, json{{"rating", 6}}, json{{"rating", "5"}}, json{{"comment", "x"}}})
    EXPECT_EQ(w.s.call("POST", path, w.op, bad).status, 422) << bad;
  EXPECT_EQ(w.s.call("POST", "/api/v1/jobs/" + w.by_tail("N55TW") + "/reviews", w.op, five).code(), "conflict")
      << "not before the job is complete";
  ASSERT_EQ(w.s.call("POST", path, w.op, five).status, 201);
  // The rating differs on purpose: had it been counted, the average below would be (5 + 1) / 2 = 3
  // instead of 5.
  auto second = w.s.call("POST", path, w.op, json{{"rating", 1}, {"comment", ""}});
  EXPECT_EQ(second.code(), "conflict");
  EXPECT_NE(second.body["error"]["message"].get<std::string>().find("already rated"), std::string::npos);

  auto mechanic_id = w.job(done, w.op)["mechanic"]["id"].get<std::string>();
  auto profile = w.s.call("GET", "/api/v1/mechanics/" + mechanic_id, w.op).data();
  EXPECT_EQ(profile["reviewCount"], 1);
  EXPECT_DOUBLE_EQ(profile["avgRating"].get<double>(), 5.0);
  EXPECT_EQ(profile["isIA"], true);
  EXPECT_FALSE(profile["claims"].empty());
  ASSERT_EQ(profile["reviews"].size(), 1u);
  EXPECT_EQ(profile["reviews"][0]["comment"], "Found it fast.");
  // The mechanic's answers carry the same figures.
  int found = 0;
  auto choosing = w.job(w.by_tail("N8823P"), w.op);
  // Answers from other mechanics are skipped, and the count afterwards makes sure the loop did
  // compare one.
  for (const auto& answer : choosing["responses"]) {
    if (answer["mechanicId"] != mechanic_id) continue;
    ++found;
    EXPECT_EQ(answer["reviewCount"], 1);
    EXPECT_DOUBLE_EQ(answer["avgRating"].get<double>(), 5.0);
  }
  EXPECT_EQ(found, 1);
}

TEST(Records, ThePeopleOnTheJobReadEverySummaryIncludingSupersededOnes) {
  Workflows w;
  auto done = w.by_tail("N17KD");
  auto path = "/api/v1/jobs/" + done + "/records";
  EXPECT_EQ(w.job(done, w.op)["canReadRecords"], true);
  auto seen = w.s.call("GET", path, w.op).data();
  EXPECT_FALSE(seen["notice"].get<std::string>().empty());
  ASSERT_EQ(seen["records"].size(), 2u);
  // The list runs from the original to its correction, and the original stays readable after being
  // superseded.
  const auto& original = seen["records"][0];
  const auto& correction = seen["records"][1];
  EXPECT_EQ(original["superseded"], true);
  EXPECT_TRUE(original["correctionReason"].is_null());
  EXPECT_EQ(correction["superseded"], false);
  EXPECT_EQ(correction["correctionReason"], "Part number was recorded incorrectly");
  EXPECT_EQ(correction["approver"]["name"], "Rafael Moreno");
  EXPECT_EQ(correction["approver"]["heldIA"], true);
  EXPECT_EQ(correction["totalCents"], 45950);
  EXPECT_EQ(correction["adCompliance"].size(), 1u);
  EXPECT_EQ(original["canCorrect"], false);
  EXPECT_EQ(correction["canCorrect"], false) << "the operator does not correct";
  auto mine = w.s.call("GET", path, w.mech).data()["records"];
  EXPECT_EQ(mine[0]["canCorrect"], false) << "a superseded record is not corrected again";
  EXPECT_EQ(mine[1]["canCorrect"], true) << "its signer corrects the current one";
  EXPECT_EQ(w.s.call("GET", path, w.desk).status, 200);
  EXPECT_EQ(w.s.call("GET", path, w.mech2).code(), "not_found");
  // On an open job the second mechanic can see the job but not its records, hence forbidden rather
  // than not_found. The operator gets an empty list.
  auto open = w.post();
  EXPECT_EQ(w.job(open, w.mech2)["canReadRecords"], false);
  EXPECT_EQ(w.s.call("GET", "/api/v1/jobs/" + open + "/records", w.mech2).code(), "forbidden");
  EXPECT_EQ(w.s.call("GET", "/api/v1/jobs/" + open + "/records", w.op).data()["records"].size(), 0u);
}

TEST(Demo, TheOperatorHasAJobInEveryStatus) {
  Workflows w;
  // The set folds repeated statuses together, so its size is the number of different ones.
  std::set<std::string> statuses;
  for (const auto& j : w.s.call("GET", "/api/v1/me/jobs", w.op).data()) statuses.insert(j["status"]);
  EXPECT_EQ(statuses.size(), 6u);
  EXPECT_EQ(w.job(w.by_tail("N8823P"), w.op)["responses"].size(), 2u) << "the CHOOSE job has two answers";
  auto done = w.job(w.by_tail("N17KD"), w.op);
  EXPECT_EQ(done["paymentStatus"], "UNPAID");
  EXPECT_EQ(done["closedOut"], true);
  // Holds the statuses of the mechanic's jobs, not people. Further statuses are allowed; the three
  // listed below must be present.
  std::set<std::string> mechanics;
  for (const auto& j : w.s.call("GET", "/api/v1/me/jobs", w.mech).data()) mechanics.insert(j["status"]);
  for (const char* s : {"MATCHED", "EN_ROUTE", "IN_PROGRESS"}) EXPECT_TRUE(mechanics.count(s)) << s;
}

}  // namespace
}  // namespace umbra::test
