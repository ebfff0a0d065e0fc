// The database engine layer: opening, typed reads, the one pending
// transaction and its warnings, and the order of rollback, close and message.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <limits>
#include <vector>

#include "base/operator.h"
#include "positiondb/dbengine.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

using db::Connection;
using db::OpenMode;
using db::Outcome;

// Each test gets a fresh database holding table T with one row (1, 0.5, 'x'). The CHECK
// constraints keep A in the 16-bit range and C to at most four characters, which gives later tests
// a way to make an insert fail.
class DbEngineTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    path = appPath(QStringLiteral("ENGINE.MDB"));
    QString error;
    // create succeeds here only because the file does not exist yet; CreateRefusesAnExistingFile
    // shows it refuses an existing one.
    auto c = Connection::create(path, error);
    ASSERT_TRUE(c) << error.toStdString();
    ASSERT_TRUE(
        c->exec("CREATE TABLE T (A INTEGER CHECK (A BETWEEN -32768 AND 32767), B REAL, "
                "C TEXT CHECK (length(C) <= 4)); INSERT INTO T VALUES (1, 0.5, 'x')"));
  }

  // Opens the fixture database read-write. A failure is recorded as a test failure but a null
  // pointer is still returned, so callers that dereference it depend on the open succeeding.
  std::unique_ptr<Connection> openRw() {
    QString error;
    auto c = Connection::open(path, OpenMode::ReadWrite, error);
    EXPECT_TRUE(c) << error.toStdString();
    return c;
  }

  // Counts the rows of T through its own read-only connection, returning -1 if the open, prepare
  // or step fails. An open fails while another connection holds the file, so tests reset their own
  // connection before calling this.
  int rows() {
    QString error;
    auto c = Connection::open(path, OpenMode::ReadOnly, error);
    if (!c) return -1;
    auto st = c->prepare("SELECT count(*) FROM T");
    if (!st || st->step() != db::Statement::Step::Row) return -1;
    return static_cast<int>(st->int64At(0));
  }

  QString path;
};

TEST_F(DbEngineTest, OpenRefusesMissingFilesAndNeverCreatesThem) {
  QString error;
  const QString missing = appPath(QStringLiteral("NONE.MDB"));
  // open never creates the file it was given, in contrast to create.
  EXPECT_FALSE(Connection::open(missing, OpenMode::ReadWrite, error));
  EXPECT_TRUE(error.contains(missing));
  EXPECT_FALSE(QFile::exists(missing));
  // A name of only spaces counts as blank and gets a fixed message.
  EXPECT_FALSE(Connection::open(QStringLiteral("  "), OpenMode::ReadOnly, error));
  EXPECT_EQ(error, QStringLiteral("Database file name is blank"));
}

TEST_F(DbEngineTest, AFileThatIsNotADatabaseFailsAtOpenAndIsLeftAsItWas) {
  const QString other = appPath(QStringLiteral("OLD.MDB"));
  // The explicit length keeps the embedded zero byte and the bytes after it; the C-string
  // constructor alone would stop at the zero.
  const QByteArray bytes("Standard Jet DB\0\x01\x02 not ours", 28);
  writeFile(other, bytes);
  QString error;
  EXPECT_FALSE(Connection::open(other, OpenMode::ReadWrite, error));
  EXPECT_TRUE(error.contains(QStringLiteral("not a database"))) << error.toStdString();
  // Only the part readFile returns is compared here; the raw read below checks every byte.
  EXPECT_EQ(readFile(other).toLatin1(), bytes.left(readFile(other).size()));
  QFile f(other);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
}

