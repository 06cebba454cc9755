/*
 * Queues messages first in, first out, merging neighbouring frames only: frame, frame, state,
 * frame leaves frame, state, frame.
 */
#include "map_inbox.h"

#include <utility>

namespace umbra::shell {

namespace {

// `value` throws when "kind" is present but not a string, so callers check that first.
bool isFrame(const nlohmann::json& message) { return message.is_object() && message.value("kind", "") == "frame"; }

}  // namespace

void MapInbox::deliver(nlohmann::json message) {
  if (isFrame(message) && !messages_.empty() && isFrame(messages_.back())) {
    messages_.back() = std::move(message);
    return;
  }
  messages_.push_back(std::move(message));
  // Each push adds one message, so one pop restores the limit.
  if (messages_.size() > kMaxMapInbox) messages_.pop_front();
}

std::optional<nlohmann::json> MapInbox::take() {
  if (messages_.empty()) return std::nullopt;
  nlohmann::json message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

}  // namespace umbra::shell
