#pragma once

#include <serial/serial_device.h>

#include <termios.h>

// The parts of a line-settings record that termios can carry, apart from the speed.
namespace serial::detail {

// Turns off every kind of input and output processing, so that bytes pass unchanged, and
// keeps the line's framing and flow control as they are.
void makeRaw(termios& line);

// Writes the record's framing, parity checking, flow control and XON/XOFF characters into
// `line`. False, leaving `line` untouched, when the record asks for what no line can be.
bool applyLineSettings(const LineSettings& settings, termios& line);

// `base` with the members that `line` carries replaced by the line's values.
LineSettings describeLine(const termios& line, LineSettings base);

// Whether the two lines agree on everything applyLineSettings writes.
bool sameLineSettings(const termios& a, const termios& b);

} // namespace serial::detail
