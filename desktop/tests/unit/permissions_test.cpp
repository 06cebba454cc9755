/*
 * Pins down what the page in the main window may ask of the native side, as a table run against
 * the real permission set. Each row goes through decide, which weighs the window, facility,
 * operation and arguments and returns a verdict with a message. A change to the granted
 * permissions therefore needs a matching change in the table.
 */
#include <gtest/gtest.h>

#include "config.h"
#include "shell/permissions.h"

using namespace umbra::shell;

namespace {

struct Case {
  std::string facility;
  std::string operation;
  nlohmann::json args;
  Verdict verdict;
};

// Names the failing row, for example: process.exit {"code":0}.
std::string describe(const Case& c) { return c.facility + "." + c.operation + " " + c.args.dump(); }

}  // namespace

// The verdicts separate four kinds of no. Refused means the operation exists but is not granted,
// like window.close; UnknownOperation and UnknownFacility mean the name itself is not known, like
// window.teleport or fs.readFile. OutOfScope means the operation is granted but not for these
// arguments, which here concerns only opener.openUrl: a missing or non-string url, another scheme,
// no host after the slashes, a leading space or a line break.
TEST(PermissionSet, MainWindowDecisionTable) {
  const nlohmann::json none = nlohmann::json::object();
  // With a string first, the inner pair makes the JSON library build an object with one key, not
  // an array.
  auto url = [](const std::string& u) { return nlohmann::json{{"url", u}}; };
  const std::vector<Case> cases{
      {"app", "name", none, Verdict::Allowed},
      {"app", "version", none, Verdict::Allowed},
      {"window", "innerSize", none, Verdict::Allowed},
      {"window", "outerPosition", none, Verdict::Allowed},
      {"window", "isMinimized", none, Verdict::Allowed},
      {"window", "toggleMaximize", none, Verdict::Allowed},
      {"window", "internalToggleDevtools", none, Verdict::Allowed},
      {"window", "close", none, Verdict::Refused},
      {"window", "hide", none, Verdict::Refused},
      {"window", "show", none, Verdict::Refused},
      {"window", "setPosition", none, Verdict::Refused},
      {"window", "setSize", none, Verdict::Refused},
      {"window", "minimize", none, Verdict::Refused},
      {"window", "setFocus", none, Verdict::Refused},
      {"window", "destroy", none, Verdict::Refused},
      {"window", "teleport", none, Verdict::UnknownOperation},
      {"process", "relaunch", none, Verdict::Allowed},
      {"process", "exit", nlohmann::json{{"code", 0}}, Verdict::Refused},
      {"notification", "notify", nlohmann::json{{"title", "t"}}, Verdict::Allowed},
      {"notification", "requestPermission", none, Verdict::Allowed},
      {"notification", "isPermissionGranted", none, Verdict::Allowed},
      {"updater", "check", none, Verdict::Allowed},
      {"updater", "downloadAndInstall", none, Verdict::Allowed},
      {"windowState", "save", none, Verdict::Refused},
      {"windowState", "restore", none, Verdict::Refused},
      {"secrets", "get", none, Verdict::Allowed},
      {"opener", "openUrl", url("https://umbravazovodo.com/privacy"), Verdict::Allowed},
      {"opener", "openUrl", url("http://example.com"), Verdict::Allowed},
      {"opener", "openUrl", url("HTTPS://EXAMPLE.COM"), Verdict::Allowed},
      {"opener", "openUrl", url("mailto:help@example.com"), Verdict::Allowed},
      {"opener", "openUrl", url("tel:+15551234567"), Verdict::Allowed},
      {"opener", "openUrl", url("file:///etc/passwd"), Verdict::OutOfScope},
      {"opener", "openUrl", url("javascript:alert(1)"), Verdict::OutOfScope},
      {"opener", "openUrl", url("umbra://localhost/download"), Verdict::OutOfScope},
      {"opener", "openUrl", url("https:evil"), Verdict::OutOfScope},
      {"opener", "openUrl", url("https://"), Verdict::OutOfScope},
      {"opener", "openUrl", url(" https://example.com"), Verdict::OutOfScope},
      {"opener", "openUrl", url("https://example.com\n/x"), Verdict::OutOfScope},
      {"opener", "openUrl", nlohmann::json{{"url", 7}}, Verdict::OutOfScope},
      {"opener", "openUrl", none, Verdict::OutOfScope},
      {"opener", "openPath", nlohmann::json{{"path", "/etc"}}, Verdict::Refused},
      {"shell", "execute", none, Verdict::UnknownFacility},
      {"fs", "readFile", none, Verdict::UnknownFacility},
  };
  const PermissionSet set = umbra::host::mainWindowPermissions();
  for (const Case& c : cases) {
    Decision d = set.decide("main", c.facility, c.operation, c.args);
    EXPECT_EQ(d.verdict, c.verdict) << describe(c);
    // A denial must name the call as facility.operation, so the message alone tells which request
    // was turned down.
    if (c.verdict != Verdict::Allowed) {
      EXPECT_NE(d.message.find(c.facility + "." + c.operation), std::string::npos) << d.message;
    }
  }
}

// The same app.name call is allowed for "main" in the table above, so here the window label alone
// causes the refusal.
TEST(PermissionSet, OtherWindowsGetNothing) {
  Decision d = umbra::host::mainWindowPermissions().decide("popup", "app", "name", nlohmann::json::object());
  EXPECT_EQ(d.verdict, Verdict::Refused);
  EXPECT_NE(d.message.find("app.name"), std::string::npos);
}
