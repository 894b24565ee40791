#include "platform/keyboard/mouse_report.h"

#include <charconv>

namespace {

constexpr unsigned char ESC = 0x1B;
// Legacy form: ESC [ M and three bytes, each 32 + its value.
constexpr size_t LEGACY_REPORT = 6;
constexpr int LEGACY_OFFSET = 32;

// xterm's button code: the low two bits, 64 and 128 pick the button; 4, 8
// and 16 are SHIFT, ALT and CTRL; 32 is a motion.
constexpr int MODIFIER_BITS = 4 | 8 | 16;
constexpr int MOTION_BIT = 32;
constexpr int NO_BUTTON = 3;  // in the low bits: a release (legacy) or no button held

struct ButtonGroup {
  int base;          // the code of the group's first button
  int first_button;  // its xterm number
};
constexpr ButtonGroup BUTTON_GROUPS[] = {{0, 1}, {64, 4}, {128, 8}};

enum class Form : uint8_t { sgr, legacy };

// The report for a button code, or false for a code no terminal sends.
bool decode_button(int code, bool released, Form form, MouseReport* report) {
  if (code < 0 || code > 255) return false;
  const bool motion = (code & MOTION_BIT) != 0;
  const int base = code & ~(MODIFIER_BITS | MOTION_BIT);
  const int low = base & 3;
  int button = -1;
  for (const ButtonGroup& group : BUTTON_GROUPS) {
    if (base - low == group.base) button = group.base == 0 && low == NO_BUTTON ? 0 : group.first_button + low;
  }
  if (button < 0) return false;
  // "No button" is a motion, or a release of the older form.
  if (button == 0 && !motion && (form == Form::sgr || released)) return false;
  if (motion) {
    report->action = MouseAction::motion;
  } else if (released || button == 0) {
    report->action = MouseAction::release;
  } else {
    report->action = MouseAction::press;
  }
  report->button = button;
  return true;
}

// "b;x;y": three numbers, none empty.
bool parse_sgr_parameters(std::string_view text, int values[3]) {
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    if ((end == text.size()) != (i == 2) || end == start) return false;
    auto [stop, error] = std::from_chars(text.data() + start, text.data() + end, values[i]);
    if (error != std::errc() || stop != text.data() + end) return false;
    start = end + 1;
  }
  return true;
}

bool place(int col, int row, MouseReport* report) {
  if (col < 1 || row < 1) return false;
  report->col = col;
  report->row = row;
  return true;
}

MouseScan scan_sgr(std::string_view bytes, size_t* length, MouseReport* report) {
  size_t end = 3;
  while (end < bytes.size() && end < MAX_MOUSE_REPORT &&
         is_mouse_parameter_byte(static_cast<unsigned char>(bytes[end])))
    ++end;
  if (end >= MAX_MOUSE_REPORT) {
    *length = end;
    return MouseScan::overlong;
  }
  if (end == bytes.size()) return MouseScan::incomplete;
  const auto final = static_cast<unsigned char>(bytes[end]);
  if (!is_mouse_final_byte(final)) {
    *length = end;  // the report broke off; the byte that broke it is not its own
    return MouseScan::dropped;
  }
  *length = end + 1;
  int values[3] = {};
  MouseReport parsed;
  if (!parse_sgr_parameters(bytes.substr(3, end - 3), values) ||
      !decode_button(values[0], final == 'm', Form::sgr, &parsed) || !place(values[1], values[2], &parsed))
    return MouseScan::dropped;
  *report = parsed;
  return MouseScan::complete;
}

MouseScan scan_legacy(std::string_view bytes, size_t* length, MouseReport* report) {
  if (bytes.size() < LEGACY_REPORT) return MouseScan::incomplete;
  *length = LEGACY_REPORT;
  auto value = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]) - LEGACY_OFFSET; };
  MouseReport parsed;
  if (!decode_button(value(3), false, Form::legacy, &parsed) || !place(value(4), value(5), &parsed))
    return MouseScan::dropped;
  *report = parsed;
  return MouseScan::complete;
}

}  // namespace

bool is_mouse_parameter_byte(unsigned char byte) { return (byte >= '0' && byte <= '9') || byte == ';'; }

bool is_mouse_final_byte(unsigned char byte) { return byte == 'M' || byte == 'm'; }

MouseScan scan_mouse_report(std::string_view bytes, size_t* length, MouseReport* report) {
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != ESC || bytes[1] != '[') return MouseScan::not_mouse;
  if (bytes[2] == '<') return scan_sgr(bytes, length, report);
  if (bytes[2] == 'M') return scan_legacy(bytes, length, report);
  return MouseScan::not_mouse;
}
