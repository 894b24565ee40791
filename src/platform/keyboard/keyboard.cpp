// The keyboard services, passed on to the key source in use.
#include "platform/keyboard/keyboard.h"

#include "platform/dos/dos_directory.h"
#include "platform/keyboard/keyboard_source.h"

namespace {
KeySource* g_source = nullptr;
}  // namespace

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

size_t kbd_read_line(char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  return key_source().read_line(buf, size);
}
