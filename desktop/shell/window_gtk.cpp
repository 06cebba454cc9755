/*
 * Implements the program's window with GTK and WebKitGTK: a stack shows either the web view or a
 * failure page that GTK draws itself. Signals reach static handlers that get the object as their
 * data pointer, update its cached state and pass events on through callbacks_. normal_ holds the
 * size and position the window has when it is shown and not maximised, fullscreen or minimised;
 * applyState() seeds it, and configure events and captureState() refresh it. load() stores the
 * address that crash recovery loads again, so it has to come first.
 */
#include "window_gtk.h"

#include <cstdio>
#include <string>

#include "native.h"
#include "bridge_webkit.h"
#include "opener.h"

namespace umbra::shell {

// Scripts added for ScriptWorld::Isolated all run under this one name, so they share globals with
// each other but not with the page.
const char* shellScriptWorldName() { return "umbra-shell"; }

// callbacks_ is set in the initialiser list because buildFailurePage(), called from the body,
// already reads the product name from it. The window itself is not shown here; that waits for
// show().
GtkShellWindow::GtkShellWindow(GtkApplication* app, WebKitWebContext* context, const Context& config,
                               WebKitSettings* settings, WindowCallbacks callbacks)
    : label_(config.window.label), callbacks_(std::move(callbacks)) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, config.window.title.c_str());
  gtk_window_set_default_size(window_, config.window.initialSize.width, config.window.initialSize.height);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_decorated(window_, TRUE);
  GdkGeometry hints{};
  hints.min_width = config.window.minimumSize.width;
  hints.min_height = config.window.minimumSize.height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // Gives captureState() a usable size even if the window is never shown.
  normal_.size = config.window.initialSize;

  // The view accepts its context and content manager only while it is being constructed, so the
  // manager is made first and passed as a property. This reference stays with the object, for
  // addUserScript(), until the destructor releases it.
  content_ = webkit_user_content_manager_new();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                       "user-content-manager", content_, nullptr));
  gtk_widget_set_size_request(GTK_WIDGET(view_), config.window.minimumSize.width, config.window.minimumSize.height);
  stack_ = GTK_STACK(gtk_stack_new());
  gtk_stack_add_named(stack_, GTK_WIDGET(view_), "page");
  // A GtkStack switches only to a child that is visible, so the view is shown before it is
  // selected by name below.
  gtk_widget_show(GTK_WIDGET(view_));
  buildFailurePage();
  gtk_stack_set_visible_child_name(stack_, "page");
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(stack_));
  gtk_widget_show(GTK_WIDGET(stack_));

  // Each handler receives a raw this, so the destructor has to disconnect them before the object
  // goes.
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onState), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(onFocusOut), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
}

// Shown instead of the page when its process ended three times within a minute: reloading again
// would only loop. Drawn by GTK, since the page's own process is what keeps failing.
void GtkShellWindow::buildFailurePage() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  const std::string name = callbacks_.productName.empty() ? std::string("The program") : callbacks_.productName;
  GtkWidget* title = gtk_label_new((name + " stopped working.").c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(title), "title-1");
  GtkWidget* text = gtk_label_new("Its window closed unexpectedly three times in a minute.");
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
  reload_ = gtk_button_new_with_label("Reload");
  quit_ = gtk_button_new_with_label("Quit");
  g_signal_connect(reload_, "clicked", G_CALLBACK(onReloadClicked), this);
  g_signal_connect(quit_, "clicked", G_CALLBACK(onQuitClicked), this);
  gtk_container_add(GTK_CONTAINER(buttons), reload_);
  gtk_container_add(GTK_CONTAINER(buttons), quit_);
  gtk_container_add(GTK_CONTAINER(box), title);
  gtk_container_add(GTK_CONTAINER(box), text);
  gtk_container_add(GTK_CONTAINER(box), buttons);
  // Shows the box with all its children now, since a later switch to "failure" has no effect on a
  // hidden child.
  gtk_widget_show_all(box);
  gtk_stack_add_named(stack_, box, "failure");
}

