/*
 * Holds the process-wide standards state and the operations behind the Add Standards to Run
 * window. StandardGetMDBIndex reads the standard database into StandardIndex. Lookups by number
 * and AddStdSaveStd, which copies an index entry into RunStandards, work only on that index as
 * last read. AddStdLoad snapshots the run's numbers, fills both lists of the window model and
 * clears the pending numbers; AddStdAdd and AddStdRemove change the lists, AddStdSave appends the
 * pending standards to the run, and AddStdCancel rebuilds the run from the snapshot. Failures go
 * through failWarning or failError, and their result is returned.
 */
#include "positiondb/standards.h"

#include <QFile>
#include <algorithm>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/seams.h"
#include "config/filenames.h"
#include "positiondb/dbengine.h"

namespace zalto {

namespace {

// Routine names passed with each failure report, one per reporting function.
const QString kGetIndex = QStringLiteral("StandardGetMDBIndex");
const QString kSaveStd = QStringLiteral("AddStdSaveStd");
const QString kAddToList = QStringLiteral("AddStdAddToList");
const QString kCheck = QStringLiteral("AddStdCheck");

// The path is written into the shared state on first use, so later calls skip the file-name lookup
// until resetStandardState empties it.
QString standardPath() {
  QString& path = standardState().StandardDatabasePath;
  if (path.isEmpty()) path = fileNames().StandardDatabase;
  return path;
}

QString notFoundText(int16_t number) {
  return QStringLiteral("Standard number ") + signBlank(number) +
         QStringLiteral(" was not found in ") + standardPath();
}

QString tooManyInRunText() { return QStringLiteral("Too many standards are already in the run"); }

// Index lines and run lines are both built here, so a number's text matches in the Available and
// Current lists.
QString listText(int16_t number, const QString& name) {
  return formatText(QString::number(number), u"@@@@") + QLatin1Char(' ') + name;
}

// The lists of the window sort by their text, as a sorted list box does: a
// new line goes after every line whose text is not greater.
void insertSorted(std::vector<StandardListEntry>& list, StandardListEntry entry) {
  // upper_bound with a strict less-than finds the first greater text. Inserting "B" into
  // "A","B","B","C" lands at position 3, after both "B" lines.
  const auto at = std::upper_bound(
      list.begin(), list.end(), entry,
      [](const StandardListEntry& a, const StandardListEntry& b) { return a.Text < b.Text; });
  list.insert(at, std::move(entry));
}

// The suite's other program keeps its databases in the Jet format; only the
// SQLite form can be read here, so a Jet file is named as such rather than
// left to the engine's "not a database".
bool isJetFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // A file that cannot be opened or is shorter than 19 bytes counts as not Jet, and the engine
  // reports it. Bytes 4 to 18 hold the format's name.
  const QByteArray head = file.read(19);
  return head.size() == 19 && (head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB") ||
                               head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"));
}

bool isPending(int16_t number) {
  if (number == 0) return false;  // a removed slot holds 0
  const auto& pending = standardState().PendingStandards;
  return std::find(pending.begin(), pending.end(), number) != pending.end();
}

}  // namespace

// Built on first call and shared by every function here and by the dialog through them.
StandardState& standardState() {
  static StandardState state;
  return state;
}

// Replaces the whole state, including the cached path and the window's saved and pending lists.
void resetStandardState() { standardState() = StandardState{}; }
const ProcessStateEntry g_processStateEntry{"StandardState", &resetStandardState};

// Clears only the index; the run and the window's working lists are untouched.
void InitStandardIndex() { standardState().StandardIndex.clear(); }

// Clears only the run; SavedRunStandards and PendingStandards keep their numbers.
void InitStandard() { standardState().RunStandards.clear(); }

bool StandardGetMDBIndex() {
  const QString path = standardPath();
  if (isJetFile(path))
    return failError(QStringLiteral("The standard database ") + path +
                         QStringLiteral(" is a Jet database file, which cannot be read on this "
                                        "system; it must be an SQLite file holding the table "
                                        "Standard"),
                     kGetIndex);
  return db::runRead(path, kGetIndex, [&](db::Connection& db) {
    // Shown while the records are read only, so the pointer is back before
    // runRead shows a box.
    BusyPointer busy(theOperator());
    const std::optional<bool> hasTable = db.hasTable(QStringLiteral("Standard"));
    // An empty optional means the table check itself failed; it goes to db.raise rather than being
    // read as absent.
    if (!hasTable) db.raise();
    if (!*hasTable)
      return db::Outcome::error(QStringLiteral("The standard database ") + path +
                                QStringLiteral(" has no table Standard: it was not made by a "
                                               "program of this suite, or it is damaged"));
    db::Statement records =
        db.mustPrepare("SELECT Numbers, Names, Descriptions FROM Standard ORDER BY rowid");
    // Cleared only after the table is known and the query prepared, so a database without the
    // table leaves the previous index in place.
    InitStandardIndex();
    auto& index = standardState().StandardIndex;
    while (records.mustStep() == db::Statement::Step::Row) {
      // Checked before each push: at most MaxStandardIndex entries are kept. A 1001st row refuses
      // the read but leaves the first 1000 in the index.
      if (static_cast<int>(index.size()) >= MaxStandardIndex)
        return db::Outcome::refusal(QStringLiteral("Too many standards were found in ") + path);
      StandardEntry entry;
      entry.Number = records.int16("Numbers");
      entry.Name = records.text("Names").trimmed();
      entry.Description = records.text("Descriptions").trimmed();
      records.mustBeOk();
      index.push_back(std::move(entry));
    }
    return db::Outcome::success();
  });
}

// Linear search; the first match wins on duplicate numbers. Row is 1-based, so 0 is free to mean
// absent.
int StandardGetRow(int16_t number) {
  const auto& index = standardState().StandardIndex;
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i].Number == number) return static_cast<int>(i) + 1;
  return 0;
}

