// The Select Fiducial Set and Modify Fiducial Positions windows, offscreen,
// over the kit's instrument (X, Y, Z stage) with a recording driver and a
// fresh position database.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "appdir/appdirkit.h"
#include "base/operator.h"
#include "config/elements.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "fiducial/fiducial.h"
#include "fiducial/fiducialtable.h"
#include "fiducial/ui/fiducialwindows.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "positiondb/databasefile.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Three fiducial marks, each given as X, Y, Z, W with W zero. They are what the forms start with
// and what a stored set should read back as.
const FiducialPoints kMarks{{{-5000.0f, -4000.0f, 10.0f, 0.0f},
                             {6000.0f, -3000.0f, 20.0f, 0.0f},
                             {1000.0f, 7000.0f, 15.0f, 0.0f}}};

// Uses EXPECT rather than ASSERT, so a missing widget is reported by name and the test carries on.
template <typename T>
T* child(QWidget* parent, const QString& name) {
  T* w = parent->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

class FiducialWindowsTest : public ShellFixture {
 protected:
  // The stage is placed at 1250.5, -300, 12, which is what the Update buttons read back. The new
  // position database gives each test an empty set list. Message boxes from setup are cleared so
  // tests count only their own.
  void SetUp() override {
    ShellFixture::SetUp();
    resetMoveEngine();
    resetFiducialState();
    ASSERT_TRUE(loadKitInstrument(dir->path()));
    settings().InterfaceType = 0;
    placeStage(driver, 1250.5f, -300.0f, 12.0f);
    enableInstrument(driver);
    ASSERT_TRUE(PositionOpenNewFile());
    op.boxes.clear();
  }
  void TearDown() override {
    // The window registration and fiducial state are reset before the shell fixture tears down.
    setFiducialWindows(nullptr);
    resetFiducialState();
    ShellFixture::TearDown();
  }

  // The form is built from the working set, description and points. Editable true gives the "Enter
  // Approximate" title and enabled boxes, and false gives the read-only title.
  FiducialForm formOf(int16_t set, bool editable) {
    FiducialState& st = fiducialState();
    st.WorkingSet = set;
    st.WorkingDescription = QStringLiteral("Mount A");
    st.NewPoints = kMarks;
    return FiducialConfirmFiducials(editable);
  }

  RecordingDriver driver;
};

TEST_F(FiducialWindowsTest, ModifyWindowShowsTheFormReadOnly) {
  FiducialForm form = formOf(2, false);
  ModifyFiducialDialog dialog(form);
  EXPECT_EQ(dialog.windowTitle(), "Modify Fiducial Positions");
  EXPECT_EQ(dialog.property("helpKey").toString(), "FormFIDUCONF");
  EXPECT_TRUE(dialog.isModal());
  // The set number is printed with a leading blank, hence two spaces.
  EXPECT_EQ(child<QGroupBox>(&dialog, "FrameFiducial")->title(),
            "Fiducial Positions For Fiducial Set  2");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextDescription")->text(), "Mount A");
  // Point labels count from 1, while the widget names count rows from 0.
  EXPECT_EQ(child<QLabel>(&dialog, "LabelPoint1")->text(), "2");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextX1")->text(), "6000");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextY2")->text(), "7000");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextZ0")->text(), "10");
  EXPECT_FALSE(child<QLineEdit>(&dialog, "TextDescription")->isEnabled());
  for (int r = 0; r < 3; ++r) {
    for (const char* axis : {"X", "Y", "Z", "W"})
      EXPECT_FALSE(
          child<QLineEdit>(&dialog, QStringLiteral("Text%1%2").arg(QLatin1String(axis)).arg(r))
              ->isEnabled());
    EXPECT_FALSE(
        child<QPushButton>(&dialog, QStringLiteral("CommandUpdate%1").arg(r))->isEnabled());
  }
  EXPECT_FALSE(child<QPushButton>(&dialog, "CommandStage")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(&dialog, "CommandOK")->isDefault());
  child<QPushButton>(&dialog, "CommandOK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(FiducialWindowsTest, ModifyWindowEnablesTheBoxesTheStageHas) {
  // X and Y are always editable. Z needs at least 3 stage motors and W at least 4. CommandStage
  // stays disabled either way.
  for (int motors : {2, 3, 4}) {
    settings().NumberOfStageMotors = int16_t(motors);
    FiducialForm form = formOf(1, true);
    ModifyFiducialDialog dialog(form);
    EXPECT_EQ(child<QGroupBox>(&dialog, "FrameFiducial")->title(),
              "Enter Approximate Fiducial Positions For Fiducial Set  1");
    EXPECT_TRUE(child<QLineEdit>(&dialog, "TextDescription")->isEnabled());
    for (int r = 0; r < 3; ++r) {
      const auto box = [&](const char* axis) {
        return child<QLineEdit>(&dialog,
                                QStringLiteral("Text%1%2").arg(QLatin1String(axis)).arg(r));
      };
      EXPECT_TRUE(box("X")->isEnabled());
      EXPECT_TRUE(box("Y")->isEnabled());
      EXPECT_EQ(box("Z")->isEnabled(), motors >= 3) << motors;
      EXPECT_EQ(box("W")->isEnabled(), motors >= 4) << motors;
      EXPECT_TRUE(
          child<QPushButton>(&dialog, QStringLiteral("CommandUpdate%1").arg(r))->isEnabled());
    }
    EXPECT_FALSE(child<QPushButton>(&dialog, "CommandStage")->isEnabled());
  }
}

