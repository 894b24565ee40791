#include "platform/keyboard/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/codeset/sjis.h"
#include "platform/keyboard/keyboard.h"

namespace {

constexpr unsigned char ESC = 0x1B;
// Longer than any key sequence a terminal sends; anything longer is noise.
constexpr size_t MAX_SEQUENCE = 32;
// The rest of a cut mouse report comes on the heels of its start; after a
// pause this long the next bytes are typed keys again.
constexpr int MOUSE_TAIL_MS = 1000;

// The PC-98 key of each printable ASCII character (the JIS layout: shifted
// characters share the key of their unshifted one).
constexpr std::array<uint8_t, 95> make_character_keys() {
  std::array<uint8_t, 95> keys{};
  keys.fill(scan::other);
  auto set = [&keys](char c, uint8_t code) { keys[static_cast<size_t>(c - 0x20)] = code; };
  const char* digits = "1234567890";
  const char* shifted_digits = "!\"#$%&'()";
  for (int i = 0; i < 10; ++i) set(digits[i], static_cast<uint8_t>(0x01 + i));
  for (int i = 0; i < 9; ++i) set(shifted_digits[i], static_cast<uint8_t>(0x01 + i));
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint8_t row_start[] = {0x10, 0x1D, 0x29};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != 0; ++i) {
      set(rows[row][i], static_cast<uint8_t>(row_start[row] + i));
      set(static_cast<char>(rows[row][i] - 'a' + 'A'), static_cast<uint8_t>(row_start[row] + i));
    }
  }
  struct Pair {
    char plain;
    char shifted;
    uint8_t code;
  };
  constexpr Pair symbols[] = {
      {'-', '=', 0x0B}, {'^', '~', 0x0C}, {'\\', '|', 0x0D}, {'@', '`', 0x1A}, {'[', '{', 0x1B}, {';', '+', 0x26},
      {':', '*', 0x27}, {']', '}', 0x28}, {',', '<', 0x30},  {'.', '>', 0x31}, {'/', '?', 0x32}, {'_', '_', 0x33},
  };
  for (const Pair& pair : symbols) {
    set(pair.plain, pair.code);
    set(pair.shifted, pair.code);
  }
  set(' ', 0x34);
  return keys;
}
constexpr std::array<uint8_t, 95> CHARACTER_KEYS = make_character_keys();

uint8_t character_key(int c) {
  return c >= 0x20 && c < 0x7F ? CHARACTER_KEYS[static_cast<size_t>(c - 0x20)] : scan::other;
}

struct KeyCode {
  HostKey key;
  uint8_t code;
};
// Keys whose code does not depend on the modifiers (the PC-98 BIOS gives
// SHIFT+↑ the code of ↑).
constexpr KeyCode KEY_CODES[] = {
    {HostKey::escape, scan::esc},
    {HostKey::enter, scan::enter},
    {HostKey::page_down, scan::roll_up},
    {HostKey::page_up, scan::roll_down},
    {HostKey::up, scan::up},
    {HostKey::left, scan::left},
    {HostKey::right, scan::right},
    {HostKey::down, scan::down},
    {HostKey::backspace, 0x0E},
    {HostKey::tab, 0x0F},
    {HostKey::insert, 0x38},
    {HostKey::del, 0x39},
    {HostKey::home, 0x3E},
    {HostKey::end, 0x3F},  // HELP, where End sits on the PC-98
};

// f･1-f･10, then the two keys past them (vf･1, vf･2); SHIFT and CTRL move
// f･1-f･10 to rows of their own.
constexpr uint8_t FUNCTION_BASE = scan::f1;
constexpr uint8_t SHIFT_FUNCTION_BASE = 0x82;
constexpr uint8_t CTRL_FUNCTION_BASE = 0x92;

struct Parameters {
  int values[4] = {};
  int count = 0;
};

// "1;5" -> {1, 5}; an empty field is 0.
Parameters parse_parameters(std::string_view text) {
  Parameters result;
  size_t start = 0;
  while (start <= text.size() && result.count < 4) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    int value = 0;
    std::from_chars(text.data() + start, text.data() + end, value);
    result.values[result.count++] = value;
    start = end + 1;
  }
  return result;
}

