// Position files over a fresh position database: the exact .POS text of an
// export in both record types, the reader's rules, the import's grouping,
// numbering, questions and transformation, the .LEP conversion and the CSV
// export read back. The operator and the file dialogs are scripted.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "appdir/appdirkit.h"
#include "automation/positionimportexport.h"
#include "base/numberforms.h"
#include "base/runflags.h"
#include "base/settingvalues.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "fiducial/fiducial.h"
#include "fiducial/fiducialtable.h"
#include "filetesting.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Three fiducial marks of four values each, stored as set 1 by the export tests. The transforming
// import's file header repeats them, so the loader can be checked to have received exactly these.
const FiducialPoints kMarks{{{100.0f, 200.0f, 10.0f, 0.0f},
                             {5000.0f, 300.0f, 12.0f, 0.0f},
                             {400.0f, 6000.0f, 11.0f, 0.0f}}};

// Each test gets its own position database under the fixture's directory, with motor moves going
// to a recording driver. Dialogs come from a scripted picker and answers from op.
class PositionFilesTest : public ShellFixture {
 protected:
  // The base SetUp has to run first, because the position work is built in its directory and
  // reports through its op. An ASSERT failure here stops the test before its body runs.
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, driver));
    // Record type 1 (short records) is the default for any test that does not pick a type itself.
    settings().PositionImportExportFileType = 1;
  }
  // Tears down in the reverse order of SetUp.
  void TearDown() override {
    resetPositionWork();
    ShellFixture::TearDown();
  }

  // Stores a sample with setup number 4 and setup file "setup.MDB"; these are the values that type
  // 2 records write as ",0,4,\"setup.MDB\"". A set of 0 means no fiducial set. The return value is
  // the database row.
  int16_t addSample(int16_t type, int16_t number, const QString& name,
                    const std::vector<StagePoint>& points, int16_t set = 0) {
    PositionSample s = plainSample(type, number, name);
    s.FiducialSet = set;
    s.SetupNumber = 4;
    s.FileSetupName = QStringLiteral("setup.MDB");
    return storeSample(s, points);
  }
  // Option 0 lists every sample, so that selectRows can find them by row.
  void listAll() {
    window.Option = 0;
    ASSERT_TRUE(PositionSelectOption(0, window));
  }
  void selectRows(std::initializer_list<int16_t> rows) { selectRows(std::vector<int16_t>(rows)); }
  // Maps database rows to list indices through Entries[i].Data. Rows that are not listed are
  // skipped without any message. The sort puts the selection in list order whatever order the rows
  // were given in, and that list order is what exports follow.
  void selectRows(const std::vector<int16_t>& rows) {
    window.List.Selected.clear();
    for (int16_t r : rows)
      for (size_t i = 0; i < window.List.Entries.size(); ++i)
        if (window.List.Entries[i].Data == r) window.List.Selected.push_back(static_cast<int>(i));
    std::sort(window.List.Selected.begin(), window.List.Selected.end());
  }
  // If the file cannot be opened, the test fails and the result is an empty array, because nothing
  // is read.
  QByteArray bytesOf(const QString& path) const {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
  }
  // The samples of the database in row order.
  std::vector<PositionSample> samples() {
    // Scans rows 1 to 99 and keeps the rows that hold a sample. Then it clears every recorded box,
    // so that box counts checked later see only the code under test.
    std::vector<PositionSample> all;
    for (int16_t row = 1; row < 100; ++row) {
      PositionSample s;
      if (PositionGetSample(row, s)) all.push_back(s);
    }
    op.boxes.clear();
    return all;
  }
  // The `data &&` guard stops the loop when the sample has no data. Each point is then fetched by
  // the number the data lists, not by its index.
  std::vector<StagePoint> pointsOf(int16_t row) {
    std::vector<StagePoint> points;
    const auto data = PositionGetSampleDataOnly(row);
    EXPECT_TRUE(data.has_value());
    for (int i = 0; data && i < data->count(); ++i) {
      StagePoint p;
      EXPECT_TRUE(PositionGetPosition(row, data->Numbers[static_cast<size_t>(i)], p));
      points.push_back(p);
    }
    return points;
  }
  // A scripted file dialog. Each call records its (mode, type) pair in picks and returns the next
  // path. Once the paths run out it returns an empty optional. The counter lives in the mutable
  // lambda, so each picker starts again at its first path.
  FilePicker picker(std::vector<QString> paths) {
    return [this, paths, i = size_t(0)](int mode, const QString& type) mutable {
      picks.push_back({mode, type});
      if (i >= paths.size()) return std::optional<QString>();
      return std::optional<QString>(paths[i++]);
    };
  }

  // Records the motor positions and moves that the code asks for.
  RecordingDriver driver;
  SampleWindowModel window;
  // The (mode, type) pairs of every dialog opened. In these tests, 1 with "POSCSV" marks an export
  // and 2 with "POS" or "LEP" marks a load.
  std::vector<std::pair<int, QString>> picks;
};

// ---- export ----

