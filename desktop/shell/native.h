#pragma once
// GTK and WebKit objects behind the shell's portable interfaces, for facilities that need to
// connect signals (show-notification, initialize-notification-permissions, decide-policy,
// delete-event, …) or add user scripts in a specific world. Include only from Linux-specific
// facility sources. Returned pointers are owned by the shell; never unref them. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell.h"
#include "window.h"

namespace umbra::shell {

GtkApplication* nativeApplication(Shell& shell);
WebKitWebContext* nativeWebContext(Shell& shell);
/// The program's default window icon (the largest PNG of the icon set); nullptr if there is none.
GdkPixbuf* defaultWindowIcon(Shell& shell);

GtkWindow* nativeWindow(Window& window);
WebKitWebView* nativeWebView(Window& window);
WebKitUserContentManager* nativeContentManager(Window& window);
/// The name of the isolated script world the bridge relay lives in.
const char* shellScriptWorldName();

}  // namespace umbra::shell
