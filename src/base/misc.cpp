/*
 * Small helpers over text, lists, paths and waits, with no state of their own. Text comparisons
 * trim blanks and ignore case. The IPOS look-ups scan at most count entries and give a 1-based
 * position. The path helpers all split at the last slash or backslash that lastSeparator finds.
 * The waits run the shared event pump from the seams and poll CancelFlag. Rejected input goes
 * through failWarning, and its result is returned.
 */
#include "base/misc.h"

#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"

namespace zalto {

namespace {

// Blanks at both ends are ignored and case is not compared, so " Fe" matches "fe ".
bool sameTrimmedNoCase(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// Index of the last "/" or "\" in path, -1 when there is none.
qsizetype lastSeparator(const QString& path) {
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    if (isSeparator(path.at(i))) return i;
  }
  return -1;
}

}  // namespace

// The difference is relative to a, or to b when a is zero, so the test is not symmetric; two zeros
// count as equal. Example: a=2, b=2.1 and tolerance 0.1 give 0.1/2 = 0.05, which is below 0.1, so
// the result is true.
bool MiscDifferenceIsSmall(float a, float b, float tolerance) {
  const float difference = std::fabs(a - b);
  if (a != 0.0f) return difference / std::fabs(a) < tolerance;
  if (b == 0.0f) return true;
  return difference / std::fabs(b) < tolerance;
}

int IPOS1(int count, const QString& text, const QStringList& list) {
  // A negative count runs no pass, and a count beyond the list is clamped to its size. A match at
  // index 0 returns 1, which leaves 0 free to mean "not found".
  const qsizetype n = std::min<qsizetype>(count, list.size());
  for (qsizetype i = 0; i < n; ++i) {
    if (sameTrimmedNoCase(list.at(i), text)) return static_cast<int>(i + 1);
  }
  return 0;
}

int IPOS2(int count, int number, std::span<const int> list) {
  // std::max keeps a negative count from wrapping to a huge unsigned size.
  const std::size_t n = std::min<std::size_t>(std::max(count, 0), list.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (list[i] == number) return static_cast<int>(i + 1);
  }
  return 0;
}

int IPOS3(int count, float number, std::span<const float> list) {
  const std::size_t n = std::min<std::size_t>(std::max(count, 0), list.size());
  for (std::size_t i = 0; i < n; ++i) {
    // This is exact float equality: -0.0f equals 0.0f, and NaN never matches.
    if (list[i] == number) return static_cast<int>(i + 1);
  }
  return 0;
}

bool MiscStringsAreSame(const QString& a, const QString& b) { return sameTrimmedNoCase(a, b); }

bool MiscReplaceString(QString& text, const QString& find, const QString& replacement) {
  // An empty text, or a replacement equal to find, needs no work and counts as success.
  if (text.isEmpty() || find == replacement) return true;
  // Only same-length replacements are done, so the text keeps its length.
  if (find.size() != replacement.size())
    return failWarning(QStringLiteral("Strings are different length"),
                       QStringLiteral("MiscReplaceString"));
  text.replace(find, replacement);
  return true;
}

// Takes the first blank-delimited word off text. It lowercases the word and strips one leading and
// one trailing double quote. Example: "  \"Fe\" 12 " gives the token fe and leaves " 12" in text.
bool MiscParseStringToString(QString& text, QString& token) {
  text = text.trimmed();
  if (text.isEmpty())
    return failWarning(QStringLiteral("Empty string"), QStringLiteral("MiscParseStringToString"));

  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  QString word = blank < 0 ? text : text.left(blank);
  text = blank < 0 ? QString() : text.mid(blank);

  word = word.trimmed().toLower();
  if (word.startsWith(QLatin1Char('"'))) word.remove(0, 1);
  if (word.endsWith(QLatin1Char('"'))) word.chop(1);
  token = word;
  return true;
}

// With no separator, lastSeparator gives -1, so the whole path is the name.
QString MiscGetFileNameOnly(const QString& path) { return path.mid(lastSeparator(path) + 1); }

// The trailing separator is kept: "a/b.txt" gives "a/", and a bare name gives empty text.
QString MiscGetPathOnly(const QString& path) { return path.left(lastSeparator(path) + 1); }

QString MiscGetPathOnly2(const QString& path) {
  const qsizetype sep = lastSeparator(path);
  // A file in the root keeps "/" as its folder: an empty folder would mean
  // the current directory instead.
  if (sep == 0) return path.left(1);
  // The separator is dropped: "a/b.txt" gives "a". When there is no separator, -1 is clamped to 0
  // and the result is empty.
  return path.left(std::max<qsizetype>(sep, 0));
}

QString MiscGetFileNameNoExtension(const QString& name) {
  // Cuts at the first dot, so "run.1.dat" gives "run". A name with a leading dot or with no dot
  // stays whole.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot > 0) return name.left(dot);
  return name;
}

bool MiscCheckName(int kind, const QString& path) {
  // The data files of the suite, and the file-name stems of its programs
  // (this one, the suite's name, and the sibling programs that share the
  // application directory: acquisition, calculation, matrix correction,
  // plotting and imaging) so that no file of theirs is overwritten.
  static const QLatin1StringView reserved[] = {
      QLatin1StringView("SETUP.MDB"),    QLatin1StringView("POSITION.MDB"),
      QLatin1StringView("XRAY.MDB"),     QLatin1StringView("TEMP.MDB"),
      QLatin1StringView("QUORVINA."),    QLatin1StringView("ZALTO."),
      QLatin1StringView("ABSORB.DAT"),   QLatin1StringView("ELEMENTS.DAT"),
      QLatin1StringView("CRYSTALS.DAT"), QLatin1StringView("MOTORS.DAT"),
      QLatin1StringView("SCALERS.DAT"),  QLatin1StringView("XLINE.DAT"),
      QLatin1StringView("XEDGE.DAT"),    QLatin1StringView("XFLUR.DAT"),
      QLatin1StringView("EMPMAC.DAT"),   QLatin1StringView("EMPAPF.DAT"),
      QLatin1StringView("EMPFAC.DAT"),   QLatin1StringView("EMPPHA.DAT"),
      QLatin1StringView("QVACQ."),       QLatin1StringView("QVCALC."),
      QLatin1StringView("QVMATRIX."),    QLatin1StringView("QVPLOT."),
      QLatin1StringView("QVIMAGE."),
  };

  // This is a case-sensitive substring test over the whole path, so a reserved name in any part of
  // it refuses the path.
  bool refused = std::any_of(std::begin(reserved), std::end(reserved),
                             [&](QLatin1StringView r) { return path.contains(r); });
  // STANDARD.MDB is refused unless kind is 1, and USER.MDB unless kind is 2.
  if (kind != 1 && path.contains(QLatin1StringView("STANDARD.MDB"))) refused = true;
  if (kind != 2 && path.contains(QLatin1StringView("USER.MDB"))) refused = true;
  if (!refused) return true;
  return failWarning(QStringLiteral("Filename ") + path +
                         QStringLiteral(" is a reserved filename, please select another filename"),
                     QStringLiteral("MiscCheckName"));
}

// Zero or negative seconds return true at once, without checking CancelFlag. Time spent since
// start shortens the wait.
bool MiscDelay(double seconds, TimePoint start) {
  if (seconds <= 0.0) return true;
  EventPump& pump = thePump();
  const TimePoint deadline = start + secondsToDuration(seconds);
  BusyPointer busy(theOperator());
  // Each pass sleeps in the pump until an event arrives or the deadline
  // passes, so the wait costs no processor time while nothing happens.
  for (;;) {
    // The flag is checked before the clock, so a cancel still returns false once the deadline has
    // passed.
    if (runFlags().CancelFlag) return false;
    if (pump.now() >= deadline) return true;
    pump.waitForEvents(deadline);
  }
}

// Each pass pumps pending events once and then checks CancelFlag. A count of 0 or less returns
// true, and nothing measures time.
bool MiscDelay2(int count) {
  EventPump& pump = thePump();
  BusyPointer busy(theOperator());
  for (int i = 0; i < count; ++i) {
    pump.processEvents();
    if (runFlags().CancelFlag) return false;
  }
  return true;
}

// Pumps count times and never looks at CancelFlag.
void MiscDoEvents(int count) {
  EventPump& pump = thePump();
  for (int i = 0; i < count; ++i) pump.processEvents();
}

}  // namespace zalto