TEST_F(PositionFilesTest, ExportWritesTheExactTextOfBothRecordTypes) {
  // Both samples refer to set 1, so the export's three header lines are these marks rather than
  // zeros.
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount"), kMarks));
  // The name's double quotes come out as single quotes in the file. The second point's 1.5e-05
  // comes out as "1.5E-05".
  const int16_t a = addSample(
      SampleTypeStandard, 12, QStringLiteral("Quartz \"Q1\""),
      {stagePoint(-12345.67f, 123.4567f, 0.5f), stagePoint(1.5e-05f, 19999.5f, -0.25f)}, 1);
  // The fifth stagePoint argument ends up as the record's last field, grain 2. Points without it
  // get grain 1. Standard 3 is written before standard 12 even though a was selected first,
  // because the list sorts by number.
  const int16_t b = addSample(SampleTypeStandard, 3, QStringLiteral("Fe, metal"),
                              {stagePoint(100.0f, -200.0f, 3.0f, 0.0f, 2)}, 1);
  listAll();
  selectRows({a, b});
  const QString path = appPath(QStringLiteral("OUT.POS"));

  struct Case {
    int16_t type;
    QByteArray text;
  };
  // A type 1 record has eight fields ending in grain. Type 2 adds focus 0, setup number 4 and the
  // quoted setup file name.
  const Case cases[] = {
      {1,
       "100,200,10,0\r\n5000,300,12,0\r\n400,6000,11,0\r\n"
       "1,3,\"Fe, metal\",100,-200,3,0,2\r\n"
       "1,12,\"Quartz 'Q1'\",-12345.67,123.4567,0.5,0,1\r\n"
       "1,12,\"Quartz 'Q1'\",1.5E-05,19999.5,-0.25,0,1\r\n"},
      {2,
       "100,200,10,0\r\n5000,300,12,0\r\n400,6000,11,0\r\n"
       "1,3,\"Fe, metal\",100,-200,3,0,2,0,4,\"setup.MDB\"\r\n"
       "1,12,\"Quartz 'Q1'\",-12345.67,123.4567,0.5,0,1,0,4,\"setup.MDB\"\r\n"
       "1,12,\"Quartz 'Q1'\",1.5E-05,19999.5,-0.25,0,1,0,4,\"setup.MDB\"\r\n"},
  };
  // The same path is written once per type. Clearing op first means each pass is checked for
  // exactly one confirmation box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    settings().PositionImportExportFileType = c.type;
    op.boxes.clear();
    ASSERT_TRUE(AutomateExportPositions(path, window));
    EXPECT_EQ(bytesOf(path), c.text);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, "Position coordinate data exported to " + path);
    EXPECT_EQ(op.boxes[0].title, "AutomateExportPositions");
  }
}

// A sample without a fiducial set gets three all-zero header lines. Reading the file back confirms
// that the text parses as short records.
TEST_F(PositionFilesTest, ExportOfSamplesWithoutASetWritesZeroMarksAndReadsBack) {
  const int16_t a = addSample(SampleTypeUnknown, 1, QStringLiteral("Grain"),
                              {stagePoint(1234.567f, -0.001234567f, 12.34567f)});
  listAll();
  selectRows({a});
  const QString path = appPath(QStringLiteral("ONE.POS"));
  ASSERT_TRUE(AutomateExportPositions(path, window));
  const QByteArray text = bytesOf(path);
  EXPECT_TRUE(text.startsWith("0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n"));
  // readFiducials has to come before next; after the one record, the reader is at its end.
  PositionFileReader reader(text, PositionRecordType::Short);
  ASSERT_TRUE(reader.readFiducials());
  const auto r = reader.next();
  ASSERT_TRUE(r);
  // The relative tolerance of 1e-6 allows for the roughly seven significant digits the text keeps.
  EXPECT_NEAR(r->X, 1234.567f, 1234.567 * 1e-6);
  EXPECT_NEAR(r->Y, -0.001234567f, 0.001234567 * 1e-6);
  EXPECT_NEAR(r->Z, 12.34567f, 12.34567 * 1e-6);
  EXPECT_TRUE(reader.atEnd());
}

TEST_F(PositionFilesTest, ARefusedExportLeavesAnExistingFileUntouched) {
  const QString path = appPath(QStringLiteral("STDPOS1.POS"));
  const QByteArray good = "good\r\n";
  // Known contents, so that each refused or cancelled export can be shown to leave the file as it
  // was.
  writeFile(path, good);

  // An empty list, then a list with nothing selected: refused before the
  // dialog, the file as it was.
  EXPECT_FALSE(AutomateExportFile(window, picker({path})));
  addSample(SampleTypeUnknown, 1, QStringLiteral("A"), {stagePoint(1, 2)});
  listAll();
  window.List.Selected.clear();
  EXPECT_FALSE(AutomateExportFile(window, picker({path})));
  EXPECT_TRUE(picks.empty());
  // Both refusals, in order. op.texts() gives the text of every box recorded so far.
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral("No position samples are listed"),
                                  QStringLiteral("No position samples were selected for export to "
                                                 "ASCII file")}));
  EXPECT_EQ(bytesOf(path), good);

  // Cancelled on the way: still as it was.
  selectRows({1});
  runFlags().CancelFlag = false;
  op.boxes.clear();
  // Sets the cancel flag the first time a status is shown, which stops the export partway through
  // without a message box.
  struct CancellingView final : StatusView {
    void showStatus(const QString&) override { runFlags().CancelFlag = true; }
    void hideStatus() override {}
    bool statusVisible() const override { return false; }
  } view;
  // The view is a local object, so it is unregistered before it leaves scope.
  setStatusView(&view);
  EXPECT_FALSE(AutomateExportFile(window, picker({path})));
  setStatusView(nullptr);
  EXPECT_EQ(bytesOf(path), good);
  EXPECT_TRUE(op.boxes.empty());
}

// Sample a uses set 1 and b uses no set. A No to the question refuses the export and creates no
// file. A Yes exports it with set 1's marks in the header.
TEST_F(PositionFilesTest, SamplesOfDifferentFiducialSetsAreExportedOnlyAfterAWarning) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("One"), kMarks));
  const int16_t a = addSample(SampleTypeUnknown, 1, QStringLiteral("A"), {stagePoint(1, 2)}, 1);
  const int16_t b = addSample(SampleTypeUnknown, 2, QStringLiteral("B"), {stagePoint(3, 4)}, 0);
  listAll();
  selectRows({a, b});
  const QString path = appPath(QStringLiteral("MIXED.POS"));
  op.answers = {Answer::No};
  EXPECT_FALSE(AutomateExportPositions(path, window));
  EXPECT_FALSE(QFile::exists(path));
  ASSERT_EQ(op.boxes.size(), 1u);
  // The question defaults to its second button, No.
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::Question | Mb::DefaultButton2);
  EXPECT_TRUE(op.boxes[0].text.startsWith("The selected position samples refer to different"));
  op.answers = {Answer::Yes};
  EXPECT_TRUE(AutomateExportPositions(path, window));
  EXPECT_TRUE(bytesOf(path).startsWith("100,200,10,0\r\n"));
}

// ---- reading ----

struct ReaderCase {
  const char* what;
  PositionRecordType type;
  // Only the records: each case gets the same three header lines put in front of it.
  QByteArray text;  // after the header
  std::vector<PositionRecord> want;
};

