#pragma once
// The open-URL facility "opener": hands http, https, mailto and tel URLs to the operating
// system's default handler (the browser, the mail program, the telephone program) and refuses
// every other URL. Its page script routes target="_blank", Ctrl- and Shift-clicked links there
// instead of letting the web view try to open a second window.

#include <string>
#include <string_view>
#include <vector>

#include "facility.h"
#include "result.h"

namespace umbra::shell {

/// The URL itself when it may be handed over (one of the four schemes, no control characters,
/// a sane length); otherwise an error naming the reason.
Result<std::string> urlForSystemHandler(std::string_view url);

/// Hands a URL to the operating system's handler when urlForSystemHandler admits it;
/// fire-and-forget (a failure to open is dropped).
void handToSystem(std::string_view url);

/// The new-window link script the facility installs in every page.
std::string newWindowLinkScript();

class OpenerFacility final : public Facility {
 public:
  std::string_view name() const override { return "opener"; }
  void invoke(const Call& call, Reply reply) override;
  std::vector<std::string> pageScripts() const override { return {newWindowLinkScript()}; }
};

}  // namespace umbra::shell
