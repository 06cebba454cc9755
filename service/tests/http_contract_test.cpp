// The contract everywhere: who may do what, idempotent replays, simultaneous accepts, hostile
// input, CORS, the human check, pages and a clean shutdown.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <fstream>
#include <map>

#include "db.hpp"
#include "harness.hpp"

namespace umbra::test {
namespace {

// Checks the HTTP contract from the client's side: status codes, error bodies, headers, and what a
// later read shows after a refused, repeated or simultaneous request. The posting built here is a
// valid job body that tests send whole or alter in a field or two. Apart from the startup test,
// which runs the binary directly, each test starts its own Server, signs in for tokens and
// compares state before and after. Where HTTP cannot show the result, tests read the database, the
// server log or the process exit code.
json posting(const std::string& mode = "FIRST") {
  return json{{"tailNumber", "N55AB"},
              {"airportCode", "KAPA"},
              {"aircraftMakeModel", "Cessna 182T"},
              {"issueDescription", "Mag drop"},
              {"urgency", "WITHIN_24H"},
              {"certifications", {"POWERPLANT"}},
              {"requiresIA", false},
              {"matchMode", mode},
              {"budget", ""},
              {"contactName", "Pat"},
              {"contactPhone", "303 555 0100"},
              {"contactEmail", "pat@ops.test"},
              {"operatorName", ""},
              {"textUpdates", false}};
}

// The stream is a temporary, so the file is flushed and closed before the path is returned and a
// server is told to read it.
std::string write_file(const Server& s, const std::string& name, const json& content) {
  auto path = s.dir() + "/" + name;
  std::ofstream(path) << content.dump();
  return path;
}

// One line of the permission table: a request and the status each listed role should get. A role
// left out is not tried, which keeps writes that would succeed and disturb later rows out of the
// table.
struct Row {
  const char* what;
  const char* method;
  const char* path;  // {M}: a matched job of the operator with the mechanic; {O}: an open job of the operator
  // Null means the request is sent with no body.
  json body;
  std::map<std::string, int> expect;  // role → status
};

TEST(Authorisation, MatrixOfRoleEndpointAndOwnership) {
  // A dispatcher without two-step sign-in is seeded beside the demo accounts.
  Server boot({"--demo"});
  // The first server is needed for its folder, where the seed file is written; the second server
  // then reads that file at startup.
  auto seed = write_file(boot, "extra.json",
                         json{{"users",
                               {{{"key", "lax"},
                                 {"email", "lax@demo.test"},
                                 {"fullName", "Lax Admin"},
                                 {"role", "ADMIN"},
                                 {"password", "lax-admin-password!"}}}}});
  Server s({"--demo", "--seed", seed});
  // The role names here are the keys used in the table. The anonymous role has an empty token and
  // stands for a caller who is not signed in.
  std::map<std::string, std::string> tokens{{"owner", s.sign_in("operator@demo.test")},
                                            {"mech", s.sign_in("mechanic@demo.test")},
                                            {"mech2", s.sign_in("mechanic2@demo.test")},
                                            {"pending", s.sign_in("newmechanic@demo.test")},
                                            {"staff", s.sign_in("dispatch@demo.test")},
                                            {"lax", s.sign_in("lax@demo.test", "lax-admin-password!")},
                                            {"anon", ""}};
  // Signing up returns a token directly. This operator owns none of the jobs used below, so it
  // shows what a stranger with the right role gets.
  tokens["otherop"] = s.call("POST", "/api/v1/auth/signup", "",
                             json{{"fullName", "Other"}, {"email", "other@ops.test"}, {"password", "other-password!"}})
                          .data()["token"];
  // Indexing a map with an unknown key yields an empty string, and a failed sign-in could leave
  // one too. Either would quietly test the anonymous caller instead, so tokens are checked before
  // any row runs.
  for (auto& [role, token] : tokens) ASSERT_TRUE(role == "anon" || !token.empty()) << role;
  std::string matched, open;
  for (const auto& j : s.call("GET", "/api/v1/me/jobs", tokens["owner"]).data())
    if (j["status"] == "MATCHED") matched = j["id"];
  // Posted by the owner, so the rows on an open job can tell owner from stranger. It has to stay
  // open until the last row.
  open = s.call("POST", "/api/v1/jobs", tokens["owner"], posting()).data()["id"];
  ASSERT_FALSE(matched.empty());
  auto eta = json{{"eta", clock::iso(clock::now_ms() + 3600000)}};
  // Rows run in order against one server, so each must leave both jobs usable. The acceptance row
  // therefore omits the two eligible mechanics, and the progress row omits the mechanic on the
  // job. In the posting row the owner's blank tail number gives 422: the role passes and no job is
  // created, while a mechanic is stopped with 403. The second mechanic gets 404 when reading the
  // matched job but 403 when writing its arrival time, position or progress.
  const std::vector<Row> rows{
      {"read a matched job",
       "GET",
       "/api/v1/jobs/{M}",
       nullptr,
       {{"owner", 200},
        {"otherop", 404},
        {"mech", 200},
        {"mech2", 404},
        {"pending", 404},
        {"staff", 200},
        {"lax", 404},
        {"anon", 401}}},
      {"read its conversation",
       "GET",
       "/api/v1/jobs/{M}/chat",
       nullptr,
       {{"owner", 200}, {"otherop", 404}, {"mech", 200}, {"mech2", 404}, {"staff", 200}, {"lax", 404}, {"anon", 401}}},
      {"read cancellation terms",
       "GET",
       "/api/v1/jobs/{M}/cancellation",
       nullptr,
       {{"owner", 200}, {"otherop", 404}, {"mech", 404}, {"mech2", 404}, {"staff", 200}, {"lax", 404}, {"anon", 401}}},
      {"set the arrival time",
       "PUT",
       "/api/v1/jobs/{M}/eta",
       eta,
       {{"owner", 404}, {"otherop", 404}, {"mech", 204}, {"mech2", 403}, {"staff", 204}, {"lax", 404}, {"anon", 401}}},
      {"choose a mechanic",
       "POST",
       "/api/v1/jobs/{M}/choice",
       json{{"mechanicId", "u_x"}},
       {{"owner", 409}, {"otherop", 404}, {"mech", 404}, {"mech2", 404}, {"staff", 409}, {"lax", 404}}},
      {"stop sharing a position",
       "DELETE",
       "/api/v1/jobs/{M}/position",
       nullptr,
       {{"owner", 404}, {"otherop", 404}, {"mech", 204}, {"mech2", 403}, {"lax", 404}}},
      {"move the job along",
       "POST",
       "/api/v1/jobs/{M}/progress",
       json{{"status", "IN_PROGRESS"}},
       {{"owner", 404}, {"otherop", 404}, {"mech2", 403}, {"staff", 404}, {"lax", 404}}},
      {"read an open job",
       "GET",
       "/api/v1/jobs/{O}",
       nullptr,
       {{"owner", 200},
        {"otherop", 404},
        {"mech", 200},
        {"mech2", 200},
        {"pending", 200},
        {"staff", 200},
        {"lax", 404}}},
      {"accept an open job",
       "POST",
       "/api/v1/jobs/{O}/acceptance",
       nullptr,
       {{"owner", 403}, {"otherop", 403}, {"pending", 403}, {"staff", 403}, {"lax", 403}, {"anon", 401}}},
      {"cancel an open job",
       "POST",
       "/api/v1/jobs/{O}/cancellation",
       nullptr,
       {{"otherop", 404}, {"mech", 404}, {"lax", 404}}},
      {"message on an open job",
       "POST",
       "/api/v1/jobs/{O}/messages",
       json{{"body", "hi"}},
       {{"owner", 404}, {"mech", 404}, {"staff", 404}}},
      {"read the board",
       "GET",
       "/api/v1/jobs",
       nullptr,
       {{"owner", 403},
        {"otherop", 403},
        {"mech", 200},
        {"pending", 200},
        {"staff", 200},
        {"lax", 404},
        {"anon", 401}}},
      {"post a job",
       "POST",
       "/api/v1/jobs",
       json{{"tailNumber", ""}},
       {{"mech", 403}, {"staff", 403}, {"anon", 401}, {"owner", 422}}},
      {"read own jobs",
       "GET",
       "/api/v1/me/jobs",
       nullptr,
       {{"owner", 200}, {"mech", 200}, {"staff", 200}, {"anon", 401}}},
      {"read job alerts",
       "GET",
       "/api/v1/me/alerts",
       nullptr,
       {{"owner", 403}, {"mech", 200}, {"pending", 200}, {"staff", 403}}},
  };
  for (const auto& row : rows) {
    std::string path = row.path;
    // Both placeholders are three characters long, hence the fixed length. A path without one is
    // left as it is.
    if (auto at = path.find("{M}"); at != std::string::npos) path.replace(at, 3, matched);
    if (auto at = path.find("{O}"); at != std::string::npos) path.replace(at, 3, open);
    for (const auto& [role, status] : row.expect) {
      auto a =
          s.call(row.method, path, tokens[role], row.body.is_null() ? std::nullopt : std::optional<json>(row.body));
      EXPECT_EQ(a.status, status) << row.what << " as " << role << ": " << a.body;
      // Every refusal, whatever its status, must carry a message that a client can show.
      if (a.status >= 400) {
        EXPECT_FALSE(a.body["error"]["message"].get<std::string>().empty()) << row.what;
      }
    }
  }
  // If a write that should have been refused had gone through, for instance an acceptance or a
  // cancellation, the status would have moved on.
  EXPECT_EQ(s.call("GET", "/api/v1/jobs/" + open, tokens["owner"]).data()["status"], "SUBMITTED")
      << "no refused write changed it";
}

TEST(Idempotency, AReplayTakesEffectOnceAndAnotherBodyIsRefused) {
  Server s;
  auto op = s.sign_in("operator@demo.test");
  auto mech = s.sign_in("mechanic@demo.test");
  std::string matched;
  for (const auto& j : s.call("GET", "/api/v1/me/jobs", op).data())
    if (j["status"] == "MATCHED") matched = j["id"];
  auto path = "/api/v1/jobs/" + matched + "/messages";
  // Counting through the chat endpoint measures the effect of a write, which the status code alone
  // would not prove.
  auto count = [&] { return s.call("GET", "/api/v1/jobs/" + matched + "/chat", op).data()["messages"].size(); };
  auto before = count();
  httplib::Headers key{{"Idempotency-Key", "5b0e8c1e-1111-4c1d-9a3e-000000000001"}};
  auto first = s.call("POST", path, op, json{{"body", "Parked at the east ramp"}}, key);
  auto second = s.call("POST", path, op, json{{"body", "Parked at the east ramp"}}, key);
  ASSERT_EQ(first.status, 201);
  EXPECT_EQ(second.status, 201);
  EXPECT_EQ(first.data()["id"], second.data()["id"]);
  EXPECT_EQ(count(), before + 1);
  // A reused key with a different body is neither replayed nor carried out, since the stored
  // answer would belong to another message.
  auto other = s.call("POST", path, op, json{{"body", "Something else"}}, key);
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(other.code(), "idempotency_key_reused");
  EXPECT_EQ(count(), before + 1);
  // Keys belong to one account: the mechanic's same key is a new write.
  EXPECT_EQ(s.call("POST", path, mech, json{{"body", "Parked at the east ramp"}}, key).status, 201);
  EXPECT_EQ(count(), before + 2);
  // A refused write is not remembered: the same key with a good body then works.
  httplib::Headers key2{{"Idempotency-Key", "k-2"}};
  // The empty body fails validation with 422. Had that answer been stored under the key, the
  // corrected request would be refused as a reuse with another body.
  EXPECT_EQ(s.call("POST", path, op, json{{"body", ""}}, key2).status, 422);
  EXPECT_EQ(s.call("POST", path, op, json{{"body", "Now with words"}}, key2).status, 201);
}

TEST(Idempotency, AnswersCarryingSecretsAreNeverKept) {
  Server s;
  httplib::Headers key{{"Idempotency-Key", "signin-key"}};
  json creds{{"email", "operator@demo.test"}, {"password", "demo-password-1!"}};
  auto first = s.call("POST", "/api/v1/auth/session", "", creds, key);
  // Key and body both match the first request, so an ordinary write would be replayed here. A new
  // token shows that the sign-in ran again.
  auto second = s.call("POST", "/api/v1/auth/session", "", creds, key);
  ASSERT_EQ(first.status, 200);
  EXPECT_NE(first.data()["token"], second.data()["token"]) << "a sign-in is never replayed from storage";
  std::string token = first.data()["token"];
  // Starting two-step setup is the second kind of answer that must not be kept, even though it
  // succeeds and carries a key.
  auto codes = s.call("POST", "/api/v1/me/two-step", token, json{{"action", "start"}}, {{"Idempotency-Key", "k"}});
  ASSERT_EQ(codes.status, 200);
  std::string error;
  auto conn = db::Conn::open(s.db_path(), error);
  auto st = conn->prepare("SELECT COUNT(*) FROM idempotency");
  st.step();
  // The sign-ins and the two-step start are the only keyed requests in this test, so an empty
  // table means none of their answers was stored.
  EXPECT_EQ(st.i64(0), 0);
  auto sessions = conn->prepare("SELECT COUNT(*) FROM sessions WHERE token_hash = ?");
  // The raw token is looked up in the hash column. A match would mean it had been stored as
  // issued.
  sessions.args(token);
  sessions.step();
  EXPECT_EQ(sessions.i64(0), 0) << "tokens are stored only as hashes";
}

TEST(Idempotency, ConcurrentRequestsWithOneKeyTakeEffectOnce) {
  Server s;
  auto op = s.sign_in("operator@demo.test");
  std::string matched;
  for (const auto& j : s.call("GET", "/api/v1/me/jobs", op).data())
    if (j["status"] == "MATCHED") matched = j["id"];
  auto before = s.call("GET", "/api/v1/jobs/" + matched + "/chat", op).data()["messages"].size();
  constexpr int kThreads = 8;
  // The barrier holds each thread until all eight have arrived, so the requests overlap instead of
  // running one after another.
  std::barrier start(kThreads);
  // Sized before the threads start: each one writes its own slot, and growing the vector meanwhile
  // would move the others.
  std::vector<Answer> answers(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[static_cast<size_t>(i)] = s.call("POST", "/api/v1/jobs/" + matched + "/messages", op,
                                               json{{"body", "once only"}}, {{"Idempotency-Key", "same-key"}});
    });
  for (auto& t : threads) t.join();
  // Requests that lose the race get the winner's answer, with the same 201 and the same id, and
  // not a conflict. A client that retries too early therefore cannot tell the difference.
  for (const auto& a : answers) {
    EXPECT_EQ(a.status, 201);
    EXPECT_EQ(a.data()["id"], answers[0].data()["id"]);
  }
  EXPECT_EQ(s.call("GET", "/api/v1/jobs/" + matched + "/chat", op).data()["messages"].size(), before + 1);
}

TEST(Concurrency, TwoMechanicsAcceptingAtOnceExactlyOneWins) {
  Server s;
  auto op = s.sign_in("operator@demo.test");
  std::array<std::string, 2> mechs{s.sign_in("mechanic@demo.test"), s.sign_in("mechanic2@demo.test")};
  // One attempt might happen to run in sequence, so the race is repeated, each time on a new job
  // because a matched one cannot be accepted again.
  for (int round = 0; round < 5; ++round) {
    std::string id = s.call("POST", "/api/v1/jobs", op, posting()).data()["id"];
    std::barrier start(2);
    std::array<Answer, 2> answers;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        answers[i] = s.call("POST", "/api/v1/jobs/" + id + "/acceptance", mechs[i]);
      });
    for (auto& t : threads) t.join();
    // Comparisons count as 0 or 1, so the sum is the number of winners. Checking conflicts
    // separately makes sure the loser got a proper refusal and not a server error.
    int wins = (answers[0].status == 200) + (answers[1].status == 200);
    int conflicts = (answers[0].code() == "conflict") + (answers[1].code() == "conflict");
    EXPECT_EQ(wins, 1) << answers[0].body << answers[1].body;
    EXPECT_EQ(conflicts, 1);
    auto job = s.call("GET", "/api/v1/jobs/" + id, op).data();
    EXPECT_EQ(job["status"], "MATCHED");
    // The two entries are the posting and the single acceptance; a loser that had written before
    // being refused would add a third.
    EXPECT_EQ(job["timeline"].size(), 2u) << "one acceptance recorded";
  }
}

