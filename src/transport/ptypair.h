#pragma once
// A pseudo-terminal pair for an emulated device: the link opens the slave by
// its path, the emulated device holds the master. Both ends start raw, so
// the line discipline neither translates CR/LF nor eats NUL bytes.

#include <termios.h>

#include <QString>

namespace zalto {

class PtyPair {
 public:
  PtyPair() = default;
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Opens a new pair; false with the system's text in error.
  [[nodiscard]] bool open(QString* error);
  // Closes the master and the slave descriptor held here: the link's side
  // then sees the device go away.
  void close();
  bool isOpen() const { return m_master >= 0; }

  int masterFd() const { return m_master; }
  const QString& slavePath() const { return m_slavePath; }
  // The terminal settings the link left on the slave (baud, parity, bits).
  [[nodiscard]] bool slaveSettings(termios& out) const;

 private:
  int m_master = -1;
  // Held open so the master never sees a hang-up while no link has the
  // slave open (between two probes, say).
  int m_slave = -1;
  QString m_slavePath;
};

}  // namespace zalto