QString StandardGetString(int row) {
  const auto& index = standardState().StandardIndex;
  // An out-of-range row gives the text for number 0 with an empty name.
  if (row < 1 || row > static_cast<int>(index.size())) return listText(0, QString());
  const StandardEntry& entry = index[static_cast<size_t>(row - 1)];
  return listText(entry.Number, entry.Name);
}

// Looks at the run only; numbers pending in the window are checked separately by isPending.
bool StandardIsInRun(int16_t number) {
  const auto& run = standardState().RunStandards;
  return std::any_of(run.begin(), run.end(),
                     [number](const StandardEntry& e) { return e.Number == number; });
}

// Copies the index entry, so the run keeps the name and description the index held at that moment.
// An unknown number is refused before the run size is checked.
bool AddStdSaveStd(int16_t number) {
  const int row = StandardGetRow(number);
  if (row == 0) return failWarning(notFoundText(number), kSaveStd);
  auto& run = standardState().RunStandards;
  if (static_cast<int>(run.size()) >= MaxRunStandards)
    return failWarning(tooManyInRunText(), kSaveStd);
  run.push_back(standardState().StandardIndex[static_cast<size_t>(row - 1)]);
  return true;
}

// Entries numbered 0 or below are left out. The list comes in index order; AddStdLoad sorts it.
std::vector<StandardListEntry> StandardLoadList() {
  BusyPointer busy(theOperator());
  std::vector<StandardListEntry> list;
  const auto& index = standardState().StandardIndex;
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i].Number > 0)
      list.push_back({StandardGetString(static_cast<int>(i) + 1), index[i].Number});
  return list;
}

// Unlike the other lists, the item data here is the run position, not the standard number.
std::vector<StandardListEntry> StandardRunList() {
  std::vector<StandardListEntry> list;
  const auto& run = standardState().RunStandards;
  for (size_t i = 0; i < run.size(); ++i)
    list.push_back({listText(run[i].Number, run[i].Name), static_cast<int16_t>(i + 1)});
  return list;
}

// No duplicate check; AddStdCheck does that before calling here.
bool AddStdAddToList(int16_t number, AddStandardsModel& window) {
  const int row = StandardGetRow(number);
  if (row == 0) return failWarning(notFoundText(number), kAddToList);
  insertSorted(window.Current, {StandardGetString(row), number});
  return true;
}

