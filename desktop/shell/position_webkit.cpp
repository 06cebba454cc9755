/*
 * Answers WebKit's geolocation signals for one view: who may ask for a position, and, with a fixed
 * source, what the position is. Permission is settled by comparing the origin of the view's
 * current address with the local origins. A fixed source then supplies its position or a failure
 * when the engine starts watching.
 */
#include "position_webkit.h"

#include <algorithm>

#include "bridge_webkit.h"

namespace umbra::shell {

PositionKeeper::PositionKeeper(WebKitWebContext* context, WebKitWebView* view, std::vector<std::string> localOrigins,
                               PositionSource source)
    : manager_(webkit_web_context_get_geolocation_manager(context)),
      view_(view),
      localOrigins_(std::move(localOrigins)),
      source_(source) {
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  // Without a handler of "start" the engine asks the system's location service itself.
  if (source_.fixed) g_signal_connect(manager_, "start", G_CALLBACK(onStart), this);
}

PositionKeeper::~PositionKeeper() {
  // Both signals carry a raw pointer to this object, so they must be disconnected before it goes;
  // the view and the manager must still be alive here.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(manager_, this);
}

gboolean PositionKeeper::onPermission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  // FALSE passes other kinds of permission request on to further handlers.
  if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return FALSE;
  auto* self = static_cast<PositionKeeper*>(data);
  const std::string origin = uriOrigin(webkit_web_view_get_uri(view));
  const bool local =
      std::find(self->localOrigins_.begin(), self->localOrigins_.end(), origin) != self->localOrigins_.end();
  if (local) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE marks the request as settled, whether allowed or denied.
  return TRUE;
}

gboolean PositionKeeper::onStart(WebKitGeolocationManager* manager, gpointer data) {
  auto* self = static_cast<PositionKeeper*>(data);
  // The failure still returns TRUE; otherwise the engine would go on to its own location service.
  if (!self->source_.position) {
    webkit_geolocation_manager_failed(manager, "no location service");
    return TRUE;
  }
  const GeoPosition& p = *self->source_.position;
  WebKitGeolocationPosition* position = webkit_geolocation_position_new(p.latitude, p.longitude, p.accuracy);
  webkit_geolocation_manager_update_position(manager, position);
  webkit_geolocation_position_free(position);
  return TRUE;
}

}  // namespace umbra::shell
