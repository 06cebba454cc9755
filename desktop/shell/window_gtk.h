#pragma once
// The GTK 3 + WebKitGTK window behind the Window interface (shell-internal).

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "compat.h"
#include "context.h"
#include "hooks.h"
#include "navigation.h"
#include "window.h"

namespace umbra::shell {

struct WindowCallbacks {
  std::function<void(Window&, LoadStage)> pageLoad;
  std::function<void(Window&, WindowEvent&)> windowEvent;
  /// A close request nobody prevented: the program ends.
  std::function<void()> closed;
  /// The failure page's "Quit".
  std::function<void()> quit;
  /// The product name, for the failure page.
  std::string productName;
  /// Where the window's frames may go (navigation.h).
  NavigationRules navigation;
};

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkApplication* app, WebKitWebContext* context, const Context& config, WebKitSettings* settings,
                 WindowCallbacks callbacks);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  std::string_view label() const override { return label_; }
  void show() override;
  void hide() override;
  void unminimize() override;
  void minimize() override;
  void focus() override;
  bool isVisible() const override;
  bool isMinimized() const override { return minimized_; }
  bool isMaximized() const override;
  bool isFocused() const override;
  bool isFullscreen() const override { return fullscreen_; }
  bool isDecorated() const override;
  void toggleMaximize() override;
  Size innerSize() const override;
  Size outerSize() const override;
  Point outerPosition() const override;
  double scaleFactor() const override;
  std::string title() const override;
  std::string theme() const override;
  void evaluate(const std::string& script) override;
  void addUserScript(const std::string& source, ScriptWorld world) override;
  WindowStateRecord captureState() const override;
  void applyState(const WindowStateRecord& record) override;

  void load(const std::string& uri);
  GtkWindow* gtkWindow() const { return window_; }
  WebKitWebView* webView() const { return view_; }
  WebKitUserContentManager* contentManager() const { return content_; }

 private:
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data);
  static gboolean onState(GtkWidget*, GdkEventWindowState*, gpointer data);
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer data);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  static void onReloadClicked(GtkButton*, gpointer data);
  static void onQuitClicked(GtkButton*, gpointer data);
  void buildFailurePage();
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer data);
  void emit(WindowEventKind kind);
  void rememberNormalGeometry() const;

  std::string label_;
  GtkWindow* window_ = nullptr;                  // owned by the application (a toplevel)
  WebKitWebView* view_ = nullptr;                // owned by window_
  WebKitUserContentManager* content_ = nullptr;  // our reference
  GtkStack* stack_ = nullptr;                    // owned by window_: the page, or the failure page
  GtkWidget* reload_ = nullptr;                  // owned by stack_
  GtkWidget* quit_ = nullptr;                    // owned by stack_
  std::string startUri_;
  std::deque<std::chrono::steady_clock::time_point> crashes_;
  WindowCallbacks callbacks_;
  // Size and position when last shown and not maximised; refreshed from the window system on
  // every configure event and again when the state is captured.
  mutable WindowStateRecord normal_;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
};

}  // namespace umbra::shell
