// InitINI: every key of QUORVINA.INI as one descriptor (section, name, type,
// default, valid values, reaction, message, condition, field), read in table
// order, plus hooks for the few keys whose rules go beyond a range.

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <variant>

#include "base/appdir.h"
#include "base/failure.h"
#include "base/inifile.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "config/filenames.h"
#include "config/settingsreader.h"

namespace zalto {

namespace {

// The title of every error and warning box this reader shows.
const QString Title = QStringLiteral("InitINI");

// Boolean keys are read as integers; storeNumber turns any nonzero value into true.
enum class Kind { Integer, Boolean, Real, Text };

// What an invalid value causes: the default after the box, the end of the
// start-up after it, or, without a box, the field left at 0.
enum class Reaction { Default, End, Ignored };

// Declared ahead because Hook takes a Reading. A Field is a pointer to the Settings member a key
// fills, or std::monostate for keys whose own rule stores the value.
struct Reading;
using Condition = bool (*)(const Settings&);
using Hook = bool (*)(Reading&);
using RealDefault = float (*)(const Settings&);
using Field = std::variant<std::monostate, int16_t Settings::*, int32_t Settings::*,
                           bool Settings::*, float Settings::*, QString Settings::*>;

// One key of the file, built by Table's methods. The readers below use only the parts its kind
// needs, so a text key's integer fields stay at their defaults.
struct Key {
  // Section and name are kept as bare pointers, so they must outlive the table: literals, or the
  // bytes kept by phaKeys.
  const char* section = nullptr;
  const char* name = nullptr;
  Kind kind = Kind::Integer;
  Field field;

  // Also the default of a Boolean key, where true is stored as -1.
  long long integerDefault = 0;
  float realDefault = 0.0f;
  // Called at read time with the settings filled so far, so it may only use keys placed earlier in
  // the table. FaradayCountTime's default, for one, asks for the interface, whose key comes
  // earlier in Hardware.
  RealDefault realDefaultOf = nullptr;  // a default that depends on keys read before
  const char* textDefault = "";

  // Valid values: a closed range, or a set, or text rules.
  bool ranged = false;
  // Inclusive bounds, used only while ranged is set and integerSet is empty.
  long long integerLow = 0, integerHigh = 0;
  float realLow = 0.0f, realHigh = 0.0f;  // compared in single precision
  // When not empty, this set is the only test and the range is ignored.
  std::vector<long long> integerSet;
  QStringList textSet;  // exact, case-sensitive
  // 0 means no limit; lengths are counted in QString characters.
  int minLength = 0, maxLength = 0;
  // The value is trimmed and lowered before the check, and that form is what the field keeps.
  bool lowerCaseTrimmed = false;

  // What follows when the check fails; keys without a check never reach it.
  Reaction reaction = Reaction::Default;
  // The start of the warning. The file path is appended to it, hence the trailing "in " in every
  // message.
  const char* message = "";

  Condition readIf = nullptr;   // read only when true; otherwise 0 or empty
  Condition checkIf = nullptr;  // valid values checked only when true
  Hook after = nullptr;         // runs after the value is stored
  Hook custom = nullptr;        // reads the key itself
  // The default a new file gets for a key read by its own rule; none when
  // the key is best left out of a new file.
  const char* customDefault = nullptr;

  // A key skipped this way is not read at all: its field is cleared and its after hook does not
  // run.
  Key& when(Condition c) {
    readIf = c;
    return *this;
  }
  // The key is always read; only the check waits on the condition, which is judged on the settings
  // read so far.
  Key& checkedWhen(Condition c) {
    checkIf = c;
    return *this;
  }
  Key& then(Hook h) {
    after = h;
    return *this;
  }
  // Makes the set the only test, so NumberOfStageMotors = 1 fails although it lies within 0 to 4.
  Key& oneOf(std::vector<long long> values) {
    integerSet = std::move(values);
    ranged = false;
    return *this;
  }
};

// What every rule and hook works with: the parsed file, its path for messages, and the settings
// being filled, which are written as each key is read.
struct Reading {
  const IniFile& ini;
  QString path;
  Settings& s;

