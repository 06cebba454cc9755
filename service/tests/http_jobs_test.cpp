// Jobs over HTTP: posting, the board, one job as each viewer sees it, accepting, answering and
// choosing, moving the job along, arrival times, positions, cancelling, the conversation, alerts.
#include <gtest/gtest.h>

#include "demo.hpp"

namespace umbra::test {
namespace {

// The shared posting with its optional fields filled in and a tail number as people type it (in
// lower case between blanks), which the service trims and capitalises.
json posting(const std::string& airport = "KAPA", const std::string& mode = "FIRST") {
  // Only these fields differ from a_posting, so the budget, contact details and aircraft that the
  // tests expect come from there. The blanks and lower case matter: the first test expects this
  // tail to come back as N172AB.
  auto body = a_posting(airport, mode);
  body["tailNumber"] = " n172ab ";
  body["operatorName"] = "Ops Co";
  body["textUpdates"] = false;
  return body;
}

struct Demo : DemoServer {
  // Scans the board as the owner of the token sees it, so the answer depends on the viewer as well
  // as on the job. A held job, or one already matched, gives false for a mechanic who would
  // otherwise see it.
  bool on_board(const std::string& id, const std::string& token) const {
    for (const auto& j : s.call("GET", "/api/v1/jobs", token).data())
      if (j["id"] == id) return true;
    return false;
  }
};

TEST(Jobs, PostShowsOnTheBoardWithMilesAndAcceptMatchesIt) {
  Demo d;
  // KBJC is used instead of the default KAPA so that the distance checked below is not zero.
  auto posted = d.s.call("POST", "/api/v1/jobs", d.op, posting("KBJC"));
  ASSERT_EQ(posted.status, 201) << posted.body;
  std::string id = posted.data()["id"];
  EXPECT_EQ(posted.data()["tail"], "N172AB");
  EXPECT_EQ(posted.data()["budgetCents"], 45000);
  EXPECT_EQ(posted.data()["held"], false);
  EXPECT_EQ(posted.data()["viewerRole"], "OPERATOR");
  // This has to be an ASSERT: the loop below checks the miles only when it meets the id, and would
  // pass without checking anything if the job were not listed.
  ASSERT_TRUE(d.on_board(id, d.mech));
  for (const auto& j : d.s.call("GET", "/api/v1/jobs", d.mech).data())
    if (j["id"] == id) {
      EXPECT_NEAR(j["miles"].get<double>(), 27.4, 0.5) << "KAPA to KBJC";
    }
  // Before the match a mechanic can open the job but has no part in it. The contains checks
  // require the key to be absent; is_null holds for a null and also for a missing key, since
  // reading a missing key of a non-const json object adds it as null.
  auto browsing = d.job(id, d.mech);
  EXPECT_FALSE(browsing.contains("viewerRole"));
  EXPECT_TRUE(browsing["contact"].is_null());
  EXPECT_FALSE(browsing.contains("messages"));
  auto accepted = d.s.call("POST", "/api/v1/jobs/" + id + "/acceptance", d.mech);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_FALSE(accepted.data()["message"].get<std::string>().empty());
  auto mine = d.job(id, d.mech);
  EXPECT_EQ(mine["status"], "MATCHED");
  EXPECT_EQ(mine["viewerRole"], "MECHANIC");
  EXPECT_EQ(mine["contact"]["phone"], "+1 303 555 0199");
  EXPECT_TRUE(mine["messages"].is_array());
  auto theirs = d.job(id, d.op);
  EXPECT_TRUE(theirs["contact"].is_null()) << "contact details go only to the matched mechanic";
  EXPECT_EQ(theirs["mechanic"]["fullName"], "Rafael Moreno");
  EXPECT_EQ(theirs["isAssigned"], true);
  // Two things have happened to the job by now, the posting and the acceptance.
  EXPECT_EQ(theirs["timeline"].size(), 2u);
  // To another mechanic a matched job is gone from the board and reads as 404, yet trying to
  // accept it answers conflict, so someone who was too late is told so. A held job differs: there
  // acceptance is a 404 too.
  EXPECT_FALSE(d.on_board(id, d.mech2));
  EXPECT_EQ(d.s.call("GET", "/api/v1/jobs/" + id, d.mech2).status, 404);
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + id + "/acceptance", d.mech2).code(), "conflict");
  bool listed = false;
  for (const auto& j : d.s.call("GET", "/api/v1/me/jobs", d.mech).data()) listed |= j["id"] == id;
  EXPECT_TRUE(listed);
}

