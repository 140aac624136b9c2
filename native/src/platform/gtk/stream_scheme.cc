#include "platform/gtk/stream_scheme.h"

#include <gio/gio.h>

#include <string>
#include <utility>

namespace paperlark {

namespace {

struct Job {
  const StreamHandler* handler;
  StreamRequest request;
  StreamResponse response;
};

void delete_job(gpointer data) { delete static_cast<Job*>(data); }

// Reading a file may take a while: never on the event loop.
void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  try {
    job->response = (*job->handler)(job->request);
  } catch (...) {
    job->response = StreamResponse{};
    job->response.status = 404;
  }
  g_task_return_boolean(task, TRUE);
}

void free_body(gpointer data) { delete[] static_cast<char*>(data); }

// Back on the event loop: hand the response to WebKit.
void finish_job(GObject*, GAsyncResult* result, gpointer user_data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(user_data);
  auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  StreamResponse& r = job->response;

  std::size_t size = r.body.size();
  GBytes* bytes = size > 0 ? g_bytes_new_with_free_func(r.body.release(), size, free_body, nullptr)
                           : g_bytes_new(nullptr, 0);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool has_length = false;
  for (const auto& [name, value] : r.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
    if (name == "Content-Length") has_length = true;
  }
  // Status-only answers have no body; say so rather than leave it open.
  if (!has_length) soup_message_headers_append(headers, "Content-Length", "0");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

void on_stream_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* job = new Job{static_cast<const StreamHandler*>(data), {}, {}};
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  job->request.method = method != nullptr ? method : "GET";
  const char* path = webkit_uri_scheme_request_get_path(request);
  job->request.path = path != nullptr ? path : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) job->request.headers.emplace_back(name, value);
  }
  GTask* task = g_task_new(nullptr, nullptr, finish_job, g_object_ref(request));
  g_task_set_task_data(task, job, delete_job);
  g_task_run_in_thread(task, run_job);
  g_object_unref(task);
}

}  // namespace

void register_stream_scheme(WebKitWebContext* context, const StreamHandler* handler) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kStreamScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kStreamScheme);
  webkit_web_context_register_uri_scheme(context, kStreamScheme, on_stream_request,
                                         const_cast<StreamHandler*>(handler), nullptr);
}

}  // namespace paperlark
