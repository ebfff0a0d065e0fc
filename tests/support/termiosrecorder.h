#pragma once
// What the program last asked of a terminal's line discipline. A
// pseudo-terminal forces 8 data bits and no parity whatever it is asked, so
// reading its settings back cannot show that a link asked for 7 bits and
// even parity; the test executable's own tcsetattr records every request
// before passing it on.

#include <termios.h>

#include <vector>

namespace zalto::test {

// The settings of every successful tcsetattr of this process since the last
// forget, in order. A serial port applies its settings one at a time, each
// over what the device kept of the one before.
std::vector<termios> terminalSettingsAsked();
void forgetTerminalSettings();

}  // namespace zalto::test
