#pragma once
// The whole-file writer: every file the program writes in one piece goes
// through here (streams written line by line, such as the disk log, do not).

#include <QByteArray>
#include <QString>
#include <optional>

#include "base/failure.h"

namespace zalto {

// Replaces the file's contents with bytes: they go to a temporary file beside
// it, which is renamed over the old one once written and flushed to disk. A
// reader, a failed write or a kill sees the old file or the new one, never a
// half-written one. Nothing when written; the error's description (the
// system's text, without the path) otherwise, the old file untouched.
[[nodiscard]] std::optional<Error> writeFileAtomically(const QString& path,
                                                       const QByteArray& bytes);

// The same, showing the error box titled title with the description followed
// by ": " and the path; true when written.
[[nodiscard]] bool writeFileOrFail(const QString& path, const QByteArray& bytes,
                                   const QString& title);

// Writes the file in place (truncating one that is there) without syncing:
// only for a file nobody reads yet, such as one of a directory being made.
[[nodiscard]] std::optional<Error> writeNewFile(const QString& path, const QByteArray& bytes);

}  // namespace zalto
