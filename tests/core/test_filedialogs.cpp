// The file-dialog front ends: what they ask the operator and what they check
// on the answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/appdir.h"
#include "base/filedialogs.h"
#include "config/settingsreader.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using Kind = FileDialogRequest::Kind;

// The helpers work on the UserDataDirectory taken from the current settings. touch writes a small
// file so that existence checks show whether a front end deleted it.
class FileNameTest : public test::ShellFixture {
 protected:
  QString userData() const { return settings().UserDataDirectory; }
  QString userFile(const QString& name) const { return userData() + "/" + name; }
  void touch(const QString& path) const { writeFile(path, "old"); }

  // Every refusal in these tests is exactly one box with flags 48.
  void expectOneWarning(const QString& text, const QString& title) const {
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, text);
    EXPECT_EQ(op.boxes[0].title, title);
    EXPECT_EQ(op.boxes[0].flags, 48);
  }
};

// What every type's dialog shares, by rule over the types the front end
// knows: its filter offers the type and all files, it starts in UserData,
// and only mode 1 asks before overwriting.
TEST_F(FileNameTest, DialogIsDescribedByTypeAndMode) {
  // Each entry pushed onto op.files answers the next dialog, and nullopt stands for Cancel. Each
  // of the 18 type and mode pairs therefore opens one dialog that is cancelled.
  for (const QString type : {"DAT", "POS", "LEP", "OUT", "BMP", "QCC"}) {
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(QStringLiteral("%1 mode %2").arg(type).arg(mode).toStdString());
      op.fileRequests.clear();
      op.files.push_back(std::nullopt);
      EXPECT_EQ(IOGetFileName(mode, type, ""), std::nullopt);
      ASSERT_EQ(op.fileRequests.size(), 1u);
      const FileDialogRequest& r = op.fileRequests[0];
      // Modes 0 and 1 are save dialogs and mode 2 is an open dialog.
      const bool saving = mode != 2;
      EXPECT_EQ(r.kind, saving ? Kind::Save : Kind::Open);
      EXPECT_TRUE(r.title.startsWith(QStringLiteral("Open File To "))) << r.title.toStdString();
      EXPECT_TRUE(r.filter.contains(QStringLiteral(" (*.%1)|*.%1|").arg(type)))
          << r.filter.toStdString();
      EXPECT_TRUE(r.filter.endsWith(QStringLiteral("|All Files (*.*)|*.*|")));
      EXPECT_EQ(r.initialDirectory, userData());
      EXPECT_EQ(r.defaultExtension, type);
      const QString untitled = QStringLiteral("untitled.") + type.toLower();
      // A save dialog always proposes untitled. with the type in lower case. An open dialog may
      // propose that name or nothing.
      if (saving)
        EXPECT_EQ(r.proposedName, untitled);
      else
        EXPECT_TRUE(r.proposedName.isEmpty() || r.proposedName == untitled);
      EXPECT_EQ(r.overwritePrompt, mode == 1);
    }
  }
  EXPECT_TRUE(op.boxes.empty()) << "a cancelled dialog fails silently";
}

