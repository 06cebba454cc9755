/*
 * Answers the page's calls about the program, its window and its process, and carries the window's
 * state from one run to the next. Each invoke compares the operation name and either resolves the
 * reply or rejects it as not available. The facilities keep plain pointers to the shell or window
 * from attach and use them unchecked in invoke, so attach must come first and those objects must
 * outlive the calls. The state keeper takes no calls here: it restores on attach and saves on
 * detach.
 */
#include "core_facilities.h"

#include <cstdio>
#include <map>

#include "compat.h"
#include "shell.h"

namespace umbra::shell {

void AppFacility::attach(Shell& shell, Window& /*main*/) { shell_ = &shell; }

void AppFacility::invoke(const Call& call, Reply reply) {
  const Identity& id = shell_->context().identity;
  if (call.operation == "name") return reply.resolve(id.productName);
  if (call.operation == "version") return reply.resolve(id.version);
  if (call.operation == "identifier") return reply.resolve(id.identifier);
  if (call.operation == "bundleType") return reply.resolve(bundleType_);
  if (call.operation == "shellVersion") {
    return reply.resolve("WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                         std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version()));
  }
  reply.reject("not available");
}

void WindowFacility::attach(Shell& /*shell*/, Window& main) { window_ = &main; }

namespace {

// The nested braces become a JSON object, for example {"width":1200,"height":820}, because each
// inner pair starts with a string.
nlohmann::json sizeJson(Size s) { return {{"width", s.width}, {"height", s.height}}; }
nlohmann::json pointJson(Point p) { return {{"x", p.x}, {"y", p.y}}; }

}  // namespace

void WindowFacility::invoke(const Call& call, Reply reply) {
  Window& w = *window_;
  using Query = std::function<nlohmann::json()>;
  // The table is rebuilt for each call and its lambdas refer to the local `w`, so they must not be
  // kept past this function. Just the matching query runs.
  const std::map<std::string, Query, std::less<>> queries{
      {"innerSize", [&] { return sizeJson(w.innerSize()); }},
      {"outerSize", [&] { return sizeJson(w.outerSize()); }},
      {"innerPosition", [&] { return pointJson(w.outerPosition()); }},
      {"outerPosition", [&] { return pointJson(w.outerPosition()); }},
      {"scaleFactor", [&] { return nlohmann::json(w.scaleFactor()); }},
      {"isMaximized", [&] { return nlohmann::json(w.isMaximized()); }},
      {"isMinimized", [&] { return nlohmann::json(w.isMinimized()); }},
      {"isVisible", [&] { return nlohmann::json(w.isVisible()); }},
      {"isFocused", [&] { return nlohmann::json(w.isFocused()); }},
      {"isFullscreen", [&] { return nlohmann::json(w.isFullscreen()); }},
      {"isDecorated", [&] { return nlohmann::json(w.isDecorated()); }},
      {"isResizable", [] { return nlohmann::json(true); }},
      {"isMaximizable", [] { return nlohmann::json(true); }},
      {"isMinimizable", [] { return nlohmann::json(true); }},
      {"isClosable", [] { return nlohmann::json(true); }},
      {"title", [&] { return nlohmann::json(w.title()); }},
      {"theme", [&] { return nlohmann::json(w.theme()); }},
      {"label", [&] { return nlohmann::json(std::string(w.label())); }},
  };
  if (auto query = queries.find(call.operation); query != queries.end()) return reply.resolve(query->second());
  if (call.operation == "toggleMaximize") {
    w.toggleMaximize();
    return reply.resolve();
  }
  // Developer tools are not enabled in this program: the toggle is admitted and does nothing.
  if (call.operation == "internalToggleDevtools") return reply.resolve();
  reply.reject("not available");
}

void ProcessFacility::attach(Shell& shell, Window& /*main*/) { shell_ = &shell; }

void ProcessFacility::invoke(const Call& call, Reply reply) {
  if (call.operation == "relaunch") {
    // Checked first, so that the page can say the update failed instead of losing the program.
    if (Status ready = shell_->relaunchable(); !ready) return reply.reject("cannot start again: " + ready.error());
    // Answered before the restart is requested, while the page is still there to receive it.
    reply.resolve();
    // The local copy lets the lambda capture the shell itself and not this facility.
    Shell* shell = shell_;
    shell->runOnMain([shell] { shell->relaunch(); });
    return;
  }
  if (call.operation == "exit") {
    // {"code":3} exits with 3; a missing code, 3.5 or "3" gives 0. contains is tested first
    // because indexing a const object needs an existing key.
    int code = call.args.contains("code") && call.args["code"].is_number_integer() ? call.args["code"].get<int>() : 0;
    reply.resolve();
    Shell* shell = shell_;
    shell->runOnMain([shell, code] { shell->exit(code); });
    return;
  }
  reply.reject("not available");
}

void WindowStateKeeper::attach(Shell& shell, Window& main) {
  window_ = &main;
  // A path set beforehand is kept; only an empty one is derived from the program's identifier.
  if (file_.empty()) file_ = windowStatePath(shell.context().identity.identifier);
  Result<WindowStateRecord> remembered = readWindowState(file_, main.label());
  if (remembered) {
    // Runs only when a record for this window's label could be read; otherwise the window is left
    // as it was created.
    main.applyState(remembered.value());
  } else if (std::filesystem::exists(file_)) {
    // A file that does not exist, as on a first start, is passed over silently; a message appears
    // only when one exists but gave no usable record.
    std::fprintf(stderr, "window state ignored, first-start size used: %s\n", remembered.error().c_str());
  }
}

void WindowStateKeeper::detach(Shell& /*shell*/) {
  // The pointer is null when attach never ran, and then there is nothing to save.
  if (window_ == nullptr) return;
  // The state is captured at this moment, so the window must still exist when detach is called. A
  // failed write is only reported and does not hold up closing.
  Status written = writeWindowState(file_, window_->label(), window_->captureState());
  if (!written) std::fprintf(stderr, "window state not written: %s\n", written.error().c_str());
}

}  // namespace umbra::shell
