// The standard index read from STANDARD.MDB and the standards of the run, with
// the Add Standards to Run window driven through its model. The standard
// databases are small SQLite files written here with the engine's own API.

#include <gtest/gtest.h>

#include <QFile>
#include <optional>
#include <vector>

#include "base/numberforms.h"
#include "config/filenames.h"
#include "positiondb/standards.h"
#include "rawdb.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// An empty optional leaves that column unbound for the row; the tests expect such a column to read
// back as empty, or as 0 for the number.
struct Row {
  std::optional<int> number;
  std::optional<QString> name;
  std::optional<QString> description;
};

class StandardsTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    resetStandardState();
  }
  void TearDown() override {
    resetStandardState();
    ShellFixture::TearDown();
  }

  // STANDARD.MDB of the application directory with rows in this order.
  void writeStandards(const std::vector<Row>& rows) {
    const QString path = fileNames().StandardDatabase;
    QFile::remove(path);
    Raw db(path, Raw::Mode::Create);
    ASSERT_TRUE(db.exec(
        "BEGIN;"
        "CREATE TABLE File (Type TEXT(8), Version REAL);"
        "CREATE TABLE Standard (Numbers INTEGER, Names TEXT(64), Descriptions TEXT(255));"));
    Raw::Statement insert(db, "INSERT INTO Standard VALUES (?, ?, ?)");
    for (const Row& r : rows) {
      if (r.number) insert.bind(1, *r.number);
      if (r.name) insert.bind(2, r.name->toUtf8().constData());
      if (r.description) insert.bind(3, r.description->toUtf8().constData());
      ASSERT_TRUE(insert.run());
    }
    ASSERT_TRUE(db.exec("COMMIT"));
  }

  // Standards numbered first .. first + count - 1, named "Std<n>".
  void writeNumbered(int first, int count) {
    std::vector<Row> rows;
    for (int n = first; n < first + count; ++n)
      rows.push_back({n, QStringLiteral("Std%1").arg(n), QStringLiteral("Standard %1").arg(n)});
    writeStandards(rows);
  }

  static QByteArray fileBytes(const QString& file) {
    QFile f(file);
    // A file that cannot be read gives a marker text instead of empty bytes, so it can never pass
    // a comparison against an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
  }

  // The run's numbers in order.
  static std::vector<int> runNumbers() {
    std::vector<int> numbers;
    for (const StandardEntry& e : standardState().RunStandards) numbers.push_back(e.Number);
    return numbers;
  }
  // In the window model, Data holds the standard number. In StandardRunList it holds the position
  // in the run instead.
  static std::vector<int> currentNumbers(const AddStandardsModel& m) {
    std::vector<int> numbers;
    for (const StandardListEntry& e : m.Current) numbers.push_back(e.Data);
    return numbers;
  }
  // Gives -1 for a number that the window does not offer.
  static int availableIndex(const AddStandardsModel& m, int number) {
    for (size_t i = 0; i < m.Available.size(); ++i)
      if (m.Available[i].Data == number) return static_cast<int>(i);
    return -1;
  }
  // Replaces the selection with the Available indices of the numbers, in the order they are given
  // here.
  static void select(AddStandardsModel& m, std::initializer_list<int> numbers) {
    m.AvailableSelected.clear();
    for (int n : numbers) m.AvailableSelected.push_back(availableIndex(m, n));
  }
  static int currentIndex(const AddStandardsModel& m, int number) {
    for (size_t i = 0; i < m.Current.size(); ++i)
      if (m.Current[i].Data == number) return static_cast<int>(i);
    return -1;
  }
  // Puts numbers in the run as earlier windows would have.
  void putInRun(std::initializer_list<int> numbers) {
    // The index is read first because AddStdSaveStd copies each run entry from the index. An empty
    // list only loads the index.
    ASSERT_TRUE(StandardGetMDBIndex());
    for (int n : numbers) ASSERT_TRUE(AddStdSaveStd(static_cast<int16_t>(n)));
  }
  QString path() const { return fileNames().StandardDatabase; }
};

