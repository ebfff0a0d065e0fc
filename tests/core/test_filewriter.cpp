// The whole-file writer: replacing a file, and the error when it cannot.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/filewriter.h"

namespace zalto {
namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

TEST(FileWriter, ReplacesAFileOrReportsWhyNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("RESULTS.CSV"));
  EXPECT_FALSE(writeFileAtomically(path, "first\r\n"));
  EXPECT_FALSE(writeFileAtomically(path, "second, longer\r\n"));
  EXPECT_EQ(contents(path), "second, longer\r\n");

  // A folder that is not there: the error, and nothing written.
  const QString nowhere = dir.filePath(QStringLiteral("missing/RESULTS.CSV"));
  const std::optional<Error> error = writeFileAtomically(nowhere, "x");
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->description.isEmpty());
  EXPECT_TRUE(writeNewFile(nowhere, "x"));
  EXPECT_FALSE(QFile::exists(nowhere));
}

TEST(FileWriter, ANewFileIsWrittenInPlace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("KIT.DAT"));
  EXPECT_FALSE(writeNewFile(path, "a longer first text"));
  EXPECT_FALSE(writeNewFile(path, "short"));
  EXPECT_EQ(contents(path), "short");
}

}  // namespace
}  // namespace zalto