TEST(HostileInput, IsRefusedWithAMessageOrStoredLiterallyAndChangesNothingElse) {
  Server s;
  auto op = s.sign_in("operator@demo.test");
  auto jobs_count = [&] { return s.call("GET", "/api/v1/me/jobs", op).data().size(); };
  auto before = jobs_count();
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  // The value alone is 102,400 letters, which puts the body over the size limit. It is refused for
  // its size before the tail number is judged.
  std::string huge = R"({"tailNumber":")" + std::string(100 * 1024, 'A') + "\"}";
  // Text that cannot be read as a JSON object gets 400, a readable object with bad fields gets
  // 422, and an oversized body gets 413. The NUL case is 422 because the escape is legal JSON; the
  // zero character appears only once the string is decoded.
  for (const auto& c :
       {Case{"not JSON", "{tailNumber: N1", 400}, Case{"a JSON array", "[1,2,3]", 400},
        Case{"broken UTF-8", std::string("{\"tailNumber\":\"N1\xff\xfe\"}"), 400},
        Case{"wrong types", R"({"tailNumber": 5, "certifications": "AIRFRAME", "urgency": null})", 422},
        Case{"a NUL in text", R"({"tailNumber": "N1\u0000; DROP TABLE jobs"})", 422}, Case{"too large", huge, 413}}) {
    // The text is sent exactly as written, since a JSON value could not hold the malformed cases.
    auto a = s.raw("POST", "/api/v1/jobs", op, c.body);
    EXPECT_EQ(a.status, c.status) << c.what;
    ASSERT_TRUE(a.body.is_object()) << c.what;
    EXPECT_FALSE(a.body["error"]["message"].get<std::string>().empty()) << c.what;
  }
  EXPECT_EQ(jobs_count(), before);
  auto sneaky = posting();
  // Awkward text is not refused or rewritten: quotes, SQL and markup are plain data and must read
  // back character for character.
  sneaky["issueDescription"] = "'); DROP TABLE jobs; -- \" OR 1=1 <script>alert(1)</script>";
  sneaky["operatorName"] = "Robert'); DELETE FROM users; --";
  auto posted = s.call("POST", "/api/v1/jobs", op, sneaky);
  ASSERT_EQ(posted.status, 201);
  EXPECT_EQ(s.call("GET", "/api/v1/jobs/" + posted.data()["id"].get<std::string>(), op).data()["issue"],
            sneaky["issueDescription"]);
  EXPECT_EQ(jobs_count(), before + 1);
  // The path decodes to an id containing quotes and spaces. It is looked up as a literal value,
  // matches no job and gives 404.
  EXPECT_EQ(s.call("GET", "/api/v1/jobs/'%20OR%20'1'='1", op).status, 404);
  auto signin = s.call("POST", "/api/v1/auth/session", "", json{{"email", "' OR '1'='1"}, {"password", "' OR '1'='1"}});
  EXPECT_EQ(signin.status, 401);
  auto unknown = s.call("GET", "/api/v1/no/such/thing", op);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.code(), "not_found");
  // Two of the bodies sent above contain this phrase, one refused and one stored, so the log is
  // checked against both outcomes.
  EXPECT_EQ(s.log().find("DROP TABLE"), std::string::npos) << "bodies are not logged";
}

