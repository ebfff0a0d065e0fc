/*
 * Writes a whole byte buffer to a path. writeFileAtomically uses QSaveFile, whose temporary copy
 * replaces the target only at commit; writeNewFile writes straight into the file. Each returns an
 * Error carrying the system's text, and writeFileOrFail adds the path and shows it.
 */
#include "base/filewriter.h"

#include <QFile>
#include <QSaveFile>

namespace zalto {

std::optional<Error> writeFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Error{file.errorString()};
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    // Dropping the temporary file here means a short write never reaches the target.
    file.cancelWriting();
    return Error{error};
  }
  if (!file.commit()) return Error{file.errorString()};
  return std::nullopt;
}

bool writeFileOrFail(const QString& path, const QByteArray& bytes, const QString& title) {
  if (const std::optional<Error> error = writeFileAtomically(path, bytes))
    return failError(error->description + QStringLiteral(": ") + path, title);
  return true;
}

std::optional<Error> writeNewFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush())
    return Error{file.errorString()};
  return std::nullopt;
}

}  // namespace zalto