// Parses text only, so it needs no fixture. Commas and line ends both separate values, which means
// one record can span several lines and one line can hold several records.
TEST(PositionFileReaderTest, ReadsValuesSeparatedByCommasOrLineEnds) {
  // Focus, setup number and file name default to 0, 0 and empty, which is what a short record
  // reads as.
  auto rec = [](int16_t type, int16_t number, const char* name, float x, float y, float z, float w,
                int16_t grain, int16_t focus = 0, int16_t setup = 0, const char* file = "") {
    return PositionRecord{type,  number, QString::fromUtf8(name), x, y, z, w, grain,
                          focus, setup,  QString::fromUtf8(file)};
  };
  const ReaderCase cases[] = {
      {"quoted name with a comma",
       PositionRecordType::Short,
       "1,2,\"Fe, metal\",1.5,-2,3,0,1\r\n",
       {rec(1, 2, "Fe, metal", 1.5f, -2.0f, 3.0f, 0.0f, 1)}},
      {"unquoted name, blanks around everything",
       PositionRecordType::Short,
       "  2 , 3 ,  Bare name  ,  4 ,5,  6 ,0 , 2 \n",
       {rec(2, 3, "Bare name", 4.0f, 5.0f, 6.0f, 0.0f, 2)}},
      {"leading point and exponent forms",
       PositionRecordType::Short,
       "3,1,\"W\",.5,1.5E-05,-.25,1e+02,1\r\n",
       {rec(3, 1, "W", 0.5f, 1.5e-05f, -0.25f, 100.0f, 1)}},
      {"a record split over lines",
       PositionRecordType::Short,
       "1,2,\"A\"\r\n1\r\n2,3\r\n0,1\r\n",
       {rec(1, 2, "A", 1.0f, 2.0f, 3.0f, 0.0f, 1)}},
      {"a short line takes its last values from the next",
       PositionRecordType::Short,
       "1,2,\"A\",1,2\r\n3,4,5\r\n1,2,\"B\",7,8,9,0,1\r\n",
       {rec(1, 2, "A", 1.0f, 2.0f, 3.0f, 4.0f, 5), rec(1, 2, "B", 7.0f, 8.0f, 9.0f, 0.0f, 1)}},
      {"two records on one line",
       PositionRecordType::Short,
       "2,1,\"A\",1,2,3,0,1,2,1,\"B\",4,5,6,0,1\r\n",
       {rec(2, 1, "A", 1.0f, 2.0f, 3.0f, 0.0f, 1), rec(2, 1, "B", 4.0f, 5.0f, 6.0f, 0.0f, 1)}},
      {"type 2 with its setups",
       PositionRecordType::Full,
       "2,7,\"G\",1,2,3,0,1,-1,5,\"C:\\data\\x.MDB\"\r\n2,7,\"G\",4,5,6,0,1,0,0,\"\"\r\n",
       {rec(2, 7, "G", 1, 2, 3, 0, 1, -1, 5, "C:\\data\\x.MDB"),
        rec(2, 7, "G", 4, 5, 6, 0, 1, 0, 0, "")}},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Twelve header values. The check of (*marks)[2][3] == 12 confirms all three lines were taken
    // as the fiducial points, in order.
    PositionFileReader reader(QByteArray("1,2,3,4\r\n5,6,7,8\r\n9,10,11,12\r\n") + c.text, c.type);
    const auto marks = reader.readFiducials();
    ASSERT_TRUE(marks);
    EXPECT_EQ((*marks)[2][3], 12.0f);
    std::vector<PositionRecord> got;
    while (!reader.atEnd()) {
      const auto r = reader.next();
      // The argument "f" is only a file name used in the error text.
      ASSERT_TRUE(r) << reader.error().describe(QStringLiteral("f")).toStdString();
      got.push_back(*r);
    }
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const PositionRecord& g = got[i];
      const PositionRecord& w = c.want[i];
      EXPECT_EQ(g.Type, w.Type);
      EXPECT_EQ(g.Number, w.Number);
      EXPECT_EQ(g.Name, w.Name);
      EXPECT_EQ(g.X, w.X);
      EXPECT_EQ(g.Y, w.Y);
      EXPECT_EQ(g.Z, w.Z);
      EXPECT_EQ(g.W, w.W);
      EXPECT_EQ(g.Grain, w.Grain);
      EXPECT_EQ(g.Focus, w.Focus);
      EXPECT_EQ(g.SetupNumber, w.SetupNumber);
      EXPECT_EQ(g.FileSetupName, w.FileSetupName);
    }
    // line() counts the three header lines plus one for each record read, however the records lie
    // over physical lines. For example, two records on one line give 5.
    EXPECT_EQ(reader.line(), 3 + static_cast<int>(c.want.size()));
  }
}

// ---- import ----