// The engine would take an empty file for a new database and write its
// header into it at the first write; an empty file is refused instead, in
// both modes, and stays empty.
TEST_F(DbEngineTest, AnEmptyFileIsNoDatabaseAndStaysEmpty) {
  const QString empty = appPath(QStringLiteral("EMPTY.MDB"));
  writeFile(empty, {});
  for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
    QString error;
    EXPECT_FALSE(Connection::open(empty, mode, error));
    EXPECT_EQ(error, QStringLiteral("Database file ") + empty +
                         QStringLiteral(" could not be opened: the file is empty (0 bytes), so it "
                                        "holds no database"));
  }
  // runRead on the empty file fails and shows a single critical box.
  EXPECT_FALSE(
      db::runRead(empty, QStringLiteral("Reader"), [](Connection&) { return Outcome::success(); }));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
  EXPECT_EQ(QFileInfo(empty).size(), 0);
  // Only the file itself matches EMPTY.MDB*, so no side file was created next to it.
  EXPECT_EQ(QDir(dir->path()).entryList({QStringLiteral("EMPTY.MDB*")}, QDir::Files),
            QStringList{QStringLiteral("EMPTY.MDB")});
}

// A read opens the file read-only: the bytes and the time of a database stay
// as they were, and a file that is not one is left alone too.
TEST_F(DbEngineTest, AReadNeverWritesTheFile) {
  const auto bytesOf = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QString foreign = appPath(QStringLiteral("FOREIGN.MDB"));
  // 5000 bytes of 'z' make a file that is not a database.
  writeFile(foreign, QByteArray(5000, 'z'));
  for (const QString& file : {path, foreign}) {
    SCOPED_TRACE(file.toStdString());
    const QByteArray before = bytesOf(file);
    // The modification time is checked as well as the bytes, so a write that restored the same
    // content would still be caught.
    const QDateTime written = QFileInfo(file).lastModified();
    (void)db::runRead(file, QStringLiteral("Reader"), [](Connection& c) {
      return c.exec("SELECT count(*) FROM T") ? Outcome::success() : Outcome::engine(c);
    });
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
  }
  // The fixture database reads without any box; the one box comes from the foreign file.
  ASSERT_EQ(op.boxes.size(), 1u);  // the foreign file only
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("not a database")));
}

