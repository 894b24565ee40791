// The fatal stop of the selector.
#pragma once

// Ends the program with status 1 after restoring the function keys.
[[noreturn]] void fatal_exit();
