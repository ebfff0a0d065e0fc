#pragma once
// The database engine under the position database: a small layer over the
// SQLite C API. Every operation opens its file, works, and closes it before it
// returns; there is no long-lived connection. Files are opened for exclusive
// use (EXCLUSIVE locking mode), so another program of the suite can use a file
// between two operations but never during one (a read shares the file with
// other readers, never with a writer).
//
// Values reach SQL only through bound parameters: no value is ever pasted
// into statement text. Integers are 16-bit fields (a CHECK refuses anything
// wider on write; a read outside the range is an engine error), reals are
// single-precision fields (always written with float values), texts have a
// width (a CHECK on length).
//
// Transactions follow the program-wide rule of one pending transaction:
// TransactionBegin while one is pending warns, commits the pending one and
// begins anew; commit or rollback with nothing pending only warns.
//
// Failure reporting: the engine records its text on the connection
// (Connection::error()); the operation that owns the connection decides what
// the operator sees, and shows it only after the connection is closed, so a
// message box (which runs a nested event loop) never holds the file.
//
// Inside an operation body (runRead, runWrite) the must* calls stand for the
// check after every prepare, step and run: on an engine failure they throw
// EngineError with the connection's text, and the runner that called the
// body catches it and ends the operation as an engine error (rolled back,
// closed, then the error box). EngineError never leaves the runner; outside
// a body use the plain calls and their results.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zalto::db {

enum class OpenMode {
  // Reads only: the file is opened read-only and never written, so a file
  // that is not a database of ours is left byte for byte as it was. A
  // journal left by a crashed writer is rolled back first by a brief
  // read-write open, as the next writer would. The shared lock taken at the
  // open is kept until close: no other program writes during the operation.
  ReadOnly,
  ReadWrite,
};

class Connection;

// An engine failure inside an operation body, with the engine's text. Thrown
// by the must* calls, caught by runRead and runWrite.
class EngineError {
 public:
  explicit EngineError(QString text) : m_text(std::move(text)) {}
  const QString& text() const { return m_text; }

 private:
  QString m_text;
};

// One prepared statement. Parameters are 1-based, as in SQL ("?1").
// Column reads return the NULL default (0, 0.0f, "") for NULL; a missing
// column or an integer outside the 16-bit range marks the statement failed
// (ok() false) and sets the connection's error text.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, int value);
  Statement& bind(int index, int16_t value) { return bind(index, static_cast<int>(value)); }
  Statement& bind(int index, long long value);
  // Single-precision values are bound as the exact float value.
  Statement& bind(int index, float value);
  Statement& bind(int index, double value);
  Statement& bind(int index, const QString& value);
  Statement& bindNull(int index);

  enum class Step { Row, Done, Error };
  // Next row; Error sets the connection's error text.
  [[nodiscard]] Step step();
  // Steps to the end (for INSERT/UPDATE/DELETE/DDL), then resets so the
  // statement can be bound and run again. False on an engine error.
  [[nodiscard]] bool run();
  // Back to before the first row; bindings are kept.
  void reset();

  // In an operation body: step and run that throw EngineError instead of
  // answering Error or false. mustStep also throws when a read of the row
  // before failed (ok() false), so a loop over the rows checks every read.
  Step mustStep();
  void mustRun();
  // Throws EngineError when a read failed (ok() false).
  void mustBeOk() const;
  // Calls f(*this) on every row (must* rules).
  template <typename F>
  void forEachRow(F&& f) {
    while (mustStep() == Step::Row) f(*this);
    mustBeOk();
  }

  // Current row, by column name (fields are always read by name: an upgraded
  // file orders its columns differently from a new one) or by 0-based index.
  int16_t int16(std::string_view column);
  int16_t int16At(int index);
  long long int64(std::string_view column);
  long long int64At(int index);
  float single(std::string_view column);
  float singleAt(int index);
  QString text(std::string_view column);
  QString textAt(int index);
  bool isNull(std::string_view column);
  int columnCount() const;
  QString columnName(int index) const;

  // False once a read failed (missing column, 16-bit overflow).
  bool ok() const { return m_ok; }

 private:
  friend class Connection;
  Statement(Connection* connection, sqlite3_stmt* statement);
  int indexOf(std::string_view column);
  void fail(const QString& text);

  Connection* m_connection = nullptr;
  sqlite3_stmt* m_statement = nullptr;
  bool m_ok = true;
  // Field names already looked up, as the caller spelled them: rows are read
  // field by field, and a fresh search per field and row costs more than
  // the read.
  std::vector<std::pair<std::string, int>> m_columns;
  // Where in m_columns the next lookup starts.
  size_t m_nextColumn = 0;
};