TEST(Jobs, PostingRefusalsAreKeyedByThePostingsNames) {
  Demo d;
  // Each change is laid over a valid posting, so exactly one field is wrong per case, and field is
  // the key that must then appear in the error's details. Fields listed twice are wrong in two
  // ways: certifications, for example, is once empty and once holds an unknown entry.
  struct Case {
    json change;
    const char* field;
  };
  for (const auto& c :
       {Case{{{"tailNumber", ""}}, "tailNumber"}, Case{{{"tailNumber", "N1 72'AB"}}, "tailNumber"},
        Case{{{"airportCode", "ZZZZ"}}, "airportCode"}, Case{{{"aircraftMakeModel", ""}}, "aircraftMakeModel"},
        Case{{{"issueDescription", std::string(4001, 'x')}}, "issueDescription"},
        Case{{{"urgency", "WHENEVER"}}, "urgency"}, Case{{{"certifications", json::array()}}, "certifications"},
        Case{{{"certifications", {"PLUMBING"}}}, "certifications"}, Case{{{"budget", "lots"}}, "budget"},
        Case{{{"contactName", ""}}, "contactName"}, Case{{{"contactPhone", "x"}}, "contactPhone"},
        Case{{{"contactEmail", "nope"}}, "contactEmail"}, Case{{{"matchMode", "AUCTION"}}, "matchMode"},
        Case{{{"requiresIA", "yes"}}, "requiresIA"}}) {
    // Built afresh for each case, otherwise the bad field of one case would still be there in the
    // next and could cause its refusal.
    auto body = posting();
    for (auto& [k, v] : c.change.items()) body[k] = v;
    auto a = d.s.call("POST", "/api/v1/jobs", d.op, body);
    EXPECT_EQ(a.status, 422) << c.field;
    EXPECT_TRUE(a.body["error"]["details"].contains(c.field)) << c.field << " " << a.body;
  }
  // The 12 is the number of jobs the demo operator starts with, so it must change along with the
  // demo data. Any of the 14 refused postings that had been stored would raise it.
  EXPECT_EQ(d.s.call("GET", "/api/v1/me/jobs", d.op).data().size(), 12u) << "only the demo jobs; nothing half-posted";
  // The body is valid here, so the refusal comes from the mechanic's role and not from a field.
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs", d.mech, posting()).code(), "forbidden");
}

TEST(Jobs, HeldUntilTheOperatorConfirmsTheirEmail) {
  Demo d;
  // Signing up gives a working token at once, before the address is confirmed, and that is the
  // state this test needs. Confirming the address in between would defeat it.
  auto fresh = d.s.call("POST", "/api/v1/auth/signup", "",
                        json{{"fullName", "New Op"}, {"email", "new@ops.test"}, {"password", "new-ops-password!"}});
  std::string token = fresh.data()["token"];
  auto posted = d.s.call("POST", "/api/v1/jobs", token, posting());
  // Posting succeeds even though the job is held; the operator learns of the hold from the held
  // field, not from an error.
  ASSERT_EQ(posted.status, 201);
  std::string id = posted.data()["id"];
  EXPECT_EQ(posted.data()["held"], true);
  EXPECT_FALSE(d.on_board(id, d.mech));
  // A held job is a 404 to mechanics, as if it did not exist, where a job that is merely taken
  // answers conflict.
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + id + "/acceptance", d.mech).status, 404);
}

