/*
 * Plays an instrument on the master side of a pseudo-terminal. Bytes the driver writes are cut
 * into lines at terminator bytes, and each line is answered through answer() or reported as
 * unexpected. Replies go into an outbox that is written piece by piece on a timer, shaped by the
 * fault switches that command() sets. Every byte read or written is journaled and announced
 * through traffic.
 */
#include "transport/peer.h"

#include <unistd.h>

#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <optional>

#include "base/numberforms.h"

namespace zalto {

Peer::Peer(QObject* parent) : QObject(parent) {
  m_schedule = [this](Duration after, std::function<void()> callback) {
    // Rounding up keeps a sub-millisecond delay from becoming zero. The timer is tied to this
    // Peer, so its callback is not called if the Peer is destroyed first.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(after).count();
    QTimer::singleShot(std::chrono::milliseconds(ms), this, std::move(callback));
  };
}

Peer::~Peer() = default;

bool Peer::start(QString* error) {
  if (!m_pty.open(error)) return false;
  m_readNotifier = std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Read);
  connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &Peer::onReadable);
  return true;
}

void Peer::record(PeerDirection direction, const QByteArray& bytes) {
  m_journal.push_back({direction, bytes});
  emit traffic(direction, bytes);
}

void Peer::onReadable() {
  char chunk[4096];
  const ssize_t n = ::read(m_pty.masterFd(), chunk, sizeof chunk);
  if (n <= 0) {
    // Only EAGAIN and EINTR wait for the next notification; end of file or any other error stops
    // listening.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Nobody can reach the master any more; stop listening.
    m_readNotifier->setEnabled(false);
    return;
  }
  const QByteArray bytes(chunk, n);
  m_received.append(bytes);
  record(PeerDirection::In, bytes);
  for (const char c : bytes) {
    if (!m_terminators.contains(c)) {
      m_line.append(c);
      continue;
    }
    if (m_line.isEmpty()) continue;
    const QByteArray line = std::exchange(m_line, {});
    // The line leaves the buffer before the silence test, so a silent peer discards what it hears.
    // Empty lines, as between two adjacent terminators, are skipped.
    if (m_silent) continue;
    const auto reply = answer(line);
    if (!reply) {
      emit unexpected(line);
      continue;
    }
    send(*reply);
  }
}

void Peer::send(const QByteArray& reply) {
  if (m_silent || !m_pty.isOpen() || reply.isEmpty()) return;
  QByteArray bytes;
  // Noise that is neither printable nor a flow-control character.
  static const char noise[] = {'\xFF', '\x00', '\xA5', '\x7F', '\x1B', '\x80'};
  for (; m_garbage > 0; --m_garbage) bytes.append(noise[m_garbageSeed++ % sizeof noise]);
  if (m_partial) {
    // Half the reply, at least one byte: a 5-byte reply sends 2, and the peer then stays silent
    // until resume.
    bytes.append(reply.left(std::max<qsizetype>(1, reply.size() / 2)));
    m_partial = false;
    m_silent = true;
  } else {
    bytes.append(reply);
  }
  if (m_split > 0) {
    // Noise included, 10 bytes with split 4 are queued as pieces of 4, 4 and 2.
    for (qsizetype at = 0; at < bytes.size(); at += m_split)
      m_outbox.push_back(bytes.mid(at, m_split));
  } else {
    m_outbox.push_back(bytes);
  }
  if (!m_writing) startWriting();
}

void Peer::startWriting() {
  // Without a delay the first piece goes now; every further piece after the
  // link has had an event pass to see the one before.
  if (m_delayMs == 0 && !writeFront()) return;
  scheduleNext();
}

void Peer::scheduleNext() {
  // m_writing marks a running chain, so send starts another only when none is queued. QPointer
  // ends the callback if the Peer has gone.
  m_writing = !m_outbox.empty();
  if (!m_writing) return;
  QPointer<Peer> self(this);
  m_schedule(std::chrono::milliseconds(m_delayMs), [self] {
    if (!self) return;
    if (self->writeFront()) self->scheduleNext();
  });
}

bool Peer::writeFront() {
  // A closed link empties the queue and ends the chain, which is how drop stops pending writes.
  if (!m_pty.isOpen()) {
    m_outbox.clear();
    m_writing = false;
    return false;
  }
  if (m_outbox.empty()) return true;
  const QByteArray piece = m_outbox.front();
  qsizetype done = 0;
  while (done < piece.size()) {
    const ssize_t n =
        ::write(m_pty.masterFd(), piece.constData() + done, size_t(piece.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the link's input queue is full: the rest goes next time
    done += n;
  }
  // Only bytes actually written are journaled. A short write leaves the rest at the front, and
  // returning true lets the chain retry it after the next delay.
  if (done > 0) record(PeerDirection::Out, piece.left(done));
  if (done == piece.size())
    m_outbox.pop_front();
  else
    m_outbox.front() = piece.mid(done);
  return true;
}

void Peer::drop() {
  m_readNotifier.reset();
  m_outbox.clear();
  m_pty.close();
}

void Peer::resume() {
  m_silent = false;
  m_partial = false;
  m_garbage = 0;
  m_split = 0;
  m_delayMs = 0;
}

bool Peer::command(const QByteArray& line, QString* error) {
  const QList<QByteArray> words = line.simplified().split(' ');
  const QByteArray name = words.value(0).toLower();
  const std::optional<long long> typed =
      words.size() > 1 ? typedWholeNumber(QString::fromLatin1(words[1]), 0, 1000000)
                       : std::optional<long long>{};
  const bool hasNumber = typed.has_value();
  const int number = hasNumber ? static_cast<int>(*typed) : 0;
  const auto fail = [&](const char* why) {
    if (error) *error = QString::fromLatin1(why);
    return false;
  };
  // A switch that takes no number rejects one as unknown: 'silence 3' passes these checks but
  // matches no branch.
  if (words.size() > 2) return fail("one switch and at most one number a line");
  if (words.size() == 2 && (!hasNumber || number < 0)) return fail("the number must be 0 or more");
  if (name == "silence" && words.size() == 1) {
    setSilence(true);
  } else if (name == "garbage") {
    addGarbage(words.size() == 2 ? number : 1);
  } else if (name == "split" && words.size() == 2) {
    setSplit(number);
  } else if (name == "delay-ms" && words.size() == 2) {
    setDelayMs(number);
  } else if (name == "partial" && words.size() == 1) {
    setPartial();
  } else if (name == "drop" && words.size() == 1) {
    drop();
  } else if (name == "resume" && words.size() == 1) {
    resume();
  } else {
    return fail(
        "unknown switch; one of silence, garbage [N], split N, delay-ms N, partial, drop, resume");
  }
  return true;
}

}  // namespace zalto