TEST(Cors, OnlyAllowedOriginsGetHeaders) {
  Server s({"--demo", "--allow-origin", "umbra://localhost", "--allow-origin", "http://127.0.0.1:5173"});
  // A preflight carries no token, so it must be answered before sign-in is checked, even for a
  // path that needs an account.
  auto pre = s.call("OPTIONS", "/api/v1/me", "", std::nullopt,
                    {{"Origin", "umbra://localhost"},
                     {"Access-Control-Request-Method", "GET"},
                     {"Access-Control-Request-Headers", "authorization,x-human-proof"}});
  EXPECT_EQ(pre.status, 204);
  // An absent header reads as an empty string, so the checks below need no separate test for
  // presence.
  auto header = [](const Answer& a, const char* name) {
    auto it = a.headers.find(name);
    return it == a.headers.end() ? std::string() : it->second;
  };
  EXPECT_EQ(header(pre, "Access-Control-Allow-Origin"), "umbra://localhost");
  // The preflight asks about two headers, yet the answer must list all six that clients may send.
  // The search is case-sensitive.
  for (const char* h :
       {"Authorization", "Content-Type", "Idempotency-Key", "X-Client-Platform", "X-Client-Version", "X-Human-Proof"})
    EXPECT_NE(header(pre, "Access-Control-Allow-Headers").find(h), std::string::npos) << h;
  auto evil = s.call("OPTIONS", "/api/v1/me", "", std::nullopt,
                     {{"Origin", "http://evil.test"}, {"Access-Control-Request-Method", "GET"}});
  EXPECT_EQ(evil.status, 403);
  EXPECT_TRUE(header(evil, "Access-Control-Allow-Origin").empty());
  // With two origins allowed, the answer names the one that asked, because the header can hold
  // only a single origin.
  EXPECT_EQ(header(s.call("GET", "/api/v1/health", "", std::nullopt, {{"Origin", "http://127.0.0.1:5173"}}),
                   "Access-Control-Allow-Origin"),
            "http://127.0.0.1:5173");
  // A plain request from another origin is judged by the missing header: without it, a browser
  // keeps the response from the calling page.
  EXPECT_TRUE(header(s.call("GET", "/api/v1/health", "", std::nullopt, {{"Origin", "http://evil.test"}}),
                     "Access-Control-Allow-Origin")
                  .empty());
}

