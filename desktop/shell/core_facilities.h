#pragma once
// Facilities built into the shell.
//
//  * AppFacility "app": name, version, identifier, shellVersion, bundleType.
//  * WindowFacility "window": read-only queries of the calling window and toggleMaximize; the
//    changing operations exist only to be refused by the permission set.
//  * ProcessFacility "process": relaunch (and exit, which the permission set refuses to the page).
//  * SingleInstanceGuard: not reachable from the page; when a second process starts, calls its
//    callback on the main thread (the program brings window `main` forward).
//  * WindowStateKeeper "windowState": applies the remembered state to window `main` when it is
//    created and writes it when the program exits; save/restore exist only to be refused.

#include <filesystem>
#include <functional>
#include <string>

#include "facility.h"
#include "window_state.h"

namespace umbra::shell {

class AppFacility final : public Facility {
 public:
  /// `bundleType`: how the program was packaged, as the page asks for it.
  explicit AppFacility(std::string bundleType) : bundleType_(std::move(bundleType)) {}
  std::string_view name() const override { return "app"; }
  void attach(Shell& shell, Window& main) override;
  void invoke(const Call& call, Reply reply) override;

 private:
  std::string bundleType_;
  Shell* shell_ = nullptr;
};

class WindowFacility final : public Facility {
 public:
  std::string_view name() const override { return "window"; }
  void attach(Shell& shell, Window& main) override;
  void invoke(const Call& call, Reply reply) override;

 private:
  Window* window_ = nullptr;
};

class ProcessFacility final : public Facility {
 public:
  std::string_view name() const override { return "process"; }
  void attach(Shell& shell, Window& main) override;
  void invoke(const Call& call, Reply reply) override;

 private:
  Shell* shell_ = nullptr;
};

class SingleInstanceGuard final : public Facility {
 public:
  explicit SingleInstanceGuard(std::function<void(Shell&)> onSecondLaunch)
      : onSecondLaunch_(std::move(onSecondLaunch)) {}
  std::string_view name() const override { return "singleInstance"; }
  void invoke(const Call& /*call*/, Reply reply) override { reply.reject("not available"); }
  void secondLaunch(Shell& shell) override {
    if (onSecondLaunch_) onSecondLaunch_(shell);
  }

 private:
  std::function<void(Shell&)> onSecondLaunch_;
};

class WindowStateKeeper final : public Facility {
 public:
  /// `file` empty: windowStatePath(identifier).
  explicit WindowStateKeeper(std::filesystem::path file = {}) : file_(std::move(file)) {}
  std::string_view name() const override { return "windowState"; }
  void attach(Shell& shell, Window& main) override;
  void detach(Shell& shell) override;
  void invoke(const Call& /*call*/, Reply reply) override { reply.reject("not available"); }

 private:
  std::filesystem::path file_;
  Window* window_ = nullptr;
};

}  // namespace umbra::shell
