// Room keyboard: the PC-98 keyboard BIOS (one key as a scan code), the DOS
// keyboard flush, DOS's buffered line input and the PC-98 function-key
// service, stood in for on the host terminal: host key sequences are
// decoded into scan codes, typed answers edited and echoed as DOS does.
// Promise: the system sees PC-98 scan codes, the characters keys typed and
// typed answers in Shift-JIS only, whatever terminal sent the keys.
#pragma once

#include <cstddef>
#include <cstdint>

// Scan codes the host keys turn into.
namespace scan {
inline constexpr uint8_t esc = 0x00;
inline constexpr uint8_t enter = 0x1C;
inline constexpr uint8_t tab = 0x0F;
inline constexpr uint8_t roll_up = 0x36;    // PageDown: next page
inline constexpr uint8_t roll_down = 0x37;  // PageUp: previous page
inline constexpr uint8_t up = 0x3A;
inline constexpr uint8_t left = 0x3B;
inline constexpr uint8_t right = 0x3C;
inline constexpr uint8_t down = 0x3D;
inline constexpr uint8_t f1 = 0x62;
inline constexpr uint8_t f2 = 0x63;
inline constexpr uint8_t f3 = 0x64;
inline constexpr uint8_t f4 = 0x65;
inline constexpr uint8_t f5 = 0x66;
// A key the PC-98 keyboard has no code for (a typed kana, an unknown
// sequence): outside the table, so that the key loop drops it.
inline constexpr uint8_t other = 0x7F;
// No key of the PC-98 either: a mouse event, which kbd_mouse_event gives.
// Outside the table too, so that "any key" waits take a click as a key.
inline constexpr uint8_t mouse = 0xF0;
}  // namespace scan

// A mouse event in the terminal console, in screen cells.
enum class MouseKind : uint8_t {
  click,       // a button pressed and let go on the same cell
  wheel_up,    // the wheel turned away from the user
  wheel_down,  // towards the user
};
struct MouseEvent {
  MouseKind kind = MouseKind::click;
  uint8_t button = 1;  // 1 left, 2 middle, 3 right, 8-11 the extra buttons
  int16_t col = 0;     // screen cell, from 0
  int16_t row = 0;
  uint32_t time_ms = 0;  // when it happened, on a clock of the run's own
};

// The character a key typed, beside its scan code.
struct TypedChar {
  char sjis[3] = {};     // one character of one or two bytes, then the end
  uint32_t time_ms = 0;  // when it was typed, on the clock of MouseEvent
};

inline constexpr size_t FN_KEY_BLOCK_SIZE = 386;

// INT 18h AH=00h: waits for one key and returns its scan code. Output is
// flushed and the screen presented first. End of input or a hang-up gives
// scan::esc.
uint8_t kbd_bios_read();
// INT 21h 0Ch AL=00h: drops every waiting key and all unread input of the
// terminal, but for the characters that kbd_next_typed_char gives. Input
// that is no terminal (a pipe, a file) is a script of keys pressed one after
// another, and nothing of it is dropped.
void kbd_dos_flush();
// True once standard input has ended or hung up.
bool kbd_input_ended();
// The event of the last scan::mouse that kbd_bios_read returned; false
// when there was none.
bool kbd_mouse_event(MouseEvent* event);
// The character that the key kbd_bios_read returned last typed; false for
// a key that types none (cursor and function keys, Ctrl with a letter, the
// mouse), for one Shift-JIS cannot hold, and always with PIKOSEL_JUMP=0.
bool kbd_typed_char(TypedChar* typed);
// On a terminal, the characters typed in the same read as the key
// kbd_bios_read returned last (a paste, tmux's send-keys -l), which the
// flush after it kept aside while that key and each of them typed one: the
// next of them, false when none is left. Input that is no terminal keeps
// them as keys of their own instead; PIKOSEL_JUMP=0 gives none.
bool kbd_next_typed_char(TypedChar* typed);
// Line input at the cursor, echoed through the console; at most size - 1
// bytes of Shift-JIS are kept, the rest dropped; no line feed is stored.
// Backspace takes back one character, Ctrl-U the line; Enter ends it, Esc
// ends it with the empty text, and so does the end of input. Returns the
// length.
size_t kbd_read_line(char* buf, size_t size);
// write of the function-key service: CL=0Ch (read all) or CL=0Dh (write all).
inline constexpr int16_t FN_KEYS_READ = 0;
inline constexpr int16_t FN_KEYS_WRITE = 1;
// INT DCh with CL=0Ch (FN_KEYS_READ) or CL=0Dh (any value but 0).
uint16_t kbd_function_key_service(int write, uint8_t* block);