// Another program may store any real in a field: one that fits no integer is
// a read error naming it, never a conversion out of range; a real beyond
// single precision reads as an infinity.
TEST_F(DbEngineTest, StoredRealsBeyondTheirFieldsReadSafely) {
  auto c = openRw();
  auto st = c->prepare("SELECT 2.5 AS Half, 1e300 AS Large, -1e999 AS Low, 1e999 AS High");
  ASSERT_TRUE(st);
  ASSERT_EQ(st->step(), db::Statement::Step::Row);
  // A real read as an integer is rounded rather than truncated: 2.5 gives 3.
  EXPECT_EQ(st->int64("Half"), 3);
  // 1e300 is beyond single precision and reads as +infinity; -1e999 reads as -infinity.
  EXPECT_EQ(st->single("Large"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(st->single("Low"), -std::numeric_limits<float>::infinity());
  // The infinities from single() do not mark the statement as failed.
  EXPECT_TRUE(st->ok());
  // 1e999 is +Inf, which fits no integer: int64 returns 0, marks the statement failed and puts a
  // message naming the value and the field on the connection.
  EXPECT_EQ(st->int64("High"), 0);
  EXPECT_FALSE(st->ok());
  EXPECT_EQ(c->error(), QStringLiteral("Overflow: the value Inf in field High is not an integer"));
  auto huge = c->prepare("SELECT 1e30 AS Huge");
  ASSERT_TRUE(huge);
  ASSERT_EQ(huge->step(), db::Statement::Step::Row);
  // 1e30 fits no 16-bit integer: int16 returns 0 and the message prints the value as 1E+30.
  EXPECT_EQ(huge->int16("Huge"), 0);
  EXPECT_FALSE(huge->ok());
  EXPECT_EQ(c->error(),
            QStringLiteral("Overflow: the value 1E+30 in field Huge is not an integer"));
}

TEST_F(DbEngineTest, CreateRefusesAnExistingFile) {
  QString error;
  EXPECT_FALSE(Connection::create(path, error));
  EXPECT_TRUE(error.contains(QStringLiteral("already exists")));
  // The refused create leaves the existing file alone: it still has its one row.
  EXPECT_EQ(rows(), 1);
}

TEST_F(DbEngineTest, ReadsNarrowToSixteenBitsAndSingles) {
  auto c = openRw();
  ASSERT_TRUE(c->exec("INSERT INTO T VALUES (NULL, NULL, NULL)"));
  auto st = c->prepare("SELECT A, B, C, 40000 AS Wide FROM T ORDER BY rowid");
  ASSERT_TRUE(st);
  ASSERT_EQ(st->step(), db::Statement::Step::Row);
  // Field names are matched regardless of case.
  EXPECT_EQ(st->int16("a"), 1);  // by name, any case
  EXPECT_EQ(st->single("B"), 0.5f);
  EXPECT_EQ(st->text("C"), QStringLiteral("x"));
  EXPECT_TRUE(st->ok());
  ASSERT_EQ(st->step(), db::Statement::Step::Row);
  // On the row inserted as all NULLs, each typed read returns its default: 0, 0.0 or an empty
  // string.
  EXPECT_EQ(st->int16("A"), 0);  // NULL reads as the default
  EXPECT_EQ(st->single("B"), 0.0f);
  EXPECT_EQ(st->text("C"), QString());
  EXPECT_TRUE(st->ok());
  // 40000 is above 32767, so int16 returns 0, marks the statement failed and puts an error
  // mentioning "16-bit" on the connection.
  EXPECT_EQ(st->int16("Wide"), 0);
  EXPECT_FALSE(st->ok());
  EXPECT_TRUE(c->error().contains(QStringLiteral("16-bit")));
  // Once a read has failed, the next step reports Error instead of a row.
  EXPECT_EQ(st->step(), db::Statement::Step::Error);
}

// Rows are usually read field by field in one order; any other order, a
// field read twice or one first read on a later row finds its own column.
TEST_F(DbEngineTest, FieldsReadInAnyOrderFindTheirColumns) {
  auto c = openRw();
  ASSERT_TRUE(c->exec("INSERT INTO T VALUES (2, 1.5, 'y'); INSERT INTO T VALUES (3, 2.5, 'z')"));
  auto st = c->prepare("SELECT C, B, A FROM T ORDER BY A");
  ASSERT_TRUE(st);
  // The SELECT lists C, B, A. Row 0 reads them in the reverse order, row 1 reads A twice, and row
  // 2 reads B first and reads C and B twice. ORDER BY A yields (1, 0.5, x), (2, 1.5, y), (3, 2.5,
  // z), which the expectations compute from the row index.
  const std::vector<std::vector<char>> orders = {
      {'A', 'B', 'C'}, {'C', 'A', 'B', 'A'}, {'B', 'A', 'C', 'C', 'B'}};
  for (int row = 0; row < 3; ++row) {
    ASSERT_EQ(st->step(), db::Statement::Step::Row);
    for (const char field : orders[size_t(row)]) {
      SCOPED_TRACE(testing::Message() << "row " << row << ", field " << field);
      switch (field) {
        case 'A':
          EXPECT_EQ(st->int16("A"), row + 1);
          break;
        case 'B':
          EXPECT_EQ(st->single("B"), 0.5f + float(row));
          break;
        default:
          EXPECT_EQ(st->text("C"), QString(QChar(u'x' + row)));
      }
    }
  }
  EXPECT_TRUE(st->ok());
}

TEST_F(DbEngineTest, AMissingFieldIsAnEngineError) {
  auto c = openRw();
  auto st = c->prepare("SELECT A FROM T");
  ASSERT_TRUE(st);
  ASSERT_EQ(st->step(), db::Statement::Step::Row);
  (void)st->single("Magnification");
  EXPECT_FALSE(st->ok());
  EXPECT_TRUE(c->error().contains(QStringLiteral("Magnification")));
}

TEST_F(DbEngineTest, ValuesAreBoundNeverPasted) {
  auto c = openRw();
  auto st = c->prepare("INSERT INTO T (A, C) VALUES (?1, ?2)");
  ASSERT_TRUE(st);
  // bind returns the statement, so calls can be chained. Bound as a value, "');" is stored
  // verbatim rather than ending the SQL text.
  st->bind(1, 2).bind(2, QStringLiteral("');"));
  ASSERT_TRUE(st->run());
  auto q = c->prepare("SELECT C FROM T WHERE A = ?1");
  // The lookup binds an int16_t, and it still matches the row bound from an int.
  q->bind(1, int16_t{2});
  ASSERT_EQ(q->step(), db::Statement::Step::Row);
  EXPECT_EQ(q->text("C"), QStringLiteral("');"));
}

TEST_F(DbEngineTest, AFloatIsStoredAsItsExactSingleValue) {
  auto c = openRw();
  // -45000.4f has no exact decimal form. Reading back an equal float shows it is stored as the
  // float's own binary value.
  const float v = -45000.4f;
  auto st = c->prepare("INSERT INTO T (A, B) VALUES (3, ?1)");
  st->bind(1, v);
  ASSERT_TRUE(st->run());
  auto q = c->prepare("SELECT B FROM T WHERE A = 3");
  ASSERT_EQ(q->step(), db::Statement::Step::Row);
  EXPECT_EQ(q->single("B"), v);
  // singleSum adds in double and rounds once to float: 1.1f is widened, 0.2 is added, and the sum
  // is cast.
  EXPECT_EQ(db::singleSum(1.1f, 0.2), static_cast<float>(double(1.1f) + 0.2));
}

TEST_F(DbEngineTest, AnOperationHoldsTheFileAgainstEveryOtherConnection) {
  auto holder = openRw();
  // BEGIN IMMEDIATE takes the write lock at once, which DatabaseBusy reports.
  ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE; INSERT INTO T VALUES (5, 1, 'y')"));
  EXPECT_TRUE(db::DatabaseBusy());
  QString error;
  // While the lock is held, even a read-only open fails with a message containing "locked".
  auto second = Connection::open(path, OpenMode::ReadOnly, error);
  EXPECT_FALSE(second);
  EXPECT_TRUE(error.contains(QStringLiteral("locked"))) << error.toStdString();
  ASSERT_TRUE(holder->exec("COMMIT")) << holder->error().toStdString();
  // After the commit and the close, the engine is no longer busy and the committed row is visible.
  holder.reset();
  EXPECT_FALSE(db::DatabaseBusy());
  EXPECT_EQ(rows(), 2);
}

TEST_F(DbEngineTest, ReadOnlyConnectionsRefuseWrites) {
  QString error;
  auto c = Connection::open(path, OpenMode::ReadOnly, error);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->exec("DELETE FROM T"));
  EXPECT_FALSE(c->error().isEmpty());
  c.reset();
  // The refused DELETE left the row in place.
  EXPECT_EQ(rows(), 1);
}

// ---- the one pending transaction ----

TEST_F(DbEngineTest, BeginWhilePendingWarnsCommitsThePendingOneAndBeginsAgain) {
  auto c = openRw();
  // TransactionBegin marks a pending transaction, recorded with the procedure name and the path.
  ASSERT_TRUE(db::TransactionBegin(*c, QStringLiteral("First"), path));
  ASSERT_TRUE(c->exec("INSERT INTO T VALUES (7, 0, 'a')"));
  // A second begin while one is pending shows an exclamation warning naming the second procedure,
  // commits the pending work and begins again.
  ASSERT_TRUE(db::TransactionBegin(*c, QStringLiteral("Second"), path));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("TransactionBegin"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  EXPECT_EQ(op.boxes[0].text, db::transactionBeginWarning(QStringLiteral("Second"), path));
  EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral(
      "A BEGIN transaction process was attempted by procedure Second on database ")));
  EXPECT_TRUE(op.boxes[0].text.contains(
      QStringLiteral("continue with the new BEGIN transaction. \r\n\r\nHowever it is strongly")));
  ASSERT_TRUE(c->exec("INSERT INTO T VALUES (8, 0, 'b')"));
  db::TransactionRollback(QStringLiteral("Second"), path);
  c.reset();
  // The fixture row plus 7 were committed by the second begin; the rollback undid only 8, leaving
  // 2 rows.
  EXPECT_EQ(rows(), 2);  // the first insert was committed, the second rolled back
}

