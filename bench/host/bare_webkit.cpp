// The baseline of the start-up benchmark: a bare WebKitGTK window that serves the same asset map
// from the same scheme and loads the same index page, with the same probe, and nothing else.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "assets.h"
#include "probe_js.h"
#include "shell/scheme.h"

namespace {

// The map is built on the first request and kept until exit. AssetMap holds only a span, so the
// embedded entries must stay alive as long as it does.
umbra::shell::AssetMap& assets() {
  static umbra::shell::AssetMap map(umbra::host::embeddedAssets());
  return map;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto answer = umbra::shell::serveAsset(assets(), uri.substr(std::string("umbra://localhost").size()), "");
  // g_bytes_new copies the body, so the stream can still be read after `answer` is gone.
  g_autoptr(GBytes) bytes = g_bytes_new(answer.body.data(), answer.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  // Drops the parameters: "text/html; charset=utf-8" becomes "text/html". Without a semicolon,
  // find gives npos and the whole string is kept.
  std::string mime = answer.contentType.substr(0, answer.contentType.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  // Must come before the load below, or WebKit would not know how to answer an umbra address.
  webkit_web_context_register_uri_scheme(context, "umbra", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Document start puts the probe ahead of the page's own scripts. The two null lists mean no
  // address is filtered out.
  WebKitUserScript* probe =
      webkit_user_script_new(std::string(umbra::bench::kProbeJs).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  const char* gpu = g_getenv("UMBRA_GPU");
  // Only the exact value "1" turns acceleration on; unset, "0" or "true" all give NEVER. The null
  // test comes first because g_str_equal needs two strings.
  webkit_settings_set_hardware_acceleration_policy(settings, gpu != nullptr && g_str_equal(gpu, "1")
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Umbra Vazovodo");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  // The context and the content manager can be set only at construction, hence g_object_new with
  // properties.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "umbra://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
