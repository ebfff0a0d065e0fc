#pragma once
// The two fiducial windows: "Select Fiducial Set" (FormFIDUSELE), the list of
// the position database's fiducial sets with New, View, Modify, Confirm and
// Delete, and the modal "Modify Fiducial Positions" (FormFIDUCONF), where the
// operator types or updates the three marks of a set.
//
// Controls (object names).
//  Select Fiducial Set: FrameFiducialSets with LabelExplain0, LabelExplain1
//  and ListFiducialSets; CommandNew, CommandView, CommandModify,
//  CommandConfirm, CommandDelete; CommandOK (default), CommandCancel.
//  Modify Fiducial Positions: FrameFiducial (its title is the form's
//  caption) with TextDescription, LabelPoint0..2, TextX0..2, TextY0..2,
//  TextZ0..2, TextW0..2, CommandUpdate0..2; CommandStage; CommandOK
//  (default), CommandCancel.
//
// The workflows live in transform/fiducial.h and reach these windows through
// FiducialWindows, which installFiducialWindows registers.

#include <QDialog>
#include <array>
#include <optional>
#include <vector>

#include "fiducial/fiducial.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zalto {

class ModifyFiducialDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows form (not owned; it must outlive the dialog). On an accepted OK the
  // form holds what FiducialSaveConfirm accepted.
  explicit ModifyFiducialDialog(FiducialForm& form, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadBoxes();
  void readBoxes();
  void updateClicked(int row);
  void okClicked();

  FiducialForm& m_form;
  QGroupBox* m_frame = nullptr;
  QLineEdit* m_description = nullptr;
  std::array<std::array<QLineEdit*, 4>, 3> m_boxes{};
  std::array<QPushButton*, 3> m_update{};
  QPushButton* m_stage = nullptr;
};

class SelectFiducialSetDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SelectFiducialSetDialog(QWidget* parent = nullptr);
  ~SelectFiducialSetDialog() override;

  // What FiducialWindows forwards while this window is open.
  void setSetList(const std::vector<FiducialSetEntry>& entries, int selected);
  std::optional<int16_t> selectedSet() const;

 private:
  void okClicked();

  QListWidget* m_list = nullptr;
};

// Registers the windows as FiducialWindows; the Select Fiducial Set window
// does so itself, the import of position files needs it before FiducialLoad.
void installFiducialWindows();

// The Automate window's "Fiducials": refreshes the list (FiducialUpdateSets,
// which selects the current set) and shows the Select Fiducial Set window
// modally. true when closed with OK.
bool showSelectFiducialSetWindow(QWidget* parent = nullptr);

}  // namespace zalto