TEST_F(DbEngineTest, CommitAndRollbackWithNothingPendingOnlyWarn) {
  // A commit with nothing pending still returns true and only shows a warning box.
  EXPECT_TRUE(db::TransactionCommit(QStringLiteral("P"), path));
  db::TransactionRollback(QStringLiteral("Q"), path);
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("TransactionCommit"));
  EXPECT_EQ(
      op.boxes[0].text,
      QStringLiteral("A COMMIT transaction process was attempted by procedure P on database ") +
          path +
          QStringLiteral(
              " when no current transaction is pending. This is not a good thing generally "
              "and may indicate that some database transactions are not protected. The "
              "program will skip the COMMIT transaction and continue. \r\n\r\nHowever it "
              "is strongly suggested that this warning (including the procedure and "
              "database names above) be reported to Korvex technical support immediately "
              "(if not sooner)."));
  EXPECT_EQ(op.boxes[1].title, QStringLiteral("TransactionRollback"));
  EXPECT_EQ(
      op.boxes[1].text,
      QStringLiteral("A ROLLBACK transaction process was attempted by procedure Q on database ") +
          path +
          QStringLiteral(
              " when no current transaction is pending. This is generally not a serious "
              "problem and the ROLLBACK process will simply be ignored.\r\n\r\nHowever it "
              "is suggested that this warning (including the procedure and database names "
              "above) be reported to Korvex technical support."));
}

