#pragma once
// Shared helpers: comparisons, look-ups over lists, waits, text and path
// helpers and the reserved-name check.

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

#include "base/eventpump.h"

namespace zalto {

// Relative difference below tolerance (see the definition for a == 0).
bool MiscDifferenceIsSmall(float a, float b, float tolerance);

// Look-ups over 1-based lists held as 0-based containers (entry i is at i-1).
// All return 0 when nothing matches.
int IPOS1(int count, const QString& text, const QStringList& list);
int IPOS2(int count, int number, std::span<const int> list);
int IPOS3(int count, float number, std::span<const float> list);

bool MiscStringsAreSame(const QString& a, const QString& b);

[[nodiscard]] bool MiscReplaceString(QString& text, const QString& find,
                                     const QString& replacement);
[[nodiscard]] bool MiscParseStringToString(QString& text, QString& token);

// Paths: "/" is the separator; "\" is accepted too, for names that come from
// files written on other systems.
QString MiscGetFileNameOnly(const QString& path);
QString MiscGetPathOnly(const QString& path);
QString MiscGetPathOnly2(const QString& path);
QString MiscGetFileNameNoExtension(const QString& name);
// kind 0 = any, 1 = standard database allowed, 2 = user database allowed.
[[nodiscard]] bool MiscCheckName(int kind, const QString& path);

// Waits that keep the windows alive. MiscDelay measures from start, a point on
// the monotonic clock; CancelFlag ends it early with false.
[[nodiscard]] bool MiscDelay(double seconds, TimePoint start);
[[nodiscard]] bool MiscDelay2(int count);
void MiscDoEvents(int count);

}  // namespace zalto
