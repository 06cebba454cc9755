// The desk's mechanic roster against the real service: a suspension that stops work everywhere a
// mechanic takes it, decisions raced by two dispatchers, the airmen register import that refuses a
// damaged file, and the roster's search.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

#include "demo.hpp"

namespace umbra::test {
namespace {

// Drives the running service over HTTP as the signed-in dispatcher and as mechanics, then reads
// the results back through the admin overview and the audit trail. Each test builds its own
// fixture, and the helpers here turn a search word into a roster row or id, send staff actions
// about that id and count the audit rows they leave. The import test path is two steps in a fixed
// order: write the CSV under the server's directory, then call the import route. Statuses show
// whether a request was taken, and the trail counts show that refused ones left nothing behind.
struct Roster : DemoServer {
  // The base class is constructed before this member, so its server can already answer this
  // sign-in.
  std::string staff = s.sign_in("dispatch@demo.test");

  // The query goes onto the path as it is, so callers supply the leading question mark and
  // percent-encode the values themselves.
  json overview(const std::string& query = "") const {
    return s.call("GET", "/api/v1/admin/overview" + query, staff).data();
  }
  json roster(const std::string& query) const { return overview(query)["roster"]; }
  // The roster row of the one mechanic the search finds in every tab.
  json row(const std::string& search) const {
    // Both no match and several matches give null, so a search word that fits two mechanics never
    // silently picks one of them.
    auto rows = roster("?tab=all&search=" + search)["rows"];
    return rows.size() == 1 ? rows[0] : json(nullptr);
  }
  // An ambiguous or unknown search gives an empty id, which is why tests check it before building
  // paths from it.
  std::string id(const std::string& search) const {
    auto r = row(search);
    return r.is_null() ? std::string() : r["id"].get<std::string>();
  }
  Answer act(const std::string& method, const std::string& mechanic, const std::string& what, const json& body) const {
    return s.call(method, "/api/v1/admin/mechanics/" + mechanic + "/" + what, staff, body);
  }
  size_t trail_size(const std::string& mechanic) const {
    return s.call("GET", "/api/v1/admin/audit?type=MECHANIC&target=" + mechanic, staff).data()["rows"].size();
  }
  // Job ids are gathered in a set, so two alerts for one job count once and the order of the list
  // does not matter.
  std::set<std::string> alerted(const std::string& token, const std::string& since) const {
    std::set<std::string> jobs;
    // Copied into a local before the loop: ranging directly over part of the temporary answer
    // would, before C++23, read an object already destroyed.
    auto alerts = s.call("GET", "/api/v1/me/alerts?since=" + since, token).data()["alerts"];
    for (const auto& a : alerts) jobs.insert(a["jobId"].get<std::string>());
    return jobs;
  }
  Answer import() const { return s.call("POST", "/api/v1/admin/config/faa", staff, json::object()); }
  void write_register(const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(s.dir()) / "data" / "faa");
    // The unnamed stream is flushed and closed at the end of this statement, so a following import
    // finds the complete file. Binary mode keeps line ends and odd bytes exactly as the test gives
    // them.
    std::ofstream(std::filesystem::path(s.dir()) / "data" / "faa" / "airmen.csv", std::ios::binary) << text;
  }
};

TEST(Roster, ASuspendedMechanicIsRefusedEverywhereUntilTheSuspensionIsLifted) {
  Roster d;
  auto rafael = d.id("Rafael");
  ASSERT_FALSE(rafael.empty());
  // The cursor is taken before either job is posted, so both fall after it. The same value is
  // reused below, which makes the three alert readings comparable.
  auto since = d.s.call("GET", "/api/v1/me/alerts", d.mech).data()["now"].get<std::string>();
  auto first = d.post(a_posting("KAPA", "FIRST"));
  auto choose = d.post(a_posting("KAPA", "CHOOSE"));
  ASSERT_TRUE(d.alerted(d.mech, since).contains(first)) << "alerted before the suspension";

  EXPECT_EQ(d.act("POST", rafael, "suspension", json{{"suspend", true}, {"reason", "   "}}).status, 422)
      << "a blank reason suspends nobody";
  // Zero here makes the later counts exact: one after the suspension, two after it is lifted, with
  // the refused requests adding none.
  EXPECT_EQ(d.trail_size(rafael), 0u);
  auto suspended = d.act("POST", rafael, "suspension", json{{"suspend", true}, {"reason", "Logbook query"}});
  ASSERT_EQ(suspended.status, 204) << suspended.body;
  EXPECT_EQ(d.act("POST", rafael, "suspension", json{{"suspend", true}, {"reason", "again"}}).code(), "conflict");

  auto accept = d.s.call("POST", "/api/v1/jobs/" + first + "/acceptance", d.mech);
  EXPECT_EQ(accept.status, 403);
  EXPECT_NE(accept.body["error"]["message"].get<std::string>().find("suspended"), std::string::npos);
  EXPECT_EQ(
      d.s.call("PUT", "/api/v1/jobs/" + choose + "/responses", d.mech, json{{"etaMinutes", 30}, {"note", ""}}).status,
      403);
  // Staff cannot get round the suspension by matching the mechanic themselves.
  EXPECT_EQ(d.s.call("POST", "/api/v1/admin/jobs/" + first + "/match", d.staff, json{{"mechanicId", rafael}}).status,
            403);
  EXPECT_TRUE(d.alerted(d.mech, since).empty()) << "no new job reaches a suspended mechanic";
  auto row = d.row("Rafael");
  EXPECT_EQ(row["suspended"], true);
  EXPECT_EQ(row["suspendedReason"], "Logbook query");
  EXPECT_EQ(d.roster("?tab=suspended")["counts"]["suspended"], 2) << "with the demo's suspended mechanic";
  EXPECT_EQ(d.trail_size(rafael), 1u) << "only the suspension that happened is on the trail";

  // Lifting accepts an empty reason, unlike suspending, where blanks are refused with 422.
  EXPECT_EQ(d.act("POST", rafael, "suspension", json{{"suspend", false}, {"reason", ""}}).status, 204);
  EXPECT_EQ(d.act("POST", rafael, "suspension", json{{"suspend", false}, {"reason", ""}}).code(), "conflict");
  EXPECT_EQ(d.trail_size(rafael), 2u);
  // The old cursor lists the job again, so alerts withheld during the suspension are not lost.
  EXPECT_TRUE(d.alerted(d.mech, since).contains(choose)) << "lifting restores the alerts";
  EXPECT_EQ(
      d.s.call("PUT", "/api/v1/jobs/" + choose + "/responses", d.mech, json{{"etaMinutes", 30}, {"note", ""}}).status,
      204);
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + first + "/acceptance", d.mech).status, 200);
}