// xterm's modifier parameter: 1 + the bits; absent or 1 is none.
int modifiers_from(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

HostKeyPress function_key(int number, int modifiers) {
  // F13-F20 of rxvt and the VT220 are SHIFT+F3-F10 there.
  if (number >= 13 && number <= 20) return {HostKey::function, number - 10, modifiers | key_mod::shift};
  return {HostKey::function, number, modifiers};
}

// ESC [ n ~ and rxvt's ESC [ n $ / ^ / @.
HostKeyPress tilde_key(int number, int modifiers) {
  switch (number) {
    case 1:
    case 7:
      return {HostKey::home, 0, modifiers};
    case 2:
      return {HostKey::insert, 0, modifiers};
    case 3:
      return {HostKey::del, 0, modifiers};
    case 4:
    case 8:
      return {HostKey::end, 0, modifiers};
    case 5:
      return {HostKey::page_up, 0, modifiers};
    case 6:
      return {HostKey::page_down, 0, modifiers};
    default:
      break;
  }
  // The function keys come in runs of numbers with gaps between.
  struct Run {
    int first_number;
    int count;
    int first_key;
  };
  constexpr Run runs[] = {{11, 5, 1}, {17, 5, 6}, {23, 4, 11}, {28, 2, 15}, {31, 4, 17}};
  for (const Run& run : runs) {
    if (number >= run.first_number && number < run.first_number + run.count)
      return function_key(run.first_key + number - run.first_number, modifiers);
  }
  return {};
}

// The final letter shared by CSI and SS3 forms: cursor keys, Home/End, F1-F4.
HostKeyPress letter_key(char final, int modifiers) {
  switch (final) {
    case 'A':
      return {HostKey::up, 0, modifiers};
    case 'B':
      return {HostKey::down, 0, modifiers};
    case 'C':
      return {HostKey::right, 0, modifiers};
    case 'D':
      return {HostKey::left, 0, modifiers};
    case 'E':
    case 'G':
      return {HostKey::keypad_begin, 0, modifiers};
    case 'H':
      return {HostKey::home, 0, modifiers};
    case 'F':
      return {HostKey::end, 0, modifiers};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final - 'P' + 1, modifiers);
    case 'Z':
      return {HostKey::tab, 0, modifiers | key_mod::shift};
    // rxvt: SHIFT (CSI) or CTRL (SS3) with the cursor keys in lower case.
    case 'a':
      return {HostKey::up, 0, modifiers};
    case 'b':
      return {HostKey::down, 0, modifiers};
    case 'c':
      return {HostKey::right, 0, modifiers};
    case 'd':
      return {HostKey::left, 0, modifiers};
    default:
      return {};
  }
}

HostKeyPress csi_key(std::string_view parameters, char final) {
  Parameters p = parse_parameters(parameters);
  int modifiers = modifiers_from(p.count > 1 ? p.values[1] : 0);
  switch (final) {
    case '~':
      return tilde_key(p.values[0], modifiers);
    case '$':
      return tilde_key(p.values[0], modifiers | key_mod::shift);
    case '^':
      return tilde_key(p.values[0], modifiers | key_mod::ctrl);
    case '@':
      return tilde_key(p.values[0], modifiers | key_mod::ctrl | key_mod::shift);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return letter_key(final, modifiers | key_mod::shift);
    case 'u':  // the "CSI u" form: a code point and modifiers
      switch (p.values[0]) {
        case 13:
          return {HostKey::enter, 0, modifiers};
        case 27:
          return {HostKey::escape, 0, modifiers};
        case 9:
          return {HostKey::tab, 0, modifiers};
        case 127:
          return {HostKey::backspace, 0, modifiers};
        default:
          return {};
      }
    default:
      return letter_key(final, modifiers);
  }
}

HostKeyPress ss3_key(std::string_view parameters, char final) {
  Parameters p = parse_parameters(parameters);
  // ESC O 2 P (old xterm) carries the modifier alone; ESC O 1;2P after a 1.
  int modifiers = modifiers_from(p.count > 1 ? p.values[1] : p.values[0]);
  if (final == 'M') return {HostKey::enter, 0, modifiers};
  if (final >= 'a' && final <= 'd') return letter_key(final, modifiers | key_mod::ctrl);
  // The keypad in application mode: * + , - . / and the digits.
  if (final >= 'j' && final <= 'y') {
    constexpr std::string_view keypad = "*+,-./0123456789";
    return {HostKey::character, keypad[static_cast<size_t>(final - 'j')], modifiers};
  }
  if (final == 'X') return {HostKey::character, '=', modifiers};
  return letter_key(final, modifiers);
}

bool is_parameter_byte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(unsigned char b) { return b >= 0x20 && b <= 0x2F && b != '$'; }
bool is_final_byte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