TEST_F(StandardsTest, ReadsTheTableInStoredOrderTrimmedWithNullsAsEmpty) {
  writeStandards({{12, QStringLiteral("  Albite "), QStringLiteral(" NaAlSi3O8  ")},
                  {5, std::nullopt, std::nullopt},
                  {std::nullopt, QStringLiteral("No number"), QStringLiteral("")},
                  {-3, QStringLiteral("Negative"), std::nullopt}});
  // Stored order is kept, names and descriptions are trimmed, and NULL text becomes empty.
  ASSERT_TRUE(StandardGetMDBIndex());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(standardState().StandardDatabasePath, path());
  const auto& index = standardState().StandardIndex;
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0].Number, 12);
  EXPECT_EQ(index[0].Name, QStringLiteral("Albite"));
  EXPECT_EQ(index[0].Description, QStringLiteral("NaAlSi3O8"));
  EXPECT_EQ(index[1].Number, 5);
  EXPECT_EQ(index[1].Name, QString());
  EXPECT_EQ(index[1].Description, QString());
  // A NULL number is read as 0.
  EXPECT_EQ(index[2].Number, 0);
  EXPECT_EQ(index[3].Number, -3);
  // StandardGetRow counts from 1 in index order, so 5 is row 2; 0 means the number is not in the
  // index.
  EXPECT_EQ(StandardGetRow(5), 2);
  EXPECT_EQ(StandardGetRow(7), 0);
  // StandardGetString also counts from 1. The number is right-aligned in four places and followed
  // by the name.
  EXPECT_EQ(StandardGetString(1), QStringLiteral("  12 Albite"));
  EXPECT_EQ(StandardGetString(4), QStringLiteral("  -3 Negative"));
  // Each busy push made during the read is popped again before it returns.
  EXPECT_EQ(op.busyDepth, 0);
  EXPECT_GT(op.busyPushes, 0);
}

TEST_F(StandardsTest, AGivenPathIsKeptAndRereadingReplacesTheIndex) {
  writeNumbered(1, 3);
  const QString other = appPath(QStringLiteral("OTHER.MDB"));
  ASSERT_TRUE(QFile::rename(path(), other));
  standardState().StandardDatabasePath = other;
  // Reading twice still leaves three entries, because each read replaces the index instead of
  // adding to it. The path set by the caller is kept.
  ASSERT_TRUE(StandardGetMDBIndex());
  ASSERT_TRUE(StandardGetMDBIndex());
  EXPECT_EQ(standardState().StandardIndex.size(), 3u);
  EXPECT_EQ(standardState().StandardDatabasePath, other);
}

TEST_F(StandardsTest, AThousandStandardsAreReadWhole) {
  writeNumbered(1, MaxStandardIndex);
  ASSERT_TRUE(StandardGetMDBIndex());
  EXPECT_TRUE(op.boxes.empty());
  // Exactly MaxStandardIndex rows, 1000 here, fit without a warning.
  ASSERT_EQ(standardState().StandardIndex.size(), 1000u);
  EXPECT_EQ(standardState().StandardIndex.back().Number, 1000);
}

TEST_F(StandardsTest, TheThousandAndFirstStandardWarnsAndTheThousandReadStay) {
  writeNumbered(1, MaxStandardIndex + 1);
  int depthAtBox = -1;
  // Records the busy depth at the moment the box opens, to show that the busy state has already
  // been popped before the operator is asked anything.
  op.onMsgBox = [&](const RecordedBox&) { depthAtBox = op.busyDepth; };
  EXPECT_FALSE(StandardGetMDBIndex());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StandardGetMDBIndex"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Too many standards were found in ") + path());
  EXPECT_EQ(op.boxes[0].flags, 48);
  // The read returns false, yet the first 1000 entries stay in the index.
  EXPECT_EQ(depthAtBox, 0);
  ASSERT_EQ(standardState().StandardIndex.size(), 1000u);
  EXPECT_EQ(standardState().StandardIndex.back().Number, 1000);
}

struct UnreadableCase {
  const char* label;
  std::optional<QByteArray> bytes;  // nullopt: no file at all
  const char* expected;             // a part of the error text
};