TEST_F(FiducialWindowsTest, UpdatePutsTheStageIntoItsRowAndKeepsWhatWasTyped) {
  FiducialForm form = formOf(1, true);
  ModifyFiducialDialog dialog(form);
  child<QLineEdit>(&dialog, "TextX0")->setText("-4999");
  // Update writes the current stage position only into its own row. Row 0's typed -4999 and row
  // 2's 1000 stay, and the numbers carry no trailing zeros.
  child<QPushButton>(&dialog, "CommandUpdate1")->click();
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextX1")->text(), "1250.5");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextY1")->text(), "-300");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextZ1")->text(), "12");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextX0")->text(), "-4999");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextX2")->text(), "1000");
}

TEST_F(FiducialWindowsTest, OkChecksAndStaysOpenOnARefusal) {
  FiducialForm form = formOf(1, true);
  ModifyFiducialDialog dialog(form);
  // 99999 is outside the stage limits, so OK shows the message and the dialog is not accepted.
  child<QLineEdit>(&dialog, "TextX2")->setText("99999");
  child<QPushButton>(&dialog, "CommandOK")->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, "Fiducials position is out of stage limits");

  // After correcting the value, OK copies the rows back into NewPoints and the description into
  // WorkingDescription. The form passed in also keeps the typed text.
  child<QLineEdit>(&dialog, "TextX2")->setText("1500");
  child<QLineEdit>(&dialog, "TextDescription")->setText("Mount A again");
  child<QPushButton>(&dialog, "CommandOK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(fiducialState().NewPoints[2][0], 1500.0f);
  EXPECT_EQ(fiducialState().WorkingDescription, "Mount A again");
  EXPECT_EQ(form.Rows[2][0], "1500");
}

TEST_F(FiducialWindowsTest, CancelRejects) {
  FiducialForm form = formOf(1, true);
  ModifyFiducialDialog dialog(form);
  child<QLineEdit>(&dialog, "TextX2")->setText("1500");
  child<QPushButton>(&dialog, "CommandCancel")->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // Cancel leaves the working points as they were given.
  EXPECT_EQ(fiducialState().NewPoints, kMarks);
}

TEST_F(FiducialWindowsTest, EnteringABoxSelectsItsWholeText) {
  FiducialForm form = formOf(1, true);
  ModifyFiducialDialog dialog(form);
  QLineEdit* box = child<QLineEdit>(&dialog, "TextY1");
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(box, &focus);
  QApplication::processEvents();
  EXPECT_EQ(box->selectedText(), "-3000");
}

class SelectWindowTest : public FiducialWindowsTest {
 protected:
  // Writes sets 2 and 5 to the database, makes 5 current, then builds the window and fills its
  // list with FiducialUpdateSets.
  void SetUp() override {
    FiducialWindowsTest::SetUp();
    ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("Two"), kMarks));
    ASSERT_TRUE(PositionFiducialWrite(5, QStringLiteral("Five"), kMarks));
    fiducialState().CurrentFiducialSet = 5;
    window = std::make_unique<SelectFiducialSetDialog>();
    ASSERT_TRUE(FiducialUpdateSets());
    list = child<QListWidget>(window.get(), "ListFiducialSets");
  }
  void TearDown() override {
    window.reset();
    FiducialWindowsTest::TearDown();
  }
  QStringList lines() const {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  QPushButton* button(const QString& name) { return child<QPushButton>(window.get(), name); }

  std::unique_ptr<SelectFiducialSetDialog> window;
  QListWidget* list = nullptr;
};

TEST_F(SelectWindowTest, ShowsTheSetsWithTheCurrentOneSelected) {
  EXPECT_EQ(window->windowTitle(), "Select Fiducial Set");
  EXPECT_EQ(window->property("helpKey").toString(), "FormFIDUSELE");
  EXPECT_EQ(child<QGroupBox>(window.get(), "FrameFiducialSets")->title(),
            "Current Fiducial Sets In Position Database");
  EXPECT_TRUE(child<QLabel>(window.get(), "LabelExplain0")
                  ->text()
                  .startsWith("Sample fiducial data sets may be used to reference"));
  EXPECT_TRUE(child<QLabel>(window.get(), "LabelExplain1")
                  ->text()
                  .endsWith("select a different set or create a new one and select it."));
  for (const char* name : {"CommandNew", "CommandView", "CommandModify", "CommandConfirm",
                           "CommandDelete", "CommandCancel"})
    EXPECT_TRUE(button(name)->isEnabled()) << name;
  EXPECT_TRUE(button("CommandOK")->isDefault());
  // Row 0 is always the "No Fiducial Set" entry, so set 5 is at row 2.
  EXPECT_EQ(lines(), QStringList({"Fid 0 No Fiducial Set", "Fid 2 Two", "Fid 5 Five"}));
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(window->selectedSet(), int16_t{5});
}