TEST(Roster, OfTwoDecisionsAtOnceExactlyOneIsAppliedAndAudited) {
  Roster d;
  auto lena = d.id("Lena");
  ASSERT_FALSE(lena.empty());
  EXPECT_EQ(d.act("POST", lena, "verification", json{{"status", "MAYBE"}}).status, 422);
  auto decide = [&](const char* status) {
    // The status is captured by copy because it is a parameter of the outer lambda, which returns
    // while the request may still be running. The fixture and the id are captured by reference and
    // outlive all three futures.
    return std::async(std::launch::async, [&, status] {
      return d.act("POST", lena, "verification", json{{"status", status}}).status;
    });
  };
  auto a = decide("VERIFIED");
  auto b = decide("VERIFIED");
  auto c = decide("REJECTED");
  // Calling get waits for each request, so nothing below reads the roster before all three have
  // been answered.
  std::multiset<int> statuses{a.get(), b.get(), c.get()};
  EXPECT_EQ(statuses.count(204), 1u);
  // Two of the three ask for the same status, yet repeating the winning decision is still a
  // conflict, not a quiet success.
  EXPECT_EQ(statuses.count(409), 2u);
  EXPECT_EQ(d.trail_size(lena), 1u);
  auto row = d.row("Lena");
  auto decided = row["verification"].get<std::string>();
  // Either decision may win the race, so the test accepts both here and lets the acceptance status
  // at the end depend on which one did.
  ASSERT_TRUE(decided == "VERIFIED" || decided == "REJECTED") << row;
  EXPECT_EQ(row["verifiedName"], "Helena Fischer");

  // The approved mechanic can take work at once; a rejected one cannot.
  auto token = d.s.sign_in("lena@demo.test");
  auto job = d.post(a_posting("KBJC"));
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + job + "/acceptance", token).status, decided == "VERIFIED" ? 200 : 403);
}

