#pragma once
// A facility is one feature of the shell that the page reaches through the host bridge:
//
//   window.__umbraHost.invoke(facility, operation, args) -> Promise
//
// Contract for anyone writing a facility:
//  * `name()` is the bridge name ("app", "window", "notification", "opener", "process", "updater",
//    "windowState", "secrets", ...). Facilities are registered with the Builder (shell.h) in the
//    order the program lists them; the order is also the order of `attach()` calls.
//  * `invoke()` runs on the main thread, and only for calls that the window's permission set has
//    already admitted (permissions.h) — a facility never sees a refused call. `args` is the JSON
//    object the page passed ({} when it passed nothing).
//  * Answer through `reply`, now or later: it is move-only and may be moved into a callback or a
//    worker thread; `resolve()`/`reject()` may be called from any thread (the answer is delivered
//    on the main thread). A Reply dropped without an answer rejects the page's promise with
//    "<facility>.<operation> gave no answer".
//  * `reject(message)` rejects the page's promise with an Error; the bridge prefixes the message
//    with "<facility>.<operation>: " so the page always learns which call failed.
//  * `pageScripts()` are installed at document start in the top frame of window `main` (main
//    world); their SHA-256 hashes are added to the page's script-src by the shell.
//  * `attach()` is called on the main thread after the web context and window `main` exist and
//    before the first page loads: connect web-view/web-context signals here (native.h gives the
//    WebKit objects), add further user scripts, start workers.
//  * `secondLaunch()` is called on the main thread, in order, when a second start of the program
//    handed over to this one.
//  * `detach()` is called on the main thread, in reverse order, when the program is about to exit
//    (Quit, SIGTERM/SIGINT, relaunch, update install): write state, stop workers.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace umbra::shell {

class Shell;
class Window;

/// One admitted bridge call.
struct Call {
  std::string facility;
  std::string operation;
  nlohmann::json args = nlohmann::json::object();
};

/// The answer channel of one call; resolve or reject exactly once.
class Reply {
 public:
  struct Channel;  // implemented by the bridge
  explicit Reply(std::shared_ptr<Channel> channel);
  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(nlohmann::json value = nullptr);
  void reject(std::string message);

 private:
  std::shared_ptr<Channel> channel_;
};

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;
  virtual void invoke(const Call& call, Reply reply) = 0;
  virtual std::vector<std::string> pageScripts() const { return {}; }
  virtual void attach(Shell& /*shell*/, Window& /*main*/) {}
  virtual void detach(Shell& /*shell*/) {}
  /// The program was started again while running (main thread); the single-instance guard
  /// brings the window forward here.
  virtual void secondLaunch(Shell& /*shell*/) {}
};

/// A facility whose behaviour has not been built into this program: every call is rejected with
/// "<facility>.<operation>: not available". The permission set still decides first.
class UnavailableFacility final : public Facility {
 public:
  explicit UnavailableFacility(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void invoke(const Call& /*call*/, Reply reply) override { reply.reject("not available"); }

 private:
  std::string name_;
};

}  // namespace umbra::shell
