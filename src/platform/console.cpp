// PLACEHOLDER: to be replaced by its owner.
#include "platform/console.h"
#include <cstdarg>
#include <cstdio>

// Passes each output call straight to C stdio on standard output. The mode is fixed at pc98:
// console_open ignores its argument, and presenting or invalidating does nothing.
void con_putc(int c) { std::putchar(c); }
void con_puts(const char* s) { std::puts(s); }
void con_write(const char* s) { std::fputs(s, stdout); }
int con_printf(const char* fmt, ...) { va_list ap; va_start(ap, fmt); int n = std::vprintf(fmt, ap); va_end(ap); return n; }
void con_flush() { std::fflush(stdout); }
void console_open(ConsoleMode) {}
ConsoleMode console_mode() { return ConsoleMode::pc98; }
void console_present() {}
void console_invalidate() {}
void console_close() { std::fflush(stdout); }
