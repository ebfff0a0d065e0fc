#pragma once
// The Digitize Sample Positions window (FormDIGITIZE), the Automate
// window's companion: the sample type, the run's standards, the name and
// description of a new unknown or wavescan, the grain number and AutoFocus
// given to new points, and "Random Point". It renders a DigitizeModel and
// works on the Automate window's model through digitize/digitize.h; what it
// shows is never read back as data.
//
// Controls (object names): OptionStandard, OptionUnknown, OptionWavescan,
// ListStandard, TextSampleName, TextSampleDescription, LabelFiducialSetup,
// LabelGrain, CommandIncrementGrain, CheckAutoFocus, CommandNewSample
// (default), CommandRandomPoint, CommandRectangularGrid, CommandPolygonGrid,
// CommandLinearTraverse, CommandCluster, CommandDigitizeImage,
// CommandPositions, CommandStage. "Digitize Image" opens the Image window
// when an image interface is present, "Stage" the stage map when a holder
// picture is configured and the program installed the map's opener.
// program: its button stays disabled.
//
// The four generator buttons check the sample, ask before appending to one
// that has points, open the generator's parameter window and, on its OK,
// store the points with the Automate window hidden.

#include <QDialog>
#include <array>
#include <functional>

#include "digitize/digitize.h"
#include "digitize/generators.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace zalto {

class DigitizeWindow final : public QDialog {
  Q_OBJECT
 public:
  // automate is the Automate window's model; automateChanged redraws that
  // window after a procedure changed it.
  DigitizeWindow(SampleWindowModel& automate, std::function<void()> automateChanged,
                 QWidget* parent = nullptr);

  // DigitizeLoad, then everything drawn.
  void load();
  void chooseType(int16_t type);
  void standardClicked();
  void newSample();
  void randomPoint();
  void incrementGrain();
  // "Digitize Image": the Image window, modal.
  void digitizeImage();
  // "Rectangular Grid", "Polygon Grid", "Linear Traverse", "Digitize Cluster".
  void generate(Generator generator);

  // What "Stage" does: the stage map window, which lives in a folder above
  // this one; installed at start. Without it, or without a stage picture,
  // the button stays disabled.
  static std::function<void(QWidget*)>& stageMapOpener();
  // What "Positions" does: the Position Database window, which lives in a
  // folder this one does not include.
  void setPositionsAction(std::function<void()> show) { m_showPositions = std::move(show); }
  // Opens a generator's window; true when its OK closed it. Tests replace it.
  using GeneratorWindowOpener = std::function<bool(Generator, int16_t row, QWidget* parent)>;
  void setGeneratorWindowOpener(GeneratorWindowOpener open) { m_openGenerator = std::move(open); }

  DigitizeModel& model() { return m_model; }
  void render();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void changed();

  SampleWindowModel& m_automate;
  std::function<void()> m_automateChanged;
  std::function<void()> m_showPositions;
  GeneratorWindowOpener m_openGenerator;
  DigitizeModel m_model;
  bool m_rendering = false;
  std::array<QRadioButton*, 3> m_types{};
  QListWidget* m_standards = nullptr;
  QLineEdit* m_name = nullptr;
  QLineEdit* m_description = nullptr;
  QLabel* m_label = nullptr;
  QLabel* m_grain = nullptr;
  QCheckBox* m_autoFocus = nullptr;
  QPushButton* m_newSample = nullptr;
  QPushButton* m_polygonGrid = nullptr;
};

}  // namespace zalto