DecodedKey key_of(const HostKeyPress& press) {
  DecodedKey key;
  key.scan = scan_code_of(press);
  if (press.key == HostKey::backspace) key.action = InputAction::erase_char;
  if (press.key == HostKey::character && (press.modifiers & ~key_mod::shift) == 0)
    key.text.assign(1, static_cast<char>(press.number));
  return key;
}

}  // namespace

uint8_t scan_code_of(const HostKeyPress& press) {
  if (press.key == HostKey::function) {
    bool plain_or_shift_ctrl = (press.modifiers & (key_mod::alt | key_mod::meta)) == 0;
    if (press.number >= 1 && press.number <= 10 && plain_or_shift_ctrl) {
      uint8_t base = FUNCTION_BASE;
      if (press.modifiers & key_mod::ctrl)
        base = CTRL_FUNCTION_BASE;
      else if (press.modifiers & key_mod::shift)
        base = SHIFT_FUNCTION_BASE;
      return static_cast<uint8_t>(base + press.number - 1);
    }
    if ((press.number == 11 || press.number == 12) && press.modifiers == 0)
      return static_cast<uint8_t>(0x52 + press.number - 11);
    return scan::other;
  }
  if (press.key == HostKey::character) return character_key(press.number);
  for (const KeyCode& entry : KEY_CODES) {
    if (entry.key == press.key) return entry.code;
  }
  return scan::other;
}

HostKeyPress normalize_sequence(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != ESC) return {};
  char introducer = bytes[1];
  if (bytes.size() == 2) return {};  // ESC and a character: ALT with it
  char final = bytes.back();
  std::string_view middle = bytes.substr(2, bytes.size() - 3);
  if (introducer == '[') {
    // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
    if (middle == "[") return final >= 'A' && final <= 'E' ? function_key(final - 'A' + 1, 0) : HostKeyPress{};
    return csi_key(middle, final);
  }
  if (introducer == 'O') return ss3_key(middle, final);
  return {};
}

KeyDecoder::KeyDecoder(int escape_delay_ms) : escape_delay_ms_(std::max(0, escape_delay_ms)) {}

void KeyDecoder::add_sequence(std::string_view bytes, HostKeyPress press) {
  if (bytes.empty()) return;
  for (TerminalSequence& known : terminal_sequences_) {
    if (known.bytes == bytes) return;  // the first definition wins (kf1 before kf13)
  }
  terminal_sequences_.push_back({std::string(bytes), press});
}

void KeyDecoder::reset() {
  buffer_.clear();
  idle_ms_ = 0;
  after_cr_ = false;
  overlong_ = Overlong::none;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<DecodedKey>* out) {
  if (bytes.empty()) return;
  idle_ms_ = 0;
  tail_idle_ms_ = 0;
  buffer_.append(bytes);
  consume(out, false);
}

void KeyDecoder::elapse(int ms, std::vector<DecodedKey>* out) {
  if (mouse_tail_) {
    tail_idle_ms_ += std::max(0, ms);
    if (tail_idle_ms_ >= MOUSE_TAIL_MS) mouse_tail_ = false;
  }
  if (!pending()) return;
  idle_ms_ += std::max(0, ms);
  if (idle_ms_ >= escape_delay_ms_) flush_pending(out);
}

int KeyDecoder::timeout_ms() const { return pending() ? std::max(0, escape_delay_ms_ - idle_ms_) : -1; }

// Time is up for what the buffer holds: it is decoded as it stands. A lone
// ESC is the Esc key; a sequence cut short or a broken character is one
// unknown key.
void KeyDecoder::flush_pending(std::vector<DecodedKey>* out) {
  consume(out, true);
  idle_ms_ = 0;
}

// True when the bytes are the start of one of the terminal's own sequences
// and more is to come.
bool KeyDecoder::terminal_pending(std::string_view bytes) const {
  for (const TerminalSequence& known : terminal_sequences_) {
    if (known.bytes.size() > bytes.size() && std::string_view(known.bytes).substr(0, bytes.size()) == bytes)
      return true;
  }
  return false;
}

// The longest of the terminal's own sequences that the bytes start with (a
// lone ESC never counts as one: it would swallow every other sequence).
const KeyDecoder::TerminalSequence* KeyDecoder::terminal_match(std::string_view bytes) const {
  const TerminalSequence* best = nullptr;
  for (const TerminalSequence& known : terminal_sequences_) {
    if (known.bytes.size() < 2 || known.bytes.size() > bytes.size()) continue;
    if (bytes.substr(0, known.bytes.size()) != known.bytes) continue;
    if (best == nullptr || known.bytes.size() > best->bytes.size()) best = &known;
  }
  return best;
}

