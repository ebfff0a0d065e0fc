/*
 * Asks the operator for data and database file names, then checks them before returning. A table
 * of file types supplies each dialog's filter, titles, untitled name and accepted extensions.
 * getFileName builds the request, rejects a name without an accepted extension, and checks names
 * for saving. It also deletes an existing file when asked. IOGetMDBFileName does the same for
 * databases and remembers the folder of the chosen name.
 */
#include "base/filedialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <array>

#include "base/appdir.h"
#include "base/failure.h"
#include "base/misc.h"
#include "base/operator.h"
#include "base/seams.h"
#include "base/settingvalues.h"

namespace zalto {

namespace {

struct FileType {
  const char* type;
  const char* filter;
  const char* untitled;
  // When false, opening with no name proposes nothing rather than the untitled name.
  bool untitledWhenOpening;
  const char* openTitle;
  const char* saveTitle;
  // The extensions a chosen name may have, the first the default; none
  // listed: the type itself.
  std::array<const char*, 4> extensions = {};
  // The warning for any other; none: the data-file warning naming the type.
  const char* wrongExtension = nullptr;
};

// The type is looked up by its first field regardless of case, so "pos" finds POS.
constexpr std::array<FileType, 9> fileTypes{{
    {"DAT", "ASCII Data Files (*.DAT)|*.DAT|All Files (*.*)|*.*|", "untitled.dat", true,
     "Open File To Read ASCII Data From", "Open File To Save ASCII Data To"},
    {"POS", "ASCII Position Files (*.POS)|*.POS|All Files (*.*)|*.*|", "untitled.pos", true,
     "Open File To Import POS Position Data From", "Open File To Export POS Position Data To"},
    {"LEP", "LEP Position Files (*.LEP)|*.LEP|All Files (*.*)|*.*|", "untitled.lep", true,
     "Open File To Import LEP Position Data From", "Open File To Export LEP Position Data To"},
    {"OUT", "Quorvina Output Files (*.OUT)|*.OUT|All Files (*.*)|*.*|", "untitled.out", true,
     "Open File To Input Quorvina Data From", "Open File To Output Quorvina Data To"},
    {"BMP", "Bitmap Image Files (*.BMP)|*.BMP|All Files (*.*)|*.*|", "untitled.bmp", false,
     "Open File To Input Bitmap Image From", "Open File To Output Bitmap Image To"},
    // An export that writes a position file or, by the extension, a CSV file.
    {"POSCSV",
     "ASCII Position Files (*.POS)|*.POS|CSV Position Files (*.CSV)|*.CSV|All Files (*.*)|*.*|",
     "untitled.pos",
     true,
     "Open File To Import POS Position Data From",
     "Open File To Export POS Position Data To",
     {"POS", "CSV"}},
    // The pictures the Image window saves: a bitmap, or a PNG or TIFF file.
    {"IMAGE",
     "Bitmap Image Files (*.BMP)|*.BMP|PNG Image Files (*.PNG)|*.PNG|"
     "TIFF Image Files (*.TIF)|*.TIF;*.TIFF|All Files (*.*)|*.*|",
     "untitled.bmp",
     false,
     "Open File To Input Bitmap Image From",
     "Open File To Output Bitmap Image To",
     {"BMP", "PNG", "TIF", "TIFF"},
     "Missing or wrong .BMP, .PNG or .TIF extension in image file name"},
    // Results for a spreadsheet.
    {"CSV", "CSV Files (*.CSV)|*.CSV|All Files (*.*)|*.*|", "untitled.csv", false,
     "Open File To Read CSV Data From", "Open File To Save CSV Data To"},
    {"QCC", "Quorvina Column Condition Files (*.QCC)|*.QCC|All Files (*.*)|*.*|", "untitled.qcc",
     false, "Open File To Input Quorvina Column Condition From",
     "Open File To Output Quorvina Column Condition To"},
}};

const FileType* findType(const QString& type) {
  // The first match wins; an unknown type gives null and a warning from the caller.
  for (const FileType& t : fileTypes) {
    if (type.compare(QLatin1String(t.type), Qt::CaseInsensitive) == 0) return &t;
  }
  return nullptr;
}

// The extension of the file-name part (a dot in a folder name does not count),
// without regard to case.
bool hasExtension(const QString& path, const QString& extension) {
  const QString name = MiscGetFileNameOnly(path);
  // The last dot is used, so "a.b.pos" has the extension "pos".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  return name.mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0;
}

// Removes an existing file of the chosen name, so that the caller writes a
// fresh one.
bool deleteExisting(const QString& path, const QString& title) {
  QFile file(path);
  // A name that does not exist yet needs nothing removed.
  if (!file.exists()) return true;
  if (file.remove()) return true;
  return failError(file.errorString(), title);
}

std::optional<QString> getFileName(int mode, const QString& type, const QString& name,
                                   bool deleteOnSave) {
  const QString title = QStringLiteral("IOGetFileName");
  // Mode 2 opens; modes 0 and 1 save, and only mode 1 asks before overwriting and may delete the
  // old file.
  if (mode < 0 || mode > 2) {
    (void)failWarning(QStringLiteral("Invalid file dialog mode"), title);
    return std::nullopt;
  }
  const FileType* t = findType(type);
  if (!t) {
    (void)failWarning(QStringLiteral("Invalid file type ") + type, title);
    return std::nullopt;
  }
  const bool saving = mode != 2;
  QStringList extensions;
  for (const char* e : t->extensions)
    if (e) extensions.append(QLatin1String(e));
  // Types with no list accept only their own type, so DAT accepts ".dat".
  if (extensions.isEmpty()) extensions.append(QLatin1String(t->type));
  const QString& extension = extensions.front();

  FileDialogRequest request;
  request.kind = saving ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
  request.title = QLatin1String(saving ? t->saveTitle : t->openTitle);
  request.filter = QLatin1String(t->filter);
  request.initialDirectory = settings().UserDataDirectory;
  request.proposedName = name;
  // BMP, IMAGE, CSV and QCC open with an empty proposal when no name is given.
  if (name.isEmpty() && (saving || t->untitledWhenOpening))
    request.proposedName = QLatin1String(t->untitled);
  request.defaultExtension = extension;
  request.overwritePrompt = mode == 1;

  const std::optional<QString> chosen = theOperator().fileDialog(request);
  if (!chosen) return std::nullopt;

  // POSCSV accepts ".pos" or ".csv", and IMAGE accepts ".tiff" as well as ".tif".
  if (std::none_of(extensions.begin(), extensions.end(),
                   [&](const QString& e) { return hasExtension(*chosen, e); })) {
    (void)failWarning(t->wrongExtension ? QString::fromLatin1(t->wrongExtension)
                                        : QStringLiteral("Missing or wrong .") + extension +
                                              QStringLiteral(" extension in data file name"),
                      title);
    return std::nullopt;
  }
  if (saving && !MiscCheckName(0, *chosen)) return std::nullopt;
  // IOGetFileName deletes the existing file after the overwrite prompt; IOGetFileNameToReplace
  // leaves it for the caller to replace.
  if (mode == 1 && deleteOnSave && !deleteExisting(*chosen, title)) return std::nullopt;
  return chosen;
}

}  // namespace

std::optional<QString> IOGetFileName(int mode, const QString& type, const QString& name) {
  return getFileName(mode, type, name, true);
}

std::optional<QString> IOGetFileNameToReplace(const QString& type, const QString& name) {
  return getFileName(1, type, name, false);
}

std::optional<QString> IOGetMDBFileName(int mode, const QString& name) {
  const QString title = QStringLiteral("IOGetMDBFileName");
  static const char* const titles[] = {
      "Open New Quorvina Database File", "Open Old Quorvina Database File",
      "Open New Standard Database File", "Open Old Standard Database File",
      "Open New User Database File",     "Open Old User Database File",
  };
  // Six modes, in pairs of new and old for the program's, standard and user databases.
  if (mode < 1 || mode > 6) {
    (void)failWarning(QStringLiteral("Invalid file dialog mode"), title);
    return std::nullopt;
  }
  // The odd modes (1, 3 and 5) create a database: a save dialog with an overwrite prompt, a name
  // check and removal of any file already there.
  const bool creating = mode % 2 == 1;

  FileDialogRequest request;
  request.kind = creating ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
  request.title = QLatin1String(titles[mode - 1]);
  request.filter = QStringLiteral("*.MDB (*.MDB)|*.MDB|All Files (*.*)|*.*|");
  request.initialDirectory =
      mode <= 2 ? settings().UserDataDirectory : shellState().ApplicationDirectory;
  request.proposedName = name.isEmpty() ? QStringLiteral("*.mdb") : name;
  request.defaultExtension = QStringLiteral("MDB");
  request.overwritePrompt = creating;

  const std::optional<QString> chosen = theOperator().fileDialog(request);
  if (!chosen) return std::nullopt;

  if (!hasExtension(*chosen, QStringLiteral("MDB"))) {
    (void)failWarning(QStringLiteral("Missing or wrong .MDB extension on database file name"),
                      title);
    return std::nullopt;
  }
  if (creating) {
    // Acquisition, standard and user databases: the last two may carry their
    // own reserved name.
    const int kind = (mode - 1) / 2;
    if (!MiscCheckName(kind, *chosen)) return std::nullopt;
    if (!deleteExisting(*chosen, title)) return std::nullopt;
  }
  // A bare name (no folder) leaves the folder as it was.
  const QString folder = MiscGetPathOnly2(*chosen);
  // This happens for every mode, so choosing a standard or user database also moves the user data
  // folder.
  if (!folder.isEmpty()) settings().UserDataDirectory = folder;
  return chosen;
}

}  // namespace zalto
