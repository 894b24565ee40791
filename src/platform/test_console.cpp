// PLACEHOLDER: to be replaced by its owner.
#include "platform/testing.h"

namespace test_platform {
void use_test_console() {}
ScreenModel& screen() { static ScreenModel m; return m; }
const std::string& bytes() { static std::string s; return s; }
void clear_bytes() {}
}  // namespace test_platform
