// The job's transition table against every (status, action, actor) triple, and the route table's
// refusal of mistakes at start-up.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/router.hpp"
#include "jobs/transitions.hpp"

namespace umbra::jobs {
namespace {

using S = JobStatus;
using A = Actor;

// For each action: where it leads, and per actor the statuses (in the order SUBMITTED, MATCHED,
// EN_ROUTE, IN_PROGRESS, COMPLETE, CANCELLED) from which it moves the job: 'y' moves, '.' is a
// conflict. An actor without a line is refused (forbidden) from every status.
struct Expected {
  JobAction action;
  // One target per action: whoever the actor and whatever the starting status, a move that
  // succeeds must end here.
  JobStatus to;
  // Each string is indexed by position in kStatuses, so it needs exactly six characters. For
  // SetOff, ".y...." moves from index 1, Matched, and is a conflict from the other five.
  std::map<Actor, std::string> from;
};

const std::vector<Expected> kExpected = {
    {JobAction::Accept, S::Matched, {{A::OtherMechanic, "y....."}}},
    {JobAction::Choose, S::Matched, {{A::Operator, "y....."}, {A::Staff, "y....."}}},
    {JobAction::SetOff, S::EnRoute, {{A::AssignedMechanic, ".y...."}}},
    {JobAction::StartWork, S::InProgress, {{A::AssignedMechanic, ".yy..."}}},
    {JobAction::Cancel, S::Cancelled, {{A::Operator, "yyy..."}, {A::Staff, "yyy..."}}},
    {JobAction::DeskMatch, S::Matched, {{A::Staff, "yyyy.."}}},
    {JobAction::DeskEnRoute, S::EnRoute, {{A::Staff, "yy.yyy"}}},
    {JobAction::DeskInProgress, S::InProgress, {{A::Staff, "yyy.yy"}}},
    {JobAction::DeskComplete, S::Complete, {{A::Staff, "yyyy.y"}}},
    {JobAction::DeskCancel, S::Cancelled, {{A::Staff, "yyyyy."}}},
};

// The order is the column order of the strings in kExpected. Moving or inserting a status here
// shifts the meaning of each row, so both have to change together.
constexpr std::array kStatuses{S::Submitted, S::Matched, S::EnRoute, S::InProgress, S::Complete, S::Cancelled};
constexpr std::array kActors{A::Operator, A::AssignedMechanic, A::OtherMechanic, A::Staff};

TEST(Transitions, EveryStatusActionAndActorAgainstTheTable) {
  // An action added to the names without a row in kExpected stops the test here, before the walk
  // could pass over it silently.
  ASSERT_EQ(kExpected.size(), kActionNames.table.size()) << "every action has a row here";
  int checked = 0;
  for (const auto& e : kExpected) {
    for (auto actor : kActors) {
      // The lookup is by actor alone. A missing entry holds for all six statuses, which is how
      // Forbidden is told apart from Conflict: the first depends on who asks, the second on where
      // the job stands.
      auto line = e.from.find(actor);
      for (size_t i = 0; i < kStatuses.size(); ++i) {
        auto from = kStatuses[i];
        auto got = move(e.action, from, actor);
        std::string where = std::string(kActionNames.name(e.action)) + " by " + std::string(kActorNames.name(actor)) +
                            " from " + to_string(from);
        ++checked;
        if (line == e.from.end()) {
          ASSERT_FALSE(got) << where;
          EXPECT_EQ(got.failure().code, Code::Forbidden) << where;
        } else if (line->second[i] == 'y') {
          ASSERT_TRUE(got) << where << ": " << got.error();
          EXPECT_EQ(*got, e.to) << where;
        } else {
          ASSERT_FALSE(got) << where;
          EXPECT_EQ(got.failure().code, Code::Conflict) << where;
        }
        // Both kinds of refusal must carry a message, so this check sits outside the branches
        // above.
        if (!got) {
          EXPECT_FALSE(got.error().empty()) << where << " says why";
        }
      }
    }
  }
  // Ten actions by four actors by six statuses is 240 checks. The factors are written out, so a
  // new action, actor or status has to be counted here too.
  EXPECT_EQ(checked, 10 * 4 * 6);
}

TEST(Transitions, EveryRelationThatSeesAJobIsAnActor) {
  EXPECT_EQ(actor(Relation::Operator), A::Operator);
  EXPECT_EQ(actor(Relation::Mechanic), A::AssignedMechanic);
  EXPECT_EQ(actor(Relation::Browser), A::OtherMechanic);
  EXPECT_EQ(actor(Relation::Staff), A::Staff);
  EXPECT_FALSE(actor(Relation::None));
}

}  // namespace
}  // namespace umbra::jobs

namespace umbra {
namespace {

TEST(Router, RefusesADuplicateRouteAndAnUnknownMethod) {
  http::Server server;
  App app(Config{}, "/nonexistent/umbra.db");
  auto handler = [](Ctx&) { return no_content(); };
  {
    // Each block builds its own Router, because a refused route leaves its failure in status() and
    // would spoil the next case.
    Router r(server, app);
    r.api("GET", "/api/v1/jobs/:id", Access::SignedIn, handler);
    r.api("POST", "/api/v1/jobs/:id", Access::SignedIn, handler);
    EXPECT_TRUE(r.status()) << "one path with two methods is two routes";
    // Only the parameter's name differs from the first GET route. Both patterns match the same
    // addresses, so the name must not make them distinct.
    r.api("GET", "/api/v1/jobs/:jobId", Access::SignedIn, handler);
    ASSERT_FALSE(r.status());
    EXPECT_NE(r.status().error().find("twice"), std::string::npos) << r.status().error();
  }
  {
    Router r(server, app);
    r.api("FETCH", "/api/v1/things", Access::Public, handler);
    ASSERT_FALSE(r.status());
    EXPECT_NE(r.status().error().find("unknown method"), std::string::npos) << r.status().error();
  }
  {
    Router r(server, app);
    r.page("GET", "/privacy", [](const auto&, auto&, const auto&) {});
    r.page("GET", "/privacy", [](const auto&, auto&, const auto&) {});
    EXPECT_FALSE(r.status()) << "pages share the one table";
  }
}

}  // namespace
}  // namespace umbra
