#pragma once
// Raw SQLite beside the database engine, shared by the tests and the
// benchmarks: setting up files the engine would never write, reading stored
// values exactly as they are on disk, and the bare references the benchmarks
// time beside the engine. Nothing here goes through the code under test.
//
// A failed call returns false (or an empty result) and is reported to the
// failure handler: the test mains make it fail the running test, the
// benchmarks check the results themselves.

#include <sqlite3.h>

#include <QString>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zalto::test {

class Raw {
 public:
  enum class Mode { ReadWrite, Create, ReadOnly };
  using FailureHandler = std::function<void(const std::string& what)>;
  static FailureHandler& onFailure() {
    static FailureHandler handler;
    return handler;
  }

  explicit Raw(const QString& path, Mode mode = Mode::ReadWrite) {
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                      : mode == Mode::Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                             : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK)
      fail("cannot open " + path.toStdString() + ": " + sqlite3_errmsg(m_db));
    else
      m_open = true;
  }
  ~Raw() { sqlite3_close_v2(m_db); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool isOpen() const { return m_open; }
  sqlite3* handle() { return m_db; }

  bool exec(const std::string& sql) {
    char* error = nullptr;
    const bool ok = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok) fail(sql + ": " + (error ? error : ""));
    sqlite3_free(error);
    return ok;
  }

  // Runs sql; false when SQLite refuses it, which is not reported: for
  // checking what a file refuses.
  bool accepts(const std::string& sql) {
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // One prepared statement, finalized when it goes.
  class Statement {
   public:
    Statement(Raw& db, const std::string& sql) : m_raw(db), m_sql(sql) {
      if (sqlite3_prepare_v2(db.m_db, sql.c_str(), -1, &m_st, nullptr) != SQLITE_OK) {
        db.fail(sql + ": " + sqlite3_errmsg(db.m_db));
        sqlite3_finalize(m_st);
        m_st = nullptr;
      }
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isPrepared() const { return m_st != nullptr; }
    Statement& bind(int index, int value) {
      if (m_st) sqlite3_bind_int(m_st, index, value);
      return *this;
    }
    Statement& bind(int index, long long value) {
      if (m_st) sqlite3_bind_int64(m_st, index, value);
      return *this;
    }
    Statement& bind(int index, double value) {
      if (m_st) sqlite3_bind_double(m_st, index, value);
      return *this;
    }
    Statement& bind(int index, const char* text) {
      if (m_st) sqlite3_bind_text(m_st, index, text, -1, SQLITE_TRANSIENT);
      return *this;
    }
    // The next row: true while there is one.
    bool next() {
      m_rc = m_st ? sqlite3_step(m_st) : SQLITE_MISUSE;
      return m_rc == SQLITE_ROW;
    }
    // After next() gave false: true when every row was read, false on an error.
    bool finished() const { return m_rc == SQLITE_DONE; }
    // Runs a statement that returns no rows and makes it ready for the next
    // bindings (none kept); false when it failed.
    bool run() {
      if (!m_st) return false;
      const bool ok = sqlite3_step(m_st) == SQLITE_DONE;
      if (!ok) m_raw.fail(m_sql + ": " + sqlite3_errmsg(m_raw.m_db));
      sqlite3_reset(m_st);
      sqlite3_clear_bindings(m_st);
      return ok;
    }
    void reset() {
      if (m_st) sqlite3_reset(m_st);
    }
    int columns() const { return m_st ? sqlite3_column_count(m_st) : 0; }
    bool isNull(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_NULL; }
    bool isText(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_TEXT; }
    int bytes(int column) const { return sqlite3_column_bytes(m_st, column); }
    double number(int column) const { return sqlite3_column_double(m_st, column); }
    long long integer(int column) const { return sqlite3_column_int64(m_st, column); }
    // The column as text, "NULL" for NULL.
    std::string text(int column) const {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
      return t ? t : "NULL";
    }

   private:
    Raw& m_raw;
    std::string m_sql;
    sqlite3_stmt* m_st = nullptr;
    int m_rc = SQLITE_OK;
  };

  // Every row of sql, each column as a double.
  std::vector<std::vector<double>> rows(const std::string& sql) {
    std::vector<std::vector<double>> out;
    Statement st(*this, sql);
    while (st.next()) {
      std::vector<double> row;
      for (int i = 0; i < st.columns(); ++i) row.push_back(st.number(i));
      out.push_back(row);
    }
    return out;
  }
  // Every row of sql, each column as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> textRows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    Statement st(*this, sql);
    while (st.next()) {
      std::vector<std::string> row;
      for (int i = 0; i < st.columns(); ++i) row.push_back(st.text(i));
      out.push_back(row);
    }
    return out;
  }
  // The first value of sql as a double: NaN when there is none or it is NULL.
  double number(const std::string& sql) {
    Statement st(*this, sql);
    if (!st.next() || st.isNull(0)) return std::numeric_limits<double>::quiet_NaN();
    return st.number(0);
  }
  // The first value of sql as a count: -1 when there is none.
  long long count(const std::string& sql) {
    Statement st(*this, sql);
    return st.next() ? st.integer(0) : -1;
  }
  // The first value of sql as text: empty when there is none.
  QString text(const std::string& sql) {
    Statement st(*this, sql);
    return st.next() && !st.isNull(0) ? QString::fromStdString(st.text(0)) : QString();
  }
  std::vector<std::string> columns(const std::string& table) {
    std::vector<std::string> out;
    for (const auto& r : textRows("SELECT name FROM pragma_table_info('" + table + "')"))
      out.push_back(r[0]);
    return out;
  }
  bool hasTable(const std::string& table) {
    return !textRows("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = '" + table + "'")
                .empty();
  }

 private:
  void fail(const std::string& what) {
    if (const FailureHandler& handler = onFailure()) handler(what);
  }

  sqlite3* m_db = nullptr;
  bool m_open = false;
};

}  // namespace zalto::test
