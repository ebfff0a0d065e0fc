// The serial link against an emulated device on a pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>

#include "base/settingvalues.h"
#include "peerfixture.h"
#include "termiosrecorder.h"
#include "transport/seriallink.h"

namespace zalto {
namespace {

using namespace std::chrono_literals;

class SerialLinkTest : public test::PeerLinkFixture {
 protected:
  // Every box shown so far, as "title: text".
  std::vector<QString> shown() const {
    std::vector<QString> texts;
    for (const auto& box : op.boxes) texts.push_back(box.title + QStringLiteral(": ") + box.text);
    return texts;
  }
};

TEST_F(SerialLinkTest, OpensWithTheFramingTheSettingsAsk) {
  // Each row pairs a requested framing with the termios bits it must produce, e.g. "O",7,2 asks
  // for CS7 with PARENB|PARODD and CSTOPB on the device; mark ("M") and space ("S") parity both
  // set CMSPAR and differ only by PARODD.
  const struct {
    const char* parity;
    int dataBits;
    int stopBits;
    int baud;
    tcflag_t size;
    tcflag_t parityFlags;  // of PARENB, PARODD, CMSPAR
    speed_t speed;
  } cases[] = {
      {"N", 8, 1, 9600, CS8, 0, B9600},
      {"E", 7, 1, 19200, CS7, PARENB, B19200},
      {"O", 7, 2, 4800, CS7, PARENB | PARODD, B4800},
      {"M", 6, 1, 1200, CS6, PARENB | PARODD | CMSPAR, B1200},
      {"S", 5, 2, 110, CS5, PARENB | CMSPAR, B110},
      {"N", 5, 1, 300, CS5, 0, B300},
      {"E", 8, 2, 2400, CS8, PARENB, B2400},
  };
  for (const auto& c : cases) {
    // The trace reads like "E71" so a failing row names its parity, data bits and stop bits.
    SCOPED_TRACE(std::string(c.parity) + std::to_string(c.dataBits) + std::to_string(c.stopBits));
    SerialParams p = params();
    p.parity = QString::fromLatin1(c.parity);
    p.dataBits = c.dataBits;
    p.stopBits = c.stopBits;
    p.baud = c.baud;
    // Clearing what earlier rows recorded means the requests checked below come from this row's
    // open alone.
    test::forgetTerminalSettings();
    ASSERT_TRUE(link->open(p));
    // What the link asked for: the pseudo-terminal itself keeps 8 bits and
    // no parity whatever it is asked, so the requests are what shows them.
    const std::vector<termios> asked = test::terminalSettingsAsked();
    ASSERT_FALSE(asked.empty());
    // The link may ask for settings more than once, so the size and parity need only appear in one
    // request, while the raw-mode flags checked below must hold in every request.
    const auto anyAsked = [&](auto holds) {
      return std::any_of(asked.begin(), asked.end(), holds);
    };
    EXPECT_TRUE(anyAsked([&](const termios& t) { return (t.c_cflag & CSIZE) == c.size; }));
    EXPECT_TRUE(anyAsked([&](const termios& t) {
      return (t.c_cflag & (PARENB | PARODD | CMSPAR)) == c.parityFlags;
    }));
    for (const termios& t : asked) {
      EXPECT_EQ(t.c_oflag & OPOST, 0u) << "no output translation";
      EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u) << "no input translation";
      EXPECT_EQ(t.c_lflag & ICANON, 0u);
    }
    // What reached the device.
    termios kept{};
    // Speed and stop bits are read back from the slave side, because unlike size and parity the
    // pseudo-terminal keeps them.
    ASSERT_TRUE(peer->pty().slaveSettings(kept));
    EXPECT_EQ(cfgetospeed(&kept), c.speed);
    EXPECT_EQ((kept.c_cflag & CSTOPB) != 0, c.stopBits == 2);
    // Closing before the next row matters: a second open of an already open link is refused, as
    // ASecondOpenIsRefused shows.
    link->close();
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(SerialLinkTest, TheDeviceComesFromTheSettings) {
  // With PortDevice set, fromSettings takes the device path from it as is.
  settings().PortDevice = peer->slavePath();
  settings().HandShaking = 0;
  settings().Parity = QStringLiteral("E");
  settings().DataBits = 7;
  const SerialParams p = SerialParams::fromSettings();
  EXPECT_EQ(p.device, peer->slavePath());
  ASSERT_TRUE(link->open(p));
  EXPECT_EQ(link->device(), peer->slavePath());

  settings().PortDevice.clear();
  // With PortDevice empty the device comes from the port number, one less than Port: Port 3 gives
  // /dev/ttyS2.
  settings().Port = 3;
  EXPECT_EQ(SerialParams::fromSettings().device, QStringLiteral("/dev/ttyS2"));
}

TEST_F(SerialLinkTest, SettingsThePortCannotHonourAreRefusedAndNothingOpens) {
  // Four data bits and HandShaking 3 are the two requests open must refuse before touching the
  // device, each with exactly one CommSerialPort box naming the setting.
  const struct {
    int dataBits;
    int handShaking;
    const char* text;
  } cases[] = {
      {4, 0, "Serial DataBits 4 is not supported on this system"},
      {8, 3,
       "Serial HandShaking 3 (XON/XOFF and RTS/CTS together) is not supported on this system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    op.boxes.clear();
    SerialParams p = params();
    p.dataBits = c.dataBits;
    p.handShaking = c.handShaking;
    EXPECT_FALSE(link->open(p));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("CommSerialPort"));
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.text));
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(link->faulted()) << "a wait on a link that never opened ends at once";
  }
  // The refusal left the device free.
  ASSERT_TRUE(link->open(params()));
}

TEST_F(SerialLinkTest, BytesPassRawBothWays) {
  ASSERT_TRUE(link->open(params()));
  QByteArray every;
  // All 256 byte values, so any CR/LF mapping, high-bit stripping or dropped NUL would change the
  // bytes on arrival.
  for (int b = 0; b < 256; ++b) every.append(char(b));

  ASSERT_TRUE(link->write(every));
  // The wait ends Satisfied once the peer holds all 256 bytes, or at the deadline five units on.
  const WaitEnd sent =
      link->waitFor([&] { return peer->received().size() >= 256; }, deadlineAfter(5));
  EXPECT_EQ(sent, WaitEnd::Satisfied);
  EXPECT_EQ(peer->received(), every) << "NUL, CR, LF and 0xFF untouched";

  peer->send(every);
  EXPECT_EQ(awaitBytes(256), WaitEnd::Satisfied);
  QByteArray got;
  ASSERT_TRUE(link->read(got));
  EXPECT_EQ(got, every);

  // A burst the size of the buffers arrives whole.
  QByteArray burst;
  // A pattern of exactly BufferBytes bytes, e.g. i=37 gives 259&0xFF=3, must come back from one
  // read with none lost or split.
  for (int i = 0; i < SerialLink::BufferBytes; ++i) burst.append(char((i * 7) & 0xFF));
  peer->send(burst);
  EXPECT_EQ(awaitBytes(SerialLink::BufferBytes), WaitEnd::Satisfied);
  ASSERT_TRUE(link->read(got));
  EXPECT_EQ(got, burst);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(SerialLinkTest, TheDeviceGoingAwayEndsTheWaitAndIsToldOnce) {
  ASSERT_TRUE(link->open(params()));
  const QString device = peer->slavePath();
  // The drop is scheduled on the link's pump clock one second on, so the timing check below
  // compares pump time, not wall time.
  linkPump.scheduleAfter(1s, [&] { peer->drop(); });
  const TimePoint start = linkPump.now();

  // A predicate that never holds and no deadline leave the device loss as the only way this wait
  // can end.
  const WaitEnd end = link->waitFor([] { return false; }, std::nullopt);

  EXPECT_EQ(end, WaitEnd::LinkDown);
  EXPECT_EQ(linkPump.now() - start, 1s);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("CommSerialPort"));
  EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral("Serial port ") + device +
                                          QStringLiteral(" failed: ")))
      << op.boxes[0].text.toStdString();

  const QString notOpen = QStringLiteral("Serial port ") + device + QStringLiteral(" is not open");
  // After the failure each write or read fails again and adds its own "is not open" box, while the
  // failure box itself stays single: three boxes in all.
  EXPECT_FALSE(link->write("ACC\r"));
  QByteArray got;
  EXPECT_FALSE(link->read(got));
  ASSERT_EQ(op.boxes.size(), 3u);
  EXPECT_EQ(op.boxes[1].text, notOpen);
  EXPECT_EQ(op.boxes[2].text, notOpen);
  EXPECT_EQ(op.boxes[2].title, QStringLiteral("CommSerialPort"));
}