// The snapshot is taken before anything else, so Cancel can restore the run even if loading stops
// part way.
bool AddStdLoad(AddStandardsModel& window) {
  StandardState& s = standardState();
  window.Current.clear();
  window.CurrentSelected = -1;
  s.SavedRunStandards.clear();
  for (const StandardEntry& e : s.RunStandards) s.SavedRunStandards.push_back(e.Number);
  // Run standards are looked up in the index already in memory, before it is reread below. A
  // number missing from it stops the load with Current only partly filled.
  for (int16_t number : s.SavedRunStandards)
    if (!AddStdAddToList(number, window)) return false;
  window.Available.clear();
  window.AvailableSelected.clear();
  if (!StandardGetMDBIndex()) return false;
  for (StandardListEntry& entry : StandardLoadList())
    insertSorted(window.Available, std::move(entry));
  // Cleared only after a full load; an earlier failure leaves the previous pending numbers.
  s.PendingStandards.clear();
  return true;
}

bool AddStdCheck(int16_t number, AddStandardsModel& window) {
  StandardState& s = standardState();
  if (StandardIsInRun(number) || isPending(number))
    return failWarning(QStringLiteral("Standard number ") + signBlank(number) +
                           QStringLiteral(" is already in the run"),
                       kCheck);
  // Zeroed slots still count. With 46 run standards and 2 pending, one of them removed, the sum is
  // 48, so a further add is refused.
  if (static_cast<int>(s.RunStandards.size() + s.PendingStandards.size()) >= MaxRunStandards)
    return failWarning(tooManyInRunText(), kCheck);
  if (StandardGetRow(number) == 0) return failWarning(notFoundText(number), kCheck);
  s.PendingStandards.push_back(number);
  return AddStdAddToList(number, window);
}

bool AddStdAdd(AddStandardsModel& window) {
  // The selection is walked in list order, whatever order it was made in;
  // the numbers are taken first because each check adds to the other list.
  std::vector<int16_t> chosen;
  // Indices in AvailableSelected beyond the list are never matched.
  for (size_t i = 0; i < window.Available.size(); ++i)
    if (std::find(window.AvailableSelected.begin(), window.AvailableSelected.end(),
                  static_cast<int>(i)) != window.AvailableSelected.end())
      chosen.push_back(window.Available[i].Data);
  // Stops at the first refusal; numbers checked before it stay pending and listed.
  for (int16_t number : chosen)
    if (!AddStdCheck(number, window)) return false;
  return true;
}

bool AddStdRemove(AddStandardsModel& window) {
  const int selected = window.CurrentSelected;
  // No usable selection is not a failure: nothing changes and true is returned.
  if (window.Current.empty() || selected < 0 || selected >= static_cast<int>(window.Current.size()))
    return true;
  StandardState& s = standardState();
  const int16_t number = window.Current[static_cast<size_t>(selected)].Data;
  window.Current.erase(window.Current.begin() + selected);
  window.CurrentSelected = -1;
  if (isPending(number)) {
    // The slot stays counted until the window closes.
    for (int16_t& slot : s.PendingStandards)
      if (slot == number) slot = 0;
    return true;
  }
  // A run standard leaves the run at once; the others are appended again in
  // their order, taking name and description afresh from the index.
  std::vector<int16_t> kept;
  for (const StandardEntry& e : s.RunStandards)
    if (e.Number != number) kept.push_back(e.Number);
  InitStandard();
  for (int16_t n : kept)
    if (!AddStdSaveStd(n)) return false;
  return true;
}

bool AddStdSave() {
  // Zero slots are removed standards and are skipped. A failure leaves the standards before it
  // already in the run.
  for (int16_t number : standardState().PendingStandards)
    if (number > 0 && !AddStdSaveStd(number)) return false;
  return true;
}

bool AddStdCancel() {
  // The run is rebuilt from the snapshot, so additions and removals made in the window are dropped
  // and names are taken afresh from the current index.
  const std::vector<int16_t> saved = standardState().SavedRunStandards;
  InitStandard();
  for (int16_t number : saved)
    if (!AddStdSaveStd(number)) return false;
  return true;
}

}  // namespace zalto
