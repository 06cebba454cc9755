#pragma once
// The program's window: one top-level window holding one web view. Main thread only, except
// `Shell::evaluate()` (shell.h), which may be called from any thread.
//
// `bringForward()` is what the single-instance guard and the tray's "open" do: restore from
// minimised, show, focus — each step attempted even when an earlier one fails.
// `evaluate()` runs a short script in the page, fire-and-forget: the result is never read and a
// failure (page not ready, navigation in progress) is ignored.
// `addUserScript()` installs a script for every later document of the top frame.

#include <string>
#include <string_view>

#include "geometry.h"

namespace umbra::shell {

enum class ScriptWorld {
  Page,      // the page's own world: the script sees the page's globals
  Isolated,  // the shell's isolated world: the script shares the DOM only
};

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string_view label() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void minimize() = 0;
  virtual void focus() = 0;
  void bringForward() {
    unminimize();
    show();
    focus();
  }

  virtual bool isVisible() const = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isMaximized() const = 0;
  virtual bool isFocused() const = 0;
  virtual bool isFullscreen() const = 0;
  virtual bool isDecorated() const = 0;
  virtual void toggleMaximize() = 0;

  virtual Size innerSize() const = 0;
  virtual Size outerSize() const = 0;
  virtual Point outerPosition() const = 0;
  virtual double scaleFactor() const = 0;
  virtual std::string title() const = 0;
  /// "dark" or "light", as the desktop theme says.
  virtual std::string theme() const = 0;

  virtual void evaluate(const std::string& script) = 0;
  virtual void addUserScript(const std::string& source, ScriptWorld world) = 0;

  /// The window-state keeper's view: the last state while shown (size and position are those of
  /// the last time the window was on screen and not maximised), and applying a remembered one.
  virtual WindowStateRecord captureState() const = 0;
  virtual void applyState(const WindowStateRecord& record) = 0;
};

}  // namespace umbra::shell