TEST(Roster, TheRegisterImportRefusesADamagedFileAndKeepsTheLastGoodOne) {
  Roster d;
  auto rafael = d.id("Rafael");
  auto priya = d.id("Priya");
  EXPECT_EQ(d.row("Rafael")["faa"]["status"], "MATCH_AP") << "the demo starts with the bundled register";
  EXPECT_EQ(d.row("Nadia")["faa"]["status"], "MATCH_NO_AP");
  EXPECT_EQ(d.overview()["faaRecheck"].size(), 1u) << "the demo's flagged mechanic";

  // A good register that has dropped Rafael flags him, and only him.
  std::string good = "certificate,name,ratings\n";
  // Forty filler rows, 5000000 to 5000039, make a register of 42 rows with the two below. Against
  // that size the one-row file further down counts as far smaller.
  for (int i = 0; i < 40; ++i) good += std::to_string(5000000 + i) + ",AIRMAN " + std::to_string(i) + ",Airframe\n";
  // The quoted ratings hold a comma, so a reader that split on every comma would see four fields
  // in this row.
  good += "3592044,PRIYA NATARAJAN,\"Airframe, Powerplant\"\n3301457,NADIA HUSSEIN,Airframe\n";
  d.write_register(good);
  auto imported = d.import();
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(imported.data()["ok"], true) << imported.body;
  auto flagged = d.overview()["faaRecheck"];
  ASSERT_EQ(flagged.size(), 2u);
  // The panel's order is not assumed; the other entry is the one flagged from the start.
  EXPECT_TRUE(flagged[0]["id"] == rafael || flagged[1]["id"] == rafael);
  EXPECT_EQ(d.row("Rafael")["faa"]["status"], "MATCH_STALE");

  // The last nine characters are "Airframe" and its line end, so the cut file stops right after
  // the comma of its final row.
  std::string cut = good.substr(0, good.size() - 9);
  std::string far_smaller = "certificate,name,ratings\n3592044,PRIYA NATARAJAN,Airframe\n";
  struct Damaged {
    const char* name;
    std::string text;
  };
  // Each case starts from the good text or a well-formed small one, so it has one main defect. The
  // explicit length of 10 keeps the two zero bytes, where a plain literal would end at the first.
  // Position 25 is just past the heading line, 24 characters and a line end.
  for (const auto& bad : std::vector<Damaged>{{"truncated", cut},
                                              {"garbled bytes", std::string("\x89PNG\r\n\x1a\n\0\0", 10) + good},
                                              {"another heading", "cert;name\n" + good.substr(25)},
                                              {"a short line", good + "5999999,NOBODY\n"},
                                              {"an open quote", good + "5999998,\"NOBODY,Airframe\n"},
                                              {"far smaller", far_smaller},
                                              {"empty", ""}}) {
    d.write_register(bad.text);
    auto refused = d.import();
    // A refused file is still a 200 answer; the refusal is in the ok field and the message.
    ASSERT_EQ(refused.status, 200) << bad.name;
    EXPECT_EQ(refused.data()["ok"], false) << bad.name;
    EXPECT_NE(refused.data()["message"].get<std::string>().find("stays in force"), std::string::npos) << bad.name;
    EXPECT_EQ(d.overview()["faaRecheck"].size(), 2u) << bad.name << ": nobody more is flagged";
    // This mechanic is listed in the good file, so a match after an empty or garbled import can
    // only come from the earlier register.
    auto check = d.act("POST", priya, "cert-check", json::object());
    EXPECT_EQ(check.data()["status"], "MATCH") << bad.name << ": the last good register answers";
  }

  // The certificate check against the register in force, and clearing a flag with a note.
  EXPECT_EQ(d.act("POST", rafael, "cert-check", json::object()).data()["status"], "NOT_FOUND");
  EXPECT_EQ(d.act("POST", d.id("Lena"), "cert-check", json::object()).data()["status"], "NOT_FOUND");
  EXPECT_EQ(d.row("Rafael")["certCheck"]["status"], "NOT_FOUND");
  // Read after the certificate checks, so any rows they wrote are already included and the
  // difference below belongs to the clearing alone.
  auto before = d.trail_size(rafael);
  EXPECT_EQ(d.act("DELETE", rafael, "faa-recheck", json{{"note", std::string(501, 'x')}}).status, 422);
  EXPECT_EQ(d.act("DELETE", rafael, "faa-recheck", json{{"note", "Airmen Inquiry lists him, A&P."}}).status, 204);
  // The conflict comes from the flag being gone already, and neither this try nor the overlong
  // note adds to the trail.
  EXPECT_EQ(d.act("DELETE", rafael, "faa-recheck", json{{"note", ""}}).code(), "conflict");
  EXPECT_EQ(d.trail_size(rafael), before + 1);
  EXPECT_EQ(d.row("Rafael")["lastNote"], "Still certificated: Airmen Inquiry lists him, A&P.");
  EXPECT_EQ(d.overview()["faaRecheck"].size(), 1u);
  // The same file is imported again, with the mechanic still absent from it, to show that only the
  // demo's own flag remains.
  d.write_register(good);
  EXPECT_EQ(d.import().data()["ok"], true);
  EXPECT_EQ(d.overview()["faaRecheck"].size(), 1u) << "a cleared flag is not raised again by the same absence";
}