TEST(HumanCheck, SignInNeedsAFreshSingleUseProofFromTheServicesPage) {
  Server s({"--demo", "--require-human-check", "--allow-origin", "umbra://localhost"});
  json creds{{"email", "operator@demo.test"}, {"password", "demo-password-1!"}, {"deviceLabel", "test"}};
  // The credentials are correct from the start, so every refusal in this test is about the proof
  // and not the password.
  auto asked = s.call("POST", "/api/v1/auth/session", "", creds);
  EXPECT_EQ(asked.code(), "human_check_required");
  EXPECT_EQ(asked.body["error"]["details"]["action"], "signin");
  EXPECT_EQ(asked.body["error"]["details"]["layers"], "turnstile");
  // The body lacks an email and a password, yet the answer asks for the human check, so that comes
  // before the fields are validated.
  EXPECT_EQ(s.call("POST", "/api/v1/auth/signup", "", json{{"fullName", "x"}}).body["error"]["details"]["action"],
            "signup");
  httplib::Client c("127.0.0.1", s.port());
  auto page = c.Get("/human-check?action=signin&origin=umbra%3A%2F%2Flocalhost");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("umbra-human-proof"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors umbra://localhost"),
            std::string::npos);
  auto foreign = c.Get("/human-check?action=signin&origin=https%3A%2F%2Fevil.test");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->body.find("postMessage"), std::string::npos) << "never posts a proof to another origin";
  // Each proof is bound to the action it was requested for. The client adds the "ts:" prefix when
  // it sends one in the header.
  auto proof = s.call("POST", "/human-check/proof", "", json{{"action", "signin"}}).data()["token"].get<std::string>();
  auto other = s.call("POST", "/human-check/proof", "", json{{"action", "signup"}}).data()["token"].get<std::string>();
  // The order matters: the wrong proof is tried first and must not use up the right one, which
  // then works once and fails on its second use.
  EXPECT_EQ(s.call("POST", "/api/v1/auth/session", "", creds, {{"X-Human-Proof", "ts:" + other}}).code(),
            "human_check_required")
      << "a proof is for its own action";
  EXPECT_EQ(s.call("POST", "/api/v1/auth/session", "", creds, {{"X-Human-Proof", "ts:" + proof}}).status, 200);
  EXPECT_EQ(s.call("POST", "/api/v1/auth/session", "", creds, {{"X-Human-Proof", "ts:" + proof}}).code(),
            "human_check_required")
      << "and good once";
}

