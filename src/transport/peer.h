#pragma once
// An emulated device on the master side of a pseudo-terminal. It records
// every byte it receives, cuts the input into lines at its terminators and
// answers each line (from a script, or from an instrument model in a
// subclass). The fault switches every emulated device shares make it
// misbehave the way real devices do:
//   silence      stop answering (input is still recorded)
//   garbage [N]  N stray bytes (default 1) before the next reply; ends a
//                silence, since it asks for a reply to spoil
//   split N      write replies in pieces of N bytes (0: whole)
//   delay-ms N   wait N ms on the event pump's clock before each write
//   partial      send the first half of the next reply (ending a silence),
//                then fall silent
//   drop         close the master end: the link sees the device go away
//   resume       undo silence, partial, garbage, split and delay

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/eventpump.h"
#include "transport/peerscript.h"
#include "transport/ptypair.h"

namespace zalto {

enum class PeerDirection {
  In,   // from the link to the peer
  Out,  // from the peer to the link
};

struct PeerTraffic {
  PeerDirection direction;
  QByteArray bytes;
};

class Peer : public QObject {
  Q_OBJECT
 public:
  // Runs a callback after a delay on the event pump's clock. The default is
  // a Qt timer (real time); tests hand their pump's scheduler.
  using Scheduler = std::function<void(Duration, std::function<void()>)>;

  explicit Peer(QObject* parent = nullptr);
  ~Peer() override;

  // Opens the pseudo-terminal; false with the system's text in error.
  [[nodiscard]] bool start(QString* error);
  const QString& slavePath() const { return m_pty.slavePath(); }
  const PtyPair& pty() const { return m_pty; }

  void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }
  // Any of these bytes ends an input line (default CR and LF); empty lines
  // are skipped, so CR LF ends one line.
  void setInputTerminators(const QByteArray& terminators) { m_terminators = terminators; }

  // Every byte received, in order, and both directions as they happened.
  const QByteArray& received() const { return m_received; }
  const std::vector<PeerTraffic>& journal() const { return m_journal; }

  // The fault switches.
  void setSilence(bool on) { m_silent = on; }
  void addGarbage(int bytes = 1) {
    m_garbage += bytes;
    m_silent = false;
  }
  void setSplit(int bytes) { m_split = bytes > 0 ? bytes : 0; }
  void setDelayMs(int ms) { m_delayMs = ms > 0 ? ms : 0; }
  void setPartial() {
    m_partial = true;
    m_silent = false;
  }
  void drop();
  void resume();
  bool dropped() const { return !m_pty.isOpen(); }

  // A switch as typed at the tool's console ("split 3"); false with the
  // reason in error for anything else.
  [[nodiscard]] bool command(const QByteArray& line, QString* error);

  // Sends bytes to the link through the switches.
  void send(const QByteArray& reply);

 signals:
  void traffic(zalto::PeerDirection direction, const QByteArray& bytes);
  // A line the peer has no answer for.
  void unexpected(const QByteArray& line);

 protected:
  // The answer to one input line; nothing for a line the device does not
  // know.
  virtual std::optional<QByteArray> answer(const QByteArray& line) = 0;

 private:
  void onReadable();
  void startWriting();
  void scheduleNext();
  // Writes the first piece of the outbox (or what the link's input queue
  // takes of it); false once the master end is closed.
  bool writeFront();
  void record(PeerDirection direction, const QByteArray& bytes);

  PtyPair m_pty;
  std::unique_ptr<QSocketNotifier> m_readNotifier;
  Scheduler m_schedule;
  QByteArray m_terminators = QByteArrayLiteral("\r\n");
  QByteArray m_received;
  QByteArray m_line;
  std::vector<PeerTraffic> m_journal;
  std::deque<QByteArray> m_outbox;  // pieces not yet written, in order
  bool m_writing = false;           // the next piece is scheduled
  unsigned m_garbageSeed = 0;

  bool m_silent = false;
  int m_garbage = 0;
  int m_split = 0;
  int m_delayMs = 0;
  bool m_partial = false;
};

// A peer that answers from a script.
class ScriptPeer final : public Peer {
  Q_OBJECT
 public:
  explicit ScriptPeer(PeerScript script, QObject* parent = nullptr)
      : Peer(parent), m_script(std::move(script)) {}

 protected:
  std::optional<QByteArray> answer(const QByteArray& line) override {
    return m_script.answerFor(line);
  }

 private:
  PeerScript m_script;
};

}  // namespace zalto
