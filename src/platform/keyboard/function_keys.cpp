// The PC-98 function-key service: a 386-byte block of key definitions that
// starts with the definitions MS-DOS on the PC-98 installs at boot. The
// host has no such keys to program, so the block is only kept and copied.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keyboard_source.h"

namespace {

constexpr size_t LONG_SLOTS = 20;
constexpr size_t LONG_SLOT_SIZE = 16;
constexpr size_t SHORT_SLOTS = 11;
constexpr size_t SHORT_SLOT_SIZE = 6;
constexpr size_t SHORT_OFFSET = LONG_SLOTS * LONG_SLOT_SIZE;
static_assert(SHORT_OFFSET + SHORT_SLOTS * SHORT_SLOT_SIZE == FN_KEY_BLOCK_SIZE);

using namespace std::string_view_literals;

// f･1-f･10: the console's line-editing functions (0xFE, the five-byte label
// of the key line, then the code the key sends); SHIFT+f･1-f･10: command texts.
constexpr std::array<std::string_view, LONG_SLOTS> LONG_DEFAULTS = {
    "\xFE"
    "C1   \x1BS"sv,
    "\xFE"
    "CU   \x1BT"sv,
    "\xFE"
    "CA   \x1BU"sv,
    "\xFE"
    "S1   \x1BV"sv,
    "\xFE"
    "SU   \x1BW"sv,
    "\xFE"
    "VOID \x1B"
    "E"sv,
    "\xFE"
    "NWL  \x1BJ"sv,
    "\xFE"
    "INS  \x1BP"sv,
    "\xFE"
    "REP  \x1BQ"sv,
    "\xFE"
    " ^Z  \x1A"sv,
    "dir a:\r"sv,
    "dir b:\r"sv,
    "copy "sv,
    "del "sv,
    "ren "sv,
    "chkdsk a:\r"sv,
    "chkdsk b:\r"sv,
    "type "sv,
    "date\r"sv,
    "time\r"sv,
};

// ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down, HOME/CLR, HELP,
// SHIFT+HOME/CLR: the codes the console's editor understands.
constexpr std::array<std::string_view, SHORT_SLOTS> SHORT_DEFAULTS = {
    "\x1Bv"sv,
    "\x1Bw"sv,
    "\x1BP"sv,
    "\x1B"
    "D"sv,
    "\x0B"sv,
    "\x08"sv,
    "\x0C"sv,
    "\x0A"sv,
    "\x1A"sv,
    "\x1BH"sv,
    "\x1E"sv,
};

std::array<uint8_t, FN_KEY_BLOCK_SIZE> g_block;
int g_writes = 0;
bool g_initialised = false;

void put_slot(size_t offset, size_t size, std::string_view text) {
  std::memset(g_block.data() + offset, 0, size);
  std::memcpy(g_block.data() + offset, text.data(), std::min(text.size(), size));
}

void ensure_initialised() {
  if (!g_initialised) reset_function_key_block();
}

}  // namespace

void reset_function_key_block() {
  for (size_t slot = 0; slot < LONG_SLOTS; ++slot) put_slot(slot * LONG_SLOT_SIZE, LONG_SLOT_SIZE, LONG_DEFAULTS[slot]);
  for (size_t slot = 0; slot < SHORT_SLOTS; ++slot)
    put_slot(SHORT_OFFSET + slot * SHORT_SLOT_SIZE, SHORT_SLOT_SIZE, SHORT_DEFAULTS[slot]);
  g_writes = 0;
  g_initialised = true;
}

uint8_t* function_key_block_storage() {
  ensure_initialised();
  return g_block.data();
}

int& function_key_write_count() {
  ensure_initialised();
  return g_writes;
}

uint16_t kbd_function_key_service(int write, uint8_t* block) {
  ensure_initialised();
  if (block == nullptr) return 0;
  if (write) {
    std::memcpy(g_block.data(), block, FN_KEY_BLOCK_SIZE);
    ++g_writes;
  } else {
    std::memcpy(block, g_block.data(), FN_KEY_BLOCK_SIZE);
  }
  return 0;
}
