// Comparisons, what is under way, the limit check, look-ups, text and path helpers, the
// reserved-name check and the grid copy.
#include <gtest/gtest.h>

#include <vector>

#include "base/gridcopy.h"
#include "base/misc.h"
#include "base/runflags.h"
#include "base/underway.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using test::ShellFixture;

// Requires exactly one message box and then checks its text, title and flag value. ASSERT_EQ
// returns from this helper only, so the reads of boxes[0] below never run on an empty list; the
// calling test carries on and reports the failure.
void expectOneWarning(const test::FakeOperator& op, const QString& text, const QString& title) {
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, text);
  EXPECT_EQ(op.boxes[0].title, title);
  EXPECT_EQ(op.boxes[0].flags, 48);
}

// ---- what is under way ----

// Every flag alone: the three questions differ exactly where their callers
// need them to (a grid-minerals run moves the stage itself; motion the
// suite's programs report holds the move controls but is not a move).
TEST_F(ShellFixture, UnderWayPredicatesFollowTheirOwnFlags) {
  // flag is a pointer to a RunFlags member, so one table can set any single flag. A null pointer
  // stands for every flag left clear.
  struct Case {
    bool RunFlags::*flag;
    bool run, moveOrRun, controlsHeld;
  };
  // Each row sets one flag and gives the three expected answers. For example,
  // GridMineralsInProgress counts as a run and as move-or-run but does not hold the move controls.
  // ProcessMotionFlag holds the controls only, and QuietMove or PauseFlag alone change none of the
  // answers.
  const Case cases[] = {
      {nullptr, false, false, false},
      {&RunFlags::AutomateInProgress, true, true, true},
      {&RunFlags::GridMineralsInProgress, true, true, false},
      {&RunFlags::MoveInProgress, false, true, true},
      {&RunFlags::ProcessMotionFlag, false, false, true},
      {&RunFlags::QuietMove, false, false, false},
      {&RunFlags::PauseFlag, false, false, false},
  };
  for (const Case& c : cases) {
    // Clearing the flags before each row keeps a flag set by an earlier row from leaking into the
    // next one.
    resetRunFlags();
    if (c.flag) runFlags().*c.flag = true;
    // The row's index, taken by pointer difference from the start of the array, is streamed into
    // each failure message to name the failing row.
    const int at = static_cast<int>(&c - cases);
    EXPECT_EQ(runActive(), c.run) << at;
    EXPECT_EQ(moveOrRunActive(), c.moveOrRun) << at;
    EXPECT_EQ(moveControlsHeld(), c.controlsHeld) << at;
  }
}

// ---- MiscDifferenceIsSmall ----

struct DifferenceCase {
  float a, b, tolerance;
  bool small;
};

TEST(MiscDifferenceTest, RelativeToFirstValueUnlessItIsZero) {
  // Worked case: 100 against 100.1 gives |0.1| / 100 = 0.001, which is under 0.002 but over
  // 0.0005. The comparison is strict, so a ratio equal to the tolerance is not small.
  const DifferenceCase cases[] = {
      {0.0f, 0.0f, 0.0f, true},  // 0 and 0 agree whatever the tolerance
      {0.0f, 0.0f, 1e-9f, true},
      {100.0f, 100.1f, 0.002f, true},  // 0.001 relative
      {100.0f, 100.1f, 0.0005f, false},
      {-50.0f, -50.05f, 0.002f, true},
      {0.0f, 0.5f, 2.0f, true},  // a == 0: relative to b, so always 1
      {0.0f, 0.5f, 1.0f, false},
      {1.0f, 1.5f, 0.5f, false},  // exactly the tolerance is not smaller
      {2.0f, 1.0f, 0.5f, false},  // relative to a: |1| / 2 = 0.5
      {1.0f, 2.0f, 1.5f, true},   // relative to a: |1| / 1 = 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MiscDifferenceIsSmall(c.a, c.b, c.tolerance), c.small)
        << c.a << " vs " << c.b << " within " << c.tolerance;
  }
}

