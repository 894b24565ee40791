// The exit of the DOS process (INT 21h 4Ch).
#pragma once

// Program exit with a status: flushes the console and gives the terminal back.
[[noreturn]] void dos_exit(int status);