// Counts the ends of the page's process in a sliding minute. Ends at 0, 20 and 50 seconds leave
// three entries, so the failure page appears. With ends at 0, 40 and 70 seconds, the first is 70
// seconds old at the third and is removed, which leaves two, so the page is loaded again.
void GtkShellWindow::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const auto now = std::chrono::steady_clock::now();
  self->crashes_.push_back(now);
  while (!self->crashes_.empty() && now - self->crashes_.front() > std::chrono::minutes(1)) self->crashes_.pop_front();
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "ended";
  if (self->crashes_.size() >= 3) {
    std::fprintf(stderr, "the page's process %s a third time within a minute; showing the failure page\n", why);
    gtk_stack_set_visible_child_name(self->stack_, "failure");
    // Moves the keyboard focus off the hidden web view, so that Enter or Space presses Reload.
    gtk_widget_grab_focus(self->reload_);
    return;
  }
  std::fprintf(stderr, "the page's process %s; reloading the page\n", why);
  self->load(self->startUri_);
}

void GtkShellWindow::onReloadClicked(GtkButton*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // Starts the count afresh; with the old entries kept, the next crash within the minute would
  // bring the failure page straight back.
  self->crashes_.clear();
  gtk_stack_set_visible_child_name(self->stack_, "page");
  gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  self->load(self->startUri_);
}

// Only asks the program to end; the window is left as it is, and without a quit callback the click
// does nothing.
void GtkShellWindow::onQuitClicked(GtkButton*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->callbacks_.quit) self->callbacks_.quit();
}

// Handlers are disconnected before the widgets are destroyed, because destruction can itself emit
// signals, and those would reach a half-destroyed object. The buttons are listed separately since
// their handlers are connected to them and not to the window.
GtkShellWindow::~GtkShellWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(reload_, this);
    g_signal_handlers_disconnect_by_data(quit_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  // Drops the object's own reference to the content manager, taken when it was created.
  g_clear_object(&content_);
}

// Recovery passes startUri_ itself, and assigning a std::string to itself leaves it unchanged.
// Navigation inside the page does not update startUri_, so a reload after a crash returns to the
// last address given here.
void GtkShellWindow::load(const std::string& uri) {
  startUri_ = uri;
  webkit_web_view_load_uri(view_, uri.c_str());
}

// Showing the top-level window does not show its children; the constructor has already done that
// for the stack and the page.
void GtkShellWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }
void GtkShellWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }
void GtkShellWindow::unminimize() { gtk_window_deiconify(window_); }
void GtkShellWindow::minimize() { gtk_window_iconify(window_); }
void GtkShellWindow::focus() { gtk_window_present(window_); }
bool GtkShellWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool GtkShellWindow::isMaximized() const { return gtk_window_is_maximized(window_); }
bool GtkShellWindow::isFocused() const { return gtk_window_is_active(window_); }
bool GtkShellWindow::isDecorated() const { return gtk_window_get_decorated(window_); }

void GtkShellWindow::toggleMaximize() {
  if (isMaximized())
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
}

Size GtkShellWindow::innerSize() const {
  Size size;
  gtk_window_get_size(window_, &size.width, &size.height);
  return size;
}

// The frame extents include the window manager's border and title bar. Before the widget is
// realised there is no GdkWindow to ask, so the inner size stands in.
Size GtkShellWindow::outerSize() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return innerSize();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return {frame.width, frame.height};
}

Point GtkShellWindow::outerPosition() const {
  Point p;
  gtk_window_get_position(window_, &p.x, &p.y);
  return p;
}

double GtkShellWindow::scaleFactor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

// GTK returns null when no title is set, and a std::string must not be built from null.
std::string GtkShellWindow::title() const {
  const char* title = gtk_window_get_title(window_);
  return title != nullptr ? title : "";
}

// Either sign is enough for "dark": the setting that prefers a dark variant, or a theme name such
// as "Adwaita-dark". The name match is case-sensitive. g_object_get returns a copy of the name,
// which g_autofree releases.
std::string GtkShellWindow::theme() const {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  g_autofree gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
  bool darkName = name != nullptr && g_strrstr(name, "dark") != nullptr;
  return dark || darkName ? "dark" : "light";
}

