// The keyboard services, passed on to the key source in use.
#include "platform/keyboard/keyboard.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_directory.h"
#include "platform/keyboard/keyboard_source.h"

namespace {
KeySource* g_source = nullptr;

// PIKOSEL_JUMP=0 keeps typed characters from the system, which then drops
// their keys as it did before it jumped to names.
bool typed_chars_wanted() {
  const char* value = std::getenv("PIKOSEL_JUMP");
  return value == nullptr || std::strcmp(value, "0") != 0;
}
}  // namespace

// Chosen anew on each call, so a switch takes effect at the next service call.
KeySource& key_source() { return g_source != nullptr ? *g_source : host_key_source(); }

void set_key_source(KeySource* source) { g_source = source; }

// What the user does next is a new round of searches: attributes are asked afresh.
uint8_t kbd_bios_read() {
  dos_attributes_expire();
  return key_source().read_key();
}

void kbd_dos_flush() { key_source().flush(); }

bool kbd_input_ended() { return key_source().input_ended(); }

bool kbd_mouse_event(MouseEvent* event) { return event != nullptr && key_source().mouse_event(event); }

bool kbd_typed_char(TypedChar* typed) {
  return typed != nullptr && typed_chars_wanted() && key_source().typed_char(typed);
}

bool kbd_next_typed_char(TypedChar* typed) {
  return typed != nullptr && typed_chars_wanted() && key_source().next_typed_char(typed);
}

size_t kbd_read_line(char* buf, size_t size) {
  // A size of 0 leaves no room even for an empty answer, and size - 1 would wrap around.
  if (buf == nullptr || size == 0) return 0;
  return key_source().read_line(buf, size);
}
