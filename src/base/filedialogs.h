#pragma once
// The file-dialog front end: every dialog that asks for a file name is built
// here, with its filter, title and post-checks.

#include <QString>
#include <optional>

namespace zalto {

// mode 0 = save, 1 = save and delete an existing file of the chosen name,
// 2 = open; type is "DAT", "POS", "LEP", "OUT", "BMP" or "QCC", or one the
// program adds: "POSCSV" (a .POS or a .CSV name, the position files' filter
// with a CSV entry added), "IMAGE" (a .BMP, .PNG or .TIF picture) or "CSV".
// nullopt on cancel (silent) or after the failing check's warning.
std::optional<QString> IOGetFileName(int mode, const QString& type, const QString& name);

// Mode 1's save dialog, which asks before overwriting, without its delete:
// for a caller that writes the new file beside the old one and renames it
// into place, so a refused or failed write leaves the old file whole.
std::optional<QString> IOGetFileNameToReplace(const QString& type, const QString& name);

// modes 1/3/5 create an acquisition/standard/user database, 2/4/6 open one.
// The chosen folder becomes UserDataDirectory.
std::optional<QString> IOGetMDBFileName(int mode, const QString& name);

}  // namespace zalto
