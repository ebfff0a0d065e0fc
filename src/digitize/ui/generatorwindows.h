#pragma once
// The generators' parameter windows, opened modally by the Digitize Sample
// Positions window once the sample is checked: Rectangular Grid Parameters
// (FormGRID), Polygon Grid Parameters (FormGRIDP) with Load Existing Polygon
// Boundary Data (FormGRID2), Linear Traverse Parameters (FormTRAVERSE) and
// Digitize Cluster (of Random Points) (FormCLUSTER).
//
// Each window shows and edits the generators' remembered values
// (generatorState()); OK checks them and closes, and the Digitize window then
// stores the points. "Preview" runs the same generation without storing and
// shows its points on the position plot, numbered in visiting order, over
// the sample's points (grey) and the outline. Entering a text box selects its
// text; F1 opens the window's help topic.
//
// Controls (object names): TextXStart, TextYStart, TextZStart, TextXStop,
// TextYStop, TextZStop, CommandUpdateStart, CommandUpdateStop, LabelXDistance,
// LabelYDistance, LabelXMicrons, LabelYMicrons, LabelDistance, LabelMicrons,
// TextXStep, TextYStep, LabelXPoints, LabelYPoints, LabelTotalPoints,
// GridBoundary, CommandAddBoundary, CommandPlotBoundary, CommandTest,
// CommandLoad, OptionAveragedZ, OptionPlaneFitZ, CommandCalculate,
// TextReport, ListBoundary, OptionPoints, OptionStep, TextPoints, TextStep,
// LabelFraction, LabelMicronsRemaining, LabelStoredSpacing,
// CommandStageMap, TextMinimumDistance,
// CheckSaveBoundary, TextBoundaryPoints, OptionRound, TextDiameter,
// OptionSquare, TextWidth, CommandPreview, CommandOK, CommandCancel.

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "digitize/generators.h"
#include "digitize/positionplot.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zalto {

// What the windows share: the help key and F1, the text selection on entry,
// the Preview / OK / Cancel row, and the preview plot.
class GeneratorWindow : public QDialog {
  Q_OBJECT
 public:
  GeneratorWindow(const QString& form, const QString& caption, int16_t row, QWidget* parent);

  QPushButton* previewButton() const { return m_preview; }
  QPushButton* okButton() const { return m_ok; }
  // The plot the last Preview showed (also while it is open).
  const std::optional<PositionPlotData>& lastPreview() const { return m_lastPreview; }
  // Preview shows its plot modally; tests turn that off.
  void setShowPreview(bool show) { m_showPreview = show; }

  void preview();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // Text boxes whose whole text is selected on entry.
  QLineEdit* textBox(const QString& name);
  // The buttons row; withPreview adds "Preview".
  QLayout* buttonRow(bool withPreview);
  // Rows 0 to 2 of grid: the X, Y and Z start and stop boxes; row 3: Update
  // Start and Update Stop, which fill them (and w) from the stage. Every edit
  // of a box calls recompute.
  void addStartStopRows(QGridLayout* grid, std::array<QLineEdit*, 3>& start,
                        std::array<QLineEdit*, 3>& stop, float& w,
                        const std::function<void()>& recompute);
  // Checks and keeps the values as OK does; false after a warning.
  virtual bool save() = 0;
  virtual Generator generator() const = 0;
  // The outline drawn with a preview.
  virtual std::vector<PlotPoint> previewOutline() const { return {}; }
  void accept() override;

  int16_t m_row = 0;

 private:
  QPushButton* m_preview = nullptr;
  QPushButton* m_ok = nullptr;
  bool m_showPreview = true;
  bool m_centred = false;
  std::optional<PositionPlotData> m_lastPreview;
};

class RectangularGridWindow final : public GeneratorWindow {
  Q_OBJECT
 public:
  explicit RectangularGridWindow(int16_t row, QWidget* parent = nullptr);
  // DigitizeLoadGrid (1): both corners at the stage position, the remembered
  // steps.
  void load();
  void recompute();

 protected:
  bool save() override;
  Generator generator() const override { return Generator::RectangularGrid; }

 private:
  void stepLeft(QLineEdit* box);
  std::array<QLineEdit*, 3> m_start{};
  std::array<QLineEdit*, 3> m_stop{};
  QLineEdit* m_stepX = nullptr;
  QLineEdit* m_stepY = nullptr;
  QLabel* m_distanceX = nullptr;
  QLabel* m_distanceY = nullptr;
  QLabel* m_micronsX = nullptr;
  QLabel* m_micronsY = nullptr;
  QLabel* m_pointsX = nullptr;
  QLabel* m_pointsY = nullptr;
  QLabel* m_total = nullptr;
  float m_w = 0.0f;
  bool m_checkingStep = false;
};

