// The SQLite store: one connection behind one lock, its settings and the
// versioned schema migrations.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace paperlark {

// An SQLite failure with the library's message text.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  // SQLite's primary result code; 0 when the failure did not come from it.
  int code() const { return code_; }
  // The file is not a database, or its content is damaged.
  bool damaged() const { return code_ == SQLITE_NOTADB || code_ == SQLITE_CORRUPT; }

 private:
  int code_;
};

// A prepared statement borrowed from the connection's cache. Reset and
// unbound when it goes back.
class Statement {
 public:
  Statement(sqlite3* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, const std::optional<std::string>& value);

  // Steps once: true while a row is available.
  bool step();
  // Steps to completion, throwing on failure.
  void run();

  std::int64_t column_int(int column) const;
  std::string column_text(int column) const;
  std::optional<std::string> column_optional_text(int column) const;

 private:
  sqlite3* conn_;
  sqlite3_stmt* stmt_;
};

// One open connection. Not thread-safe by itself: reach it through Db.
class Connection {
 public:
  static constexpr std::size_t kStatementCacheSize = 16;

  // Opens (creating if missing) the database at `path`, or an in-memory
  // database for ":memory:". Throws DbError.
  static std::unique_ptr<Connection> open(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return conn_; }
  // Executes a batch of statements. Throws DbError.
  void exec(const std::string& sql);
  // A prepared statement from the cache of the 16 most recently used.
  Statement prepare(const std::string& sql);

 private:
  explicit Connection(sqlite3* conn) : conn_(conn) {}
  sqlite3* conn_;
  std::list<std::pair<std::string, sqlite3_stmt*>> cache_;  // most recent first
};

// Seconds since the Unix epoch; 0 for a clock before 1970.
std::int64_t unix_seconds_now();

// Applies the connection settings and every migration. Throws DbError.
void initialise(Connection& conn);
// Applies one migration unless it is recorded as applied. Throws DbError.
void apply_migration(Connection& conn, int version, const std::string& batch);

// The store's state object: the connection behind a mutual-exclusion lock.
class Db {
 public:
  explicit Db(std::unique_ptr<Connection> conn, bool in_memory)
      : conn_(std::move(conn)), in_memory_(in_memory) {}

  // Exclusive access for the lifetime of the returned guard.
  class Guard {
   public:
    Guard(std::mutex& mu, Connection& conn) : lock_(mu), conn_(conn) {}
    Connection* operator->() { return &conn_; }
    Connection& operator*() { return conn_; }

   private:
    std::unique_lock<std::mutex> lock_;
    Connection& conn_;
  };
  Guard lock() { return Guard(mu_, *conn_); }
  bool in_memory() const { return in_memory_; }

 private:
  std::mutex mu_;
  std::unique_ptr<Connection> conn_;
  bool in_memory_;
};

// What happened to the database file at start-up when it could not be used
// as it was; the user is told once.
struct DatabaseNotice {
  enum class Kind {
    // Not a database or damaged: moved aside to `moved_to`, a new file
    // started in its place.
    MovedAside,
    // Could not be opened for another reason (locked, no permission, its
    // folder missing), or could not be moved aside: this session keeps its
    // library in memory only.
    InMemory,
  };
  Kind kind = Kind::InMemory;
  std::string path;
  std::string moved_to;
  std::string error;
};

// Runs SQLite's quick integrity check; throws DbError (SQLITE_CORRUPT) with
// its first finding when the file is damaged.
void check_integrity(Connection& conn);

// A free name beside `path` for a damaged database: "<path>.corrupt-" and
// the local date and time of `now`, then "-2", "-3"... while taken.
std::string corrupt_aside_name(const std::string& path, std::time_t now);

// Opens and migrates the database file at `path`. A file that is not a
// database or is damaged is moved aside (with its -wal and -shm companions)
// and a new one is started. On any other failure writes the fallback line
// to `err` and returns a migrated in-memory database. Either way `notice`
// (when given) says what happened. Throws DbError("failed to open in-memory
// database") if the in-memory database fails too.
std::unique_ptr<Db> open_database_with_fallback(const std::string& path, std::FILE* err,
                                                std::optional<DatabaseNotice>* notice = nullptr);

}  // namespace paperlark
