// The shared state objects of a running program, created once at start-up
// and reached by command and event handlers.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "core/files/path_broker.h"
#include "core/store/persistence.h"
#include "core/startup.h"
#include "core/text/text_rests.h"
#include "core/tasks/task_pool.h"
#include "core/watcher/watcher.h"
#include "core/webview/webview_idle.h"

namespace paperlark {

struct AppState {
  // Members are constructed in this order: Db, PathBroker, PendingOpenPaths,
  // WatcherState, WebviewIdleState.
  AppState(std::unique_ptr<Db> database, std::vector<std::string> startup)
      : db(std::move(database)), pending(std::move(startup)) {}

  std::unique_ptr<Db> db;
  // What happened to the database file at start-up, when it could not be
  // used as it was; handed to the interface once.
  std::mutex notice_mu;
  std::optional<DatabaseNotice> database_notice;
  PathBroker broker;
  PendingOpenPaths pending;
  WatcherState watcher;
  WebviewIdleState webview_idle;
  // The rests of large texts whose first part read_document sent.
  TextRests text_rests;

  // Declared last, so that they finish their queued work and stop before
  // anything they use goes away.
  //
  // Commands that touch files (and the dialogs, which wait for the user)
  // run here, off the event loop.
  TaskPool file_workers{kFileWorkerThreads};
  // The one thread that uses `db` while the program runs: database commands
  // run on it in the order they came, and other commands queue their
  // lookups on it.
  TaskPool database_thread{1};

  static constexpr std::size_t kFileWorkerThreads = 4;
};

}  // namespace paperlark