class PolygonGridWindow final : public GeneratorWindow {
  Q_OBJECT
 public:
  explicit PolygonGridWindow(int16_t row, QWidget* parent = nullptr);
  // DigitizeLoadGrid (2): an empty boundary, the Z option and steps.
  void load();
  void addBoundaryPoint();
  void testBoundary();
  void loadBoundary();
  void plotBoundary();
  void calculate();
  // Redraws the boundary grid from the boundary.
  void renderBoundary();

  QTableWidget* boundaryGrid() const { return m_grid; }
  QString report() const;

  // The window is modal, yet the operator drives the stage to each corner:
  // the stage map (Stage Map, or a map already open) is shown over it as a
  // window of its own so it takes clicks while this one waits, and is handed
  // back when it closes. Installed by the stage map's folder; openNew false
  // only takes over a map already open.
  static std::function<void(QDialog* window, bool openNew)>& stageMapOpener();

 protected:
  bool save() override;
  void showEvent(QShowEvent* event) override;
  Generator generator() const override { return Generator::PolygonGrid; }
  std::vector<PlotPoint> previewOutline() const override;

 private:
  void cellEdited(int row, int column);
  void recompute();
  void stepLeft(QLineEdit* box);
  QTableWidget* m_grid = nullptr;
  QRadioButton* m_averaged = nullptr;
  QRadioButton* m_plane = nullptr;
  QLineEdit* m_stepX = nullptr;
  QLineEdit* m_stepY = nullptr;
  QLabel* m_pointsX = nullptr;
  QLabel* m_pointsY = nullptr;
  QLabel* m_total = nullptr;
  QPlainTextEdit* m_report = nullptr;
  QPushButton* m_test = nullptr;
  bool m_rendering = false;
  bool m_checkingStep = false;
};

// "Load Existing Polygon Boundary Data": the samples that have a boundary;
// OK loads the selected one's into the polygon boundary.
class LoadBoundaryWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit LoadBoundaryWindow(QWidget* parent = nullptr);
  // False (after the message) when the list cannot be read.
  [[nodiscard]] bool load();
  QListWidget* list() const { return m_list; }
  void accept() override;

 private:
  QListWidget* m_list = nullptr;
};

class TraverseWindow final : public GeneratorWindow {
  Q_OBJECT
 public:
  explicit TraverseWindow(int16_t row, QWidget* parent = nullptr);
  // DigitizeLoadTraverse: both ends at the stage position, the remembered
  // count, step and mode.
  void load();
  void recompute();

 protected:
  bool save() override;
  Generator generator() const override { return Generator::Traverse; }

 private:
  TraverseParameters fromBoxes() const;
  std::array<QLineEdit*, 3> m_start{};
  std::array<QLineEdit*, 3> m_stop{};
  float m_w = 0.0f;
  QLabel* m_distance = nullptr;
  QLabel* m_microns = nullptr;
  QRadioButton* m_usePoints = nullptr;
  QRadioButton* m_useStep = nullptr;
  QLineEdit* m_points = nullptr;
  QLineEdit* m_step = nullptr;
  QLabel* m_fraction = nullptr;
  QLabel* m_remaining = nullptr;
  QLabel* m_spacing = nullptr;
  bool m_rendering = false;
};

class ClusterWindow final : public GeneratorWindow {
  Q_OBJECT
 public:
  explicit ClusterWindow(int16_t row, QWidget* parent = nullptr);
  void load();

 protected:
  bool save() override;
  Generator generator() const override { return Generator::Cluster; }
  std::vector<PlotPoint> previewOutline() const override;

 private:
  ClusterParameters fromBoxes() const;
  QLineEdit* m_points = nullptr;
  QLineEdit* m_distance = nullptr;
  QCheckBox* m_saveBoundary = nullptr;
  QLineEdit* m_boundaryPoints = nullptr;
  QRadioButton* m_round = nullptr;
  QRadioButton* m_square = nullptr;
  QLineEdit* m_diameter = nullptr;
  QLineEdit* m_width = nullptr;
};

// Opens the generator's window modally; true when OK closed it.
bool showGeneratorWindow(Generator generator, int16_t row, QWidget* parent);

}  // namespace zalto
