// Host terminal input to PC-98 keys: bytes in, decoded keys out. Each
// terminal's variant of a sequence is first reduced to one form (a host key
// and its modifiers), which one table then maps to a scan code. The decoder
// has no clock: the caller reports the time that passed without input, which
// is what tells a lone ESC from the start of a sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keyboard/mouse_report.h"

enum class InputAction : uint8_t {
  key,         // an ordinary key: scan code, and text when it types a character
  erase_char,  // Backspace
  erase_line,  // Ctrl-U
  redraw,      // Ctrl-L: the terminal is to be drawn again; no key of the system's
  mouse,       // a mouse report: no key, the report in mouse
};

struct DecodedKey {
  DecodedKey() = default;
  // A key: the report stays empty.
  DecodedKey(uint8_t scan_code, InputAction what, std::string typed = {})
      : scan(scan_code), action(what), text(std::move(typed)) {}

  uint8_t scan = 0;
  InputAction action = InputAction::key;
  std::string text;   // UTF-8 of a typed character; empty for other keys
  MouseReport mouse;  // for InputAction::mouse

  bool operator==(const DecodedKey&) const = default;
};

// The keys of the host that sequences are reduced to.
enum class HostKey : uint8_t {
  unknown,
  up,
  down,
  left,
  right,
  home,
  end,
  insert,
  del,
  page_up,
  page_down,
  keypad_begin,
  enter,
  escape,
  tab,
  backspace,
  function,   // with its number
  character,  // a printable ASCII character (keypad forms), its code as the number
};

// xterm's modifier bits (the parameter of ESC[1;nX is 1 + these).
namespace key_mod {
inline constexpr int shift = 1;
inline constexpr int alt = 2;
inline constexpr int ctrl = 4;
inline constexpr int meta = 8;
}  // namespace key_mod

struct HostKeyPress {
  HostKey key = HostKey::unknown;
  int number = 0;  // function key number, 1 = F1
  int modifiers = 0;
};

// The PC-98 scan code of a host key.
uint8_t scan_code_of(const HostKeyPress& press);

class KeyDecoder {
 public:
  explicit KeyDecoder(int escape_delay_ms = 25);

  // A sequence of the terminal's own (terminfo) for a host key; it takes
  // precedence over the built-in forms.
  void add_sequence(std::string_view bytes, HostKeyPress press);

  // Input bytes; the keys they complete are appended to out.
  void feed(std::string_view bytes, std::vector<DecodedKey>* out);
  // Milliseconds passed without input since the last feed or elapse.
  void elapse(int ms, std::vector<DecodedKey>* out);
  // How long to wait for more input before elapse() must be told; -1 when
  // nothing is pending (wait as long as needed).
  int timeout_ms() const;
  bool pending() const { return !buffer_.empty() || overlong_ != Overlong::none; }
  // Forgets a partly received sequence. The rest of a mouse report cut
  // short is still dropped when it comes: it is no key either way.
  void reset();

  int escape_delay_ms() const { return escape_delay_ms_; }

 private:
  enum class Scan : uint8_t { incomplete, complete, invalid, overlong };
  // Where the decoder is inside a control sequence too long to be a key,
  // whose bytes it drops up to its end.
  enum class Overlong : uint8_t { none, parameters, intermediates };
  struct TerminalSequence {
    std::string bytes;
    HostKeyPress press;
  };
  // settle: no more input is coming for what the buffer holds.
  void consume(std::vector<DecodedKey>* out, bool settle);
  Scan scan_escape(bool settle, size_t* length) const;
  Scan scan_utf8(size_t* length) const;
  bool skip_overlong(std::vector<DecodedKey>* out);
  bool terminal_claims(bool settle) const;
  enum class Mouse : uint8_t { none, taken, wait };
  Mouse take_mouse_report(std::vector<DecodedKey>* out, bool settle);
  bool skip_mouse_tail();
  bool terminal_pending(std::string_view bytes) const;
  const TerminalSequence* terminal_match(std::string_view bytes) const;
  void emit_escape_sequence(std::string_view bytes, std::vector<DecodedKey>* out) const;
  void emit_control(unsigned char byte, std::vector<DecodedKey>* out);
  void flush_pending(std::vector<DecodedKey>* out);

  std::vector<TerminalSequence> terminal_sequences_;
  std::string buffer_;
  int escape_delay_ms_;
  int idle_ms_ = 0;
  bool after_cr_ = false;
  Overlong overlong_ = Overlong::none;
  // What is left of a mouse report cut short or too long is dropped as it
  // comes, unless input pauses for longer than MOUSE_TAIL_MS first.
  bool mouse_tail_ = false;
  int tail_idle_ms_ = 0;
};

// Reduces a complete escape sequence (ESC included) to a host key; unknown
// when it is no key sequence this decoder knows.
HostKeyPress normalize_sequence(std::string_view bytes);