TEST(Jobs, ChooseFlowAnswersChangeWithdrawAndChoice) {
  Demo d;
  auto id = d.post(posting("KAPA", "CHOOSE"));
  ASSERT_FALSE(id.empty());
  auto path = "/api/v1/jobs/" + id;
  // In CHOOSE mode a mechanic cannot take the job directly, even while nobody has been chosen;
  // they answer, and the operator picks.
  EXPECT_EQ(d.s.call("POST", path + "/acceptance", d.mech).code(), "conflict");
  // The 20 is what gets refused, not the empty note: 90 minutes with an empty note is accepted
  // below. The next call pairs an accepted time with a note of 501 characters, so there the note
  // is at fault.
  EXPECT_EQ(d.s.call("PUT", path + "/responses", d.mech, json{{"etaMinutes", 20}, {"note", ""}}).status, 422);
  EXPECT_EQ(
      d.s.call("PUT", path + "/responses", d.mech, json{{"etaMinutes", 45}, {"note", std::string(501, 'x')}}).status,
      422);
  EXPECT_EQ(
      d.s.call("PUT", path + "/responses", d.mech, json{{"etaMinutes", 45}, {"note", "  On my way soon  "}}).status,
      204);
  EXPECT_EQ(d.s.call("PUT", path + "/responses", d.mech2, json{{"etaMinutes", 90}, {"note", ""}}).status, 204);
  auto mine = d.job(id, d.mech)["myResponse"];
  EXPECT_EQ(mine["etaMinutes"], 45);
  EXPECT_EQ(mine["note"], "On my way soon");
  // A second PUT replaces the mechanic's answer instead of adding one. Rafael moves from 45 to 120
  // minutes, so the operator sees two answers, with Priya's 90 first; had the 45 remained, Rafael
  // would lead.
  EXPECT_EQ(d.s.call("PUT", path + "/responses", d.mech, json{{"etaMinutes", 120}, {"note", ""}}).status, 204);
  auto answers = d.job(id, d.op)["responses"];
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["name"], "Priya Natarajan") << "soonest arrival first";
  EXPECT_TRUE(answers[1]["note"].is_null());
  EXPECT_FALSE(d.job(id, d.mech).contains("responses")) << "mechanics never see the others' answers";
  // Withdrawing is not final: myResponse goes back to null and the next PUT answers anew. That new
  // answer is needed, as Rafael is chosen below.
  EXPECT_EQ(d.s.call("DELETE", path + "/responses", d.mech).status, 204);
  EXPECT_TRUE(d.job(id, d.mech)["myResponse"].is_null());
  EXPECT_EQ(d.s.call("PUT", path + "/responses", d.mech, json{{"etaMinutes", 15}, {"note", "close by"}}).status, 204);
  std::string rafael = d.s.call("GET", "/api/v1/me", d.mech).data()["user"]["id"];
  auto me2 = d.s.call("GET", "/api/v1/me", d.mech2).data()["user"]["id"];
  // An unknown mechanic is a fault in the operator's input, hence 422. A mechanic who tries to
  // choose gets 404, even when naming themselves.
  EXPECT_EQ(d.s.call("POST", path + "/choice", d.op, json{{"mechanicId", "u_nobody"}}).status, 422);
  EXPECT_EQ(d.s.call("POST", path + "/choice", d.mech, json{{"mechanicId", rafael}}).status, 404);
  // Taken just before the choice, so the single alert expected below can only come from what
  // happens after this point.
  auto cursor = d.s.call("GET", "/api/v1/me/alerts", d.mech).data()["now"].get<std::string>();
  auto chosen = d.s.call("POST", path + "/choice", d.op, json{{"mechanicId", rafael}});
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  EXPECT_NE(chosen.data()["message"].get<std::string>().find("Rafael"), std::string::npos);
  EXPECT_EQ(d.job(id, d.op)["status"], "MATCHED");
  // Priya's answer still stands, so both this choice and the withdrawal after it are refused
  // because the job is matched, not because an answer is lacking.
  EXPECT_EQ(d.s.call("POST", path + "/choice", d.op, json{{"mechanicId", me2}}).code(), "conflict");
  EXPECT_EQ(d.s.call("DELETE", path + "/responses", d.mech2).code(), "conflict");
  auto alerts = d.s.call("GET", "/api/v1/me/alerts?since=" + cursor, d.mech).data()["alerts"];
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0]["title"].get<std::string>().find("You have the job"), std::string::npos);
}