// ---- MiscMotorInBounds ----

class MiscMotorBoundsTest : public ShellFixture {
 protected:
  // Two tunable spectrometers plus three stage motors make five motors. Motor m gets limits of
  // ±10·m, so motor 3 spans −30 to 30 and motor 5 spans −50 to 50.
  void SetUp() override {
    ShellFixture::SetUp();
    settings().NumberOfTunableSpecs = 2;
    settings().NumberOfStageMotors = 3;
    for (int m = 1; m <= 5; ++m) {
      tables().MotLoLimits[m] = -10.0f * m;
      tables().MotHiLimits[m] = 10.0f * m;
    }
  }
};

// Both ends of a motor's range count as inside. Even a tiny step past either end is refused
// without a message box.
TEST_F(MiscMotorBoundsTest, LimitsAreInclusive) {
  EXPECT_TRUE(MiscMotorInBounds(3, -30.0f));
  EXPECT_TRUE(MiscMotorInBounds(3, 30.0f));
  EXPECT_TRUE(MiscMotorInBounds(3, 0.0f));
  EXPECT_FALSE(MiscMotorInBounds(3, 30.001f));
  EXPECT_FALSE(MiscMotorInBounds(3, -30.001f));
  EXPECT_FALSE(MiscMotorInBounds(5, 50.01f));
  EXPECT_TRUE(op.boxes.empty()) << "out of limits is an answer, not a failure";
}

TEST_F(MiscMotorBoundsTest, BypassedMotorAcceptsAnyPosition) {
  // Only motor 4 is bypassed, so motor 3 with the same huge position below still fails.
  instrumentState().SoftwareLimitBypass[4] = true;
  EXPECT_TRUE(MiscMotorInBounds(4, 1.0e9f));
  EXPECT_TRUE(MiscMotorInBounds(4, -1.0e9f));
  EXPECT_FALSE(MiscMotorInBounds(3, 1.0e9f)) << "the bypass is per motor";
  EXPECT_TRUE(op.boxes.empty());
}

// Motor 0 is accepted at any position and raises no warning.
TEST_F(MiscMotorBoundsTest, MotorZeroIsAlwaysInBounds) {
  EXPECT_TRUE(MiscMotorInBounds(0, 1.0e9f));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MiscMotorBoundsTest, InvalidMotorNumberWarnsAndFails) {
  // Each of these numbers is refused with a single warning. The boxes are cleared per number so
  // the count of one stays per number rather than accumulating.
  for (int motor : {-1, 6, 13, 14}) {
    op.boxes.clear();
    EXPECT_FALSE(MiscMotorInBounds(motor, 0.0f)) << motor;
    expectOneWarning(op, "Invalid motor number", "MiscMotorInBounds");
  }
}

// ---- Look-ups ----

TEST(MiscLookupTest, IPOS1MatchesTrimmedWithoutCaseWithinCount) {
  const QStringList list{"LIF", " PET ", "pet", "TAP"};
  // Positions are 1-based, and 0 means no match. " PET " at position 2 matches "pet" once trimmed
  // and compared without case, so it wins over the exact "pet" at position 3.
  EXPECT_EQ(IPOS1(4, "pet", list), 2) << "the first match wins";
  EXPECT_EQ(IPOS1(4, "  tap  ", list), 4);
  EXPECT_EQ(IPOS1(4, "LDE1", list), 0);
  // With a count of 1 only "LIF" is searched.
  EXPECT_EQ(IPOS1(1, "PET", list), 0) << "entries past count are not searched";
  EXPECT_EQ(IPOS1(10, "TAP", list), 4) << "a count past the list is harmless";
  EXPECT_EQ(IPOS1(0, "LIF", list), 0);
}

