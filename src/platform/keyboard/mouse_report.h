// The terminal's mouse reports: xterm's SGR form ESC [ < b ; x ; y M/m and
// the older ESC [ M b x y (three bytes of 32 + value), which a terminal that
// has no SGR form sends instead. A report is read whole or dropped whole: it
// never becomes keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class MouseAction : uint8_t { press, release, motion };

struct MouseReport {
  MouseAction action = MouseAction::press;
  // xterm's numbering: 1-3 the buttons, 4 and 5 the wheel up and down, 6 and
  // 7 the wheel sideways, 8-11 the extra buttons; 0 for a release that does
  // not say which button (the older form) or a motion with none held.
  int button = 0;
  int col = 0;  // terminal position, from 1
  int row = 0;

  bool operator==(const MouseReport&) const = default;
};

enum class MouseScan : uint8_t {
  not_mouse,   // the bytes start no mouse report
  incomplete,  // the start of a report: wait for the rest
  complete,    // *report holds it
  dropped,     // a broken or unknown report, *length bytes long
  overlong,    // longer than any report: *length bytes dropped, and its rest
};

inline constexpr size_t MAX_MOUSE_REPORT = 24;

// Reads the report at the front of bytes (which start with ESC). *length:
// the bytes that the report (or what is dropped of it) takes.
MouseScan scan_mouse_report(std::string_view bytes, size_t* length, MouseReport* report);
// True for a byte inside an SGR report after its "<" (digits and ";").
bool is_mouse_parameter_byte(unsigned char byte);
bool is_mouse_final_byte(unsigned char byte);
