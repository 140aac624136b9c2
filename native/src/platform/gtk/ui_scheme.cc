/*
 * Serves the interface's assets from the GResource bundle linked into the executable, through
 * WebKitGTK's custom-scheme hook. register_ui_scheme marks the scheme secure and CORS-enabled and
 * installs on_ui_request, which checks the request's URI with is_ui_uri, joins its path to the
 * bundle's resource root and finishes the request either with the bytes and their headers or with
 * an empty 404. Each request is answered before on_ui_request returns.
 */
#include "platform/gtk/ui_scheme.h"

#include <gio/gio.h>

#include <cstring>

#include "core/files/mime_types.h"

extern "C" GResource* paperlark_ui_get_resource(void);

namespace paperlark {

namespace {

// Every request path is appended to this prefix, so "/index.html" is looked up as
// "/app/paperlark/ui/index.html" in the bundle.
constexpr const char* kResourceRoot = "/app/paperlark/ui";

// The interface's content-security policy. Documents it renders inline
// need inline script and style; the stream scheme serves binary documents.
// Frames of inline documents inherit this policy, so `blob:` scripts are
// allowed for the MDX preview frame, which loads its compiled modules that
// way (its own policy allows nothing else).
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval' blob: http: https:; "
    "style-src 'self' 'unsafe-inline' http: https:; "
    "img-src 'self' paperlark-stream: data: blob: http: https:; "
    "font-src 'self' data: http: https:; "
    "media-src 'self' data: blob: http: https:; "
    "connect-src 'self' paperlark-stream: http: https: ws: wss:; "
    "worker-src 'self' blob:; "
    "frame-src 'self' paperlark-stream: blob: http: https:";

// Answers with the given status and an empty text/plain body of length 0; the request is finished
// here, so callers return right after.
void finish_status(WebKitURISchemeRequest* request, int status, const char* reason) {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

void on_ui_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_ui_uri(uri)) {
    finish_status(request, 404, "Not Found");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  // An empty path or a bare "/" is the origin itself and gets the index page.
  if (path.empty() || path == "/") path = "/index.html";
  // Paths holding "/../" or an empty segment are turned away before being joined to the resource
  // root, since the lookup takes the joined string as it is.
  if (path.find("/../") != std::string::npos || path.find("//") != std::string::npos) {
    finish_status(request, 404, "Not Found");
    return;
  }
  GBytes* bytes = g_resources_lookup_data((std::string(kResourceRoot) + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                          nullptr);
  // An unknown path gives null from the lookup, with no error reported, and becomes a 404.
  if (bytes == nullptr) {
    finish_status(request, 404, "Not Found");
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The type is chosen from the path by ui_mime_type and set both as the response's content type
  // and as an explicit header.
  std::string mime = ui_mime_type(path);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(g_bytes_get_size(bytes)).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // rfind from position 0 is a prefix test: "text/html; charset=utf-8" gets the policy, "text/css"
  // does not.
  if (mime.rfind("text/html", 0) == 0)
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

bool is_ui_uri(const char* uri) {
  if (uri == nullptr) return false;
  std::size_t n = std::strlen(kUiOrigin);
  return std::strncmp(uri, kUiOrigin, n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

void register_ui_scheme(WebKitWebContext* context) {
  // Referencing the bundle keeps its registering constructor linked in.
  (void)paperlark_ui_get_resource();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure and CORS-enabled, as the stream scheme is, so the interface's pages can fetch across
  // the two schemes.
  webkit_security_manager_register_uri_scheme_as_secure(security, kUiScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kUiScheme);
  webkit_web_context_register_uri_scheme(context, kUiScheme, on_ui_request, nullptr, nullptr);
}

}  // namespace paperlark
