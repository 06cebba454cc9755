// The desk's configuration against the real service: the lines and their evidence, the hand-run
// steps, e-mails that give up and their retry, the client builds in use, and the oldest build
// trusted with irreversible operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "db.hpp"
#include "demo.hpp"

namespace umbra::test {
namespace {

// An empty object rather than a default `json`, which would be null and would go out as the body
// `null`, not `{}`.
const json kEmpty = json::object();

// A file that is missing or cannot be opened reads as an empty string, so a caller searching the
// text fails on its own assertion, which prints what was read.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A demo service seen from the staff desk. The tests act through the HTTP calls here, then check
// the result twice: in the configuration the service reports, and in the rows and files it left
// behind.
struct Desk : DemoServer {
  // Initialised after the base class, so the server `s` is already running when this signs in. The
  // sign-in also opens a session, which counts among the builds in use.
  std::string staff = s.sign_in("dispatch@demo.test");

  // Arguments given here replace the default list instead of adding to it, so a test that passes a
  // flag must repeat `--demo`.
  explicit Desk(std::vector<std::string> args = {"--demo"}) : DemoServer{Server(std::move(args))} {}
  // Fetched anew on each call, so a test sees the effect of the step it has just run; a copy kept
  // in a variable does not change.
  json config() const { return s.call("GET", "/api/v1/admin/config", staff).data(); }
  Answer step(const std::string& name) const { return s.call("POST", "/api/v1/admin/config/" + name, staff, kEmpty); }
  Answer retry(const std::string& id) const {
    return s.call("POST", "/api/v1/admin/outbox/" + id + "/retry", staff, kEmpty);
  }
  // Opens the database file of the running service, so tests can read columns the API does not
  // show and move times that they could not wait for. Each call makes a new connection, which the
  // caller owns.
  std::unique_ptr<db::Conn> db() const {
    std::string error;
    return db::Conn::open(s.db_path(), error);
  }
  // The first column of the first row, as text. No row and a NULL both come back empty, so tests
  // first make sure the id they look up is not empty and then read "" as NULL.
  std::string one(const std::string& sql) const {
    auto st = db()->prepare(sql);
    return st.step() && !st.null(0) ? st.text(0) : std::string();
  }
  // The temporary connection lives until the end of the full expression, so the statement has run
  // before it closes.
  void sql(const std::string& text) const { db()->exec(text.c_str()); }
  // Finds a line by its key. An unknown key gives a null `json`, whose `["state"]` is null too, so
  // a comparison with a state name fails instead of matching.
  json line(const std::string& key) const {
    // Held in a local because the loop walks a reference into it. Before C++23, a range-for over
    // `config()["lines"]` would leave that reference pointing into a destroyed temporary.
    auto c = config();
    for (const auto& l : c["lines"])
      if (l["key"] == key) return l;
    return nullptr;
  }
  // Message files the drain wrote for one outbox mail.
  int files_for(const std::string& id) const {
    int n = 0;
    auto dir = std::filesystem::path(s.dir()) / "data" / "mail";
    char suffix[32];
    // The id is padded to six digits, not cut to them: 42 gives `-000042.eml`, and 1234567 keeps
    // all seven. The leading dash stops a longer number that ends in the same digits from
    // matching.
    std::snprintf(suffix, sizeof suffix, "-%06d.eml", std::stoi(id));
    // Iterating a folder that does not exist would throw; here a missing folder means that no mail
    // was written.
    if (std::filesystem::exists(dir))
      for (const auto& f : std::filesystem::directory_iterator(dir))
        if (f.path().filename().string().ends_with(suffix)) ++n;
    return n;
  }
};

// The targets the Makefile at the top of the source tree defines.
std::set<std::string> make_targets() {
  std::set<std::string> out;
  std::istringstream lines(read_text(std::filesystem::path(UMBRA_SOURCE_DIR) / "Makefile"));
  // Matched against one line at a time, so `^` is the start of a line: `build: deps` gives
  // `build`, while an indented recipe line or `.PHONY:` gives nothing.
  static const std::regex target(R"(^([A-Za-z0-9_-]+):)");
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, target)) out.insert(m[1]);
  return out;
}