TEST(Jobs, ProgressArrivalTimeAndPositionFollowTheStatus) {
  Demo d;
  auto id = d.post(posting("KAPA"));
  auto path = "/api/v1/jobs/" + id;
  ASSERT_EQ(d.s.call("POST", path + "/acceptance", d.mech).status, 200);
  // The same fix is sent in every state below. Since it is accepted once the mechanic is en route,
  // the conflicts before and after that come from the job's status and not from its contents.
  json fix{{"latitude", 39.6}, {"longitude", -104.9}, {"accuracyM", 8}, {"at", clock::now_iso()}};
  EXPECT_EQ(d.s.call("PUT", path + "/position", d.mech, fix).code(), "conflict") << "not en route yet";
  // Formatted once and kept, because the operator's view must return exactly this text.
  auto eta = clock::iso(clock::now_ms() + 40 * clock::kMinute);
  EXPECT_EQ(d.s.call("PUT", path + "/eta", d.mech, json{{"eta", eta}}).status, 204);
  EXPECT_EQ(d.job(id, d.op)["etaAt"], eta);
  EXPECT_EQ(d.s.call("PUT", path + "/eta", d.mech, json{{"eta", "tomorrow"}}).status, 422);
  EXPECT_EQ(
      d.s.call("PUT", path + "/eta", d.mech, json{{"eta", clock::iso(clock::now_ms() + 30 * clock::kDay)}}).status,
      422);
  EXPECT_EQ(d.s.call("DELETE", path + "/eta", d.mech).status, 204);
  EXPECT_TRUE(d.job(id, d.op)["etaAt"].is_null());
  // COMPLETE is refused as a value (422), whereas repeating EN_ROUTE below is refused because of
  // the job's state (conflict).
  EXPECT_EQ(d.s.call("POST", path + "/progress", d.mech, json{{"status", "COMPLETE"}}).status, 422);
  EXPECT_EQ(d.s.call("POST", path + "/progress", d.mech2, json{{"status", "EN_ROUTE"}}).code(), "forbidden");
  EXPECT_EQ(d.s.call("POST", path + "/progress", d.mech, json{{"status", "EN_ROUTE"}}).status, 204);
  EXPECT_EQ(d.s.call("POST", path + "/progress", d.mech, json{{"status", "EN_ROUTE"}}).code(), "conflict");
  EXPECT_EQ(d.s.call("PUT", path + "/position", d.mech, fix).status, 204);
  // The job is en route here, so status is no obstacle; latitude ends at 90, which makes 91 the
  // reason for the 422.
  EXPECT_EQ(
      d.s.call("PUT", path + "/position", d.mech, json{{"latitude", 91}, {"longitude", 0}, {"at", clock::now_iso()}})
          .status,
      422);
  EXPECT_EQ(d.s.call("PUT", path + "/position", d.mech2, fix).code(), "forbidden");
  EXPECT_EQ(d.s.call("PUT", "/api/v1/jobs/j_doesnotexist/position", d.mech, fix).code(), "not_found");
  // Must be read before the move to IN_PROGRESS, which clears the position.
  auto seen = d.job(id, d.op);
  EXPECT_DOUBLE_EQ(seen["mechanicPosition"]["latitude"].get<double>(), 39.6);
  EXPECT_EQ(seen["mechanicPosition"]["accuracyM"], 8);
  EXPECT_EQ(d.s.call("POST", path + "/progress", d.mech, json{{"status", "IN_PROGRESS"}}).status, 204);
  EXPECT_TRUE(d.job(id, d.op)["mechanicPosition"].is_null()) << "positions are not kept once work starts";
  EXPECT_EQ(d.s.call("PUT", path + "/position", d.mech, fix).code(), "conflict");
  EXPECT_EQ(d.s.call("PUT", path + "/eta", d.mech, json{{"eta", eta}}).code(), "conflict");
  auto activity = d.s.call("GET", "/api/v1/me/activity", d.op).data();
  ASSERT_FALSE(activity.empty());
  // The activity list runs newest first, so the last step taken is at index 0.
  EXPECT_EQ(activity[0]["status"], "IN_PROGRESS");
  EXPECT_EQ(activity[0]["jobId"], id);
}

