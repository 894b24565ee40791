/*
 * Wraps the platform's keyboard calls and keeps the start-up function-key definitions in
 * g_state.saved_fn_keys, so the save must come before any restore.
 */
#include "console/keyboard.h"

#include <cstring>

#include "common/console_codes.h"
#include "common/state.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"

namespace {

constexpr int LONG_SLOTS = 20;  // f･1-f･10, SHIFT+f･1-f･10
constexpr int LONG_SLOT_SIZE = 16;
constexpr int SHORT_SLOTS = 11;  // the editing keys
constexpr int SHORT_SLOT_SIZE = 6;
constexpr int SHORT_SLOTS_OFFSET = LONG_SLOTS * LONG_SLOT_SIZE;
static_assert(SHORT_SLOTS_OFFSET + SHORT_SLOTS * SHORT_SLOT_SIZE == FN_KEY_BLOCK_SIZE);
static_assert(sizeof(GlobalState::saved_fn_keys) == FN_KEY_BLOCK_SIZE);

}  // namespace

uint8_t read_scan_code() {
  uint8_t code = kbd_bios_read();
  // Keys still queued behind the one read are dropped, so that type-ahead does not answer the next
  // prompt.
  flush_keyboard();
  return code;
}

void flush_keyboard() { kbd_dos_flush(); }

uint16_t function_key_service(int16_t write, uint8_t* block) {
  // Any value other than FN_KEYS_WRITE becomes a read, which leaves the definitions as they are.
  return kbd_function_key_service(write == FN_KEYS_WRITE ? FN_KEYS_WRITE : FN_KEYS_READ, block);
}

void save_and_clear_function_keys() {
  uint8_t block[FN_KEY_BLOCK_SIZE];
  function_key_service(FN_KEYS_READ, block);
  std::memcpy(g_state.saved_fn_keys, block, FN_KEY_BLOCK_SIZE);
  for (int slot = 0; slot < LONG_SLOTS; ++slot) block[slot * LONG_SLOT_SIZE] = 0;
  // Only the first byte of each slot is zeroed; the last short slot starts at 320 + 10 * 6 = 380.
  for (int slot = 0; slot < SHORT_SLOTS; ++slot) block[SHORT_SLOTS_OFFSET + slot * SHORT_SLOT_SIZE] = 0;
  function_key_service(FN_KEYS_WRITE, block);
}

void restore_function_keys() { function_key_service(FN_KEYS_WRITE, g_state.saved_fn_keys); }

void beep() { con_putc(BELL); }
