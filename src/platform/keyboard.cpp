// PLACEHOLDER: to be replaced by its owner.
#include "platform/keyboard.h"

uint8_t kbd_bios_read() { return scan::esc; }
void kbd_dos_flush() {}
bool kbd_input_ended() { return true; }
size_t kbd_read_line(char* buf, size_t size) { if (size) buf[0] = 0; return 0; }
uint16_t kbd_function_key_service(int, uint8_t*) { return 0; }