TEST_F(DbEngineTest, UnloadAsksAndCommitsUnlessTheAnswerIsNo) {
  struct Case {
    int answer;
    int rowsAfter;
  };
  // The answer is queued in op.answers. Yes commits, leaving 2 rows; No rolls back, leaving 1.
  for (const Case k : {Case{Answer::Yes, 2}, Case{Answer::No, 1}}) {
    SCOPED_TRACE(k.answer);
    auto c = openRw();
    ASSERT_TRUE(db::TransactionBegin(*c, QStringLiteral("Pending"), path));
    ASSERT_TRUE(c->exec("INSERT INTO T VALUES (9, 0, 'z')"));
    op.boxes.clear();
    op.answers.push_back(k.answer);
    db::TransactionUnload(QStringLiteral("FormMAIN"));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::Exclamation);
    EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral(
        "The program is attempting to terminate the application, from procedure FormMAIN. "
        "However there are apparently some pending transactions that have not been saved. "
        "\r\n\r\nWould you like")));
    // Either answer clears the pending mark.
    EXPECT_FALSE(db::databaseEngine().TransactionPending);
    c.reset();
    EXPECT_EQ(rows(), k.rowsAfter);
    // The committed row is deleted so that the next case starts again with one row.
    if (k.rowsAfter == 2) {
      auto d = openRw();
      ASSERT_TRUE(d->exec("DELETE FROM T WHERE A = 9"));
    }
  }
  op.boxes.clear();
  // With nothing pending, TransactionUnload asks nothing.
  db::TransactionUnload(QStringLiteral("FormMAIN"));  // nothing pending: no question
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DbEngineTest, AConnectionClosedWithItsTransactionPendingRollsItBackAndClearsTheMark) {
  {
    auto c = openRw();
    ASSERT_TRUE(db::TransactionBegin(*c, QStringLiteral("Lost"), path));
    ASSERT_TRUE(c->exec("INSERT INTO T VALUES (4, 0, 'q')"));
  }
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  EXPECT_EQ(db::databaseEngine().PendingConnection, nullptr);
  EXPECT_EQ(rows(), 1);
}