  // "Default kilovolts out of range in " becomes that text followed by the file path.
  QString message(const char* text) const { return QString::fromLatin1(text) + path; }
  // The warning's result is dropped; the caller alone decides whether to go on.
  void warn(const QString& text) const { (void)failWarning(text, Title); }
};

// Values beyond the float range are made infinite rather than cast, so the range test in readKey
// refuses them; a value above FLT_MAX fails any ranged real.
float toSingle(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// ---- the value rules, shared by the table and the hooks ----

// An integer key: missing or empty gives the default; a value beyond the
// field's width is an unexpected error.
std::optional<long long> readInteger(const Reading& r, const char* section, const char* name,
                                     long long fallback, bool wide) {
  const auto v = r.ini.value(QLatin1String(section), QLatin1String(name));
  // A missing or empty value takes the fallback, which is then held to the field's width like any
  // value read.
  const long long value = (!v || v->isEmpty()) ? fallback : leadingInteger(*v);
  const long long low = wide ? std::numeric_limits<int32_t>::min() : -32768;
  const long long high = wide ? std::numeric_limits<int32_t>::max() : 32767;
  // Only width is checked here, not the valid range. 40000 for a 16-bit key is an Overflow error
  // and stops the whole read, while 50 for a key valid from 6 to 32 is left to readKey.
  if (value < low || value > high) {
    (void)failError(
        QStringLiteral("Overflow reading ") + QLatin1String(name) + QStringLiteral(" in ") + r.path,
        Title);
    return std::nullopt;
  }
  return value;
}

// A real key: missing gives the default; present and empty gives the value
// before the read, which at start-up is 0.
float readReal(const Reading& r, const char* section, const char* name, float fallback) {
  // Only a missing key gives the fallback. An empty KiloVolts gives 0, fails 1 to 100, and after a
  // warning becomes 15.
  const auto v = r.ini.value(QLatin1String(section), QLatin1String(name));
  if (!v) return fallback;
  // Text beyond IniFile::MaxTextLength is cut off before the number is parsed.
  const QString text = v->left(IniFile::MaxTextLength);
  return text.isEmpty() ? 0.0f : toSingle(leadingNumber(text));
}

// A text key: missing gives the default; present and empty stays empty.
QString readText(const Reading& r, const char* section, const char* name, const QString& fallback) {
  return r.ini.text(QLatin1String(section), QLatin1String(name), fallback);
}

// ---- one descriptor ----

void clearField(const Key& k, Settings& s) {
  // Custom keys hold no member and are skipped; any other member is value-initialised to 0, false,
  // 0.0 or an empty string.
  std::visit(
      [&s](auto member) {
        using M = decltype(member);
        if constexpr (!std::is_same_v<M, std::monostate>) {
          using T = std::remove_reference_t<decltype(s.*member)>;
          s.*member = T{};
        }
      },
      k.field);
}

// Float and text members are not touched here. The casts cannot lose digits because readInteger
// already held the value to the field's width, and a bool takes -1 and 1 alike as true.
void storeNumber(const Key& k, Settings& s, long long value) {
  if (auto p = std::get_if<int16_t Settings::*>(&k.field)) s.** p = static_cast<int16_t>(value);
  if (auto p = std::get_if<int32_t Settings::*>(&k.field)) s.** p = static_cast<int32_t>(value);
  if (auto p = std::get_if<bool Settings::*>(&k.field)) s.** p = value != 0;
}

// The set is tried first; without a set, an unranged key accepts every value.
bool integerValid(const Key& k, long long value) {
  if (!k.integerSet.empty())
    return std::find(k.integerSet.begin(), k.integerSet.end(), value) != k.integerSet.end();
  return !k.ranged || (value >= k.integerLow && value <= k.integerHigh);
}

// textSet is matched exactly and case-sensitively, so "n" is not a valid Parity.
bool textValid(const Key& k, const QString& value) {
  if (!k.textSet.isEmpty() && !k.textSet.contains(value)) return false;
  if (k.minLength > 0 && value.size() < k.minLength) return false;
  if (k.maxLength > 0 && value.size() > k.maxLength) return false;
  return true;
}

// Booleans and plain texts have nothing here, so readKey never checks them, whatever checkIf says.
bool hasCheck(const Key& k) {
  return k.ranged || !k.integerSet.empty() || !k.textSet.isEmpty() || k.minLength > 0 ||
         k.maxLength > 0;
}

// A custom rule bypasses readIf, checks and after hooks, and a false readIf clears the field and
// skips the rest. The after hook runs unless the key was skipped, overflowed, or ended the read.
bool readKey(const Key& k, Reading& r) {
  if (k.custom) return k.custom(r);
  Settings& s = r.s;
  if (k.readIf && !k.readIf(s)) {
    clearField(k, s);
    return true;
  }
  // Decided before the read, from the settings as they now stand, so a checkIf can look only at
  // keys read earlier.
  const bool check = hasCheck(k) && (!k.checkIf || k.checkIf(s));

  switch (k.kind) {
    case Kind::Integer:
    case Kind::Boolean: {
      const bool wide = std::holds_alternative<int32_t Settings::*>(k.field);
      const auto value = readInteger(r, k.section, k.name, k.integerDefault, wide);
      if (!value) return false;
      // Stored before the check so the field holds the file's value when it is valid; an invalid
      // one is replaced just below.
      storeNumber(k, s, *value);
      if (check && !integerValid(k, *value)) {
        // Ignored keys take 0 with no warning: RotationMotorIndexNumber = -5 becomes 0.
        if (k.reaction == Reaction::Ignored) {
          storeNumber(k, s, 0);
        } else {
          r.warn(r.message(k.message));
          // End stops the whole file: readKeys returns false, and the keys after this one keep
          // whatever they held.
          if (k.reaction == Reaction::End) return false;
          storeNumber(k, s, k.integerDefault);
        }
      }
      break;
    }
    case Kind::Real: {
      // Every Real key in the table is built by real or unchecked with a float member, so this get
      // finds it.
      float& field = s.*std::get<float Settings::*>(k.field);
      // The fallback is computed once here and reused when the value fails, so both come from the
      // same earlier settings.
      const float fallback = k.realDefaultOf ? k.realDefaultOf(s) : k.realDefault;
      field = readReal(r, k.section, k.name, fallback);
      // NaN cannot come from the leading-number rule; infinity fails here.
      if (check && !(field >= k.realLow && field <= k.realHigh)) {
        r.warn(r.message(k.message));
        if (k.reaction == Reaction::End) return false;
        field = fallback;
      }
      break;
    }
    case Kind::Text: {
      QString& field = s.*std::get<QString Settings::*>(k.field);
      const QString fallback = QString::fromLatin1(k.textDefault);
      field = readText(r, k.section, k.name, fallback);
      // " BiPolar5 " becomes "bipolar5" and passes ImageInterfaceADRange's set.
      if (k.lowerCaseTrimmed) field = field.trimmed().toLower();
      if (check && !textValid(k, field)) {
        r.warn(r.message(k.message));
        if (k.reaction == Reaction::End) return false;
        // The fallback is the key's textDefault, not the value held before the read.
        field = fallback;
      }
      break;
    }
  }
  // A hook's false ends the read just as an End reaction would.
  return !k.after || k.after(r);
}

// ---- the hooks ----

bool afterPeakCenterRule(Reading& r) {
  if (r.s.PeakCenterMethod >= 2 && !r.s.ROMPeakingPresent) {
    r.warn(
        r.message("ROM Peaking was specified as the default peak center method, however ROM "
                  "Peaking is not available in "));
    r.s.PeakCenterMethod = 1;
  }
  return true;
}

bool afterMaxMenuFileArray(Reading& r) {
  // The field keeps one more than the file's value, after the range check: the default 4 is stored
  // as 5, and the highest allowed value, 12, as 13.
  ++r.s.MaxMenuFileArray;
  return true;
}

bool afterStageBacklash(Reading& r) {
  // Every entry of SampleTypeStageBacklash is set to the StageBacklashFlag just read.
  r.s.SampleTypeStageBacklash.fill(r.s.StageBacklashFlag);
  return true;
}

bool afterStageMotors(Reading& r) {
  Settings& s = r.s;
  const int t = s.NumberOfTunableSpecs;
  // Motor numbers follow the tunable spectrometers, read just before: with 3 tunable ones, X to W
  // are motors 4 to 7, as MotorLayout::stageMotor numbers them.
  s.XMotor = int16_t(t + 1);
  s.YMotor = int16_t(t + 2);
  s.ZMotor = int16_t(t + 3);
  s.WMotor = int16_t(t + 4);
  const int spectrometers = s.NumberOfFixedSpecs + s.NumberOfTunableSpecs;
  // Missing spectrometers or stage motors are only logged. More than nine in all, such as 6
  // tunable plus 4 fixed, is refused even though each count is within its own range.
  if (spectrometers < 1)
    IOWriteLog(QStringLiteral("Warning- No spectrometers defined in ") + r.path);
  if (s.NumberOfStageMotors < 1)
    IOWriteLog(QStringLiteral("Warning- No stage motors defined in ") + r.path);
  if (spectrometers > 9)
    return failWarning(r.message("Too many total spectrometers defined in "), Title);
  return true;
}

bool readUserDataDirectory(Reading& r) {
  // The fallback is the application directory with "UserData" appended directly to it.
  const QString fallback = shellState().ApplicationDirectory + QStringLiteral("UserData");
  QString dir = readText(r, "Software", "UserDataDirectory", fallback).trimmed();
  // A blank value, like a missing one, falls back to the UserData directory.
  if (dir.isEmpty()) dir = fallback;
  // The rest of the program appends "/" + name; the root keeps its one "/".
  if (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
    dir.chop(1);
  // After the chop, "/data/user/" is "/data/user". The path must name an existing directory, else
  // the warning's result is returned and nothing is stored.
  if (!QFileInfo(dir).isDir())
    return failWarning(
        QStringLiteral("User Data Directory ") + dir + QStringLiteral(" is invalid in ") + r.path,
        Title);
  r.s.UserDataDirectory = dir;
  return true;
}

// Also listed as this key's default by settingsKeyDefaults, through customDefault.
constexpr const char* kCounterTimerDeviceDefault = "IOMapper0";

bool readCounterTimerDeviceName(Reading& r) {
  const QString text =
      readText(r, "Hardware", "CounterTimerDeviceName", QLatin1String(kCounterTimerDeviceDefault));
  // The whole value must have 1 to 128 characters before it is split.
  if (text.isEmpty() || text.size() > 128)
    return failWarning(r.message("Counter-Timer device name is empty or too long in "), Title);
  // The list starts as MaxCounterTimerDevices empty names for the parser to fill; the field is set
  // only when parsing succeeds.
  QStringList names(MaxCounterTimerDevices);
  if (!InitParseStringToString(text, MaxCounterTimerDevices, names)) return false;
  r.s.CounterTimerDeviceName = names;
  return true;
}

bool afterHandShaking(Reading& r) {
  // Serial keys come last in the table, so the interface type from Hardware is already known when
  // HandShaking is judged.
  if (r.s.interfaceIs(Interface::Tracor) && r.s.HandShaking != 0)
    return failWarning(r.message("TRACOR interface requires no serial port handshaking in "),
                       Title);
  return true;
}

bool isStagePictureName(const QString& name) {
  // The extension may appear anywhere in the name and in any case, so "stage.wmf" passes.
  return name.contains(QLatin1String(".WMF"), Qt::CaseInsensitive);
}

// A picture must sit in the application directory itself: no directory part
// and no parent reference.
bool namesADirectory(const QString& name) {
  return name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) ||
         name == QLatin1String("..");
}

bool readStageBitMaps(Reading& r) {
  Settings& s = r.s;
  // All five lists are emptied first, so a count of 0 leaves them empty rather than holding values
  // from an earlier read.
  s.StageBitMapFile.clear();
  s.StageBitMapXmin.clear();
  s.StageBitMapXmax.clear();
  s.StageBitMapYmin.clear();
  s.StageBitMapYmax.clear();
  // StageBitMapCount is read by an earlier key of the same section.
  const int count = s.StageBitMapCount;
  if (count <= 0) return true;

  // The file list has no default, so with a positive count a missing or blank list is refused.
  const QString files = readText(r, "Standards", "StageBitMapFile", QString());
  if (files.trimmed().isEmpty())
    return failWarning(r.message("Stage Bit Map File string is empty in "), Title);
  // Starts with count empty entries that InitParseStringToString fills.
  QStringList names(count);
  if (!InitParseStringToString(files, count, names)) return false;

  const QString appDir = shellState().ApplicationDirectory;
  // Each name must be a .WMF name, carry no directory part, and exist as a file directly in the
  // application directory. The first failure is reported through failWarning and its result
  // returned.
  for (const QString& name : names) {
    const QString where = quotedExcerpt(name) + QStringLiteral(" in ") + r.path;
    if (!isStagePictureName(name))
      return failWarning(QStringLiteral("Stage Bit Map File ") + where +
                             QStringLiteral(" is not a Windows MetaFile (.WMF)"),
                         Title);
    if (namesADirectory(name))
      return failWarning(
          QStringLiteral("Stage Bit Map File string ") + where +
              QStringLiteral(", specifies a full path. Please move the file to the ") + appDir +
              QStringLiteral(" directory and edit the INI entry so that only the actual file "
                             "name is specified."),
          Title);
    if (!QFileInfo(appDir + name).isFile())
      return failWarning(
          QStringLiteral("Stage Bit Map File ") + where + QStringLiteral(" was not found"), Title);
  }

  // Pairs each coordinate key with the list it fills, so one loop reads all four.
  const struct {
    const char* key;
    std::vector<float>* list;
  } coordinates[] = {{"StageBitMapXmin", &s.StageBitMapXmin},
                     {"StageBitMapXmax", &s.StageBitMapXmax},
                     {"StageBitMapYmin", &s.StageBitMapYmin},
                     {"StageBitMapYmax", &s.StageBitMapYmax}};
  for (const auto& c : coordinates) {
    // Each list is sized to count and starts at 0.0 before the parser fills it; a missing key is
    // read as the text "0.0".
    std::vector<float> values(size_t(count), 0.0f);
    const QString text = readText(r, "Standards", c.key, QStringLiteral("0.0"));
    if (!InitParseStringToReal(text, count, values)) return false;
    *c.list = std::move(values);
  }
  // The names are stored only once every name and all four lists have been read.
  s.StageBitMapFile = names;

  for (int i = 0; i < count; ++i) {
    // A picture whose X or Y extent is zero is refused: Xmin 0 and Xmax 0 for the second picture
    // reports "Stage Bit Map 2", counting pictures from 1.
    if (s.StageBitMapXmin[size_t(i)] == s.StageBitMapXmax[size_t(i)] ||
        s.StageBitMapYmin[size_t(i)] == s.StageBitMapYmax[size_t(i)])
      return failWarning(QStringLiteral("Stage Bit Map ") + signBlank(i + 1) +
                             QStringLiteral(" X or Y min and max values are equal for ") +
                             quotedExcerpt(names[i]) + QStringLiteral(" in ") + r.path,
                         Title);
  }
  return true;
}

bool readStandardPositionFiles(Reading& r) {
  for (int n = 1; n <= NumberOfStandardPositionFiles; ++n) {
    // Builds the keys STDPOS1, STDPOS2 and so on; key n goes to index n - 1, and a missing key
    // leaves it empty.
    const QByteArray key = "STDPOS" + QByteArray::number(n);
    r.s.STDPOS[size_t(n - 1)] = readText(r, "Standards", key.constData(), QString());
  }
  return true;
}

// ---- the table ----

class Table {
 public:
  // Sets the section stamped on every key added after it. The pointer is kept, so it must be a
  // string that outlives the table.
  void section(const char* name) { m_section = name; }

  // Every builder returns a reference into keys, which the next push_back may move. Set fields on
  // it, or chain when, checkedWhen, then and oneOf, before adding another key.
  Key& integer(const char* name, int16_t Settings::*field, long long def, long long low,
               long long high, Reaction reaction, const char* message) {
    Key& k = add(name, Kind::Integer, field);
    k.integerDefault = def;
    k.ranged = true;
    k.integerLow = low;
    k.integerHigh = high;
    k.reaction = reaction;
    k.message = message;
    return k;
  }
  // The same for a 32-bit member, which also widens readInteger's overflow limit to the int32_t
  // range.
  Key& integer32(const char* name, int32_t Settings::*field, long long def, long long low,
                 long long high, Reaction reaction, const char* message) {
    Key& k = add(name, Kind::Integer, field);
    k.integerDefault = def;
    k.ranged = true;
    k.integerLow = low;
    k.integerHigh = high;
    k.reaction = reaction;
    k.message = message;
    return k;
  }
  // No range or set, so any integer passes; a true default is kept as -1 and listed that way by
  // settingsKeyDefaults.
  Key& boolean(const char* name, bool Settings::*field, bool def) {
    Key& k = add(name, Kind::Boolean, field);
    k.integerDefault = def ? -1 : 0;
    return k;
  }
  Key& real(const char* name, float Settings::*field, float def, float low, float high,
            Reaction reaction, const char* message) {
    Key& k = add(name, Kind::Real, field);
    k.realDefault = def;
    k.ranged = true;
    k.realLow = low;
    k.realHigh = high;
    k.reaction = reaction;
    k.message = message;
    return k;
  }
  // A real with no valid range: whatever the file gives is stored.
  Key& unchecked(const char* name, float Settings::*field, float def) {
    Key& k = add(name, Kind::Real, field);
    k.realDefault = def;
    return k;
  }
  // A text with no check: whatever the file gives, or the default when the key is missing, is
  // stored.
  Key& text(const char* name, QString Settings::*field, const char* def) {
    Key& k = add(name, Kind::Text, field);
    k.textDefault = def;
    return k;
  }
  // Adds a length limit; with End, a value that is too long ends the read.
  Key& text(const char* name, QString Settings::*field, const char* def, int maxLength,
            Reaction reaction, const char* message) {
    Key& k = text(name, field, def);
    k.maxLength = maxLength;
    k.reaction = reaction;
    k.message = message;
    return k;
  }
  // A text that must not be blank: the value after trimming has a character.
  Key& required(const char* name, QString Settings::*field, const char* message) {
    // The default is empty, so a missing key fails the check just as an empty value does.
    Key& k = text(name, field, "");
    k.minLength = 1;
    k.reaction = Reaction::End;
    k.message = message;
    return k;
  }
  Key& custom(const char* name, Hook hook) {
    // The descriptor only fixes the key's place in the table order; its hook reads, checks and
    // stores the value.
    Key& k = add(name, Kind::Text, std::monostate{});
    k.custom = hook;
    return k;
  }

  // Filled by the builders and moved out by keyTable once all sections are added.
  std::vector<Key> keys;

 private:
  // Copies the current section into the new key; its other fields keep Key's defaults until the
  // builder sets them.
  Key& add(const char* name, Kind kind, Field field) {
    Key k;
    k.section = m_section;
    k.name = name;
    k.kind = kind;
    k.field = field;
    keys.push_back(std::move(k));
    return keys.back();
  }
  const char* m_section = "";
};

// Short names for the two reactions the table spells most often.
constexpr Reaction Default = Reaction::Default;
constexpr Reaction End = Reaction::End;
using S = Settings;

// Plain functions, because Condition is a function pointer; each tests one interface type.
bool interfaceIs1(const Settings& s) { return s.interfaceIs(Interface::Korvex); }
bool interfaceIs2(const Settings& s) { return s.interfaceIs(Interface::JeolSocket); }
bool interfaceIs6(const Settings& s) { return s.interfaceIs(Interface::SX50); }
bool interfaceIs7(const Settings& s) { return s.interfaceIs(Interface::JeolRlogin); }

// Table order is read order: a hook, condition or computed default may look only at keys added
// before its own.
void generalKeys(Table& t) {
  t.section("General");
  t.real("KiloVolts", &S::KiloVolts, 15.0f, 1.0f, 100.0f, Default,
         "Default kilovolts out of range in ");
  t.real("Takeoff", &S::Takeoff, 40.0f, 1.0f, 90.0f, Default, "Default TakeOff out of range in ");
  t.real("BeamCurrent", &S::BeamCurrent, 30.0f, 0.1f, 1000.0f, Default,
         "Default Beam Current out of range in ");
  t.real("BeamSize", &S::BeamSize, 2.0f, 0.0f, 500.0f, Default,
         "Default Beam Size out of range in ");
  t.real("Magnification", &S::Magnification, 400.0f, 10.0f, 10000.0f, Default,
         "Default Magnification out of range in ");
  t.integer("OxideOrElemental", &S::OxideOrElemental, 2, 1, 2, Default,
            "Default OxideOrElemental Mode out of range in ");
  // The value may still drop from 2 to 1 later, once ROMPeakingPresent is read in Hardware.
  t.integer("PeakCenterMethod", &S::PeakCenterMethod, 1, 0, 2, Default,
            "Default Peak Center Method out of range in ");
  t.boolean("DebugMode", &S::DebugMode, false);
  t.text("UserName", &S::UserName, "User Name");
  t.text("Title", &S::Title, "File Title");
  t.text("Description", &S::Description, "File Description");
  t.text("FileViewer", &S::FileViewer, "NOTEPAD.EXE");
  t.text("CustomLabel1", &S::CustomLabel1, "Department");
  t.text("CustomLabel2", &S::CustomLabel2, "Account #");
  t.text("CustomLabel3", &S::CustomLabel3, "Group");
  t.text("CustomText1", &S::CustomText1, "");
  t.text("CustomText2", &S::CustomText2, "");
  t.text("CustomText3", &S::CustomText3, "");
  t.text("SMTPServerAddress", &S::SMTPServerAddress, "");
  t.text("SMTPAddressFrom", &S::SMTPAddressFrom, "");
  t.text("SMTPAddressTo", &S::SMTPAddressTo, "");
  t.text("UseWavFileAfterAutomationString", &S::UseWavFileAfterAutomationString, "");
}

void softwareKeys(Table& t) {
  t.section("Software");
  t.text("LogWindowFontName", &S::LogWindowFontName, "Courier New");
  t.integer("LogWindowFontSize", &S::LogWindowFontSize, 10, 6, 32, Default,
            "Default LogWindowFontSize out of range in ");
  t.boolean("LogWindowFontBold", &S::LogWindowFontBold, true);
  t.integer("AcquirePositionFontSize", &S::AcquirePositionFontSize, 12, 6, 32, Default,
            "AcquirePositionFontSize out of range in ");
  t.integer("AcquireCountFontSize", &S::AcquireCountFontSize, 12, 6, 32, Default,
            "AcquireCountFontSize out of range in ");
  // Unlike its neighbours, this interval ends the start-up when out of range instead of falling
  // back.
  t.real("LogWindowInterval", &S::LogWindowInterval, 0.5f, 0.1f, 10.0f, End,
         "Log Window Timer Interval out of range in ");
  t.real("RealTimeInterval", &S::RealTimeInterval, 0.2f, 0.1f, 10.0f, Default,
         "Real Time Timer Interval out of range in ");
  t.real("AutomateConfirmDelay", &S::AutomateConfirmDelay, 10.0f, 0.0f, 100.0f, Default,
         "Automate Confirm Delay out of range in ");
  t.boolean("EnterPositionsRelative", &S::EnterPositionsRelative, false);
  t.boolean("UpdatePeakWaveScanPositions", &S::UpdatePeakWaveScanPositions, false);
  // The after hook raises the stored value by one, so the range applies to the file's figure.
  t.integer("MaxMenuFileArray", &S::MaxMenuFileArray, 4, 0, 12, Default,
            "MaxMenuFileArray out of range in ")
      .then(afterMaxMenuFileArray);
  t.boolean("ExtendedFormat", &S::ExtendedFormat, false);
  t.integer("MACTypeFlag", &S::MACTypeFlag, 1, 1, 5, Default, "MAC Type Flag out of range in ");
  t.integer("PositionImportExportFileType", &S::PositionImportExportFileType, 1, 1, 2, Default,
            "Position Import Export File Type out of range in ");
  t.integer("DeadtimeCorrectionType", &S::DeadtimeCorrectionType, 1, 1, 2, Default,
            "Deadtime Correction Type out of range in ");
  t.integer("AutoFocusStyle", &S::AutoFocusStyle, 1, 1, 4, Default,
            "Auto Focus Style out of range in ");
  t.integer("AutoFocusInterval", &S::AutoFocusInterval, 5, 1, 1000, Default,
            "Auto Focus Interval out of range in ");
  t.real("BiasChangeDelay", &S::BiasChangeDelay, 2.0f, 0.0f, 100.0f, Default,
         "Bias Change Delay out of range in ");
  t.boolean("UseEmpiricalPHADefaults", &S::UseEmpiricalPHADefaults, false);
  t.real("KilovoltChangeDelay", &S::KilovoltChangeDelay, 5.0f, 0.0f, 100.0f, Default,
         "Kilovolt Change Delay out of range in ");
  t.real("BeamCurrentChangeDelay", &S::BeamCurrentChangeDelay, 5.0f, 0.0f, 100.0f, Default,
         "Beam Current Change Delay out of range in ");
  t.real("BeamSizeChangeDelay", &S::BeamSizeChangeDelay, 5.0f, 0.0f, 100.0f, Default,
         "Beam Size Change Delay out of range in ");
  // Linux counts as the NT family.
  t.integer32("LogWindowBufferSize", &S::LogWindowBufferSize, 512000, 1000, 10000000, Default,
              "Log Window Buffer Size out of range in ");
  t.integer("CommandPacingInterval", &S::CommandPacingInterval, 0, 0, 100, Default,
            "Command Pacing Interval out of range in ");
  t.boolean("PeakOnAssignedStandards", &S::PeakOnAssignedStandards, false);
  t.boolean("PrintAnalyzedAndSpecifiedOnSameLine", &S::PrintAnalyzedAndSpecifiedOnSameLine, false);
  t.boolean("NoMotorPositionLimitsChecking", &S::NoMotorPositionLimitsChecking, false);
  // Read by readUserDataDirectory, which also requires the directory to exist.
  t.custom("UserDataDirectory", readUserDataDirectory);
  t.boolean("ExtendedMenu", &S::ExtendedMenu, false);
  t.boolean("AutoAnalyze", &S::AutoAnalyze, false);
  t.boolean("StatusAlwaysOnTop", &S::StatusAlwaysOnTop, false);
  t.boolean("FaradayAlwaysOnTop", &S::FaradayAlwaysOnTop, false);
  t.real("ColumnConditionChangeDelay", &S::ColumnConditionChangeDelay, 10.0f, 0.0f, 100.0f, Default,
         "Column Condition Change Delay out of range in ");
  t.integer("SurferOutputVersionNumber", &S::SurferOutputVersionNumber, 6, 6, 7, Default,
            "Surfer Output Version Number out of range in ");
  t.boolean("SelPrintStartDoc", &S::SelPrintStartDoc, true);
  t.boolean("UseMultiplePeakCalibrationOffset", &S::UseMultiplePeakCalibrationOffset, false);
}

void hardwareKeys(Table& t) {
  t.section("Hardware");
  // The interface type is read first in Hardware, so every later condition on the interface, here
  // and in the Faraday and Serial sections, sees the file's value.
  t.integer("InterfaceType", &S::InterfaceType, 0, 0, 8, End, "Interface Type out of range in ");
  t.integer("NumberOfFixedSpecs", &S::NumberOfFixedSpecs, 0, 0, 9, End,
            "Number Of Fixed Spectrometers out of range in ");
  t.integer("NumberOfTunableSpecs", &S::NumberOfTunableSpecs, 0, 0, 6, End,
            "Number Of Tunable Spectrometers out of range in ");
  // Placed after both spectrometer counts so its hook can number the stage motors and check the
  // total.
  t.integer("NumberOfStageMotors", &S::NumberOfStageMotors, 0, 0, 4, End,
            "Number Of Stage Motors out of range in ")
      .oneOf({0, 2, 3, 4})
      .then(afterStageMotors);
  t.boolean("JoyStickPresent", &S::JoyStickPresent, false);
  t.integer("JoyStickType", &S::JoyStickType, 0, 0, 1, Default, "Joystick Type out of range in ");
  t.integer("JoyStickXDeadBand", &S::JoyStickXDeadBand, 2000, 1, 32000, Default,
            "Joystick X Axis Dead Band out of range in ");
  t.integer("JoyStickYDeadBand", &S::JoyStickYDeadBand, 2000, 1, 32000, Default,
            "Joystick Y Axis Dead Band out of range in ");
  t.integer("JoyStickZDeadBand", &S::JoyStickZDeadBand, 2000, 1, 32000, Default,
            "Joystick Z Axis Dead Band out of range in ");
  t.boolean("JoyStickXPolarity", &S::JoyStickXPolarity, false);
  t.boolean("JoyStickYPolarity", &S::JoyStickYPolarity, false);
  t.boolean("JoyStickZPolarity", &S::JoyStickZPolarity, false);
  t.integer("JoyStickXBufferSize", &S::JoyStickXBufferSize, 1000, 1, 32000, Default,
            "Joystick X Axis Buffer Size out of range in ");
  t.integer("JoyStickYBufferSize", &S::JoyStickYBufferSize, 1000, 1, 32000, Default,
            "Joystick Y Axis Buffer Size out of range in ");
  t.integer("JoyStickZBufferSize", &S::JoyStickZBufferSize, 100, 1, 32000, Default,
            "Joystick Z Axis Buffer Size out of range in ");
  // Ignored: a value outside 1 to 32767 silently becomes 0, hence no message.
  t.integer("RotationMotorIndexNumber", &S::RotationMotorIndexNumber, 4, 1, 32767,
            Reaction::Ignored, "");
  t.integer("RotationMotorDirectionType", &S::RotationMotorDirectionType, 0, 0, 1, Default,
            "Rotation Motor Direction Type out of range in ");
  t.boolean("SpecBacklashFlag", &S::SpecBacklashFlag, false);
  t.boolean("StageBacklashFlag", &S::StageBacklashFlag, false).then(afterStageBacklash);
  t.integer("SpecBacklashType", &S::SpecBacklashType, 1, 1, 2, Default,
            "Spectrometer Backlash Type out of range in ");
  t.integer("StageBacklashType", &S::StageBacklashType, 1, 1, 2, Default,
            "Stage Backlash Type out of range in ");

  // Column, detector and connection options.
  t.boolean("FilamentStandbyPresent", &S::FilamentStandbyPresent, false);
  t.integer("FilamentStandbyType", &S::FilamentStandbyType, 0, 0, 1, Default,
            "Filament Standby Type is out of range in ");
  t.boolean("EDSInterfacePresent", &S::EDSInterfacePresent, false);
  t.integer("EDSInterfaceType", &S::EDSInterfaceType, 0, 0, 4, Default,
            "EDS Interface Type is out of range in ");
  t.boolean("EDSThinWindowPresent", &S::EDSThinWindowPresent, false);
  // A captureless lambda converts to the plain Condition pointer; it reads EDSInterfaceType, added
  // above.
  const Condition edsTcp = [](const Settings& s) { return s.EDSInterfaceType == 2; };
  // Read and required only when EDSInterfaceType is 2; otherwise the field is cleared and the key
  // is not read.
  t.required("EDS_IPAddress", &S::EDS_IPAddress, "EDS IP address (TCP/IP interface) is blank in ")
      .when(edsTcp);
  t.required("EDS_ServicePort", &S::EDS_ServicePort,
             "EDS IP service port (TCP/IP interface) is blank in ")
      .when(edsTcp);
  // The WDS and Rlogin keys follow the same pattern under their interface conditions.
  t.required("WDS_IPAddress", &S::WDS_IPAddress, "WDS IP address (TCP/IP interface) is blank in ")
      .when(interfaceIs2);
  t.required("WDS_ServicePort", &S::WDS_ServicePort,
             "WDS IP service port (TCP/IP interface) is blank in ")
      .when(interfaceIs2);
  t.required("Rlogin_IPAddress", &S::Rlogin_IPAddress,
             "Rlogin IP address (Rlogin interface) is blank in ")
      .when(interfaceIs7);
  t.required("Rlogin_Login", &S::Rlogin_Login, "Rlogin IP Login (Rlogin interface) is blank in ")
      .when(interfaceIs7);
  // May be blank: the password box then asks for it. Never echoed anywhere.
  t.text("Rlogin_Password", &S::Rlogin_Password, "").when(interfaceIs7);
  t.boolean("OperatingVoltagePresent", &S::OperatingVoltagePresent, false);
  t.integer("OperatingVoltageType", &S::OperatingVoltageType, 0, 0, 1, Default,
            "Operating Voltage Type is out of range in ");
  t.real("OperatingVoltageTolerance", &S::OperatingVoltageTolerance, 0.002f, 0.0001f, 0.1f, Default,
         "Operating Voltage Tolerance out of range in ");
  t.boolean("BeamCurrentPresent", &S::BeamCurrentPresent, false);
  t.integer("BeamCurrentType", &S::BeamCurrentType, 0, 0, 1, Default,
            "Beam Current Type is out of range in ");
  t.real("BeamCurrentTolerance", &S::BeamCurrentTolerance, 0.02f, 0.0001f, 0.1f, Default,
         "Beam Current Tolerance out of range in ");
  t.boolean("BeamSizePresent", &S::BeamSizePresent, false);
  t.integer("BeamSizeType", &S::BeamSizeType, 0, 0, 1, Default,
            "Beam Size Type is out of range in ");
  t.boolean("MagnificationPresent", &S::MagnificationPresent, false);
  t.integer("MagnificationType", &S::MagnificationType, 0, 0, 1, Default,
            "Magnification Type is out of range in ");
  t.boolean("AutoFocusPresent", &S::AutoFocusPresent, false);
  t.integer("AutoFocusType", &S::AutoFocusType, 0, 0, 1, Default,
            "AutoFocus Type is out of range in ");
  // The peak-method hook sits here because whether ROM peaking is present is first known now.
  t.boolean("ROMPeakingPresent", &S::ROMPeakingPresent, false).then(afterPeakCenterRule);
  t.integer("ROMPeakingType", &S::ROMPeakingType, 0, 0, 1, Default,
            "ROM Peaking Type is out of range in ");
  // Its value feeds the FaradayCountsToCurrentFactor default in the Faraday section.
  t.integer("CounterTimerType", &S::CounterTimerType, 0, -1, 1, End,
            "Counter-Timer Type is out of range in ");
  // The default is set on the returned key so that settingsKeyDefaults can list it.
  t.custom("CounterTimerDeviceName", readCounterTimerDeviceName).customDefault =
      kCounterTimerDeviceDefault;
  t.integer("CounterTimerbeamChannel", &S::CounterTimerbeamChannel, 1, 0, 1, End,
            "Counter-Timer Beam Channel is out of range in ");
  t.boolean("ReadOnlySpecPositions", &S::ReadOnlySpecPositions, false);
  t.boolean("ReadOnlyStagePositions", &S::ReadOnlyStagePositions, false);
  t.boolean("WriteOnlyPHAHardware", &S::WriteOnlyPHAHardware, true);
  t.boolean("StageMotorsAlwaysOn", &S::StageMotorsAlwaysOn, false);
  // Read only for the Korvex interface; with any other, the flag is cleared to false.
  t.boolean("SimulatedDCXController", &S::SimulatedDCXController, false).when(interfaceIs1);

  // SX50 options.
  t.integer("SX50InterfaceBoardType", &S::SX50InterfaceBoardType, 1, 0, 2, End,
            "SX50 Interface Board Type is out of range in ")
      .checkedWhen(interfaceIs6);
  t.text("SX50SEMDeviceName", &S::SX50SEMDeviceName, "IOMapper5", 128, End,
         "SX50 SEM device name is too long in ");
  t.text("SX50WDSDeviceName", &S::SX50WDSDeviceName, "IOMapper6", 128, End,
         "SX50 WDS device name is too long in ");
  t.text("SX50PreAcquireString", &S::SX50PreAcquireString, "", 256, End,
         "SX50 Pre Acquire String is too long in ");
  t.text("SX50PostAcquireString", &S::SX50PostAcquireString, "", 256, End,
         "SX50 Post Acquire String is too long in ");
  t.integer("SX50nPacing", &S::SX50nPacing, 2, 1, 50, End, "SX50 nPacing is out of range in ")
      .checkedWhen(interfaceIs6);
  t.boolean("SX50UseTripleRedundancyMotor", &S::SX50UseTripleRedundancyMotor, false);
  t.boolean("SX50UseTripleRedundancyCounter", &S::SX50UseTripleRedundancyCounter, false);
  t.boolean("SX50UseDriverLocking", &S::SX50UseDriverLocking, false);

  // Remaining options.
  const Condition column = [](const Settings& s) { return s.ColumnConditionPresent; };
  // Must come before the three keys whose when condition reads it.
  t.boolean("ColumnConditionPresent", &S::ColumnConditionPresent, false);
  t.integer("ColumnConditionType", &S::ColumnConditionType, 0, 0, 1, End,
            "Column Condition Type out of range in ")
      .when(column);
  t.integer("ColumnConditionMethod", &S::ColumnConditionMethod, 0, 0, 1, End,
            "Column Condition Method out of range in ")
      .when(column);
  t.text("ColumnConditionString", &S::ColumnConditionString, "hv15", 64, End,
         "Column Condition String is too long in ")
      .when(column);
  t.boolean("ScanRotationPresent", &S::ScanRotationPresent, false);
  t.real("ScanRotation", &S::ScanRotation, 0.0f, 0.0f, 360.0f, Default,
         "Scan Rotation out of range in ");
  t.boolean("DetectorSlitSizePresent", &S::DetectorSlitSizePresent, false);
  // The range 0 to 0 allows only 0.
  t.integer("DetectorSlitSizeType", &S::DetectorSlitSizeType, 0, 0, 0, End,
            "Detector Slit Size Type out of range in ")
      .when([](const Settings& s) { return s.DetectorSlitSizePresent; });
  t.boolean("DetectorSlitPositionPresent", &S::DetectorSlitPositionPresent, false);
  t.integer("DetectorSlitPositionType", &S::DetectorSlitPositionType, 0, 0, 0, End,
            "Detector Slit Position Type out of range in ")
      .when([](const Settings& s) { return s.DetectorSlitPositionPresent; });
  t.boolean("DetectorModePresent", &S::DetectorModePresent, false);
  t.integer("DetectorModeType", &S::DetectorModeType, 0, 0, 0, End,
            "Detector Mode Type out of range in ")
      .when([](const Settings& s) { return s.DetectorModePresent; });
  t.boolean("EdaxStagePresent", &S::EdaxStagePresent, false);
  t.integer("EdaxStageType", &S::EdaxStageType, 0, 0, 0, End, "Edax Stage Type out of range in ")
      .when([](const Settings& s) { return s.EdaxStagePresent; });
  t.boolean("TiltRotationPresent", &S::TiltRotationPresent, false);
  t.integer("TiltRotationType", &S::TiltRotationType, 0, 0, 0, End,
            "Tilt Rotation Type out of range in ")
      .when([](const Settings& s) { return s.TiltRotationPresent; });
  t.boolean("MoveAllStageMotorsHardwarePresent", &S::MoveAllStageMotorsHardwarePresent, false);
  t.text("Jeol8900PreAcquireString", &S::Jeol8900PreAcquireString, "eos_cmd pb off", 64, End,
         "Jeol 8900 Pre Acquire String is too long in ");
  t.text("Jeol8900PostAcquireString", &S::Jeol8900PostAcquireString, "eos_cmd pb on", 64, End,
         "Jeol 8900 Post Acquire String is too long in ");
}

void imageKeys(Table& t) {
  t.section("Image");
  t.boolean("ImageInterfacePresent", &S::ImageInterfacePresent, false);
  t.integer("ImageInterfaceType", &S::ImageInterfaceType, 0, 0, 3, Default,
            "Image Interface Type is out of range in ");
  t.text("ImageInterfaceNameChan1", &S::ImageInterfaceNameChan1, "Not Assigned", 64, End,
         "Image Interface Name Chan1 string is too long in ");
  t.text("ImageInterfaceNameChan2", &S::ImageInterfaceNameChan2, "Not Assigned", 64, End,
         "Image Interface Name Chan2 string is too long in ");
  t.boolean("ImageInterfacePolarityChan1", &S::ImageInterfacePolarityChan1, false);
  t.boolean("ImageInterfacePolarityChan2", &S::ImageInterfacePolarityChan2, false);
  t.real("ImageInterfaceImageIxIy", &S::ImageInterfaceImageIxIy, 1.0f, 0.5f, 10.0f, Default,
         "Image Interface Image Ix/Iy out of range in ");
  t.real("ImageInterfaceCalKeV", &S::ImageInterfaceCalKeV, 15.0f, 5.0f, 50.0f, Default,
         "Image Interface Cal KeV out of range in ");
  t.real("ImageInterfaceCalMag", &S::ImageInterfaceCalMag, 400.0f, 10.0f, 10000.0f, Default,
         "Image Interface Cal Mag out of range in ");
  t.real("ImageInterfaceCalXMicrons", &S::ImageInterfaceCalXMicrons, 300.0f, 10.0f, 10000.0f,
         Default, "Image Interface Cal X Microns out of range in ");
  t.real("ImageInterfaceCalYMicrons", &S::ImageInterfaceCalYMicrons, 200.0f, 10.0f, 10000.0f,
         Default, "Image Interface Cal Y Microns out of range in ");
  // The builder's reference is used at once, before the next key is added. With the End reaction,
  // anything but the two set names, after trimming and lowering, stops the read.
  Key& range = t.text("ImageInterfaceADRange", &S::ImageInterfaceADRange, "bipolar5");
  range.lowerCaseTrimmed = true;
  range.textSet = {QStringLiteral("unipolar5"), QStringLiteral("bipolar5")};
  range.reaction = End;
  range.message = "Image Interface A/D Range String is not unipolar5 or bipolar5 in ";
  t.integer("ImageInterfaceBaseAddress", &S::ImageInterfaceBaseAddress, 576, 512, 1024, Default,
            "Image Interface Base Address is out of range in ");
  // A gain of 3 lies within 1 to 8 but is not in the set, so it gets the warning and then 1.
  t.integer("ImageInterfaceProgrammableGain1", &S::ImageInterfaceProgrammableGain1, 1, 1, 8,
            Default, "Image Interface Programmable Gain1 is out of range in ")
      .oneOf({1, 2, 4, 8});
  t.integer("ImageInterfaceProgrammableGain2", &S::ImageInterfaceProgrammableGain2, 1, 1, 8,
            Default, "Image Interface Programmable Gain2 is out of range in ")
      .oneOf({1, 2, 4, 8});
  t.boolean("ImageInterfaceControlLogic", &S::ImageInterfaceControlLogic, false);
  t.boolean("ImageInterfaceBeamXPolarity", &S::ImageInterfaceBeamXPolarity, false);
  t.boolean("ImageInterfaceBeamYPolarity", &S::ImageInterfaceBeamYPolarity, false);
  t.boolean("ImageInterfaceStageXPolarity", &S::ImageInterfaceStageXPolarity, false);
  t.boolean("ImageInterfaceStageYPolarity", &S::ImageInterfaceStageYPolarity, false);
}

void faradayKeys(Table& t) {
  t.section("Faraday");
  t.boolean("FaradayCupPresent", &S::FaradayCupPresent, false);
  t.integer("FaradayCupType", &S::FaradayCupType, 0, 0, 1, Default,
            "Faraday Cup Type is out of range in ");
  // The default depends on the interface, 5 for Korvex and 1 otherwise, and it is also the
  // fallback after a bad value.
  t.real("FaradayCountTime", &S::FaradayCountTime, 1.0f, 0.1f, 1000.0f, Default,
         "Faraday Count Time out of range in ")
      .realDefaultOf = [](const Settings& s) {
    return s.interfaceIs(Interface::Korvex) ? 5.0f : 1.0f;
  };
  t.real("FaradayWaitInTime", &S::FaradayWaitInTime, 0.5f, 0.0f, 100.0f, Default,
         "Faraday Wait In Time out of range in ");
  t.real("FaradayWaitOutTime", &S::FaradayWaitOutTime, 0.5f, 0.0f, 100.0f, Default,
         "Faraday Wait Out Time out of range in ");
  t.boolean("DefaultBlankBeamFlag", &S::DefaultBlankBeamFlag, true);
  t.boolean("AbsorbedCurrentPresent", &S::AbsorbedCurrentPresent, false);
  t.integer("AbsorbedCurrentType", &S::AbsorbedCurrentType, 0, 0, 1, Default,
            "Absorbed Current Type is out of range in ");
  // The default is 1 for Korvex and 0.1 for any other interface.
  t.real("MinimumFaradayCounts", &S::MinimumFaradayCounts, 0.1f, 0.001f, 1000.0f, Default,
         "Minimum Faraday Counts out of range in ")
      .realDefaultOf = [](const Settings& s) {
    return s.interfaceIs(Interface::Korvex) ? 1.0f : 0.1f;
  };
  t.real("FaradayCountsToCurrentFactor", &S::FaradayCountsToCurrentFactor, 1.0f, 1.0f, 100000.0f,
         Default, "Faraday Counts To Current Factor out of range in ")
      .realDefaultOf = [](const Settings& s) {
    // Needs both the interface and CounterTimerType from Hardware: the default is 100 only for
    // Korvex with counter-timer type 0.
    return s.interfaceIs(Interface::Korvex) && s.CounterTimerType == 0 ? 100.0f : 1.0f;
  };
  t.real("FaradayBeamCurrentSafeThreshold", &S::FaradayBeamCurrentSafeThreshold, 500.0f, 1.0f,
         10000.0f, Default, "Faraday Beam Current Safe Threshold out of range in ");
  t.boolean("FaradayStagePresent", &S::FaradayStagePresent, false);
  // X to W depend on the stage limits, checked once MOTORS.DAT is read.
  t.unchecked("FaradayStagePositionsX", &S::FaradayStagePositionsX, 0.0f);
  t.unchecked("FaradayStagePositionsY", &S::FaradayStagePositionsY, 0.0f);
  t.unchecked("FaradayStagePositionsZ", &S::FaradayStagePositionsZ, 0.0f);
  t.unchecked("FaradayStagePositionsW", &S::FaradayStagePositionsW, 0.0f);
  // Unlike X to W, tilt and rotation have fixed ranges and end the read when outside them.
  t.real("FaradayStagePositionsT", &S::FaradayStagePositionsT, 0.0f, 0.0f, 90.0f, End,
         "Faraday Cup T (tilt) Stage Position out of range in ");
  t.real("FaradayStagePositionsR", &S::FaradayStagePositionsR, 0.0f, 0.0f, 360.0f, End,
         "Faraday Cup R (rotation) Stage Position out of range in ");
}

void countingKeys(Table& t) {
  t.section("Counting");
  t.real("OnPeakCountTime", &S::OnPeakCountTime, 10.0f, 0.01f, 1000.0f, Default,
         "Default On Peak Count Time out of range in ");
  t.real("OffPeakCountTime", &S::OffPeakCountTime, 5.0f, 0.01f, 1000.0f, Default,
         "Default Off Peak Count Time out of range in ");
  t.real("PeakingCountTime", &S::PeakingCountTime, 8.0f, 0.01f, 1000.0f, Default,
         "Default Peaking Count Time out of range in ");
  t.real("WavescanCountTime", &S::WavescanCountTime, 6.0f, 0.01f, 1000.0f, Default,
         "Default Wavescan Count Time out of range in ");
  t.real("QuickscanCountTime", &S::QuickscanCountTime, 0.5f, 0.01f, 1000.0f, Default,
         "Default Quickscan Count Time out of range in ");
}

// One pulse-height analyser group; its device keys only with InterfaceType 1,
// its board and channel counts checked only when the group is present.
struct PhaGroup {
  const char* name;   // Hardware, GainBias, InteDiff, Deadtime
  const char* label;  // as the messages spell it
  const char* deviceDefault;
  // Member pointers let one group description drive the same five keys for each analyser.
  bool S::*present;
  int16_t S::*type;
  QString S::*device;
  int16_t S::*boards;
  int16_t S::*channels;
  // A plain Condition cannot capture the group, so each entry carries its own lambda for
  // checkedWhen.
  Condition isPresent;
};

void phaKeys(Table& t) {
  t.section("PHA");
  static const PhaGroup groups[] = {
      {"Hardware", "Hardware", "IOMapper1", &S::PHAHardwarePresent, &S::PHAHardwareType,
       &S::PHAHardwareDeviceName, &S::PHAHardwareNumberofBoards, &S::PHAHardwareNumberofChannels,
       [](const Settings& s) { return s.PHAHardwarePresent; }},
      {"GainBias", "Gain/Bias", "IOMapper2", &S::PHAGainBiasPresent, &S::PHAGainBiasType,
       &S::PHAGainBiasDeviceName, &S::PHAGainBiasNumberofBoards, &S::PHAGainBiasNumberofChannels,
       [](const Settings& s) { return s.PHAGainBiasPresent; }},
      {"InteDiff", "InteDiff", "IOMapper3", &S::PHAInteDiffPresent, &S::PHAInteDiffType,
       &S::PHAInteDiffDeviceName, &S::PHAInteDiffNumberofBoards, &S::PHAInteDiffNumberofChannels,
       [](const Settings& s) { return s.PHAInteDiffPresent; }},
      {"Deadtime", "Deadtime", "IOMapper4", &S::PHADeadtimePresent, &S::PHADeadtimeType,
       &S::PHADeadtimeDeviceName, &S::PHADeadtimeNumberofBoards, &S::PHADeadtimeNumberofChannels,
       [](const Settings& s) { return s.PHADeadtimePresent; }},
  };
  // The names and messages live as long as the table: keep their bytes.
  static std::vector<QByteArray> texts;
  // Key keeps bare char pointers, but these names are built at run time, so the static vector
  // holds their bytes after phaKeys returns.
  const auto keep = [](const QByteArray& text) {
    texts.push_back(text);
    return texts.back().constData();
  };
  texts.reserve(32);
  // Each group adds the same five keys in the same order; only names, labels, defaults and members
  // differ.
  for (const PhaGroup& g : groups) {
    const QByteArray name(g.name);
    const QByteArray label(g.label);
    // For the GainBias group this gives the key "PHAGainBiasPresent" and messages such as "PHA
    // Gain/Bias Type is out of range in ".
    t.boolean(keep("PHA" + name + "Present"), g.present, false);
    t.integer(keep("PHA" + name + "Type"), g.type, 0, 0, 1, Default,
              keep("PHA " + label + " Type is out of range in "));
    t.text(keep("PHA" + name + "DeviceName"), g.device, g.deviceDefault, 128, End,
           keep("PHA " + label + " device name is too long in "))
        .when(interfaceIs1);
    // The default 0 lies outside 1 to 8, but the check runs only when the group is present, so an
    // absent group keeps 0 without complaint.
    t.integer(keep("PHA" + name + "NumberofBoards"), g.boards, 0, 1, 8, End,
              keep("PHA " + label + " Number of Boards is out of range in "))
        .when(interfaceIs1)
        .checkedWhen(g.isPresent);
    // With a Korvex interface and the group present, 12 channels fails the set and ends the read.
    t.integer(keep("PHA" + name + "NumberofChannels"), g.channels, 0, 8, 16, End,
              keep("PHA " + label + " Number of Channels is out of range (must be 8 or 16) in "))
        .oneOf({8, 16})
        .when(interfaceIs1)
        .checkedWhen(g.isPresent);
  }
  t.real("PHACountTime", &S::PHACountTime, 0.5f, 0.1f, 1000.0f, Default,
         "Default PHA Count Time out of range in ");
  t.integer("PHAIntervals", &S::PHAIntervals, 20, 5, 500, Default,
            "PHA Intervals is out of range (must be between 5 and 500) in ");
}

void plotKeys(Table& t) {
  t.section("Plot");
  t.real("MinimumKLMDisplay", &S::MinimumKLMDisplay, 0.5f, 0.01f, 10.0f, Default,
         "Default Minimum KLM Display is out of range in ");
  t.integer("GraphType", &S::GraphType, 1, 0, 3, Default, "Default Graph Type is out of range in ");
}

void standardsKeys(Table& t) {
  t.section("Standards");
  t.integer("IncrementXForAdditionalPoints", &S::IncrementXForAdditionalPoints, 0, -100, 100,
            Default, "Increment X For Additional Points is out of range in ");
  t.integer("IncrementYForReStandardizations", &S::IncrementYForReStandardizations, 0, -100, 100,
            Default, "Increment Y For Re-Standardizations is out of range in ");
  t.integer("StandardPointsToAcquire", &S::StandardPointsToAcquire, 5, 0, 50, Default,
            "Standard Points To Acquire is out of range in ");
  // Read here, before the custom picture rule below, which uses it as the number of pictures.
  t.integer("StageBitMapCount", &S::StageBitMapCount, 0, 0, 12, Default,
            "Stage Bit Map Count is out of range in ");
  t.custom("StageBitMapFile", readStageBitMaps);  // and the four coordinate lists
  // One descriptor stands for all the numbered keys; settingsKeyNames expands it into their names.
  t.custom("STDPOS", readStandardPositionFiles);  // STDPOS1 to STDPOS99
}

void serialKeys(Table& t) {
  t.section("Serial");
  t.integer("Port", &S::Port, 1, 1, 4, Default, "Serial Port is out of range in ");
  // Its hook refuses any handshaking on a Tracor interface.
  t.integer("HandShaking", &S::HandShaking, 1, 0, 3, Default,
            "Serial HandShaking is out of range in ")
      .then(afterHandShaking);
  t.integer("Baud", &S::Baud, 9600, 110, 19200, Default, "Serial Baud is out of range in ");
  // Parity has no reaction set, so a bad value such as "n" draws the warning and then "N".
  Key& parity = t.text("Parity", &S::Parity, "N");
  parity.textSet = {QStringLiteral("E"), QStringLiteral("M"), QStringLiteral("N"),
                    QStringLiteral("O"), QStringLiteral("S")};
  parity.message = "Serial Parity out of range in ";
  t.integer("DataBits", &S::DataBits, 8, 4, 8, Default, "Serial DataBits is out of range in ");
  t.integer("StopBits", &S::StopBits, 1, 1, 2, Default, "Serial StopBits is out of range in ");
  t.integer("ReplyTimeout", &S::ReplyTimeout, 0, 0, 3600, Default,
            "Serial ReplyTimeout is out of range in ");
  // When not blank, serialDeviceName uses this instead of a name built from Port.
  t.text("PortDevice", &S::PortDevice, "");
}

const std::vector<Key>& keyTable() {
  // Built once, on first use, by calling the section builders in this order; the resulting order
  // is the read order.
  static const std::vector<Key> keys = [] {
    Table t;
    generalKeys(t);
    softwareKeys(t);
    hardwareKeys(t);
    imageKeys(t);
    faradayKeys(t);
    countingKeys(t);
    phaKeys(t);
    plotKeys(t);
    standardsKeys(t);
    serialKeys(t);
    return std::move(t.keys);
  }();
  return keys;
}

}  // namespace

// Lists every key a file may hold, conditional keys included. The STDPOS descriptor becomes
// STDPOS1 up to NumberOfStandardPositionFiles, and StageBitMapFile is followed by its four
// coordinate keys.
std::vector<std::pair<QString, QString>> settingsKeyNames() {
  std::vector<std::pair<QString, QString>> names;
  for (const Key& key : keyTable()) {
    const QString section = QLatin1String(key.section);
    // The STDPOS descriptor itself is no key of the file, so only the numbered names are listed.
    if (key.custom == readStandardPositionFiles) {
      for (int n = 1; n <= NumberOfStandardPositionFiles; ++n)
        names.emplace_back(section, QStringLiteral("STDPOS") + QString::number(n));
      continue;
    }
    names.emplace_back(section, QLatin1String(key.name));
    if (key.custom == readStageBitMaps) {
      for (const char* list :
           {"StageBitMapXmin", "StageBitMapXmax", "StageBitMapYmin", "StageBitMapYmax"})
        names.emplace_back(section, QLatin1String(list));
    }
  }
  return names;
}

std::vector<SettingsKeyDefault> settingsKeyDefaults() {
  std::vector<SettingsKeyDefault> defaults;
  // Dependent real defaults are computed against default-constructed settings, not the ones read.
  const Settings plain{};
  for (const Key& key : keyTable()) {
    // Keys read only under a condition are left out, as are custom keys without a customDefault;
    // keys merely checked under a condition are kept.
    if (key.readIf) continue;
    if (key.custom) {
      if (key.customDefault)
        defaults.push_back({QLatin1String(key.section), QLatin1String(key.name),
                            QLatin1String(key.customDefault)});
      continue;
    }
    QString value;
    switch (key.kind) {
      case Kind::Integer:
      case Kind::Boolean:
        // Booleans come out as "-1" or "0".
        value = QString::number(key.integerDefault);
        break;
      case Kind::Real:
        value = plainForm(key.realDefaultOf ? key.realDefaultOf(plain) : key.realDefault);
        break;
      case Kind::Text:
        value = QString::fromLatin1(key.textDefault);
        break;
    }
    defaults.push_back({QLatin1String(key.section), QLatin1String(key.name), value});
  }
  return defaults;
}

namespace {

bool readKeys(const IniFile& ini, const QString& path) {
  // The global settings are filled in place, so a read that stops early leaves the keys before the
  // failure set and the rest unchanged.
  Reading reading{ini, path, settings()};
  for (const Key& key : keyTable()) {
    if (!readKey(key, reading)) return false;
  }
  return true;
}

}  // namespace

bool InitINI() {
  return guarded(Title, [] {
    const QString path = fileNames().SettingsFile;
    // Only a regular file is loaded; a missing path or a directory gives the same warning as a
    // file that cannot be opened.
    const std::optional<IniFile> ini =
        QFileInfo(path).isFile() ? IniFile::load(path) : std::nullopt;
    if (!ini) return failWarning(QStringLiteral("Unable to open file ") + path, Title);
    return readKeys(*ini, path);
  });
}

// The same read over given bytes; messages still name the settings file's path.
bool InitINIFrom(const QByteArray& bytes) {
  return guarded(
      Title, [&bytes] { return readKeys(IniFile::fromBytes(bytes), fileNames().SettingsFile); });
}

}  // namespace zalto