TEST(MiscLookupTest, IPOS2AndIPOS3MatchExactly) {
  const std::vector<int> ints{5, 7, 7, 9};
  // IPOS2 also returns the first 1-based match, so the duplicate 7 gives 2.
  EXPECT_EQ(IPOS2(4, 7, ints), 2);
  EXPECT_EQ(IPOS2(4, 8, ints), 0);
  EXPECT_EQ(IPOS2(3, 9, ints), 0);
  // A negative count searches nothing and answers 0.
  EXPECT_EQ(IPOS2(-1, 5, ints), 0);

  const std::vector<float> reals{1.5f, 2.25f, 0.1f};
  EXPECT_EQ(IPOS3(3, 2.25f, reals), 2);
  EXPECT_EQ(IPOS3(3, 2.26f, reals), 0);
  EXPECT_EQ(IPOS3(3, 0.1f, reals), 3);
  // The double 0.1 cast to float is the same value as the stored 0.1f, so the lookup finds it at
  // 3.
  EXPECT_EQ(IPOS3(3, static_cast<float>(0.1), reals), 3) << "compared in single precision";
}

TEST(MiscLookupTest, StringsAreSameAfterTrimmingWithoutCase) {
  EXPECT_TRUE(MiscStringsAreSame(" Lif ", "LIF"));
  EXPECT_TRUE(MiscStringsAreSame("", "   "));
  EXPECT_FALSE(MiscStringsAreSame("LIF", "LIFF"));
  // Only outer blanks are trimmed; a blank inside the text still makes the strings differ.
  EXPECT_FALSE(MiscStringsAreSame("L IF", "LIF"));
}

class MiscScalerLookupTest : public ShellFixture {
 protected:
  // One fixed plus two tunable spectrometers make three scalers. Each list repeats a name in
  // different case or with blanks at a later position, so the last-occurrence rule can be seen.
  void SetUp() override {
    ShellFixture::SetUp();
    settings().NumberOfFixedSpecs = 1;
    settings().NumberOfTunableSpecs = 2;
    tables().ScalNumberOfCrystals[2] = 3;
    tables().ScalCrystalNames[2] = {"LIF", "PET", " lif", " ", " ", " "};
    tables().ScalSlitSizeNames[3] = {"Open", "300um", "OPEN ", " ", " ", " "};
    tables().ScalSlitPositionNames[3] = {"In", "Out"};
    tables().ScalDetectorModeNames[1] = {"Diff", "Integral", "diff"};
  }
};

TEST_F(MiscScalerLookupTest, LastOccurrenceWinsAfterTrimmingWithoutCase) {
  // "LiF" matches both "LIF" at 1 and " lif" at 3; the later one wins, giving 3.
  EXPECT_EQ(MiscGetCrystalIndex(2, "LiF"), 3);
  EXPECT_EQ(MiscGetCrystalIndex(2, " pet "), 2);
  EXPECT_EQ(MiscGetCrystalIndex(2, "TAP"), 0);
  EXPECT_EQ(MiscGetSlitSizeIndex(3, "open"), 3);
  EXPECT_EQ(MiscGetSlitSizeIndex(3, "300UM"), 2);
  EXPECT_EQ(MiscGetSlitPositionIndex(3, "OUT"), 2);
  EXPECT_EQ(MiscGetSlitPositionIndex(3, "Half"), 0);
  EXPECT_EQ(MiscGetDetectorModeIndex(1, "DIFF"), 3);
  // Scaler 2 has no detector-mode names set, so "Diff" is not found there and the answer is 0
  // without a warning.
  EXPECT_EQ(MiscGetDetectorModeIndex(2, "Diff"), 0) << "another scaler's list";
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MiscScalerLookupTest, CrystalSearchStopsAtTheScalersCrystalCount) {
  // The blank names that pad the list beyond the third crystal are not crystals.
  EXPECT_EQ(MiscGetCrystalIndex(2, ""), 0);
  // With the count cut to 2, " lif" at position 3 is no longer searched, so "LIF" resolves to 1.
  tables().ScalNumberOfCrystals[2] = 2;
  EXPECT_EQ(MiscGetCrystalIndex(2, "LIF"), 1);
}