class StandardsUnreadableTest : public StandardsTest,
                                public ::testing::WithParamInterface<UnreadableCase> {};

// Each case first reads a good two-standard index, then puts a bad file in its place. The failed
// read must keep those two entries and leave the file untouched.
TEST_P(StandardsUnreadableTest, IsAnErrorNamingTheFileAndKeepsTheIndex) {
  const UnreadableCase& c = GetParam();
  writeNumbered(1, 2);
  ASSERT_TRUE(StandardGetMDBIndex());
  QFile::remove(path());
  if (c.bytes) writeFile(path(), *c.bytes);
  EXPECT_FALSE(StandardGetMDBIndex());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StandardGetMDBIndex"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_TRUE(op.boxes[0].text.contains(path())) << op.boxes[0].text.toStdString();
  EXPECT_TRUE(op.boxes[0].text.contains(QLatin1String(c.expected)))
      << op.boxes[0].text.toStdString();
  EXPECT_EQ(standardState().StandardIndex.size(), 2u);
  EXPECT_EQ(op.busyDepth, 0);
  // The file is left as it was, byte for byte.
  if (c.bytes)
    EXPECT_EQ(fileBytes(path()), *c.bytes);
  else
    EXPECT_FALSE(QFile::exists(path()));
}

// The kind text goes in at offset 4 and filler pads the header out to 2048 bytes; the test only
// needs the reader to recognise the kind text.
QByteArray jetHeader(const char* kind) {
  QByteArray bytes(4, '\0');
  bytes[0] = 0;
  bytes[1] = 1;
  bytes += kind;
  bytes += QByteArray(2048 - bytes.size(), '\x5a');
  return bytes;
}

// The last lambda names each instance after its label, so a failure shows which file was being
// read.
INSTANTIATE_TEST_SUITE_P(
    Files, StandardsUnreadableTest,
    ::testing::Values(UnreadableCase{"Jet", jetHeader("Standard Jet DB"), "Jet database"},
                      UnreadableCase{"Ace", jetHeader("Standard ACE DB"), "Jet database"},
                      UnreadableCase{"Text", QByteArray("Numbers,Names\r\n1,Albite\r\n"),
                                     "could not be opened"},
                      UnreadableCase{"Empty", QByteArray(), "empty (0 bytes)"},
                      UnreadableCase{"Missing", std::nullopt, "not found"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StandardsTest, AFileWithoutTheStandardTableIsAnEngineError) {
  writeNumbered(1, 1);
  sqlite3* db = nullptr;
  // The table is removed through sqlite directly, outside the code under test.
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE Standard", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const QByteArray before = fileBytes(path());
  EXPECT_FALSE(StandardGetMDBIndex());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StandardGetMDBIndex"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("The standard database ") + path() +
                                  QStringLiteral(" has no table Standard: it was not made by a "
                                                 "program of this suite, or it is damaged"));
  // The failed read does not change a single byte of the file.
  EXPECT_EQ(fileBytes(path()), before);
}

TEST_F(StandardsTest, AppendingToTheRunCopiesTheIndexEntryAndRefusesAnUnknownNumber) {
  writeStandards({{7, QStringLiteral("Quartz"), QStringLiteral("SiO2")}});
  ASSERT_TRUE(StandardGetMDBIndex());
  // Adding to the run copies the name and description from the index entry for that number.
  ASSERT_TRUE(AddStdSaveStd(7));
  ASSERT_EQ(standardState().RunStandards.size(), 1u);
  EXPECT_EQ(standardState().RunStandards[0].Name, QStringLiteral("Quartz"));
  EXPECT_EQ(standardState().RunStandards[0].Description, QStringLiteral("SiO2"));
  EXPECT_TRUE(StandardIsInRun(7));
  // No duplicate check at this level: its callers make it.
  ASSERT_TRUE(AddStdSaveStd(7));
  EXPECT_EQ(runNumbers(), (std::vector<int>{7, 7}));

  // A number that is not in the index is refused with a warning box, and the run keeps its two
  // entries.
  EXPECT_FALSE(AddStdSaveStd(5));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AddStdSaveStd"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Standard number  5 was not found in ") + path());
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_EQ(standardState().RunStandards.size(), 2u);
}

