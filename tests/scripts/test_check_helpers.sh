#!/usr/bin/env bash
# The helper check passes on the real tree; on a tree holding one planted
# line it fails, naming the file and the helper, for a use of each row's API
# outside its home, and passes for the same use at home, in a comment, or on
# another type's method of the same name.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-helpers
"$check" "$root/src" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plant() {  # plant FILE LINE: a tree whose only source is FILE holding LINE
  rm -rf "$work/src"
  mkdir -p "$work/src/$(dirname "$1")"
  printf '%s\n' "$2" >"$work/src/$1"
}
expect_fault() {  # expect_fault FILE LINE WHAT
  plant "$1" "$2"
  if out=$("$check" "$work/src"); then
    echo "check-helpers passed $1 holding: $2"; exit 1
  fi
  grep -qF "$1:1: uses $3," <<<"$out" || { echo "unexpected report: $out"; exit 1; }
}
expect_pass() {  # expect_pass FILE LINE
  plant "$1" "$2"
  "$check" "$work/src" >/dev/null || { echo "check-helpers refused $1 holding: $2"; exit 1; }
}

# Each row: the planted file, its line, the helper the report names.
faults=(
  "automation/x.cpp~  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);~the SQLite API"
  "app/x.h~#include <sqlite3.h>~the SQLite API"
  "instrument/x.cpp~  QSaveFile file(path);~QSaveFile"
  "config/x.cpp~  file.open(QIODevice::WriteOnly | QIODevice::Truncate);~a file opened for writing"
  "motion/x.cpp~  if (!file.open(QIODevice::WriteOnly)) return false;~a file opened for writing"
  "fiducial/x.cpp~  std::ofstream out(path);~a file opened for writing"
  "digitize/ui/x.cpp~  QFileDialog::getSaveFileName(this);~QFileDialog"
  "automation/ui/x.cpp~  const auto path = theOperator().fileDialog(request);~a file-name request"
  "digitize/x.cpp~  FileDialogRequest request;~a file-name request"
  "drivers/dcx/x.cpp~  QSerialPort port;~QSerialPort and QTcpSocket"
  "drivers/demo/x.h~  QTcpSocket* socket = nullptr;~QSerialPort and QTcpSocket"
  "app/x.cpp~  QProcess::startDetached(program, arguments);~QProcess"
  "motion/ui/x.cpp~  const float step = box->text().toFloat(&ok);~text to a number"
  "automation/x.cpp~  const int n = answer.trimmed().toInt();~text to a number"
  "positiondb/x.cpp~  cell.replace(QStringLiteral(\"\\\"\"), QStringLiteral(\"\\\"\\\"\"));~CSV quoting"
  "fiducial/ui/x.cpp~  html = QStringLiteral(\"<img src=\\\"data:image/png;base64,%1\\\">\");~a picture for printing"
)
for row in "${faults[@]}"; do
  IFS='~' read -r file line what <<<"$row"
  expect_fault "$file" "$line" "$what"
done
expect_pass transport/x.cpp "  QSerialPort port;"
expect_pass base/filewriter.cpp "  QSaveFile file(path);"
expect_pass motion/ui/x.cpp "  const int row = item->data(Qt::UserRole).toInt();"
expect_pass digitize/ui/x.cpp "  buffer.open(QIODevice::WriteOnly);"
expect_pass base/x.cpp "  // Not a QSaveFile: QProcess and sqlite3_open are named in a comment."
echo "check-helpers: ${#faults[@]} planted faults caught, 5 clean trees passed"
