/*
 * Turns a stored position sample into the Edit Position Sample form's text fields, and checks and
 * writes the edited form back. It also lists the setups of an acquisition data file for the form's
 * setup list. PositionEditLoad and PositionEditSave are used as a pair. Load fills the form from a
 * PositionSample. Save checks each field in turn, builds an edited copy of that same sample,
 * stores it through PositionEditSample, and then copies it back into the caller's sample.
 */
#include "positiondb/sampleform.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

#include "base/failure.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "config/motorlayout.h"
#include "instrument/lookups.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/dbrows.h"

namespace zalto {

namespace {

using db::Connection;
using db::Outcome;
using db::Statement;
using dbrows::queryInteger;

// Upper bound for the setup number, so that the int16_t cast when saving cannot overflow.
constexpr int MaxInt16 = std::numeric_limits<int16_t>::max();

QString str(const char* text) { return QString::fromLatin1(text); }

QString sb(long long value) { return signBlank(value); }

}  // namespace

std::optional<std::vector<SetupEntry>> PositionEditGetSetupNumbers(const QString& file) {
  // A file that fails the version check for the acquisition kind gives no list at all, rather than
  // an empty one.
  if (!FileInfoGetVersion(file, QString::fromLatin1(KindAcquisition))) return std::nullopt;
  std::vector<SetupEntry> entries;
  if (!db::runRead(file, QStringLiteral("PositionEditGetSetupNumbers"), [&](Connection& db) {
        db.mustPrepare("SELECT SetupRowOrder, SetupRowDescription FROM SamSetup ORDER BY rowid")
            .forEachRow([&](Statement& r) {
              const int16_t n = r.int16("SetupRowOrder");
              // Data holds the raw SetupRowOrder; Text puts that number before the trimmed
              // description. Entries keep the table's rowid order.
              entries.push_back(
                  {plainForm(n) + QLatin1Char(' ') + r.text("SetupRowDescription").trimmed(), n});
            });
        return Outcome::success();
      }))
    return std::nullopt;
  return entries;
}

EditSampleForm PositionEditLoad(const PositionSample& sample) {
  EditSampleForm form;
  form.FiducialSet = sample.FiducialSet;
  form.KiloVolts = storedValueText(sample.KiloVolts);
  form.TakeOff = storedValueText(sample.TakeOff);
  form.BeamCurrent = storedValueText(sample.BeamCurrent);
  form.BeamSize = storedValueText(sample.BeamSize);
  // Any nonzero method ticks the box. Saving writes back only 1 or 0, so another nonzero method
  // becomes 1 once saved.
  form.UseColumnConditionString = sample.ColumnConditionMethod != 0;
  form.ColumnConditionString = sample.ColumnConditionString;
  form.SetupNumberText = plainForm(sample.SetupNumber);
  form.FileSetupName = sample.FileSetupName;
  form.FileSetupNumber = plainForm(sample.FileSetupNumber);
  form.Magnification = storedValueText(sample.Magnification);
  for (int k = 0; k < 4; ++k)
    form.BeamCenter[static_cast<size_t>(k)] =
        storedValueText(sample.BeamCenter[static_cast<size_t>(k)]);
  form.Name = sample.Name;
  form.Description = sample.Description;
  return form;
}

bool PositionEditSave(const EditSampleForm& form, PositionSample& sample) {
  const QString title = QStringLiteral("PositionEditSave");
  const QString file = PositionDatabasePath();

  // A fiducial set of 0 means none and skips the lookup. Otherwise a refusal makes runRead fail,
  // so the save stops here.
  if (form.FiducialSet != 0) {
    if (!db::runRead(file, title, [&](Connection& db) {
          if (!queryInteger(db, "SELECT FidSetNumber FROM Fiducial WHERE FidSetNumber = ?1 LIMIT 1",
                            {form.FiducialSet}))
            return Outcome::refusal(QStringLiteral("Fiducial set number ") + sb(form.FiducialSet) +
                                    QStringLiteral(" was not found in ") + file);
          return Outcome::success();
        }))
      return false;
  }
  if (!typedInRange(form.KiloVolts, 1.0f, 50.0f))
    return failWarning(form.KiloVolts + QStringLiteral(" kilovolts is out of range!"), title);
  if (!typedInRange(form.TakeOff, 1.0f, 90.0f))
    return failWarning(form.TakeOff + QStringLiteral(" takeoff is out of range!"), title);
  if (!typedInRange(form.BeamCurrent, 0.01f, 1000.0f))
    return failWarning(QStringLiteral("Beam current is out of range!"), title);
  if (!typedInRange(form.BeamSize, 0.0f, 500.0f))
    return failWarning(QStringLiteral("Beam size is out of range!"), title);
  if (form.UseColumnConditionString && form.ColumnConditionString.trimmed().isEmpty())
    return failWarning(QStringLiteral("Column condition string is blank"), title);

  // A chosen list entry takes precedence over the typed setup number text.
  std::optional<float> setup;
  if (form.SelectedSetup)
    setup = static_cast<float>(*form.SelectedSetup);
  else
    setup = typedNumber(form.SetupNumberText);
  // The setup number must be whole and within 0 to 32767. For example, "12.5" fails the trunc test
  // and "-1" fails the lower bound.
  if (!setup || *setup < 0.0f || *setup > static_cast<float>(MaxInt16) ||
      *setup != std::trunc(*setup))
    return failWarning(QStringLiteral("Setup number is invalid for this run"), title);
  const QString fileSetupName = form.FileSetupName.trimmed();
  // A blank name is accepted and means no file setup. Otherwise the trimmed name must be an
  // existing file.
  if (!fileSetupName.isEmpty() && !QFileInfo(fileSetupName).isFile())
    return failWarning(QStringLiteral("File setup name does not exist"), title);
  const std::optional<float> fileSetupNumber = typedNumber(form.FileSetupNumber);
  // Like the setup number, this must be whole, but its bound is 0 to 2000.
  if (!fileSetupNumber || *fileSetupNumber < 0.0f || *fileSetupNumber > 2000.0f ||
      *fileSetupNumber != std::trunc(*fileSetupNumber))
    return failWarning(QStringLiteral("File setup number is out of range"), title);
  if (!typedInRange(form.Magnification, 10.0f, 10000.0f))
    return failWarning(QStringLiteral("Magnification is out of range!"), title);

  // Starts from the stored centre, so a Z that is skipped keeps its stored value.
  std::array<float, 4> center = sample.BeamCenter;
  const MotorLayout layout = MotorLayout::current();
  const char* axisNames[] = {"X", "Y", "Z", "W"};
  for (int k = 0; k < 4; ++k) {
    // Z is taken from its box only on a stage with a Z motor; W is checked
    // only on a stage with a W motor.
    if (k == 2 && !layout.hasAxis(Axis::Z)) continue;
    const std::optional<float> v = typedNumber(form.BeamCenter[static_cast<size_t>(k)]);
    // X and Y are bounds-checked from stage 2 up, Z from stage 3, W from stage 4. On a stage of 3,
    // for example, W only has to parse as a number.
    const bool checked = k < 2 ? layout.Stage >= 2 : layout.Stage >= k + 1;
    const bool inBounds = v && (!checked || MiscMotorInBounds(layout.stageMotorAt(k), *v));
    if (!inBounds)
      return failWarning(QStringLiteral("Beam Center ") + str(axisNames[k]) +
                             QStringLiteral(" position is out of range!"),
                         title);
    center[static_cast<size_t>(k)] = *v;
  }

  // Edits a copy so the caller's sample stays unchanged if the write fails.
  PositionSample edited = sample;
  edited.FiducialSet = form.FiducialSet;
  // These dereferences rely on the range checks above having accepted the same texts.
  edited.KiloVolts = *typedNumber(form.KiloVolts);
  edited.TakeOff = *typedNumber(form.TakeOff);
  edited.BeamCurrent = *typedNumber(form.BeamCurrent);
  edited.BeamSize = *typedNumber(form.BeamSize);
  edited.ColumnConditionMethod = form.UseColumnConditionString ? 1 : 0;
  edited.ColumnConditionString = form.ColumnConditionString;
  edited.SetupNumber = static_cast<int16_t>(*setup);
  edited.FileSetupName = fileSetupName;
  edited.FileSetupNumber = static_cast<int16_t>(*fileSetupNumber);
  edited.Magnification = *typedNumber(form.Magnification);
  edited.BeamCenter = center;
  edited.Name = form.Name;
  edited.Description = form.Description;
  if (!PositionEditSample(sample.Row, edited)) return false;
  // The caller's sample takes the edited values only after the database write succeeds.
  sample = std::move(edited);
  positionState().AutomateWindowRefresh = true;
  return true;
}

}  // namespace zalto
