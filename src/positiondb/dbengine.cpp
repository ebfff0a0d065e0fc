/*
 * Implements the engine layer over the SQLite C API: Connection opens or creates a file, applies
 * locking and sync settings, and hands out Statement objects that bind parameters, step through
 * rows and read columns by name through a small lookup cache. Failures are kept as text on the
 * connection, and the must* calls turn that text into EngineError. One program-wide
 * DatabaseEngineState counts open connections and records the single pending transaction;
 * TransactionBegin, Commit, Rollback and Unload maintain it, and the Connection destructor clears
 * it. runRead and runWrite tie these together: open, run the body under a catch-all, commit or
 * roll back, close, and only then show a box.
 */
#include "positiondb/dbengine.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>
#include <limits>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/seams.h"

namespace zalto::db {

namespace {

// The single engine state; every function below reads or writes it, and resetDatabaseEngine puts
// it back to its defaults.
DatabaseEngineState g_engine;

// sqlite3_open_v2 takes the file name as UTF-8, so every path goes through this conversion; the
// caller keeps the array alive across the open call.
QByteArray utf8Path(const QString& path) { return path.toUtf8(); }

// Separates the two paragraphs of each warning text with a blank line, written as two
// carriage-return and line-feed pairs.
const char* const TwoBreaks = "\r\n\r\n";

}  // namespace

DatabaseEngineState& databaseEngine() { return g_engine; }

// Restores the defaults (no pending transaction, a 1000 ms busy timeout, SyncToDisk on). The count
// of open connections is carried over, because each live Connection decrements it in its
// destructor and would otherwise drive it below zero.
void resetDatabaseEngine() {
  const int open = g_engine.OpenConnections;
  g_engine = DatabaseEngineState{};
  // Connections still alive (a test that keeps one) keep counting.
  g_engine.OpenConnections = open;
}
// Pairs the state's name with its reset function, so the state can be reset by name.
const ProcessStateEntry g_processStateEntry{"DatabaseEngineState", &resetDatabaseEngine};

// Each Connection raises the count in its constructor and lowers it in its destructor, so this is
// true only while some operation holds a file.
bool DatabaseBusy() { return g_engine.OpenConnections > 0; }

// ---------------------------------------------------------------- Statement

Statement::Statement(Connection* connection, sqlite3_stmt* statement)
    : m_connection(connection), m_statement(statement) {}

// The source's handle is set to null, so only one destructor finalizes the statement;
// sqlite3_finalize on a null handle does nothing.
Statement::Statement(Statement&& other) noexcept
    : m_connection(other.m_connection),
      m_statement(other.m_statement),
      m_ok(other.m_ok),
      m_columns(std::move(other.m_columns)),
      m_nextColumn(other.m_nextColumn) {
  other.m_statement = nullptr;
}

// Finalizes this object's own statement before taking over the other's, so no compiled statement
// is left without an owner.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(m_statement);
    m_connection = other.m_connection;
    m_statement = other.m_statement;
    m_ok = other.m_ok;
    m_columns = std::move(other.m_columns);
    m_nextColumn = other.m_nextColumn;
    other.m_statement = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

Statement& Statement::bind(int index, int value) {
  sqlite3_bind_int(m_statement, index, value);
  return *this;
}

Statement& Statement::bind(int index, long long value) {
  sqlite3_bind_int64(m_statement, index, value);
  return *this;
}

// Widening a float to double is exact, so the stored real equals the float's value bit for bit.
Statement& Statement::bind(int index, float value) {
  sqlite3_bind_double(m_statement, index, static_cast<double>(value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  sqlite3_bind_double(m_statement, index, value);
  return *this;
}

// SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because the local array is
// destroyed when this returns.
Statement& Statement::bind(int index, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  sqlite3_bind_text(m_statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindNull(int index) {
  sqlite3_bind_null(m_statement, index);
  return *this;
}

// Once a column read has failed (m_ok false), no further row is fetched, so the failure cannot be
// overlooked. Only a real engine failure records the engine's text.
Statement::Step Statement::step() {
  if (!m_ok) return Step::Error;
  const int rc = sqlite3_step(m_statement);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  m_connection->recordEngineError();
  return Step::Error;
}

// Rows are stepped past and dropped. The reset runs even after an error, so the statement can be
// bound and run again; the result is true only when the last step reached Done.
bool Statement::run() {
  Step s;
  while ((s = step()) == Step::Row) {
  }
  reset();
  return s == Step::Done;
}

// Checks m_ok before stepping, so a read that failed on the row before throws here with the text
// that fail() stored.
Statement::Step Statement::mustStep() {
  mustBeOk();
  const Step s = step();
  if (s == Step::Error) m_connection->raise();
  return s;
}

void Statement::mustRun() {
  if (!run()) m_connection->raise();
}

void Statement::mustBeOk() const {
  if (!m_ok) m_connection->raise();
}

// sqlite3_reset leaves the bound values in place; only the column cache and its cursor are
// cleared.
void Statement::reset() {
  sqlite3_reset(m_statement);
  // A schema change between runs may prepare the statement anew, with other
  // columns.
  m_columns.clear();
  m_nextColumn = 0;
}

// Only the first failure writes its text to the connection. Later ones only keep m_ok false, so
// the operator sees the first cause.
void Statement::fail(const QString& text) {
  if (m_ok) m_connection->setError(text);
  m_ok = false;
}

// Example: reads of a, b, c are cached in that order. After a is found, m_nextColumn is 1, so b
// matches on the first comparison, then c, and the cursor wraps to 0 for the next row. A miss
// searches the statement's own columns, and a name that is still not found fails the statement and
// returns -1, which every reader turns into its NULL default.
int Statement::indexOf(std::string_view column) {
  // Each row is read in the order of the row before: the field after the one
  // last found is tried first, so a lookup costs one comparison.
  const size_t known = m_columns.size();
  for (size_t tried = 0, at = m_nextColumn; tried < known;
       ++tried, at = at + 1 < known ? at + 1 : 0) {
    if (m_columns[at].first == column) {
      m_nextColumn = at + 1 < known ? at + 1 : 0;
      return m_columns[at].second;
    }
  }
  const int n = sqlite3_column_count(m_statement);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(m_statement, i);
    const int length = static_cast<int>(column.size());
    // The case-insensitive comparison covers the caller's length, and the terminator check then
    // requires the names to be the same length, so "pos" does not match a column named "position".
    if (name && sqlite3_strnicmp(name, column.data(), length) == 0 && name[length] == '\0') {
      m_columns.emplace_back(column, i);
      // A new entry is appended at the end, so the cursor goes back to 0; the wrap-around scan
      // still finds every cached name.
      m_nextColumn = 0;
      return i;
    }
  }
  fail(QStringLiteral("Field %1 was not found in %2")
           .arg(QString::fromUtf8(column.data(), static_cast<qsizetype>(column.size())),
                m_connection->path()));
  return -1;
}

// The accepted range is -32768 to 32767. A stored 40000 fails the statement with the overflow text
// and reads as 0; a missing column (-1) reads as 0 without a second message.
int16_t Statement::int16At(int index) {
  if (index < 0) return 0;
  const long long v = int64At(index);
  if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) {
    fail(QStringLiteral("Overflow: the value %1 in field %2 does not fit a 16-bit integer")
             .arg(v)
             .arg(columnName(index)));
    return 0;
  }
  return static_cast<int16_t>(v);
}

int16_t Statement::int16(std::string_view column) { return int16At(indexOf(column)); }

// NULL and a missing column both read as 0. A value stored as a real goes through roundedInteger,
// and one it cannot turn into an integer fails the statement. Other storage classes are converted
// by sqlite3_column_int64.
long long Statement::int64At(int index) {
  if (index < 0 || sqlite3_column_type(m_statement, index) == SQLITE_NULL) return 0;
  if (sqlite3_column_type(m_statement, index) == SQLITE_FLOAT) {
    // An integer field written by another program as a real: round as the
    // engine would when converting, once the value is known to fit.
    const double stored = sqlite3_column_double(m_statement, index);
    const std::optional<long long> whole = roundedInteger(stored);
    if (!whole) {
      fail(QStringLiteral("Overflow: the value %1 in field %2 is not an integer")
               .arg(storedValueText(stored), columnName(index)));
      return 0;
    }
    return *whole;
  }
  return sqlite3_column_int64(m_statement, index);
}

long long Statement::int64(std::string_view column) { return int64At(indexOf(column)); }

// Example: a stored 1e39 is above the largest float (about 3.4e38) and reads as +infinity, and
// -1e39 reads as -infinity. Values inside the range are rounded to the nearest float.
float Statement::singleAt(int index) {
  if (index < 0 || sqlite3_column_type(m_statement, index) == SQLITE_NULL) return 0.0f;
  // A real beyond the single range reads as an infinity (a narrowing
  // conversion of it would be undefined); the callers check before use.
  const double stored = sqlite3_column_double(m_statement, index);
  constexpr double largest = std::numeric_limits<float>::max();
  if (stored > largest) return std::numeric_limits<float>::infinity();
  if (stored < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(stored);
}

float Statement::single(std::string_view column) { return singleAt(indexOf(column)); }

// sqlite3_column_text is called before sqlite3_column_bytes so that the byte count refers to the
// UTF-8 form of the value. A NULL field gives a null pointer and reads as an empty string.
QString Statement::textAt(int index) {
  if (index < 0) return {};
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
  if (!p) return {};
  return QString::fromUtf8(p, sqlite3_column_bytes(m_statement, index));
}

QString Statement::text(std::string_view column) { return textAt(indexOf(column)); }

// A missing column also answers true, but indexOf has already marked the statement failed, so
// mustBeOk or mustStep still throws afterwards.
bool Statement::isNull(std::string_view column) {
  const int i = indexOf(column);
  return i < 0 || sqlite3_column_type(m_statement, i) == SQLITE_NULL;
}

int Statement::columnCount() const { return sqlite3_column_count(m_statement); }

QString Statement::columnName(int index) const {
  const char* name = sqlite3_column_name(m_statement, index);
  return name ? QString::fromUtf8(name) : QString();
}

// --------------------------------------------------------------- Connection

Connection::Connection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {
  // Counted here and uncounted in the destructor, which is what DatabaseBusy and
  // resetDatabaseEngine rely on.
  ++g_engine.OpenConnections;
}

// The rollback runs before the close so the file is left without uncommitted changes. If this
// connection held the program-wide pending transaction, the flag and pointer are cleared too, so
// later calls never use the freed object.
Connection::~Connection() {
  if (g_engine.PendingConnection == this) {
    // Nothing uncommitted outlives its operation: closing would discard it
    // anyway, so say so in the program-wide state too.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    g_engine.PendingConnection = nullptr;
    g_engine.TransactionPending = false;
  } else if (inTransaction()) {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(m_db);
  --g_engine.OpenConnections;
}

// Reads sqlite3_errmsg, which describes the most recent call on this handle, so this has to be
// called right after the call that failed.
QString Connection::recordEngineError() {
  m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
  return m_error;
}

namespace {

// Settings every connection of ours uses: exclusive use of the file for the
// whole operation, a rollback journal deleted at commit, full syncs.
bool configure(sqlite3* db, int busyTimeoutMs, QString& error) {
  // The busy timeout sets how long the open waits for another program's lock. SyncToDisk chooses
  // FULL or OFF synchronous writes, and foreign keys are always off.
  sqlite3_busy_timeout(db, busyTimeoutMs);
  const char* pragmas =
      g_engine.SyncToDisk
          ? "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;"
          : "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF; PRAGMA foreign_keys=OFF;";
  if (sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
  }
  return true;
}

// Reads the schema now, so that a file that is not a database fails at the
// open and a hot journal left by a crashed writer is rolled back.
bool touchSchema(sqlite3* db, QString& error) {
  // Counting the schema rows forces the engine to read the header and schema pages now instead of
  // at the first real query.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
  }
  return true;
}

// Takes the file's exclusive lock now and keeps it until close (the locking
// mode never gives a lock back): readers of other connections are shut out
// for the whole operation, not only while it writes.
bool holdExclusively(sqlite3* db, QString& error) {
  // The empty transaction only acquires the write lock, and the EXCLUSIVE locking mode set in
  // configure keeps it after COMMIT. If BEGIN succeeded but COMMIT failed, autocommit is off and
  // the transaction is rolled back before reporting.
  if (sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = QString::fromUtf8(sqlite3_errmsg(db));
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

// Bytes 18 and 19 of the header are 2 in a file switched to write-ahead-log
// mode. Our connections hold the file exclusively and read some files
// read-only, and the engine then fails with a bare "disk I/O error"; the
// operator needs to know what is wrong with the file.
bool headerSaysWal(const QString& path) {
  // An unreadable file, one shorter than 20 bytes, or one without the SQLite header text answers
  // false, so only a real database file gets the write-ahead-log explanation.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray header = file.read(20);
  return header.size() == 20 && header.startsWith("SQLite format 3") && header[18] == 2 &&
         header[19] == 2;
}

// Closes the handle when one is given, so no handle outlives a failed open, and always returns
// null so callers can return its result directly.
std::unique_ptr<Connection> failOpen(sqlite3* db, const QString& path, const QString& why,
                                     QString& error) {
  const QString reason =
      headerSaysWal(path)
          ? QStringLiteral(
                "the file is in write-ahead-log mode, which this program does not use (another "
                "program switched it). Switch it back to rollback-journal mode "
                "(PRAGMA journal_mode=DELETE) with a database tool, then try again. The engine "
                "said: ") +
                why
          : why;
  error = QStringLiteral("Database file %1 could not be opened: %2").arg(path, reason);
  if (db) sqlite3_close_v2(db);
  return nullptr;
}

}  // namespace

namespace {

// Opens and checks one file: the settings, then the schema read (which fails
// here for a file that is not a database). A read-only open reads nothing but
// the file and never writes it.
sqlite3* openChecked(const QByteArray& name, bool readOnly, QString& why, int& code) {
  // On failure, code holds either the open's result or the extended code of the failing setup
  // step. Extended codes are switched on so that SQLITE_READONLY_ROLLBACK can be told apart from a
  // plain SQLITE_READONLY.
  sqlite3* db = nullptr;
  code = sqlite3_open_v2(name.constData(), &db,
                         readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
  if (code != SQLITE_OK) {
    why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    if (db) sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  if (!configure(db, g_engine.BusyTimeoutMs, why) || !touchSchema(db, why)) {
    // The code is read before the close, because the handle cannot be queried afterwards.
    code = sqlite3_extended_errcode(db);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

// A writer that died mid-transaction leaves a journal that only a writing
// connection can roll back: one brief read-write open does it, the same
// undo the next writer would make.
bool rollBackHotJournal(const QByteArray& name) {
  QString why;
  int code = SQLITE_OK;
  sqlite3* db = openChecked(name, false, why, code);
  if (!db) return false;
  sqlite3_close_v2(db);
  return true;
}

}  // namespace

// Checks run from cheapest to most expensive: a blank name, a missing path, a path that is not a
// file, an empty file, then the engine open with its schema read. Only after all of them pass does
// a Connection exist and count as open.
std::unique_ptr<Connection> Connection::open(const QString& path, OpenMode mode, QString& error) {
  error.clear();
  if (path.trimmed().isEmpty()) {
    error = QStringLiteral("Database file name is blank");
    return nullptr;
  }
  const QFileInfo info(path);
  if (!info.exists()) return failOpen(nullptr, path, QStringLiteral("file not found"), error);
  if (!info.isFile()) return failOpen(nullptr, path, QStringLiteral("not a file"), error);
  // The engine takes an empty file for a new, empty database and writes its
  // header at the first write: a damaged file would be replaced silently.
  if (info.size() == 0)
    return failOpen(nullptr, path,
                    QStringLiteral("the file is empty (0 bytes), so it holds no database"), error);

  const QByteArray name = utf8Path(path);
  const bool readOnly = mode == OpenMode::ReadOnly;
  QString why;
  int code = SQLITE_OK;
  sqlite3* db = openChecked(name, readOnly, why, code);
  // The read-only open is retried just once, and only after a successful rollback of the journal;
  // otherwise the first failure text is reported.
  if (!db && readOnly && code == SQLITE_READONLY_ROLLBACK && rollBackHotJournal(name))
    db = openChecked(name, readOnly, why, code);
  if (!db) return failOpen(nullptr, path, why, error);
  // A writer takes the exclusive lock at once, so an open that succeeds already holds the file for
  // the whole operation.
  if (!readOnly && !holdExclusively(db, why)) return failOpen(db, path, why, error);
  // query_only makes the engine refuse any writing statement on this connection, on top of the
  // read-only open.
  if (readOnly && sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failOpen(db, path, QString::fromUtf8(sqlite3_errmsg(db)), error);
  return std::unique_ptr<Connection>(new Connection(db, path));
}

std::unique_ptr<Connection> Connection::create(const QString& path, QString& error) {
  error.clear();
  if (path.trimmed().isEmpty()) {
    error = QStringLiteral("Database file name is blank");
    return nullptr;
  }
  if (QFileInfo::exists(path)) {
    error = QStringLiteral("Database file %1 already exists").arg(path);
    return nullptr;
  }
  const QByteArray name = utf8Path(path);
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    error = QStringLiteral("Database file %1 could not be created: %2")
                .arg(path,
                     db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
    if (db) sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  QString why;
  if (!configure(db, g_engine.BusyTimeoutMs, why) ||
      sqlite3_exec(db, "PRAGMA encoding='UTF-8'; PRAGMA journal_mode=DELETE;", nullptr, nullptr,
                   nullptr) != SQLITE_OK ||
      !holdExclusively(db, why)) {
    if (why.isEmpty()) why = QString::fromUtf8(sqlite3_errmsg(db));
    error = QStringLiteral("Database file %1 could not be created: %2").arg(path, why);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(db, path));
}

// Only the first statement in sql is compiled and any tail is ignored. Text made only of
// whitespace or comments gives SQLITE_OK with a null statement, which is reported as "Empty
// statement".
std::optional<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK || !stmt) {
    if (rc == SQLITE_OK) {
      m_error = QStringLiteral("Empty statement");
    } else {
      recordEngineError();
    }
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  return Statement(this, stmt);
}

// sqlite3_exec needs a terminated string, hence the copy. It runs every statement in the text in
// turn and stops at the first failure.
bool Connection::exec(std::string_view sql) {
  const std::string text(sql);
  if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    recordEngineError();
    return false;
  }
  return true;
}

// When prepare fails, raise throws, so the dereference is reached only when a statement exists.
Statement Connection::mustPrepare(std::string_view sql) {
  std::optional<Statement> st = prepare(sql);
  if (!st) raise();
  return std::move(*st);
}

void Connection::mustExec(std::string_view sql) {
  if (!exec(sql)) raise();
}

void Connection::raise() const { throw EngineError(m_error); }

// nullopt means the engine failed, and false means the table is absent. Names match regardless of
// case.
std::optional<bool> Connection::hasTable(const QString& table) {
  auto st = prepare("SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
  if (!st) return std::nullopt;
  st->bind(1, table);
  const auto s = st->step();
  if (s == Statement::Step::Error) return std::nullopt;
  return s == Statement::Step::Row;
}

std::optional<bool> Connection::hasColumn(const QString& table, const QString& column) {
  auto st = prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name=?2 COLLATE NOCASE");
  if (!st) return std::nullopt;
  st->bind(1, table).bind(2, column);
  const auto s = st->step();
  if (s == Statement::Step::Error) return std::nullopt;
  return s == Statement::Step::Row;
}

// SQLite is in autocommit mode except inside an explicit transaction, so zero means a transaction
// is open.
bool Connection::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

// ------------------------------------------------------------- transactions

QString transactionBeginWarning(const QString& procedure, const QString& file) {
  return QStringLiteral("A BEGIN transaction process was attempted by procedure ") + procedure +
         QStringLiteral(" on database ") + file +
         QStringLiteral(
             " before the current transaction was committed. This is not a good thing generally "
             "and may indicate that an uncomitted transaction is pending. The program will "
             "attempt to commit the current transaction and continue with the new BEGIN "
             "transaction. ") +
         QLatin1String(TwoBreaks) +
         QStringLiteral(
             "However it is strongly suggested that this warning (including the procedure and "
             "database names above) be reported to Korvex technical support immediately (if not "
             "sooner).");
}

QString transactionCommitWarning(const QString& procedure, const QString& file) {
  return QStringLiteral("A COMMIT transaction process was attempted by procedure ") + procedure +
         QStringLiteral(" on database ") + file +
         QStringLiteral(
             " when no current transaction is pending. This is not a good thing generally and "
             "may indicate that some database transactions are not protected. The program will "
             "skip the COMMIT transaction and continue. ") +
         QLatin1String(TwoBreaks) +
         QStringLiteral(
             "However it is strongly suggested that this warning (including the procedure and "
             "database names above) be reported to Korvex technical support immediately (if not "
             "sooner).");
}

QString transactionRollbackWarning(const QString& procedure, const QString& file) {
  return QStringLiteral("A ROLLBACK transaction process was attempted by procedure ") + procedure +
         QStringLiteral(" on database ") + file +
         QStringLiteral(
             " when no current transaction is pending. This is generally not a serious problem "
             "and the ROLLBACK process will simply be ignored.") +
         QLatin1String(TwoBreaks) +
         QStringLiteral(
             "However it is suggested that this warning (including the procedure and database "
             "names above) be reported to Korvex technical support.");
}

QString transactionUnloadQuestion(const QString& procedure) {
  return QStringLiteral("The program is attempting to terminate the application, from procedure ") +
         procedure +
         QStringLiteral(
             ". However there are apparently some pending transactions that have not been "
             "saved. ") +
         QLatin1String(TwoBreaks) +
         QStringLiteral(
             "Would you like to try and save the pending transactions (recommended)? Otherwise, "
             "click No to just terminate the application without saving the pending "
             "transactions. In any case it is strongly suggested that this warning (including "
             "the procedure name above) be reported to Korvex technical support.");
}

namespace {

// Leaves every field as resetDatabaseEngine would, except the connection count and the settings.
void clearPending() {
  g_engine.TransactionPending = false;
  g_engine.PendingConnection = nullptr;
  g_engine.PendingProcedure.clear();
  g_engine.PendingFile.clear();
}

}  // namespace

// Example: with X pending on connection A, a begin on B shows the warning, commits X on A, clears
// the mark, then begins on B. If A's commit fails, X stays pending and the error is copied to B
// for the caller.
bool TransactionBegin(Connection& db, const QString& procedure, const QString& file) {
  if (g_engine.TransactionPending) {
    theOperator().msgBox(transactionBeginWarning(procedure, file), Mb::Exclamation,
                         QStringLiteral("TransactionBegin"));
    if (Connection* pending = g_engine.PendingConnection) {
      if (!pending->exec("COMMIT")) {
        // Still pending: the new transaction cannot begin on top of it. The
        // caller reports from its own connection.
        db.setError(pending->error());
        return false;
      }
    }
    clearPending();
  }
  // BEGIN IMMEDIATE takes the write lock at the start, so the body cannot fail later just because
  // it cannot get the lock.
  if (!db.exec("BEGIN IMMEDIATE")) return false;
  g_engine.TransactionPending = true;
  g_engine.PendingConnection = &db;
  g_engine.PendingProcedure = procedure;
  g_engine.PendingFile = file;
  return true;
}

// On a failed commit the mark is left in place on purpose, so runWrite still sees its connection
// as pending and rolls it back.
bool TransactionCommit(const QString& procedure, const QString& file) {
  if (!g_engine.TransactionPending) {
    theOperator().msgBox(transactionCommitWarning(procedure, file), Mb::Exclamation,
                         QStringLiteral("TransactionCommit"));
    return true;
  }
  if (Connection* pending = g_engine.PendingConnection) {
    if (!pending->exec("COMMIT")) return false;
  }
  clearPending();
  return true;
}

void TransactionRollback(const QString& procedure, const QString& file) {
  if (!g_engine.TransactionPending) {
    theOperator().msgBox(transactionRollbackWarning(procedure, file), Mb::Exclamation,
                         QStringLiteral("TransactionRollback"));
    return;
  }
  if (Connection* pending = g_engine.PendingConnection) {
    // Some engine errors already end the transaction; then there is nothing to roll back and the
    // mark is only cleared.
    if (pending->inTransaction()) {
      const QString kept = pending->error();  // the caller shows the first error
      (void)pending->exec("ROLLBACK");
      // The rollback's own result would overwrite the error text, so the first error is put back
      // for the caller to show.
      pending->setError(kept);
    }
  }
  clearPending();
}

void TransactionUnload(const QString& procedure) {
  if (!g_engine.TransactionPending) return;
  const int answer =
      theOperator().msgBox(transactionUnloadQuestion(procedure), Mb::YesNo | Mb::Exclamation,
                           QStringLiteral("TransactionUnload"));
  // Every answer other than No commits, including a dismissed box. Either way, failures are
  // ignored and the mark is cleared.
  if (answer != Answer::No) {
    if (Connection* pending = g_engine.PendingConnection) (void)pending->exec("COMMIT");
  } else if (Connection* pending = g_engine.PendingConnection) {
    (void)pending->exec("ROLLBACK");
  }
  clearPending();
}

// --------------------------------------------------------- running an operation

namespace {

// No exception leaves an operation: one from the body is an engine error.
Outcome guardedBody(const Body& body, Connection& db) noexcept {
  // noexcept holds because every exception, EngineError or any other, is turned into an error
  // Outcome here.
  try {
    return body(db);
  } catch (const EngineError& e) {
    return Outcome::error(e.text());
  } catch (const std::exception& e) {
    return Outcome::error(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return Outcome::error(QStringLiteral("Unknown error"));
  }
}

// A refusal gets a warning box and anything else an error box; the function returns whatever the
// box helper returns.
bool show(const Outcome& outcome, const QString& title) {
  if (outcome.isRefusal()) return failWarning(outcome.text(), title);
  return failError(outcome.text(), title);
}

}  // namespace

// The inner block destroys the connection before show runs, so the file is closed while the
// message box is on screen.
bool runRead(const QString& path, const QString& title, const Body& body) {
  Outcome outcome = Outcome::success();
  {
    QString error;
    std::unique_ptr<Connection> db = Connection::open(path, OpenMode::ReadOnly, error);
    if (!db) {
      outcome = Outcome::error(error);
    } else {
      outcome = guardedBody(body, *db);
    }
  }  // closed before anything is shown
  if (outcome.succeeded()) return true;
  return show(outcome, title);
}

// An empty Body converts to false, so this form skips the prelude step.
bool runWrite(const QString& path, const QString& title, const QString& label, const Body& body) {
  return runWrite(path, title, label, body, Body());
}

// Order: open, prelude outside any transaction, begin, body, commit. Any failure after the begin
// leads to a rollback, then the connection is closed, and only then is a box shown.
bool runWrite(const QString& path, const QString& title, const QString& label, const Body& body,
              const Body& prelude) {
  Outcome outcome = Outcome::success();
  {
    QString error;
    std::unique_ptr<Connection> db = Connection::open(path, OpenMode::ReadWrite, error);
    if (!db) {
      outcome = Outcome::error(error);
    } else if (prelude && !(outcome = guardedBody(prelude, *db)).succeeded()) {
      // Nothing begun, nothing to roll back.
    } else if (!TransactionBegin(*db, label, path)) {
      outcome = Outcome::engine(*db);
    } else {
      outcome = guardedBody(body, *db);
      if (outcome.succeeded() && !TransactionCommit(label, path)) outcome = Outcome::engine(*db);
      // A successful commit clears the mark, so this is true only after a failed body or commit.
      // The pointer comparison also keeps the code from rolling back a transaction that belongs to
      // another connection.
      if (!outcome.succeeded() && g_engine.PendingConnection == db.get())
        TransactionRollback(label, path);
    }
  }  // rolled back and closed before anything is shown
  if (outcome.succeeded()) return true;
  return show(outcome, title);
}

}  // namespace zalto::db