// An import stops at the first line it cannot take: the samples finished
// before it stay, the sample that line belongs to is stored with all of its
// points or not at all, and the message names the line and that sample.
TEST_F(PositionFilesTest, AnImportStoppedOnALineKeepsWholeSamplesOnly) {
  struct Case {
    const char* what;
    int16_t recordType;
    QByteArray lines;   // after the three fiducial lines
    // Numbers in messages carry a leading blank in place of a sign, hence "line  6" with two
    // spaces, and "Position -999" with one.
    QString firstText;  // the message's first paragraph ({path} for the file)
    int line;
    QString dropped;  // the sample named as not imported; empty for none
    std::vector<std::pair<QString, int>> stored;  // name and point count
  };
  const QString dropA = QStringLiteral(
      "Sample \"A\" was not imported (none of its points are stored); the samples before it "
      "were imported.");
  const QString dropB = QStringLiteral(
      "Sample \"B\" was not imported (none of its points are stored); the samples before it "
      "were imported.");
  const std::vector<Case> cases = {
      {"an invalid line inside a sample",
       2,
       "2,1,\"A\",1,2,3,0,1,0,0,\"\"\r\n2,1,\"A\",4,5,6,0,1,-1,0,\"\"\r\n"
       "2,1,\"A\",7,8,9,0,1,1,0,\"\"\r\n2,1,\"A\",1,1,1,0,1,0,0,\"\"\r\n",
       "Invalid position data on line  6 in {path}",
       6,
       dropA,
       {}},
      {"an invalid line starting the next sample",
       2,
       "2,1,\"A\",1,2,3,0,1,0,0,\"\"\r\n2,1,\"A\",4,5,6,0,1,-1,0,\"\"\r\n"
       "2,1,\"B\",7,8,9,0,1,1,0,\"\"\r\n",
       "Invalid position data on line  6 in {path}",
       6,
       {},
       {{"A", 2}}},
      {"the first point line is line 4",
       2,
       "2,1,\"A\",1,2,3,0,1,1,0,\"\"\r\n",
       "Invalid position data on line  4 in {path}",
       4,
       {},
       {}},
      {"a point off the stage inside a sample",
       1,
       "2,1,\"A\",1,2,3,0,1\r\n2,1,\"B\",4,5,6,0,1\r\n2,1,\"B\",99999,5,6,0,1\r\n"
       "2,1,\"B\",7,8,9,0,1\r\n",
       "Position  99999 is out of bounds for motor  1",
       6,
       dropB,
       {{"A", 1}}},
      {"the first point of the file off the stage",
       1,
       "2,1,\"A\",1,2,-999,0,1\r\n2,1,\"B\",4,5,6,0,1\r\n",
       "Position -999 is out of bounds for motor  3",
       4,
       dropA,
       {}},
  };
  const QString path = appPath(QStringLiteral("BAD.POS"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty database.
    for (const PositionSample& s : samples()) ASSERT_TRUE(PositionDeleteSample(s.Row));
    settings().PositionImportExportFileType = c.recordType;
    writeFile(path, "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n" + c.lines);
    op.boxes.clear();
    // The one scripted answer is a No to the transformation question.
    op.answers = {Answer::No};
    EXPECT_FALSE(AutomateImportPositions(path, window));
    ASSERT_FALSE(op.boxes.empty());
    const RecordedBox& box = op.boxes.back();
    EXPECT_EQ(box.title, "AutomateImportPositions");
    EXPECT_EQ(box.flags, Mb::Exclamation);
    // Paragraphs are separated by a blank line. The case-insensitive search also matches a "Line
    // N of" paragraph.
    const QStringList paragraphs = box.text.split(QStringLiteral("\n\n"));
    ASSERT_FALSE(paragraphs.isEmpty());
    QString first = c.firstText;
    first.replace(QStringLiteral("{path}"), path);
    EXPECT_TRUE(paragraphs[0].startsWith(first)) << box.text.toStdString();
    EXPECT_TRUE(
        box.text.contains(QStringLiteral("line  ") + QString::number(c.line), Qt::CaseInsensitive))
        << box.text.toStdString();
    // The "was not imported" paragraph appears exactly when a sample is named, and it ends the
    // message.
    EXPECT_EQ(c.dropped.isEmpty(), !box.text.contains(QStringLiteral("was not imported")))
        << box.text.toStdString();
    if (!c.dropped.isEmpty()) {
      EXPECT_TRUE(box.text.endsWith(c.dropped)) << box.text.toStdString();
    }

    // Each stored sample as a name and point count, in row order.
    std::vector<std::pair<QString, int>> stored;
    for (const PositionSample& s : samples())
      stored.push_back({s.Name, static_cast<int>(pointsOf(s.Row).size())});
    EXPECT_EQ(stored, c.stored);
  }
}

// The demo stage's W travel (0.5 to 4.5) excludes 0: a .POS line with W 0 is
// refused before anything of its sample is stored, and the demo's .LEP file
// converts (W taken from the stage) and imports whole.
TEST_F(PositionFilesTest, OnTheDemoStageTheLepConvertsAndImportsAndAWOfZeroStoresNothing) {
  // Rebuilds the app directory from the demo plan and rereads the settings and motors, so the
  // stage has four motors and W travels from 0.5 to 4.5.
  ASSERT_TRUE(writeAppDirectory(dir->path(), demoPlan()));
  ASSERT_TRUE(InitINI());
  ASSERT_TRUE(InitMotors());
  const Settings& s = settings();
  ASSERT_EQ(s.NumberOfStageMotors, 4);
  // A reference into the instrument's W reading: assigning it changes what lepConvertedW sees.
  float& lastW = instrumentState().MotorPosition[static_cast<size_t>(s.WMotor)];

  const QString w0 = appPath(QStringLiteral("W0.POS"));
  writeFile(w0, "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n2,1,\"Rim\",1,2,3,0,1\r\n");
  op.answers = {Answer::No};
  EXPECT_FALSE(AutomateImportPositions(w0, window));
  const QString refused = op.boxes.back().text;
  EXPECT_TRUE(refused.startsWith("Position  0 is out of bounds for motor  4"))
      << refused.toStdString();
  EXPECT_TRUE(refused.contains("Line  4 of " + w0 + " was refused.")) << refused.toStdString();
  EXPECT_TRUE(refused.contains("Sample \"Rim\" was not imported")) << refused.toStdString();
  EXPECT_TRUE(samples().empty());

  // The W a converted line gets: the stage's W, or the middle of its travel
  // when the last reading lies outside it.
  for (const auto& [read, want] : {std::pair{3.0f, 3.0f}, {0.0f, 2.5f}, {9.0f, 2.5f}}) {
    lastW = read;
    EXPECT_EQ(lepConvertedW(), want) << read;
  }

  // Inside the travel, so every converted line gets W 1.
  lastW = 1.0f;
  settings().PositionImportExportFileType = 2;  // keeps the focus digits
  const QString lep = appPath(QLatin1String(KitLepFile));
  const QString pos = appPath(QStringLiteral("DEMO.POS"));
  op.boxes.clear();
  // Converts the demo .LEP into DEMO.POS, then imports that file without transforming it. The five
  // lines form two samples, of three and two points.
  ASSERT_TRUE(AutomateCustomFormat1Input(lep, pos));
  op.answers = {Answer::No};
  ASSERT_TRUE(AutomateImportPositions(pos, window));
  EXPECT_EQ(op.boxes.back().text, "Sample positions imported from " + pos + ":  5");
  const auto stored = samples();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Name, "Garnet core");
  EXPECT_EQ(stored[1].Name, "Olivine rim");
  const auto garnet = pointsOf(stored[0].Row);
  ASSERT_EQ(garnet.size(), 3u);
  EXPECT_EQ(garnet[0].X, 1200.0f);
  EXPECT_EQ(garnet[0].Z, 10.5f);
  // A focus digit of 1 in the .LEP becomes a focus of -1 in the position record.
  EXPECT_EQ(garnet[0].AutoFocus, -1);
  for (const StagePoint& p : garnet) EXPECT_EQ(p.W, 1.0f);
  EXPECT_EQ(pointsOf(stored[1].Row).size(), 2u);

  // On a stage without W the converted lines keep W 0.
  settings().NumberOfStageMotors = 3;
  EXPECT_EQ(lepConvertedW(), 0.0f);
}