// Finds where the escape sequence at the front of the buffer ends. What it
// decides never depends on where the reads fell: it waits while bytes still
// to come could change the answer, unless settle says none are coming.
KeyDecoder::Scan KeyDecoder::scan_escape(bool settle, size_t* length) const {
  const std::string& b = buffer_;
  auto byte = [&b](size_t i) { return static_cast<unsigned char>(b[i]); };
  // The terminal's own sequences first: wait while the bytes may still grow
  // into a longer one, then take the longest one there is.
  if (!settle && terminal_pending(b)) return Scan::incomplete;
  if (const TerminalSequence* known = terminal_match(b)) {
    *length = known->bytes.size();
    return Scan::complete;
  }

  if (b.size() < 2) return Scan::incomplete;
  if (byte(1) == '[' || byte(1) == 'O') {
    if (byte(1) == '[' && b.size() > 2 && byte(2) == '[') {
      // The Linux console's ESC [ [ letter.
      if (b.size() == 3) return Scan::incomplete;
      bool letter = byte(3) >= 0x40 && byte(3) <= 0x7E;
      *length = letter ? 4 : 3;
      return letter ? Scan::complete : Scan::invalid;
    }
    size_t end = 2;
    while (end < b.size() && end < MAX_SEQUENCE && is_parameter_byte(byte(end))) ++end;
    while (end < b.size() && end < MAX_SEQUENCE && is_intermediate_byte(byte(end))) ++end;
    if (end >= MAX_SEQUENCE) {
      *length = end;
      return Scan::overlong;
    }
    if (end >= b.size()) return Scan::incomplete;
    if (is_final_byte(byte(end))) {
      *length = end + 1;
      return Scan::complete;
    }
    *length = end;
    return Scan::invalid;
  }
  if (byte(1) >= 0x20 && byte(1) < 0x7F) {
    *length = 2;  // ALT with a character
    return Scan::complete;
  }
  *length = 1;  // ESC, then a control byte, another ESC or text
  return Scan::invalid;
}

// Drops the bytes of an over-long control sequence from the front of the
// buffer; at its end (the final byte, or a byte that cannot be in it) the
// whole is one unknown key. False when the buffer ran out before the end.
bool KeyDecoder::skip_overlong(std::vector<DecodedKey>* out) {
  size_t used = 0;
  bool ended = false;
  while (used < buffer_.size() && !ended) {
    auto b = static_cast<unsigned char>(buffer_[used]);
    if (overlong_ == Overlong::parameters && is_parameter_byte(b)) {
      ++used;
    } else if (is_intermediate_byte(b)) {
      overlong_ = Overlong::intermediates;
      ++used;
    } else {
      if (is_final_byte(b)) ++used;
      ended = true;
    }
  }
  buffer_.erase(0, used);
  if (!ended) return false;
  overlong_ = Overlong::none;
  DecodedKey key;
  key.scan = scan::other;
  out->push_back(key);
  return true;
}

// Only well-formed UTF-8 is a character: no overlong forms, surrogates or
// code points past U+10FFFF. Anything else is cut at the first byte that
// cannot belong (at least one byte), and each piece is one unknown key.
KeyDecoder::Scan KeyDecoder::scan_utf8(size_t* length) const {
  switch (utf8_front(buffer_, length)) {
    case Utf8Front::whole:
      return Scan::complete;
    case Utf8Front::cut:
      return Scan::incomplete;
    case Utf8Front::invalid:
      break;
  }
  return Scan::invalid;
}

void KeyDecoder::emit_escape_sequence(std::string_view bytes, std::vector<DecodedKey>* out) const {
  const TerminalSequence* known = terminal_match(bytes);
  HostKeyPress press =
      known != nullptr && known->bytes.size() == bytes.size() ? known->press : normalize_sequence(bytes);
  out->push_back(key_of(press));
}

void KeyDecoder::emit_control(unsigned char byte, std::vector<DecodedKey>* out) {
  bool was_after_cr = after_cr_;
  after_cr_ = byte == '\r';
  DecodedKey key;
  switch (byte) {
    case '\r':
      key.scan = scan::enter;
      break;
    case '\n':
      if (was_after_cr) return;  // CR LF from a file or a pipe is one Enter
      key.scan = scan::enter;
      break;
    case 0x08:
    case 0x7F:
      key = key_of({HostKey::backspace, 0, 0});
      break;
    case '\t':
      key.scan = 0x0F;
      break;
    case 0x15:
      key.scan = character_key('u');
      key.action = InputAction::erase_line;
      break;
    case 0x0C:
      key.scan = character_key('l');
      key.action = InputAction::redraw;
      break;
    default:
      // CTRL with a letter gives the letter's key.
      key.scan = byte >= 0x01 && byte <= 0x1A ? character_key('a' + byte - 1) : scan::other;
      break;
  }
  out->push_back(key);
}