TEST(Config, SetUpStepsNameCommandsAndFilesThatExist) {
  // Without a tile set the tiles line says how to make one.
  auto no_tiles = std::filesystem::temp_directory_path() / ("umbra-no-tiles-" + std::to_string(::getpid()));
  // The process id in the name keeps test processes running side by side from sharing, and
  // removing, one folder.
  std::filesystem::create_directories(no_tiles);
  ::setenv("UMBRA_TILES_DIR", no_tiles.c_str(), 1);
  // Started while the variable is set, and the variable is cleared straight afterwards so that
  // servers started later in this process do not get it.
  Desk d;
  ::unsetenv("UMBRA_TILES_DIR");
  std::filesystem::remove_all(no_tiles);
  ASSERT_EQ(d.line("tiles")["state"], "not_configured");

  auto targets = make_targets();
  // Without this, an unread Makefile would show up only as a confusing failure for each command
  // named.
  ASSERT_TRUE(targets.contains("build")) << "the Makefile was read";
  // Takes a command only when it stands in backquotes, so ordinary prose containing the word
  // "make" is not mistaken for one.
  static const std::regex make(R"(`make ([A-Za-z0-9_-]+)`)");
  // The last character may not be a dot or a slash, so punctuation ending a sentence is left out:
  // `tools/a/b.sh.` backtracks to `tools/a/b.sh`.
  static const std::regex tool(R"(tools/[A-Za-z0-9_./-]*[A-Za-z0-9_-])");
  int commands = 0;
  int files = 0;
  auto lines = d.config()["lines"];
  for (const auto& l : lines) {
    if (l["setup"].is_null()) continue;
    for (const auto& step : l["setup"]["steps"]) {
      // A named copy, because the regex iterators below point into this string for as long as they
      // run.
      auto text = step.get<std::string>();
      for (std::sregex_iterator m(text.begin(), text.end(), make), end; m != end; ++m, ++commands)
        EXPECT_TRUE(targets.contains((*m)[1])) << l["key"] << ": " << text;
      for (std::sregex_iterator m(text.begin(), text.end(), tool), end; m != end; ++m, ++files)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(UMBRA_SOURCE_DIR) / m->str()))
            << l["key"] << ": " << text;
    }
  }
  // Counts the matches, as the loops above would pass without checking anything if no step named a
  // command or a file.
  EXPECT_GT(commands, 0) << "the tiles line names the command that builds them";
  EXPECT_GT(files, 0) << "the update feed's steps name the release tools";
}

TEST(Config, EveryLineIsDecidedFromEvidenceAndTheSummaryAddsUp) {
  Desk d;
  auto c = d.config();
  std::set<std::string> keys;
  std::int64_t working = 0;
  for (const auto& l : c["lines"]) {
    keys.insert(l["key"].get<std::string>());
    auto state = l["state"].get<std::string>();
    EXPECT_TRUE(state == "ok" || state == "not_configured") << "the demo has nothing broken: " << l;
    EXPECT_FALSE(l["detail"].get<std::string>().empty()) << l;
    // A line either works and has no setup, or has steps that say how to set it up.
    if (state == "ok") {
      ++working;
      EXPECT_TRUE(l["setup"].is_null()) << l;
    } else {
      EXPECT_FALSE(l["setup"]["steps"].empty()) << l;
    }
  }
  for (const auto* k : {"email", "faa", "airports", "payments", "photos", "tiles", "alerting"})
    EXPECT_TRUE(keys.contains(k)) << k;
  // Payments and tiles are left out here: they must be listed, but either state is accepted for
  // them.
  for (const auto* k : {"email", "faa", "airports", "photos", "alerting"})
    EXPECT_EQ(d.line(k)["state"], "ok") << "this system has " << k << " and uses it";
  const auto& s = c["summary"];
  EXPECT_EQ(s["total"], c["lines"].size());
  EXPECT_EQ(s["working"], working);
  EXPECT_EQ(s["broken"], 0);
  // With nothing broken, these three counts must add up to the total.
  EXPECT_EQ(s["working"].get<int>() + s["toDo"].get<int>() + s["onPurpose"].get<int>(), s["total"].get<int>());
  EXPECT_EQ(c["minimumVersion"], nullptr);

  // The overview's problems are the same lines.
  auto status = d.s.call("GET", "/api/v1/admin/overview", d.staff).data()["status"]["lines"];
  // An assertion that stops the test, since the loop after it uses one index for both lists.
  ASSERT_EQ(status.size(), c["lines"].size());
  for (size_t i = 0; i < status.size(); ++i) EXPECT_EQ(status[i]["state"], c["lines"][i]["state"]);

  // Staff only: the owner too, nobody else.
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/config", d.s.sign_in("owner@demo.test")).status, 200);
  // Other accounts get the same answer as for something that does not exist, not one saying that
  // they lack permission.
  for (const auto& token : {d.op, d.mech}) {
    EXPECT_EQ(d.s.call("GET", "/api/v1/admin/config", token).code(), "not_found");
    for (const auto* step : {"airports", "faa", "alert", "drain"})
      EXPECT_EQ(d.s.call("POST", std::string("/api/v1/admin/config/") + step, token, kEmpty).code(), "not_found");
    EXPECT_EQ(d.s.call("POST", "/api/v1/admin/outbox/1/retry", token, kEmpty).code(), "not_found");
  }
}

