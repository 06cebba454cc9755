#pragma once
// The messages a map view's page has sent and its page has not taken yet (map_view.h). A picture
// that has not been taken is replaced by a newer one, so a page that falls behind is handed the
// latest picture, not a backlog; every other message keeps its place. Past kMaxMapInbox messages
// the oldest go.

#include <cstddef>
#include <deque>
#include <optional>

#include <nlohmann/json.hpp>

namespace umbra::shell {

inline constexpr std::size_t kMaxMapInbox = 64;

class MapInbox {
 public:
  void deliver(nlohmann::json message);
  /// The oldest message not taken yet, if any.
  std::optional<nlohmann::json> take();
  bool empty() const { return messages_.empty(); }
  std::size_t size() const { return messages_.size(); }
  void clear() { messages_.clear(); }

 private:
  std::deque<nlohmann::json> messages_;
};

}  // namespace umbra::shell
