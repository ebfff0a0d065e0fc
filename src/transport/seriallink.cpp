/*
 * Opens a QSerialPort with checked parameters, buffers the bytes it receives and turns device
 * errors into kept faults. Bytes arrive through onReadyRead into m_buffer, and read swaps them
 * out. After each arrival the counter source is read again, and each counter that rose adds a
 * fault. onError marks the link down on resource, read or write errors and closes the port on a
 * later event pass. write and read first pop and show the oldest kept fault, and waitFor shows the
 * fault that ended a wait.
 */
#include "transport/seriallink.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include "base/failure.h"
#include "base/settingvalues.h"
#include "config/settingsreader.h"

namespace zalto {

namespace {

const QString Title = QStringLiteral("CommSerialPort");

// TIOCGICOUNT on the port's descriptor; devices without counters refuse it.
class DeviceCounters final : public SerialCounterSource {
 public:
  std::optional<SerialErrorCounts> read(int fd) override {
    serial_icounter_struct c{};
    // A closed port's negative handle gives no counts, and so does a device that refuses the
    // ioctl.
    if (fd < 0 || ::ioctl(fd, TIOCGICOUNT, &c) != 0) return std::nullopt;
    return SerialErrorCounts{c.brk, c.frame, c.overrun, c.buf_overrun, c.parity};
  }
};

// Takes the letter already trimmed and upper-cased; anything but the five letters is refused.
std::optional<QSerialPort::Parity> parityOf(const QString& letter) {
  if (letter == QLatin1String("N")) return QSerialPort::NoParity;
  if (letter == QLatin1String("E")) return QSerialPort::EvenParity;
  if (letter == QLatin1String("O")) return QSerialPort::OddParity;
  if (letter == QLatin1String("M")) return QSerialPort::MarkParity;
  if (letter == QLatin1String("S")) return QSerialPort::SpaceParity;
  return std::nullopt;
}

QString notSupported(const QString& what) {
  return QStringLiteral("Serial ") + what + QStringLiteral(" is not supported on this system");
}

}  // namespace

// Copies the settings as they are; open does all the checking.
SerialParams SerialParams::fromSettings() {
  const Settings& s = settings();
  SerialParams p;
  p.device = serialDeviceName();
  p.baud = s.Baud;
  p.parity = s.Parity;
  p.dataBits = s.DataBits;
  p.stopBits = s.StopBits;
  p.handShaking = s.HandShaking;
  return p;
}

// Code 1005 has no message and returns empty, like any code outside the list.
QString serialEventMessage(int code) {
  switch (code) {
    case 1001:
      return QStringLiteral("Break signal detected");
    case 1002:
      return QStringLiteral("Clear To Send Timeout");
    case 1003:
      return QStringLiteral("Data Set Ready Timeout");
    case 1004:
      return QStringLiteral("Framing Error");
    case 1006:
      return QStringLiteral("Port Overrun");
    case 1007:
      return QStringLiteral("Carrier Detect Timeout");
    case 1008:
      return QStringLiteral("Receive Buffer Overflow");
    case 1009:
      return QStringLiteral("Parity Error");
    case 1010:
      return QStringLiteral("Transmit Buffer Full");
  }
  return {};
}

SerialLink::SerialLink(QObject* parent)
    : Link(parent), m_counters(std::make_unique<DeviceCounters>()) {
  connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
  connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink() { close(); }

bool SerialLink::open(const SerialParams& p) {
  // A port that has failed but whose queued close has not run yet may be opened again; it is
  // closed further down first.
  if (m_port.isOpen() && !m_down)
    return failWarning(
        QStringLiteral("Serial port ") + m_device + QStringLiteral(" is already open"), Title);
  // Settings the port would quietly honour otherwise are refused before
  // anything is opened.
  static const QSerialPort::DataBits dataBits[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                   QSerialPort::Data7, QSerialPort::Data8};
  // dataBits[] is indexed by dataBits - 5, so only 5 to 8 are valid; 8 maps to Data8.
  if (p.dataBits < 5 || p.dataBits > 8)
    return failWarning(notSupported(QStringLiteral("DataBits ") + QString::number(p.dataBits)),
                       Title);
  // handShaking indexes flow[], which has three entries. Value 3 is tested before the range so it
  // gets its own message.
  if (p.handShaking == 3)
    return failWarning(
        notSupported(QStringLiteral("HandShaking 3 (XON/XOFF and RTS/CTS together)")), Title);
  if (p.handShaking < 0 || p.handShaking > 3)
    return failWarning(
        notSupported(QStringLiteral("HandShaking ") + QString::number(p.handShaking)), Title);
  if (p.stopBits != 1 && p.stopBits != 2)
    return failWarning(notSupported(QStringLiteral("StopBits ") + QString::number(p.stopBits)),
                       Title);
  // Parity is matched after trimming and upper-casing, so " e" means even. The refusal shows the
  // value as it was given.
  const auto parity = parityOf(p.parity.trimmed().toUpper());
  if (!parity) return failWarning(notSupported(QStringLiteral("Parity ") + p.parity), Title);
  static const QSerialPort::FlowControl flow[] = {
      QSerialPort::NoFlowControl, QSerialPort::SoftwareControl, QSerialPort::HardwareControl};

  // This close emits disconnected and clears m_down, so the close still queued by onError later
  // finds m_down false and does nothing.
  if (m_port.isOpen()) close();  // down, and its close still queued
  m_device = p.device;
  // Faults, unread bytes and the counter baseline belong to the previous opening.
  m_faults.clear();
  m_buffer.clear();
  m_lastCounts.reset();
  m_port.setPortName(p.device);
  m_port.setBaudRate(p.baud);
  m_port.setDataBits(dataBits[p.dataBits - 5]);
  m_port.setParity(*parity);
  m_port.setStopBits(p.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  m_port.setFlowControl(flow[p.handShaking]);
  m_port.setReadBufferSize(BufferBytes);
  if (!m_port.open(QIODevice::ReadWrite)) {
    // The reason is taken before the error is cleared, so a later open does not start with it.
    const QString reason = m_port.errorString();
    m_port.clearError();
    return failWarning(
        QStringLiteral("Serial port ") + m_device + QStringLiteral(" failed: ") + reason, Title);
  }
  // Counts from before the opening are not this link's errors.
  m_lastCounts = m_counters->read(int(m_port.handle()));
  emit connected();
  return true;
}

void SerialLink::close() {
  // Only an open port emits disconnected, so a second close is silent.
  if (!m_port.isOpen()) return;
  m_port.close();
  m_down = false;
  emit disconnected();
}

// A port that has failed counts as not open even before its queued close runs.
bool SerialLink::isOpen() const { return m_port.isOpen() && !m_down; }

// waitUntil polls this: any kept fault, or a port that is closed or has failed, ends a wait on
// this link.
bool SerialLink::faulted() const { return !m_faults.empty() || !isOpen(); }

bool SerialLink::failNotOpen() const {
  return failWarning(QStringLiteral("Serial port ") + m_device + QStringLiteral(" is not open"),
                     Title);
}

bool SerialLink::reportFault() {
  // Pops the oldest fault, so each kept fault fails one call and is gone; the next call goes on
  // unless more are kept.
  if (m_faults.empty()) return true;
  const QString text = m_faults.front();
  m_faults.pop_front();
  return failWarning(text, Title);
}

bool SerialLink::write(const QByteArray& bytes) {
  // Kept faults come before the open check, so a device that vanished shows its failure text
  // before any "not open".
  if (!reportFault()) return false;
  if (!isOpen()) return failNotOpen();
  // An empty write still needs an open port and no kept fault.
  if (bytes.isEmpty()) return true;
  m_port.write(bytes);
  // Hands the bytes to the device now instead of at the next event pass.
  m_port.flush();
  return true;
}

bool SerialLink::read(QByteArray& out) {
  out.clear();
  if (!reportFault()) return false;
  if (!isOpen()) return failNotOpen();
  // out was cleared first, so the swap hands over the whole buffer and leaves m_buffer empty.
  out.swap(m_buffer);
  return true;
}

WaitEnd SerialLink::waitFor(const std::function<bool()>& done, std::optional<TimePoint> deadline) {
  const WaitEnd end = waitUntil(done, deadline, this);
  // faulted without a kept fault means the port is closed, so the not-open warning is shown
  // instead.
  if (end == WaitEnd::LinkDown) {
    if (!m_faults.empty())
      (void)reportFault();
    else
      (void)failNotOpen();
  }
  return end;
}

void SerialLink::setCounterSource(std::unique_ptr<SerialCounterSource> source) {
  m_counters = std::move(source);
  // The baseline is read from the new source, so counts it already holds are not reported as new
  // errors.
  m_lastCounts = m_port.isOpen() ? m_counters->read(int(m_port.handle())) : std::nullopt;
}

void SerialLink::onReadyRead() {
  const QByteArray bytes = m_port.readAll();
  // Counters are checked even after an empty read. bytesArrived is emitted only after any new
  // fault is kept, so a listener sees both together.
  if (!bytes.isEmpty()) m_buffer.append(bytes);
  checkCounters();
  if (!bytes.isEmpty()) emit bytesArrived();
}

void SerialLink::checkCounters() {
  const auto now = m_counters->read(int(m_port.handle()));
  // The first reading only sets the baseline. After that, each counter that rose adds one fault,
  // whatever the rise: frame going from 3 to 5 keeps one "Framing Error".
  if (!now) return;
  if (m_lastCounts) {
    const SerialErrorCounts& was = *m_lastCounts;
    const struct {
      long long SerialErrorCounts::*field;
      int code;
    } table[] = {{&SerialErrorCounts::breaks, 1001},
                 {&SerialErrorCounts::frame, 1004},
                 {&SerialErrorCounts::overrun, 1006},
                 {&SerialErrorCounts::bufferOverrun, 1008},
                 {&SerialErrorCounts::parity, 1009}};
    for (const auto& row : table)
      if ((*now).*row.field > was.*row.field) keepFault(serialEventMessage(row.code));
  }
  m_lastCounts = now;
}

void SerialLink::keepFault(const QString& text) {
  // failed is emitted at once, while the text waits for the next read, write or wait.
  m_faults.push_back(text);
  emit failed(text);
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
  // Only resource, read and write errors take the link down; every other kind is ignored here.
  if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
      error != QSerialPort::WriteError)
    return;
  // A closed port, or one already down, gets no second fault.
  if (!m_port.isOpen() || m_down) return;
  // The device vanished or stopped answering: the link is down for good. The
  // port is closed once QSerialPort has left the handler that reported it;
  // until then m_down keeps a repeated report from counting twice.
  const QString text = QStringLiteral("Serial port ") + m_device + QStringLiteral(" failed: ") +
                       m_port.errorString();
  m_down = true;
  keepFault(text);
  QMetaObject::invokeMethod(
      this,
      [this] {
        // If the link was closed or opened again in between, m_down is false and the queued call
        // does nothing.
        if (!m_down) return;
        m_port.clearError();
        close();
      },
      Qt::QueuedConnection);
}

}  // namespace zalto
