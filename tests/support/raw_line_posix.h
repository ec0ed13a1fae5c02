#pragma once

#include <termios.h>

#include <string>
#include <vector>

namespace tavel::testing {

// One part of the line the sensor needs, as termios shows it.
struct LinePart {
  const char* name;
  tcflag_t termios::*flags;
  tcflag_t mask;
  tcflag_t wanted;
};

// 8 data bits, no parity, one stop bit, no flow control, and binary frames
// passed untouched.
inline constexpr LinePart kRawEightNoneOne[] = {
    {"eight data bits", &termios::c_cflag, CSIZE, CS8},
    {"no parity, one stop bit, no RTS/CTS flow", &termios::c_cflag, PARENB | CSTOPB | CRTSCTS, 0},
    {"receiver on, modem status lines ignored", &termios::c_cflag, CREAD | CLOCAL, CREAD | CLOCAL},
    {"no XON/XOFF, no input translation", &termios::c_iflag,
     IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK, 0},
    {"no line editing, echo or signals", &termios::c_lflag, ICANON | ECHO | ECHONL | ISIG | IEXTEN, 0},
    {"no output processing", &termios::c_oflag, OPOST, 0},
};

// The parts in which `line` is not a raw 4800 8N1 line, by name.
inline std::vector<std::string> DifferencesFromRaw4800EightNoneOne(const termios& line) {
  std::vector<std::string> differences;
  if (cfgetispeed(&line) != B4800 || cfgetospeed(&line) != B4800)
    differences.push_back("4800 baud both ways");
  for (const LinePart& part : kRawEightNoneOne) {
    if ((line.*part.flags & part.mask) != part.wanted) differences.push_back(part.name);
  }
  return differences;
}

}  // namespace tavel::testing
