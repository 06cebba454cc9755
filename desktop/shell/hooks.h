#pragma once
// The program's three hooks. The shell calls them on the main thread; any may be left empty.
//
//  * pageLoad(window, stage): at every page-load notification of a window — when loading starts
//    (Committed: the new document exists) and when it finishes. The guard script is evaluated here.
//  * setup(shell): once, after window `main` exists and the facilities are attached, before the
//    event loop runs. Returning an error ends start-up with "error while running <product>".
//    The tray and the poll thread are built here.
//  * windowEvent(window, event): every window event. For CloseRequested, `event.preventDefault()`
//    keeps the window (close-to-tray hides it instead); otherwise the window closes and the
//    program ends as on Quit.

#include <functional>

#include "result.h"

namespace umbra::shell {

class Shell;
class Window;

enum class LoadStage { Committed, Finished };

enum class WindowEventKind { CloseRequested, Focused, Blurred, Resized, Moved, StateChanged };

struct WindowEvent {
  WindowEventKind kind;
  bool prevented = false;
  void preventDefault() { prevented = true; }
};

struct Hooks {
  std::function<void(Window&, LoadStage)> pageLoad;
  std::function<Status(Shell&)> setup;
  std::function<void(Window&, WindowEvent&)> windowEvent;
};

}  // namespace umbra::shell