TEST(Jobs, CancellationTermsDependOnWhereTheJobIs) {
  Demo d;
  auto id = d.post(posting("KAPA"));
  auto path = "/api/v1/jobs/" + id;
  // Nobody has accepted yet, so cancelling costs nothing. Once the mechanic is en route the same
  // request quotes 7500 cents, or $75.
  auto free = d.s.call("GET", path + "/cancellation", d.op).data();
  EXPECT_EQ(free["allowed"], true);
  EXPECT_EQ(free["feeCents"], 0);
  EXPECT_EQ(d.s.call("GET", path + "/cancellation", d.mech).status, 404);
  ASSERT_EQ(d.s.call("POST", path + "/acceptance", d.mech).status, 200);
  ASSERT_EQ(d.s.call("POST", path + "/progress", d.mech, json{{"status", "EN_ROUTE"}}).status, 204);
  auto fee = d.s.call("GET", path + "/cancellation", d.op).data();
  EXPECT_EQ(fee["feeCents"], 7500);
  // Taken after the mechanic's own steps, so the one alert counted at the end is the cancellation.
  auto cursor = d.s.call("GET", "/api/v1/me/alerts", d.mech).data()["now"].get<std::string>();
  auto cancelled = d.s.call("POST", path + "/cancellation", d.op);
  ASSERT_EQ(cancelled.status, 200);
  // No payment is made in this test, so there is nothing to refund.
  EXPECT_EQ(cancelled.data()["refunded"], false);
  EXPECT_EQ(d.job(id, d.op)["status"], "CANCELLED");
  // The terms can still be read after cancelling and say it is no longer allowed; only a second
  // attempt to cancel is a conflict.
  EXPECT_EQ(d.s.call("GET", path + "/cancellation", d.op).data()["allowed"], false);
  EXPECT_EQ(d.s.call("POST", path + "/cancellation", d.op).code(), "conflict");
  EXPECT_EQ(d.s.call("GET", "/api/v1/me/alerts?since=" + cursor, d.mech).data()["alerts"].size(), 1u);
}