TEST_F(PositionFilesTest, UnknownsStartANewSampleAtEveryChangeOfName) {
  // An unknown numbered 7 is already stored, so imported unknowns are numbered from 8 on.
  addSample(SampleTypeUnknown, 7, QStringLiteral("Old"), {stagePoint(0, 0)});
  const QString path = appPath(QStringLiteral("ALT.POS"));
  writeFile(path,
            "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n"
            "2,1,\"A\",-10,5,1,0,1\r\n"
            "2,1,\"A\",30,15,2,0,1\r\n"
            "2,1,\"B\",1,2,3,0,1\r\n"
            "2,1,\"A\",4,5,6,0,1\r\n"
            "3,9,\"A\",7,8,9,0,1\r\n");
  // The Z reading is set in both the instrument state and the recording driver, so that the two
  // agree.
  const int zMotor = MotorLayout::current().stageMotor(Axis::Z);
  instrumentState().MotorPosition[static_cast<size_t>(zMotor)] = 2.5f;
  driver.positions[zMotor] = 2.5f;
  op.answers = {Answer::No};
  ASSERT_TRUE(AutomateImportPositions(path, window));
  EXPECT_EQ(op.boxes.back().text, "Sample positions imported from " + path + ":  5");
  EXPECT_EQ(op.boxes.back().title, "AutomateImportPositions");
  const auto all = samples();
  // Old plus four imported samples. A, then B, then A again gives three unknowns, because going
  // back to a name starts a new sample. The file's own numbers are not used: the type 3 record
  // numbered 9 is stored as number 1, counted apart from the unknowns.
  ASSERT_EQ(all.size(), 5u);
  struct Want {
    int16_t type, number;
    const char* name;
    size_t points;
  };
  const Want want[] = {{2, 8, "A", 2}, {2, 9, "B", 1}, {2, 10, "A", 1}, {3, 1, "A", 1}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i + 1].Type, want[i].type);
    EXPECT_EQ(all[i + 1].Number, want[i].number);
    EXPECT_EQ(all[i + 1].Name, want[i].name);
    EXPECT_EQ(pointsOf(all[i + 1].Row).size(), want[i].points);
    // The setup number comes from the current position state, not from the file.
    EXPECT_EQ(all[i + 1].SetupNumber, positionState().CurrentSampleSetupNumber);
  }
  // The beam centre after the sample's last line: the middle of its extents.
  EXPECT_EQ(all[1].BeamCenter[0], 10.0f);
  EXPECT_EQ(all[1].BeamCenter[1], 10.0f);
  // The list shows the type of the last record.
  EXPECT_EQ(window.Option, SampleTypeWavescan);
}

// An imported sample takes the same current values a digitized one does: the
// settings' conditions, never the instrument's defaults (which start from
// the settings but the Image window changes).
TEST_F(PositionFilesTest, AnImportedSampleTakesTheSettingsConditions) {
  // The settings and the instrument defaults are given different values, so each field of the
  // stored sample shows which of the two it came from.
  Settings& s = settings();
  s.Takeoff = 52.5f;
  s.KiloVolts = 20.0f;
  s.BeamCurrent = 20.0f;
  s.BeamSize = 2.0f;
  s.ColumnConditionMethod = 1;
  s.ColumnConditionString = QStringLiteral("hv20");
  InstrumentState& is = instrumentState();
  is.DefaultTakeoff = 40.0f;
  is.DefaultKiloVolts = 15.0f;
  is.DefaultBeamCurrent = 30.0f;
  is.DefaultBeamSize = 0.0f;
  is.DefaultMagnification = 400.0f;
  // The sample's setup list is taken from the current position state.
  positionState().CurrentMultipleSetups = {3, 5};
  const QString path = appPath(QStringLiteral("CONDITIONS.POS"));
  writeFile(path, "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n2,1,\"A\",1,2,3,0,1\r\n");
  op.answers = {Answer::No};  // no transformation
  ASSERT_TRUE(AutomateImportPositions(path, window));
  const auto all = samples();
  ASSERT_EQ(all.size(), 1u);
  const PositionSample& made = all[0];
  EXPECT_EQ(made.TakeOff, 52.5f);
  EXPECT_EQ(made.KiloVolts, 20.0f);
  EXPECT_EQ(made.BeamCurrent, 20.0f);
  EXPECT_EQ(made.BeamSize, 2.0f);
  EXPECT_EQ(made.ColumnConditionMethod, 1);
  EXPECT_EQ(made.ColumnConditionString, QStringLiteral("hv20"));
  EXPECT_EQ(made.Magnification, 400.0f);  // the last read, not the instrument's now
  EXPECT_EQ(made.MultipleSetups, (std::vector<int16_t>{3, 5}));
}

TEST_F(PositionFilesTest, AnExistingStandardIsSkippedReplacedOrEndsTheImportByTheAnswer) {
  const QString path = appPath(QStringLiteral("STD.POS"));
  writeFile(path,
            "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n"
            "1,5,\"Quartz\",1,1,1,0,1\r\n"
            "1,5,\"Quartz\",2,2,2,0,1\r\n"
            "1,6,\"Fe\",3,3,3,0,1\r\n");
  // answer is the reply to the overwrite question, ok is the import's result, and feImported is
  // whether standard 6 was stored.
  struct Case {
    int answer;
    bool ok;
    size_t quartzPoints;  // of standard 5 afterwards
    bool feImported;
  };
  // No skips the file's Quartz lines and keeps the stored point. Yes replaces it with the file's
  // two points. Cancel ends the import before Fe is reached.
  const Case cases[] = {
      {Answer::No, true, 1, true},
      {Answer::Yes, true, 2, true},
      {Answer::Cancel, false, 1, false},
  };
  const QString question = QStringLiteral(
      "Standard number  5 is already in the position database. Do you want to overwrite the "
      "already digitized positions?");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    for (const PositionSample& left : samples()) ASSERT_TRUE(PositionDeleteSample(left.Row));
    op.boxes.clear();
    // Each round starts with Quartz stored as standard 5, holding one point.
    addSample(SampleTypeStandard, 5, QStringLiteral("Quartz"), {stagePoint(9, 9)});
    // The first answer is a No to transformation and the second answers the overwrite question.
    // That is why the question is box 1.
    op.answers = {Answer::No, c.answer};
    EXPECT_EQ(AutomateImportPositions(path, window), c.ok);
    ASSERT_GE(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[1].text, question);
    EXPECT_EQ(op.boxes[1].flags, Mb::YesNoCancel | Mb::Question | Mb::DefaultButton2);
    const auto five = PositionCheckStandard(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(static_cast<size_t>(five->Count), c.quartzPoints);
    // An absent standard still gives a value here, with Row 0.
    const auto six = PositionCheckStandard(6);
    ASSERT_TRUE(six);
    EXPECT_EQ(six->Row != 0, c.feImported);
    if (c.ok) {
      // The count is 3 whether Quartz was skipped or replaced, so the skipped lines are counted
      // too.
      EXPECT_EQ(op.boxes.back().text, "Sample positions imported from " + path + ":  3");
    }
  }
}

