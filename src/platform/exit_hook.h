// The exit taken by a harness that runs the program inside its own process.
#pragma once

// The unit tests take the exit first: hook(status) is called before
// anything else and must not return. Null: no hook.
void dos_set_exit_hook(void (*hook)(int status));