// The run holds at most 48 standards; the 49th add is refused with a warning, and the run stays at
// 48.
TEST_F(StandardsTest, TheRunHoldsFortyEight) {
  writeNumbered(1, 49);
  putInRun({});
  for (int n = 1; n <= 48; ++n) ASSERT_TRUE(AddStdSaveStd(static_cast<int16_t>(n)));
  EXPECT_FALSE(AddStdSaveStd(49));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Too many standards are already in the run"));
  EXPECT_EQ(standardState().RunStandards.size(), 48u);
}

TEST_F(StandardsTest, TheRunListOfTheDigitizeWindowCarriesRunPositions) {
  writeStandards({{160, QStringLiteral("Diopside"), {}}, {3, QStringLiteral("MgO"), {}}});
  putInRun({160, 3});
  const auto list = StandardRunList();
  ASSERT_EQ(list.size(), 2u);
  // The run keeps the order in which standards were added, not numeric order. Data is the position
  // in the run, counting from 1.
  EXPECT_EQ(list[0].Text, QStringLiteral(" 160 Diopside"));
  EXPECT_EQ(list[0].Data, 1);
  EXPECT_EQ(list[1].Text, QStringLiteral("   3 MgO"));
  EXPECT_EQ(list[1].Data, 2);
}

TEST_F(StandardsTest, LoadingTheWindowListsTheRunAndEveryStandardButNumberZero) {
  writeStandards({{21, QStringLiteral("Olivine"), {}},
                  {0, QStringLiteral("Blank"), {}},
                  {4, QStringLiteral("Corundum"), {}},
                  {1200, QStringLiteral("Rhodonite"), {}},
                  {9, QStringLiteral("Albite"), {}}});
  putInRun({21});
  AddStandardsModel window;
  // Loading reads the index again, saves a copy of the run for Cancel, and clears the pending
  // list.
  ASSERT_TRUE(AddStdLoad(window));
  EXPECT_TRUE(op.boxes.empty());
  // Standard 0 is read into the index but not offered.
  EXPECT_EQ(StandardGetRow(0), 2);
  std::vector<QString> texts;
  for (const auto& e : window.Available) texts.push_back(e.Text);
  // Available is sorted by number and leaves out number 0. The four-digit 1200 fills the whole
  // number field.
  EXPECT_EQ(texts, (std::vector<QString>{
                       QStringLiteral("   4 Corundum"), QStringLiteral("   9 Albite"),
                       QStringLiteral("  21 Olivine"), QStringLiteral("1200 Rhodonite")}));
  ASSERT_EQ(window.Current.size(), 1u);
  EXPECT_EQ(window.Current[0].Text, QStringLiteral("  21 Olivine"));
  EXPECT_EQ(window.Current[0].Data, 21);
  EXPECT_EQ(standardState().SavedRunStandards, (std::vector<int16_t>{21}));
  EXPECT_TRUE(standardState().PendingStandards.empty());
  EXPECT_EQ(op.busyDepth, 0);
}

TEST_F(StandardsTest, ARunStandardGoneFromTheIndexStopsTheLoad) {
  writeNumbered(1, 6);
  putInRun({2, 5});
  // The index the run is checked against is the one read last.
  standardState().StandardIndex.erase(standardState().StandardIndex.begin() + 4);
  AddStandardsModel window;
  EXPECT_FALSE(AddStdLoad(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AddStdAddToList"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Standard number  5 was not found in ") + path());
  // Current is filled in run order and stops at the first number it cannot find. Standard 2 is
  // already in, and Available is never filled.
  EXPECT_EQ(currentNumbers(window), (std::vector<int>{2}));
  EXPECT_TRUE(window.Available.empty());
}

