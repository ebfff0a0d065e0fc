#pragma once
// The bare reference the point-storing benchmarks run beside the program's
// own storing: the same rows inserted straight through SQLite, one open and
// one transaction.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

#include "base/rounding.h"
#include "positiondb/positionstore.h"
#include "rawdb.h"

namespace zalto::bench {

inline bool bareInsertPoints(const QByteArray& path, int16_t row,
                             std::span<const NumberedPoint> points) {
  test::Raw db(QString::fromUtf8(path));
  test::Raw::Statement st(db,
                          "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, "
                          "StageW, GrainNumber, AutoFocus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                          "?8)");
  bool good = db.isOpen() && st.isPrepared() && db.exec("BEGIN IMMEDIATE");
  for (size_t i = 0; good && i < points.size(); ++i) {
    const StagePoint& p = points[i].Point;
    good = st.bind(1, int{row})
               .bind(2, int{points[i].Number})
               .bind(3, double(p.X))
               .bind(4, double(p.Y))
               .bind(5, double(p.Z))
               .bind(6, double(roundHalfUp(p.W)))
               .bind(7, int{p.GrainNumber})
               .bind(8, int{p.AutoFocus})
               .run();
  }
  return good && db.exec("COMMIT");
}

}  // namespace zalto::bench
