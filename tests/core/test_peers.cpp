// The fault switches every emulated device shares, seen through the serial
// link as a driver would see them.
#include <gtest/gtest.h>

#include "peerfixture.h"
#include "transport/peerscript.h"

namespace zalto {
namespace {

using namespace std::chrono_literals;

// Each test starts with a peer whose script answers ACC with "12.5\r\n" and STAT with "OK\r\n",
// and with the link already open.
class PeerTest : public test::PeerLinkFixture {
 protected:
  void SetUp() override {
    PeerLinkFixture::SetUp();
    QString error;
    // The doubled backslashes reach the parser as the escapes \r\n, which it turns into CR LF; the
    // real newline separates the two "input -> answer" lines.
    const auto script = parsePeerScript("ACC -> 12.5\\r\\n\nSTAT -> OK\\r\\n\n", &error);
    ASSERT_TRUE(script) << error.toStdString();
    startPeer(*script);
    ASSERT_TRUE(link->open(params()));
  }

  // Sends a request and waits up to two virtual seconds for a whole reply.
  WaitEnd ask(const QByteArray& request) {
    // A failed write returns LinkDown at once, without spending any virtual time, which is why the
    // drop row expects 0s.
    if (!link->write(request)) return WaitEnd::LinkDown;
    // The wait ends only when the held bytes end in CR LF, so leading garbage still satisfies it,
    // while a partial "12." runs out the two seconds.
    return link->waitFor([&] { return link->pending().endsWith("\r\n"); }, deadlineAfter(2));
  }
};

// Each row's expected numbers follow from the six-byte reply: "split 2" gives 3 pieces, "split 50"
// gives 1, and "delay-ms 100" with "split 4" gives 2 pieces at 100ms each, 200ms in all.
TEST_F(PeerTest, FaultSwitchesAsALinkSeesThem) {
  const struct {
    const char* name;
    std::vector<QByteArray> commands;
    WaitEnd end;
    QByteArray bytes;  // what the link holds after the wait
    Duration took;     // virtual time of the wait
    size_t pieces;     // writes the peer made
    size_t boxes;
  } cases[] = {
      {"none", {}, WaitEnd::Satisfied, "12.5\r\n", 0s, 1, 0},
      {"split", {"split 2"}, WaitEnd::Satisfied, "12.5\r\n", 0s, 3, 0},
      {"split larger than the reply", {"split 50"}, WaitEnd::Satisfied, "12.5\r\n", 0s, 1, 0},
      {"delay", {"delay-ms 300"}, WaitEnd::Satisfied, "12.5\r\n", 300ms, 1, 0},
      {"delay and split", {"delay-ms 100", "split 4"}, WaitEnd::Satisfied, "12.5\r\n", 200ms, 2, 0},
      {"partial", {"partial"}, WaitEnd::TimedOut, "12.", 2s, 1, 0},
      {"garbage",
       {"garbage"},
       WaitEnd::Satisfied,
       "\xFF"
       "12.5\r\n",
       0s,
       1,
       0},
      {"noise burst",
       {"garbage 3"},
       WaitEnd::Satisfied,
       QByteArray("\xFF\x00\xA5"
                  "12.5\r\n",
                  9),
       0s,
       1,
       0},
      {"silence", {"silence"}, WaitEnd::TimedOut, "", 2s, 0, 0},
      {"garbage ends a silence",
       {"silence", "garbage"},
       WaitEnd::Satisfied,
       "\xFF"
       "12.5\r\n",
       0s,
       1,
       0},
      {"resume",
       {"silence", "garbage", "split 1", "resume"},
       WaitEnd::Satisfied,
       "12.5\r\n",
       0s,
       1,
       0},
      {"drop", {"drop"}, WaitEnd::LinkDown, "", 0s, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer is restarted and the link reopened for every row so that one row's switches do not
    // carry into the next; the script is known to parse, so no error text is needed.
    startPeer(*parsePeerScript("ACC -> 12.5\\r\\n\nSTAT -> OK\\r\\n\n", nullptr));
    ASSERT_TRUE(link->open(params()));
    // Cleared so that only this row's boxes are counted; only the drop row expects one.
    op.boxes.clear();
    for (const QByteArray& command : c.commands) {
      QString error;
      ASSERT_TRUE(peer->command(command, &error)) << error.toStdString();
    }
    // Time is read from the pump's virtual clock, so the delays and timeouts cost no real time.
    const TimePoint start = linkPump.now();

    const WaitEnd end = ask("ACC\r");

    EXPECT_EQ(end, c.end) << waitEndText(end);
    EXPECT_EQ(linkPump.now() - start, c.took);
    EXPECT_EQ(link->pending(), c.bytes) << printableBytes(link->pending()).toStdString();
    size_t pieces = 0;
    for (const PeerTraffic& t : peer->journal()) {
      if (t.direction != PeerDirection::Out) continue;
      ++pieces;
      // For a row with a single split command, each piece must fit the size, read from the text
      // after the six characters "split ".
      if (c.commands.size() == 1 && c.commands[0].startsWith("split ")) {
        EXPECT_LE(t.bytes.size(), c.commands[0].mid(6).toInt());
      }
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(op.boxes.size(), c.boxes);
    // Rows with no commands and the drop row are left out of this check.
    if (!c.commands.empty() && c.commands[0] != "drop") {
      EXPECT_EQ(peer->received(), "ACC\r") << "the peer records its input whatever it answers";
    }
  }
}

TEST_F(PeerTest, APartialReplyLeavesThePeerSilentUntilResumed) {
  ASSERT_TRUE(peer->command("partial", nullptr));
  EXPECT_EQ(ask("ACC\r"), WaitEnd::TimedOut);
  QByteArray got;
  // Reading drains the held bytes, so the empty check after STAT shows that the peer really stayed
  // silent.
  ASSERT_TRUE(link->read(got));
  EXPECT_EQ(got, "12.");
  EXPECT_EQ(ask("STAT\r"), WaitEnd::TimedOut);
  EXPECT_TRUE(link->pending().isEmpty());

  ASSERT_TRUE(peer->command("resume", nullptr));
  EXPECT_EQ(ask("STAT\r"), WaitEnd::Satisfied);
  EXPECT_EQ(link->pending(), "OK\r\n");
}

TEST_F(PeerTest, LinesAreCutAtEitherTerminatorAndUnknownOnesReported) {
  std::vector<QByteArray> unknown;
  QObject::connect(peer.get(), &Peer::unexpected,
                   [&](const QByteArray& line) { unknown.push_back(line); });
  // A single write carries three lines ending in CR LF, LF and CR. The ten bytes waited for are
  // both known replies, 6 plus 4.
  ASSERT_TRUE(link->write("ACC\r\nWHAT\nSTAT\r"));
  EXPECT_EQ(link->waitFor([&] { return link->pending().size() >= 10; }, deadlineAfter(2)),
            WaitEnd::Satisfied);
  EXPECT_EQ(link->pending(), "12.5\r\nOK\r\n");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0], "WHAT");
}

TEST_F(PeerTest, ConsoleCommandsOutsideTheSwitchesAreRefused) {
  // Refused forms: an empty line, an unknown word, split without a valid non-negative size,
  // silence with an argument, and delay-ms with two arguments.
  for (const char* line :
       {"", "loud", "split", "split -1", "split x", "silence 3", "delay-ms 1 2"}) {
    QString error;
    EXPECT_FALSE(peer->command(line, &error)) << line;
    EXPECT_FALSE(error.isEmpty()) << line;
  }
  EXPECT_EQ(ask("ACC\r"), WaitEnd::Satisfied) << "a refused command changes nothing";
}

TEST(PeerScriptTest, ReadsInputsAnswersAndEscapes) {
  QString error;
  // Comment and blank lines are skipped, spaces around the input and the answer are trimmed, \s
  // stands for a space, and an empty answer is allowed, leaving three lines.
  const auto script = parsePeerScript(
      "# comment\r\n"
      "\n"
      "  ACC  ->  12.5\\r\\n  \r\n"
      "A\\sB -> \\x00\\xff\\\\\\t\n"
      "QUIET ->\n",
      &error);
  ASSERT_TRUE(script) << error.toStdString();
  ASSERT_EQ(script->lines.size(), 3u);
  EXPECT_EQ(script->answerFor("ACC"), QByteArray("12.5\r\n"));
  // The explicit length 4 keeps the leading NUL byte.
  EXPECT_EQ(script->answerFor("A B"), QByteArray("\x00\xff\\\t", 4));
  EXPECT_EQ(script->answerFor("QUIET"), QByteArray());
  EXPECT_FALSE(script->answerFor("acc")) << "inputs are compared exactly";
}

// Line numbers count from 1 and include blank lines, as the third case shows.
TEST(PeerScriptTest, ReportsTheFirstBadLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"ACC 12.5\n", "line 1: no \"->\" between the input and its answer"},
      {"A -> 1\n -> 2\n", "line 2: the input is empty"},
      {"\n\nA -> \\q\n", "line 3: unknown escape \\q"},
      {"A -> \\x4\n", "line 1: \\x needs two hex digits"},
      {"A -> 1\\\n", "line 1: a \\ ends the text"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(parsePeerScript(c.text, &error)) << c.text;
    EXPECT_EQ(error, QString::fromLatin1(c.error));
  }
}

TEST(PeerScriptTest, PrintsBytesAsTheToolShowsThem) {
  // Bytes that are not printable show as <HH> in upper-case hex; the space and "~" stay as they
  // are.
  EXPECT_EQ(printableBytes(QByteArray("ACC\r\n\x00\xFF~ ", 9)), "ACC<0D><0A><00><FF>~ ");
}

}  // namespace
}  // namespace zalto
