/*
 * Interposes tcsetattr in the test executable. Each call is passed to the next definition found
 * through dlsym. Successful calls with settings are copied into a mutex-guarded list, which the
 * two functions read and clear.
 */
#include "termiosrecorder.h"

#include <dlfcn.h>

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<termios> g_asked;

}  // namespace

extern "C" int tcsetattr(int fd, int action, const termios* settings) {
  using Real = int (*)(int, int, const termios*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  const int result = real(fd, action, settings);
  if (result == 0 && settings) {
    std::lock_guard lock(g_mutex);
    g_asked.push_back(*settings);
  }
  return result;
}

namespace zalto::test {

std::vector<termios> terminalSettingsAsked() {
  std::lock_guard lock(g_mutex);
  return g_asked;
}

void forgetTerminalSettings() {
  std::lock_guard lock(g_mutex);
  g_asked.clear();
}

}  // namespace zalto::test
