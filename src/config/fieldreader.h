#pragma once
// The free-format field reader of every text table the program reads: the
// hardware tables, the element and charge tables, and later the motor- and
// element-position, calibration and process-flags files.
//
// A text (LF or CR LF line ends) is read row by row. A row is one line:
// `nextRow()` moves to the next line, the typed reads take the row's values
// in order, and `endRow()` gives back the rest of the line, a free comment.
// Within a row:
//  - leading blanks (and tabs) before a value are skipped;
//  - a number ends at a blank, comma or line end and must be a whole number
//    text ("1", "-2.5", ".5", "1E-3"); an empty field between commas reads 0;
//  - a text value is either in double quotes (commas and blanks inside kept)
//    or runs to the next comma or line end, trailing blanks removed;
//  - blanks and one comma after a value separate it from the next.
// A row that ends before all of its values are read is an error on that line:
// the reader never takes the missing values from the next line, so one short
// row cannot shift every later row of a table. Readers of files whose values
// may run over several lines switch that on with `setSpansLines(true)`.

#include <QByteArray>
#include <QString>
#include <optional>

namespace zalto {

struct FieldError {
  enum class Kind {
    None,
    EndOfFile,     // the text ended before the row
    MissingValue,  // the row ended before the value
    BadNumber,     // the field is not a number
    Overflow,      // the number does not fit its type
  };
  Kind kind = Kind::None;
  int line = 0;   // 1-based line of the failing row
  QString token;  // the offending field, for BadNumber and Overflow

  // "<what> on line  <n> in <path>", the text of the caller's error box.
  QString describe(const QString& path) const;
};

class FieldReader {
 public:
  explicit FieldReader(QString text);
  // Reads and decodes a file (UTF-8, else Latin-1); std::nullopt when it
  // cannot be opened.
  static std::optional<FieldReader> fromFile(const QString& path);
  // Decodes the bytes of a file as fromFile does.
  static FieldReader fromBytes(const QByteArray& bytes);

  // Values may continue on following lines (position and calibration files).
  void setSpansLines(bool spans) { m_spansLines = spans; }

  // True when nothing but blanks and line ends is left.
  bool atEnd() const;
  // The same, counting the rest of the current row: for files read as one
  // stream of values (a record may end mid-line and the next begin there).
  bool atEndOfValues() const;
  // Starts the next row; false (EndOfFile) when the text has ended.
  [[nodiscard]] bool nextRow();
  // The rest of the current row, blanks around it removed; moves past it.
  QString endRow();

  // 16-bit integer: a fraction rounds halves to even; outside -32768..32767 is
  // an Overflow.
  [[nodiscard]] std::optional<int> readInt();
  // Single-precision real; beyond the float range is an Overflow.
  [[nodiscard]] std::optional<float> readReal();
  [[nodiscard]] std::optional<double> readDouble();
  [[nodiscard]] std::optional<QString> readText();

  // Line number of the current row (0 before the first).
  int line() const { return m_rowLine; }
  // The last value as written in the file (text without its quotes).
  const QString& lastToken() const { return m_lastToken; }
  const FieldError& error() const { return m_error; }

 private:
  bool atLineEnd(qsizetype pos) const;
  void skipBlanks();
  // Positions at the start of the next field; false with MissingValue (or
  // EndOfFile when spanning lines) when there is none.
  bool locateField();
  // The raw text of a number field; moves past it and its separator.
  QString takeBareField(bool toCommaOnly);
  void takeSeparator();
  std::optional<double> readNumber();
  bool fail(FieldError::Kind kind, const QString& token = {});
  void advanceLine();

  QString m_text;
  qsizetype m_pos = 0;
  int m_line = 0;  // line number of the text at m_pos
  int m_rowLine = 0;
  bool m_inRow = false;
  bool m_pendingComma = false;  // a comma promised one more (maybe empty) field
  bool m_spansLines = false;
  QString m_lastToken;
  FieldError m_error;
};

// Shows the unexpected error of a failed read (error box titled title) and
// returns false.
[[nodiscard]] bool failRead(const FieldReader& reader, const QString& path, const QString& title);

}  // namespace zalto