// The script runs in the page's own world, because no world name is given. Its length is passed
// explicitly, so WebKit does not look for a terminator.
void GtkShellWindow::evaluate(const std::string& script) {
  // Fire-and-forget: no callback, so the result and any failure are dropped by WebKit.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Injection at document start puts the script ahead of the page's own scripts. The two null lists
// set no address filter, so it runs in whatever document the top frame loads.
void GtkShellWindow::addUserScript(const std::string& source, ScriptWorld world) {
  WebKitUserScript* script =
      world == ScriptWorld::Page
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, shellScriptWorldName(),
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  // The content manager keeps its own reference, so the one from creation is released here.
  webkit_user_script_unref(script);
}

// Size and position come from normal_, while the flags tell the present state. A 1200x800 window
// that is then maximised is recorded as 1200x800 with maximized set, so it can return to that size
// later.
WindowStateRecord GtkShellWindow::captureState() const {
  // Asked of the window system now: the last configure event may still be queued when the
  // program is told to end right after a move or resize, and GTK's own size is the one of the
  // last configure event it handled.
  rememberNormalGeometry();
  if (isVisible() && !maximized_ && !fullscreen_ && !minimized_) {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // With client-side decorations the window system's size includes the shadows; only a window
    // decorated by the window manager has the same size there as in GTK.
    const bool clientDecorated = gtk_style_context_has_class(gtk_widget_get_style_context(widget), "csd");
    // There is no GdkWindow until the widget is realised; the size from rememberNormalGeometry()
    // then stands.
    if (gdk != nullptr && !clientDecorated) {
      int width = 0;
      int height = 0;
      gdk_window_get_geometry(gdk, nullptr, nullptr, &width, &height);  // a round trip on X11
      if (width > 0 && height > 0) normal_.size = {width, height};
    }
  }
  WindowStateRecord record = normal_;
  record.maximized = maximized_;
  record.fullscreen = fullscreen_;
  record.visible = isVisible();
  record.decorated = isDecorated();
  return record;
}

namespace {

// A remembered position is used only when the window's top-left area lands on a monitor that
// exists now; otherwise the window manager places it (a monitor may have been unplugged).
bool positionOnScreen(Point p) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    // Leaves at least 50 pixels of room for the window's corner. On a 1920x1080 monitor at 0,0, x
    // may run from -49 to 1869 and y from 0 to 1029. The top edge gets no slack, because a title
    // bar above the monitor could not be grabbed.
    if (p.x + 50 > area.x && p.x < area.x + area.width - 50 && p.y >= area.y && p.y < area.y + area.height - 50) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Meant to run before the first show(), since GTK uses the default size only when a window is
// first shown. The normal size and position are set before maximising, so that leaving that state
// has something to return to. record.visible is not applied here.
void GtkShellWindow::applyState(const WindowStateRecord& record) {
  Size size = record.size;
  gtk_window_set_default_size(window_, size.width, size.height);
  normal_.size = size;
  // A rejected position leaves normal_.position as it was, so the off-screen value is not saved
  // again from here.
  if (positionOnScreen(record.position)) {
    gtk_window_move(window_, record.position.x, record.position.y);
    normal_.position = record.position;
  }
  gtk_window_set_decorated(window_, record.decorated ? TRUE : FALSE);
  if (record.maximized) gtk_window_maximize(window_);
  if (record.fullscreen) gtk_window_fullscreen(window_);
}

// Returns early in special states so that a maximised or fullscreen size never overwrites the
// normal one. It is const because captureState() calls it, yet it writes normal_.
void GtkShellWindow::rememberNormalGeometry() const {
  if (!isVisible() || maximized_ || fullscreen_ || minimized_) return;
  gtk_window_get_size(window_, &normal_.size.width, &normal_.size.height);
  gtk_window_get_position(window_, &normal_.position.x, &normal_.position.y);
}

// Suits events that cannot be refused: the event object is dropped after the call, so a prevented
// flag set by the listener has no effect. onDelete() builds its own event for that reason.
void GtkShellWindow::emit(WindowEventKind kind) {
  if (!callbacks_.windowEvent) return;
  WindowEvent event{kind};
  callbacks_.windowEvent(*this, event);
}

// The listener is asked first, and closed() runs only if it did not set prevented. Returning TRUE
// stops GTK's default handler, which would destroy the window.
gboolean GtkShellWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  WindowEvent event{WindowEventKind::CloseRequested};
  if (self->callbacks_.windowEvent) self->callbacks_.windowEvent(*self, event);
  if (!event.prevented && self->callbacks_.closed) self->callbacks_.closed();
  return TRUE;  // the window is never destroyed under the program's feet; exit tears it down
}

// Configure events arrive for moves as well as resizes, so Resized is sent for both. FALSE lets
// GTK go on with its own handling of the new size.
gboolean GtkShellWindow::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->rememberNormalGeometry();
  self->emit(WindowEventKind::Resized);
  return FALSE;
}