TEST_F(SelectWindowTest, OkMakesTheSelectedSetCurrentAndSaysSo) {
  // Row 1 is set 2.
  list->setCurrentRow(1);
  button("CommandOK")->click();
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 2);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text,
            "Subsequent manual and digitized sample positions will be referenced to fiducial set "
            "number  2");
}

TEST_F(SelectWindowTest, CancelLeavesTheCurrentSet) {
  list->setCurrentRow(1);
  button("CommandCancel")->click();
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 5);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(SelectWindowTest, ViewOpensTheModifyWindowReadOnly) {
  list->setCurrentRow(1);
  bool seen = false;
  // The check is queued with the window as its context, so it runs inside the modal exec started
  // by View and is dropped if the window is destroyed first.
  QTimer::singleShot(0, window.get(), [&] {
    auto* dialog = qobject_cast<ModifyFiducialDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    EXPECT_EQ(child<QGroupBox>(dialog, "FrameFiducial")->title(),
              "Fiducial Positions For Fiducial Set  2");
    EXPECT_FALSE(child<QLineEdit>(dialog, "TextX0")->isEnabled());
    child<QPushButton>(dialog, "CommandOK")->click();
  });
  button("CommandView")->click();
  EXPECT_TRUE(seen);
  // View makes the viewed set current, with no message box, unlike OK.
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 2);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(SelectWindowTest, DeleteRemovesTheEntry) {
  list->setCurrentRow(1);
  // Deletes with no confirmation box. The selection stays at row 1, which now holds set 5.
  button("CommandDelete")->click();
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(lines(), QStringList({"Fid 0 No Fiducial Set", "Fid 5 Five"}));
  EXPECT_EQ(list->currentRow(), 1);
}

// New opens the editable window for set 6, the next number after sets 2 and 5. Each Update click
// takes the stage position the driver reports.
TEST_F(SelectWindowTest, NewOpensTheModifyWindowAndTheNewSetBecomesCurrent) {
  bool seen = false;
  QTimer::singleShot(0, window.get(), [&] {
    auto* dialog = qobject_cast<ModifyFiducialDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    EXPECT_EQ(child<QGroupBox>(dialog, "FrameFiducial")->title(),
              "Enter Approximate Fiducial Positions For Fiducial Set  6");
    EXPECT_EQ(child<QLineEdit>(dialog, "TextDescription")->text(), "New Fiducial Coordinate Set");
    // The operator drives to each mark and updates its row.
    for (int r = 0; r < 3; ++r) {
      driver.positions[kStageX] = kMarks[r][0];
      driver.positions[kStageY] = kMarks[r][1];
      driver.positions[kStageZ] = kMarks[r][2];
      child<QPushButton>(dialog, QStringLiteral("CommandUpdate%1").arg(r))->click();
    }
    child<QLineEdit>(dialog, "TextDescription")->setText("Mount F");
    child<QPushButton>(dialog, "CommandOK")->click();
  });
  button("CommandNew")->click();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(lines(),
            QStringList({"Fid 0 No Fiducial Set", "Fid 2 Two", "Fid 5 Five", "Fid 6 Mount F"}));
  EXPECT_EQ(list->currentRow(), 3);
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 6);
  const auto set = PositionFiducialRead(6);
  ASSERT_TRUE(set);
  // What was read back equals kMarks, W included, so every row went into the database.
  EXPECT_EQ(set->Points, kMarks);
}

TEST_F(FiducialWindowsTest, TheEntryPointShowsTheListAndClosesWithOk) {
  ASSERT_TRUE(PositionFiducialWrite(3, QStringLiteral("Three"), kMarks));
  fiducialState().CurrentFiducialSet = 3;
  QStringList shown;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<SelectFiducialSetDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* list = child<QListWidget>(dialog, "ListFiducialSets");
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    EXPECT_EQ(list->currentRow(), 1);
    child<QPushButton>(dialog, "CommandOK")->click();
  });
  // The entry point runs the list window modally and returns true on OK. The message box it shows
  // is titled FiducialSaveSelect.
  EXPECT_TRUE(showSelectFiducialSetWindow(nullptr));
  EXPECT_EQ(shown, QStringList({"Fid 0 No Fiducial Set", "Fid 3 Three"}));
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 3);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "FiducialSaveSelect");
}

}  // namespace
}  // namespace zalto::test