TEST(Roster, AMechanicTheRegisterListsAgainLeavesTheRecheckPanel) {
  Roster d;
  auto rafael = d.id("Rafael");
  ASSERT_FALSE(rafael.empty());
  // Reads the panel afresh on each call, so it must be called again after every import.
  auto flagged = [&] {
    std::set<std::string> ids;
    auto panel = d.overview()["faaRecheck"];
    for (const auto& r : panel) ids.insert(r["id"].get<std::string>());
    return ids;
  };
  std::string without = "certificate,name,ratings\n";
  for (int i = 0; i < 40; ++i) without += std::to_string(5000000 + i) + ",AIRMAN " + std::to_string(i) + ",Airframe\n";
  without += "3592044,PRIYA NATARAJAN,\"Airframe, Powerplant\"\n3301457,NADIA HUSSEIN,Airframe\n";
  // The two files differ by this one row, so any change in the flags between imports comes from
  // it.
  std::string with = without + "3478120,RAFAEL MORENO,\"Airframe, Powerplant\"\n";

  // Dropped by one file, listed again by the next: the flag goes with the absence.
  d.write_register(without);
  ASSERT_EQ(d.import().data()["ok"], true);
  ASSERT_TRUE(flagged().contains(rafael));
  d.write_register(with);
  ASSERT_EQ(d.import().data()["ok"], true);
  EXPECT_FALSE(flagged().contains(rafael)) << "listed again, so nothing is left to re-check";
  EXPECT_EQ(d.row("Rafael")["faa"]["status"], "MATCH_AP");
  EXPECT_EQ(flagged().size(), 1u) << "only the demo's flagged mechanic, who is still not listed";

  // Dropped again later is a new absence, and flagged again.
  d.write_register(without);
  ASSERT_EQ(d.import().data()["ok"], true);
  EXPECT_TRUE(flagged().contains(rafael));
}

TEST(Roster, TheNameOnTheIdIsSentOnlyOnceTheIdCheckHasPassed) {
  Roster d;
  auto token = d.s.sign_in("mechanic3@demo.test");
  auto identity_page = [&] {
    auto url = d.s.call("POST", "/api/v1/me/identity", token).data()["url"].get<std::string>();
    // Only the path is kept, because the form is posted to the local port. If the marker is
    // missing, substr throws and the test fails here.
    return url.substr(url.find("/identity/"));
  };
  auto decide = [&](const std::string& path, const std::string& form) {
    httplib::Client c("127.0.0.1", d.s.port());
    auto res = c.Post(path, form, "application/x-www-form-urlencoded");
    // A request that got no response gives 0, which fails the comparison with 200 instead of
    // dereferencing an empty result.
    return res ? res->status : 0;
  };
  auto id_check = [&] {
    auto r = d.row("mechanic3");
    // The pair holds copies of both values, so it stays valid after the row goes out of scope.
    return std::pair{r["idCheck"]["status"], r["verifiedName"]};
  };

  auto first = identity_page();
  ASSERT_EQ(decide(first, "decision=start&idName=Jordan+A.+Ellis"), 200);
  EXPECT_EQ(id_check(), std::pair(json("PENDING"), json(nullptr))) << "a check under way has verified nothing";
  EXPECT_TRUE(d.roster("?tab=all&search=Jordan%20A.")["rows"].empty()) << "nor is a name found by it";
  ASSERT_EQ(decide(first, "decision=fail"), 200);
  EXPECT_EQ(id_check(), std::pair(json("FAILED"), json(nullptr))) << "a failed check has verified nothing";

  // The second try uses a different middle initial, so a name left over from the failed check
  // could not pass for the verified one.
  auto second = identity_page();
  ASSERT_EQ(decide(second, "decision=start&idName=Jordan+B.+Ellis"), 200);
  ASSERT_EQ(decide(second, "decision=pass"), 200);
  EXPECT_EQ(id_check(), std::pair(json("VERIFIED"), json("Jordan B. Ellis")));
}

