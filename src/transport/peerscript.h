#pragma once
// The script of an emulated device: one line per expected input and its
// answer, "input -> answer". Blank lines and lines starting with # are
// skipped; blanks around either side are dropped; both sides take the
// escapes \r \n \t \\ \s (a blank) and \xHH. An empty answer expects the
// input and sends nothing back. A script is a file the user hands over, so
// the reader accepts any bytes and reports the first bad line.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace zalto {

struct PeerScriptLine {
  QByteArray input;
  QByteArray answer;
};

struct PeerScript {
  std::vector<PeerScriptLine> lines;
  // The answer of the first line whose input is exactly input.
  std::optional<QByteArray> answerFor(const QByteArray& input) const;
};

// The script, or nothing with "line N: ..." in error.
std::optional<PeerScript> parsePeerScript(const QByteArray& text, QString* error);

// Bytes as the peer tool prints them: printable ASCII as it is, every other
// byte as <HH> in upper-case hex ("ACC<0D>").
QByteArray printableBytes(const QByteArray& bytes);

}  // namespace zalto
