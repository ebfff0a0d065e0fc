#pragma once
// The Edit Position Sample window (FormPOSEDIT): one sample's name,
// description, fiducial set, beam deflection, setups and conditions. The
// boxes are filled from PositionEditLoad and handed as typed to
// PositionEditSave, which checks them and writes the sample.

#include <QDialog>

#include "positiondb/sampleform.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace zalto {

class EditSampleDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit EditSampleDialog(const PositionSample& sample, QWidget* parent = nullptr);

  // The boxes as typed.
  EditSampleForm form() const;
  // The sample as last written (as loaded until OK succeeds).
  const PositionSample& sample() const { return m_sample; }

  // "OK": PositionEditSave; the window closes only when it succeeded.
  void save();
  // "Browse": an acquisition data file, whose setups fill the sample setup
  // list; the number typed before stays in the box.
  void browse();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill(const EditSampleForm& form);

  PositionSample m_sample;

  QLineEdit* m_row = nullptr;
  QLineEdit* m_type = nullptr;
  QLineEdit* m_number = nullptr;
  QLineEdit* m_name = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QComboBox* m_fiducialSet = nullptr;
  QLineEdit* m_beamCenter[4] = {};
  QLineEdit* m_magnification = nullptr;
  QComboBox* m_setupNumber = nullptr;
  QLineEdit* m_multipleSetups = nullptr;
  QLineEdit* m_setupFileName = nullptr;
  QPushButton* m_browse = nullptr;
  QLineEdit* m_fileSetupNumber = nullptr;
  QLineEdit* m_takeOff = nullptr;
  QLineEdit* m_kiloVolts = nullptr;
  QLineEdit* m_beamCurrent = nullptr;
  QLineEdit* m_beamSize = nullptr;
  QRadioButton* m_useConditions = nullptr;
  QRadioButton* m_useColumnString = nullptr;
  QLineEdit* m_columnString = nullptr;
};

// Shows the window modally for sample; true when it was saved, with sample
// then holding what was written.
bool editPositionSample(PositionSample& sample, QWidget* parent);

}  // namespace zalto