// Returns whatever the pointed-to counts hold at each call and ignores the argument, so the test
// can raise a counter between reads; the counts must outlive the link's use of this source.
class InjectedCounters final : public SerialCounterSource {
 public:
  explicit InjectedCounters(SerialErrorCounts* counts) : m_counts(counts) {}
  std::optional<SerialErrorCounts> read(int) override { return *m_counts; }

 private:
  SerialErrorCounts* m_counts;
};

TEST_F(SerialLinkTest, ErrorCountersGiveTheirEventTextsOnce) {
  SerialErrorCounts counts{3, 3, 3, 3, 3};  // counts from before the link are not its own
  ASSERT_TRUE(link->open(params()));
  link->setCounterSource(std::make_unique<InjectedCounters>(&counts));
  const struct {
    // The pointer to member picks which counter a row raises; code is the event number whose text
    // that counter must show.
    long long SerialErrorCounts::*counter;
    int code;
    const char* text;
  } cases[] = {
      {&SerialErrorCounts::breaks, 1001, "Break signal detected"},
      {&SerialErrorCounts::frame, 1004, "Framing Error"},
      {&SerialErrorCounts::overrun, 1006, "Port Overrun"},
      {&SerialErrorCounts::bufferOverrun, 1008, "Receive Buffer Overflow"},
      {&SerialErrorCounts::parity, 1009, "Parity Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    op.boxes.clear();
    EXPECT_EQ(serialEventMessage(c.code), QString::fromLatin1(c.text));
    // Raising a counter by two still gives a single box, as the size check below shows.
    counts.*c.counter += 2;
    peer->send("x");

    // A wait in progress ends at once with the error, shown there.
    const WaitEnd end = link->waitFor([] { return false; }, std::nullopt);
    EXPECT_EQ(end, WaitEnd::LinkDown);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("CommSerialPort"));
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.text));

    // Told once: the bytes that came with it are then read as usual.
    QByteArray got;
    // Reading after the error succeeds and adds no box, so the error is cleared once it has been
    // reported.
    EXPECT_TRUE(link->read(got));
    EXPECT_EQ(got, "x");
    EXPECT_EQ(op.boxes.size(), 1u);
  }

  // With no wait in progress, the next write fails with the error.
  op.boxes.clear();
  // The second half raises the frame counter again with a 'y' arriving and no wait in progress.
  ++counts.frame;
  peer->send("y");
  // The wait is satisfied by the 'y' already pending and shows no box, so the error is still held
  // when the writes below run.
  EXPECT_EQ(waitUntil([&] { return link->pending().contains('y'); }, deadlineAfter(5), link.get()),
            WaitEnd::Satisfied)
      << "bytes already there end a wait before the error does";
  EXPECT_TRUE(op.boxes.empty());
  // The first write takes the held error and fails with the Framing Error box; the second write
  // succeeds because the error was given only once.
  EXPECT_FALSE(link->write("ACC\r"));
  EXPECT_TRUE(link->write("ACC\r"));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Framing Error"));
}

