#pragma once
// The web-view shell as the program and its facilities see it.
//
// Program side (run routine):
//   Builder builder;
//   builder.facility(...);            // in the program's order
//   builder.hooks({pageLoad, setup, windowEvent});
//   return builder.run(argc, argv, makeContext);   // the event loop; returns the exit code
//
// `run` builds the context by calling `makeContext` on a start-up thread with an 8 MiB stack and
// joins it; a thread that cannot be created ends the process with "unable to create thread with
// 8MiB stack", a context that fails ends it with "the generated context failed during creation:
// <reason>". It then registers on the session bus under the identifier (single instance: a second
// process hands over and exits 0), creates window `main` (the window-state keeper applies the
// remembered state), attaches the facilities in order, calls the setup hook and runs the loop.
// Anything failing there ends the process with "error while running <product>" and exit code 1.
// SIGTERM and SIGINT end it like Quit: gracefully, window state written, exit code 0.
//
// Facility side (`Shell&` passed to attach/hooks):
//   * window("main") — nullptr when there is no such window (then do nothing);
//   * evaluate(label, script) — thread-safe, fire-and-forget; delivered on the main thread,
//     ignored when the window is gone (the poll thread calls this);
//   * runOnMain(task) — thread-safe; runs `task` on the main thread;
//   * every(interval, task) — main thread; runs `task` on the main thread every `interval` until
//     the program exits (the shell removes the timer when the event loop ends);
//   * exit(code) — ends the event loop; facilities are detached (window state written) first;
//   * relaunchable() — whether the program can be started again (its file is there and may run);
//   * relaunch() — exit(0), then the same program is started again in this process's place.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "facility.h"
#include "hooks.h"
#include "result.h"

namespace umbra::shell {

class Shell {
 public:
  virtual ~Shell() = default;
  virtual const Context& context() const = 0;
  virtual Window* window(std::string_view label) = 0;
  virtual Facility* facility(std::string_view name) = 0;
  virtual void evaluate(std::string_view label, std::string script) = 0;
  virtual void runOnMain(std::function<void()> task) = 0;
  virtual void every(std::chrono::milliseconds interval, std::function<void()> task) = 0;
  virtual void exit(int code) = 0;
  virtual Status relaunchable() const = 0;
  virtual void relaunch() = 0;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  Builder& facility(std::unique_ptr<Facility> facility);
  Builder& hooks(Hooks hooks);

  /// Runs the program; returns the process exit code.
  int run(int argc, char** argv, std::function<Result<Context>()> makeContext);

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  Hooks hooks_;
};

/// Builds the context on a thread with an 8 MiB stack and waits for it. Exits the process with
/// the messages above when the thread cannot be created or the context fails.
Context buildContextOnStartupThread(const std::function<Result<Context>()>& makeContext);

}  // namespace umbra::shell