TEST(Pages, PlainPagesAndHealth) {
  Server s;
  httplib::Client c("127.0.0.1", s.port());
  for (const char* path : {"/privacy", "/terms", "/contact", "/"}) {
    auto r = c.Get(path);
    // A failed connection gives an empty result, so this has to stop the test before the response
    // is dereferenced.
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_NE(r->get_header_value("Content-Type").find("text/html"), std::string::npos);
  }
  EXPECT_EQ(s.call("GET", "/api/v1/health").data()["ok"], true);
}

TEST(Shutdown, SigtermEndsCleanlyAndKeepsCommittedWrites) {
  Server s;
  auto signup = s.call("POST", "/api/v1/auth/signup", "",
                       json{{"fullName", "Kept"}, {"email", "kept@ops.test"}, {"password", "kept-password!"}});
  ASSERT_EQ(signup.status, 201);
  // A second server on the same data folder is refused while the first runs.
  auto second = std::system(
      (std::string(UMBRA_DISPATCH_BIN) + " --listen 127.0.0.1:0 --data '" + s.dir() + "/data' >/dev/null 2>&1")
          .c_str());
  // The shell call returns a wait status, from which the exit code is extracted. Port 0 asks for
  // any free port, so the refusal cannot come from a clash over the address, only from the shared
  // folder.
  EXPECT_EQ(WEXITSTATUS(second), 1);
  EXPECT_NE(s.log().find("POST /api/v1/auth/signup 201 "), std::string::npos) << "one line per request";
  // An exit code of 0 separates an orderly stop from a process killed by the signal.
  EXPECT_EQ(s.stop(), 0);
  EXPECT_NE(s.log().find("stopping on signal"), std::string::npos);
  // The restart passes no flags, so both accounts that sign in below must come from the data kept
  // on disk.
  s.start({});
  ASSERT_GT(s.port(), 0);
  EXPECT_FALSE(s.sign_in("kept@ops.test", "kept-password!").empty());
  EXPECT_FALSE(s.sign_in("operator@demo.test").empty()) << "the demo data is still there";
}