TEST_F(PositionFilesTest, ATransformingImportMovesEveryPointThroughTheFoundMarks) {
  const QString path = appPath(QStringLiteral("MOVED.POS"));
  // The header holds kMarks, so the loader's input can be compared with it.
  writeFile(path,
            "100,200,10,0\r\n5000,300,12,0\r\n400,6000,11,0\r\n"
            "2,1,\"A\",10,20,1,0,1\r\n"
            "2,1,\"A\",-30,40,2,0,1\r\n"
            "1,3,\"Std\",500,600,3,0,2\r\n");
  const float dx = 250.5f, dy = -120.25f, dz = 3.5f;
  FiducialPoints given{};
  // Stands in for finding the marks on the stage. It records the marks the import passes in, puts
  // the sample in a new set, shifts the marks, and returns a pure translation by (dx, dy, dz).
  const FiducialLoader load = [&](PositionSample& sample, FiducialPoints& points) {
    given = points;
    const auto set = PositionGetNewSet();
    EXPECT_TRUE(set);
    sample.FiducialSet = *set;
    for (auto& p : points) {
      p[0] += dx;
      p[1] += dy;
      p[2] += dz;
    }
    Trans3dTransform t = trans3dIdentity();
    t.T = {dx, dy, dz};
    return std::optional<Trans3dTransform>(t);
  };
  // With the loader given, the import runs with no scripted answers.
  op.answers = {};
  ASSERT_TRUE(AutomateImportPositions(path, window, load));
  EXPECT_EQ(given, kMarks);
  const auto all = samples();
  ASSERT_EQ(all.size(), 2u);
  const std::vector<std::array<float, 3>> original = {{10, 20, 1}, {-30, 40, 2}, {500, 600, 3}};
  std::vector<StagePoint> got = pointsOf(all[0].Row);
  for (const StagePoint& p : pointsOf(all[1].Row)) got.push_back(p);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(got[i].X, original[i][0] + dx);
    EXPECT_FLOAT_EQ(got[i].Y, original[i][1] + dy);
    EXPECT_FLOAT_EQ(got[i].Z, original[i][2] + dz);
    // W stays 0, because the translation leaves W alone.
    EXPECT_EQ(got[i].W, 0.0f);
  }
  // The samples refer to the new set, stored with the found marks and the
  // file's name.
  EXPECT_EQ(all[0].FiducialSet, 1);
  EXPECT_EQ(all[1].FiducialSet, 1);
  const auto set = PositionFiducialRead(1);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Description, path);
  EXPECT_EQ(set->Points[0][0], 100.0f + dx);
}

TEST_F(PositionFilesTest, ImportFileOffersToEmptyTheListFirst) {
  addSample(SampleTypeUnknown, 1, QStringLiteral("A"), {stagePoint(1, 2)});
  listAll();
  const QString path = appPath(QStringLiteral("IN.POS"));
  writeFile(path, "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n2,1,\"New\",5,6,7,0,1\r\n");

  // Cancelling the question about emptying the list ends the command before the file dialog opens.
  op.answers = {Answer::Cancel};
  EXPECT_FALSE(AutomateImportFile(window, picker({path})));
  EXPECT_TRUE(picks.empty());

  op.boxes.clear();
  // Yes empties the list first, and No then declines the transformation.
  op.answers = {Answer::Yes, Answer::No};
  ASSERT_TRUE(AutomateImportFile(window, picker({path})));
  EXPECT_EQ(op.boxes[0].text,
            "The Automate list already contains position samples. Do you want to delete all "
            "positions in the Automate list first?");
  EXPECT_EQ(op.boxes[0].title, "AutomateImportFile");
  ASSERT_EQ(picks.size(), 1u);
  // Mode 2 with type "POS": the load dialog for position files.
  EXPECT_EQ(picks[0], (std::pair<int, QString>{2, QStringLiteral("POS")}));
  const auto all = samples();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Name, "New");
  EXPECT_EQ(all[0].Number, 1);  // numbered after the deleted ones
}

TEST_F(PositionFilesTest, ExportThenImportGivesTheSamePoints) {
  const std::vector<StagePoint> points = {stagePoint(1234.567f, -98.76543f, 1.25f, 0.0f, 3),
                                          stagePoint(-0.5f, 0.125f, -12.5f)};
  // The first point carries grain 3 and the second the default grain, so the round trip is checked
  // for both.
  const int16_t a = addSample(SampleTypeUnknown, 4, QStringLiteral("Round"), points);
  listAll();
  selectRows({a});
  const QString path = appPath(QStringLiteral("TRIP.POS"));
  // Exporting through the dialog opens it with mode 1 and type "POSCSV".
  ASSERT_TRUE(AutomateExportFile(window, picker({path})));
  EXPECT_EQ(picks[0], (std::pair<int, QString>{1, QStringLiteral("POSCSV")}));
  ASSERT_TRUE(PositionDeleteSample(a));
  op.boxes.clear();
  op.answers = {Answer::No};
  ASSERT_TRUE(AutomateImportPositions(path, window));
  const auto all = samples();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Name, "Round");
  const auto back = pointsOf(all[0].Row);
  ASSERT_EQ(back.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // The tolerance is relative, matching the roughly seven digits the text keeps.
    EXPECT_NEAR(back[i].X, points[i].X, std::fabs(points[i].X) * 1e-6);
    EXPECT_NEAR(back[i].Y, points[i].Y, std::fabs(points[i].Y) * 1e-6);
    EXPECT_NEAR(back[i].Z, points[i].Z, std::fabs(points[i].Z) * 1e-6);
    EXPECT_EQ(back[i].GrainNumber, points[i].GrainNumber);
  }
}

