#pragma once
// The sample list and the point grid as the Position Database and Automate
// windows show them: made the same way, drawn from the same model, and read
// back into it (selections only; values are never read back from text).

#include <QAbstractItemView>
#include <array>
#include <vector>

#include "positiondb/samplewindow.h"

class QLabel;
class QListWidget;
class QTableWidget;
class QWidget;

namespace zalto {

// ListDigitize: fixed-pitch, so the right-aligned numbers line up. The
// widget keeps the model's order (the model sorts by text), so its rows are
// the model's indices.
QListWidget* makeSampleList(QWidget* parent, QAbstractItemView::SelectionMode mode);
// GridDigitize: the seven columns of equal width, whole rows selected.
QTableWidget* makePointGrid(QWidget* parent, QAbstractItemView::SelectionMode mode);

// The four labels under the grid: conditions, sample setup, file setup,
// multiple setups (LabelConditions, LabelSetups, LabelFileSetups,
// LabelMultipleSetups).
using SampleLabels = std::array<QLabel*, 4>;
SampleLabels makeSampleLabels(QWidget* parent);

void renderSampleList(QListWidget* widget, const SampleListModel& list);
void renderSampleLabels(const SampleLabels& labels, const SampleWindowModel& window);
void renderPointGrid(QTableWidget* widget, const PointGridModel& grid);

// The widgets' selections into the model.
void readSampleListSelection(const QListWidget* widget, SampleListModel& list);
// Selected grid rows, ascending.
std::vector<int> selectedGridRows(const QTableWidget* widget);
void readPointGridSelection(const QTableWidget* widget, PointGridModel& grid);

}  // namespace zalto
