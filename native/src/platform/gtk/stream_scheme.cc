#include "platform/gtk/stream_scheme.h"

#include <gio/gio.h>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "core/stream/stream_pacer.h"

namespace paperlark {

namespace {

// How far above its memory at the start of a run of bodies this process
// may go before the next piece waits, and the longest one piece waits. The
// engine's queue drains at the page's pace and the allocator gives freed
// memory back with some delay, so the wait is long enough for both before
// memory that stays is taken as the new level.
constexpr std::uint64_t kStreamMemoryBudget = 32ull * 1024 * 1024;
constexpr std::chrono::milliseconds kLongestPieceWait{5000};

struct Job {
  const StreamHandler* handler;
  StreamRequest request;
  StreamResponse response;
};

void delete_job(gpointer data) { delete static_cast<Job*>(data); }

// Opening and checking the file may take a while: never on the event loop.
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

// The response body as WebKit reads it: a GInputStream over the body's
// descriptor. It has no asynchronous read of its own, so GIO runs each read
// on a worker thread, one piece of the size WebKit asks for at a time.
struct BodyStream {
  GInputStream parent;
  StreamBody* body;
  bool paced;
};

// One pacer for every body: the memory they pile up is this process's.
StreamPacer& pacer() {
  static StreamPacer instance(kStreamMemoryBudget, kLongestPieceWait);
  return instance;
}

// Ends a body's part in the pacing once.
void end_pacing(BodyStream* self) {
  if (!self->paced) return;
  self->paced = false;
  pacer().end();
}

struct BodyStreamClass {
  GInputStreamClass parent_class;
};

GType body_stream_get_type();
G_DEFINE_TYPE(BodyStream, body_stream, G_TYPE_INPUT_STREAM)

gssize body_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                        GError** error) {
  auto* self = reinterpret_cast<BodyStream*>(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  if (self->paced) pacer().before_read();
  try {
    return static_cast<gssize>(self->body->read_some(static_cast<char*>(buffer), count));
  } catch (const std::exception& e) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    return -1;
  }
}

gboolean body_stream_close(GInputStream* stream, GCancellable*, GError**) {
  auto* self = reinterpret_cast<BodyStream*>(stream);
  // The descriptor closes now, not when WebKit lets go of the stream.
  *self->body = StreamBody();
  end_pacing(self);
  return TRUE;
}

void body_stream_finalize(GObject* object) {
  auto* self = reinterpret_cast<BodyStream*>(object);
  end_pacing(self);
  delete self->body;
  G_OBJECT_CLASS(body_stream_parent_class)->finalize(object);
}

void body_stream_class_init(BodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = body_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = body_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = body_stream_close;
}

void body_stream_init(BodyStream* self) {
  self->body = nullptr;
  self->paced = false;
}

GInputStream* body_stream_new(StreamBody body) {
  auto* stream = static_cast<BodyStream*>(g_object_new(body_stream_get_type(), nullptr));
  stream->body = new StreamBody(std::move(body));
  if (stream->body->size() > 0) {
    stream->paced = true;
    pacer().begin();
  }
  return G_INPUT_STREAM(stream);
}

// Back on the event loop: hand the response to WebKit.
void finish_job(GObject*, GAsyncResult* result, gpointer user_data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(user_data);
  auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  StreamResponse& r = job->response;

  std::uint64_t size = r.body.size();
  GInputStream* stream = body_stream_new(std::move(r.body));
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