// ---- .LEP ----

QByteArray lepLine(const char* first9, const char* x, const char* y, const char* z,
                   const char* name, const char* focus) {
  // The fixed columns are 9 for the database name, 8 each for x, y and z, 22 blanks, a
  // 22-character name, two blanks and the focus digit. That makes 80 characters, or 82 with CR LF,
  // which is why the three REF lines are kLep.left(3 * 82).
  QByteArray line = QByteArray(first9).leftJustified(9, ' ');
  line += QByteArray(x).rightJustified(8, ' ');
  line += QByteArray(y).rightJustified(8, ' ');
  line += QByteArray(z).rightJustified(8, ' ');
  line += QByteArray(22, ' ');
  line += QByteArray(name).leftJustified(22, ' ');
  line += "  ";
  line += focus;
  return line + "\r\n";
}

// Three REF lines, then points. " ROCK1 " is read as ROCK1, so the second point joins the first
// one's sample. The conversion divides X and Y by 10 and Z by 100, so 1000 becomes 100 and 150
// becomes 1.5.
const QByteArray kLep = lepLine("REF #1", "1000", "2000", "150", "", "1") +
                        lepLine("REF #2", "50000", "2000", "150", "", "1") +
                        lepLine("REF #3", "1000", "60000", "-150", "", "1") +
                        lepLine("ROCK1", "12345", "-6789", "1234", "Garnet rim", "1") +
                        lepLine(" ROCK1 ", "12355", "-6799", "1230", "Garnet rim", "0") +
                        lepLine("ROCK2", "5", "5", "5", "Olivine", "0");

TEST_F(PositionFilesTest, LepConvertsByItsColumnsIntoAPositionFile) {
  // The setup file of each converted record is this directory plus the database name and ".MDB".
  settings().UserDataDirectory = QStringLiteral("/data/user");
  const QString in = appPath(QStringLiteral("IN.LEP"));
  const QString out = appPath(QStringLiteral("OUT.POS"));
  writeFile(in, kLep);
  settings().PositionImportExportFileType = 2;
  ASSERT_TRUE(AutomateCustomFormat1Input(in, out));
  // Samples are numbered 1 and 2 in order of their database names. The focus digits 1 and 0 become
  // -1 and 0.
  EXPECT_EQ(bytesOf(out),
            "100,200,1.5,0\r\n5000,200,1.5,0\r\n100,6000,-1.5,0\r\n"
            "2,1,\"Garnet rim\",1234.5,-678.9,12.34,0,1,-1,0,\"/data/user/ROCK1.MDB\"\r\n"
            "2,1,\"Garnet rim\",1235.5,-679.9,12.3,0,1,0,0,\"/data/user/ROCK1.MDB\"\r\n"
            "2,2,\"Olivine\",0.5,0.5,0.05,0,1,0,0,\"/data/user/ROCK2.MDB\"\r\n");
  EXPECT_EQ(op.boxes.back().text,
            "Position coordinate data loaded from " + in + " and saved to " + out);
  EXPECT_EQ(op.boxes.back().title, "AutomateCustomFormat1Input");

  // Type 1 drops the last three fields of each record.
  settings().PositionImportExportFileType = 1;
  ASSERT_TRUE(AutomateCustomFormat1Input(in, out));
  EXPECT_TRUE(bytesOf(out).endsWith("2,2,\"Olivine\",0.5,0.5,0.05,0,1\r\n"));
}

TEST_F(PositionFilesTest, LepReaderRefusesWhatItCannotTrust) {
  struct Case {
    const char* what;
    QByteArray text;
    LepError::Kind kind;
    int line;
  };
  // The three valid REF lines, which each refusal case adds a bad line after.
  const QByteArray refs = kLep.left(3 * 82);
  const Case cases[] = {
      {"no REF #1", "REF #2" + kLep.mid(6), LepError::Kind::NotLep, 1},
      {"empty", "", LepError::Kind::NotLep, 1},
      {"a folder in the data base name", refs + lepLine("../x", "1", "1", "1", "A", "0"),
       LepError::Kind::InvalidLine, 4},
      {"a slash", refs + lepLine("a/b", "1", "1", "1", "A", "0"), LepError::Kind::InvalidLine, 4},
      {"a backslash", refs + lepLine("a\\b", "1", "1", "1", "A", "0"), LepError::Kind::InvalidLine,
       4},
      {"not a number", refs + lepLine("R", "1", "x1", "1", "A", "0"), LepError::Kind::InvalidLine,
       4},
      {"a focus digit of 2", refs + lepLine("R", "1", "1", "1", "A", "2"),
       LepError::Kind::InvalidLine, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LepError error;
    EXPECT_FALSE(readLepFile(c.text, &error));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.line, c.line);
  }
  // A short line reads its missing fields as 0 and empty.
  LepError error;
  // "R" padded to 9 columns, then "123" in the X field, which gives 12.3; every field that is
  // missing reads as 0 or empty.
  const auto lep = readLepFile(refs + "R        123\r\n", &error);
  ASSERT_TRUE(lep);
  ASSERT_EQ(lep->Points.size(), 1u);
  EXPECT_EQ(lep->Points[0].X, 12.3f);
  EXPECT_EQ(lep->Points[0].Y, 0.0f);
  EXPECT_EQ(lep->Points[0].Name, "");
  EXPECT_EQ(lep->Points[0].Focus, 0);

  // The messages of the command.
  const QString in = appPath(QStringLiteral("BAD.LEP"));
  // A .LEP that does not start with "REF #1" is refused as not being a custom format file.
  writeFile(in, "REF #2\r\n");
  EXPECT_FALSE(AutomateCustomFormat1Input(in, appPath(QStringLiteral("X.POS"))));
  EXPECT_EQ(op.boxes.back().text, "File " + in + " is not a custom format #1 position file type");
  writeFile(in, refs + lepLine("..", "1", "1", "1", "A", "0"));
  EXPECT_FALSE(AutomateCustomFormat1Input(in, appPath(QStringLiteral("X.POS"))));
  EXPECT_EQ(op.boxes.back().text, "Invalid position data on line  4 in " + in);
  // Neither refusal creates the output file.
  EXPECT_FALSE(QFile::exists(appPath(QStringLiteral("X.POS"))));
}

