#pragma once
// Raw SQLite access beside the engine, for setting up odd files and for
// reading stored values exactly as they are on disk.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <vector>

namespace zalto::test {

class Raw {
 public:
  explicit Raw(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      ADD_FAILURE() << "raw open failed";
  }
  ~Raw() { sqlite3_close(m_db); }
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "");
      sqlite3_free(error);
    }
  }
  // Every row of sql, each column as a double.
  std::vector<std::vector<double>> rows(const char* sql) {
    std::vector<std::vector<double>> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<double> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        row.push_back(sqlite3_column_double(st, i));
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }
  long long count(const char* sql) {
    const auto r = rows(sql);
    return r.empty() ? -1 : static_cast<long long>(r[0][0]);
  }
  QString text(const char* sql) {
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* m_db = nullptr;
};

}  // namespace zalto::test