TEST_F(SerialLinkTest, TheEventTableHasNoOtherCodes) {
  // 1002, 1003, 1007 and 1010 have texts but nothing on this system raises
  // them: the counters above are the only source of event codes.
  for (int code : {1002, 1003, 1007, 1010}) EXPECT_FALSE(serialEventMessage(code).isEmpty());
  // Codes outside the table, including 0 and 1, give an empty text.
  for (int code : {1000, 1005, 1011, 0, 1}) EXPECT_TRUE(serialEventMessage(code).isEmpty());
}

TEST_F(SerialLinkTest, ASecondOpenIsRefused) {
  ASSERT_TRUE(link->open(params()));
  // Opening an already open link is refused with one "already open" box naming the device.
  EXPECT_FALSE(link->open(params()));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Serial port ") + peer->slavePath() +
                                  QStringLiteral(" is already open"));
  EXPECT_TRUE(link->isOpen()) << "the refusal leaves the open link alone";

  SerialLink other;
  // A separate link cannot open a device this one holds, and its refusal lands in the same
  // op.boxes list as the fixture link's.
  EXPECT_FALSE(other.open(params())) << "another owner cannot take the device";
  EXPECT_EQ(op.boxes.size(), 2u);
  EXPECT_TRUE(link->isOpen());
}

}  // namespace
}  // namespace zalto