// The flags are stored before the event is sent, so a listener that calls captureState() sees the
// new state.
gboolean GtkShellWindow::onState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  self->emit(WindowEventKind::StateChanged);
  return FALSE;
}

gboolean GtkShellWindow::onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->emit(WindowEventKind::Focused);
  return FALSE;
}

gboolean GtkShellWindow::onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->emit(WindowEventKind::Blurred);
  return FALSE;
}

// Only the committed and finished stages are passed on; the start of a load and redirects are
// ignored.
void GtkShellWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->callbacks_.pageLoad) return;
  if (load == WEBKIT_LOAD_COMMITTED) self->callbacks_.pageLoad(*self, LoadStage::Committed);
  if (load == WEBKIT_LOAD_FINISHED) self->callbacks_.pageLoad(*self, LoadStage::Finished);
}

namespace {

// Only the scheme and origin are written: a refused address may carry a token in its query.
void reportRefused(const char* what, const char* uri) {
  const std::string origin = uriOrigin(uri);
  // Without an origin only the scheme is kept: "mailto:someone" becomes "mailto:". With no colon,
  // find() gives npos, adding 1 wraps it to 0, and nothing is shown.
  std::string shown = origin.empty() ? std::string(uri).substr(0, std::string(uri).find(':') + 1) : origin;
  std::fprintf(stderr, "%s refused: %s\n", what, shown.c_str());
}

}  // namespace

// Returning FALSE leaves the decision to WebKit, which goes ahead by default; TRUE means it was
// settled here with an ignore. Navigations and new windows are judged before loading, and the main
// document once more when its response arrives.
gboolean GtkShellWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const NavigationRules& rules = self->callbacks_.navigation;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Responses for subframes, images and other resources are not judged here.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (uri != nullptr && mainFrameMayShow(rules, uri)) return FALSE;
    reportRefused("navigation", uri != nullptr ? uri : "");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) uri = "";
  // Both conditions are needed: a link click that a script makes without user input does not count
  // as clicked.
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_is_user_gesture(action);
  const NavigationVerdict verdict = decideNavigation(rules, uri, clicked);
  // The type is tested too, so an address that may load in this window is still refused when the
  // page asks for a new one.
  if (verdict == NavigationVerdict::Load && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  if (verdict == NavigationVerdict::HandToSystem) {
    handToSystem(uri);
  } else {
    // A second window is never made; every other refused address is dropped.
    reportRefused(type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? "new window" : "navigation", uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// These casts are unchecked: the Window passed in must really be a GtkShellWindow.
GtkWindow* nativeWindow(Window& window) { return static_cast<GtkShellWindow&>(window).gtkWindow(); }
WebKitWebView* nativeWebView(Window& window) { return static_cast<GtkShellWindow&>(window).webView(); }
WebKitUserContentManager* nativeContentManager(Window& window) {
  return static_cast<GtkShellWindow&>(window).contentManager();
}

}  // namespace umbra::shell
