#pragma once
// The suite's standards: the standard index read from STANDARD.MDB (read
// only; another program of the suite maintains it) and the standards in the
// run, a short list kept in memory only, built in the Add Standards to Run
// window or by confirming samples.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace zalto {

inline constexpr int MaxStandardIndex = 1000;
inline constexpr int MaxRunStandards = 48;

struct StandardEntry {
  int16_t Number = 0;
  QString Name;
  QString Description;
};

struct StandardState {
  // STANDARD.MDB in the application directory once first needed.
  QString StandardDatabasePath;
  // The standard database's standards in stored order (at most 1000).
  std::vector<StandardEntry> StandardIndex;
  // The standards in the run, in the order they were added (at most 48).
  std::vector<StandardEntry> RunStandards;
  // The Add Standards to Run window's working lists: the run's numbers when
  // the window was prepared (Cancel restores them), and the standards added
  // in the window and not yet saved (a removed one holds 0; the count stays).
  std::vector<int16_t> SavedRunStandards;
  std::vector<int16_t> PendingStandards;
};

StandardState& standardState();
void resetStandardState();

void InitStandardIndex();
void InitStandard();
// Reads the standard database into the index.
[[nodiscard]] bool StandardGetMDBIndex();
// 1-based position of number in the index; 0 when absent.
int StandardGetRow(int16_t number);
// "@@@@" number, a space, the name, of index entry row (1-based).
QString StandardGetString(int row);
// Whether number is a standard of the run.
bool StandardIsInRun(int16_t number);
// Appends a standard of the index to the run (no duplicate check).
[[nodiscard]] bool AddStdSaveStd(int16_t number);

// One line of a standard list: text and item data (the standard number).
struct StandardListEntry {
  QString Text;
  int16_t Data = 0;
};

// The Add Standards to Run window's model: the available list (sorted by
// text, several may be selected) and the current list (the run's standards,
// then the pending ones; one may be selected).
struct AddStandardsModel {
  std::vector<StandardListEntry> Available;
  std::vector<int> AvailableSelected;  // indices into Available
  std::vector<StandardListEntry> Current;
  int CurrentSelected = -1;
};

[[nodiscard]] bool AddStdLoad(AddStandardsModel& window);
[[nodiscard]] bool AddStdAddToList(int16_t number, AddStandardsModel& window);
[[nodiscard]] bool AddStdCheck(int16_t number, AddStandardsModel& window);
[[nodiscard]] bool AddStdAdd(AddStandardsModel& window);
[[nodiscard]] bool AddStdRemove(AddStandardsModel& window);
[[nodiscard]] bool AddStdSave();
[[nodiscard]] bool AddStdCancel();
// Every index entry numbered above 0, in index order (item data the number).
std::vector<StandardListEntry> StandardLoadList();
// The Digitize window's standard list: each run standard as "@@@@" number, a
// space, the name, with its 1-based position in the run as item data.
std::vector<StandardListEntry> StandardRunList();

}  // namespace zalto
