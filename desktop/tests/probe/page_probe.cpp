// The page probe of the test hosts: with UMBRA_TESTHOST_PROBE=1, a script in the top frame writes
// what the page shows (its text and the focused control) to the console whenever it changes, and
// the test host's console goes to standard output. A test of the real client reads the screen
// there as a person would, without reaching into the page. It answers no calls.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/facility.h"

namespace umbra::host {

namespace {

constexpr const char* kProbeScript = R"js((() => {
  if (window.top !== window) return;
  const describe = (el) => {
    if (!el || el === document.body) return '';
    const name = el.getAttribute('aria-label') || el.getAttribute('title') || (el.textContent || '').trim();
    return `${el.tagName.toLowerCase()} ${name.slice(0, 60)}`.trim();
  };
  let last = '';
  setInterval(() => {
    if (!document.body) return;
    const state = JSON.stringify({ text: document.body.innerText, focus: describe(document.activeElement) });
    if (state === last) return;
    last = state;
    console.info(`umbra-page-probe ${state}`);
  }, 200);
})();)js";

class PageProbe final : public shell::Facility {
 public:
  std::string_view name() const override { return "pageProbe"; }
  void invoke(const shell::Call& /*call*/, shell::Reply reply) override { reply.reject("not available"); }
  std::vector<std::string> pageScripts() const override { return {kProbeScript}; }
};

}  // namespace

std::unique_ptr<shell::Facility> makePageProbe() {
  const char* probe = std::getenv("UMBRA_TESTHOST_PROBE");
  if (probe == nullptr || std::strcmp(probe, "1") != 0) return nullptr;
  return std::make_unique<PageProbe>();
}

}  // namespace umbra::host
