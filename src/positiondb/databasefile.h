#pragma once
// The position database file POSITION.MDB: its tables, its one index, the
// File header record shared with the suite's other database files, creating
// a new file, upgrading an older one and the version check made before any
// database file is used.
//
// Tables (fields in creation order; i16 = 16-bit integer, f32 = single,
// T(n) = text of at most n characters):
//   Sample   RowOrder i16 (unique index "Sample Rows"), Numbers, Types,
//            FiducialSets, SetupNumbers i16; TakeOffs, KiloVolts,
//            BeamCurrents, BeamSizes f32; Names T(64), Descriptions T(255),
//            FileSetupNames T(128), ColumnConditionStrings T(64),
//            Magnification, BeamCenterX/Y/Z/W f32, FileSetupNumbers,
//            ColumnConditionMethods i16
//   Position PosToRow, PosOrder i16; StageX/Y/Z/W f32; GrainNumber, AutoFocus i16
//   Digitize DigitizeToRow, DigitizeOrder i16; StageX/Y/Z/W f32
//   Fiducial FidSetNumber, FidPointNumber i16; FidX/Y/Z/WPosition f32;
//            FidDescription T(64)
//   Multiple MulToRow, MulOrder, MultipleSetupNumbers i16
//   File     Type T(8), Version f32, Title, User T(64), Description T(255),
//            Custom1/2/3 T(64)
// An upgraded file has the same fields, in the order the upgrades added them:
// read every field by name.

#include <QString>
#include <optional>

namespace zalto {

namespace db {
class Connection;
}

// The program's database version, written into File.Version.
inline constexpr float ProgramVersionNumber = 6.09f;

// Database kinds by number, as FileInfoGetMDBFileName takes them.
inline constexpr int DatabaseKindPosition = 5;

// The kind strings of the suite's database files.
inline constexpr const char* KindPosition = "POSITION";
inline constexpr const char* KindAcquisition = "QUORVINA";
inline constexpr const char* KindStandard = "STANDARD";

// The position database path: fileNames().PositionDatabase, set to
// POSITION.MDB in the application directory first when it is empty.
QString PositionDatabasePath();

// name, or the kind's default file when name is empty (kind 5: the position
// database in the application directory).
QString FileInfoGetMDBFileName(int kind, const QString& name);

// Creates a new, empty position database with its File table and record, in
// one transaction on one connection. Only when no file exists at the path: an
// existing file is never deleted or overwritten here (a file that cannot be
// opened is reported by whoever tried, and left as it is).
[[nodiscard]] bool PositionOpenNewFile();

// Adds the File table to the database open on db and writes its one record:
// Type = the first 8 characters of kind, Version = ProgramVersionNumber,
// Title, User, Description, Custom1-3 from the settings, cut to their widths.
// Runs inside the caller's transaction; false with the error on db.
[[nodiscard]] bool FileInfoMakeNewTable(db::Connection& db, const QString& kind);

// Creates the tables and the index of a new position database on db (inside
// the caller's transaction); false with the error on db.
[[nodiscard]] bool PositionCreateTables(db::Connection& db);

// Brings an existing position database up to the current layout; does nothing
// (true) when the file does not exist.
[[nodiscard]] bool PositionUpdateMDBFile();

// The file's version after the checks: blank name, wrong kind, newer than
// the program, 16-bit (below 4.0, except kind "QUORVINA"). Warning box
// titled "FileInfoGetVersion" on a failed check; error box on an engine error.
[[nodiscard]] std::optional<float> FileInfoGetVersion(const QString& name, const QString& kind);

// The creation and upgrade step for the position database, for callers that
// need it when the file is missing: creates the file when it does not exist,
// then upgrades it. Used by every window that loads the position list.
[[nodiscard]] bool PositionEnsureFile();

}  // namespace zalto