TEST(Chat, MessagesSeenMarksAndClosedWhenFinished) {
  Demo d;
  auto id = d.post(posting("KAPA"));
  auto path = "/api/v1/jobs/" + id;
  EXPECT_EQ(d.s.call("GET", path + "/chat", d.op).code(), "not_found") << "no conversation before a mechanic";
  EXPECT_EQ(d.s.call("POST", path + "/messages", d.op, json{{"body", "hello"}}).code(), "not_found");
  ASSERT_EQ(d.s.call("POST", path + "/acceptance", d.mech).status, 200);
  EXPECT_EQ(d.s.call("POST", path + "/messages", d.op, json{{"body", "   "}}).status, 422);
  EXPECT_EQ(d.s.call("POST", path + "/messages", d.op, json{{"body", std::string(2001, 'x')}}).status, 422);
  ASSERT_EQ(d.s.call("POST", path + "/messages", d.op, json{{"body", "Hangar 4, ask for Kelly"}}).status, 201);
  // Reading the job leaves the count alone, but opening the chat resets it, so this check has to
  // come before the mechanic's GET of the chat.
  EXPECT_EQ(d.job(id, d.mech)["chatUnread"], 1);
  auto chat = d.s.call("GET", path + "/chat", d.mech).data();
  EXPECT_EQ(chat["viewerRole"], "MECHANIC");
  EXPECT_EQ(chat["open"], true);
  EXPECT_EQ(chat["messages"][0]["senderRole"], "OPERATOR");
  // The flag is relative to the viewer: the operator wrote this message and the mechanic is
  // reading it.
  EXPECT_EQ(chat["messages"][0]["mine"], false);
  EXPECT_FALSE(chat["notice"].get<std::string>().empty());
  EXPECT_EQ(d.job(id, d.mech)["chatUnread"], 0) << "reading marks it read";
  auto op_view = d.s.call("GET", path + "/chat", d.op).data();
  EXPECT_FALSE(op_view["seen"]["mechanic"].is_null());
  // Both stamps are ISO text of one format, which sorts in time order, so comparing strings works.
  // Equality is allowed because message and reading can share a stamp.
  EXPECT_GE(op_view["seen"]["mechanic"].get<std::string>(), op_view["messages"][0]["at"].get<std::string>());
  EXPECT_EQ(d.s.call("GET", path + "/chat", d.mech2).code(), "not_found");
  // A finished job keeps its conversation to read, closed to new messages.
  std::string complete;
  for (const auto& j : d.s.call("GET", "/api/v1/me/jobs", d.op).data())
    if (complete.empty() && j["status"] == "COMPLETE") complete = j["id"];  // the newest: the one with messages
  ASSERT_FALSE(complete.empty());
  auto closed = d.s.call("GET", "/api/v1/jobs/" + complete + "/chat", d.op).data();
  EXPECT_EQ(closed["open"], false);
  EXPECT_FALSE(closed["messages"].empty());
  EXPECT_EQ(d.s.call("POST", "/api/v1/jobs/" + complete + "/messages", d.op, json{{"body", "thanks"}}).code(),
            "conflict");
}

TEST(Alerts, NewJobsNearAnOnDutyMechanicAfterTheCursor) {
  Demo d;
  // A poll without since returns no alerts but does return now, the cursor to start from.
  auto start = d.s.call("GET", "/api/v1/me/alerts", d.mech);
  ASSERT_EQ(start.status, 200);
  EXPECT_TRUE(start.data()["alerts"].empty()) << "no cursor: nothing to catch up on";
  std::string cursor = start.data()["now"];
  // Both jobs are posted after the cursor, but only the one at KBJC may alert; the one at KTEB is
  // too far from this mechanic.
  auto near = d.post(posting("KBJC"));
  auto far = d.post(posting("KTEB"));
  auto list = d.s.call("GET", "/api/v1/me/alerts?since=" + cursor, d.mech).data();
  ASSERT_EQ(list["alerts"].size(), 1u) << list;
  EXPECT_EQ(list["alerts"][0]["airport"], "KBJC");
  EXPECT_EQ(list["alerts"][0]["urgency"], "GROUNDED_NOW");
  EXPECT_NEAR(list["alerts"][0]["miles"].get<double>(), 27.4, 0.5);
  // The cursor is exclusive: passing an alert's own stamp does not return that alert again.
  EXPECT_TRUE(d.s.call("GET", "/api/v1/me/alerts?since=" + list["alerts"][0]["at"].get<std::string>(), d.mech)
                  .data()["alerts"]
                  .empty());
  // The old cursor is reused on purpose. It lies before both KBJC jobs, so an empty list can only
  // come from being off duty.
  d.s.call("PUT", "/api/v1/me/availability", d.mech, json{{"available", false}});
  d.post(posting("KBJC"));
  EXPECT_TRUE(d.s.call("GET", "/api/v1/me/alerts?since=" + cursor, d.mech).data()["alerts"].empty()) << "off duty";
  EXPECT_EQ(d.s.call("GET", "/api/v1/me/alerts", d.op).code(), "forbidden");
  (void)near;
  (void)far;
}

