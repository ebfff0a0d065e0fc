#pragma once
// Windows-style initialization files: "[Section]" lines and "key=value"
// lines; section and key names match without regard to case. Lines may end in
// LF or CR LF; a ";" line is a comment.

#include <QString>
#include <optional>
#include <vector>

namespace zalto {

class IniFile {
 public:
  // Reads path; nullopt when it cannot be opened.
  static std::optional<IniFile> load(const QString& path);
  static IniFile fromText(const QString& text);

  // The raw value of a key, or nullopt when the section or key is missing.
  std::optional<QString> value(const QString& section, const QString& key) const;
  // A text value, at most 254 characters; missing gives fallback.
  QString text(const QString& section, const QString& key, const QString& fallback) const;
  // An integer value: an optional sign and leading digits, the rest ignored;
  // missing gives fallback, text with no digits gives 0.
  long long integer(const QString& section, const QString& key, long long fallback) const;

 private:
  struct Entry {
    QString section;  // lower case
    QString key;      // lower case
    QString value;
  };
  std::vector<Entry> m_entries;
};

// The leading-integer rule on its own.
long long leadingInteger(const QString& text);

}  // namespace zalto
