#pragma once
// The notification facility "notification": desktop notifications through the desktop's
// notification service (org.freedesktop.Notifications on the session bus), under the program's
// name and icon.
//
// The local origin's web notifications are granted up front (there is no user gesture to ask
// with inside a program window), so both `new Notification(...)` in the page and the bridge's
// `notify` reach the desktop. Calls are asynchronous on the main thread and leave in the order
// they were asked for. Clicking a notification (its default action) brings window `main`
// forward; a notification the desktop closed is forgotten.
//
// Operations: isPermissionGranted (whether a notification service answers now),
// requestPermission / permissionState ("granted" when one answers, else "denied"),
// notify / show ({title, body?}), batch ({notifications: [...]}), active (ids shown and not yet
// closed), removeActive ({ids}), removeAllActive. Scheduling, channels, action types and
// listeners are features of phone notification centres; here they answer with nothing
// scheduled (cancel, cancelAll, pending), no channels, and accept registrations that never fire.

#include <memory>
#include <string>

#include <functional>

#include "facility.h"
#include "result.h"

// WebKit's own tag names, declared here so the header needs no WebKit include.
using WebKitWebContext = struct _WebKitWebContext;  // NOLINT(bugprone-reserved-identifier)
using WebKitWebView = struct _WebKitWebView;        // NOLINT(bugprone-reserved-identifier)

namespace umbra::shell {

struct NotificationText {
  std::string title;
  std::string body;
};

/// Reads {title, body?} of a page call: title non-empty text, body text or absent; both capped.
Result<NotificationText> parseNotification(const nlohmann::json& args);

class NotificationFacility final : public Facility {
 public:
  struct State;  // shared with the bus callbacks
  NotificationFacility();
  ~NotificationFacility() override;
  std::string_view name() const override { return "notification"; }
  void attach(Shell& shell, Window& main) override;
  void detach(Shell& shell) override;
  void invoke(const Call& call, Reply reply) override;
  /// A web notification of the page itself (WebKit's show-notification).
  void showFromPage(NotificationText text);

 private:
  void show(NotificationText text, std::shared_ptr<Reply> reply);
  void whenServiceAnswers(std::function<void(bool)> then);
  std::shared_ptr<State> state_;
  WebKitWebContext* context_ = nullptr;  // the shell's; signals connected in attach
  WebKitWebView* view_ = nullptr;
};

}  // namespace umbra::shell