// ---- whole operations ----

TEST_F(DbEngineTest, AWriteThatFailsIsRolledBackAndClosedBeforeTheBoxShows) {
  // The flag starts true, so the check below fails if the box never shows.
  bool heldDuringBox = true;
  // onMsgBox runs while the box is shown and records whether the file is still held at that
  // moment.
  op.onMsgBox = [&](const RecordedBox&) { heldDuringBox = db::DatabaseBusy(); };
  const bool ok =
      db::runWrite(path, QStringLiteral("Writer"), QStringLiteral("Writer"), [](Connection& c) {
        if (!c.exec("INSERT INTO T VALUES (2, 0, 'ok')")) return Outcome::engine(c);
        // 'too long' has 8 characters, past the four the CHECK allows. The engine error makes
        // runWrite roll back the first insert too, leaving 1 row.
        if (!c.exec("INSERT INTO T VALUES (3, 0, 'too long')")) return Outcome::engine(c);
        return Outcome::success();
      });
  EXPECT_FALSE(ok);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Writer"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("CHECK constraint failed")));
  EXPECT_FALSE(heldDuringBox);
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  EXPECT_EQ(rows(), 1);
}

TEST_F(DbEngineTest, ARefusalIsAWarningAndAnExceptionAnErrorBox) {
  EXPECT_FALSE(db::runRead(path, QStringLiteral("Reader"),
                           [](Connection&) { return Outcome::refusal(QStringLiteral("No.")); }));
  EXPECT_FALSE(db::runWrite(path, QStringLiteral("Thrower"), QStringLiteral("Thrower"),
                            [](Connection& c) -> Outcome {
                              (void)c.exec("INSERT INTO T VALUES (6, 0, 'w')");
                              // The exception comes after an insert. Its message becomes a
                              // critical box and the insert is rolled back, leaving 1 row.
                              throw std::runtime_error("broken");
                            }));
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No."));
  EXPECT_EQ(op.boxes[1].flags, Mb::Critical);
  EXPECT_EQ(op.boxes[1].text, QStringLiteral("broken"));
  EXPECT_EQ(rows(), 1);
}

// On success runWrite commits, shows no box and releases the file.
TEST_F(DbEngineTest, ASuccessfulWriteIsCommittedAndTheFileReleased) {
  EXPECT_TRUE(db::runWrite(path, QStringLiteral("W"), QStringLiteral("W"), [](Connection& c) {
    return c.exec("INSERT INTO T VALUES (2, 0, 'ok')") ? Outcome::success() : Outcome::engine(c);
  }));
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(db::DatabaseBusy());
  EXPECT_EQ(rows(), 2);
}