// AddStdLoad reads the index itself, so a bad file is reported by the index reader and not by the
// window.
TEST_F(StandardsTest, AnUnreadableDatabaseStopsTheLoad) {
  writeFile(path(), QByteArray("not a database at all, only text\n"));
  AddStandardsModel window;
  EXPECT_FALSE(AddStdLoad(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StandardGetMDBIndex"));
}

// ---- the window's Add button over a table of cases ----

struct AddCase {
  const char* label;
  std::vector<int> run;
  std::vector<int> selected;  // in the order the operator picked them
  std::vector<int> pending;
  std::vector<int> current;
  std::vector<QString> boxes;
};

class StandardsAddTest : public StandardsTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(StandardsAddTest, ChecksTheSelectionInListOrderAndStopsAtTheFirstRefusal) {
  const AddCase& c = GetParam();
  writeNumbered(1, 60);
  ASSERT_TRUE(StandardGetMDBIndex());
  for (int n : c.run) ASSERT_TRUE(AddStdSaveStd(static_cast<int16_t>(n)));
  AddStandardsModel window;
  ASSERT_TRUE(AddStdLoad(window));
  window.AvailableSelected.clear();
  // The selection is given in the order the operator picked, but AddStdAdd works through it in
  // Available order.
  for (int n : c.selected) window.AvailableSelected.push_back(availableIndex(window, n));

  const bool added = AddStdAdd(window);
  // AddStdAdd returns true exactly when no box was shown.
  EXPECT_EQ(added, c.boxes.empty());
  std::vector<int> pending(standardState().PendingStandards.begin(),
                           standardState().PendingStandards.end());
  EXPECT_EQ(pending, c.pending);
  std::vector<int> current = currentNumbers(window);
  EXPECT_EQ(current, c.current);
  EXPECT_EQ(op.texts(), c.boxes);
  for (const RecordedBox& b : op.boxes) {
    EXPECT_EQ(b.title, QStringLiteral("AddStdCheck"));
    EXPECT_EQ(b.flags, 48);
  }
  EXPECT_EQ(runNumbers(), c.run);  // nothing reaches the run before OK
}

// Gives 1 to n, or an empty vector when n is below 1.
std::vector<int> oneTo(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

std::vector<int> plus(std::vector<int> v, std::initializer_list<int> more) {
  v.insert(v.end(), more);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardsAddTest,
    ::testing::Values(AddCase{"AllNewInListOrder", {30}, {12, 3}, {3, 12}, {3, 12, 30}, {}},
                      AddCase{"SecondAlreadyInRun",
                              {5},
                              {7, 5, 2},
                              {2},
                              {2, 5},
                              {QStringLiteral("Standard number  5 is already in the run")}},
                      AddCase{"FortySevenPlusOne",
                              oneTo(47),
                              {49, 48},
                              {48},
                              plus(oneTo(47), {48}),
                              {QStringLiteral("Too many standards are already in the run")}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StandardsTest, AStandardPendingAlreadyIsRefused) {
  writeNumbered(1, 5);
  AddStandardsModel window;
  ASSERT_TRUE(AddStdLoad(window));
  select(window, {4});
  ASSERT_TRUE(AddStdAdd(window));
  select(window, {4});
  // A number that is already pending is refused with the same text as one that is already in the
  // run.
  EXPECT_FALSE(AddStdAdd(window));
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral("Standard number  4 is already in the run")}));
  EXPECT_EQ(standardState().PendingStandards, (std::vector<int16_t>{4}));
}

TEST_F(StandardsTest, ARemovedPendingSlotStillCountsAndOkSkipsIt) {
  writeNumbered(1, 50);
  putInRun({});
  for (int n = 1; n <= 47; ++n) ASSERT_TRUE(AddStdSaveStd(static_cast<int16_t>(n)));
  AddStandardsModel window;
  ASSERT_TRUE(AddStdLoad(window));
  select(window, {48});
  ASSERT_TRUE(AddStdAdd(window));
  window.CurrentSelected = currentIndex(window, 48);
  ASSERT_TRUE(AddStdRemove(window));
  // Removing a pending entry writes 0 into its slot instead of shortening the list, so the slot
  // still counts toward the limit of 48.
  EXPECT_EQ(standardState().PendingStandards, (std::vector<int16_t>{0}));
  EXPECT_EQ(currentIndex(window, 48), -1);
  EXPECT_EQ(window.Current.size(), 47u);

  select(window, {49});
  // That leftover slot is why 49 is refused even though only 47 are listed.
  EXPECT_FALSE(AddStdAdd(window));
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral("Too many standards are already in the run")}));

  ASSERT_TRUE(AddStdSave());
  // OK skips the zero slot, so the run stays 1 to 47.
  EXPECT_EQ(runNumbers(), oneTo(47));
}