TEST(Startup, RefusesACorruptStoreAndAnyAddressButLoopback) {
  // The process id in the name keeps test runs at the same time from sharing a folder.
  auto dir = std::filesystem::temp_directory_path() / ("umbra-corrupt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The file has a believable size but its content is no database, so opening it has to fail.
  std::ofstream(dir / "umbra.db") << std::string(8192, 'x');
  // Output is discarded because only the exit code matters: 1 when the store cannot be used, 2
  // when the arguments are not acceptable.
  auto run = [](const std::string& args) {
    return WEXITSTATUS(std::system((std::string(UMBRA_DISPATCH_BIN) + " " + args + " >/dev/null 2>&1").c_str()));
  };
  EXPECT_EQ(run("--listen 127.0.0.1:0 --data '" + dir.string() + "'"), 1);
  // The first bytes are read back to show that the failed start did not replace the file with a
  // new, empty store.
  std::ifstream kept(dir / "umbra.db");
  std::string head(4, '\0');
  kept.read(head.data(), 4);
  EXPECT_EQ(head, "xxxx") << "left as it was";
  // The folder still holds the corrupt file, yet the code is 2 and not 1, so the address is judged
  // before the store.
  EXPECT_EQ(run("--listen 0.0.0.0:0 --data '" + dir.string() + "'"), 2);
  EXPECT_EQ(run("--no-such-flag"), 2);
  // The checks above do not end the test when they fail, so the folder is removed in those cases
  // too.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace umbra::test
