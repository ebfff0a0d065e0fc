#pragma once
// The serial link: a QSerialPort opened raw (8-bit, no CR/LF translation, NUL
// bytes kept) with the [Serial] settings, read into a byte buffer. One owner
// opens and closes it. Error events (the device's error counters, the loss of
// the device) do not interrupt whatever is running: the link keeps them, a
// wait in progress on it ends at once, and otherwise the next read or write
// fails with the first one kept. Each is shown once, titled "CommSerialPort".

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "transport/link.h"
#include "transport/waituntil.h"

namespace zalto {

struct SerialParams {
  QString device;
  int baud = 9600;
  QString parity = QStringLiteral("N");  // N, E, O, M, S
  int dataBits = 8;
  int stopBits = 1;
  int handShaking = 0;  // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both

  // The [Serial] keys, on the device serialDeviceName() names.
  static SerialParams fromSettings();
};

// The serial port's communication events that are errors, by event code
// (1001 to 1010); empty for every other code.
QString serialEventMessage(int code);

// The error counters of a UART, as the kernel keeps them.
struct SerialErrorCounts {
  long long breaks = 0;
  long long frame = 0;
  long long overrun = 0;
  long long bufferOverrun = 0;
  long long parity = 0;
};

// Where the link reads the counters from after each read: the device itself
// by default (none on a device without counters, such as a pseudo-terminal);
// tests inject counts through their own source.
class SerialCounterSource {
 public:
  virtual ~SerialCounterSource() = default;
  virtual std::optional<SerialErrorCounts> read(int fd) = 0;
};

class SerialLink final : public Link {
  Q_OBJECT
 public:
  static constexpr qint64 BufferBytes = 2048;

  explicit SerialLink(QObject* parent = nullptr);
  ~SerialLink() override;

  // Refused (after its warning, nothing opened) while open, and for settings
  // the port cannot honour.
  [[nodiscard]] bool open(const SerialParams& params);
  void close();
  bool isOpen() const;
  const QString& device() const { return m_device; }

  bool faulted() const override;

  // Queues bytes for sending. Fails after its warning with a kept error, or
  // with "Serial port <device> is not open".
  [[nodiscard]] bool write(const QByteArray& bytes);
  // Takes every byte received so far into out; fails like write.
  [[nodiscard]] bool read(QByteArray& out);
  // The bytes received and not yet taken (for wait predicates).
  const QByteArray& pending() const { return m_buffer; }

  // Shows the first kept error and returns false; true when none is kept.
  [[nodiscard]] bool reportFault();

  // waitUntil on this link; when the link's fault ended it, the fault's
  // warning is shown before returning.
  WaitEnd waitFor(const std::function<bool()>& done, std::optional<TimePoint> deadline);

  void setCounterSource(std::unique_ptr<SerialCounterSource> source);

 private:
  void onReadyRead();
  void onError(QSerialPort::SerialPortError error);
  void checkCounters();
  void keepFault(const QString& text);
  [[nodiscard]] bool failNotOpen() const;

  QSerialPort m_port;
  QString m_device;
  QByteArray m_buffer;
  std::deque<QString> m_faults;
  std::unique_ptr<SerialCounterSource> m_counters;
  std::optional<SerialErrorCounts> m_lastCounts;
  bool m_down = false;  // the device failed; the port closes at the next event pass
};

}  // namespace zalto