TEST_F(StandardsTest, OkAppendsThePendingStandardsAfterTheRun) {
  writeNumbered(1, 20);
  putInRun({15, 2});
  AddStandardsModel window;
  ASSERT_TRUE(AddStdLoad(window));
  select(window, {9, 11});
  ASSERT_TRUE(AddStdAdd(window));
  select(window, {4});
  ASSERT_TRUE(AddStdAdd(window));
  EXPECT_EQ(currentNumbers(window), (std::vector<int>{2, 4, 9, 11, 15}));
  ASSERT_TRUE(AddStdSave());
  // OK keeps the run's own order (15, 2) and then appends the pending numbers in the order they
  // were added, while Current is shown sorted.
  EXPECT_EQ(runNumbers(), (std::vector<int>{15, 2, 9, 11, 4}));
  EXPECT_EQ(standardState().RunStandards[2].Name, QStringLiteral("Std9"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(StandardsTest, RemovingARunStandardTakesItOutAtOnceAndCancelRestoresTheOldOrder) {
  writeNumbered(1, 40);
  putInRun({30, 10, 20});
  AddStandardsModel window;
  ASSERT_TRUE(AddStdLoad(window));
  select(window, {5});
  ASSERT_TRUE(AddStdAdd(window));
  window.CurrentSelected = currentIndex(window, 10);
  ASSERT_TRUE(AddStdRemove(window));
  // Removing a standard that was already in the run takes it out of RunStandards at once, not only
  // at OK.
  EXPECT_EQ(runNumbers(), (std::vector<int>{30, 20}));
  EXPECT_EQ(currentNumbers(window), (std::vector<int>{5, 20, 30}));
  // The freed place lets the run take 10 again only as a new pending one.
  select(window, {10});
  ASSERT_TRUE(AddStdAdd(window));

  // Cancel rebuilds the run from the copy saved at load, in its old order, and takes names from
  // the index again.
  ASSERT_TRUE(AddStdCancel());
  EXPECT_EQ(runNumbers(), (std::vector<int>{30, 10, 20}));
  EXPECT_EQ(standardState().RunStandards[1].Name, QStringLiteral("Std10"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(StandardsTest, RemoveWithNothingSelectedDoesNothing) {
  writeNumbered(1, 5);
  putInRun({3});
  AddStandardsModel window;
  ASSERT_TRUE(AddStdLoad(window));
  window.CurrentSelected = -1;
  // A CurrentSelected of -1 is treated as no selection; Remove still returns true and changes
  // nothing.
  ASSERT_TRUE(AddStdRemove(window));
  EXPECT_EQ(currentNumbers(window), (std::vector<int>{3}));
  EXPECT_EQ(runNumbers(), (std::vector<int>{3}));
}

TEST_F(StandardsTest, ResetEmptiesEverything) {
  writeNumbered(1, 5);
  putInRun({3});
  AddStandardsModel window;
  ASSERT_TRUE(AddStdLoad(window));
  select(window, {2});
  ASSERT_TRUE(AddStdAdd(window));
  // The reset clears the path, the index, the run, the saved copy and the pending list.
  resetStandardState();
  const StandardState& s = standardState();
  EXPECT_TRUE(s.StandardDatabasePath.isEmpty());
  EXPECT_TRUE(s.StandardIndex.empty());
  EXPECT_TRUE(s.RunStandards.empty());
  EXPECT_TRUE(s.SavedRunStandards.empty());
  EXPECT_TRUE(s.PendingStandards.empty());
}

}  // namespace
}  // namespace zalto::test