// An engine failure thrown from the middle of a body ends the operation as a
// returned engine error would: the same box, nothing of the body kept, the
// rest of the body not run, the file closed before the box shows.
TEST_F(DbEngineTest, AnEngineErrorThrownInAWriteBodyRollsBackAndShowsTheEnginesText) {
  struct Case {
    const char* name;
    std::function<void(Connection&)> fail;   // the failing call, must* style
    std::function<bool(Connection&)> plain;  // the same call, checked by hand
    const char* engineText;
  };
  // The four failures are a missing table at prepare, a CHECK failure at run, a missing table in
  // exec, and a 16-bit overflow while reading rows. In that last case A * 100000 is already 100000
  // on the first row. Its empty engineText is contained in any text, so for it only a non-empty
  // box is checked.
  const std::vector<Case> cases = {
      {"prepare", [](Connection& c) { (void)c.mustPrepare("SELECT * FROM Missing"); },
       [](Connection& c) { return c.prepare("SELECT * FROM Missing").has_value(); },
       "no such table"},
      {"run",
       [](Connection& c) { c.mustPrepare("INSERT INTO T VALUES (3, 0, 'too long')").mustRun(); },
       [](Connection& c) {
         auto st = c.prepare("INSERT INTO T VALUES (3, 0, 'too long')");
         return st && st->run();
       },
       "CHECK constraint failed"},
      {"exec", [](Connection& c) { c.mustExec("UPDATE Missing SET A = 1"); },
       [](Connection& c) { return c.exec("UPDATE Missing SET A = 1"); }, "no such table"},
      {"read",
       [](Connection& c) {
         c.mustPrepare("SELECT A * 100000 FROM T ORDER BY A").forEachRow([](db::Statement& r) {
           (void)r.int16At(0);
         });
       },
       [](Connection& c) {
         auto st = c.prepare("SELECT A * 100000 FROM T ORDER BY A");
         if (!st) return false;
         while (st->step() == db::Statement::Step::Row) (void)st->int16At(0);
         return st->ok();
       },
       ""},
  };
  // Each case runs the body twice, once through throwing must* calls and once returning
  // Outcome::engine by hand, and the two boxes must match.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    op.boxes.clear();
    bool heldDuringBox = true;
    op.onMsgBox = [&](const RecordedBox&) { heldDuringBox = db::DatabaseBusy(); };
    // rest becomes true only if control comes back from the failing call, so staying false shows
    // the throw skipped the rest of the body.
    bool rest = false;
    EXPECT_FALSE(
        db::runWrite(path, QStringLiteral("Writer"), QStringLiteral("Writer"), [&](Connection& c) {
          c.mustExec("INSERT INTO T VALUES (2, 0, 'ok')");
          k.fail(c);
          rest = true;
          return Outcome::success();
        }));
    EXPECT_FALSE(rest);
    EXPECT_FALSE(heldDuringBox);
    EXPECT_FALSE(db::databaseEngine().TransactionPending);
    // The insert made before the failure is rolled back in both runs.
    EXPECT_EQ(rows(), 1);
    ASSERT_EQ(op.boxes.size(), 1u);
    const RecordedBox thrown = op.boxes[0];
    EXPECT_EQ(thrown.title, QStringLiteral("Writer"));
    EXPECT_EQ(thrown.flags, Mb::Critical);
    EXPECT_FALSE(thrown.text.isEmpty());
    EXPECT_TRUE(thrown.text.contains(QString::fromLatin1(k.engineText)))
        << thrown.text.toStdString();

    // The same failure returned by hand gives the same box.
    op.boxes.clear();
    EXPECT_FALSE(
        db::runWrite(path, QStringLiteral("Writer"), QStringLiteral("Writer"), [&](Connection& c) {
          if (!c.exec("INSERT INTO T VALUES (2, 0, 'ok')")) return Outcome::engine(c);
          return k.plain(c) ? Outcome::success() : Outcome::engine(c);
        }));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, thrown.text);
    EXPECT_EQ(op.boxes[0].flags, thrown.flags);
    EXPECT_EQ(rows(), 1);
  }
}

TEST_F(DbEngineTest, AnEngineErrorThrownInAReadBodyIsAnErrorBoxAndTheFileIsReleased) {
  EXPECT_FALSE(db::runRead(path, QStringLiteral("Reader"), [](Connection& c) {
    // The missing column makes mustPrepare fail. The read still ends in a critical box titled
    // after the reader, and the file is released.
    c.mustPrepare("SELECT Missing FROM T").forEachRow([](db::Statement&) {});
    return Outcome::success();
  }));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Reader"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("no such column")))
      << op.boxes[0].text.toStdString();
  EXPECT_FALSE(db::DatabaseBusy());
}

}  // namespace
}  // namespace zalto::test
