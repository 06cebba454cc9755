/*
 * Connects WebKit's custom-scheme requests to serveAsset. WebKit calls onRequest with the
 * registered LocalOrigin; the path is cut from the address, served from the assets and passed to
 * finish, which turns the plain response into WebKit and libsoup objects. Each request is finished
 * once, errors included.
 */
#include "scheme_webkit.h"

#include "scheme.h"

namespace umbra::shell {

namespace {

void finish(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
  // g_bytes_new copies the body, so WebKit can read the stream after the answer has been
  // destroyed.
  g_autoptr(GBytes) bytes = g_bytes_new(answer.body.data(), answer.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  // WebKit takes the bare MIME type here; the charset travels in the header itself.
  std::string mime = answer.contentType.substr(0, answer.contentType.find(';'));
  // "text/html; charset=utf-8" is passed as "text/html"; without a ';' the whole string is used.
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.contentType.c_str());
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  const LocalOrigin& origin = *static_cast<const LocalOrigin*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::string prefix = origin.origin + "/";
  if (!uri.starts_with(prefix)) {
    SchemeResponse missing{404, "text/plain; charset=utf-8", {}, {}};
    finish(request, missing);
    return;
  }
  std::string_view path = uri.substr(origin.origin.size());
  // WebKit calls this from C code, which an exception must not unwind through.
  try {
    finish(request, serveAsset(*origin.assets, path, origin.policy));
  } catch (const std::exception&) {
    SchemeResponse failed{500, "text/plain; charset=utf-8", {}, {}};
    finish(request, failed);
  }
}

}  // namespace

void registerLocalOrigin(WebKitWebContext* context, const std::string& scheme, const LocalOrigin* origin) {
  // The cast only fits the C signature; onRequest reads the origin as const. With no destroy
  // function given, the caller keeps ownership.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, const_cast<LocalOrigin*>(origin), nullptr);
}

}  // namespace umbra::shell
