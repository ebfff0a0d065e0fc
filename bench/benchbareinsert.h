#pragma once
// The bare reference the point-storing benchmarks run beside the program's
// own storing: the same rows inserted straight through SQLite, one open and
// one transaction.

#include <sqlite3.h>

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <span>

#include "positiondb/positionstore.h"

namespace zalto::bench {

inline bool bareInsertPoints(const QByteArray& path, int16_t row,
                             std::span<const NumberedPoint> points) {
  sqlite3* h = nullptr;
  sqlite3_stmt* st = nullptr;
  bool good = sqlite3_open_v2(path.constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(h,
                                 "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, "
                                 "StageZ, StageW, GrainNumber, AutoFocus) VALUES (?1, ?2, ?3, "
                                 "?4, ?5, ?6, ?7, ?8)",
                                 -1, &st, nullptr) == SQLITE_OK;
  for (size_t i = 0; good && i < points.size(); ++i) {
    const StagePoint& p = points[i].Point;
    sqlite3_bind_int(st, 1, row);
    sqlite3_bind_int(st, 2, points[i].Number);
    sqlite3_bind_double(st, 3, p.X);
    sqlite3_bind_double(st, 4, p.Y);
    sqlite3_bind_double(st, 5, p.Z);
    sqlite3_bind_double(st, 6, std::floor(double(p.W) + 0.5));
    sqlite3_bind_int(st, 7, p.GrainNumber);
    sqlite3_bind_int(st, 8, p.AutoFocus);
    good = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  good = good && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(h);
  return good;
}

}  // namespace zalto::bench
