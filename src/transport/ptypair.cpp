/*
 * Opens a pseudo-terminal pair with openpty in raw mode at 9600 baud, keeps both descriptors and
 * the slave's path, and closes both on close or destruction.
 */
#include "transport/ptypair.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zalto {

PtyPair::~PtyPair() { close(); }

bool PtyPair::open(QString* error) {
  // Opening again first releases any pair already held.
  close();
  termios raw{};
  ::cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  ::cfsetspeed(&raw, B9600);
  char name[256] = {};
  if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    // Both descriptors are reset to -1, so isOpen reports false after a failed open.
    m_master = m_slave = -1;
    return false;
  }
  ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
  ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  m_slavePath = QString::fromLocal8Bit(name);
  return true;
}

void PtyPair::close() {
  if (m_master >= 0) ::close(m_master);
  if (m_slave >= 0) ::close(m_slave);
  m_master = m_slave = -1;
}

bool PtyPair::slaveSettings(termios& out) const {
  return m_slave >= 0 && ::tcgetattr(m_slave, &out) == 0;
}

}  // namespace zalto