// One open database file. Owned through unique_ptr so that the pending
// transaction can refer to it. Destroying a connection that still holds a
// transaction rolls it back (and clears the pending mark): nothing uncommitted
// survives its operation.
class Connection {
 public:
  // Opens an existing file; a missing or empty file is an error (never
  // created or initialised here). The file's header is read at once, so a
  // file that is not a database of ours fails here with a clear text, and is
  // left as it is.
  static std::unique_ptr<Connection> open(const QString& path, OpenMode mode, QString& error);
  // Creates a new, empty database; fails when anything exists at the path.
  static std::unique_ptr<Connection> create(const QString& path, QString& error);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // A statement with values as "?n" parameters; nullopt (error set) when
  // the engine refuses the text.
  std::optional<Statement> prepare(std::string_view sql);
  // A statement without values (DDL, PRAGMA). False with the error set.
  [[nodiscard]] bool exec(std::string_view sql);
  // In an operation body: prepare and exec that throw EngineError on failure.
  Statement mustPrepare(std::string_view sql);
  void mustExec(std::string_view sql);
  // Throws EngineError with the connection's last error.
  [[noreturn]] void raise() const;

  // Whether a table or a column of a table exists.
  std::optional<bool> hasTable(const QString& table);
  std::optional<bool> hasColumn(const QString& table, const QString& column);

  bool inTransaction() const;
  const QString& path() const { return m_path; }
  // The last engine error on this connection (sqlite's own text).
  const QString& error() const { return m_error; }
  void setError(const QString& text) { m_error = text; }
  // The engine's text for the last failed call, recorded as the error.
  QString recordEngineError();
  sqlite3* handle() const { return m_db; }

 private:
  Connection(sqlite3* db, QString path);
  sqlite3* m_db = nullptr;
  QString m_path;
  QString m_error;
};

// ---- program-wide state of the engine ----

struct DatabaseEngineState {
  // The one pending transaction: its connection, and who began it.
  bool TransactionPending = false;
  Connection* PendingConnection = nullptr;  // not owned
  QString PendingProcedure;
  QString PendingFile;
  // Open connections of this process. While it is above 0 a timer tick must
  // not start database work (DatabaseBusy()).
  int OpenConnections = 0;
  // How long an open waits for another program's lock, in milliseconds.
  int BusyTimeoutMs = 1000;
  // Whether a commit waits until the disk holds it. Only throw-away files
  // (tests) turn this off; a crash then may lose them, never a kept file.
  bool SyncToDisk = true;
};

DatabaseEngineState& databaseEngine();
void resetDatabaseEngine();
// True while any operation holds a database file.
bool DatabaseBusy();

// ---- transactions (one pending for the whole program) ----

// Begins on db. With one pending: warning box (title "TransactionBegin"),
// the pending one committed, then the new one begun. False (error on db) when
// the engine refuses to begin.
[[nodiscard]] bool TransactionBegin(Connection& db, const QString& procedure, const QString& file);
// Commits the pending transaction; with none, warning box only (true). False
// when the engine fails to commit (error on the pending connection; the
// transaction is still pending so the caller can roll it back).
[[nodiscard]] bool TransactionCommit(const QString& procedure, const QString& file);
// Rolls back the pending transaction; with none, warning box only.
void TransactionRollback(const QString& procedure, const QString& file);
// At program end: with one pending, asks (Yes/No); commits on any answer but No.
void TransactionUnload(const QString& procedure);

// The four warning texts.
QString transactionBeginWarning(const QString& procedure, const QString& file);
QString transactionCommitWarning(const QString& procedure, const QString& file);
QString transactionRollbackWarning(const QString& procedure, const QString& file);
QString transactionUnloadQuestion(const QString& procedure);

// ---- running one operation ----

// How an operation body ended. A refusal is a detected bad condition
// (warning box); an error is an engine failure (error box with its text),
// returned as Outcome::engine or thrown as EngineError from a must* call.
class Outcome {
 public:
  static Outcome success() { return Outcome(Kind::Success, {}); }
  static Outcome refusal(const QString& text) { return Outcome(Kind::Refusal, text); }
  static Outcome error(const QString& text) { return Outcome(Kind::Error, text); }
  // The connection's last engine error.
  static Outcome engine(const Connection& db) { return Outcome(Kind::Error, db.error()); }

  bool succeeded() const { return m_kind == Kind::Success; }
  bool isRefusal() const { return m_kind == Kind::Refusal; }
  const QString& text() const { return m_text; }

 private:
  enum class Kind { Success, Refusal, Error };
  Outcome(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
  Kind m_kind;
  QString m_text;
};

using Body = std::function<Outcome(Connection& db)>;

// Opens path read-only, runs body, closes; then, on failure, shows the box
// titled title (warning for a refusal, error for an engine error). An open
// failure, an EngineError or any other exception from body is an engine
// error; no exception leaves either runner.
[[nodiscard]] bool runRead(const QString& path, const QString& title, const Body& body);
// Opens path read-write, begins a transaction labelled label, runs body and
// commits; on failure (body or commit) rolls back, closes, then shows the box.
[[nodiscard]] bool runWrite(const QString& path, const QString& title, const QString& label,
                            const Body& body);
// The same with a prelude run on the open connection before the transaction
// begins (an ATTACH cannot run inside one); a prelude that does not succeed
// ends the operation as a failing body does, before anything is written.
[[nodiscard]] bool runWrite(const QString& path, const QString& title, const QString& label,
                            const Body& body, const Body& prelude);

// The float a single-precision field holds after adding d to x: the sum is
// formed in double, as the engine does, and rounded to single.
inline float singleSum(float x, double d) { return static_cast<float>(static_cast<double>(x) + d); }

}  // namespace zalto::db
