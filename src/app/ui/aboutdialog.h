#pragma once
// The About window (FormABOUT).

#include <QDialog>

namespace zalto {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  // "Program ZALTO v.  6.09", an empty line, "32 Bit for Windows NT", then
  // the acknowledgement and support lines.
  static QString programText();
};

}  // namespace zalto