TEST(Config, HandRunStepsDoTheirWorkAndLeaveAnAuditRow) {
  Desk d;
  auto airports = d.step("airports");
  ASSERT_EQ(airports.status, 200) << airports.body;
  EXPECT_EQ(airports.data()["ok"], true);
  EXPECT_NE(airports.data()["message"].get<std::string>().find("1,432 airports"), std::string::npos) << airports.data();
  EXPECT_NE(d.line("airports")["detail"].get<std::string>().find("last read"), std::string::npos);

  auto alert = d.step("alert");
  EXPECT_EQ(alert.data()["ok"], true) << alert.body;
  // Read as soon as the step has answered, so the alert must be in the file before the reply is
  // sent.
  auto written = read_text(std::filesystem::path(d.s.dir()) / "data" / "alerts" / "alerts.log");
  EXPECT_NE(written.find("\"title\":\"Test alert\""), std::string::npos) << written;
  EXPECT_NE(d.line("alerting")["detail"].get<std::string>().find("Test alert"), std::string::npos);

  auto drain = d.step("drain");
  EXPECT_EQ(drain.data()["ok"], true) << drain.body;
  EXPECT_FALSE(drain.data()["message"].get<std::string>().empty());

  std::set<std::string> labels;
  auto trail = d.s.call("GET", "/api/v1/admin/audit?type=SERVICE", d.staff).data();
  for (const auto& row : trail["rows"]) labels.insert(row["label"].get<std::string>());
  // Comparing whole sets fails on a missing label and on an unexpected one; a label repeated over
  // several rows counts once.
  EXPECT_EQ(labels, (std::set<std::string>{"Imported every airport", "Sent a test alert", "Ran the mail drain"}));
}

TEST(Config, AMailToTheFailingDomainIsTriedOnTheScheduleThenGivesUp) {
  Desk d;
  ASSERT_EQ(d.s.call("POST", "/api/v1/auth/signup", "",
                     json{{"fullName", "Pat Fails"},
                          {"email", "pat@fail.test"},
                          {"password", "a-long-password!"},
                          {"deviceLabel", "test"}})
                .status,
            201);
  auto id = d.one("SELECT id FROM outbox WHERE to_email = 'pat@fail.test'");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(d.one("SELECT kind FROM outbox WHERE id = " + id), "email confirmation");
  auto where = " FROM outbox WHERE id = " + id;

  d.step("drain");
  EXPECT_EQ(d.one("SELECT attempts" + where), "1") << "one try, then it waits for the schedule";
  EXPECT_NE(d.one("SELECT last_error" + where).find("fail.test"), std::string::npos);
  // `julianday` counts in days, so the difference is multiplied by 86400. Rounding comes before
  // the cast because a floating-point 59.9999 would otherwise be cut to 59.
  EXPECT_EQ(
      d.one("SELECT CAST(ROUND((julianday(not_before) - julianday(last_attempt_at)) * 86400) AS INTEGER)" + where),
      "60")
      << "the first retry is a minute later";
  EXPECT_EQ(d.one("SELECT gave_up_at" + where), "");
  d.step("drain");
  EXPECT_EQ(d.one("SELECT attempts" + where), "1") << "not tried again before its time";

  // One try has been made, so four more rounds reach the fifth and last. The bound of ten ends the
  // loop if the mail never gives up.
  for (int i = 0; i < 10 && d.one("SELECT gave_up_at" + where).empty(); ++i) {
    // Moves the next try into the past, so the drain takes the mail now instead of after the real
    // wait.
    d.sql("UPDATE outbox SET not_before = '2000-01-01T00:00:00.000Z' WHERE id = " + id);
    d.step("drain");
  }
  EXPECT_EQ(d.one("SELECT attempts" + where), "5");
  EXPECT_FALSE(d.one("SELECT gave_up_at" + where).empty());
  EXPECT_EQ(d.one("SELECT sent_at" + where), "");
  EXPECT_EQ(d.files_for(id), 0);

  json letter;
  auto c = d.config();
  for (const auto& l : c["deadLetters"])
    if (l["id"] == id) letter = l;
  // `letter` stays null unless the loop found the id, so this also proves that the mail is listed.
  ASSERT_TRUE(letter.is_object());
  EXPECT_EQ(letter["recipient"], "pat@fail.test");
  EXPECT_EQ(letter["kind"], "email confirmation");
  EXPECT_EQ(letter["attempts"], 5);
  EXPECT_EQ(letter["subject"], "Confirm your email for Umbra Vazovodo");
  EXPECT_NE(letter["lastError"].get<std::string>().find("550"), std::string::npos);
  EXPECT_EQ(d.line("email")["state"], "degraded") << "a mail gave up in the last day";
  auto alerts = read_text(std::filesystem::path(d.s.dir()) / "data" / "alerts" / "alerts.log");
  EXPECT_NE(alerts.find("pat@fail.test"), std::string::npos) << "giving up raises an alert";
}

