/*
 * Feeds the map inbox JSON messages and takes them out again, to fix its order, its merging of
 * pictures and its size limit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/map_inbox.h"

using nlohmann::json;
using umbra::shell::kMaxMapInbox;
using umbra::shell::MapInbox;

namespace {

json frame(int n) { return json{{"kind", "frame"}, {"image", "data:image/png;base64," + std::to_string(n)}}; }

// Empties the inbox: take() gives an empty optional once nothing waits, which ends the loop.
std::vector<json> drain(MapInbox& inbox) {
  std::vector<json> out;
  while (auto message = inbox.take()) out.push_back(*message);
  return out;
}

}  // namespace

TEST(MapInbox, AnUntakenPictureGivesWayToANewerOneAndEverythingElseKeepsItsPlace) {
  MapInbox inbox;
  inbox.deliver(json{{"kind", "ready"}});
  inbox.deliver(frame(1));
  inbox.deliver(frame(2));
  inbox.deliver(json{{"kind", "painted"}});
  inbox.deliver(frame(3));
  inbox.deliver(frame(4));
  // Picture 2 stays although 3 and 4 are newer, because "painted" arrived in between: only
  // pictures with no other message between them merge.
  EXPECT_EQ(drain(inbox), (std::vector<json>{json{{"kind", "ready"}}, frame(2), json{{"kind", "painted"}}, frame(4)}));
  EXPECT_FALSE(inbox.take().has_value());

  // A picture already taken is not replaced: the next one waits on its own.
  inbox.deliver(frame(5));
  ASSERT_EQ(inbox.take(), frame(5));
  inbox.deliver(frame(6));
  EXPECT_EQ(drain(inbox), std::vector<json>{frame(6)});
}

TEST(MapInbox, APageThatStoppedTakingLosesTheOldestMessagesOnly) {
  MapInbox inbox;
  for (std::size_t i = 0; i < kMaxMapInbox + 10; ++i) inbox.deliver(json{{"kind", "painted"}, {"n", i}});
  ASSERT_EQ(inbox.size(), kMaxMapInbox);
  // Messages 0 to 9 were dropped to make room for the last ten, so the oldest one left is 10.
  EXPECT_EQ(inbox.take()->at("n"), 10);
}