// Whether the terminal's own sequences decide what the buffer holds: one
// of them matches it, or may still grow out of it.
bool KeyDecoder::terminal_claims(bool settle) const {
  return (!settle && terminal_pending(buffer_)) || terminal_match(buffer_) != nullptr;
}

// A mouse report at the front of the buffer, taken whole or dropped whole;
// wait: the start of one that more input is to complete.
KeyDecoder::Mouse KeyDecoder::take_mouse_report(std::vector<DecodedKey>* out, bool settle) {
  size_t length = 0;
  MouseReport report;
  switch (scan_mouse_report(buffer_, &length, &report)) {
    case MouseScan::not_mouse:
      return Mouse::none;
    case MouseScan::incomplete:
      if (!settle) return Mouse::wait;
      // Time is up in the middle of a report: it is dropped, and so is its
      // rest when that comes (the older form's bytes cannot be told).
      mouse_tail_ = buffer_[2] == '<';
      tail_idle_ms_ = 0;
      length = buffer_.size();
      break;
    case MouseScan::overlong:
      mouse_tail_ = true;
      tail_idle_ms_ = 0;
      break;
    case MouseScan::dropped:
      break;
    case MouseScan::complete: {
      DecodedKey key;
      key.scan = scan::mouse;
      key.action = InputAction::mouse;
      key.mouse = report;
      out->push_back(key);
      break;
    }
  }
  after_cr_ = false;
  buffer_.erase(0, length);
  return Mouse::taken;
}

// Drops the bytes of a report's rest from the front of the buffer, up to
// its final byte. False once the rest has ended (or the buffer ran out).
bool KeyDecoder::skip_mouse_tail() {
  auto byte = static_cast<unsigned char>(buffer_[0]);
  if (is_mouse_parameter_byte(byte)) {
    buffer_.erase(0, 1);
    return true;
  }
  mouse_tail_ = false;
  if (!is_mouse_final_byte(byte)) return false;
  buffer_.erase(0, 1);
  return true;
}

void KeyDecoder::consume(std::vector<DecodedKey>* out, bool settle) {
  while (!buffer_.empty()) {
    if (overlong_ != Overlong::none) {
      if (!skip_overlong(out)) break;
      continue;
    }
    if (mouse_tail_ && skip_mouse_tail()) continue;
    unsigned char first = static_cast<unsigned char>(buffer_[0]);
    size_t length = 1;
    if (first == ESC && !terminal_claims(settle)) {
      Mouse mouse = take_mouse_report(out, settle);
      if (mouse == Mouse::wait) return;
      if (mouse == Mouse::taken) continue;
    }
    if (first == ESC) {
      after_cr_ = false;
      Scan result = scan_escape(settle, &length);
      if (result == Scan::incomplete) {
        if (!settle) return;
        length = buffer_.size();  // a lone ESC, or a sequence cut short
        result = Scan::invalid;
      }
      if (result == Scan::overlong) {
        overlong_ = Overlong::parameters;
        for (size_t i = 2; i < length; ++i) {
          if (is_intermediate_byte(static_cast<unsigned char>(buffer_[i]))) overlong_ = Overlong::intermediates;
        }
      } else if (result == Scan::complete) {
        emit_escape_sequence(std::string_view(buffer_).substr(0, length), out);
      } else {
        DecodedKey key;
        key.scan = length == 1 ? scan::esc : scan::other;
        out->push_back(key);
      }
    } else if (first >= 0x80) {
      after_cr_ = false;
      Scan result = scan_utf8(&length);
      if (result == Scan::incomplete) {
        if (!settle) return;
        length = buffer_.size();
      }
      DecodedKey key;
      key.scan = scan::other;
      if (result == Scan::complete) key.text = buffer_.substr(0, length);
      out->push_back(key);
    } else if (first < 0x20 || first == 0x7F) {
      emit_control(first, out);
    } else {
      after_cr_ = false;
      out->push_back(key_of({HostKey::character, first, 0}));
    }
    buffer_.erase(0, length);
  }
  if (settle && overlong_ != Overlong::none) {
    // Time is up inside an over-long sequence: what came of it is one key.
    overlong_ = Overlong::none;
    DecodedKey key;
    key.scan = scan::other;
    out->push_back(key);
  }
}
