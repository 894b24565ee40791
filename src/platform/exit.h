// The exit of the DOS process (INT 21h 4Ch).
#pragma once

// Program exit with a status: flushes the console and gives the terminal back.
[[noreturn]] void dos_exit(int status);

// Memory ran out where the system's allocation check saw it. In work of
// the platform's own (a worker's share, the program's part of a scan)
// that work ends, undone, and this does not return; the platform does the
// work again by plainer means. Anywhere else it returns, the stop for
// memory noted for standard error: the caller stops the program.
void dos_out_of_memory();