TEST(Roster, TheTileOfMechanicsToApproveCountsTheWaitingTab) {
  Roster d;
  auto lena = d.id("Lena");
  ASSERT_FALSE(lena.empty());
  ASSERT_EQ(d.row("Lena")["verification"], "PENDING");
  ASSERT_EQ(d.act("POST", lena, "suspension", json{{"suspend", true}, {"reason", "Card photo unreadable"}}).status,
            204);
  auto o = d.overview("?tab=pending");
  // The demo starts with four waiting, and suspending one of them leaves three. The tab's count,
  // its total, the callout and the tile must all agree on it.
  EXPECT_EQ(o["roster"]["counts"]["pending"], 3) << "a suspended applicant is not in the waiting tab";
  EXPECT_EQ(o["roster"]["total"], 3);
  EXPECT_EQ(o["roster"]["pending"], 3);
  EXPECT_EQ(o["counts"]["pendingMechanics"], 3) << "the tile counts the waiting tab";
}

TEST(Roster, TheSearchTakesWildcardsLiterallyAndNormalisesCertificateNumbers) {
  Roster d;
  auto all = d.roster("?tab=all");
  ASSERT_EQ(all["total"], 11);
  EXPECT_EQ(all["counts"]["pending"], 4);
  EXPECT_EQ(all["pending"], 4);
  struct Case {
    std::string search;
    size_t found;
  };
  // Decoded, the first three are a percent sign, an underscore and a backslash; as SQL LIKE
  // wildcards the first two would match every row instead of none. The two spellings of 3478120,
  // one with a space and one with a hyphen, find both mechanics who gave that number.
  for (const auto& c : std::vector<Case>{{"%25", 0},
                                         {"_", 0},
                                         {"%5C", 0},
                                         {"rafael", 1},
                                         {"RAFAEL%20%20MORENO", 1},
                                         {"helena", 1},
                                         {"theo@demo", 1},
                                         {"3478%20120", 2},
                                         {"34-78120", 2},
                                         {"demo.test", 11}}) {
    auto r = d.roster("?tab=all&search=" + c.search);
    EXPECT_EQ(r["rows"].size(), c.found) << c.search;
    // Rows and total agree even for all 11, so the whole demo roster fits in one answer.
    EXPECT_EQ(r["total"], c.found) << c.search;
  }
  // The count leaves out the mechanic himself: two share the number, so each has one duplicate.
  EXPECT_EQ(d.row("Rafael")["duplicateCertificates"], 1) << "Sam Duarte gave the same number";
  // Sixty characters is the longest search accepted; one more is refused, not cut short.
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/overview?search=" + std::string(60, 'a'), d.staff).status, 200);
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/overview?search=" + std::string(61, 'a'), d.staff).status, 422);
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/overview?tab=everyone", d.staff).status, 422);
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/overview?r=1%20OR%201", d.staff).status, 422);
  // One search gives two different figures: the tab counts narrow to the single match, while the
  // callout stays at the four seen above.
  auto searched = d.roster("?tab=pending&search=lena");
  EXPECT_EQ(searched["counts"]["pending"], 1) << "counts answer the search";
  EXPECT_EQ(searched["pending"], 4) << "the callout counts everyone waiting";
  EXPECT_EQ(searched["search"], "lena");
}

}  // namespace
}  // namespace umbra::test
