// Where the keyboard services take their keys from: the host terminal (or
// standard input) normally, a scripted queue under the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keyboard/keyboard.h"

class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual uint8_t read_key() = 0;
  virtual void flush() = 0;
  virtual bool input_ended() const = 0;
  virtual size_t read_line(char* buf, size_t size) = 0;
  // The event of the last scan::mouse read; a source without a mouse has none.
  virtual bool mouse_event(MouseEvent* /*event*/) const { return false; }
  // The character the last key read typed; a source without text has none.
  virtual bool typed_char(TypedChar* /*typed*/) const { return false; }
  // The next character typed in the same read as the last key, which the
  // flush after it kept aside; a source that reads key by key has none.
  virtual bool next_typed_char(TypedChar* /*typed*/) { return false; }
};

// The source in use; the host keyboard unless a test installed another.
KeySource& key_source();
// Installs a source (null: back to the host keyboard). Not owned.
void set_key_source(KeySource* source);
// The host keyboard, created on first use.
KeySource& host_key_source();

// The function-key block the service holds, and the number of writes.
uint8_t* function_key_block_storage();
int& function_key_write_count();
// Puts the PC-98 start-up definitions back into the block.
void reset_function_key_block();