TEST(Alerts, EachNewJobReachesTheNextPollExactlyOnce) {
  // Polls and posts follow each other within the same millisecond here; a cursor that passed a
  // stamp, or a stamp that fell on the cursor, would lose or repeat a job.
  Demo d;
  std::string cursor = d.s.call("GET", "/api/v1/me/alerts", d.mech).data()["now"];
  for (int i = 0; i < 60; ++i) {
    auto id = d.post(posting("KBJC"));
    ASSERT_FALSE(id.empty());
    auto answer = d.s.call("GET", "/api/v1/me/alerts?since=" + cursor, d.mech).data();
    ASSERT_EQ(answer["alerts"].size(), 1u) << "poll " << i << ": " << answer;
    EXPECT_EQ(answer["alerts"][0]["jobId"], id);
    // Moving the cursor on is what makes one alert per poll the right count; with the first cursor
    // kept, the second poll would return two.
    cursor = answer["now"];
  }
  // One more poll with no new job shows that the last alert is not repeated either.
  EXPECT_TRUE(d.s.call("GET", "/api/v1/me/alerts?since=" + cursor, d.mech).data()["alerts"].empty());
}

TEST(Mechanics, ProfileForTheOperatorWhoseJobTheyHoldOrAnswered) {
  Demo d;
  std::string rafael = d.s.call("GET", "/api/v1/me", d.mech).data()["user"]["id"];
  std::string jordan = d.s.call("GET", "/api/v1/me", d.s.sign_in("newmechanic@demo.test")).data()["user"]["id"];
  auto p = d.s.call("GET", "/api/v1/mechanics/" + rafael, d.op);
  ASSERT_EQ(p.status, 200);
  EXPECT_EQ(p.data()["fullName"], "Rafael Moreno");
  EXPECT_EQ(p.data()["certificateVerified"], true);
  EXPECT_EQ(p.data()["isIA"], true);
  EXPECT_FALSE(p.data()["claims"].empty());
  // An unrelated mechanic's profile is not found for this operator, and neither is one mechanic's
  // for another, though mechanics can read their own.
  EXPECT_EQ(d.s.call("GET", "/api/v1/mechanics/" + jordan, d.op).code(), "not_found") << "never on the operator's jobs";
  EXPECT_EQ(d.s.call("GET", "/api/v1/mechanics/" + rafael, d.mech2).code(), "not_found");
  EXPECT_EQ(d.s.call("GET", "/api/v1/mechanics/" + rafael, d.mech).status, 200);
}

TEST(Airports, SuggestionsByIdentifierNameOrPlace) {
  // A bare server without a token is enough: airport search works without signing in.
  Server s;
  auto by_ident = s.call("GET", "/api/v1/airports?q=KAP").data();
  ASSERT_FALSE(by_ident.empty());
  EXPECT_EQ(by_ident[0]["ident"], "KAPA");
  EXPECT_EQ(by_ident[0]["name"], "Centennial Airport");
  auto by_place = s.call("GET", "/api/v1/airports?q=teterboro").data();
  ASSERT_FALSE(by_place.empty());
  EXPECT_EQ(by_place[0]["ident"], "KTEB");
  // One letter is too short to search on; the result is empty even though KAPA and KTEB both begin
  // with K.
  EXPECT_TRUE(s.call("GET", "/api/v1/airports?q=K").data().empty());
  EXPECT_TRUE(s.call("GET", "/api/v1/airports?q=%25%25%25").data().empty()) << "wildcards are matched literally";
  // Decodes to a quote followed by SQL text, which must be handled as an ordinary search and
  // answer 200.
  EXPECT_EQ(s.call("GET", "/api/v1/airports?q=%27%20OR%201%3D1%20--").status, 200);
}

}  // namespace
}  // namespace umbra::test
