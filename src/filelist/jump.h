// Jumping to a name by typing it: which entry the characters typed on the
// list reach. The time of each character comes in as data.
#pragma once

#include <cstdint>

// The longest jump text a cell can show (8 bytes), and its end.
inline constexpr int JUMP_TEXT_SIZE = 9;
// A pause longer than this starts the jump text afresh.
inline constexpr uint32_t JUMP_RESTART_MS = 1000;
// jump_target: no entry begins with the jump text.
inline constexpr int16_t NO_JUMP = -1;

struct JumpText {
  char text[JUMP_TEXT_SIZE];  // the characters typed since it started, Shift-JIS
  uint32_t typed_ms;          // when the last of them was typed
};

// 1 for a character a jump takes, as a DOS name may hold it: a letter, a
// digit, one of _ - $ ~ ! # % & ' ( ) @ ^ { }, a half-width kana or a
// double-byte character; 0 for any other (a blank, a dot, a control byte).
int16_t is_jump_character(const char* sjis);
// The next character starts the jump text afresh.
void forget_jump(JumpText* jump);
// Adds one typed jump character (Shift-JIS) to the jump text and returns the
// entry it reaches: the first from current_index on, round the list, whose
// name as its cell shows it begins with the jump text (ASCII case folded,
// double-byte characters exact), or, with the entries' paths given, whose
// host name does where the name is an alias (BANANA~1 for banana120.lg).
// The same character typed again on a jump text of that one character goes
// on to the next such entry. The new-file and blank entries are never
// reached. NO_JUMP when no entry matches.
int16_t jump_target(JumpText* jump, const char* typed, uint32_t typed_ms, const char* const* names, int16_t last_index,
                    int16_t current_index, const char* const* paths = nullptr);