TEST_F(MiscScalerLookupTest, InvalidScalerWarnsWithTheProceduresName) {
  using Lookup = std::optional<int> (*)(int, const QString&);
  // Each lookup is paired with the title its warning must carry.
  const std::pair<Lookup, const char*> lookups[] = {
      {MiscGetCrystalIndex, "MiscGetCrystalIndex"},
      {MiscGetSlitSizeIndex, "MiscGetSlitSizeIndex"},
      {MiscGetSlitPositionIndex, "MiscGetSlitPositionIndex"},
      {MiscGetDetectorModeIndex, "MiscGetDetectorModeIndex"},
  };
  for (const auto& [lookup, title] : lookups) {
    for (int scaler : {0, 4, 10}) {
      op.boxes.clear();
      // An invalid scaler gives std::nullopt rather than 0. This keeps "no such scaler" apart from
      // "no such name". Scaler 0, scaler 4 (one past the three) and scaler 10 all qualify.
      EXPECT_EQ(lookup(scaler, "LIF"), std::nullopt) << title << " " << scaler;
      expectOneWarning(op, "Invalid scaler number", title);
    }
  }
}

// ---- Text helpers ----

class MiscTextTest : public ShellFixture {};

TEST_F(MiscTextTest, ReplaceStringReplacesEveryOccurrenceInPlace) {
  QString text = "a,b,,c";
  // Every comma is replaced in place, including adjacent ones.
  EXPECT_TRUE(MiscReplaceString(text, ",", ";"));
  EXPECT_EQ(text, "a;b;;c");

  text = "abcabc";
  EXPECT_TRUE(MiscReplaceString(text, "bc", "XY"));
  EXPECT_EQ(text, "aXYaXY");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MiscTextTest, ReplaceStringEmptyTextOrSameStringsDoNothing) {
  QString empty;
  // An empty text returns true and stays empty, even though "a" and "bc" differ in length.
  EXPECT_TRUE(MiscReplaceString(empty, "a", "bc")) << "an empty text is left before any check";
  EXPECT_TRUE(empty.isEmpty());
  QString text = "abc";
  EXPECT_TRUE(MiscReplaceString(text, "b", "b"));
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MiscTextTest, ReplaceStringDifferentLengthsWarn) {
  QString text = "abc";
  // Unequal lengths return false, leave the text unchanged and raise one warning.
  EXPECT_FALSE(MiscReplaceString(text, "b", "bb"));
  EXPECT_EQ(text, "abc");
  expectOneWarning(op, "Strings are different length", "MiscReplaceString");
}

// text is the input, token is the expected first word, and rest is what must remain in text
// afterwards.
struct ParseCase {
  const char* text;
  const char* token;
  const char* rest;
};

