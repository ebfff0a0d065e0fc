#pragma once
// Reading rows of the position database, shared by the storage, the
// sample-list windows' model and the Edit Position Sample form. Used only
// inside an operation body (dbengine.h): an engine failure throws
// db::EngineError, which the operation's runner reports.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "positiondb/dbengine.h"
#include "positiondb/positionstore.h"

namespace zalto::dbrows {

// Runs sql with values bound as ?1, ?2, ... and returns the first column of
// the first row as an integer; nullopt when the query yields no row.
std::optional<long long> queryInteger(db::Connection& db, std::string_view sql,
                                      std::initializer_list<long long> values);
// Whether the sample row exists.
bool sampleExists(db::Connection& db, int16_t row);
PositionSample sampleFrom(db::Statement& st);
StagePoint pointFrom(db::Statement& st);
// The sample at row with its multiple setups; nullopt when there is none.
std::optional<PositionSample> readSample(db::Connection& db, int16_t row);
// A sample's points in PosOrder order.
std::vector<NumberedPoint> readPoints(db::Connection& db, int16_t row);

// "Position sample row n was not found in file".
QString sampleRowNotFoundIn(int16_t row, const QString& file);

}  // namespace zalto::dbrows
