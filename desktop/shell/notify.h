#pragma once
// The notification facility "notification": desktop notifications through the desktop's
// notification service (libnotify), under the program's name and icon.
//
// The local origin's web notifications are granted up front (there is no user gesture to ask
// with inside a program window), so both `new Notification(...)` in the page and the bridge's
// `notify` reach the desktop. Notifications are shown one after another on a worker thread, in
// the order they were asked for.
//
// Operations: isPermissionGranted (true), requestPermission / permissionState ("granted"),
// notify / show ({title, body?}), batch ({notifications: [...]}), active (ids shown and not yet
// closed), removeActive ({ids}), removeAllActive. Scheduling, channels, action types and
// listeners are features of phone notification centres; here they answer with nothing
// scheduled (cancel, cancelAll, pending), no channels, and accept registrations that never fire.

#include <map>
#include <memory>
#include <string>

#include "facility.h"
#include "result.h"

namespace umbra::shell {

struct NotificationText {
  std::string title;
  std::string body;
};

/// Reads {title, body?} of a page call: title non-empty text, body text or absent; both capped.
Result<NotificationText> parseNotification(const nlohmann::json& args);

class NotificationFacility final : public Facility {
 public:
  NotificationFacility();
  ~NotificationFacility() override;
  std::string_view name() const override { return "notification"; }
  void attach(Shell& shell, Window& main) override;
  void detach(Shell& shell) override;
  void invoke(const Call& call, Reply reply) override;
  /// A web notification of the page itself (WebKit's show-notification).
  void showFromPage(NotificationText text);

 private:
  struct State;
  void show(NotificationText text, std::shared_ptr<Reply> reply);
  std::shared_ptr<State> state_;
};

}  // namespace umbra::shell
