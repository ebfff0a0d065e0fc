#pragma once
// Windows-style initialization files, read once into an ordered list.
//
// A line "[name]" starts a section (the name lies between "[" and the last
// "]"); lines "key=value" follow. Lines before the first section are ignored,
// a line whose first character is ";" is never a key, and a line without "="
// inside a section is a key without a value (looked up as missing). Blanks,
// tabs, CR and Ctrl-Z around lines, names and values are dropped; one pair of
// matching quotes (" or ') around a value is removed. Nothing after a value
// is a comment: "N ; none" is the value.
//
// Section and key names match without regard to case. Only the first section
// of a name is searched, and within it the first key of a name wins.
//
// Bytes are UTF-8 (a byte-order mark is skipped) or, when not valid UTF-8,
// Latin-1. Lines end in LF or CR LF; the last line needs no end.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace zalto {

class IniFile {
 public:
  // At most this many characters of a text value are taken.
  static constexpr qsizetype MaxTextLength = 254;

  // Reads path; nullopt when it cannot be opened.
  static std::optional<IniFile> load(const QString& path);
  static IniFile fromBytes(const QByteArray& bytes);
  static IniFile fromText(const QString& text);

  // The value of a key: nullopt when the section or key is missing or the key
  // has no "="; an empty string when the key is present with an empty value.
  std::optional<QString> value(const QString& section, const QString& key) const;
  // A text value, at most 254 characters; missing gives fallback.
  QString text(const QString& section, const QString& key, const QString& fallback) const;
  // An integer value by the leading-integer rule; missing or empty gives
  // fallback.
  long long integer(const QString& section, const QString& key, long long fallback) const;

 private:
  struct Entry {
    QString key;
    std::optional<QString> value;
  };
  struct Section {
    QString name;
    std::vector<Entry> entries;
    QHash<QString, qsizetype> firstEntry;  // lower-case key -> first entry
  };
  const Section* findSection(const QString& name) const;

  std::vector<Section> m_sections;
  QHash<QString, qsizetype> m_firstSection;  // lower-case name -> first section
};

// The leading-integer rule: blanks skipped, an optional sign, then decimal
// digits; the rest is ignored and text without digits gives 0. Values far
// beyond 32 bits saturate, so an overflow stays visible to the caller.
long long leadingInteger(const QString& text);

// The leading-number rule: blanks skipped, an optional sign, digits with "."
// as the decimal point and an optional exponent; conversion stops at the first
// other character and text with no number gives 0.
double leadingNumber(const QString& text);

// Blanks, tabs, CR and Ctrl-Z removed from both ends.
QString iniTrimmed(const QString& text);

}  // namespace zalto
