/*
 * Lets tests switch the console to its test mode and reach its screen model and byte log.
 */
#include "platform/console/console.h"
#include "platform/testing.h"

namespace test_platform {

void use_test_console() { console_open(ConsoleMode::test); }

ScreenModel& screen() { return console_screen(); }

const std::string& bytes() { return console_byte_log(); }

void clear_bytes() { console_byte_log().clear(); }

}  // namespace test_platform
