/*
 * Builds the modal About dialog: an icon beside the framed program text, a framed warranty note
 * below it, and a centred OK button that accepts the dialog. programText joins the name and
 * version with CR LF breaks. The constructor turns those breaks into plain line feeds for the
 * label, and programText's own result keeps CR LF.
 */
#include "app/ui/aboutdialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/appdir.h"
#include "base/numberforms.h"
#include "base/ui/windowhelpers.h"

namespace zalto {

QString AboutDialog::programText() {
  return QStringLiteral("Program ") + ProgramExeName + QStringLiteral(" v. ") +
         signBlank(ProgramVersion) +
         QStringLiteral(
             "\r\n\r\n32 Bit for Windows NT\r\n\r\n"
             "Stage control and automation for the Quorvina microprobe suite.\r\n"
             "Built with Qt, SQLite, Eigen and xraylib; thanks to the operators who "
             "tested it on their instruments.\r\n\r\n"
             "Support: contact your laboratory's instrument manager, or the Quorvina "
             "support desk.");
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormABOUT"));
  setProperty("helpKey", QStringLiteral("FormABOUT"));
  setWindowTitle(QStringLiteral("About ZALTO"));
  setModal(true);
  MiscLoadIcon(*this);

  auto* icon = new QLabel(this);
  // The icon that MiscLoadIcon set on the dialog, drawn at 48 by 48 pixels.
  icon->setPixmap(windowIcon().pixmap(48, 48));

  auto* frame = new QGroupBox(this);
  auto* text = new QLabel(
      QString(programText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), frame);
  text->setObjectName(QStringLiteral("LabelProgram"));
  text->setWordWrap(true);
  (new QVBoxLayout(frame))->addWidget(text);

  auto* warrantyFrame = new QGroupBox(this);
  auto* warranty = new QLabel(
      QStringLiteral("This program is provided as is, without warranty of any kind, express or "
                     "implied. The operator remains responsible for the safe use of the "
                     "instrument it controls."),
      warrantyFrame);
  warranty->setObjectName(QStringLiteral("LabelWarranty"));
  warranty->setWordWrap(true);
  (new QVBoxLayout(warrantyFrame))->addWidget(warranty);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("CommandOK"));
  // As the default button, OK is pressed by Enter anywhere in the dialog.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(frame, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(warrantyFrame);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  setMinimumWidth(420);
}

}  // namespace zalto