TEST(Config, ARetriedMailIsRevivedOnceAndSentOnce) {
  Desk d;
  // The demo's dead letter, to the failing domain, is listed with what went wrong.
  auto dead = d.config()["deadLetters"];
  // Checked before the insert below, which adds a second mail that has given up.
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0]["recipient"], "hangar.desk@fail.test");
  EXPECT_EQ(dead[0]["attempts"], 5);

  // A mail that has already given up, but to an address outside the failing domain, so that once
  // revived it can be sent.
  d.sql(
      "INSERT INTO outbox (kind, to_email, subject, body, created_at, attempts, last_error, gave_up_at) VALUES "
      "('password reset', 'lee@mechanics.test', 'Set a new password', 'Open the link.', "
      "'2026-01-01T00:00:00.000Z', 5, '421 try later', '2026-01-01T02:00:00.000Z')");
  auto id = d.one("SELECT id FROM outbox WHERE to_email = 'lee@mechanics.test'");
  auto where = " FROM outbox WHERE id = " + id;

  EXPECT_EQ(d.retry(id).data(), (json{{"revived", true}}));
  EXPECT_EQ(d.retry(id).data(), (json{{"revived", false}})) << "already back in the queue, or sent";
  // Stops at the first drain after which the mail is marked as sent.
  for (int i = 0; i < 5 && d.one("SELECT sent_at" + where).empty(); ++i) d.step("drain");
  EXPECT_FALSE(d.one("SELECT sent_at" + where).empty());
  // One, not six: reviving a mail starts its count of tries again.
  EXPECT_EQ(d.one("SELECT attempts" + where), "1");
  EXPECT_EQ(d.files_for(id), 1);
  EXPECT_EQ(d.retry(id).data(), (json{{"revived", false}})) << "a mail sent is never sent again";
  d.step("drain");
  EXPECT_EQ(d.files_for(id), 1);
  // Three retries have been asked for by now, and two of them changed nothing.
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/audit?type=EMAIL&target=" + id, d.staff).data()["rows"].size(), 1u)
      << "only the retry that revived the mail is on the trail";

  // A number with no mail, a word and a negative number are all unknown ids, unlike a known mail
  // with nothing to revive, which answers `revived: false`.
  for (const auto* unknown : {"99999", "abc", "-1"}) EXPECT_EQ(d.retry(unknown).code(), "not_found") << unknown;
}

