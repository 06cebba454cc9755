/*
 * Decides which addresses may leave the program and starts the desktop's default handler for them
 * through GIO. Both ways in, the page call in invoke and the direct handToSystem, pass through
 * urlForSystemHandler first, so they admit the same addresses. They differ in the ending: invoke
 * answers its Reply from the completion callback, while handToSystem reports nothing. The injected
 * script turns link clicks into the same openUrl call.
 */
#include "opener.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <memory>

namespace umbra::shell {
namespace {

constexpr std::size_t kMaxUrlLength = 8192;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Completion of the launch started in invoke. The unique_ptr takes back the Reply that invoke put
// on the heap, so it is freed on both the success and the failure path.
void launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    reply->resolve();
    return;
  }
  reply->reject(std::string("no program opened the address: ") + (error ? error->message : "unknown error"));
  g_clear_error(&error);
}

}  // namespace

Result<std::string> urlForSystemHandler(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrlLength) return Error{"the address is empty or too long"};
  // The bytes are compared as unsigned char: with a signed char, every UTF-8 byte from 0x80 up
  // would be negative and count as a control character.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    return Error{"the address holds control characters"};
  }
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return Error{"the address has no scheme"};
  const auto scheme = lower(url.substr(0, colon));
  const auto rest = url.substr(colon + 1);
  const bool web = (scheme == "http" || scheme == "https") && rest.starts_with("//") && rest.size() > 2;
  const bool contact = (scheme == "mailto" || scheme == "tel") && !rest.empty();
  if (!web && !contact) return Error{"only http, https, mailto and tel addresses are opened"};
  return std::string(url);
}

void handToSystem(std::string_view url) {
  const auto admitted = urlForSystemHandler(url);
  if (!admitted) return;
  g_app_info_launch_default_for_uri_async(admitted.value().c_str(), nullptr, nullptr, nullptr, nullptr);
}

void OpenerFacility::invoke(const Call& call, Reply reply) {
  if (call.operation != "openUrl") {
    reply.reject("not available");
    return;
  }
  // The contains test must come first: operator[] on a const json object is undefined for a
  // missing key.
  if (!call.args.contains("url") || !call.args["url"].is_string()) {
    reply.reject("url must be text");
    return;
  }
  const auto url = urlForSystemHandler(call.args["url"].get<std::string>());
  if (!url) {
    reply.reject(url.error());
    return;
  }
  // The launch finishes after this function has returned, so the Reply moves to the heap and
  // launched becomes its owner.
  auto* pending = new Reply(std::move(reply));
  g_app_info_launch_default_for_uri_async(url.value().c_str(), nullptr, nullptr, launched, pending);
}

// The listener sits on window in the bubbling phase, so the page's own handlers run first and a
// click they cancelled is left alone. composedPath also finds links inside open shadow trees.
// preventDefault comes only after every check has passed; without a host bridge the click keeps
// its normal effect.
std::string newWindowLinkScript() {
  return R"JS((function () {
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].nodeType === 1 && String(path[i].tagName).toLowerCase() === "a") {
        link = path[i];
        break;
      }
    }
    if (!link || !link.getAttribute("href")) return;
    if (link.getAttribute("target") !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(link.getAttribute("href"), location.href);
    } catch (e) {
      return;
    }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    var host = window.__umbraHost;
    if (!host || typeof host.invoke !== "function") return;
    event.preventDefault();
    var pending = host.invoke("opener", "openUrl", { url: url.href });
    if (pending && typeof pending.catch === "function") pending.catch(function () {});
  }, false);
})();)JS";
}

}  // namespace umbra::shell
