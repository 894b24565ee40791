/*
 * Passes the tests' exit hook on to the platform's own setter.
 */
#include "platform/exit_hook.h"
#include "platform/testing.h"

namespace test_platform {

void set_exit_hook(void (*hook)(int status)) { dos_set_exit_hook(hook); }

}  // namespace test_platform