TEST_F(PositionFilesTest, LepLoadRefusesTwoNamesOfOneFile) {
  const QString in = appPath(QStringLiteral("SAME.LEP"));
  writeFile(in, kLep);
  const QString link = appPath(QStringLiteral("LINK.POS"));
  // One name is a symbolic link to the input file and the other a relative path to it. Each is a
  // second name for the same file, and both are refused.
  ASSERT_TRUE(QFile::link(in, link));
  const QString relative = QStringLiteral("./") + QFileInfo(in).fileName();
  const QString before = QDir::currentPath();
  // Makes the relative name resolve to the input file. The previous directory is restored after
  // the loop.
  QDir::setCurrent(dir->path());
  for (const QString& out : {link, relative}) {
    SCOPED_TRACE(out.toStdString());
    op.boxes.clear();
    EXPECT_FALSE(AutomateCustomFormat1Load(picker({in, out})));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text,
              "Both the load position filename and the save position filename are the same");
    EXPECT_EQ(op.boxes[0].title, "AutomateCustomFormat1Load");
  }
  QDir::setCurrent(before);
  // The refused loads left the input file untouched.
  EXPECT_EQ(bytesOf(in), kLep);
  op.boxes.clear();
  EXPECT_TRUE(AutomateCustomFormat1Load(picker({in, appPath(QStringLiteral("NEW.POS"))})));
  // A successful load opens two dialogs: LEP to load (mode 2), then POS to save (mode 1).
  EXPECT_EQ(picks[picks.size() - 2], (std::pair<int, QString>{2, QStringLiteral("LEP")}));
  EXPECT_EQ(picks.back(), (std::pair<int, QString>{1, QStringLiteral("POS")}));
}

// ---- CSV ----

TEST_F(PositionFilesTest, CsvExportReadsBackFieldByField) {
  // A name holding a comma and double quotes checks the CSV quoting.
  const int16_t a = addSample(SampleTypeUnknown, 2, QStringLiteral("Rim, \"dark\" zone"),
                              {stagePoint(1234.5677f, -0.1f, 2.5f, 0.0f, 3)});
  const int16_t b = addSample(SampleTypeStandard, 7, QStringLiteral("Plain"),
                              {stagePoint(1, 2, 3), stagePoint(4, 5, 6)});
  listAll();
  selectRows({a, b});
  const QString path = appPath(QStringLiteral("OUT.CSV"));
  ASSERT_TRUE(AutomateExportFile(window, picker({path})));
  const QByteArray bytes = bytesOf(path);
  // A header row and one row for each point: 1 + 1 + 2 = 4.
  const auto rows = parseCsv(QString::fromUtf8(bytes));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<QString>{"Type", "Number", "Name", "FiducialSet", "Point", "X",
                                           "Y", "Z", "W", "Grain", "Focus"}));
  // The rows follow the list's order (standards sort before unknowns).
  const auto& rim = rows[1][2] == "Plain" ? rows[3] : rows[1];
  EXPECT_EQ(rim[0], "2");
  EXPECT_EQ(rim[1], "2");
  EXPECT_EQ(rim[2], "Rim, \"dark\" zone");
  EXPECT_EQ(rim[3], "0");
  // Points are numbered from 1 within their sample. FiducialSet is 0 because no set was given.
  EXPECT_EQ(rim[4], "1");
  EXPECT_EQ(rim[5].toFloat(), 1234.5677f);  // full precision
  EXPECT_EQ(rim[6].toFloat(), -0.1f);
  EXPECT_EQ(rim[9], "3");
  for (const auto& r : rows) EXPECT_EQ(r.size(), 11u);
  // In the raw bytes the field is quoted and its inner quotes are doubled.
  EXPECT_TRUE(bytes.contains("\"Rim, \"\"dark\"\" zone\""));
}

// A name a spreadsheet would take for a formula reads back with a leading
// apostrophe, so it is shown as text; the numbers beside it, a negative one
// too, are written as they are.
TEST_F(PositionFilesTest, CsvExportWritesFormulaLikeNamesAsText) {
  // Pairs of stored name and name read back. A leading =, +, -, @, tab or CR gains an apostrophe.
  // An = further into the name, or a name that already starts with an apostrophe, is written as it
  // is.
  const std::pair<QString, QString> names[] = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+1+2", "'+1+2"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\rCR", "'\rCR"},
      {"Rim =A1", "Rim =A1"},
      {"'quoted'", "'quoted'"},
  };
  std::vector<int16_t> rows;
  int16_t number = 1;
  // Each name becomes its own unknown, with a distinct number, holding one identical point.
  for (const auto& [name, read] : names)
    rows.push_back(
        addSample(SampleTypeUnknown, number++, name, {stagePoint(1234.5f, -0.25f, 2.5f, 0.0f, 3)}));
  listAll();
  selectRows(rows);
  const QString path = appPath(QStringLiteral("FORMULA.CSV"));
  ASSERT_TRUE(AutomateExportFile(window, picker({path})));
  const auto read = parseCsv(QString::fromUtf8(bytesOf(path)));
  ASSERT_EQ(read.size(), std::size(names) + 1);
  QStringList expected;
  for (const auto& n : names) expected.append(n.second);
  QStringList readNames;
  for (size_t i = 1; i < read.size(); ++i) {
    const auto& row = read[i];
    ASSERT_EQ(row.size(), 11u);
    readNames.append(row[2]);
    EXPECT_EQ(row[5], "1234.5");
    // The negative number is written without the apostrophe that names starting with "-" get.
    EXPECT_EQ(row[6], "-0.25");
    EXPECT_EQ(row[7], "2.5");
    EXPECT_EQ(row[9], "3");
  }
  // Both lists are sorted before comparing, so the check does not depend on the order the list
  // gives the samples.
  expected.sort();
  readNames.sort();
  EXPECT_EQ(readNames, expected);
}

}  // namespace
}  // namespace zalto::test