// Accepting, closing out, correcting and cancelling from a build older than the minimum are refused;
// reading and the other writes are not. The tests' calls come from 0.2.2 unless they name a build.
TEST(Config, BuildsBelowTheMinimumAreRefusedTheIrreversibleOperations) {
  Desk d({"--demo", "--client-min-version", "0.2.3"});
  const httplib::Headers current{{"X-Client-Version", "0.3.0"}};
  // Sent as an empty value because leaving the header out would send the tests' usual 0.2.2.
  const httplib::Headers unversioned{{"X-Client-Version", ""}};
  // Read back after a refusal to show that the job did not move.
  auto status = [&](const std::string& id) { return d.job(id, d.op)["status"].get<std::string>(); };
  auto refused = [&](const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 426) << what << " " << a.body;
    EXPECT_EQ(a.code(), "update_required") << what;
    EXPECT_EQ(a.body["error"]["details"]["minimumVersion"], "0.2.3") << what;
    EXPECT_NE(a.body["error"]["message"].get<std::string>().find("0.2.3"), std::string::npos) << what;
  };

  // 0.2.2 is below the minimum of 0.2.3, yet this read is answered and only reports the standing.
  EXPECT_EQ(d.s.call("GET", "/api/v1/me", d.mech).data()["client"]["standing"], "stale");
  EXPECT_EQ(d.s.call("GET", "/api/v1/me", d.mech, std::nullopt, current).data()["client"]["standing"], "current");

  auto id = d.post();
  ASSERT_FALSE(id.empty()) << "posting is not irreversible";
  auto accept = "/api/v1/jobs/" + id + "/acceptance";
  refused(d.s.call("POST", accept, d.mech, kEmpty), "accept");
  refused(d.s.call("POST", accept, d.mech, kEmpty, unversioned), "accept from a build that names no version");
  EXPECT_EQ(status(id), "SUBMITTED");
  ASSERT_EQ(d.s.call("POST", accept, d.mech, kEmpty, current).status, 200);
  ASSERT_EQ(d.s.call("POST", "/api/v1/jobs/" + id + "/progress", d.mech, json{{"status", "IN_PROGRESS"}}).status, 204)
      << "moving a job along is not refused";

  // The first ten characters of an ISO time are its date: `2026-01-01T00:00:00.000Z` gives
  // `2026-01-01`.
  json summary{{"workPerformed", "Replaced the tyre."},
               {"workCompletedAt", clock::now_iso().substr(0, 10)},
               {"confirmLogbookEntries", true},
               {"totalCost", "300"}};
  auto close_out = "/api/v1/jobs/" + id + "/close-out";
  refused(d.s.call("POST", close_out, d.mech, summary), "close-out");
  // The refused close-out must leave no record behind, so that the same summary can be sent again
  // from a current build.
  EXPECT_TRUE(d.s.call("GET", "/api/v1/jobs/" + id + "/records", d.mech).data()["records"].empty());
  ASSERT_EQ(d.s.call("POST", close_out, d.mech, summary, current).status, 201);

  auto original = d.s.call("GET", "/api/v1/jobs/" + id + "/records", d.mech).data()["records"][0]["id"];
  auto correction = summary;
  correction["totalCost"] = "350";
  correction["supersedesId"] = original;
  correction["correctionReason"] = "Forgot the valve stem";
  auto correct = "/api/v1/jobs/" + id + "/corrections";
  refused(d.s.call("POST", correct, d.mech, correction), "correct");
  // Still only the original: the refused correction added nothing.
  EXPECT_EQ(d.s.call("GET", "/api/v1/jobs/" + id + "/records", d.mech).data()["records"].size(), 1u);
  EXPECT_EQ(d.s.call("POST", correct, d.mech, correction, current).status, 201);

  auto other = d.post();
  auto cancel = "/api/v1/jobs/" + other + "/cancellation";
  refused(d.s.call("POST", cancel, d.op, kEmpty), "cancel");
  EXPECT_EQ(status(other), "SUBMITTED");
  EXPECT_EQ(d.s.call("POST", cancel, d.op, kEmpty, current).status, 200);
  EXPECT_EQ(status(other), "CANCELLED");

  // The desk cancels through a general status change, so here the refusal must reach a second
  // route to the same irreversible result.
  auto third = d.post();
  auto desk_status = "/api/v1/admin/jobs/" + third + "/status";
  json cancelling{{"status", "CANCELLED"}, {"note", ""}};
  refused(d.s.call("POST", desk_status, d.staff, cancelling), "cancel from the desk");
  EXPECT_EQ(status(third), "SUBMITTED");
  EXPECT_EQ(d.s.call("POST", desk_status, d.staff, cancelling, current).status, 200);
}

TEST(Config, BuildsInUseAreTheOnesSessionsReport) {
  Desk d({"--demo", "--client-min-version", "0.2.3"});
  auto builds = d.config()["builds"];
  ASSERT_EQ(builds.size(), 1u) << builds;
  EXPECT_EQ(builds[0], (json{{"platform", "windows"}, {"version", "0.2.2"}, {"devices", 4}, {"stale", true}}))
      << "four sessions signed in from 0.2.2";
  EXPECT_EQ(d.config()["minimumVersion"], "0.2.3");

  // The mechanic's app updates without signing in again; the desk sees the update reach them.
  d.s.call("GET", "/api/v1/me", d.mech, std::nullopt, {{"X-Client-Version", "0.3.0"}});
  // The mechanic's session moves from one build to the other, so the devices still add up to four.
  // The newer version comes first although fewer devices run it.
  builds = d.config()["builds"];
  ASSERT_EQ(builds.size(), 2u) << builds;
  EXPECT_EQ(builds[0], (json{{"platform", "windows"}, {"version", "0.3.0"}, {"devices", 1}, {"stale", false}}));
  EXPECT_EQ(builds[1], (json{{"platform", "windows"}, {"version", "0.2.2"}, {"devices", 3}, {"stale", true}}));
}

}  // namespace
}  // namespace umbra::test