// The words the operator reads on the position files' dialogs.
TEST_F(FileNameTest, PositionFileDialogsSayWhatTheyDo) {
  struct Case {
    int mode;
    const char* type;
    const char* title;
    const char* filter;
  };
  // These are exact strings. The type appears in both the title and the filter, and an export
  // title ends with "To" while an import title ends with "From".
  const Case cases[] = {
      {1, "POS", "Open File To Export POS Position Data To",
       "ASCII Position Files (*.POS)|*.POS|All Files (*.*)|*.*|"},
      {2, "POS", "Open File To Import POS Position Data From",
       "ASCII Position Files (*.POS)|*.POS|All Files (*.*)|*.*|"},
      {2, "LEP", "Open File To Import LEP Position Data From",
       "LEP Position Files (*.LEP)|*.LEP|All Files (*.*)|*.*|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    op.fileRequests.clear();
    op.files.push_back(std::nullopt);
    EXPECT_EQ(IOGetFileName(c.mode, QString::fromLatin1(c.type), ""), std::nullopt);
    ASSERT_EQ(op.fileRequests.size(), 1u);
    EXPECT_EQ(op.fileRequests[0].title, QString::fromLatin1(c.title));
    EXPECT_EQ(op.fileRequests[0].filter, QString::fromLatin1(c.filter));
  }
}

TEST_F(FileNameTest, GivenNameIsProposed) {
  op.files.push_back(std::nullopt);
  op.files.push_back(std::nullopt);
  // The given name is proposed exactly as passed, blanks included, in both open and save modes.
  EXPECT_EQ(IOGetFileName(2, "BMP", "demo1.bmp"), std::nullopt);
  EXPECT_EQ(IOGetFileName(0, "POS", "run 12.pos"), std::nullopt);
  ASSERT_EQ(op.fileRequests.size(), 2u);
  EXPECT_EQ(op.fileRequests[0].proposedName, "demo1.bmp");
  EXPECT_EQ(op.fileRequests[1].proposedName, "run 12.pos");
}

struct ExtensionCase {
  const char* type;
  const char* chosen;
  bool accepted;
};

TEST_F(FileNameTest, ExtensionMustMatchTheTypeWithoutRegardToCase) {
  // Only the last suffix of the file's own name counts, compared without regard to case. A dot in
  // a folder name, ".pos.bak" and "runpos" are all refused, and a backslash path is taken for DAT.
  // Each case runs in modes 0 and 2 and warns under the title IOGetFileName.
  const ExtensionCase cases[] = {
      {"POS", "/d/untitled.pos", true},
      {"POS", "/d/RUN.POS", true},
      {"POS", "/d/run.Pos", true},
      {"POS", "/d/run.dat", false},
      {"POS", "/d/run", false},
      {"POS", "/d.pos/run", false},  // the folder's dot is not the file's
      {"POS", "/d/run.pos.bak", false},
      {"POS", "/d/runpos", false},
      {"DAT", "C:\\d\\x.DAT", true},
      {"QCC", "/d/col.qcc", true},
  };
  for (const auto& c : cases) {
    for (int mode : {0, 2}) {
      SCOPED_TRACE(QStringLiteral("%1 mode %2").arg(c.chosen).arg(mode).toStdString());
      op.boxes.clear();
      op.files.push_back(QString::fromUtf8(c.chosen));
      const auto result = IOGetFileName(mode, c.type, "");
      if (c.accepted) {
        EXPECT_EQ(result, QString::fromUtf8(c.chosen));
        EXPECT_TRUE(op.boxes.empty());
      } else {
        EXPECT_EQ(result, std::nullopt);
        expectOneWarning(
            QStringLiteral("Missing or wrong .%1 extension in data file name").arg(c.type),
            "IOGetFileName");
      }
    }
  }
}

TEST_F(FileNameTest, SaveRefusesReservedNamesBeforeDeletingAnything) {
  // ZALTO.DAT is refused in both save modes by the MiscCheckName check. The file still existing
  // afterwards shows the check runs before mode 1 would delete the old file.
  const QString reserved = userFile("ZALTO.DAT");
  touch(reserved);
  for (int mode : {0, 1}) {
    op.boxes.clear();
    op.files.push_back(reserved);
    EXPECT_EQ(IOGetFileName(mode, "DAT", ""), std::nullopt) << mode;
    expectOneWarning(
        "Filename " + reserved + " is a reserved filename, please select another filename",
        "MiscCheckName");
    EXPECT_TRUE(QFile::exists(reserved)) << mode;
  }
  // Reading a reserved file is allowed.
  op.boxes.clear();
  op.files.push_back(reserved);
  EXPECT_EQ(IOGetFileName(2, "DAT", ""), reserved);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(FileNameTest, OnlyModeOneDeletesTheChosenFile) {
  const QString path = userFile("run.pos");
  // Modes 0 and 2 only return the name. Mode 1 deletes an existing file before returning it, and a
  // name with no file behind it passes without a box.
  for (int mode : {0, 2}) {
    touch(path);
    op.files.push_back(path);
    EXPECT_EQ(IOGetFileName(mode, "POS", ""), path);
    EXPECT_TRUE(QFile::exists(path)) << mode;
  }
  op.files.push_back(path);
  EXPECT_EQ(IOGetFileName(1, "POS", ""), path);
  EXPECT_FALSE(QFile::exists(path));

  op.files.push_back(userFile("new.pos"));
  EXPECT_EQ(IOGetFileName(1, "POS", ""), userFile("new.pos")) << "nothing to delete is fine";
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(FileNameTest, ToReplaceAsksBeforeOverwritingAndLeavesTheFileWhole) {
  const QString path = userFile("run.pos");
  touch(path);
  op.files.push_back(path);
  // This call opens the same export dialog with its overwrite prompt but leaves the file in place,
  // unlike mode 1.
  EXPECT_EQ(IOGetFileNameToReplace("POS", ""), path);
  ASSERT_EQ(op.fileRequests.size(), 1u);
  EXPECT_TRUE(op.fileRequests[0].overwritePrompt);
  EXPECT_EQ(op.fileRequests[0].title, "Open File To Export POS Position Data To");
  EXPECT_TRUE(QFile::exists(path)) << "the caller's rename replaces it";
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(FileNameTest, WrongExtensionKeepsAnExistingFile) {
  const QString path = userFile("run.dat");
  touch(path);
  op.files.push_back(path);
  // The extension check comes before the deletion in mode 1, so a refused name keeps its file.
  EXPECT_EQ(IOGetFileName(1, "POS", ""), std::nullopt);
  EXPECT_TRUE(QFile::exists(path));
}

TEST_F(FileNameTest, FileDialogLeavesUserDataDirectoryAlone) {
  const QString before = userData();
  QDir().mkpath(appPath("elsewhere"));
  op.files.push_back(appPath("elsewhere/x.pos"));
  // IOGetFileName never moves UserDataDirectory to the chosen folder; the MDB dialog below does.
  EXPECT_TRUE(IOGetFileName(2, "POS", ""));
  EXPECT_EQ(settings().UserDataDirectory, before);
}

// ---- Database files ----

struct MdbModeCase {
  // Odd modes ask for a new database in a save dialog with an overwrite prompt, and even modes
  // open an old one. inUserData is true only for modes 1 and 2; the other modes start in the
  // application directory.
  int mode;
  const char* title;
  Kind kind;
  bool inUserData;
};

TEST_F(FileNameTest, MdbDialogIsDescribedByMode) {
  const MdbModeCase cases[] = {
      {1, "Open New Quorvina Database File", Kind::Save, true},
      {2, "Open Old Quorvina Database File", Kind::Open, true},
      {3, "Open New Standard Database File", Kind::Save, false},
      {4, "Open Old Standard Database File", Kind::Open, false},
      {5, "Open New User Database File", Kind::Save, false},
      {6, "Open Old User Database File", Kind::Open, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    op.fileRequests.clear();
    op.files.push_back(std::nullopt);
    EXPECT_EQ(IOGetMDBFileName(c.mode, ""), std::nullopt);
    ASSERT_EQ(op.fileRequests.size(), 1u);
    const FileDialogRequest& r = op.fileRequests[0];
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.overwritePrompt, c.kind == Kind::Save);
    EXPECT_EQ(r.filter, "*.MDB (*.MDB)|*.MDB|All Files (*.*)|*.*|");
    EXPECT_EQ(r.defaultExtension, "MDB");
    // "*.mdb" is proposed when the caller gives no name.
    EXPECT_EQ(r.proposedName, "*.mdb");
    EXPECT_EQ(r.initialDirectory, c.inUserData ? userData() : shellState().ApplicationDirectory);
  }
  EXPECT_TRUE(op.boxes.empty());

  op.files.push_back(std::nullopt);
  // A given name replaces "*.mdb" as the proposal.
  EXPECT_EQ(IOGetMDBFileName(2, "probe.mdb"), std::nullopt);
  EXPECT_EQ(op.fileRequests.back().proposedName, "probe.mdb");
}

TEST_F(FileNameTest, MdbChosenFolderBecomesUserDataDirectory) {
  QDir().mkpath(appPath("run 7"));
  op.files.push_back(appPath("run 7/probe.MDB"));
  // A chosen database's folder becomes the new UserDataDirectory, whichever case its .MDB
  // extension uses.
  EXPECT_EQ(IOGetMDBFileName(2, ""), appPath("run 7/probe.MDB"));
  EXPECT_EQ(settings().UserDataDirectory, appPath("run 7"));

  op.files.push_back(appPath("run 7/probe.mdb"));
  EXPECT_TRUE(IOGetMDBFileName(6, ""));
  EXPECT_EQ(settings().UserDataDirectory, appPath("run 7"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(FileNameTest, MdbCancelOrWrongExtensionKeepsUserDataDirectory) {
  const QString before = userData();
  op.files.push_back(std::nullopt);
  // Cancel shows no box, and neither a cancel nor a wrong extension changes UserDataDirectory.
  EXPECT_EQ(IOGetMDBFileName(1, ""), std::nullopt);
  EXPECT_TRUE(op.boxes.empty());

  op.files.push_back(appPath("x.dat"));
  EXPECT_EQ(IOGetMDBFileName(2, ""), std::nullopt);
  expectOneWarning("Missing or wrong .MDB extension on database file name", "IOGetMDBFileName");
  EXPECT_EQ(settings().UserDataDirectory, before);
}

struct MdbNameCase {
  int mode;
  const char* name;
  bool accepted;
};

TEST_F(FileNameTest, MdbNewDatabaseRefusesReservedNamesAndDeletesTheOldFile) {
  // Each new-database mode refuses its own set of names. Mode 1 refuses POSITION.MDB and
  // STANDARD.MDB, mode 3 refuses USER.MDB and mode 5 refuses STANDARD.MDB. Even modes are never
  // checked.
  const MdbNameCase cases[] = {
      {1, "POSITION.MDB", false},
      {1, "position.mdb", true},  // the reserved-name test is
                                  // case-sensitive
      {2, "POSITION.MDB", true},  // opening is not checked
      {3, "STANDARD.MDB", true},
      {5, "STANDARD.MDB", false},
      {5, "USER.MDB", true},
      {3, "USER.MDB", false},
      {1, "STANDARD.MDB", false},
      {1, "run.mdb", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 mode %2").arg(c.name).arg(c.mode).toStdString());
    const QString path = appPath(c.name);
    touch(path);
    op.boxes.clear();
    op.files.push_back(path);
    const auto result = IOGetMDBFileName(c.mode, "");
    if (c.accepted) {
      EXPECT_EQ(result, path);
      EXPECT_TRUE(op.boxes.empty());
      // Accepted new-database modes delete the old file, and opening modes keep it. The file is
      // removed after each case so the next case starts without it.
      EXPECT_EQ(QFile::exists(path), c.mode % 2 == 0) << "a new database replaces the old file";
    } else {
      EXPECT_EQ(result, std::nullopt);
      expectOneWarning(
          "Filename " + path + " is a reserved filename, please select another filename",
          "MiscCheckName");
      EXPECT_TRUE(QFile::exists(path));
    }
    QFile::remove(path);
  }
}

}  // namespace
}  // namespace zalto

namespace zalto::test {
namespace {

// The export's dialog: the position files' filter with a CSV entry, .POS
// proposed, a .POS or a .CSV name taken.
TEST_F(FileNameTest, PositionOrCsvExportTakesEitherExtension) {
  op.files.push_back(std::nullopt);
  // POSCSV offers both file kinds in its filter but proposes and defaults to POS with the export
  // title.
  EXPECT_EQ(IOGetFileName(0, "POSCSV", ""), std::nullopt);
  ASSERT_EQ(op.fileRequests.size(), 1u);
  EXPECT_EQ(op.fileRequests[0].filter,
            "ASCII Position Files (*.POS)|*.POS|CSV Position Files (*.CSV)|*.CSV|All Files "
            "(*.*)|*.*|");
  EXPECT_EQ(op.fileRequests[0].defaultExtension, "POS");
  EXPECT_EQ(op.fileRequests[0].proposedName, "untitled.pos");
  EXPECT_EQ(op.fileRequests[0].title, "Open File To Export POS Position Data To");
  const std::pair<const char*, bool> cases[] = {
      {"/d/run.POS", true}, {"/d/run.csv", true}, {"/d/run.dat", false}, {"/d.csv/run", false}};
  for (const auto& [chosen, accepted] : cases) {
    SCOPED_TRACE(chosen);
    op.boxes.clear();
    op.files.push_back(QString::fromUtf8(chosen));
    const auto result = IOGetFileName(0, "POSCSV", "");
    if (accepted) {
      EXPECT_EQ(result, QString::fromUtf8(chosen));
    } else {
      EXPECT_EQ(result, std::nullopt);
      expectOneWarning(QStringLiteral("Missing or wrong .POS extension in data file name"),
                       "IOGetFileName");
    }
  }
}

// The program's own types: the Image window's pictures and spreadsheet
// results, each with its filter, proposed name and accepted extensions.
TEST_F(FileNameTest, PictureAndCsvDialogsTakeTheirOwnExtensions) {
  const struct {
    const char* type;
    const char* filter;
    const char* untitled;
    const char* saveTitle;
    std::vector<const char*> accepted;
    const char* refused;
    const char* warning;
  } cases[] = {
      {"IMAGE",
       "Bitmap Image Files (*.BMP)|*.BMP|PNG Image Files (*.PNG)|*.PNG|TIFF Image Files "
       "(*.TIF)|*.TIF;*.TIFF|All Files (*.*)|*.*|",
       "untitled.bmp",
       "Open File To Output Bitmap Image To",
       {"/d/a.bmp", "/d/a.PNG", "/d/a.tif", "/d/a.TIFF"},
       "/d/a.gif",
       "Missing or wrong .BMP, .PNG or .TIF extension in image file name"},
      {"CSV",
       "CSV Files (*.CSV)|*.CSV|All Files (*.*)|*.*|",
       "untitled.csv",
       "Open File To Save CSV Data To",
       {"/d/r.csv", "/d/R.CSV"},
       "/d/r.txt",
       "Missing or wrong .CSV extension in data file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    op.fileRequests.clear();
    op.files.push_back(std::nullopt);
    EXPECT_EQ(IOGetFileNameToReplace(c.type, ""), std::nullopt);
    ASSERT_EQ(op.fileRequests.size(), 1u);
    EXPECT_EQ(op.fileRequests[0].filter, c.filter);
    EXPECT_EQ(op.fileRequests[0].proposedName, c.untitled);
    EXPECT_EQ(op.fileRequests[0].title, c.saveTitle);
    EXPECT_TRUE(op.fileRequests[0].overwritePrompt);
    for (const char* chosen : c.accepted) {
      op.files.push_back(QString::fromUtf8(chosen));
      EXPECT_EQ(IOGetFileNameToReplace(c.type, ""), QString::fromUtf8(chosen));
    }
    EXPECT_TRUE(op.boxes.empty());
    op.files.push_back(QString::fromUtf8(c.refused));
    EXPECT_EQ(IOGetFileNameToReplace(c.type, ""), std::nullopt);
    expectOneWarning(QString::fromUtf8(c.warning), "IOGetFileName");
    // The warning box is cleared so the next type's empty-box check counts only its own dialogs.
    op.boxes.clear();
  }
}

}  // namespace
}  // namespace zalto::test