TEST_F(MiscTextTest, ParseStringToStringSplitsAtTheFirstBlank) {
  // Leading blanks are dropped, the token is lower-cased and the rest keeps its leading blank.
  // With a quoted start the split still happens at the first blank, so "\"Quoted Name\" rest"
  // yields token quoted and leaves ' Name" rest'. A tab is not a split point, so it stays inside
  // the token.
  const ParseCase cases[] = {
      {"  MOVE  x 1  ", "move", "  x 1"},
      {"\"Quoted Name\" rest", "quoted", " Name\" rest"},
      {"\"Single\"", "single", ""},
      {"word", "word", ""},
      {"\"\"", "", ""},
      {"\"", "", ""},
      {"\"\"\"a b", "\"\"a", " b"},  // only one quote is removed at each end
      {"Tab\there x", "tab\there", " x"},
  };
  for (const auto& c : cases) {
    QString text = QString::fromUtf8(c.text);
    // The token starts as "unchanged" so that each case proves the call overwrote it.
    QString token = "unchanged";
    EXPECT_TRUE(MiscParseStringToString(text, token)) << c.text;
    EXPECT_EQ(token, QString::fromUtf8(c.token)) << c.text;
    EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MiscTextTest, ParseStringToStringEmptyTextWarns) {
  // Blanks and tabs alone count as an empty string. The call fails, warns once and leaves the
  // token as it was.
  QString text = "  \t ";
  QString token = "kept";
  EXPECT_FALSE(MiscParseStringToString(text, token));
  EXPECT_EQ(token, "kept");
  expectOneWarning(op, "Empty string", "MiscParseStringToString");
}

// ---- Paths ----

struct PathCase {
  // fileName, folder and folderNoSeparator are the expected results of MiscGetFileNameOnly,
  // MiscGetPathOnly and MiscGetPathOnly2.
  const char* path;
  const char* fileName;
  const char* folder;
  const char* folderNoSeparator;
};

TEST(PathTest, SplitsAtTheLastSeparatorOfEitherKind) {
  // The split falls at the last '/' or '\\', whichever comes later. MiscGetPathOnly keeps that
  // separator and MiscGetPathOnly2 drops it. A bare "/" folder stays "/" rather than becoming
  // empty, and a name without any separator has an empty folder.
  const PathCase cases[] = {
      {"/data/run/file.pos", "file.pos", "/data/run/", "/data/run"},
      {"C:\\Probe\\User\\x.MDB", "x.MDB", "C:\\Probe\\User\\", "C:\\Probe\\User"},
      {"/a\\b/c.txt", "c.txt", "/a\\b/", "/a\\b"},
      {"/a/b\\c.txt", "c.txt", "/a/b\\", "/a/b"},
      {"file.pos", "file.pos", "", ""},
      {"", "", "", ""},
      {"/dir/", "", "/dir/", "/dir"},
      {"/x.mdb", "x.mdb", "/", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MiscGetFileNameOnly(c.path), QString::fromUtf8(c.fileName)) << c.path;
    EXPECT_EQ(MiscGetPathOnly(c.path), QString::fromUtf8(c.folder)) << c.path;
    EXPECT_EQ(MiscGetPathOnly2(c.path), QString::fromUtf8(c.folderNoSeparator)) << c.path;
  }
}

TEST(PathTest, FileNameNoExtensionCutsAtTheFirstDotUnlessItLeads) {
  // The cut falls at the first dot, so "run.001.pos" gives "run". A name whose first dot is its
  // first character is returned whole, even ".a.b", while a trailing dot is simply removed.
  const std::pair<const char*, const char*> cases[] = {
      {"run.001.pos", "run"},
      {"run.pos", "run"},
      {".hidden", ".hidden"},
      {".a.b", ".a.b"},
      {"plain", "plain"},
      {"", ""},
      {"a.", "a"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(MiscGetFileNameNoExtension(name), QString::fromUtf8(expected)) << name;
}

struct CheckNameCase {
  // kind decides which of STANDARD.MDB and USER.MDB is allowed; path is checked by its file name.
  int kind;
  const char* path;
  bool accepted;
};

class PathCheckNameTest : public ShellFixture {};

TEST_F(PathCheckNameTest, RefusesReservedNamesCaseSensitively) {
  // Kind 1 accepts STANDARD.MDB and kind 2 accepts USER.MDB, while kind 0 refuses both. Every
  // other upper-case name listed is refused for kind 0, and a lower-case or dot-less spelling
  // passes.
  const CheckNameCase cases[] = {
      {0, "/any/folder/POSITION.MDB", false},
      {0, "/any/folder/position.mdb", true},  // the check is case-sensitive
      {0, "/d/SETUP.MDB", false},
      {0, "/d/XRAY.MDB", false},
      {0, "/d/TEMP.MDB", false},
      {0, "/d/STANDARD.MDB", false},
      {1, "/d/STANDARD.MDB", true},
      {2, "/d/STANDARD.MDB", false},
      {0, "/d/USER.MDB", false},
      {1, "/d/USER.MDB", false},
      {2, "/d/USER.MDB", true},
      {0, "/d/QUORVINA.INI", false},
      {0, "/d/ZALTO.OUT", false},
      {0, "/d/MOTORS.DAT", false},
      {0, "/d/Motors.dat", true},
      {0, "/d/EMPPHA.DAT", false},
      {0, "/d/QVACQ.EXE", false},
      {0, "/d/QVPLOT.OUT", false},
      {0, "C:\\d\\QVMATRIX.DAT", false},
      {0, "/d/run1.MDB", true},
      {0, "/d/QUORVINA", true},  // a stem without its dot is an ordinary name
  };
  for (const auto& c : cases) {
    op.boxes.clear();
    EXPECT_EQ(MiscCheckName(c.kind, c.path), c.accepted) << c.kind << " " << c.path;
    if (c.accepted) {
      EXPECT_TRUE(op.boxes.empty()) << c.path;
    } else {
      // A refusal puts the whole path given, not only the file name, into the warning text.
      expectOneWarning(
          op,
          QStringLiteral("Filename ") + c.path +
              QStringLiteral(" is a reserved filename, please select another filename"),
          "MiscCheckName");
    }
  }
}

// ---- Grid copy ----

TEST(GridCopyTest, TopRowThenRowsWithAFirstCell) {
  GridCells grid;
  grid.fixedRows = 1;
  // The top row is copied with its blank cells left out, and every kept cell is followed by a tab.
  // Other rows are copied only when their first cell is non-blank after trimming. Each copied row
  // ends with CR LF. For example, {"a","1","","2"} becomes "a\t1\t2\t\r\n".
  grid.rows = {
      {"Name", "", "X", "Y"}, {"a", "1", "", "2"},
      {"", "9", "9", "9"},    // no first cell: left out entirely
      {"  ", "8", "8", "8"},  // blanks count as blank
      {"b", "3", "4", "5"},
  };
  EXPECT_EQ(MiscCopyGridText(grid), "Name\tX\tY\t\r\na\t1\t2\t\r\nb\t3\t4\t5\t\r\n");
}

TEST(GridCopyTest, FixedRowsBelowTheTopRowAreNotCopied) {
  GridCells grid;
  grid.fixedRows = 2;
  // With two fixed rows the second header row is skipped, and copying resumes at the first
  // ordinary row.
  grid.rows = {{"H1", "H2"}, {"sub", "head"}, {"r", "1"}};
  EXPECT_EQ(MiscCopyGridText(grid), "H1\tH2\t\r\nr\t1\t\r\n");
}

TEST(GridCopyTest, BlankTopRowStillEndsItsLine) {
  GridCells grid;
  // A blank top row still writes its CR LF. The empty third row has no first cell and is skipped,
  // and an empty grid yields an empty string.
  grid.rows = {{"", ""}, {"r", ""}, {}};
  EXPECT_EQ(MiscCopyGridText(grid), "\r\nr\t\r\n");
  EXPECT_EQ(MiscCopyGridText(GridCells{}), "");
}

class GridCopyClipboardTest : public ShellFixture {};

TEST_F(GridCopyClipboardTest, PutsTheTextOnTheClipboard) {
  GridCells grid;
  grid.rows = {{"N", "X"}, {"p1", "1.5"}};
  // The clipboard is preset to "old" so the test can see that it is replaced.
  op.clipboard = "old";
  EXPECT_TRUE(MiscCopyGrid(1, grid));
  EXPECT_EQ(op.clipboard, "N\tX\t\r\np1\t1.5\t\r\n");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(GridCopyClipboardTest, UnknownModeWarnsAndLeavesTheClipboard) {
  GridCells grid;
  grid.rows = {{"N"}};
  op.clipboard = "old";
  // Mode 2 returns false, warns once and keeps the previous clipboard text.
  EXPECT_FALSE(MiscCopyGrid(2, grid));
  EXPECT_EQ(op.clipboard, "old");
  expectOneWarning(op, "Invalid grid copy mode", "MiscCopyGrid");
}

}  // namespace
}  // namespace zalto
