// The books over HTTP: the one reading of completion records behind the aircraft overview, the
// earnings and spend ledgers and their CSV files, and card money held until payouts are ready.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "db.hpp"
#include "demo.hpp"
#include "payments/store.hpp"

namespace umbra::test {
namespace {

// The first ten characters of an ISO timestamp are its calendar date.
std::string today() { return clock::now_iso().substr(0, 10); }
// Adds the day to the parsed time, not to the digits, so month and year ends carry over:
// 2024-12-31 gives 2025-01-01. The date must parse, as the result is dereferenced unchecked.
std::string day_after(const std::string& date) {
  return clock::iso(*clock::parse_date(date) + clock::kDay).substr(0, 10);
}

// The demo server plus the steps and look-ups the ledger tests share. The look-ups return copies,
// so they can be used on a temporary reply.
struct Books : DemoServer {
  // A new job of the operator's, taken by `mechanic` and worked up to IN_PROGRESS.
  std::string working(const std::string& mechanic, json posting = a_posting()) const {
    // The same mechanic accepts the job and then reports both steps in order. The answers are not
    // checked here, so callers assert on the close-out that follows.
    auto id = post(posting);
    s.call("POST", "/api/v1/jobs/" + id + "/acceptance", mechanic);
    s.call("POST", "/api/v1/jobs/" + id + "/progress", mechanic, json{{"status", "EN_ROUTE"}});
    s.call("POST", "/api/v1/jobs/" + id + "/progress", mechanic, json{{"status", "IN_PROGRESS"}});
    return id;
  }
  // The total is text in whole currency units, while the ledgers answer in cents: "450" reads back
  // as 45000. The default date is worked out anew at each call.
  static json close_out(const std::string& total, json directives = json::array(), const std::string& date = today()) {
    return json{{"workPerformed", "Replaced the right main tyre."},
                {"workCompletedAt", date},
                {"confirmLogbookEntries", true},
                {"totalCost", total},
                {"adCompliance", directives}};
  }
  // Pays the job by card through the checkout stand-in.
  void pay(const std::string& job) const {
    // Just the path from "/pay/" on is kept, so the post reaches this server's port whatever
    // origin the address names.
    auto url = s.call("POST", "/api/v1/jobs/" + job + "/payment", op).data()["checkoutUrl"].get<std::string>();
    httplib::Client c("127.0.0.1", s.port());
    // A form post without a bearer token: the address itself picks the payment. The reply is
    // ignored, so the amounts read afterwards are what show that it worked.
    c.Post(url.substr(url.find("/pay/")), "decision=pay", "application/x-www-form-urlencoded");
  }
  json get(const std::string& path, const std::string& token) const {
    return s.call("GET", "/api/v1" + path, token).data();
  }
  // Gives null when the job has no line; indexing that result yields null again, so a comparison
  // with a number fails instead of crashing.
  static json line_of(const json& ledger, const std::string& job) {
    for (const auto& l : ledger["lines"])
      if (l["jobId"] == job) return l;
    return nullptr;
  }
  static json aircraft_of(const json& overview, const std::string& tail) {
    for (const auto& a : overview["aircraft"])
      if (a["tail"] == tail) return a;
    return nullptr;
  }
};

// Closes a job at 500, corrects it to 300, and then reads the same record through the earnings,
// spend and aircraft views, which must agree with each other.
TEST(Books, CorrectionReplacesCostAndDirectivesAndTotalsAreTheSumOfTheLines) {
  Books b;
  auto job = b.working(b.mech, a_posting());
  // The due date lies in the past, to make the directive overdue, and the hours are sent as text,
  // to see them come back as a number.
  auto due = json::array({json{{"adNumber", "2024-13-05"},
                               {"method", "Inspection"},
                               {"description", "Trim cable"},
                               {"recurring", true},
                               {"nextDueAt", "2020-01-01"},
                               {"nextDueAtHours", "3150"}}});
  ASSERT_EQ(b.s.call("POST", "/api/v1/jobs/" + job + "/close-out", b.mech, Books::close_out("500", due)).status, 201);
  // The close-out is the job's one record so far, so index 0 is the original that the correction
  // must name.
  auto first = b.s.call("GET", "/api/v1/jobs/" + job + "/records", b.mech).data()["records"][0]["id"];
  auto fix = Books::close_out("300");
  // The field is left out altogether, not sent as an empty list, so the directive checked further
  // down has to come from the original record.
  fix.erase("adCompliance");
  fix["supersedesId"] = first;
  fix["correctionReason"] = "Total was mistyped";
  fix["inspectionType"] = "ANNUAL";
  // Optional fields sent as empty text, as from a blank form, must not make the correction fail.
  for (const char* k :
       {"aircraftTimeInService", "performedByName", "hoursLabor", "partsUsed", "labourCost", "partsCost"})
    fix[k] = "";
  ASSERT_EQ(b.s.call("POST", "/api/v1/jobs/" + job + "/corrections", b.mech, fix).status, 201);

  auto earnings = b.get("/me/earnings/ledger", b.mech);
  auto line = Books::line_of(earnings, job);
  ASSERT_TRUE(line.is_object()) << earnings.dump();
  EXPECT_EQ(line["grossCents"], 30000) << "the correction's cost replaces the original's, not added to it";
  EXPECT_EQ(line["inspectionType"], "ANNUAL");
  EXPECT_EQ(line["feeCents"], 0) << "unpaid: no fee";
  // The totals are worked out again from the lines, because the demo data may add lines of its
  // own. A null gross or net counts as 0, while the fee must be a number on each line.
  std::int64_t gross = 0, net = 0, fee = 0;
  for (const auto& l : earnings["lines"]) {
    gross += l["grossCents"].is_null() ? 0 : l["grossCents"].get<std::int64_t>();
    net += l["netCents"].is_null() ? 0 : l["netCents"].get<std::int64_t>();
    fee += l["feeCents"].get<std::int64_t>();
  }
  EXPECT_EQ(earnings["totals"]["grossCents"], gross);
  EXPECT_EQ(earnings["totals"]["netCents"], net);
  EXPECT_EQ(earnings["totals"]["feeCents"], fee);
  EXPECT_EQ(earnings["totals"]["jobsAwaitingPayment"].get<int>() >= 1, true) << "a priced, unpaid job awaits payment";
  // The short summary is a separate answer and must give the same gross and job count as the
  // ledger.
  auto summary = b.get("/me/earnings", b.mech);
  EXPECT_EQ(summary["grossCents"], gross);
  EXPECT_EQ(summary["jobs"], earnings["totals"]["jobs"]);

  // The operator's side of the same record: the corrected 300 is 30000 cents here too, and both
  // spend answers must equal the sum of the lines.
  auto spend = b.get("/me/spend/ledger", b.op);
  EXPECT_EQ(Books::line_of(spend, job)["totalCents"], 30000);
  std::int64_t recorded = 0;
  for (const auto& l : spend["lines"]) recorded += l["totalCents"].is_null() ? 0 : l["totalCents"].get<std::int64_t>();
  EXPECT_EQ(spend["totals"]["recordedCents"], recorded);
  EXPECT_EQ(b.get("/me/spend", b.op)["recordedCents"], recorded);

  auto plane = Books::aircraft_of(b.get("/me/aircraft", b.op), "N172AB");
  ASSERT_TRUE(plane.is_object());
  EXPECT_EQ(plane["totalCents"], 30000);
  // Two records, the original and its correction, still count as one job.
  EXPECT_EQ(plane["jobs"], 1);
  ASSERT_EQ(plane["upcomingAds"].size(), 1u) << "the directive carried over once, not twice: " << plane.dump();
  auto ad = plane["upcomingAds"][0];
  EXPECT_EQ(ad["nextDueAt"], "2020-01-01") << "a calendar date, as recorded";
  EXPECT_EQ(ad["nextDueAtHours"], 3150);
  EXPECT_EQ(ad["overdueByDate"], true);
  // The compliance date equals the completion date, which close_out sets to today.
  EXPECT_EQ(ad["compliedAt"], today());
  EXPECT_EQ(ad["requestId"], job);
}

// Two jobs are paid alike and one is then cancelled by the desk, so a held payment and a refunded
// one can be compared in the same ledger.
TEST(Books, HeldUntilPayoutsReadyAndARefundCarriesNoFeeAndNothingHeld) {
  Books b;
  auto desk = b.s.sign_in("dispatch@demo.test");
  // mechanic2's payouts are not ready, so card money for them is held.
  auto kept = b.working(b.mech2);
  auto refunded = b.working(b.mech2);
  for (const auto& job : {kept, refunded}) {
    ASSERT_EQ(b.s.call("POST", "/api/v1/jobs/" + job + "/close-out", b.mech2, Books::close_out("450")).status, 201);
    b.pay(job);
  }
  auto ledger = b.get("/me/earnings/ledger", b.mech2);
  // Of 45000 cents the fee is 4500, a tenth, which leaves 40500 net. All of the net is held while
  // payouts are not ready.
  EXPECT_EQ(Books::line_of(ledger, kept)["heldCents"], 40500) << ledger.dump();
  EXPECT_EQ(Books::line_of(ledger, kept)["feeCents"], 4500);
  EXPECT_EQ(Books::line_of(ledger, kept)["netCents"], 40500);

  // The job is closed out and paid by now, so cancelling it has to give the money back; the ledger
  // is fetched again to see that.
  auto cancel = b.s.call("POST", "/api/v1/admin/jobs/" + refunded + "/status", desk,
                         json{{"status", "CANCELLED"}, {"note", "Work disputed"}});
  ASSERT_EQ(cancel.status, 200) << cancel.body.dump();
  ledger = b.get("/me/earnings/ledger", b.mech2);
  auto gone = Books::line_of(ledger, refunded);
  EXPECT_EQ(gone["feeCents"], 0) << "no fee on a refunded payment";
  EXPECT_EQ(gone["heldCents"], 0) << "nothing held of money given back";
  EXPECT_EQ(gone["grossCents"], 45000) << "the work still counts";
  EXPECT_EQ(ledger["totals"]["jobsRefunded"], 1);
  std::int64_t held = 0;
  for (const auto& l : ledger["lines"]) held += l["heldCents"].get<std::int64_t>();
  EXPECT_EQ(ledger["totals"]["heldCents"], held);
  // A lower bound, since the demo data can hold money for this mechanic besides the 40500 of the
  // kept job.
  EXPECT_GE(held, 40500);
  auto spend = b.get("/me/spend/ledger", b.op);
  // A missing line would read as null here as well; the status check after it shows that the line
  // is there.
  EXPECT_TRUE(Books::line_of(spend, refunded)["paidCents"].is_null());
  EXPECT_EQ(Books::line_of(spend, refunded)["paymentStatus"], "REFUNDED");

  {
    // Payouts become ready in one transaction that releases what was held.
    std::string error;
    // Opens the running server's own database file from the test process. The block closes this
    // connection before the ledger is read again over HTTP.
    auto store = db::Conn::open(b.s.db_path(), error);
    db::Tx tx(*store, db::Tx::Kind::Immediate);
    store->exec(
        "UPDATE mechanics SET payouts = 'ready' WHERE user_id = (SELECT id FROM users WHERE email = "
        "'mechanic2@demo.test')");
    auto id = store->prepare("SELECT id FROM users WHERE email = 'mechanic2@demo.test'");
    ASSERT_TRUE(id.step());
    // Calls the release step directly, without the payout page. The count may exceed 1 because
    // other held payments of the mechanic go out with it.
    EXPECT_GE(payments::store::release_held(*store, id.i64(0), clock::now_iso()), 1);
    tx.commit();
  }
  ledger = b.get("/me/earnings/ledger", b.mech2);
  EXPECT_EQ(Books::line_of(ledger, kept)["heldCents"], 0);
  EXPECT_EQ(ledger["totals"]["heldCents"], 0);
}

// Card money held for a mechanic whose payouts are not set up goes out when they complete the
// payout page, and only then: "Finish later", an expired link or a spent one releases nothing.
TEST(Books, HeldMoneyIsReleasedByCompletingThePayoutPageOnly) {
  // The three outcomes run in order on one held payment; the successful one comes last because it
  // ends the holding that the others must leave alone.
  Books b;
  auto job = b.working(b.mech2);
  ASSERT_EQ(b.s.call("POST", "/api/v1/jobs/" + job + "/close-out", b.mech2, Books::close_out("450")).status, 201);
  b.pay(job);
  // Both helpers fetch afresh at each call, so the same expression can be compared before and
  // after a decision.
  auto line = [&] { return Books::line_of(b.get("/me/earnings/ledger", b.mech2), job); };
  auto payouts = [&] { return b.get("/me", b.mech2)["mechanic"]["payouts"]; };
  ASSERT_EQ(line()["heldCents"], 40500);
  // Each call asks the server for a link and keeps the path alone, to be posted to the test's own
  // port.
  auto new_link = [&] {
    auto answer = b.s.call("POST", "/api/v1/me/payouts", b.mech2);
    auto address = answer.data()["url"].get<std::string>();
    return address.substr(address.find("/payouts/"));
  };
  // Posts without a token, as the hosted page would; -1 stands for no reply and so matches no
  // expected status.
  auto decide = [&](const std::string& path, const std::string& decision) {
    httplib::Client c("127.0.0.1", b.s.port());
    auto res = c.Post(path, "decision=" + decision, "application/x-www-form-urlencoded");
    return res ? res->status : -1;
  };

  ASSERT_EQ(decide(new_link(), "later"), 200);
  EXPECT_EQ(payouts(), "incomplete");
  EXPECT_EQ(line()["heldCents"], 40500) << "finishing later releases nothing";

  // Made before the update below, which moves its expiry into the past; the test need not wait for
  // a real one.
  auto stale = new_link();
  {
    std::string error;
    // The condition touches unspent links alone. The connection is a temporary and closes at the
    // end of this statement.
    db::Conn::open(b.s.db_path(), error)
        ->exec("UPDATE hosted_links SET expires_at = '2000-01-01T00:00:00.000Z' WHERE used_at IS NULL");
  }
  // 410 says that the link existed but can no longer be used.
  EXPECT_EQ(decide(stale, "complete"), 410);
  EXPECT_EQ(payouts(), "incomplete");
  EXPECT_EQ(line()["heldCents"], 40500) << "an expired link releases nothing";

  // Must be made after the update, which would have expired it too.
  auto fresh = new_link();
  ASSERT_EQ(decide(fresh, "complete"), 200);
  EXPECT_EQ(payouts(), "ready");
  auto released = line();
  EXPECT_EQ(released["heldCents"], 0) << released.dump();
  // Net stays at 45000 - 4500 = 40500 through the release; it is the held part that falls to 0.
  EXPECT_EQ(released["netCents"], 40500) << "released to the mechanic, not lost";
  EXPECT_EQ(b.get("/me/earnings/ledger", b.mech2)["totals"]["heldCents"], 0) << "the demo's held payment too";
  // A spent link refuses the other decision as well, so "later" cannot turn ready payouts back to
  // incomplete.
  EXPECT_EQ(decide(fresh, "later"), 410) << "a link is good once";
  EXPECT_EQ(payouts(), "ready");
}

// Checks the separation twice: by role, on each address, and by owner, on one aircraft that two
// operators have posted.
TEST(Books, EachRoleReadsOnlyItsOwnBooks) {
  Books b;
  auto ops2 = b.s.sign_in("ops2@demo.test");
  // A signed-in account of the wrong role gets 403. An empty token makes the harness send no
  // Authorization header, which gives 401.
  for (const char* path : {"/me/earnings", "/me/earnings/ledger", "/me/earnings/csv"}) {
    EXPECT_EQ(b.s.call("GET", std::string("/api/v1") + path, b.op).status, 403) << path;
    EXPECT_EQ(b.s.call("GET", std::string("/api/v1") + path, "").status, 401) << path;
  }
  for (const char* path : {"/me/spend", "/me/spend/ledger", "/me/spend/csv", "/me/aircraft"}) {
    EXPECT_EQ(b.s.call("GET", std::string("/api/v1") + path, b.mech).status, 403) << path;
    EXPECT_EQ(b.s.call("GET", std::string("/api/v1") + path, "").status, 401) << path;
  }
  // A tail that changes hands shows nothing of what the earlier owner recorded on it.
  auto posting = a_posting();
  posting["tailNumber"] = "N17KD";
  posting["contactEmail"] = "ops2@demo.test";
  // The second operator's posting is the one job they may see on this tail.
  ASSERT_EQ(b.s.call("POST", "/api/v1/jobs", ops2, posting).status, 201);
  auto theirs = Books::aircraft_of(b.get("/me/aircraft", ops2), "N17KD");
  ASSERT_TRUE(theirs.is_object());
  EXPECT_EQ(theirs["jobs"], 1);
  EXPECT_EQ(theirs["totalCents"], 0);
  EXPECT_TRUE(theirs["upcomingAds"].empty());
  EXPECT_TRUE(theirs["latestTimeInService"].is_null());
  // A posting without a completion record is no ledger line, so the count stays at 0.
  EXPECT_EQ(b.get("/me/spend/ledger", ops2)["totals"]["lines"], 0);
}

// First a directive with unusable hours is refused, then one that the demo already holds is
// recorded again on a newer job.
TEST(Books, NextDueHoursAreANumberAndTheLastRecordingOfADirectiveStands) {
  Books b;
  auto job = b.working(b.mech);
  auto wordy = json::array({json{{"adNumber", "2023-05-11"}, {"recurring", true}, {"nextDueAtHours", "100 hours"}}});
  // The whole close-out is refused, and the error names the field that caused it.
  auto refused = b.s.call("POST", "/api/v1/jobs/" + job + "/close-out", b.mech, Books::close_out("100", wordy));
  EXPECT_EQ(refused.status, 422);
  EXPECT_TRUE(refused.body["error"]["details"].contains("adCompliance")) << refused.body.dump();
  // The demo's Caravan N620AK has this directive overdue by date; recording it again on a later job replaces it.
  auto posting = a_posting();
  posting["tailNumber"] = "N620AK";
  auto later = b.working(b.mech, posting);
  // Here the hours go as a JSON number, where the first test sent text; 3300.25 comes back rounded
  // to one decimal as 3300.3.
  auto again = json::array({json{
      {"adNumber", "2020-18-03"}, {"recurring", true}, {"nextDueAt", "2999-01-01"}, {"nextDueAtHours", 3300.25}}});
  ASSERT_EQ(b.s.call("POST", "/api/v1/jobs/" + later + "/close-out", b.mech, Books::close_out("100", again)).status,
            201);
  auto plane = Books::aircraft_of(b.get("/me/aircraft", b.op), "N620AK");
  // Counting matters: without it the checks in the loop would pass unseen if the directive were
  // absent, and a second entry would go unnoticed.
  int seen = 0;
  for (const auto& ad : plane["upcomingAds"])
    if (ad["adNumber"] == "2020-18-03") {
      ++seen;
      EXPECT_EQ(ad["overdueByDate"], false);
      EXPECT_EQ(ad["requestId"], later);
      EXPECT_DOUBLE_EQ(ad["nextDueAtHours"].get<double>(), 3300.3);
    }
  EXPECT_EQ(seen, 1) << plane.dump();
}

// The CSV files as a spreadsheet reads them: parsed by Python's csv module.
struct Parsed {
  std::vector<std::vector<std::string>> rows;
};

// Writes the text to a file, has Python turn it into JSON and reads that back as rows of cells.
// The folder goes into a shell command unquoted, so its path must be a single plain word.
Parsed parse_csv(const std::string& text, const std::string& dir) {
  auto in = dir + "/export.csv", out = dir + "/export.json";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it. Binary mode keeps the line ends as they are.
  std::ofstream(in, std::ios::binary) << text;
  // newline='' keeps CR and LF inside cells, utf-8-sig drops the byte-order mark so that the first
  // heading reads Date, and strict=True turns malformed quoting into an error.
  auto cmd =
      "python3 -c \"import csv, json, sys; "
      "f = open(sys.argv[1], newline='', encoding='utf-8-sig'); "
      "json.dump(list(csv.reader(f, strict=True)), open(sys.argv[2], 'w'))\" " +
      in + " " + out;
  // A failed parse gives no rows, which the caller's row count then reports together with the
  // text.
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream res(out);
  return {json::parse(res).get<std::vector<std::vector<std::string>>>()};
}

// Rounds because the product can fall just short: 1.15 * 100 is slightly under 115 in a double and
// would be cut to 114. An empty cell counts as 0.
std::int64_t cents(const std::string& amount) { return amount.empty() ? 0 : std::llround(std::stod(amount) * 100); }

// Seeds one finished job for each awkward text, downloads both CSV files, and compares their cells
// with the seeded texts and their sums with the ledger totals.
TEST(Books, CsvFilesQuoteEveryCellNeutraliseFormulasAndAddUpToTheLedger) {
  // Text typed by the other side, with every start a spreadsheet would run and every character
  // RFC 4180 quotes.
  const std::vector<std::string> hostile = {"=HYPERLINK(\"http://x\")",
                                            "+1+1",
                                            "-2+3",
                                            "@SUM(A1)",
                                            "\tTAB",
                                            "\rCR",
                                            "Comma, Inc.",
                                            "Say \"hi\"",
                                            "Two\nlines"};
  // The keys "o" and "m" tie the jobs below to these accounts. The passwords equal sign_in's
  // default, and the mechanic's name is itself a formula, for the operator's file.
  json users = json::array(
      {json{{"key", "o"},
            {"email", "books-op@test.test"},
            {"fullName", "Books Operator"},
            {"role", "OPERATOR"},
            {"password", "demo-password-1!"}},
       json{{"key", "m"},
            {"email", "books-mech@test.test"},
            {"fullName", "=cmd|' /C calc'!A0"},
            {"role", "MECHANIC"},
            {"password", "demo-password-1!"},
            {"mechanic", {{"certificateNumber", "A1234567"}, {"homeBaseAirport", "KAPA"}, {"payouts", "ready"}}}}});
  json jobs = json::array();
  // Costs differ from row to row: job 0 has 12345 + 55 = 12400 cents, job 1 has 12346 and no
  // parts. Jobs 0, 3 and 6 are paid, so some rows carry a fee and others do not.
  for (size_t i = 0; i < hostile.size(); ++i)
    jobs.push_back({{"operator", "o"},
                    {"mechanic", "m"},
                    {"tail", i == 0 ? "-N1" : "N" + std::to_string(100 + i)},
                    {"airport", "KAPA"},
                    {"aircraft", "Cessna 172"},
                    {"issue", "x"},
                    {"contactName", "c"},
                    {"contactPhone", "1"},
                    {"contactEmail", "c@test.test"},
                    {"operatorName", hostile[i]},
                    {"status", "COMPLETE"},
                    {"closedOut", true},
                    {"postedMinutesAgo", 1000 + i},
                    {"budgetCents", 10000 + static_cast<int>(i) * 101},
                    {"paymentStatus", i % 3 == 0 ? "PAID" : "UNPAID"},
                    {"records", json::array({json{{"minutesAgo", 500 + i},
                                                  {"summary", "Work"},
                                                  {"labourCents", 12345 + i},
                                                  {"partsCents", i == 1 ? 0 : 55}}})}});
  auto dir = std::filesystem::temp_directory_path() / ("umbra-books-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto seed = (dir / "seed.json").string();
  std::ofstream(seed) << json{{"users", users}, {"jobs", jobs}}.dump();
  // These arguments replace the default "--demo", so the ledgers hold the seeded jobs alone and
  // the row count below can be exact.
  Server s({"--seed", seed});
  auto op = s.sign_in("books-op@test.test"), mech = s.sign_in("books-mech@test.test");

  // The mechanic's token reads the earnings file and the operator's the spend file; each goes
  // through the same checks of form.
  for (const auto& [token, which] : {std::pair{mech, std::string("earnings")}, std::pair{op, std::string("spend")}}) {
    auto file = s.call("GET", "/api/v1/me/" + which + "/csv", token).data();
    auto text = file["csv"].get<std::string>();
    EXPECT_EQ(file["filename"], "umbra-" + which + "-" + today() + ".csv");
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF\"Date\",", 0), 0u) << "a byte-order mark, then quoted cells";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Looks at each LF without a CR before it. The one inside "Two\nlines" follows a letter and
    // passes, while a row ended by a quote and a bare LF would fail. The text starts with other
    // bytes, so at - 1 stays in range.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      if (text[at - 1] != '\r') {
        EXPECT_NE(text[at - 1], '"') << "a line ends in CRLF; a bare LF only inside a cell";
      }
    auto parsed = parse_csv(text, dir.string());
    // Nine jobs and the heading make ten rows; a line break inside a cell must not split its row.
    ASSERT_EQ(parsed.rows.size(), hostile.size() + 1) << text;
    auto ledger = s.call("GET", "/api/v1/me/" + which + "/ledger", token).data();
    const auto& head = parsed.rows[0];
    // Finds columns by heading, so their order may change. The name must be one of the headings,
    // since the result is used as an index unchecked.
    auto col = [&](const std::string& name) { return std::find(head.begin(), head.end(), name) - head.begin(); };
    std::set<std::string> texts;
    std::int64_t sum = 0, fees = 0;
    for (size_t r = 1; r < parsed.rows.size(); ++r) {
      const auto& row = parsed.rows[r];
      ASSERT_EQ(row.size(), head.size());
      for (const auto& cell : row) {
        // The minus is left out of this set because fee amounts rightly begin with one; the Tail
        // check below covers it for typed text.
        ASSERT_FALSE(cell.empty() ? false : std::string("=+@\t\r").find(cell[0]) != std::string::npos) << cell;
        texts.insert(cell);
      }
      EXPECT_NE(row[col("Tail")], "-N1") << "a leading minus in typed text is neutralised";
      if (which == "earnings") {
        sum += cents(row[col("Gross")]);
        fees += cents(row[col("Platform fee")]);
        EXPECT_NE(row[col("Gross")].find('.'), std::string::npos) << "a plain decimal";
      } else {
        sum += cents(row[col("Job total")]);
        // All jobs have the same mechanic, so each row must show that name with an apostrophe in
        // front.
        EXPECT_EQ(row[col("Mechanic")], "'=cmd|' /C calc'!A0");
      }
    }
    if (which == "earnings") {
      // The operator names are looked for in the mechanic's file, where they are the other side's
      // text.
      for (const auto& h : hostile) {
        // Works out the expected cell: "+1+1" becomes "'+1+1", while "Comma, Inc." must come back
        // unchanged.
        bool runs = std::string("=+-@\t\r").find(h[0]) != std::string::npos;
        EXPECT_TRUE(texts.contains(runs ? "'" + h : h)) << "kept readable: " << h;
      }
      EXPECT_EQ(sum, ledger["totals"]["grossCents"]);
      // The file shows fees as deductions and the ledger as positive amounts, hence the sign
      // change. std::stod would throw on a typographic minus.
      EXPECT_EQ(-fees, ledger["totals"]["feeCents"]) << "fees are written with an ASCII minus";
      // Keeps the comparison above from passing on two zeros.
      EXPECT_GT(ledger["totals"]["feeCents"].get<int>(), 0);
    } else {
      EXPECT_EQ(sum, ledger["totals"]["recordedCents"]);
    }
  }
  std::filesystem::remove_all(dir);
}

// Closes a job with tomorrow's date, so that the work date and the day of recording differ and the
// file shows which one it uses.
TEST(Books, TheCsvDateIsTheWorkDateTheMechanicRecorded) {
  Books b;
  auto job = b.working(b.mech);
  // The mechanic's calendar may be a day ahead of UTC (New Year's Eve in Sydney, say).
  auto tomorrow = day_after(today());
  // A completion date one day ahead must be accepted, or there would be no row to look for.
  ASSERT_EQ(
      b.s.call("POST", "/api/v1/jobs/" + job + "/close-out", b.mech, Books::close_out("120", json::array(), tomorrow))
          .status,
      201);
  auto text = b.get("/me/earnings/csv", b.mech)["csv"].get<std::string>();
  // Date and job id are searched as neighbouring quoted cells, so the date has to stand in this
  // job's row and not in another.
  EXPECT_NE(text.find("\"" + tomorrow + "\",\"" + job + "\""), std::string::npos) << text;
}

}  // namespace
}  // namespace umbra::test
