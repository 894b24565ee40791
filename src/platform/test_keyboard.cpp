// PLACEHOLDER: to be replaced by its owner.
#include "platform/testing.h"

namespace test_platform {
void reset_keyboard() {}
void push_keys(std::initializer_list<uint8_t>) {}
void push_line(const std::string&) {}
size_t pending_input() { return 0; }
const uint8_t* function_key_block() { return nullptr; }
int function_key_writes() { return 0; }
}  // namespace test_platform
